// The band pipeline's outputs against the same outputs made from the whole
// image at once, byte for byte: the corner list, the score tables, the marked
// PNM, PNG, JPEG, TIFF, BMP, WebP and EPS and the SVG overlay, with the
// selections and the colour picture, from PNM (raw, plain, 16-bit), JPEG
// (progressive too), TIFF (strips and tiles), BMP and PNG inputs, over
// heights that give one to four bands and a row either side of a band, with
// and without suppression, on 1 and 8 threads. Then the failures: a file
// that ends inside a band, a declared height of 2^31 - 1 with no data, and a
// 50000 x 50000 PGM made on the fly under a bound on the address space.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "fuzz/targets.h"
#include "lumo/exceptions.h"
#include "lumo/io/image_io.h"
#include "lumo/io/image_save.h"
#include "lumo/pipeline/image_file.h"
#include "lumo/pipeline/raw_pgm_file.h"
#include "lumo/rgb.h"
#include "progs/output_sinks.h"
#include "tests/support/whole_image_outputs.h"
#include "tests/support/files.h"
#include "tests/support/libjpeg_file.h"

using Lumo::Image;
using Lumo::ImageRef;
using Lumo::Rgb;

namespace {

// Not a multiple of 16, so the last column of TIFF tiles is only partly filled. A 24-bit BMP row
// has 135 bytes of pixels and needs one byte of padding.
constexpr int width = 45;
// With 8 threads a band of these heights has 16 rows.
const int heights[] = {15, 16, 17, 32, 33, 47, 64};

// The height is the seed, so two calls with the same height in one run give the same picture, and
// pictures of different heights are not cut from one another.
Image<Rgb<unsigned char>> test_picture(int height) {
    Image<Rgb<unsigned char>> image(ImageRef(width, height));
    std::mt19937 random(static_cast<unsigned>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Cells of 5 x 4 pixels alternate between a base of 0 and 110. With up to 119 of noise
            // added the channels lie in 0 to 119 or 110 to 229, so no sum overflows an unsigned
            // char.
            const int base = ((x / 5 + y / 4) % 2) * 110;
            image[y][x] = Rgb<unsigned char>(static_cast<unsigned char>(base + random() % 120),
                                             static_cast<unsigned char>(base + random() % 120),
                                             static_cast<unsigned char>(base + random() % 120));
        }
    return image;
}

// Takes the green channel as it is, with no weighting of the three. The tiled TIFF takes red
// instead, so the grey inputs differ from each other; each one is compared only with outputs made
// from its own bytes.
Image<unsigned char> grey_of(const Image<Rgb<unsigned char>>& picture) {
    Image<unsigned char> grey(picture.size());
    for (int y = 0; y < picture.size().y; ++y)
        for (int x = 0; x < width; ++x) grey[y][x] = picture[y][x].green;
    return grey;
}

// The one newline after the maximum value ends the header: in the raw formats the next byte is
// already a sample, so nothing more may be added here.
std::string pnm_header(const char* magic, int height, int maxval) {
    return std::string(magic) + "\n" + std::to_string(width) + " " + std::to_string(height) + "\n" +
           std::to_string(maxval) + "\n";
}

std::string plain_pgm(const Image<unsigned char>& grey) {
    std::string text = pnm_header("P2", grey.size().y, 255);
    for (int y = 0; y < grey.size().y; ++y)
        for (int x = 0; x < width; ++x) text += std::to_string(grey[y][x]) + (x + 1 == width ? "\n" : " ");
    return text;
}

// Two bytes per sample, the more significant first as PNM requires, which is why the grey value
// goes in before the filler byte.
std::string pgm_16(const Image<unsigned char>& grey) {
    std::string data = pnm_header("P5", grey.size().y, 65535);
    for (int y = 0; y < grey.size().y; ++y)
        for (int x = 0; x < width; ++x) {
            data += static_cast<char>(grey[y][x]);
            // The low byte changes along the row and wraps past 255 (x = 44 gives 308, stored as
            // 52), so a reader that took the wrong byte of the pair would see a different picture.
            data += static_cast<char>(x * 7);
        }
    return data;
}

template <class T>
std::string saved(const Image<T>& image, Lumo::ImageType::ImageType type) {
    std::ostringstream out;
    img_save(image, out, type);
    return out.str();
}

// Uses libjpeg directly to get a file of several scans: the first callback sets the scan script,
// the second fills one row. Copying width * 3 bytes relies on the pixels being three packed bytes.
std::string progressive_jpeg(const Image<Rgb<unsigned char>>& picture) {
    return test_support::libjpeg_file(
        width, picture.size().y, 3, JCS_RGB, [](jpeg_compress_struct& c) { jpeg_simple_progression(&c); },
        [&](int y, unsigned char* row) { std::memcpy(row, picture[y], static_cast<std::size_t>(width) * 3); });
}

// RGB in strips of 5 rows, or grey in 16 x 16 tiles.
std::string tiff_file(const Image<Rgb<unsigned char>>& picture, bool tiled) {
    char name[] = "/tmp/test_streaming_XXXXXX";
    // mkstemp replaces the X's in place, so the name must be a writable array. Its descriptor is
    // closed at once because TIFFOpen opens the file again by name.
    close(mkstemp(name));
    ::TIFF* tif = TIFFOpen(name, "w");
    // TIFFSetField is variadic and converts nothing to the tag's type: the sizes must be passed as
    // 32-bit unsigned values, hence this type, the casts and the u suffixes below.
    const std::uint32_t height = static_cast<std::uint32_t>(picture.size().y);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, tiled ? 1 : 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, tiled ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // The layout tags must be set before the first tile or strip is written, since libtiff sizes
    // its buffers from them.
    if (tiled) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16u);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, 16u);
        // One tile of 16 x 16 pixels with one byte each. The buffer is reused, so each pass below
        // has to set all 256 bytes.
        std::vector<unsigned char> tile(256);
        // At width 45 the tile columns start at 0, 16 and 32, and the last reaches 3 pixels past
        // the picture. A height of 17 needs a second row of tiles for a single row of pixels.
        for (std::uint32_t ty = 0; ty < height; ty += 16)
            for (std::uint32_t tx = 0; tx < width; tx += 16) {
                for (std::uint32_t i = 0; i < 256; ++i) {
                    // The tile's bytes run row by row: i = 35 is column 3 of the tile's row 2.
                    const std::uint32_t x = tx + i % 16, y = ty + i / 16;
                    // Tiles are stored whole even at the edges, so positions outside the picture
                    // get 0. The bounds check also keeps the loop from reading past the picture's
                    // rows.
                    tile[i] = x < static_cast<std::uint32_t>(width) && y < height ? picture[y][x].red : 0;
                }
                TIFFWriteTile(tif, tile.data(), tx, ty, 0, 0);
            }
    } else {
        // Strips of 5 rows do not line up with bands of 16: the first band ends inside the fourth
        // strip, rows 15 to 19, so the reader has to carry part of a strip over to the next band.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 5u);
        for (std::uint32_t y = 0; y < height; ++y)
            TIFFWriteScanline(tif, const_cast<Rgb<unsigned char>*>(picture[y]), y, 0);
    }
    // Closing writes the last strip and the directory, so the file can be read back only after
    // this.
    TIFFClose(tif);
    std::ifstream in(name, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(name);
    return data;
}

