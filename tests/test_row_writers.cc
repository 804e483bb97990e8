// The row-fed writers of every written format: rows in any pieces give the
// file img_save makes of the whole image, the lossless formats read back to
// the rows given, the caller's faults and sizes a format cannot hold are
// refused, and the output stream's failures reach the caller instead of
// being lost inside a C library.
#include <gtest/gtest.h>

#include <algorithm>
#include <ios>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "lumo/exceptions.h"
#include "lumo/io/image_io.h"
#include "lumo/io/image_save.h"
#include "lumo/rgb.h"

using namespace Lumo;

namespace {

// One entry drives the table-based tests below: type picks the writer, name must match the
// writer's message text exactly because expected errors are built from it, and reading decides how
// far the output is checked.
struct Format {
    ImageType::ImageType type;
    const char* name;  // as the writer's messages begin
    // Both lossless and lossy files are read back and their size and channels checked, but only
    // lossless pixels are compared; unread skips reading altogether.
    enum { lossless, lossy, unread } reading;
};

const Format formats[] = {
    {ImageType::PNM, "PNM", Format::lossless},         {ImageType::PNG, "PNG", Format::lossless},
    {ImageType::JPEG, "JPEG", Format::lossy},          {ImageType::TIFF, "TIFF", Format::lossless},
    {ImageType::BMP, "BMP", Format::lossless},         {ImageType::WEBP, "WebP", Format::lossless},
    {ImageType::PS, "PostScript", Format::unread},     {ImageType::EPS, "EPS", Format::unread},
};

// Wide and tall enough for several TIFF strips, PNG chunks and JPEG MCU rows,
// with noise on gradients so that no coder has an easy time.
const ImageRef size(61, 157);

// The seed is fixed, so two calls with the same channel count give identical bytes and the tests
// can rebuild their input at will.
std::vector<unsigned char> pixels(int channels) {
    std::vector<unsigned char> p(static_cast<std::size_t>(size.x) * size.y * channels);
    unsigned state = 2024;
    for (std::size_t i = 0; i < p.size(); ++i) {
        // Unsigned arithmetic wraps modulo 2^32, which this generator relies on.
        state = state * 1103515245u + 12345u;
        // The gradient climbs by one every 7 bytes and bits 24 to 27 of the state add noise of 0
        // to 15. For i = 0 the state becomes 131874305, whose top byte is 7, so p[0] = 0 + 7. The
        // cast wraps sums past 255 back to 0.
        p[i] = static_cast<unsigned char>(i / 7 + ((state >> 24) & 15));
    }
    return p;
}

// The reference the row-fed output is held against. The const_cast is there because the image is
// built from a non-const pointer. Anything but 1 channel is viewed as Rgb, three consecutive bytes
// to a pixel, so p must then hold 3 bytes per pixel.
std::string whole_image_file(const std::vector<unsigned char>& p, int channels, ImageType::ImageType type) {
    std::ostringstream out;
    if (channels == 1)
        img_save(BasicImage<unsigned char>(const_cast<unsigned char*>(p.data()), size), out, type);
    else
        img_save(BasicImage<Rgb<unsigned char>>(reinterpret_cast<Rgb<unsigned char>*>(const_cast<unsigned char*>(p.data())),
                                                size),
                 out, type);
    return out.str();
}

// The rows in pieces of 1, 0, 5, 2, 40 and the rest.
void write_in_pieces(RowWriter& writer, const std::vector<unsigned char>& p, int channels) {
    // Rows are packed without padding: 61 * 3 = 183 bytes for colour.
    const std::size_t row_bytes = static_cast<std::size_t>(size.x) * channels;
    std::size_t row = 0;
    // These pieces add up to 48 rows, and the 0 checks that an empty write changes nothing. The
    // call after the loop gives the other 157 - 48 = 109.
    for (std::size_t piece : {1, 0, 5, 2, 40}) {
        writer.write_rows(p.data() + row * row_bytes, piece);
        row += piece;
    }
    writer.write_rows(p.data() + row * row_bytes, static_cast<std::size_t>(size.y) - row);
    writer.finish();
}

// Here channels is what the reader should report, which may differ from what was written. The
// checks are EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
// value.
std::vector<unsigned char> read_back(const std::string& file, int channels) {
    std::istringstream in(file);
    std::unique_ptr<RowSource> reader = open_image_reader(in);
    EXPECT_EQ(reader->x_size(), size.x);
    EXPECT_EQ(reader->y_size(), size.y);
    EXPECT_EQ(reader->channels(), channels);
    EXPECT_FALSE(reader->is_2_byte());
    // Sized for one byte a sample, which is why is_2_byte has to be false: 61 * 157 * 3 = 28731
    // bytes for colour.
    std::vector<unsigned char> rows(static_cast<std::size_t>(size.x) * size.y * channels);
    reader->read_pixel_lines(rows.data(), static_cast<unsigned long>(size.y));
    return rows;
}

TEST(RowWriters, RowsInPiecesGiveTheWholeImageFile) {
    for (const Format& f : formats)
        for (int channels : {1, 3}) {
            SCOPED_TRACE(std::string(f.name) + ", channels " + std::to_string(channels));
            EXPECT_TRUE(writes_rows(f.type));
            const std::vector<unsigned char> p = pixels(channels);
            std::ostringstream out;
            // The temporary writer lives to the end of this statement, so it is finished and
            // destroyed before out.str() is read.
            write_in_pieces(*open_row_writer(out, f.type, size, channels), p, channels);
            EXPECT_EQ(out.str(), whole_image_file(p, channels, f.type));
            if (f.reading == Format::unread) continue;
            // WebP is always read back as colour.
            const int read_channels = f.type == ImageType::WEBP ? 3 : channels;
            const std::vector<unsigned char> back = read_back(out.str(), read_channels);
            // Grey WebP comes back with three bytes a pixel and cannot be compared with p, so its
            // pixels are checked for colour only. JPEG has already had its size and channels
            // checked by read_back.
            if (f.reading == Format::lossless && read_channels == channels) {
                EXPECT_EQ(back, p);
            }
        }
    EXPECT_FALSE(writes_rows(ImageType::Unknown));
}

// Past the rows a BMP writer holds in memory, the rest go to a temporary
// file, and come back from it in reverse.
TEST(RowWriters, BmpRowsPastItsMemoryComeBackFromATemporaryFile) {
    const ImageRef large(1500, 2001);  // 9 MB of stored rows
    std::vector<unsigned char> p(static_cast<std::size_t>(large.x) * large.y * 3);
    // A row is 4500 bytes, over which the value rises by 10500, or 4 modulo 256. Neighbouring rows
    // therefore differ and a row put back in the wrong place shows, unless it moved by a multiple
    // of 64 rows.
    for (std::size_t i = 0; i < p.size(); ++i) p[i] = static_cast<unsigned char>(i * 7 / 3);
    std::ostringstream pieces;
    std::unique_ptr<RowWriter> writer = open_row_writer(pieces, ImageType::BMP, large, 3);
    const std::size_t row_bytes = static_cast<std::size_t>(large.x) * 3;
    // 2001 = 285 * 7 + 6, so the last run is a short one of 6 rows, which std::min keeps inside
    // the buffer.
    for (int y = 0; y < large.y; y += 7)
        writer->write_rows(p.data() + static_cast<std::size_t>(y) * row_bytes,
                           static_cast<std::size_t>(std::min(7, large.y - y)));
    writer->finish();
    std::ostringstream whole;
    img_save(BasicImage<Rgb<unsigned char>>(reinterpret_cast<Rgb<unsigned char>*>(p.data()), large), whole,
             ImageType::BMP);
    // Compared through EXPECT_TRUE so that a mismatch does not print two 9 MB strings.
    EXPECT_TRUE(pieces.str() == whole.str());
}

TEST(RowWriters, CallersFaultsAreRefused) {
    const std::vector<unsigned char> p = pixels(3);
    for (const Format& f : formats) {
        SCOPED_TRACE(f.name);
        const std::string prefix = std::string("Error writing ") + f.name + ": ";
        {
            std::ostringstream out;
            std::unique_ptr<RowWriter> writer = open_row_writer(out, f.type, size, 3);
            // One row short of the height of 157, so only finish can notice the fault.
            writer->write_rows(p.data(), 156);
            try {
                writer->finish();
                ADD_FAILURE() << "finished without its last row";
            } catch (const Exceptions::Image_IO::WriteError& e) {
                EXPECT_EQ(e.message, prefix + "the image was finished after 156 of its 157 rows");
            }
        }
        {
            std::ostringstream out;
            std::unique_ptr<RowWriter> writer = open_row_writer(out, f.type, size, 3);
            writer->write_rows(p.data(), 100);
            try {
                // 100 + 58 = 158, one row too many. The message counts the refused rows as well.
                // The data starts again from the first row, since only the count matters here.
                writer->write_rows(p.data(), 58);
                ADD_FAILURE() << "took a row past the height";
            } catch (const Exceptions::Image_IO::WriteError& e) {
                EXPECT_EQ(e.message, prefix + "158 rows given for an image of 157");
            }
        }
    }
}

TEST(RowWriters, WhatAFormatCannotHoldIsRefusedBeforeWriting) {
    // Several sizes sit just past a limit: 65501 against JPEG's 65500, 16384 against WebP's 16383.
    // 4097 x 4097 is within WebP's limit each way, but its 16785409 pixels exceed 16777216.
    const struct {
        ImageType::ImageType type;
        // Hides the file-wide size inside this struct only; the Unknown case at the end of the
        // test still uses 61 x 157.
        ImageRef size;
        int channels;
        const char* message;
    } cases[] = {
        {ImageType::JPEG, ImageRef(65501, 8), 3, "Error writing JPEG: Maximum supported image dimension is 65500 pixels"},
        {ImageType::JPEG, ImageRef(8, 70000), 1, "Error writing JPEG: Maximum supported image dimension is 65500 pixels"},
        {ImageType::PNG, ImageRef(0, 3), 1, "Error writing PNG: an image of 0 x 3 pixels has no pixels to write"},
        {ImageType::TIFF, ImageRef(3, 0), 3, "Error writing TIFF: an image of 3 x 0 pixels has no pixels to write"},
        {ImageType::PNM, ImageRef(-1, 3), 1, "Error writing PNM: an image of -1 x 3 pixels cannot be written"},
        {ImageType::PNG, ImageRef(4, 4), 4,
         "Error writing an image of 4 channels: rows are written with 1 (grey) or 3 (RGB)"},
        {ImageType::WEBP, ImageRef(16384, 1), 3,
         "Error writing WebP: an image of 16384 x 1 pixels cannot be written; WebP holds 1 to 16383 pixels each way"},
        {ImageType::WEBP, ImageRef(4097, 4097), 1,
         "Error writing WebP: an image of 4097 x 4097 pixels is more than the 16777216 the WebP writer takes (its "
         "encoder holds about 20 bytes a pixel); PNG or TIFF write any size"},
        {ImageType::BMP, ImageRef(3, -1), 3, "Error writing BMP: an image of 3 x -1 pixels cannot be written"},
        {ImageType::EPS, ImageRef(-2, 1), 1, "Error writing EPS: an image of -2 x 1 pixels cannot be written"},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        try {
            // No rows are given, so the refusal has to come from opening the writer.
            open_row_writer(out, c.type, c.size, c.channels);
            ADD_FAILURE() << c.message;
        } catch (const Exceptions::Image_IO::WriteError& e) {
            EXPECT_EQ(e.message, c.message);
        }
        // Not even a header may have reached the stream before the refusal.
        EXPECT_EQ(out.str(), "");
    }
    std::ostringstream out;
    EXPECT_THROW(open_row_writer(out, ImageType::Unknown, size, 3), Exceptions::Image_IO::UnwritableType);
}

// Takes bytes one way only, as a pipe does: no seeking, no reading back.
struct PipeBuffer : std::streambuf {
    std::string bytes;
    // No put area is ever set, so single characters arrive here. An eof argument carries no
    // character to store, and not_eof turns it into a value that means success.
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof())) bytes += traits_type::to_char_type(c);
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* data, std::streamsize count) override {
        bytes.append(data, static_cast<std::size_t>(count));
        return count;
    }
};

