// JPEG input and output: decoding agrees with libjpeg's own decoder, the
// stream source's refill and stopping rules, refusals and limits, and the
// layout and delivery of the writer's output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>
#include <iterator>

#include <jpeglib.h>

#include "lumo/exceptions.h"
#include "lumo/io/image_io.h"
#include "lumo/io/jpeg/jpeg_decoder.h"
#include "lumo/io/jpeg/jpeg_encoder.h"
#include "lumo/io/jpeg/jpeg_source.h"
#include "lumo/io/jpeg/jpeg_io.h"
#include "lumo/pixel_conversion.h"
#include "lumo/read_limits.h"
#include "lumo/rgb.h"
#include "lumo/row_source.h"
#include "lumo/warnings.h"
#include "tests/support/arithmetic_jpeg.h"
#include "tests/support/coefficient_jpeg.h"
#include "tests/support/libjpeg_file.h"

using namespace Lumo;
using namespace std::string_literals;

namespace {

using Bytes = std::string;

// --- Fixtures made here: pixels chosen by the test, encoded by this library or by libjpeg directly.

std::vector<unsigned char> pattern(int width, int height, int channels) {
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * channels);
    // The cast wraps the values modulo 256, so the picture has sharp jumps as well as slopes:
    // channel 0 at x = 60, y = 0 is 300, stored as 44. The formulas differ by channel, so swapped
    // channels would show.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                pixels[(static_cast<size_t>(y) * width + x) * channels + c] = static_cast<unsigned char>(
                    c == 0 ? x * 5 + y * 3 : c == 1 ? (x * y) ^ (x + 4 * y) : c == 2 ? 255 - y * 4 + x : x ^ y);
    return pixels;
}

// Gradients, for checking the loss of the writer's own coding.
std::vector<unsigned char> smooth(int width, int height, int channels) {
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * channels);
    // At the 48 x 32 size used below nothing wraps: channel 0 ends at 40 + 3 * 47 = 181, channel 1
    // at 200 - 4 * 31 = 76 and channel 2 at 60 + 47 + 62 = 169. A jump from 255 to 0 would add
    // coding loss that has nothing to do with the writer.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                pixels[(static_cast<size_t>(y) * width + x) * channels + c] =
                    static_cast<unsigned char>(c == 0 ? 40 + 3 * x : c == 1 ? 200 - 4 * y : 60 + x + 2 * y);
    return pixels;
}

// The pixels are taken by value, so the caller's vector stays as it was while BasicImage gets a
// non-const pointer. A channel count other than 1 is treated as 3, and the cast relies on
// Rgb<unsigned char> being three adjacent bytes.
Bytes save(std::vector<unsigned char> pixels, int width, int height, int channels) {
    std::ostringstream out;
    if (channels == 1)
        JPEG::writeJPEG(BasicImage<unsigned char>(pixels.data(), ImageRef(width, height)), out);
    else
        JPEG::writeJPEG(BasicImage<Rgb<unsigned char>>(reinterpret_cast<Rgb<unsigned char>*>(pixels.data()),
                                                       ImageRef(width, height)),
                        out);
    return out.str();
}

Bytes save_grey(int width, int height) { return save(pattern(width, height, 1), width, height, 1); }
Bytes save_colour(int width, int height) { return save(pattern(width, height, 3), width, height, 3); }

struct EncodeOptions {
    int components = 3;
    J_COLOR_SPACE input_space = JCS_RGB;
    J_COLOR_SPACE file_space = JCS_UNKNOWN;  // JCS_UNKNOWN: libjpeg's default for the input
    bool progressive = false;
    bool full_chroma = false;  // 4:4:4 instead of 4:2:0
    // Counted in rows of coding units, not pixels: with 4:2:0 colour a value of 2 puts a marker
    // after every 32 pixel rows, with a single component a value of 1 after every 8. Zero writes
    // no restart markers.
    int restart_rows = 0;
    bool arithmetic = false;
};

// Codes pattern() with libjpeg itself, for the kinds of file that save() is not asked for here:
// progressive, arithmetic, restart markers, unusual component counts. The first callback sets the
// parameters, the second copies row y out of the pixel array.
Bytes libjpeg_encode(int width, int height, const EncodeOptions& options) {
    const std::vector<unsigned char> pixels = pattern(width, height, options.components);
    const size_t row_bytes = static_cast<size_t>(width) * options.components;
    return test_support::libjpeg_file(
        width, height, options.components, options.input_space,
        [&](jpeg_compress_struct& encoder) {
            // The colour space has to come first: jpeg_set_colorspace resets the components'
            // sampling factors, which the next line changes, and jpeg_simple_progression chooses
            // its scans from the colour space and component count.
            if (options.file_space != JCS_UNKNOWN) jpeg_set_colorspace(&encoder, options.file_space);
            // Changing component 0 is enough. By default libjpeg samples luma 2 x 2 and the two
            // chroma components 1 x 1, so with luma at 1 x 1 the three have equal resolution.
            if (options.full_chroma) encoder.comp_info[0].h_samp_factor = encoder.comp_info[0].v_samp_factor = 1;
            if (options.progressive) jpeg_simple_progression(&encoder);
            encoder.restart_in_rows = options.restart_rows;
            encoder.arith_code = options.arithmetic ? TRUE : FALSE;
        },
        [&](int y, unsigned char* row) { std::copy_n(pixels.data() + y * row_bytes, row_bytes, row); });
}

// --- libjpeg's own decode with default parameters, reduced to grey as the library does.

struct Decoded {
    int width = 0, height = 0, channels = 0;
    // Rows follow one another without padding, with the channels of a pixel side by side.
    std::vector<unsigned char> pixels;
};

