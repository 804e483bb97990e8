#include "lumo/io/image_save.h"

#include <cctype>

#include "lumo/io/bmp/bmp_io.h"
#include "lumo/io/jpeg/jpeg_io.h"
#include "lumo/io/pnm/pnm_io.h"
#include "lumo/io/ps/ps_io.h"
#include "lumo/rgb.h"

namespace Lumo {

ImageType::ImageType image_type_from_filename(const std::string& name) {
    // Directory separators are not special: "results.d/out" has the extension "d/out".
    const std::string::size_type dot = name.rfind('.');
    if (dot == std::string::npos) return ImageType::PNM;

    std::string extension = name.substr(dot + 1);
    // tolower is only defined for values of unsigned char (and EOF).
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

    if (extension == "jpg") return ImageType::JPEG;
    if (extension == "ps") return ImageType::PS;
    if (extension == "eps") return ImageType::EPS;
    if (extension == "bmp") return ImageType::BMP;
    return ImageType::PNM;
}

template <class T>
void img_save(const BasicImage<T>& image, std::ostream& out, ImageType::ImageType type) {
    switch (type) {
        case ImageType::PNM: PNM::writePNM(image, out); break;
        case ImageType::PS: PS::writePS(image, out); break;
        case ImageType::EPS: PS::writeEPS(image, out); break;
        case ImageType::BMP: BMP::writeBMP(image, out); break;
        case ImageType::JPEG: JPEG::writeJPEG(image, out); break;
        default: break;
    }
}

template void img_save<unsigned char>(const BasicImage<unsigned char>&, std::ostream&, ImageType::ImageType);
template void img_save<Rgb<unsigned char>>(const BasicImage<Rgb<unsigned char>>&, std::ostream&,
                                           ImageType::ImageType);

}  // namespace Lumo
