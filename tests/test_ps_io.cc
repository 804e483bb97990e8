// PostScript and EPS output: the ASCII85 groups and data lines, whole
// documents, and refusing more rows than the image has.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <vector>

#include "lumo/exceptions.h"
#include "lumo/io/ps/ps_io.h"
#include "lumo/rgb.h"

using namespace Lumo;
using Bytes = std::vector<unsigned char>;

namespace {

// Builds the expected text in front of the image data. Moving up by the height and scaling y by -1
// puts the first row at the top, as PostScript counts y upwards.
std::string preamble(int width, int height, int channels) {
    return " 0 " + std::to_string(height) + " translate 1 -1 scale " + std::to_string(width) + " " +
           std::to_string(height) + " 8 matrix  currentfile\n /ASCII85Decode filter false " +
           std::to_string(channels) + " colorimage\n";
}

// The data lines written for `bytes` as one grey row.
std::string data_lines(const Bytes& bytes) {
    std::ostringstream out;
    PS::ps_out writer(out, static_cast<int>(bytes.size()), 1, 1);
    // The constructor has already written the preamble, so its length marks where the data begins.
    const std::string head = out.str();
    // The image is one row high, so this call completes it and the end marker follows while the
    // writer still exists.
    writer.write_pixel_lines(bytes.data(), 1);
    const std::string all = out.str();
    EXPECT_EQ(all.substr(all.size() - 3), "~>\n");
    return all.substr(head.size(), all.size() - head.size() - 3);
}

// Round brackets matter here: braces would make a list of two bytes.
Bytes repeated(unsigned char value, int count) { return Bytes(static_cast<size_t>(count), value); }

std::string repeated(const std::string& text, int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += text;
    return s;
}

// Four bytes form one big-endian number, written as five base 85 digits counted from "!". For 1,
// 2, 3, 4 the number is 16909060 with digits 0, 27, 45, 30, 10, hence "!<N?+". Missing bytes count
// as zero, so 255 alone is encoded as ff 00 00 00, and an empty group becomes "z" like any other
// zero.
TEST(Ascii85, Groups) {
    struct Case {
        Bytes bytes;
        std::string text;
    } cases[] = {
        {{0}, "z"},
        {{0, 0, 0, 0}, "z"},
        {{}, "z"},
        {{255}, "rr<$!"},  // a short group is written in full
        {{255, 0}, "rr<$!"},
        {{1, 2, 3, 4}, "!<N?+"},
        {{0, 0, 0, 1}, "!!!!\""},
        {{255, 255, 255, 255}, "s8W-!"},
    };
    for (const Case& c : cases) {
        // Holds a group without a terminating zero, so the returned length, 1 for "z" and
        // otherwise 5, says how much is valid.
        char out[5];
        const int length = PS::ascii85_group(c.bytes.data(), static_cast<int>(c.bytes.size()), out);
        EXPECT_EQ(std::string(out, static_cast<size_t>(length)), c.text) << c.text;
    }
}

// A line is cut between groups once it has 75 characters or more. Sixty bytes of 255 make 15
// groups and fill one line exactly; the next four bytes go on a second line. After "z" and 14
// groups the line has only 71 characters, so one more group is added and it ends at 76.
TEST(Ascii85, DataLines) {
    Bytes zeros_first = repeated(0, 4);
    const Bytes ones = repeated(255, 60);
    zeros_first.insert(zeros_first.end(), ones.begin(), ones.end());
    struct Case {
        Bytes bytes;
        std::string lines;
    } cases[] = {
        {{0}, "z\n"},
        {{255}, "rr<$!\n"},
        {{1, 2, 3, 4}, "!<N?+\n"},
        {{1, 2, 3, 4, 255}, "!<N?+rr<$!\n"},
        {{1, 2, 3, 4, 0}, "!<N?+z\n"},
        {repeated(255, 60), repeated("s8W-!", 15) + "\n"},
        {repeated(255, 64), repeated("s8W-!", 15) + "\ns8W-!\n"},
        // "z" counts one character: 76 characters before the first cut.
        {zeros_first, "z" + repeated("s8W-!", 15) + "\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(data_lines(c.bytes), c.lines) << c.lines;
}

// A plain decoder, to check that any data comes back and every line but the
// last is 75 to 79 characters long.
Bytes decode(const std::string& text, std::vector<size_t>& line_lengths) {
    Bytes bytes;
    // Wider than 32 bits because five digits reach 85^5 - 1 = 4437053124, which is more than four
    // bytes hold. The check below can only see such a group if the value has not wrapped.
    std::uint64_t value = 0;
    int digits = 0;
    size_t line = 0;
    for (char c : text) {
        if (c == '\n') {
            line_lengths.push_back(line);
            line = 0;
            continue;
        }
        ++line;
        if (c == 'z') {
            // "z" stands for a whole group and may not occur inside one.
            EXPECT_EQ(digits, 0);
            bytes.insert(bytes.end(), 4, 0);
            continue;
        }
        EXPECT_TRUE(c >= '!' && c <= 'u') << static_cast<int>(c);
        value = value * 85 + static_cast<std::uint64_t>(c - '!');
        if (++digits == 5) {
            EXPECT_LT(value, 1ull << 32);
            // The most significant byte comes first.
            for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<unsigned char>(value >> shift));
            value = 0;
            digits = 0;
        }
    }
    EXPECT_EQ(digits, 0);
    EXPECT_EQ(line, 0u) << "data must end with a line feed";
    return bytes;
}

TEST(Ascii85, LargeImageDecodesBack) {
    // Random bytes with runs of zeros, so that "z" groups fall anywhere in a line.
    std::mt19937 random(7);
    // Makes 158883 bytes, three more than a multiple of four, so the last group is padded with one
    // zero.
    const int width = 251, height = 211;  // about 200 KB of text, not a whole number of groups
    Bytes pixels(static_cast<size_t>(width * height * 3));
    for (unsigned char& b : pixels) b = random() % 4 == 0 ? 0 : static_cast<unsigned char>(random());
    // The step is a multiple of four, so each run of 12 zeros covers three whole groups. The last
    // run starts at 158880 and is cut to the three bytes left.
    for (size_t i = 0; i < pixels.size(); i += 40)
        std::fill_n(pixels.begin() + static_cast<long>(i), std::min<size_t>(12, pixels.size() - i), 0);
    Image<Rgb<unsigned char>> image(ImageRef(width, height));
    // Relies on Rgb<unsigned char> being three bytes without padding, and on rows following each
    // other without gaps.
    std::copy(pixels.begin(), pixels.end(), reinterpret_cast<unsigned char*>(image.data()));

    std::ostringstream out;
    PS::writePS<Rgb<unsigned char>>(image, out);
    const std::string text = out.str();
    const std::string head = preamble(width, height, 3);
    ASSERT_EQ(text.substr(0, head.size()), head);
    ASSERT_EQ(text.substr(text.size() - 3), "~>\n");

    std::vector<size_t> lengths;
    Bytes back = decode(text.substr(head.size(), text.size() - head.size() - 3), lengths);
    // Stops the test here, because the padding check below starts at pixels.size() within back.
    ASSERT_GE(back.size(), pixels.size());
    // A short group is written in full, so up to three extra bytes come back, and they must be
    // zero.
    EXPECT_LT(back.size(), pixels.size() + 4);
    EXPECT_TRUE(std::all_of(back.begin() + static_cast<long>(pixels.size()), back.end(),
                            [](unsigned char b) { return b == 0; }));
    back.resize(pixels.size());
    // EXPECT_TRUE keeps a failure from printing both buffers.
    EXPECT_TRUE(back == pixels);
    // Shows that enough lines were cut to test the limits, and ensures that lengths.back() exists.
    ASSERT_GT(lengths.size(), 100u);
    // Leaves out the last line, which may be short and is held only to the upper limit.
    for (size_t i = 0; i + 1 < lengths.size(); ++i) {
        EXPECT_GE(lengths[i], 75u) << "line " << i;
        EXPECT_LE(lengths[i], 79u) << "line " << i;
    }
    EXPECT_LE(lengths.back(), 79u);
}

TEST(PsOutput, WholeDocuments) {
    // The six bytes 1, 2, 3, 4, 255, 0 make a group that spans both pixels and a short one, which
    // is padded.
    Image<Rgb<unsigned char>> colour(ImageRef(2, 1));
    colour[ImageRef(0, 0)] = Rgb<unsigned char>(1, 2, 3);
    colour[ImageRef(1, 0)] = Rgb<unsigned char>(4, 255, 0);
    std::ostringstream eps;
    PS::writeEPS<Rgb<unsigned char>>(colour, eps);
    EXPECT_EQ(eps.str(),
              "%!PS-Adobe-3.0 EPSF-3.0\n"
              "%%BoundingBox: 0 0 2 1\n"
              "%%Creator: libLumo\n"
              "%%Pages: 0\n"
              "%%EndComments\n"
              "%%EndProlog\n"
              "save\n"
              "20 dict begin\n"
              " 0 1 translate 1 -1 scale 2 1 8 matrix  currentfile\n"
              " /ASCII85Decode filter false 3 colorimage\n"
              "!<N?+rr<$!\n"
              "~>\n"
              "end restore\n"
              "%%EOF\n");

    Image<unsigned char> grey(ImageRef(640, 480));
    // 307200 zero bytes make 76800 "z" groups, which are 1024 lines of exactly 75. The marker must
    // follow without an empty line.
    std::fill_n(grey.data(), grey.totalsize(), 0);
    std::ostringstream ps;
    PS::writePS<unsigned char>(grey, ps);
    EXPECT_EQ(ps.str(), " 0 480 translate 1 -1 scale 640 480 8 matrix  currentfile\n"
                        " /ASCII85Decode filter false 1 colorimage\n" +
                            repeated(repeated("z", 75) + "\n", 1024) + "~>\n");

    // Nothing to encode: the marker follows the preamble at once.
    for (ImageRef size : {ImageRef(3, 0), ImageRef(0, 2)}) {
        Image<unsigned char> empty(size);
        std::ostringstream out;
        PS::writePS<unsigned char>(empty, out);
        EXPECT_EQ(out.str(), preamble(size.x, size.y, 1) + "~>\n");
    }
}

// The header takes only the size from the image and ends after opening the dictionary, which the
// footer closes. No preamble or data comes between them unless the caller writes it.
TEST(PsOutput, HeaderAndFooterAlone) {
    Image<unsigned char> grey(ImageRef(640, 427));
    std::ostringstream out;
    output_eps_header(out, static_cast<const BasicImage<unsigned char>&>(grey));
    output_eps_footer(out);
    EXPECT_EQ(out.str(),
              "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 640 427\n%%Creator: libLumo\n%%Pages: 0\n"
              "%%EndComments\n%%EndProlog\nsave\n20 dict begin\nend restore\n%%EOF\n");
}

TEST(PsOutput, RowsInSeveralCalls) {
    const Bytes rows = {1, 2, 3, 4, 5, 6};
    std::ostringstream out;
    PS::ps_out writer(out, 3, 2, 1);
    writer.write_pixel_lines(rows.data(), 1);
    EXPECT_EQ(out.str(), preamble(3, 2, 1) + "!<N?'\n");  // each call pads its own short group
    // Completes the second of two rows, so the end marker appears now and not after the first
    // call.
    writer.write_pixel_lines(rows.data() + 3, 1);
    EXPECT_EQ(out.str(), preamble(3, 2, 1) + "!<N?'\n\"9eu0\n~>\n");
}

TEST(PsOutput, TooManyRowsWriteNothing) {
    const Bytes rows(12, 7);
    std::ostringstream out;
    try {
        // Declared inside the try block, so the writer is destroyed before the handler runs, while
        // out lives on to be examined.
        PS::eps_out writer(out, 2, 3, 2);  // two channels count as grey
        writer.write_pixel_lines(rows.data(), 2);
        const std::string before = out.str();
        // Two rows are already written, so two more would make four of three. The whole request is
        // refused, and the row count stays as it was: the next single row is still accepted and
        // only the one after it fails.
        EXPECT_THROW(writer.write_pixel_lines(rows.data(), 2), Exceptions::Image_IO::WriteError);
        EXPECT_EQ(out.str(), before);
        writer.write_pixel_lines(rows.data(), 1);
        writer.write_pixel_lines(rows.data(), 1);
    } catch (const Exceptions::All& e) {
        EXPECT_EQ(e.message, "Error writing PostScript: Internal error: attempting to write too many lines.");
        // The trailer is written while the error passes.
        const std::string text = out.str(), end = "~>\nend restore\n%%EOF\n";
        EXPECT_EQ(text.substr(text.size() - end.size()), end);
        EXPECT_NE(text.find(" /ASCII85Decode filter false 1 colorimage\n"), std::string::npos);
        // Leaves the test as passed; the failure below is reached only if nothing was thrown.
        return;
    }
    ADD_FAILURE() << "the fourth row was accepted";
}

}  // namespace