// One encoded file held in memory; the name serves only the failure messages.
struct Input {
    std::string name, data;
};

// Encodes one picture in every input format. JPEG loses detail, so its pixels are not the
// picture's own, which does no harm because the expected output is decoded from the same bytes.
std::vector<Input> inputs_of(int height) {
    const Image<Rgb<unsigned char>> picture = test_picture(height);
    const Image<unsigned char> grey = grey_of(picture);
    return {{"raw PGM", saved(grey, Lumo::ImageType::PNM)},
            {"raw PPM", saved(picture, Lumo::ImageType::PNM)},
            {"plain PGM", plain_pgm(grey)},
            {"16-bit PGM", pgm_16(grey)},
            {"JPEG", saved(picture, Lumo::ImageType::JPEG)},
            {"progressive JPEG", progressive_jpeg(picture)},
            {"TIFF strips", tiff_file(picture, false)},
            {"TIFF tiles", tiff_file(picture, true)},
            {"BMP", saved(picture, Lumo::ImageType::BMP)},
            {"PNG", saved(picture, Lumo::ImageType::PNG)}};
}

// The image's output made from all of it at once: the fuzz target's reference.
std::string whole_image_output(const std::string& data, const OutputRequest& request) {
    // Only the bytes are handed over, with no file name, so the format has to be found from the
    // data.
    std::istringstream in(data);
    Image<unsigned char> image;
    Lumo::img_load(image, in);
    return segcorner_fuzz::whole_image_output(image, request);
}

