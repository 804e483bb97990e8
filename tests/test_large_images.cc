// Images of more than 2^31 pixels in the formats whose readers stream (BMP,
// TIFF and PNG besides PNM): each is a 46341 x 46341 grey image, black but
// for one bright square near its far corner, held in a sparse file (BMP,
// TIFF) or in a PNG of a few MB. The corner list must be the square's
// corners, found within a bound on the address space far below the image's
// 2 GB.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "lumo/io/image_io.h"
#include "lumo/detect/fast_corner.h"
#include "lumo/exceptions.h"
#include "lumo/image.h"
#include "progs/corner_list.h"
#include "progs/output_sinks.h"
#include "tests/support/whole_image_outputs.h"
#include "tests/support/bmp_file.h"
#include "tests/support/files.h"
#include "tests/support/png_file.h"
#include "tests/support/tiff_file.h"

using Lumo::ImageRef;

namespace {

constexpr std::uint32_t side = 46341;  // side * side = 2^31 + 4634
constexpr std::uint32_t square_from = side - 16, square_to = side - 12;

bool in_square(std::uint32_t x, std::uint32_t y) {
    return x >= square_from && x < square_to && y >= square_from && y < square_to;
}

// The row of the picture at y.
std::string picture_row(std::uint32_t y, std::size_t padded_length = side) {
    std::string row(padded_length, '\0');
    for (std::uint32_t x = square_from; x < square_to; ++x)
        if (in_square(x, y)) row[x] = '\xc8';
    return row;
}

// The expected list: the corners of a small image holding the same square
// the same way from its far corner, moved out to the large image's.
std::string expected_list() {
    constexpr int small = 32, shift = static_cast<int>(side) - small;
    Lumo::Image<unsigned char> image(ImageRef(small, small));
    for (int y = 0; y < small; ++y)
        for (int x = 0; x < small; ++x)
            image[y][x] = in_square(static_cast<std::uint32_t>(x + shift), static_cast<std::uint32_t>(y + shift)) ? 0xc8 : 0;
    std::vector<ImageRef> corners;
    Lumo::segment_test(9, image, corners, 20);
    for (ImageRef& c : corners) c = c + ImageRef(shift, shift);
    std::ostringstream out;
    write_corner_list(corners, out);
    return out.str();
}

class LargeImages : public test_support::ScratchDirTest {
protected:
    // A file of `header` and the rows at `data_offset`, each `stride` bytes,
    // holding only the square's rows: the rest is a hole, read as zeros.
    std::string sparse_file(const std::string& name, const std::string& header, std::uint64_t data_offset,
                            std::size_t stride) {
        const std::string file = path(name);
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(pwrite(fd, header.data(), header.size(), 0), static_cast<ssize_t>(header.size()));
        for (std::uint32_t y = square_from; y < square_to; ++y) {
            const std::string row = picture_row(y, stride);
            const off_t at = static_cast<off_t>(data_offset + static_cast<std::uint64_t>(y) * stride);
            EXPECT_EQ(pwrite(fd, row.data(), row.size(), at), static_cast<ssize_t>(row.size()));
        }
        EXPECT_EQ(ftruncate(fd, static_cast<off_t>(data_offset + static_cast<std::uint64_t>(side) * stride)), 0);
        close(fd);
        return file;
    }

    // A top-down 8-bit grey BMP.
    std::string bmp() {
        test_support::bmp_file f;
        f.width = static_cast<std::int32_t>(side);
        f.height = -static_cast<std::int32_t>(side);
        f.palette = test_support::bmp_grey_palette(256);
        const std::size_t stride = (side + 3) / 4 * 4;
        const std::uint64_t data_offset = 14 + 40 + f.palette.size();
        f.image_size = static_cast<long long>(stride) * side;
        f.file_size = static_cast<long long>(data_offset) + f.image_size;
        return sparse_file("large.bmp", f.bytes(), data_offset, stride);
    }

