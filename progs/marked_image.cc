// Placeholder: the grey image as raw PNM until the marked output lands.
#include "progs/marked_image.h"

#include "lumo/pnm_io.h"

void write_marked_image(const Lumo::Image<unsigned char>& image, const std::vector<Lumo::ImageRef>&,
                        std::ostream& out, const std::string&) {
    Lumo::PNM::writePNM(static_cast<const Lumo::BasicImage<unsigned char>&>(image), out);
}
