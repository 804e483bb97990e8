#include "lumo/grey_rows.h"

#include <algorithm>
#include <cstring>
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

// The colour copy, grown with the rows read: it starts with a quarter of the
// picture's rows and doubles, so that a file that declares a huge picture
// and ends early costs no more memory up front than its grey image does.
// Growing copies about three quarters of the final image.
class ColourRows {
public:
    explicit ColourRows(ImageRef size)
        : size(size), rows(ImageRef(size.x, std::min(size.y, std::max(1, size.y / 4)))) {}

    // Row y, for y = 0, 1, 2, ... in turn.
    Rgb<unsigned char>* operator[](int y) {
        if (y >= rows.size().y) grow();
        return rows[y];
    }

    // Once every row has been given out: the picture, of exactly its size.
    const Image<Rgb<unsigned char>>& image() const { return rows; }

private:
    void grow() {
        Image<Rgb<unsigned char>> larger(ImageRef(size.x, std::min(size.y, 2 * rows.size().y)));
        std::memcpy(static_cast<void*>(larger.data()), rows.data(),
                    sizeof(Rgb<unsigned char>) * static_cast<std::size_t>(size.x) * rows.size().y);
        rows = larger;
    }

    ImageRef size;
    Image<Rgb<unsigned char>> rows;
};

// `colour`, when given, gets the same rows in colour.
template <class Source, class Conversion>
void read_converted_rows(RowSource& source, BasicImage<unsigned char>& image, ColourRows* colour) {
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

template <class T>
struct Tag {
    using type = T;
};

// Calls visit(Tag<Source>, Tag<Conversion>) for the pixels of samples S and
// `channels` channels and their conversion to grey, and returns its result.
template <class S, class Visit>
auto with_samples(int channels, Visit visit) {
    switch (channels) {
        case 1: return visit(Tag<S>(), Tag<Pixel::GenericConversion<S, unsigned char, 1, 1>>());
        case 3: return visit(Tag<Rgb<S>>(), Tag<Pixel::CIE<Rgb<S>, unsigned char>>());
        case 4: return visit(Tag<Rgba<S>>(), Tag<Pixel::CIE<Rgba<S>, unsigned char>>());
        default: throw Exceptions::Image_IO::UnsupportedImageSubType("image", std::to_string(channels) + " channels");
    }
}

// The same for a source's pixels.
template <class Visit>
auto with_pixels(const RowSource& source, Visit visit) {
    return source.is_2_byte() ? with_samples<unsigned short>(source.channels(), visit)
                              : with_samples<unsigned char>(source.channels(), visit);
}

void read_rows(RowSource& source, BasicImage<unsigned char>& image, ColourRows* colour) {
    if (!source.is_2_byte() && source.channels() == 1 && colour == nullptr) {
        source.read_pixel_lines(image.data(), static_cast<unsigned long>(image.size().y));  // no conversion
        return;
    }
    with_pixels(source, [&](auto pixel, auto conversion) {
        read_converted_rows<typename decltype(pixel)::type, typename decltype(conversion)::type>(source, image,
                                                                                               colour);
    });
}

template <class Source, class Conversion>
void convert_row(const unsigned char* from, unsigned char* to, unsigned long count) {
    Pixel::ConvertPixels<Source, unsigned char, Conversion>::convert(reinterpret_cast<const Source*>(from), to, count);
}

template <class Source>
void colour_row(const unsigned char* from, unsigned char* to, unsigned long count) {
    Pixel::ConvertPixels<Source, Rgb<unsigned char>, ByteColour<Source>>::convert(
        reinterpret_cast<const Source*>(from), reinterpret_cast<Rgb<unsigned char>*>(to), count);
}

using Converter = void (*)(const unsigned char*, unsigned char*, unsigned long);

}  // namespace

GreyRows::GreyRows(const RowSource& source)
    : source_row_bytes(static_cast<std::size_t>(source.x_size()) * static_cast<std::size_t>(source.channels()) *
                       (source.is_2_byte() ? 2 : 1)),
      two_byte(source.is_2_byte()),
      convert_samples(with_pixels(source, [](auto pixel, auto conversion) -> Converter {
          return convert_row<typename decltype(pixel)::type, typename decltype(conversion)::type>;
      })),
      colour_samples(with_pixels(source, [](auto pixel, auto) -> Converter {
          return colour_row<typename decltype(pixel)::type>;
      })) {
    // 8-bit grey rows are read straight into place.
    if (!two_byte && source.channels() == 1) convert_samples = nullptr;
}

void GreyRows::read(RowSource& source, unsigned char* rows, unsigned long count) const {
    if (two_byte)
        source.read_pixel_lines(reinterpret_cast<unsigned short*>(rows), count);
    else
        source.read_pixel_lines(rows, count);
}

void GreyRows::convert(const unsigned char* rows, unsigned char* grey, unsigned long count) const {
    convert_samples(rows, grey, count);
}

void read_grey(RowSource& source, BasicImage<unsigned char>& image) { read_rows(source, image, nullptr); }

void read_grey_and_colour(RowSource& source, BasicImage<unsigned char>& image, Image<Rgb<unsigned char>>& colour) {
    ColourRows rows(image.size());
    read_rows(source, image, &rows);
    colour = rows.image();
}

void GreyRows::convert_colour(const unsigned char* rows, unsigned char* rgb, unsigned long count) const {
    colour_samples(rows, rgb, count);
}

}  // namespace Lumo