// Returns false if libjpeg fails on the data.
bool libjpeg_decode(const Bytes& file, Decoded& result) {
    return test_support::libjpeg_decode(file, [&result](const jpeg_decompress_struct& decoder) {
        // The first row requested is the earliest point here at which the output size is known, so
        // the buffer is sized then. It is not resized for later rows, and pointers into it stay
        // valid.
        if (decoder.output_scanline == 0) {
            result.width = static_cast<int>(decoder.output_width);
            result.height = static_cast<int>(decoder.output_height);
            result.channels = decoder.output_components;
            result.pixels.resize(static_cast<size_t>(result.width) * result.height * result.channels);
        }
        // output_scanline counts the rows already delivered, which makes it the index of the row
        // about to be filled.
        return result.pixels.data() + static_cast<size_t>(decoder.output_scanline) * result.width * result.channels;
    });
}

std::vector<unsigned char> reference_grey(const Bytes& file) {
    Decoded decoded;
    // EXPECT and not ASSERT, because a fatal gtest assertion returns without a value and so cannot
    // stand in a function that returns one.
    EXPECT_TRUE(libjpeg_decode(file, decoded));
    if (decoded.channels == 1) return decoded.pixels;
    std::vector<unsigned char> grey(static_cast<size_t>(decoded.width) * decoded.height);
    using CIE = Pixel::CIE<Rgb<unsigned char>, unsigned char>;
    // The grey conversion is the library's own, applied to libjpeg's colour pixels. A mismatch in
    // a test then points to the decoding and not to a second grey formula with different rounding.
    Pixel::ConvertPixels<Rgb<unsigned char>, unsigned char, CIE>::convert(
        reinterpret_cast<const Rgb<unsigned char>*>(decoded.pixels.data()), grey.data(), grey.size());
    return grey;
}

// --- The library's side.

// A stream buffer that cannot seek, as a pipe's.
struct PipeBuffer : std::stringbuf {
    explicit PipeBuffer(const Bytes& data) : std::stringbuf(data) {}
    // A position of -1 is how a stream buffer reports that seeking failed. tellg and seekg end up
    // in these two overrides, so code that probes the stream for seeking sees a failure while
    // plain reading still works.
    pos_type seekoff(off_type, std::ios_base::seekdir, std::ios_base::openmode) override { return pos_type(-1); }
    pos_type seekpos(pos_type, std::ios_base::openmode) override { return pos_type(-1); }
};

// Reads through the public img_load, from a seekable stream or from one that behaves like a pipe.
// The target is a grey image, so colour files come back as one byte per pixel, ready to compare
// with reference_grey().
std::vector<unsigned char> load(const Bytes& file, bool as_pipe = false) {
    PipeBuffer pipe(file);
    std::istringstream seekable(file);
    std::istream piped(&pipe);
    Image<unsigned char> image;
    img_load(image, as_pipe ? piped : static_cast<std::istream&>(seekable));
    return std::vector<unsigned char>(image.data(), image.data() + image.totalsize());
}

// Returns a text even when the load succeeds, so a file that should have been refused shows up as
// a plain mismatch of messages. Exceptions not derived from Exceptions::All pass through and fail
// the test.
std::string load_error(const Bytes& file, bool as_pipe = false) {
    try {
        load(file, as_pipe);
    } catch (const Exceptions::All& e) {
        return e.message;
    }
    return "(no error)";
}

// --- Byte surgery on JPEG files.

// Positions of the markers of a file's segments, in order, up to the end of image.
std::vector<size_t> markers(const Bytes& file) {
    // Where char is signed, a byte 0xFF read directly would be -1 and would not equal 0xFF, hence
    // the cast.
    auto byte = [&](size_t i) { return static_cast<unsigned char>(file[i]); };
    std::vector<size_t> found;
    // Starts behind the start-of-image marker, which carries no length field and so cannot be
    // stepped over like a segment. The start marker is therefore not among the results.
    size_t i = 2;
    while (i + 2 <= file.size() && byte(i) == 0xFF) {
        found.push_back(i);
        // The end marker is recorded but has no length to follow. The walk also stops where fewer
        // than four bytes remain, because the length could not be read.
        if (byte(i + 1) == JPEG_EOI || i + 4 > file.size()) break;
        // The length counts its own two bytes but not the marker's. An empty comment, FF FE 00 02,
        // therefore advances by 2 + 2 = 4.
        i += 2 + ((byte(i + 2) << 8) | byte(i + 3));
        // Scan data has no length, so its end must be searched for. FF 00 is a data byte with its
        // stuffing and FF D0 to FF D7 are restart markers, so the search passes over both, while
        // FF C4 or FF D9 ends it.
        if (byte(found.back() + 1) == 0xDA)  // entropy-coded data runs to the next marker other than RSTn
            while (i + 1 < file.size() &&
                   !(byte(i) == 0xFF && byte(i + 1) != 0 && (byte(i + 1) < 0xD0 || byte(i + 1) > 0xD7)))
                ++i;
    }
    return found;
}

std::vector<size_t> markers(const Bytes& file, unsigned char code) {
    std::vector<size_t> found;
    for (size_t i : markers(file))
        if (static_cast<unsigned char>(file[i + 1]) == code) found.push_back(i);
    return found;
}

// Walks the segments instead of searching for the two bytes, so a marker inside a segment's
// contents, such as one in an embedded thumbnail, is not mistaken for the file's own. Returns npos
// if there is none.
size_t find_marker(const Bytes& file, unsigned char code) {
    const std::vector<size_t> found = markers(file, code);
    return found.empty() ? Bytes::npos : found.front();
}

