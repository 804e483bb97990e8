// Colour pixel records: components in memory order, no padding.
#pragma once

namespace Lumo {

template <class T>
struct Rgb {
    T red;
    T green;
    T blue;

    // Leaves components of a built-in type unset, even when written Rgb<T>(), so assign a pixel
    // before reading it.
    Rgb() {}
    Rgb(T r, T g, T b) : red(r), green(g), blue(b) {}
    bool operator==(const Rgb& o) const { return red == o.red && green == o.green && blue == o.blue; }
    bool operator!=(const Rgb& o) const { return !(*this == o); }
};

template <class T>
struct Rgba {
    T red;
    T green;
    T blue;
    T alpha;

    Rgba() {}
    Rgba(T r, T g, T b, T a) : red(r), green(g), blue(b), alpha(a) {}
};

// Rows of bytes are reinterpreted as these pixels and back, so a single padding byte would shift
// every pixel after the first.
static_assert(sizeof(Rgb<unsigned char>) == 3, "Rgb<unsigned char> must be packed");
static_assert(sizeof(Rgb<unsigned short>) == 6, "Rgb<unsigned short> must be packed");
static_assert(sizeof(Rgba<unsigned char>) == 4, "Rgba<unsigned char> must be packed");
static_assert(sizeof(Rgba<unsigned short>) == 8, "Rgba<unsigned short> must be packed");

}  // namespace Lumo
