// Pixel conversions between component types and layouts. A colour becomes
// grey by the weights 0.299, 0.587 and 0.114 in integer arithmetic, rounded
// down: exact in every build, and a neutral colour (v, v, v) keeps its value.
#pragma once

#include <cstring>
#include <type_traits>

#include "lumo/exceptions.h"
#include "lumo/image.h"
#include "lumo/rgb.h"

namespace Lumo {
namespace Pixel {

template <class T>
struct traits;
template <>
struct traits<unsigned char> {
    static constexpr int max_intensity = 255;
};
template <>
struct traits<unsigned short> {
    static constexpr int max_intensity = 65535;
};
template <>
struct traits<double> {
    static constexpr double max_intensity = 1.0;
};

namespace Internal {

// Entry i holds (i - 255) / 255.0, so byte b is at b + 255.
extern double byte_scale_table[512];

template <class T>
bool buildLookupTable(T* table) {
    for (int i = 0; i < 512; ++i) table[i] = static_cast<T>(static_cast<double>(i - 255) / 255.0);
    return true;
}

inline double byte_to_double(int b) { return byte_scale_table[b + 255]; }

// Keeps (bytes == 0) or drops the low byte (bytes == -1) of an integer sample.
template <class To, class From, int bytes>
struct shift_convert;
template <class To, class From>
struct shift_convert<To, From, 0> {
    static To from(From v) { return static_cast<To>(v); }
};
template <class To, class From>
struct shift_convert<To, From, -1> {
    static To from(From v) { return static_cast<To>(v >> 8); }
};

template <class From, class To, class Arg, bool integral>
struct ScalarConvert;

template <class Arg>
struct ScalarConvert<unsigned char, double, Arg, false> {
    static double from(const Arg& v) { return byte_to_double(v); }
};
template <class Arg>
struct ScalarConvert<unsigned short, double, Arg, false> {
    static double from(const Arg& v) {
        return (static_cast<double>(v) * traits<double>::max_intensity) / 65535.0;
    }
};
template <class Arg>
struct ScalarConvert<double, unsigned char, Arg, false> {
    static unsigned char from(const Arg& v) {
        const double t = (v * 255.0) / traits<double>::max_intensity;
        return static_cast<unsigned char>(static_cast<int>(t) & 0xFF);
    }
};
template <class Arg>
struct ScalarConvert<unsigned char, unsigned char, Arg, true> {
    static unsigned char from(const Arg& v) { return shift_convert<unsigned char, unsigned char, 0>::from(v); }
};
template <class Arg>
struct ScalarConvert<unsigned short, unsigned char, Arg, true> {
    static unsigned char from(const Arg& v) { return shift_convert<unsigned char, unsigned short, -1>::from(v); }
};

}  // namespace Internal

template <class To, class From, class Arg>
To scalar_convert(const Arg& v) {
    return Internal::ScalarConvert<From, To, Arg,
                                   std::is_integral<From>::value && std::is_integral<To>::value>::from(v);
}

// Component i of a pixel: 0 red, 1 green, 2 blue.
template <class P>
struct Component {
    static P& get(P& p, unsigned) { return p; }
};
template <class T>
struct Component<Rgb<T>> {
    static T& get(Rgb<T>& p, unsigned i) { return i == 0 ? p.red : i == 1 ? p.green : p.blue; }
};
template <class T>
struct Component<Rgba<T>> {
    static T& get(Rgba<T>& p, unsigned i) {
        return i == 0 ? p.red : i == 1 ? p.green : i == 2 ? p.blue : p.alpha;
    }
};

namespace Internal {
// floor((299 r + 587 g + 114 b) / 1000).
inline unsigned char grey_from_byte_rgb(unsigned r, unsigned g, unsigned b) {
    return static_cast<unsigned char>((299 * r + 587 * g + 114 * b) / 1000);
}
// The same weights on 16-bit samples, scaled to bytes: floor(255 (299 r +
// 587 g + 114 b) / 65,535,000). (257 r, 257 g, 257 b) gives the grey of the
// bytes (r, g, b), and (v, v, v) gives floor(v / 257).
inline unsigned char grey_from_16bit_rgb(unsigned long long r, unsigned long long g, unsigned long long b) {
    return static_cast<unsigned char>(255 * (299 * r + 587 * g + 114 * b) / 65535000);
}
}  // namespace Internal

template <class From, class To>
struct CIE;

template <>
struct CIE<Rgb<unsigned char>, unsigned char> {
    static void convert(const Rgb<unsigned char>& from, unsigned char& to) {
        to = Internal::grey_from_byte_rgb(from.red, from.green, from.blue);
    }
};
template <>
struct CIE<Rgba<unsigned char>, unsigned char> {
    static void convert(const Rgba<unsigned char>& from, unsigned char& to) {
        to = Internal::grey_from_byte_rgb(from.red, from.green, from.blue);
    }
};
// 16-bit colours (alpha, if any, is ignored).
template <class P>
struct CIE<P, unsigned char> {
    static void convert(const P& from, unsigned char& to) {
        to = Internal::grey_from_16bit_rgb(from.red, from.green, from.blue);
    }
};

template <class From, class To, int n, int m>
struct GenericConversion;
template <>
struct GenericConversion<unsigned short, unsigned char, 1, 1> {
    static void convert(const unsigned short& from, unsigned char& to) {
        to = scalar_convert<unsigned char, unsigned short>(from);
    }
};
template <>
struct GenericConversion<unsigned char, unsigned char, 1, 1> {
    static void convert(const unsigned char& from, unsigned char& to) { to = from; }
};
template <>
struct GenericConversion<Rgb<unsigned char>, Rgb<unsigned char>, 3, 3> {
    static void convert(const Rgb<unsigned char>& from, Rgb<unsigned char>& to) { to = from; }
};

template <class From, class To>
struct Replicate;
template <>
struct Replicate<unsigned char, Rgb<unsigned char>> {
    static void convert(const unsigned char& from, Rgb<unsigned char>& to) {
        to.red = scalar_convert<unsigned char, unsigned char>(from);
        to.green = to.red;
        to.blue = to.red;
    }
};

template <class From, class To, class Conversion>
struct ConvertPixels {
    static void convert(const From* from, To* to, unsigned long count) {
        for (unsigned long i = 0; i < count; ++i) Conversion::convert(from[i], to[i]);
    }
};

namespace Internal {
// Rows of byte colours to grey, several pixels per step where the processor
// allows; every pixel gets exactly grey_from_byte_rgb. The runs must not
// overlap.
void rgb_row_to_grey(const Rgb<unsigned char>* from, unsigned char* to, unsigned long count);
void rgba_row_to_grey(const Rgba<unsigned char>* from, unsigned char* to, unsigned long count);
}  // namespace Internal

template <>
struct ConvertPixels<Rgb<unsigned char>, unsigned char, CIE<Rgb<unsigned char>, unsigned char>> {
    static void convert(const Rgb<unsigned char>* from, unsigned char* to, unsigned long count) {
        Internal::rgb_row_to_grey(from, to, count);
    }
};
template <>
struct ConvertPixels<Rgba<unsigned char>, unsigned char, CIE<Rgba<unsigned char>, unsigned char>> {
    static void convert(const Rgba<unsigned char>* from, unsigned char* to, unsigned long count) {
        Internal::rgba_row_to_grey(from, to, count);
    }
};

// Runs of equal type are one block copy.
template <class T, int n>
struct ConvertPixels<T, T, GenericConversion<T, T, n, n>> {
    static void convert(const T* from, T* to, unsigned long count) {
        if (count != 0) std::memcpy(to, from, count * sizeof(T));
    }
};

}  // namespace Pixel

template <class From, class To, class Conversion>
struct ConvertImage {
    static void convert(const BasicImage<From>& from, BasicImage<To>& to) {
        for (int y = 0; y < from.size().y; ++y)
            Pixel::ConvertPixels<From, To, Conversion>::convert(from[y], to[y],
                                                                       static_cast<unsigned long>(from.size().x));
    }
};

template <class From, class To>
void convert_image(const BasicImage<From>& from, BasicImage<To>& to) {
    if (from.size() != to.size()) throw Exceptions::Image::IncompatibleImageSizes("convert_image");
    ConvertImage<From, To, Pixel::Replicate<From, To>>::convert(from, to);
}

template <class To, class From>
Image<To> convert_image(const BasicImage<From>& from) {
    Image<To> to(from.size());
    convert_image(from, to);
    return to;
}

}  // namespace Lumo
