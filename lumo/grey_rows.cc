#include "lumo/grey_rows.h"

#include <memory>
#include <string>

#include "lumo/pixel_conversion.h"

namespace Lumo {

namespace {

// Any source pixel as 8-bit colour: a grey sample replicated, each
// component by its high byte.
template <class P>
struct ByteColour {
    static void convert(const P& from, Rgb<unsigned char>& to) {
        const unsigned char grey = Pixel::scalar_convert<unsigned char, P>(from);
        to = Rgb<unsigned char>(grey, grey, grey);
    }
};
template <template <class> class Colour, class S>
struct ByteColour<Colour<S>> {
    static void convert(const Colour<S>& from, Rgb<unsigned char>& to) {
        to = Rgb<unsigned char>(Pixel::scalar_convert<unsigned char, S>(from.red),
                                Pixel::scalar_convert<unsigned char, S>(from.green),
                                Pixel::scalar_convert<unsigned char, S>(from.blue));
    }
};

// `colour`, when given, gets the same rows in colour.
template <class Source, class Conversion>
void read_converted_rows(RowSource& source, BasicImage<unsigned char>& image,
                         BasicImage<Rgb<unsigned char>>* colour) {
    using Sample = typename std::remove_reference<decltype(Pixel::Component<Source>::get(std::declval<Source&>(),
                                                                                          0))>::type;
    const unsigned long width = static_cast<unsigned long>(image.size().x);
    std::unique_ptr<Source[]> row(new Source[width]);
    for (int y = 0; y < image.size().y; ++y) {
        source.read_pixel_lines(reinterpret_cast<Sample*>(row.get()), 1);
        Pixel::ConvertPixels<Source, unsigned char, Conversion>::convert(row.get(), image[y], width);
        if (colour != nullptr)
            Pixel::ConvertPixels<Source, Rgb<unsigned char>, ByteColour<Source>>::convert(row.get(), (*colour)[y],
                                                                                         width);
    }
}

template <class S>
void read_samples(RowSource& source, BasicImage<unsigned char>& image, BasicImage<Rgb<unsigned char>>* colour) {
    switch (source.channels()) {
        case 1:
            read_converted_rows<S, Pixel::GenericConversion<S, unsigned char, 1, 1>>(source, image, colour);
            break;
        case 3: read_converted_rows<Rgb<S>, Pixel::CIE<Rgb<S>, unsigned char>>(source, image, colour); break;
        case 4: read_converted_rows<Rgba<S>, Pixel::CIE<Rgba<S>, unsigned char>>(source, image, colour); break;
        default:
            throw Exceptions::Image_IO::UnsupportedImageSubType("image",
                                                                std::to_string(source.channels()) + " channels");
    }
}

void read_rows(RowSource& source, BasicImage<unsigned char>& image, BasicImage<Rgb<unsigned char>>* colour) {
    if (source.is_2_byte())
        read_samples<unsigned short>(source, image, colour);
    else if (source.channels() == 1 && colour == nullptr)
        source.read_pixel_lines(image.data(), static_cast<unsigned long>(image.size().y));  // no conversion
    else
        read_samples<unsigned char>(source, image, colour);
}

}  // namespace

void read_grey(RowSource& source, BasicImage<unsigned char>& image) { read_rows(source, image, nullptr); }

void read_grey_and_colour(RowSource& source, BasicImage<unsigned char>& image,
                          BasicImage<Rgb<unsigned char>>& colour) {
    if (colour.size() != image.size()) throw Exceptions::Image::IncompatibleImageSizes("read_grey_and_colour");
    read_rows(source, image, &colour);
}

}  // namespace Lumo
