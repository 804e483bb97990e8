// PNM input (plain and raw PBM, PGM and PPM; 8 and 16 bits per sample) and
// raw PNM output (P5 for grey, P6 for colour).
#pragma once

#include <istream>
#include <ostream>

#include "lumo/image.h"

namespace Lumo {
namespace PNM {

enum class Kind { PBM, PGM, PPM };

// Parses the header on construction, leaving the stream at the first sample,
// then hands out whole rows, packed, in file order.
class pnm_in {
public:
    explicit pnm_in(std::istream& in);

    int x_size() const { return width; }
    int y_size() const { return height; }
    int channels() const { return channel_count; }
    bool is_2_byte() const { return two_byte; }

    void read_pixel_lines(unsigned char* data, unsigned long rows);
    void read_pixel_lines(unsigned short* data, unsigned long rows);

private:
    template <class S>
    void read_text_samples(S* data, unsigned long count);
    unsigned long begin_rows(unsigned long rows);

    std::istream& stream;
    bool text_format;
    Kind kind;
    int maxval;
    int lines_read;
    int width;
    int height;
    bool two_byte;
    int channel_count;
};

void readPNM(Image<unsigned char>& image, std::istream& in);
void readPNM(BasicImage<unsigned char>& image, pnm_in& reader);

template <class T>
void writePNM(const BasicImage<T>& image, std::ostream& out);

void write_pnm_header(std::ostream& out, int channels, int width, int height, int maxval);

}  // namespace PNM
}  // namespace Lumo
