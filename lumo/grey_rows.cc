#include "lumo/grey_rows.h"

#include <memory>
#include <string>

#include "lumo/pixel_conversion.h"
#include "lumo/rgb.h"

namespace Lumo {

namespace {

template <class Source, class Conversion>
void read_converted_rows(RowSource& source, BasicImage<unsigned char>& image) {
    using Sample = typename std::remove_reference<decltype(Pixel::Component<Source>::get(std::declval<Source&>(),
                                                                                          0))>::type;
    const unsigned long width = static_cast<unsigned long>(image.size().x);
    std::unique_ptr<Source[]> row(new Source[width]);
    for (int y = 0; y < image.size().y; ++y) {
        source.read_pixel_lines(reinterpret_cast<Sample*>(row.get()), 1);
        Pixel::ConvertPixels<Source, unsigned char, Conversion>::convert(row.get(), image[y], width);
    }
}

template <class S>
void read_samples(RowSource& source, BasicImage<unsigned char>& image) {
    switch (source.channels()) {
        case 1: read_converted_rows<S, Pixel::GenericConversion<S, unsigned char, 1, 1>>(source, image); break;
        case 3: read_converted_rows<Rgb<S>, Pixel::CIE<Rgb<S>, unsigned char>>(source, image); break;
        case 4: read_converted_rows<Rgba<S>, Pixel::CIE<Rgba<S>, unsigned char>>(source, image); break;
        default:
            throw Exceptions::Image_IO::UnsupportedImageSubType("image",
                                                                std::to_string(source.channels()) + " channels");
    }
}

}  // namespace

void read_grey(RowSource& source, BasicImage<unsigned char>& image) {
    if (source.is_2_byte())
        read_samples<unsigned short>(source, image);
    else if (source.channels() == 1)
        source.read_pixel_lines(image.data(), static_cast<unsigned long>(image.size().y));  // no conversion
    else
        read_samples<unsigned char>(source, image);
}

}  // namespace Lumo