// Changes the declared size and nothing else: the scan data stays that of the small image. This is
// how the tests get a file of a few hundred bytes that claims millions of pixels. The file must
// contain one of the three frame headers looked for: baseline, progressive or arithmetic
// sequential.
Bytes with_size(Bytes file, int width, int height) {
    size_t frame = find_marker(file, 0xC0);
    if (frame == Bytes::npos) frame = find_marker(file, 0xC2);
    if (frame == Bytes::npos) frame = find_marker(file, 0xC9);
    // Marker, length and sample precision take five bytes, then come height and width, in that
    // order and high byte first. A height of 7000 is 0x1B58 and becomes 1B 58.
    file[frame + 5] = static_cast<char>(height >> 8);
    file[frame + 6] = static_cast<char>(height & 0xFF);
    file[frame + 7] = static_cast<char>(width >> 8);
    file[frame + 8] = static_cast<char>(width & 0xFF);
    return file;
}

// A progressive file whose last scan, with the table segment before it, is
// repeated to `scans` scans in all.
Bytes with_scans(const Bytes& progressive, int scans) {
    const std::vector<size_t> all = markers(progressive);
    const size_t last_scan = all.size() - 2;  // the last entry is the end of image
    // If a Huffman table segment stands directly before the last scan, it is repeated with it, so
    // that the copied unit brings its own table along.
    const bool after_table = static_cast<unsigned char>(progressive[all[last_scan - 1] + 1]) == 0xC4;
    const size_t first = after_table ? last_scan - 1 : last_scan;
    const size_t start = all[first], end = all.back();
    Bytes result = progressive.substr(0, end);
    // Counting starts from the scans already present. libjpeg's progressive grey script has 6, so
    // asking for 60 appends 54 copies, and asking for 6 or fewer appends none. The copies go
    // before the end-of-image marker, which is put back last.
    for (size_t i = markers(progressive, 0xDA).size(); i < static_cast<size_t>(scans); ++i)
        result += progressive.substr(start, end - start);
    return result + progressive.substr(end);
}

// --- Decoding.

TEST(JpegInput, DecodesExactlyAsLibjpegDoes) {
    EncodeOptions grey_restarts;
    grey_restarts.components = 1;
    grey_restarts.input_space = JCS_GRAYSCALE;
    grey_restarts.restart_rows = 1;
    EncodeOptions progressive_444;
    progressive_444.progressive = true;
    progressive_444.full_chroma = true;
    // Copied from the grey settings for the component count and the colour space; the restart
    // markers that come along are switched off again.
    EncodeOptions progressive_grey = grey_restarts;
    progressive_grey.restart_rows = 0;
    progressive_grey.progressive = true;
    EncodeOptions arithmetic;
    arithmetic.arithmetic = true;
    arithmetic.restart_rows = 2;
    EncodeOptions progressive_arithmetic = progressive_444;
    progressive_arithmetic.arithmetic = true;
    const struct {
        const char* name;
        Bytes file;
        int channels;
    } cases[] = {
        {"grey", save_grey(70, 45), 1},
        {"colour 4:2:0", save_colour(70, 45), 3},
        {"colour of odd size", save_colour(37, 23), 3},
        {"grey with restart markers", libjpeg_encode(64, 40, grey_restarts), 1},
        {"progressive colour 4:4:4", libjpeg_encode(61, 50, progressive_444), 3},
        {"progressive grey", libjpeg_encode(50, 61, progressive_grey), 1},
        {"large colour, many refills", save_colour(400, 300), 3},
        {"arithmetic colour with restart markers", libjpeg_encode(150, 100, arithmetic), 3},
        {"progressive arithmetic colour", libjpeg_encode(150, 100, progressive_arithmetic), 3},
    };
    for (const auto& c : cases) {
        Decoded decoded;
        // Stops here if libjpeg itself cannot read the fixture, since there would be nothing to
        // compare with.
        ASSERT_TRUE(libjpeg_decode(c.file, decoded)) << c.name;
        EXPECT_EQ(decoded.channels, c.channels) << c.name;
        std::istringstream in(c.file);
        Image<unsigned char> image;
        img_load(image, in);
        EXPECT_EQ(image.size(), ImageRef(decoded.width, decoded.height)) << c.name;
        // Exact equality is asked for, not closeness: the fixtures' coding loss is the same on
        // both sides because both decode the same bytes. Colour files are compared after the
        // reduction to grey.
        EXPECT_EQ(std::vector<unsigned char>(image.data(), image.data() + image.totalsize()), reference_grey(c.file))
            << c.name;
    }
}

TEST(JpegInput, StreamIsLeftJustAfterTheEndOfImage) {
    // Small enough for one refill, and large enough that the end comes in a later one.
    for (const Bytes& file : {save_grey(16, 16), save_colour(300, 200)}) {
        // What follows starts with another start-of-image marker, as when JPEGs are written one
        // after another. A reader that buffered too far would swallow part of it. The text has no
        // newline, so getline below returns the whole remainder.
        std::istringstream in(file + "\xFF\xD8 and what follows");
        Image<unsigned char> image;
        img_load(image, in);
        EXPECT_EQ(std::vector<unsigned char>(image.data(), image.data() + image.totalsize()), reference_grey(file));
        std::string rest;
        std::getline(in, rest);
        EXPECT_EQ(rest, "\xFF\xD8 and what follows");
    }
}