// Makes a new input stream for each call, because a run consumes it. An exception from the
// pipeline passes through to the test.
std::string streamed_output(const std::string& data, const OutputRequest& request) {
    std::istringstream in(data);
    std::ostringstream out;
    segcorner_fuzz::write_streamed(request, in, out);
    return out.str();
}

// Every form that streams, as the tool asks for it.
struct StreamedForm {
    // Used in failure messages only.
    const char* name;
    OutputForm form;
    bool scores;
    // The marked forms in the table differ in nothing but this name: its extension chooses the
    // picture format.
    const char* output_name;
};
const StreamedForm streamed_forms[] = {
    {"list", OutputForm::List, false, ""},          {"list with scores", OutputForm::List, true, ""},
    {"CSV", OutputForm::Csv, false, "out.csv"},      {"JSON", OutputForm::Json, false, "out.json"},
    {"marked PPM", OutputForm::MarkedImage, false, "marked.ppm"},
    {"marked PNG", OutputForm::MarkedImage, false, "marked.png"},
    {"marked JPEG", OutputForm::MarkedImage, false, "marked.jpg"},
    {"marked TIFF", OutputForm::MarkedImage, false, "marked.tif"},
    {"marked BMP", OutputForm::MarkedImage, false, "marked.bmp"},
    {"marked WebP", OutputForm::MarkedImage, false, "marked.webp"},
    {"marked EPS", OutputForm::MarkedImage, false, "marked.eps"},
    {"SVG", OutputForm::Svg, false, "out.svg"},
};

// Seven heights, ten inputs, twelve forms and both suppression settings give 1680 expected
// outputs, each compared with a run on 1 thread and one on 8.
TEST(StreamingOutputs, EveryStreamedFormMatchesTheWholeImagePathForEveryInputAndBandLayout) {
    std::size_t compared_bytes = 0;
    for (const int height : heights)
        for (const Input& input : inputs_of(height))
            for (const StreamedForm& output : streamed_forms)
                for (const bool suppression : {false, true}) {
                    // A new request for every combination, so that no setting is left over from
                    // the one before.
                    OutputRequest request;
                    request.threshold = 12;
                    request.suppression = suppression;
                    request.form = output.form;
                    request.scores = output.scores;
                    request.output_name = output.output_name;
                    // Made once, before the thread count is set: both runs below must give these
                    // same bytes, which also makes them equal to each other.
                    const std::string expected = whole_image_output(input.data, request);
                    for (const int threads : {1, 8}) {
                        request.threads = threads;
                        ASSERT_EQ(streamed_output(input.data, request), expected)
                            << input.name << ", height " << height << ", " << output.name
                            << (suppression ? ", suppressed" : "") << ", " << threads << " threads";
                    }
                    compared_bytes += expected.size();
                }
    // Guards against a test that passes by comparing nothing: if both paths gave empty outputs,
    // every comparison above would still hold.
    EXPECT_GT(compared_bytes, 500000u);
}

TEST(StreamingOutputs, TheJsonObjectOfAnImageWithoutCornersIsComplete) {
    // 40 x 40 samples of one value, so no pixel differs from its neighbours and no corner can be
    // found.
    const std::string flat = "P5\n40 40\n255\n" + std::string(1600, '\x80');
    OutputRequest request;
    request.form = OutputForm::Json;
    for (const int threads : {1, 8}) {
        request.threads = threads;
        // 40 rows do not divide by 3, so the last band is a single row; the object must still be
        // opened once and closed once over many bands without corners.
        request.band_rows = 3;
        // The request sets neither n, threshold nor suppression, so this text also fixes their
        // defaults: 9, 20 and false.
        EXPECT_EQ(streamed_output(flat, request),
                  "{\"width\": 40, \"height\": 40, \"n\": 9, \"threshold\": 20, \"nonmax\": false, "
                  "\"columns\": [\"x\", \"y\", \"score\"], \"corners\": []}\n");
    }
}

