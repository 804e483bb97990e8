/*
 * Turns rows of 1, 3 or 4 channels, 8 or 16 bits a sample, into 8-bit grey. The constructor picks
 * one conversion function from the source's layout, and read() and convert() then work on raw
 * bytes in that layout. read_grey() ties them together through a one-row buffer.
 */
#include "lumo/io/grey_rows.h"

#include <memory>
#include <string>

#include "lumo/pixel_conversion.h"
#include "lumo/rgb.h"

namespace Lumo {

namespace {

template <class Source, class Conversion>
void convert_row(const unsigned char* from, unsigned char* to, unsigned long count) {
    Pixel::ConvertPixels<Source, unsigned char, Conversion>::convert(reinterpret_cast<const Source*>(from), to, count);
}

using Converter = void (*)(const unsigned char*, unsigned char*, unsigned long);

// The conversion of `channels` samples of type S per pixel.
template <class S>
Converter converter_for(int channels) {
    // Two channels, or more than four, throw here, so the GreyRows constructor fails before a row
    // is read.
    switch (channels) {
        case 1: return convert_row<S, Pixel::GenericConversion<S, unsigned char, 1, 1>>;
        case 3: return convert_row<Rgb<S>, Pixel::CIE<Rgb<S>, unsigned char>>;
        case 4: return convert_row<Rgba<S>, Pixel::CIE<Rgba<S>, unsigned char>>;
        default: throw Exceptions::Image_IO::UnsupportedImageSubType("image", std::to_string(channels) + " channels");
    }
}

}  // namespace

// A 16-bit RGB source 100 pixels wide gives rows of 100 * 3 * 2 = 600 bytes. two_byte must be
// declared ahead of convert_samples, whose initialiser reads it.
GreyRows::GreyRows(const RowSource& source)
    : source_row_bytes(static_cast<std::size_t>(source.x_size()) * static_cast<std::size_t>(source.channels()) *
                       (source.is_2_byte() ? 2 : 1)),
      two_byte(source.is_2_byte()),
      convert_samples(two_byte ? converter_for<unsigned short>(source.channels())
                               : converter_for<unsigned char>(source.channels())) {
    // 8-bit grey rows are read straight into place.
    if (!two_byte && source.channels() == 1) convert_samples = nullptr;
}

void GreyRows::read(RowSource& source, unsigned char* rows, unsigned long count) const {
    if (two_byte)
        source.read_pixel_lines(reinterpret_cast<unsigned short*>(rows), count);
    else
        source.read_pixel_lines(rows, count);
}

// Not to be called for 8-bit grey sources, whose convert_samples is null.
void GreyRows::convert(const unsigned char* rows, unsigned char* grey, unsigned long count) const {
    convert_samples(rows, grey, count);
}

// The image must already have the source's size: its height sets how many rows are read.
void read_grey(RowSource& source, BasicImage<unsigned char>& image) {
    const GreyRows grey(source);
    if (grey.already_grey()) {
        grey.read(source, image.data(), static_cast<unsigned long>(image.size().y));  // no conversion
        return;
    }
    const unsigned long width = static_cast<unsigned long>(image.size().x);
    std::unique_ptr<unsigned char[]> row(new unsigned char[grey.row_bytes()]);
    for (int y = 0; y < image.size().y; ++y) {
        grey.read(source, row.get(), 1);
        grey.convert(row.get(), image[y], width);
    }
}

}  // namespace Lumo