// Camera files carry a thumbnail, a complete JPEG with its own end-of-image
// marker, inside a segment near the start of the file.
TEST(JpegInput, EndOfImageInsideASegmentDoesNotEndTheData) {
    const Bytes file = save_colour(120, 80);
    // The s suffix keeps the two zero bytes after Exif, which a plain literal would lose on
    // conversion to a string.
    const Bytes thumbnail = "Exif\0\0"s + save_grey(8, 8) + "padding";
    // The segment length includes its own two bytes. It is written high byte first on the next
    // line and must stay within 65535, which a thumbnail of 8 x 8 pixels does easily.
    const size_t length = thumbnail.size() + 2;
    const Bytes segment = "\xFF\xE1"s + static_cast<char>(length >> 8) + static_cast<char>(length & 0xFF) + thumbnail;
    const size_t after_jfif = find_marker(file, 0xFE);  // the comment segment follows the JFIF segment
    const Bytes camera_file = file.substr(0, after_jfif) + segment + file.substr(after_jfif);
    // The expected pixels are those of the file without the segment, as application data does not
    // change the picture. Stopping at the thumbnail's FF D9 would cut the data off before the
    // frame header.
    EXPECT_EQ(load(camera_file), reference_grey(file));
}

TEST(JpegInput, DataCutShortDecodesAsFarAsItGoes) {
    EncodeOptions progressive;
    progressive.progressive = true;
    for (const Bytes& file : {save_colour(200, 150), libjpeg_encode(200, 150, progressive)}) {
        // The last length removes just the end-of-image marker, so the pixel data is complete. The
        // other two lose real data, and there the part libjpeg fills in has to agree as well,
        // because the reference decodes the same cut bytes.
        for (size_t length : {file.size() / 3, file.size() / 2, file.size() - 2}) {
            const Bytes cut = file.substr(0, length);
            EXPECT_EQ(load(cut), reference_grey(cut)) << length;
        }
    }
}

// Data that ends before its end-of-image marker, a file cut anywhere, gives
// libjpeg's warning that the file ended early, once; a whole file none.
TEST(JpegInput, DataEndingBeforeItsEndMarkerWarns) {
    EncodeOptions progressive;
    progressive.progressive = true;
    for (const Bytes& file : {save_colour(200, 150), libjpeg_encode(200, 150, progressive)}) {
        for (const size_t length : {file.size(), file.size() - 2, file.size() * 2 / 3}) {
            SCOPED_TRACE(length);
            std::vector<std::string> warnings;
            // Collects warnings while it is alive, so it must be created before the loads. A new
            // one for each length keeps the counts apart.
            const WarningScope collect([&](const std::string& text) { warnings.push_back(text); });
            const Bytes cut = file.substr(0, length);
            for (const bool as_pipe : {false, true}) EXPECT_EQ(load(cut, as_pipe), reference_grey(cut));
            // Every length is loaded twice, once seekable and once as a pipe, so two copies of the
            // text mean one warning per load. The whole file must leave the list empty.
            EXPECT_EQ(warnings, length == file.size() ? std::vector<std::string>()
                                                      : std::vector<std::string>(
                                                            2, "JPEG image: Premature end of JPEG file"));
        }
    }
}

TEST(JpegInput, ErrorAfterTheLastRowIsIgnored) {
    // A second frame header between the scan and the end of the image is a
    // fatal error for libjpeg, met only when the decompression is finished.
    const Bytes file = save_grey(40, 24);
    // The frame header of a one-component image is 13 bytes: 2 for the marker and 11 for the
    // segment, made of 8 fixed bytes and 3 for the component.
    const Bytes frame = file.substr(find_marker(file, 0xC0), 13);
    const Bytes bad = file.substr(0, file.size() - 2) + frame + file.substr(file.size() - 2);
    EXPECT_EQ(load(bad), reference_grey(file));
}

TEST(JpegInput, RefusedFiles) {
    EncodeOptions progressive_grey;
    progressive_grey.components = 1;
    progressive_grey.input_space = JCS_GRAYSCALE;
    progressive_grey.progressive = true;
    EncodeOptions two_components;
    two_components.components = 2;
    two_components.input_space = JCS_UNKNOWN;
    const Bytes grey = save_grey(16, 16);
    const size_t scan = find_marker(grey, 0xDA);
    // First byte after the scan header: two bytes of marker plus the length stored behind it.
    // Cutting here leaves a file with complete headers and no coded pixels.
    const size_t scan_data =
        scan + 2 + ((static_cast<unsigned char>(grey[scan + 2]) << 8) | static_cast<unsigned char>(grey[scan + 3]));
    const std::string error = "Image input: Error in JPEG image: ";
    const std::string subtype = "Image input: Unsupported subtype of JPEG image: ";
    const std::string too_much_work = error + "Decoding needs more work than the ";
    // Both factors of the work are raised, with hardly any bytes added: 60 scans over 7000 x 7000
    // pixels make 2940 million pixel visits. The scans must be repeated before or after the size
    // change without touching the frame header, which with_scans leaves alone.
    const Bytes many_scans = with_size(with_scans(libjpeg_encode(16, 16, progressive_grey), 60), 7000, 7000);
    // The limits are tested one step beyond: 65501 pixels where 65500 are allowed, and max_scans +
    // 1 scans. The byte counts in the messages are the sizes of the generated files, so changing a
    // fixture's size, pattern or coding changes them too.
    const struct {
        const char* name;
        Bytes file;
        std::string message;  // a message ending in a space is the start of one
    } cases[] = {
        {"not a JPEG", "\xFF\x00\x01\x02"s, error + "Not a JPEG file: starts with 0xff 0x00"},
        {"only the start marker", "\xFF\xD8", error + "JPEG datastream contains no image"},
        {"two components", libjpeg_encode(16, 16, two_components), subtype + "unknown colour space (2 channels)"},
        {"wider than JPEG allows", with_size(grey, 65501, 16),
         error + "Maximum supported image dimension is 65500 pixels"},
        {"too many scans", with_scans(libjpeg_encode(16, 16, progressive_grey), JPEG::max_scans + 1),
         error + "Too many scans (more than 1000)"},
        {"scans that would take too long", many_scans, too_much_work + "2402 bytes of the file allow (60 scans)"},
        {"a few bytes declaring a huge image", with_size(grey, 20000, 20000),
         too_much_work + "379 bytes of the file allow (before row 1 of 20000)"},
        {"no data after the scan header", grey.substr(0, scan_data), error + "The first scan has no data"},
        {"a marker after the scan header", grey.substr(0, scan_data) + "\xFF\xD9",
         error + "The first scan has no data"},
    };
    for (const auto& c : cases) {
        const std::string message = load_error(c.file);
        if (c.message.back() == ' ')
            EXPECT_EQ(message.substr(0, c.message.size()), c.message) << c.name << ": " << message;
        else
            EXPECT_EQ(message, c.message) << c.name;
    }
    // A pipe cannot be read ahead: its scans are counted as they come.
    const std::string piped = load_error(many_scans, true);
    // Compared up to the scan number only. The wording differs from the seekable case, bytes read
    // instead of bytes of the file, because the total size of a pipe is not known in advance.
    const std::string as_read = too_much_work + "2402 bytes read allow (at scan ";
    EXPECT_EQ(piped.substr(0, as_read.size()), as_read) << piped;
}