// A source of `width` x 0 pixels, as a library caller may hand one over.
class NoRows : public Lumo::RowSource {
public:
    int x_size() const override { return 40; }
    int y_size() const override { return 0; }
    int channels() const override { return 1; }
    bool is_2_byte() const override { return false; }
    // Reading zero rows is allowed and does nothing; asking for a row fails as a file without data
    // would. This declaration hides the base class's other overloads of the name, which the
    // using-declaration below brings back.
    void read_pixel_lines(unsigned char*, unsigned long rows) override {
        if (rows > 0) throw Lumo::Exceptions::Image_IO::EofBeforeImage();
    }
    using Lumo::RowSource::read_pixel_lines;
};

TEST(StreamingOutputs, AnImageOfNoRowsGivesCompleteTextAndAPngRefusal) {
    OutputRequest request;
    request.form = OutputForm::Json;
    NoRows empty;
    std::ostringstream json;
    // Calls the writer on a row source directly, without a file reader in between. The source
    // keeps no state, so the same object can serve the later calls too.
    write_output(request, empty, json);
    EXPECT_EQ(json.str(),
              "{\"width\": 40, \"height\": 0, \"n\": 9, \"threshold\": 20, \"nonmax\": false, "
              "\"columns\": [\"x\", \"y\", \"score\"], \"corners\": []}\n");
    // The SVG is refused for the same reason, as it carries its picture as an embedded PNG.
    for (const char* name : {"out.png", "out.svg"}) {  // PNG holds no picture of no rows
        request.form = std::string(name) == "out.svg" ? OutputForm::Svg : OutputForm::MarkedImage;
        request.output_name = name;
        std::ostringstream out;
        EXPECT_THROW(write_output(request, empty, out), Lumo::Exceptions::All) << name;
    }
}

std::string streaming_error(const std::string& data, const OutputRequest& request, std::string& written);

class MappedInput : public test_support::ScratchDirTest {
protected:
    std::string file(const std::string& name, const std::string& data) {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is returned. A second call with the same name replaces the
        // contents.
        std::ofstream(path(name), std::ios::binary) << data;
        return path(name);
    }
};

TEST_F(MappedInput, ARawPgmFileReadInPlaceGivesTheSameOutput) {
    for (const int height : {16, 33, 64}) {
        const std::string pgm = saved(grey_of(test_picture(height)), Lumo::ImageType::PNM);
        const std::string name = file("in.pgm", pgm);
        // Makes sure the file is one that can be read in place; otherwise the comparisons below
        // would say nothing about that route.
        ASSERT_TRUE(Lumo::RawPgmFile::open(name));
        for (const bool list : {true, false})
            for (const bool suppression : {false, true})
                for (const int threads : {1, 8})
                    for (const int band_rows : {0, 3}) {
                        OutputRequest request;
                        request.threshold = 12;
                        request.suppression = suppression;
                        request.form = list ? OutputForm::List : OutputForm::MarkedImage;
                        request.output_name = "out.ppm";
                        const std::string expected = whole_image_output(pgm, request);
                        request.threads = threads;
                        request.band_rows = band_rows;
                        // Opened anew for every combination, so that each run starts at the first
                        // row.
                        const std::unique_ptr<Lumo::RowSource> source = Lumo::open_image_file(name);
                        // Equal output alone would not show which route was taken. The cast proves
                        // that open_image_file chose a source with positional rows and did not
                        // fall back to a stream reader.
                        ASSERT_NE(dynamic_cast<Lumo::PositionalRows*>(source.get()), nullptr);
                        std::ostringstream out;
                        write_output(request, *source, out);
                        ASSERT_EQ(out.str(), expected) << "height " << height << ", " << threads << " threads";
                    }
    }
}

