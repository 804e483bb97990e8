#include "lumo/io/image_save.h"

#include <cctype>

#include "lumo/exceptions.h"
#include "lumo/io/bmp/bmp_io.h"
#include "lumo/io/jpeg/jpeg_io.h"
#include "lumo/io/png/png_io.h"
#include "lumo/io/pnm/pnm_io.h"
#include "lumo/io/ps/ps_io.h"
#include "lumo/io/tiff/tiff_writer.h"
#include "lumo/io/webp/webp_io.h"
#include "lumo/rgb.h"

namespace Lumo {

namespace {

struct Extension {
    const char* text;
    ImageType::ImageType type;
};

const Extension writable_extensions[] = {
    {"pgm", ImageType::PNM},  {"ppm", ImageType::PNM}, {"pnm", ImageType::PNM},   {"png", ImageType::PNG},
    {"jpg", ImageType::JPEG}, {"jpeg", ImageType::JPEG}, {"tif", ImageType::TIFF}, {"tiff", ImageType::TIFF},
    {"webp", ImageType::WEBP}, {"bmp", ImageType::BMP}, {"ps", ImageType::PS},     {"eps", ImageType::EPS},
};

// The extension as written, without its dot; empty when there is none.
std::string extension_of(const std::string& name) {
    const std::string::size_type slash = name.rfind('/');
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    const std::string::size_type dot = base.rfind('.');
    return dot == std::string::npos ? std::string() : base.substr(dot + 1);
}

std::string lower(std::string text) {
    // tolower and toupper are only defined for values of unsigned char (and EOF).
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

ImageType::ImageType image_type_from_filename(const std::string& name) {
    const std::string extension = lower(extension_of(name));
    if (extension.empty()) return ImageType::PNM;
    for (const Extension& e : writable_extensions)
        if (extension == e.text) return e.type;
    return ImageType::Unknown;
}

std::string unwritable_type_message(const std::string& name) {
    const std::string extension = extension_of(name);
    std::string format = extension;
    for (char& c : format) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string known;
    for (const Extension& e : writable_extensions) known += std::string(known.empty() ? "" : ", ") + "." + e.text;
    return "cannot write " + format + " (." + extension + ") images; the marked image is written for the extensions " +
           known + " and as PNM for a name without one";
}

void require_writable_type(const std::string& name) {
    if (image_type_from_filename(name) == ImageType::Unknown)
        throw Exceptions::Image_IO::UnwritableType(unwritable_type_message(name));
}

bool writes_rows(ImageType::ImageType type) {
    return type == ImageType::PNM || type == ImageType::PNG || type == ImageType::JPEG || type == ImageType::TIFF;
}

std::unique_ptr<RowWriter> open_row_writer(std::ostream& out, ImageType::ImageType type, ImageRef size,
                                           int channels) {
    if (!writes_rows(type))
        throw Exceptions::Image_IO::UnwritableType(type == ImageType::Unknown
                                                       ? "cannot write an image of unknown type"
                                                       : "this format's images are written whole, not row by row");
    if (channels != 1 && channels != 3)
        throw Exceptions::Image_IO::WriteError("an image of " + std::to_string(channels) +
                                               " channels: rows are written with 1 (grey) or 3 (RGB)");
    switch (type) {
        case ImageType::PNM: return PNM::open_row_writer(out, size, channels);
        case ImageType::JPEG: return JPEG::open_row_writer(out, size, channels);
        case ImageType::PNG: return PNG::open_row_writer(out, size, channels);
        default: return TIFF::open_row_writer(out, size, channels);
    }
}

template <class T>
void img_save(const BasicImage<T>& image, std::ostream& out, ImageType::ImageType type) {
    if (writes_rows(type)) {
        write_all_rows(*open_row_writer(out, type, image.size(), static_cast<int>(sizeof(T))), image);
        return;
    }
    switch (type) {
        case ImageType::PS: PS::writePS(image, out); break;
        case ImageType::EPS: PS::writeEPS(image, out); break;
        case ImageType::BMP: BMP::writeBMP(image, out); break;
        case ImageType::WEBP: WEBP::writeWEBP(image, out); break;
        case ImageType::Unknown:
            throw Exceptions::Image_IO::UnwritableType("cannot write an image of unknown type");
        default: break;
    }
}

template void img_save<unsigned char>(const BasicImage<unsigned char>&, std::ostream&, ImageType::ImageType);
template void img_save<Rgb<unsigned char>>(const BasicImage<Rgb<unsigned char>>&, std::ostream&,
                                           ImageType::ImageType);

}  // namespace Lumo
