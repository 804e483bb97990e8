// A pixel position (column, row) or an image size (width, height).
#pragma once

namespace Lumo {

struct ImageRef {
    int x;
    int y;

    constexpr ImageRef() : x(0), y(0) {}
    constexpr ImageRef(int x_, int y_) : x(x_), y(y_) {}

    ImageRef& home() {
        x = 0;
        y = 0;
        return *this;
    }

    bool operator!=(const ImageRef& other) const { return x != other.x || y != other.y; }
    bool operator==(const ImageRef& other) const { return !(*this != other); }
    ImageRef operator+(ImageRef other) const { return ImageRef(x + other.x, y + other.y); }
};

}  // namespace Lumo