// Arithmetic decoding costs what its decisions cost, and its data does not
// bound them: a flat image packs into a hundred bytes, and once the data runs
// out the coder goes on with zeros, which the statistics learnt so far turn
// into any coefficients. The decisions are counted from the coefficients
// decoded, so the flat image decodes and made-up coefficients are refused
// once they pass the budget.
TEST(JpegInput, ArithmeticCodedImagesAreCountedByTheirDecisions) {
    const Bytes flat = test_support::flat_arithmetic_jpeg(4000);
    ASSERT_LT(flat.size(), 200u);
    const std::vector<unsigned char> pixels = load(flat);
    ASSERT_EQ(pixels.size(), 4000u * 4000u);
    // 128 is the middle grey libjpeg produces for a block whose coefficients are zero. Counting it
    // over the whole image shows that no row was left out or invented.
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 128), 4000 * 4000);
    // An arithmetic coder may end a scan without data.
    const size_t scan = find_marker(flat, 0xDA);
    // The scan header of one component takes 10 bytes, 2 of marker and 8 of segment, so this keeps
    // the header and drops the data. A Huffman-coded file cut at the same place is refused in
    // RefusedFiles for having no data in its first scan.
    EXPECT_EQ(load(flat.substr(0, scan + 10) + "\xFF\xD9").size(), 4000u * 4000u);
    // Coefficients that take the most decisions a block can, coded as data.
    const Bytes dense = test_support::dense_coefficient_jpeg(512, 32767, true);
    // The counterpart to the refusals below: here the expensive coefficients are really present as
    // data, and the file must still decode.
    EXPECT_EQ(load(dense), reference_grey(dense));

    // Noise, and the densest coefficients, cut short after their statistics
    // are learnt; the densest coefficients as data, in progressive scans; the
    // flat image declared larger, refused before its first row, since not
    // even its whole size could allow its rows.
    const std::string refusal = "Image input: Error in JPEG image: Decoding needs more work than the ";
    const struct {
        Bytes file;
        // The byte or row number between the two parts is left open where it is not fixed by the
        // test. An empty second part is found at position 0 of whatever message comes, so those
        // cases rest on the start alone.
        std::string message_start, then;
    } refused[] = {
        {test_support::cut_short_arithmetic_noise(6000, 3000), refusal + "3122 bytes read allow (at row ", ""},
        {test_support::with_scan_data_cut(test_support::dense_coefficient_jpeg(2048, 1023, true), 60000), refusal,
         " bytes read allow (at row "},
        // Progressive: each scan's decisions are counted as it decodes.
        {test_support::coefficient_jpeg(
             2048, [](JCOEF* block) { std::fill_n(block + 1, DCTSIZE2 - 1, 32767); },
             [](jpeg_compress_struct& c) {
                 // Arithmetic coding combined with several scans makes the refusal come in the
                 // middle of the progression, which is why the expected message names a scan and
                 // not a row.
                 c.arith_code = TRUE;
                 jpeg_simple_progression(&c);
             }),
         refusal, " bytes read allow (at scan "},
        {with_size(flat, 9000, 9000), refusal + "125 bytes of the file allow (before row 1 of 9000)", ""},
    };
    for (const auto& r : refused) {
        const std::string message = load_error(r.file);
        EXPECT_EQ(message.substr(0, r.message_start.size()), r.message_start) << message;
        EXPECT_NE(message.find(r.then), std::string::npos) << message;
    }
}

