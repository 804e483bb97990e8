// Image views and owning, reference-counted images. A view's rows lie
// row_stride() elements apart (the width unless given), so a band of a larger
// buffer, a sub-image or a strided array is an image without a copy. An owning
// Image is contiguous: its pixels are one run of totalsize().
#pragma once

#include <cstddef>
#include <memory>

#include "lumo/aligned_storage.h"
#include "lumo/image_ref.h"

namespace Lumo {

template <class T>
class BasicImage {
public:
    BasicImage() : pixels(nullptr), image_size(0, 0), stride(0) {}
    BasicImage(T* data, const ImageRef& size) : pixels(data), image_size(size), stride(size.x) {}
    // Rows `row_stride` elements apart, row_stride >= size.x.
    BasicImage(T* data, const ImageRef& size, long row_stride) : pixels(data), image_size(size), stride(row_stride) {}

    T* data() { return pixels; }
    const T* data() const { return pixels; }
    ImageRef size() const { return image_size; }
    int totalsize() const { return image_size.x * image_size.y; }
    // Elements from the start of one row to the start of the next.
    long row_stride() const { return stride; }
    bool is_contiguous() const { return stride == image_size.x; }

    T* operator[](int row) { return pixels + static_cast<long>(row) * stride; }
    const T* operator[](int row) const { return pixels + static_cast<long>(row) * stride; }
    T& operator[](const ImageRef& pos) { return (*this)[pos.y][pos.x]; }
    const T& operator[](const ImageRef& pos) const { return (*this)[pos.y][pos.x]; }

    bool in_image(const ImageRef& pos) const {
        return pos.x >= 0 && pos.y >= 0 && pos.x < image_size.x && pos.y < image_size.y;
    }

    // The `size` pixels from `origin`, sharing this image's rows; the caller
    // keeps the rectangle inside the image.
    BasicImage sub_image(const ImageRef& origin, const ImageRef& size) const {
        return BasicImage(const_cast<T*>((*this)[origin.y] + origin.x), size, stride);
    }

protected:
    T* pixels;
    ImageRef image_size;
    long stride;
};

// Owns its pixels together with every copy: copies and assignment share the
// buffer, and the last holder to go frees it. No operation copies pixels.
template <class T>
class Image : public BasicImage<T> {
public:
    Image() = default;

    // The pixel values are not initialised.
    explicit Image(const ImageRef& size)
        : BasicImage<T>(nullptr, size),
          storage(Internal::aligned_buffer<T>(static_cast<std::size_t>(size.x) * static_cast<std::size_t>(size.y))) {
        this->pixels = storage.get();
    }

    // Shares other's buffer, or becomes empty when other is null or empty.
    void dup_from(const Image* other) {
        if (other != nullptr && other->pixels != nullptr)
            *this = *other;
        else
            remove();
    }

    // Lets go of the buffer: this image becomes empty.
    void remove() {
        storage.reset();
        this->pixels = nullptr;
        this->image_size.home();
        this->stride = 0;
    }

    // Always a fresh buffer; other holders keep the old one.
    void resize(const ImageRef& size) { *this = Image(size); }

    // Number of images holding this buffer (0 when empty).
    int holders() const { return static_cast<int>(storage.use_count()); }

private:
    std::shared_ptr<T> storage;
};

}  // namespace Lumo