TEST_F(MappedInput, OtherFilesGoToTheReaders) {
    const Image<unsigned char> grey = grey_of(test_picture(20));
    const std::string pgm = saved(grey, Lumo::ImageType::PNM);
    // Each file misses one condition for reading in place: plain text, two-byte samples, a maximum
    // other than 255, one byte too few, three channels, a width of zero. The one with maximum 200
    // is otherwise complete, with 4 bytes for 2 x 2 pixels.
    const std::string cases[][2] = {
        {"plain.pgm", plain_pgm(grey)},
        {"16bit.pgm", pgm_16(grey)},
        {"maxval.pgm", "P5\n2 2\n200\n\x10\x20\x30\x40"},
        {"short.pgm", pgm.substr(0, pgm.size() - 1)},
        {"colour.ppm", saved(test_picture(20), Lumo::ImageType::PNM)},
        {"bad.pgm", "P5\n0 2\n255\n"},
    };
    for (const auto& c : cases) EXPECT_FALSE(Lumo::RawPgmFile::open(file(c[0], c[1]))) << c[0];
    EXPECT_FALSE(Lumo::RawPgmFile::open(dir));
    EXPECT_FALSE(Lumo::RawPgmFile::open(path("missing.pgm")));
    // A short file then fails in the reader, with the reader's message.
    OutputRequest request;
    request.form = OutputForm::List;
    std::ostringstream out;
    // Caught by hand, not with EXPECT_THROW, because the message has to be compared as well.
    try {
        // The source returned by open_image_file is a temporary that lives until the end of this
        // statement, so it outlasts the call that reads from it.
        write_output(request, *Lumo::open_image_file(file("short.pgm", pgm.substr(0, pgm.size() - 1))), out);
        ADD_FAILURE() << "a short file was read";
    } catch (const Lumo::Exceptions::All& error) {
        EXPECT_EQ(error.message, "Image input: Error in PNM image: EOF in data.");
    }
}

// The selections and the colour picture against the same outputs made from
// the whole image: its strongest corners chosen among all of them, the
// colour copy read beside its grey one.
TEST(StreamingOutputs, SelectionsAndTheColourPictureMatchTheWholeImage) {
    struct Choice {
        const char* name;
        // 0 here and in the grid means that selection is not asked for, as in the "-c" case, which
        // sets neither.
        long long max_corners;
        int grid;
        bool colour;
    };
    const Choice choices[] = {{"-k 1", 1, 0, false},     {"-k 25", 25, 0, false},      {"--grid 16", 0, 16, false},
                              {"-k 2 --grid 7", 2, 7, false}, {"-c", 0, 0, true}, {"-c -k 10", 10, 0, true},
                              {"-c --grid 20", 0, 20, true}};
    const StreamedForm forms[] = {
        {"list", OutputForm::List, false, ""},           {"list with scores", OutputForm::List, true, ""},
        {"JSON", OutputForm::Json, false, "out.json"},    {"marked PNG", OutputForm::MarkedImage, false, "m.png"},
        {"marked PPM", OutputForm::MarkedImage, false, "m.ppm"}, {"marked EPS", OutputForm::MarkedImage, false, "m.eps"},
        {"SVG", OutputForm::Svg, false, "out.svg"},
    };
    // 17 is one row past a band of 16 and 47 one row short of three.
    for (const int height : {17, 47})
        for (const Input& input : inputs_of(height))
            for (const Choice& choice : choices)
                for (const StreamedForm& output : forms) {
                    OutputRequest request;
                    request.threshold = 12;
                    // Ties suppression to the height, on for 47 and off for 17, which covers both
                    // settings without doubling the number of runs.
                    request.suppression = height == 47;
                    request.form = output.form;
                    request.scores = output.scores;
                    request.output_name = output.output_name;
                    request.max_corners = choice.max_corners;
                    request.grid = choice.grid;
                    request.colour = choice.colour;
                    std::istringstream in(input.data);
                    Image<unsigned char> grey;
                    Image<Rgb<unsigned char>> colour;
                    // Both pictures come from one pass over the stream. The colour one is handed
                    // to the reference below in every case, and the request says whether it is
                    // wanted.
                    Lumo::img_load(grey, colour, in);
                    const std::string expected = segcorner_fuzz::whole_image_output(grey, request, &colour);
                    for (const int threads : {1, 8}) {
                        request.threads = threads;
                        // On 1 thread, bands of 5 rows leave a short last band at both heights: 17
                        // is three bands and 2 rows, 47 is nine and 2.
                        request.band_rows = threads == 8 ? 0 : 5;
                        ASSERT_EQ(streamed_output(input.data, request), expected)
                            << input.name << ", height " << height << ", " << choice.name << ", " << output.name
                            << ", " << threads << " threads";
                    }
                }
}