TEST(RowWriters, TiffGoesToAStreamThatCannotSeek) {
    const std::vector<unsigned char> p = pixels(3);
    PipeBuffer pipe;
    std::ostream out(&pipe);
    write_in_pieces(*open_row_writer(out, ImageType::TIFF, size, 3), p, 3);
    // A failed seekp would have set failbit, so this also shows that the writer did not try one
    // and carry on.
    EXPECT_TRUE(out.good());
    EXPECT_EQ(pipe.bytes, whole_image_file(p, 3, ImageType::TIFF));
}

// Takes the first `room` bytes, then fails every write, as a full disk does.
struct FullBuffer : std::streambuf {
    // taken never passes room, so room - taken cannot wrap below zero.
    std::size_t room;
    std::size_t taken = 0;
    explicit FullBuffer(std::size_t room) : room(room) {}
    int_type overflow(int_type c) override {
        // Sends a single character through the same accounting as a block. The null pointer is
        // harmless because xsputn ignores its data.
        return xsputn(nullptr, 1) == 1 ? traits_type::not_eof(c) : traits_type::eof();
    }
    std::streamsize xsputn(const char*, std::streamsize count) override {
        // A write that crosses the limit is taken in part: with 90 of 100 bytes used, a block of
        // 30 returns 10. The short count is what makes the ostream set badbit.
        const std::size_t n = std::min(room - taken, static_cast<std::size_t>(count));
        taken += n;
        return static_cast<std::streamsize>(n);
    }
};