    // A grey TIFF of one uncompressed strip.
    std::string tiff() {
        using test_support::tiff_long;
        using test_support::tiff_short;
        const unsigned long data_offset = test_support::tiff_data_offset(9);
        const std::string header = test_support::tiff_directory_file({{256, tiff_long, 1, side},
                                                                       {257, tiff_long, 1, side},
                                                                       {258, tiff_short, 1, 8},
                                                                       {259, tiff_short, 1, 1},
                                                                       {262, tiff_short, 1, 1},
                                                                       {273, tiff_long, 1, data_offset},
                                                                       {277, tiff_short, 1, 1},
                                                                       {278, tiff_long, 1, side},
                                                                       {279, tiff_long, 1, side * side}},
                                                                      "");
        return sparse_file("large.tif", header, data_offset, side);
    }

    // Each row deflated on its own (a full flush resets the history), so a
    // black row is the same few bytes every time, in an IDAT chunk of its own.
    std::string png() {
        z_stream z{};
        deflateInit(&z, 9);
        const auto deflated = [&z](const std::string& raw, int flush) {
            std::string out(compressBound(static_cast<uLong>(raw.size())) + 64, '\0');
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
            z.avail_in = static_cast<uInt>(raw.size());
            z.next_out = reinterpret_cast<Bytef*>(&out[0]);
            z.avail_out = static_cast<uInt>(out.size());
            deflate(&z, flush);
            out.resize(out.size() - z.avail_out);
            return out;
        };
        test_support::png_file f;
        f.width = f.height = side;
        std::ofstream file(path("large.png"), std::ios::binary);
        file << f.header();
        const std::string black_raw = '\0' + picture_row(0);
        std::string black;  // made after the first row, which carries the zlib header
        uLong adler = adler32(0L, Z_NULL, 0);
        for (std::uint32_t y = 0; y < side; ++y) {
            const bool plain = y > 0 && !in_square(square_from, y);
            const std::string raw = plain ? black_raw : '\0' + picture_row(y);
            if (plain && black.empty()) black = deflated(raw, Z_FULL_FLUSH);
            file << test_support::png_chunk("IDAT", plain ? black : deflated(raw, Z_FULL_FLUSH));
            adler = adler32_combine(adler, adler32(adler32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(raw.data()),
                                                   static_cast<uInt>(raw.size())),
                                    static_cast<z_off_t>(raw.size()));
        }
        std::string end = deflated("", Z_FINISH);
        deflateEnd(&z);
        // Every chunk's stream was deflated with the same history-free
        // start, so the stream's check value is that of all the rows.
        end.resize(end.size() - 4);
        end += test_support::be32(static_cast<std::uint32_t>(adler));
        file << test_support::png_chunk("IDAT", end) << test_support::png_chunk("IEND", "");
        return path("large.png");
    }
};

// The list of the file, found in a child process whose address space is
// bounded to a quarter of the image; or the error.
std::string bounded_corner_list(const std::string& name) {
    int result[2];
    if (pipe(result) != 0) return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(result[0]);
        const rlimit bound{512L << 20, 512L << 20};
        setrlimit(RLIMIT_AS, &bound);
        std::string text;
        try {
            OutputRequest request;
            request.form = OutputForm::List;
            request.threads = 4;
            std::ifstream in(name, std::ios::binary);
            std::ostringstream out;
            write_output(request, *Lumo::open_image_reader(in), out);
            text = out.str();
        } catch (const Lumo::Exceptions::All& error) {
            text = "Error: " + error.message;
        } catch (const std::exception& error) {
            text = std::string("Error: ") + error.what();
        }
        const bool written = write(result[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        _exit(written ? 0 : 1);
    }
    close(result[1]);
    std::string text;
    char block[4096];
    for (ssize_t got; (got = read(result[0], block, sizeof block)) > 0;) text.append(block, static_cast<std::size_t>(got));
    close(result[0]);
    int status = -1;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : "child failed: " + text;
}

TEST_F(LargeImages, FilesOfMoreThanTwoGigapixelsListTheirCornersInABoundedAddressSpace) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the bound";
#endif
    const std::string expected = expected_list();
    ASSERT_FALSE(expected.empty());
    const std::pair<const char*, std::string> files[] = {{"BMP", bmp()}, {"TIFF", tiff()}, {"PNG", png()}};
    for (const auto& file : files) EXPECT_EQ(bounded_corner_list(file.second), expected) << file.first;
}

}  // namespace