// The message of the error, and what was written before it.
std::string streaming_error(const std::string& data, const OutputRequest& request, std::string& written) {
    std::istringstream in(data);
    // Declared outside the try block so that what was written before the exception can still be
    // read in the handler.
    std::ostringstream out;
    try {
        segcorner_fuzz::write_streamed(request, in, out);
    } catch (const Lumo::Exceptions::All& error) {
        written = out.str();
        return error.message;
    }
    // Reached only without an error. The empty message stands for success, so callers expecting a
    // failure must check that the message is not empty.
    written = out.str();
    return "";
}

// The message that loading the whole image gives for the same bytes, or an empty string if it
// loads.
std::string whole_image_error(const std::string& data) {
    std::istringstream in(data);
    Image<unsigned char> image;
    try {
        Lumo::img_load(image, in);
    } catch (const Lumo::Exceptions::All& error) {
        return error.message;
    }
    return "";
}

TEST(StreamingOutputs, AFileEndingInsideABandFailsWithTheReadersErrorAndKeepsEarlierBandsOnly) {
    const Image<Rgb<unsigned char>> picture = test_picture(64);
    const std::vector<Input> files = {{"raw PGM", saved(grey_of(picture), Lumo::ImageType::PNM)},
                                      {"raw PPM", saved(picture, Lumo::ImageType::PNM)}};
    for (const Input& file : files)
        for (const int threads : {1, 8}) {
            // Five eighths of 64 rows ends near row 40, inside the third band of 16 rows (32 to
            // 47), so complete bands come before the break.
            const std::string cut = file.data.substr(0, file.data.size() * 5 / 8);
            OutputRequest request;
            request.form = OutputForm::List;
            request.threshold = 12;
            request.threads = threads;
            std::string written;
            const std::string message = streaming_error(cut, request, written);
            EXPECT_EQ(message, whole_image_error(cut)) << file.name;
            // Needed beside the comparison above, which would also hold if neither path reported
            // an error.
            EXPECT_FALSE(message.empty()) << file.name;
            // Whatever was written is a prefix of the full list.
            EXPECT_EQ(streamed_output(file.data, request).compare(0, written.size(), written), 0) << file.name;
        }
}

TEST(StreamingOutputs, AHugeDeclaredHeightWithoutDataIsOneErrorAndNothingWritten) {
    for (const char* output : {"", "out.pgm", "out.eps"})
        for (const char* header :
             {"P5\n10 2147483647\n255\n", "P6\n3000 2147483647\n255\n", "P5\n2147483647 3\n255\n"}) {
            OutputRequest request;
            // The empty output name stands for the corner list; the other two are marked pictures.
            request.form = *output == '\0' ? OutputForm::List : OutputForm::MarkedImage;
            request.output_name = output;
            std::string written;
            // The 100 bytes are ten full rows of the first picture but less than one row of the
            // other two. Memory therefore cannot be taken for the declared size, and even the
            // output's header must wait until the band has been read.
            const std::string message = streaming_error(header + std::string(100, '\x80'), request, written);
            EXPECT_EQ(message, "Image input: Error in PNM image: EOF in data.") << header;
            EXPECT_TRUE(written.empty()) << header;
        }
}

// A 50000 x 50000 PGM made as it is read: small bright squares on a dark
// ground, so that every 64th row holds corners.
class GeneratedPgm : public std::streambuf {
public:
    static constexpr int size = 50000;
    GeneratedPgm() : header("P5\n" + std::to_string(size) + " " + std::to_string(size) + "\n255\n") {
        // The picture repeats every 64 rows, so 64 stored rows, some 3 MB, stand for all 50000.
        for (int r = 0; r < 64; ++r) {
            std::string& row = rows[r];
            row.assign(size, '\x28');
            if (r < 4)
                for (int x = 0; x < size; ++x)
                    if (x % 64 < 4) row[x] = '\xc8';
        }
        // The stream reads the header straight from this object's string, and later the rows in
        // the same way. The pointers lead into the object itself, so it must not be copied.
        setg(header.data(), header.data(), header.data() + header.size());
    }

protected:
    // Called when the current piece is used up. It points the stream at the next stored row
    // without copying it, and once 50000 rows are out it reports the end at every further call.
    int_type underflow() override {
        if (next_row == size) return traits_type::eof();
        std::string& row = rows[next_row % 64];
        ++next_row;
        setg(row.data(), row.data(), row.data() + row.size());
        // to_int_type keeps a byte above 127, such as the bright 0xc8, from becoming a negative
        // value that could be confused with the end of the file.
        return traits_type::to_int_type(row[0]);
    }

private:
    std::string header;
    std::string rows[64];
    int next_row = 0;
};