// A stream that fails keeps its failed state for its owner, who knows the
// cause; one that throws has its exception passed out of the C library to the
// caller.
TEST(RowWriters, TheStreamsFailuresReachTheCaller) {
    const std::vector<unsigned char> p = pixels(3);
    for (const Format& f : formats) {
        SCOPED_TRACE(f.name);
        {
            FullBuffer full(100);
            std::ostream out(&full);
            // With no exceptions enabled on the stream, the writer has to run through to finish
            // without throwing, although its output stopped at byte 100.
            write_in_pieces(*open_row_writer(out, f.type, size, 3), p, 3);
            EXPECT_TRUE(out.bad());
            // Exactly 100 shows that the failure came from the full buffer and not from a writer
            // that stopped early.
            EXPECT_EQ(full.taken, 100u);
        }
        {
            FullBuffer full(100);
            std::ostream out(&full);
            // Set while the stream is still good, so this call does not throw; from here on,
            // setting badbit raises ios_base::failure.
            out.exceptions(std::ios::badbit);
            // Opening, writing and finishing are all inside the macro because formats may emit
            // their bytes at different stages.
            EXPECT_THROW(write_in_pieces(*open_row_writer(out, f.type, size, 3), p, 3), std::ios_base::failure);
        }
    }
}

}  // namespace