// A caller that trusts its files may scale the work they may take; the
// memory limit and the scan limit stay.
TEST(JpegInput, AllowanceScaleRaisesTheWorkAFileMayTake) {
    EncodeOptions progressive_grey;
    progressive_grey.components = 1;
    progressive_grey.input_space = JCS_GRAYSCALE;
    progressive_grey.progressive = true;
    // A progressive image has to be held as coefficients until its last scan. At two bytes each,
    // 30000 x 30000 of them need 1.8 GB, so the file still meets the 320 MB limit when a scale of
    // 1000 lets its work through.
    const Bytes huge_progressive = with_size(libjpeg_encode(16, 16, progressive_grey), 30000, 30000);
    // The first two cases share these bytes, so the scale alone decides between refusal and
    // decoding.
    const Bytes flat = with_size(test_support::flat_arithmetic_jpeg(16), 8000, 8000);
    const std::string error = "Image input: Error in JPEG image: ";
    const std::string refusal = error + "Decoding needs more work than the ";
    const struct {
        const char* name;
        Bytes file;
        unsigned scale;
        std::string message;  // empty: the file decodes
    } cases[] = {
        {"flat image, default allowance", flat, 1, refusal + "123 bytes of the file allow (before row 1 of 8000)"},
        {"flat image, twice the allowance", flat, 2, ""},
        {"progressive image, default allowance", huge_progressive, 1,
         refusal + "296 bytes of the file allow (6 scans)"},
        {"progressive image beyond the memory limit", huge_progressive, 1000,
         error + "Decoding needs more than 320 MB of memory"},
    };
    for (const auto& c : cases) {
        std::string message;
        try {
            std::istringstream in(c.file);
            ReadLimits limits;
            limits.allowance_scale = c.scale;
            // Opening and reading stand in the same try block, as a refusal may come from either.
            // The message stays empty if neither throws.
            const std::unique_ptr<RowSource> reader = JPEG::open_reader(in, limits);
            // One byte per pixel suffices because both fixtures are grey. The buffer is reused for
            // each row, so the check after the loop looks at the last one.
            std::vector<unsigned char> row(static_cast<size_t>(reader->x_size()));
            for (int y = 0; y < reader->y_size(); ++y) reader->read_pixel_lines(row.data(), 1);
            EXPECT_EQ(row[0], 128) << c.name;
        } catch (const Exceptions::All& e) {
            message = e.message;
        }
        EXPECT_EQ(message, c.message) << c.name;
    }
    // The one-argument reader takes the default allowance.
    std::istringstream in(flat);
    // Checks the exception's type as well, where the cases above compare its text.
    EXPECT_THROW(JPEG::open_reader(in), Exceptions::Image_IO::MalformedImage);
}

// Past 1 MiB every further byte buys more work, so a large file may decode
// an image that a small one may not.
TEST(JpegInput, LargerFilesMayDoMoreWork) {
    const int side = 10000;  // 100 Mpixel of flat grey: more than a small file may decode
    // Optimised Huffman tables keep the file below 1 MiB. The image has 1250 * 1250 = 1,562,500
    // blocks. With the standard tables a flat block costs 2 bits for its unchanged DC value and 4
    // for the end of block, about 1.17 million bytes in all; tables made for this image need about
    // 2 bits per block, some 390,000 bytes.
    const Bytes flat = test_support::libjpeg_file(
        side, side, 1, JCS_GRAYSCALE, [](jpeg_compress_struct& c) { c.optimize_coding = TRUE; },
        [](int, unsigned char* row) { std::fill_n(row, side, 90); });
    ASSERT_LT(flat.size(), 1u << 20);
    const std::string refusal = "Image input: Error in JPEG image: Decoding needs more work than the ";
    EXPECT_EQ(load_error(flat).substr(0, refusal.size()), refusal);
    // The same image after 4 MB of application segments.
    Bytes padded = flat.substr(0, 2);
    // A segment length of FF FF is 65535 and counts its own two bytes, which leaves 65533 for the
    // filler. With its marker a segment takes 65537 bytes, and 64 of them add 4,194,368.
    for (int i = 0; i < 64; ++i) padded += "\xFF\xEF\xFF\xFF"s + std::string(65533, 'x');
    padded += flat.substr(2);
    const std::vector<unsigned char> pixels = load(padded);
    ASSERT_EQ(pixels.size(), static_cast<size_t>(side) * side);
    EXPECT_EQ(pixels[12345], 90);
}

TEST(JpegInput, ScanLimitAdmitsAsManyScansAsItAllows) {
    EncodeOptions progressive;
    progressive.progressive = true;
    // Exactly at the limit, where RefusedFiles goes one scan beyond it; together they pin down the
    // boundary.
    const Bytes file = with_scans(libjpeg_encode(16, 16, progressive), JPEG::max_scans);
    EXPECT_EQ(load(file).size(), 256u);
}

TEST(JpegInput, ReaderReleasedBeforeAllRowsAreRead) {
    const Bytes file = save_colour(64, 48);
    std::vector<unsigned char> rows(64 * 3 * 10);
    // The reader is destroyed after none and after 10 of its 48 rows. libjpeg's
    // jpeg_finish_decompress treats missing rows as an error, so releasing the reader must not
    // depend on a completed decode.
    for (int read : {0, 10}) {
        std::istringstream in(file);
        JPEG::jpeg_in reader(in);
        EXPECT_EQ(reader.channels(), 3);
        if (read != 0) reader.read_pixel_lines(rows.data(), static_cast<unsigned long>(read));
    }
}

// --- The stream source on its own.

struct SourceFixture {
    // Drives the source's callbacks by hand, without decoding, so a test sees exactly what libjpeg
    // would be given. The decoder keeps pointers to the error manager and reads from the stream,
    // so the three live together in one object.
    jpeg_decompress_struct decoder;
    jpeg_error_mgr errors;
    std::istringstream in;

    explicit SourceFixture(const Bytes& data) : in(data) {
        // The error manager goes in first because jpeg_create_decompress may already report
        // through it. The source comes last: creation clears the rest of the structure and would
        // wipe out a source installed earlier.
        decoder.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&decoder);
        JPEG::jpeg_istream_src::install(&decoder, in);
    }
    ~SourceFixture() { jpeg_destroy_decompress(&decoder); }

    // Plays a decoder that has used up its buffer and asks for more. The bytes are copied out
    // because the next refill may overwrite them; nothing is marked as consumed.
    Bytes refill() {
        decoder.src->fill_input_buffer(&decoder);
        return Bytes(reinterpret_cast<const char*>(decoder.src->next_input_byte), decoder.src->bytes_in_buffer);
    }
};