// Counts lines and keeps the last one.
class LineCounter : public std::streambuf {
public:
    long long lines = 0;
    // last is the latest finished line without its newline, current the one still being built.
    // Millions of lines pass through, so keeping no more than these two leaves the memory bound to
    // the pipeline.
    std::string last, current;

protected:
    // No put area is ever set, so all output arrives either here in blocks or in overflow one
    // character at a time, and both lead to put.
    std::streamsize xsputn(const char* data, std::streamsize count) override {
        for (std::streamsize i = 0; i < count; ++i) put(data[i]);
        return count;
    }
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof())) put(traits_type::to_char_type(c));
        // Returning eof would mark the stream as failed, so a call with eof as its argument has to
        // return some other value.
        return traits_type::not_eof(c);
    }

private:
    void put(char c) {
        if (c != '\n') {
            current += c;
            return;
        }
        ++lines;
        // Swapping instead of copying lets the two strings reuse their storage from line to line.
        last.swap(current);
        current.clear();
    }
};

TEST(StreamingOutputs, A50000By50000PgmListsItsCornersInABoundedAddressSpace) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the bound";
#endif
    // Carries the child's result back, since the child's memory, and any gtest failure recorded
    // there, is not seen by the parent.
    int result[2];
    ASSERT_EQ(pipe(result), 0);
    // The bound applies to a whole process, so the run gets one of its own and the test program
    // keeps its address space.
    const pid_t child = fork();
    if (child == 0) {
        // A fifth of the image's 2.5 GB, for everything: the threads' stacks
        // and heaps reserve most of it (the run's peak is some 330 MB of
        // address space, 45 MB resident).
        const rlimit bound{512L << 20, 512L << 20};
        setrlimit(RLIMIT_AS, &bound);
        // Created after the limit is set, so that its stored rows count against the bound too.
        GeneratedPgm pgm;
        std::istream in(&pgm);
        LineCounter counter;
        std::ostream out(&counter);
        OutputRequest request;
        request.form = OutputForm::List;
        request.threads = 4;
        int status = 0;
        std::string failure;
        // No exception may leave this block, or the child would unwind into the test framework. An
        // allocation refused by the bound arrives as a std::exception, and its text goes into the
        // report.
        try {
            segcorner_fuzz::write_streamed(request, in, out);
        } catch (const Lumo::Exceptions::All& error) {
            failure = " " + error.message;
            status = 1;
        } catch (const std::exception& error) {
            failure = std::string(" ") + error.what();
            status = 1;
        }
        const std::string report = std::to_string(counter.lines) + " " + counter.last + failure;
        // A short report fits in the pipe's buffer, so the write does not wait for the parent to
        // read.
        if (write(result[1], report.data(), report.size()) < 0) status = 2;
        // Ends the child here without running exit handlers or flushing copied buffers; returning
        // would make it carry on with the parent's remaining tests.
        _exit(status);
    }
    // The parent's copy of the write end must be closed first: otherwise, if the child died
    // without a report, the read below would wait forever.
    close(result[1]);
    char report[200] = {};
    // Reads one byte less than the array holds, so the zero-filled last byte always ends the
    // string.
    const ssize_t got = read(result[0], report, sizeof report - 1);
    close(result[0]);
    int status = -1;
    waitpid(child, &status, 0);
    // False when a signal killed the child, in which case there is no exit status to look at.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << report;
    ASSERT_GT(got, 0);
    // Every pixel of a square is a corner: 3125 columns of them (one of the
    // first square, 3 pixels in from the edge, and all four of the other
    // 781) and as many rows; the last square ends at 49987.
    EXPECT_STREQ(report, "9765625 49987 49987");
}

}  // namespace
