// Decode speed of the PNG, BMP and WebP readers on one 4000 x 3000 colour
// picture held in memory, and of libpng on the same PNG bytes for the choice
// of PNG library. Each decode hands out every row as red, green, blue; items
// are pixels. Run with --benchmark_repetitions=9 and compare medians.
#include <benchmark/benchmark.h>
#include <png.h>
#include <webp/encode.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "lumo/image.h"
#include "lumo/io/image_io.h"
#include "lumo/io/image_save.h"
#include "lumo/rgb.h"
#include "tests/support/libpng_memory.h"

using namespace Lumo;

namespace {

const ImageRef picture_size(4000, 3000);

// The sample photo, tiled and mirrored to 12 Mpixels so that tile edges
// make no seams a coder could exploit.
Image<Rgb<unsigned char>> picture() {
    std::ifstream in(std::string(SOURCE_DIR) + "/samples/coffee.jpg", std::ios::binary);
    const std::unique_ptr<RowSource> reader = open_image_reader(in);
    const int w = reader->x_size(), h = reader->y_size();
    std::vector<unsigned char> photo(static_cast<std::size_t>(w) * h * 3);
    reader->read_pixel_lines(photo.data(), static_cast<unsigned long>(h));
    Image<Rgb<unsigned char>> image(picture_size);
    for (int y = 0; y < picture_size.y; ++y)
        for (int x = 0; x < picture_size.x; ++x) {
            const int tx = x / w, ty = y / h;
            const int sx = tx % 2 ? w - 1 - x % w : x % w, sy = ty % 2 ? h - 1 - y % h : y % h;
            const unsigned char* p = &photo[(static_cast<std::size_t>(sy) * w + sx) * 3];
            image[y][x] = Rgb<unsigned char>(p[0], p[1], p[2]);
        }
    return image;
}

struct Files {
    std::string png, bmp, webp_lossless, webp_lossy;
    Files() {
        const Image<Rgb<unsigned char>> image = picture();
        const auto saved = [&image](ImageType::ImageType type) {
            std::ostringstream out;
            img_save(image, out, type);
            return out.str();
        };
        png = saved(ImageType::PNG);
        bmp = saved(ImageType::BMP);
        webp_lossless = saved(ImageType::WEBP);
        std::uint8_t* out = nullptr;
        const std::size_t size = WebPEncodeRGB(reinterpret_cast<const std::uint8_t*>(image.data()), picture_size.x,
                                               picture_size.y, 3 * picture_size.x, 80, &out);
        webp_lossy.assign(reinterpret_cast<const char*>(out), size);
        WebPFree(out);
    }
};

const Files& files() {
    static const Files f;
    return f;
}

// Our reader: every row in turn through one row buffer.
void decode_rows(benchmark::State& state, const std::string& file) {
    std::vector<unsigned char> row(3 * static_cast<std::size_t>(picture_size.x));
    for (auto _ : state) {
        std::istringstream in(file);
        const std::unique_ptr<RowSource> reader = open_image_reader(in);
        for (int y = 0; y < reader->y_size(); ++y) reader->read_pixel_lines(row.data(), 1);
        benchmark::DoNotOptimize(row.data());
    }
    state.SetItemsProcessed(state.iterations() * picture_size.x * picture_size.y);
    state.counters["file_MB"] = static_cast<double>(file.size()) / 1e6;
}

void BM_DecodePng_libspng(benchmark::State& state) { decode_rows(state, files().png); }
void BM_DecodeBmp(benchmark::State& state) { decode_rows(state, files().bmp); }
void BM_DecodeWebpLossless(benchmark::State& state) { decode_rows(state, files().webp_lossless); }
void BM_DecodeWebpLossy(benchmark::State& state) { decode_rows(state, files().webp_lossy); }

// libpng reading the same rows into one row buffer, from memory as ours does
// from a string stream. Nothing here has a destructor: libpng leaves by longjmp.
bool libpng_rows(const std::string* file, unsigned char* row) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    test_support::libpng_memory reader = {file, 0};
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &reader, test_support::libpng_read_memory);
    png_read_info(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, row, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

void BM_DecodePng_libpng(benchmark::State& state) {
    std::vector<unsigned char> row(3 * static_cast<std::size_t>(picture_size.x));
    for (auto _ : state) {
        if (!libpng_rows(&files().png, row.data())) state.SkipWithError("libpng failed");
        benchmark::DoNotOptimize(row.data());
    }
    state.SetItemsProcessed(state.iterations() * picture_size.x * picture_size.y);
}

BENCHMARK(BM_DecodePng_libspng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePng_libpng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeBmp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeWebpLossless)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeWebpLossy)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
