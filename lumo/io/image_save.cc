/*
 * Chooses an output format from a file name, an extension or a type, and sends an image's rows to
 * that format's writer. The lookups rest on the format table; for the written_format functions and
 * writes_rows, if_written narrows the result to formats with a row writer. Both img_save forms
 * meet in the one that takes a format, and it opens its writer through open_row_writer, which
 * refuses a missing writer or a wrong channel count.
 */
#include "lumo/io/image_save.h"

#include <cctype>

#include "lumo/exceptions.h"
#include "lumo/rgb.h"

namespace Lumo {

namespace {

// The format of a built-in type; null for Unknown and values outside the
// enumeration.
const ImageFormat* format_of_type(ImageType::ImageType type) {
    // Added formats may carry Unknown too, so a search for it could return whichever of them comes
    // first in the table.
    if (type == ImageType::Unknown) return nullptr;
    for (const ImageFormat* format : image_formats())
        if (format->type == type) return format;
    return nullptr;
}

[[noreturn]] void refuse_unknown_type() {
    throw Exceptions::Image_IO::UnwritableType("cannot write an image of unknown type");
}

}  // namespace

ImageType::ImageType image_type_from_filename(const std::string& name) {
    const ImageFormat* format = image_format_for_file(name);
    return format == nullptr ? ImageType::Unknown : format->type;
}

std::string unwritable_type_message(const std::string& name) {
    const std::string extension = file_name_extension(name);
    std::string format = extension;
    // For the name "a.Xyz" the text begins "cannot write XYZ (.Xyz) images": the brackets keep the
    // extension as written. The cast is needed because toupper is undefined for negative values
    // other than EOF.
    for (char& c : format) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string known;
    for (const ImageFormat* f : image_formats())
        if (f->open_row_writer != nullptr)
            for (const std::string& e : f->extensions) known += std::string(known.empty() ? "" : ", ") + "." + e;
    return "cannot write " + format + " (." + extension + ") images; the marked image is written for the extensions " +
           known + " and as PNM for a name without one";
}

namespace {

const ImageFormat* if_written(const ImageFormat* format) {
    return format != nullptr && format->open_row_writer != nullptr ? format : nullptr;
}

}  // namespace

const ImageFormat* written_format_for_file(const std::string& name) { return if_written(image_format_for_file(name)); }

const ImageFormat* written_format_for_extension(const std::string& extension) {
    return if_written(image_format_for_extension(extension));
}

void require_writable_type(const std::string& name) {
    if (written_format_for_file(name) == nullptr)
        throw Exceptions::Image_IO::UnwritableType(unwritable_type_message(name));
}

// False for Unknown, so a format added with that type is not reported here even when it has a
// writer.
bool writes_rows(ImageType::ImageType type) { return if_written(format_of_type(type)) != nullptr; }

std::unique_ptr<RowWriter> open_row_writer(std::ostream& out, const ImageFormat& format, ImageRef size,
                                           int channels) {
    if (format.open_row_writer == nullptr)
        throw Exceptions::Image_IO::UnwritableType("cannot write " + format.name + " images");
    if (channels != 1 && channels != 3)
        throw Exceptions::Image_IO::WriteError("an image of " + std::to_string(channels) +
                                               " channels: rows are written with 1 (grey) or 3 (RGB)");
    return format.open_row_writer(out, size, channels);
}

std::unique_ptr<RowWriter> open_row_writer(std::ostream& out, ImageType::ImageType type, ImageRef size,
                                           int channels) {
    const ImageFormat* format = format_of_type(type);
    // Null covers Unknown and values outside the enumeration, so both throw here, while img_save
    // by type returns quietly for the latter.
    if (format == nullptr) refuse_unknown_type();
    return open_row_writer(out, *format, size, channels);
}

template <class T>
void img_save(const BasicImage<T>& image, std::ostream& out, const ImageFormat& format) {
    // The pixel's size in bytes serves as the channel count: 1 for unsigned char, 3 for a packed
    // Rgb<unsigned char>. The temporary writer lives to the end of the statement, so it is
    // destroyed only after write_all_rows returns.
    write_all_rows(*open_row_writer(out, format, image.size(), static_cast<int>(sizeof(T))), image);
}

template <class T>
void img_save(const BasicImage<T>& image, std::ostream& out, ImageType::ImageType type) {
    if (type == ImageType::Unknown) refuse_unknown_type();
    const ImageFormat* format = format_of_type(type);
    if (format != nullptr) img_save(image, out, *format);
}

template void img_save<unsigned char>(const BasicImage<unsigned char>&, std::ostream&, const ImageFormat&);
template void img_save<Rgb<unsigned char>>(const BasicImage<Rgb<unsigned char>>&, std::ostream&, const ImageFormat&);
template void img_save<unsigned char>(const BasicImage<unsigned char>&, std::ostream&, ImageType::ImageType);
template void img_save<Rgb<unsigned char>>(const BasicImage<Rgb<unsigned char>>&, std::ostream&,
                                           ImageType::ImageType);

}  // namespace Lumo
