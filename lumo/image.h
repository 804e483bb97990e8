// Image views and owning, reference-counted images. Rows are contiguous with
// stride == width, so a whole image is also one run of totalsize() pixels.
#pragma once

#include "lumo/image_ref.h"
#include "lumo/aligned_mem.h"

namespace Lumo {

template <class T>
class BasicImage {
public:
    BasicImage() : pixels(nullptr), image_size(0, 0) {}
    BasicImage(T* data, const ImageRef& size) : pixels(data), image_size(size) {}

    T* data() { return pixels; }
    const T* data() const { return pixels; }
    ImageRef size() const { return image_size; }
    int totalsize() const { return image_size.x * image_size.y; }

    T* operator[](int row) { return pixels + static_cast<long>(row) * image_size.x; }
    const T* operator[](int row) const { return pixels + static_cast<long>(row) * image_size.x; }
    T& operator[](const ImageRef& pos) { return (*this)[pos.y][pos.x]; }
    const T& operator[](const ImageRef& pos) const { return (*this)[pos.y][pos.x]; }

    bool in_image(const ImageRef& pos) const {
        return pos.x >= 0 && pos.y >= 0 && pos.x < image_size.x && pos.y < image_size.y;
    }

protected:
    T* pixels;
    ImageRef image_size;
};

template <class T>
class Image : public BasicImage<T> {
public:
    Image() : share_count(nullptr) { dup_from(nullptr); }

    explicit Image(const ImageRef& size) : share_count(new int(1)) {
        this->image_size = size;
        try {
            this->pixels = Internal::aligned_mem<T, 16>::alloc(static_cast<unsigned long>(this->totalsize()));
        } catch (...) {
            delete share_count;
            throw;
        }
    }

    // Copies share the buffer, exactly like assignment.
    Image(const Image& other) : BasicImage<T>(), share_count(nullptr) { dup_from(&other); }

    Image& operator=(const Image& other) {
        if (this != &other) {
            remove();
            dup_from(&other);
        }
        return *this;
    }

    ~Image() { remove(); }

    void dup_from(const Image* other) {
        if (other != nullptr && other->pixels != nullptr) {
            this->image_size = other->image_size;
            this->pixels = other->pixels;
            share_count = other->share_count;
            ++*share_count;
        } else {
            this->image_size.home();
            this->pixels = nullptr;
            share_count = nullptr;
        }
    }

    void remove() {
        if (this->pixels != nullptr && share_count != nullptr && *share_count != 0) {
            --*share_count;
            if (*share_count == 0) {
                Internal::aligned_mem<T, 16>::release(this->pixels);
                this->pixels = nullptr;
                delete share_count;
                share_count = nullptr;
            }
        }
    }

    // Always a fresh buffer; other holders keep the old one.
    void resize(const ImageRef& size) {
        Image fresh(size);
        *this = fresh;
    }

    // Number of images holding this buffer (0 when empty).
    int holders() const { return share_count ? *share_count : 0; }

private:
    int* share_count;
};

}  // namespace Lumo