TEST(JpegSource, RefillsKeepMarkerPairsAndStopAfterTheEndOfImage) {
    const Bytes eoi = "\xFF\xD9";
    const Bytes a8191(8191, 'a');
    // In the first case 8191 letters and 0xFF fill the 8192 bytes, and one more is read so that
    // the pair stays whole, 8193 in all. In the second the partner is itself 0xFF, so the D9 after
    // it opens the next refill and does not count as an end marker. Once the stream is exhausted,
    // refills supply an end-of-image marker. Literals are split after \xD9 where the following
    // letters would be read as hexadecimal digits.
    const struct {
        const char* name;
        Bytes data;
        std::vector<Bytes> refills;
        std::string left;
    } cases[] = {
        {"0xFF as the 8192nd byte takes its partner", a8191 + "\xFF\x01" + "bc", {a8191 + "\xFF\x01", "bc", eoi}, ""},
        {"a partner 0xFF starts no new pair", a8191 + "\xFF\xFF\xD9" + "bc",
         {a8191 + "\xFF\xFF", "\xD9" "bc", eoi}, ""},
        {"long data in whole refills", Bytes(20000, 'x'),
         {Bytes(8192, 'x'), Bytes(8192, 'x'), Bytes(3616, 'x'), eoi}, ""},
        {"stops after the end of image", "ab\xFF\x00\xFF\xD9" "cd"s, {"ab\xFF\x00\xFF\xD9"s}, "cd"},
        {"reads on if asked again", "\xFF\xD9" "cd\xFF\xD9" "e", {eoi, "cd\xFF\xD9"}, "e"},
        {"a lone 0xFF at the end is dropped", "abc\xFF", {"abc", eoi, eoi}, ""},
        {"no data", "", {eoi, eoi}, ""},
    };
    for (const auto& c : cases) {
        SourceFixture source(c.data);
        for (const Bytes& expected : c.refills) EXPECT_EQ(source.refill(), expected) << c.name;
        // Reads what the source left behind directly from the stream buffer, which works whatever
        // state flags the refills have set and keeps white space.
        std::string left((std::istreambuf_iterator<char>(source.in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(left, c.left) << c.name;
    }
}

TEST(JpegSource, SkipsWithinTheBufferAndThenInTheStream) {
    SourceFixture source(Bytes(8192, 'a') + "xyzlmnop");
    EXPECT_EQ(source.refill().size(), 8192u);
    source.decoder.src->skip_input_data(&source.decoder, 3);
    EXPECT_EQ(source.decoder.src->bytes_in_buffer, 8189u);
    // Larger than what is buffered, as when libjpeg passes over a long segment. The letters xyz
    // have to be discarded from the stream, so that the next refill starts at l.
    source.decoder.src->skip_input_data(&source.decoder, 8192);  // 8189 buffered, 3 from the stream
    EXPECT_EQ(source.decoder.src->bytes_in_buffer, 0u);
    EXPECT_EQ(source.refill(), "lmnop");
}

// --- Writing.

TEST(JpegOutput, FileBeginsWithTheHeaderAndAnEmptyComment) {
    for (const Bytes& file : {save_grey(33, 17), save_colour(33, 17)}) {
        // Guards the fixed offsets read below.
        ASSERT_GT(file.size(), 30u);
        EXPECT_EQ(file.substr(0, 4), "\xFF\xD8\xFF\xE0");
        // Start marker and segment marker take 4 bytes, and the length that follows counts itself.
        // For the usual JFIF length of 16 the segment ends at 20, where the comment must begin.
        // EndOfImageInsideASegmentDoesNotEndTheData relies on that comment as its place to insert
        // a segment.
        const size_t jfif_end = 4 + ((static_cast<unsigned char>(file[4]) << 8) | static_cast<unsigned char>(file[5]));
        EXPECT_EQ(file.substr(jfif_end, 4), "\xFF\xFE\x00\x02"s);
        EXPECT_GT(find_marker(file, 0xC0), jfif_end);
        EXPECT_EQ(file.substr(file.size() - 2), "\xFF\xD9");
    }
}

TEST(JpegOutput, DecodesToTheImageWithinTheLossOfQuality95) {
    const int width = 48, height = 32;
    const std::vector<unsigned char> grey = smooth(width, height, 1);
    const std::vector<unsigned char> colour = smooth(width, height, 3);
    const struct {
        Bytes file;
        // A reference to the original vectors, which outlive the table. save() works on copies, so
        // these still hold the pixels as they were before coding.
        const std::vector<unsigned char>& pixels;
        int channels;
    } cases[] = {{save(grey, width, height, 1), grey, 1}, {save(colour, width, height, 3), colour, 3}};
    for (const auto& c : cases) {
        Decoded decoded;
        ASSERT_TRUE(libjpeg_decode(c.file, decoded));
        EXPECT_EQ(decoded.channels, c.channels);
        ASSERT_EQ(decoded.pixels.size(), c.pixels.size());
        double error = 0;
        // Both bytes are promoted to int before the subtraction, so a negative difference survives
        // until abs. The sum is divided by the number of samples below, giving a mean error per
        // channel value.
        for (size_t i = 0; i < c.pixels.size(); ++i) error += std::abs(decoded.pixels[i] - c.pixels[i]);
        // Colour gets the wider margin because it also passes through the conversion to YCbCr and
        // back, with coarser quantisation of the chroma.
        EXPECT_LT(error / c.pixels.size(), c.channels == 1 ? 2.0 : 6.0);
    }
}

// Colour is coded at full resolution (every component sampled 1 x 1), so a
// one-pixel red mark on grey decodes red, not a pink smear.
TEST(JpegOutput, ColourKeepsItsFullResolution) {
    const int width = 32, height = 24;
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 3, 128);
    // A cross of five pixels: the centre at 10, 10 and its four direct neighbours. With chroma
    // halved in both directions its colour would be averaged with the grey around it.
    const int marks[][2] = {{10, 10}, {11, 10}, {9, 10}, {10, 11}, {10, 9}};
    for (const auto& m : marks) {
        unsigned char* p = &pixels[(static_cast<size_t>(m[1]) * width + m[0]) * 3];
        p[0] = 255;
        p[1] = p[2] = 0;
    }
    const Bytes file = save(pixels, width, height, 3);
    const size_t frame = find_marker(file, 0xC0);
    ASSERT_NE(frame, Bytes::npos);
    ASSERT_EQ(static_cast<unsigned char>(file[frame + 9]), 3);
    // Each component has three bytes from offset 10 on: identifier, sampling factors, table
    // number. The factors are therefore at 11, 14 and 17, and 0x11 means 1 horizontally and 1
    // vertically.
    for (int c = 0; c < 3; ++c) EXPECT_EQ(static_cast<unsigned char>(file[frame + 11 + 3 * c]), 0x11) << c;
    Decoded decoded;
    ASSERT_TRUE(libjpeg_decode(file, decoded));
    const unsigned char* centre = &decoded.pixels[(10u * width + 10) * 3];
    EXPECT_GT(centre[0], 200);
    EXPECT_LT(centre[1], 60);
    EXPECT_LT(centre[2], 60);
}

TEST(JpegOutput, RefusedImagesLeaveTheStreamUntouched) {
    const struct {
        ImageRef size;
        std::string message;
    } cases[] = {
        {ImageRef(0, 5), "Error writing JPEG: Empty JPEG image (DNL not supported)"},
        {ImageRef(5, 0), "Error writing JPEG: Empty JPEG image (DNL not supported)"},
        {ImageRef(70000, 1), "Error writing JPEG: Maximum supported image dimension is 65500 pixels"},
    };
    for (const auto& c : cases) {
        for (int channels : {1, 3}) {
            std::ostringstream out;
            std::string message = "(no error)";
            try {
                // The pixel pointer is null, so the size must be refused before a pixel is read.
                // The empty output then shows that not even the start marker went out first.
                if (channels == 1)
                    JPEG::writeJPEG(BasicImage<unsigned char>(nullptr, c.size), out);
                else
                    JPEG::writeJPEG(BasicImage<Rgb<unsigned char>>(nullptr, c.size), out);
            } catch (const Exceptions::All& e) {
                message = e.message;
            }
            EXPECT_EQ(message, c.message);
            EXPECT_EQ(out.str(), "");
        }
    }
}

// Records the size of every write it receives.
struct RecordingBuffer : std::stringbuf {
    std::vector<std::streamsize> pieces;
    // Notes the size and passes the bytes on, so that str() still returns the complete file for
    // decoding.
    std::streamsize xsputn(const char* data, std::streamsize count) override {
        pieces.push_back(count);
        return std::stringbuf::xsputn(data, count);
    }
};

TEST(JpegOutput, LargeOutputArrivesWholeInBufferSizedPieces) {
    const int width = 1024, height = 768;
    std::vector<unsigned char> noise(static_cast<size_t>(width) * height);
    unsigned state = 12345;
    // Noise compresses badly, which makes the file long enough for several buffers. The generator
    // has a fixed start, so the file is the same on every run. The shift drops the low bits, which
    // vary least in such a generator.
    for (unsigned char& p : noise) p = static_cast<unsigned char>((state = state * 1103515245u + 12345u) >> 23);
    RecordingBuffer buffer;
    std::ostream out(&buffer);
    JPEG::writeJPEG(BasicImage<unsigned char>(noise.data(), ImageRef(width, height)), out);
    const Bytes file = buffer.str();
    // More than two buffers of 262144 bytes guarantee at least two full pieces and a remainder, so
    // the checks on sizes below cannot pass on a single write.
    ASSERT_GT(file.size(), 2u * 262144);
    ASSERT_GE(buffer.pieces.size(), 3u);
    // Full pieces have exactly the buffer's size; the last one holds what was left when the image
    // was finished and is checked separately.
    for (size_t i = 0; i + 1 < buffer.pieces.size(); ++i) EXPECT_EQ(buffer.pieces[i], 262144);
    EXPECT_LT(buffer.pieces.back(), 262144);
    EXPECT_EQ(file.substr(file.size() - 2), "\xFF\xD9");
    Decoded decoded;
    ASSERT_TRUE(libjpeg_decode(file, decoded));
    EXPECT_EQ(decoded.width, width);
    EXPECT_EQ(decoded.height, height);
}

TEST(JpegOutput, EncoderReleasedBeforeAllRowsAreWritten) {
    const std::vector<unsigned char> rows = pattern(20, 4, 3);
    std::ostringstream out;
    {
        // Announces 10 rows and receives 4. The inner block destroys the encoder before the output
        // is looked at, and so few pixels cannot fill a buffer, so nothing has been passed on
        // earlier either.
        JPEG::jpeg_encoder encoder(out, 20, 10, 3, "");
        encoder.write_rows(rows.data(), 4);
    }
    // Abandoned: what libjpeg still held in the buffer is not written.
    EXPECT_EQ(out.str(), "");
}

}  // namespace
