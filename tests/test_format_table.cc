// The format table: every list of formats people read names every format of
// the table, a format added through the table alone is sniffed, read,
// written by its extension and listed, and the sniffer's look at an input's
// first bytes leaves the input as it was, a pipe included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "lumo/exceptions.h"
#include "lumo/io/image_formats.h"
#include "lumo/io/image_io.h"
#include "lumo/io/image_save.h"
#include "lumo/io/pnm/pnm_io.h"
#include "progs/help_text.h"
#include "tests/support/files.h"
#include "tests/support/pipe_stream.h"

using namespace Lumo;
using namespace std::string_literals;
using test_support::read_file;

namespace {

// Runs of white space as one space, so that wrapped text can be searched.
std::string squeezed(const std::string& text) {
    std::string out;
    for (char c : text) {
        const bool space = c == ' ' || c == '\n' || c == '\t';
        if (space && (out.empty() || out.back() == ' ')) continue;
        out += space ? ' ' : c;
    }
    return out;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The text from the line `start` to the next line beginning with `end`.
std::string section(const std::string& text, const std::string& start, const std::string& end) {
    const std::size_t from = text.find("\n" + start + "\n");
    if (from == std::string::npos) return "";
    const std::size_t to = text.find("\n" + end, from + 1);
    return text.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

// The line of `text` that starts with `start`, or "".
std::string line_starting(const std::string& text, const std::string& start) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(start, 0) == 0) return line;
    return "";
}

// Whether a man page section holds a .B or .BR term line naming `word`
// (".B PNM", ".BR .eps \", \" .ps").
bool man_term(const std::string& man_section, const std::string& word) {
    std::istringstream lines(man_section);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(".B ", 0) != 0 && line.rfind(".BR ", 0) != 0) continue;
        const std::string terms = line.substr(line.find(' ') + 1);
        if (terms == word) return true;  // a name of two words
        std::istringstream words(terms);
        for (std::string w; words >> w;)
            if (w == word || w == "\"" + word + "\"") return true;
    }
    return false;
}

std::string source(const std::string& path) { return read_file(std::string(SOURCE_DIR) + "/" + path); }

// What the lists people read lack of `format`, one entry each.
std::vector<std::string> unlisted(const ImageFormat& format) {
    const std::string help = squeezed(help_text());
    const std::string man = source("man/segcorner.1.in");
    const std::string man_inputs = section(man, ".SH INPUT FORMATS", ".SH");
    const std::string man_outputs = section(man, ".SH OUTPUT FORMATS", ".SH");
    const std::string formats_line = line_starting(source("docs/formats.md"), "| " + format.name + " |");
    const std::string marked_row = line_starting(source("docs/outputs.md"), "| marked image |");
    std::vector<std::string> missing;
    if (formats_line.empty()) missing.push_back("docs/formats.md line");
    if (format.open_reader != nullptr) {
        if (format.read_help == nullptr || !contains(help, squeezed(format.read_help))) missing.push_back("help read line");
        if (!contains(help, "  " + format.name + " ") && !contains(help, " " + format.name + " ")) missing.push_back("help name");
        if (!man_term(man_inputs, format.name)) missing.push_back("man page input entry");
    }
    if (format.open_row_writer != nullptr) {
        if (format.write_help == nullptr || !contains(help, squeezed(format.write_help)))
            missing.push_back("help write line");
        for (const std::string& extension : format.extensions) {
            if (!contains(help, "." + extension)) missing.push_back("help extension ." + extension);
            if (!man_term(man_outputs, "." + extension)) missing.push_back("man page output entry ." + extension);
            if (!contains(marked_row, "`." + extension + "`")) missing.push_back("docs/outputs.md ." + extension);
        }
    }
    for (const std::string& extension : format.extensions)
        if (!contains(formats_line, "`." + extension + "`")) missing.push_back("docs/formats.md ." + extension);
    return missing;
}

TEST(FormatTable, EveryListPeopleReadNamesEveryFormat) {
    for (const ImageFormat* format : image_formats())
        EXPECT_EQ(unlisted(*format), std::vector<std::string>()) << format->name;

    // The Python module's list, in its stub and its documentation.
    const std::string names = readable_format_names();
    EXPECT_EQ(names, "PNM, PNG, BMP, JPEG, TIFF, WebP, GIF, JPEG XL, JPEG 2000 or HEIF");
    EXPECT_TRUE(contains(source("python/segcorner/__init__.pyi"), "Reads a " + names + " image")) << names;
    EXPECT_TRUE(contains(squeezed(source("docs/python.md")), "A " + names + " image")) << names;
}

// A picture format of our own: "PFAKE w h\n", then w * h grey bytes. It
// shares its first byte with PNM, and is told apart by the bytes after it.
bool sniff_fake(const unsigned char* head, std::size_t size) {
    return size >= 6 && std::memcmp(head, "PFAKE ", 6) == 0;
}

class fake_in : public RowSource {
public:
    explicit fake_in(std::istream& in) : stream(in) {
        std::string magic;
        in >> magic >> width >> height;
        in.get();
        if (!in) throw Exceptions::Image_IO::MalformedImage("bad fake header");
    }
    int x_size() const override { return width; }
    int y_size() const override { return height; }
    int channels() const override { return 1; }
    bool is_2_byte() const override { return false; }
    void read_pixel_lines(unsigned char* data, unsigned long rows) override {
        stream.read(reinterpret_cast<char*>(data), static_cast<std::streamsize>(rows * static_cast<unsigned long>(width)));
    }

private:
    std::istream& stream;
    int width = 0, height = 0;
};

class fake_out : public RowWriter {
public:
    fake_out(std::ostream& out, ImageRef size, int channels) : out(out), width(size.x), channels(channels) {
        out << "PFAKE " << size.x << ' ' << size.y << '\n';
    }
    // Colour rows keep their first sample.
    void write_rows(const unsigned char* rows, std::size_t count) override {
        for (std::size_t i = 0; i < count * static_cast<std::size_t>(width); ++i)
            out.put(static_cast<char>(rows[i * static_cast<std::size_t>(channels)]));
    }
    void finish() override {}

private:
    std::ostream& out;
    int width, channels;
};

ImageFormat fake_format() {
    ImageFormat f;
    f.name = "Fake";
    f.extensions = {"fake", "fk"};
    f.sniff = sniff_fake;
    f.sniff_priority = 1;
    f.open_reader = [](std::istream& in, const ReadLimits&) { return std::unique_ptr<RowSource>(new fake_in(in)); };
    f.open_row_writer = [](std::ostream& out, ImageRef size, int channels) {
        return std::unique_ptr<RowWriter>(new fake_out(out, size, channels));
    };
    f.read_help = "grey bytes after a one-line header";
    f.write_help = "grey bytes after a one-line header";
    return f;
}

TEST(FormatTable, AFormatAddedThroughTheTableAloneIsSniffedReadWrittenAndListed) {
    const std::string fake_file = "PFAKE 3 2\n\x01\x02\x03\x04\x05\x06"s;
    const std::string pgm = "P5 3 2 255\n\x01\x02\x03\x04\x05\x06"s;
    add_image_format(fake_format());
    const ImageFormat* fake = image_format_named("fake");
    ASSERT_NE(fake, nullptr);

    // Sniffed and read, from a string and from a pipe; PNM keeps its files.
    for (bool pipe : {false, true}) {
        std::istringstream string_in(fake_file);
        test_support::PipeStream pipe_in(fake_file, 1);
        Image<unsigned char> image;
        img_load(image, pipe ? static_cast<std::istream&>(pipe_in) : string_in);
        ASSERT_EQ(image.size(), ImageRef(3, 2));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.data()), 6), "\x01\x02\x03\x04\x05\x06"s);
    }
    std::istringstream pnm_in(pgm);
    Image<unsigned char> from_pnm;
    img_load(from_pnm, pnm_in);
    EXPECT_EQ(from_pnm.size(), ImageRef(3, 2));

    // Written by its extension, through the same calls as every format.
    EXPECT_EQ(image_format_for_file("out/x.FK"), fake);
    EXPECT_EQ(image_type_from_filename("x.fake"), ImageType::Unknown);  // it has no old handle
    EXPECT_NO_THROW(require_writable_type("x.fake"));
    std::ostringstream out;
    img_save(from_pnm, out, *image_format_for_file("x.fake"));
    EXPECT_EQ(out.str(), fake_file);
    EXPECT_TRUE(contains(unwritable_type_message("x.gif"), ".fake, .fk"));

    // Listed in the help, and missed by the lists it has no line in.
    const std::string help = help_text();
    EXPECT_TRUE(contains(help, ".fake, .fk")) << help;
    EXPECT_TRUE(contains(help, "  Fake ")) << help;
    EXPECT_EQ(readable_format_names(), "PNM, PNG, BMP, JPEG, TIFF, WebP, GIF, JPEG XL, JPEG 2000, HEIF or Fake");
    const std::vector<std::string> missing = unlisted(*fake);
    EXPECT_EQ(missing.front(), "docs/formats.md line");
    EXPECT_TRUE(std::find(missing.begin(), missing.end(), "man page input entry") != missing.end());

    EXPECT_THROW(add_image_format(fake_format()), Exceptions::Image_IO::InvalidImageFormat);
    ImageFormat no_extension = fake_format();
    no_extension.name = "Other";
    no_extension.extensions.clear();
    EXPECT_THROW(add_image_format(no_extension), Exceptions::Image_IO::InvalidImageFormat);

    remove_image_format("Fake");
    EXPECT_EQ(image_format_named("Fake"), nullptr);
    EXPECT_EQ(image_format_for_file("x.fake"), nullptr);
    EXPECT_FALSE(contains(help_text(), ".fake"));
    std::istringstream gone(fake_file);
    Image<unsigned char> image;
    try {
        img_load(image, gone);
        ADD_FAILURE() << "read without its format";
    } catch (const Exceptions::All& e) {
        EXPECT_EQ(e.message, "Image input: Error in PNM image: Not a PNM.");  // 'P' is PNM's again
    }
    remove_image_format("PNM");  // the built-in formats stay
    EXPECT_NE(image_format_named("PNM"), nullptr);
}

TEST(FormatTable, ContentAndNamesFindTheirFormats) {
    const struct {
        std::string head;
        const char* format;  // null: none
    } heads[] = {
        {"P6 1 1 255\n", "PNM"}, {"\x89PNG\r\n\x1a\n"s, "PNG"}, {"BM", "BMP"},  {"\xFF\xD8\xFF"s, "JPEG"},
        {"II*\0"s, "TIFF"},     {"MM\0*"s, "TIFF"},           {"RIFF", "WebP"}, {"GIF89a", "GIF"}, {"\xFF\x0A"s, "JPEG XL"}, {"\0\0\0\x0cJXL \r\n\x87\n"s, "JPEG XL"}, {"\xFF\x4F\xFF\x51"s, "JPEG 2000"}, {"\0\0\0\x18" "ftypheic\0\0\0\0"s, "HEIF"}, {"\0\0\0\x0cjP  \r\n\x87\n"s, "JPEG 2000"},
        {"%!PS", nullptr},  // written, never read
    };
    for (const auto& h : heads) {
        const ImageFormat* found =
            image_format_of_content(reinterpret_cast<const unsigned char*>(h.head.data()), h.head.size());
        EXPECT_EQ(found == nullptr ? "none" : found->name, h.format == nullptr ? "none" : h.format) << h.head;
    }
    EXPECT_EQ(image_format_for_extension("JPEG")->name, "JPEG");
    EXPECT_EQ(image_format_for_extension("xcf"), nullptr);
    EXPECT_EQ(image_format_for_file("a.d/out")->name, "PNM");
    EXPECT_EQ(image_format_for_file("out.svg"), nullptr);
    for (const ImageFormat* format : image_formats()) {
        EXPECT_FALSE(format->extensions.empty()) << format->name;
        EXPECT_EQ(image_format_for_extension(format->extensions.front()), format) << format->name;
        EXPECT_EQ(writes_rows(format->type), format->open_row_writer != nullptr) << format->name;
    }
}

// The sniffer looks at 16 bytes. A pipe whose reads give one byte at a time
// cannot put them back, so the reader gets them replayed, and the input
// stands just after the picture afterwards, as it does for a file.
TEST(FormatTable, AnInputLooksTheSameToItsReaderAfterSniffing) {
    const std::string pgm = "P5\n4 3\n255\n"s + std::string(12, '\x7f');
    const std::string files[] = {pgm, read_file(std::string(SOURCE_DIR) + "/samples/coffee.jpg")};
    for (const std::string& file : files)
        for (std::size_t chunk : {std::size_t(1), std::size_t(5), std::size_t(4096)}) {
            SCOPED_TRACE("reads of " + std::to_string(chunk) + " bytes");
            std::istringstream whole(file);
            Image<unsigned char> expected;
            img_load(expected, whole);
            test_support::PipeStream pipe(file + "after", chunk);
            Image<unsigned char> image;
            img_load(image, pipe);
            ASSERT_EQ(image.size(), expected.size());
            EXPECT_EQ(std::memcmp(image.data(), expected.data(), static_cast<std::size_t>(image.totalsize())), 0);
            if (file == pgm) {
                EXPECT_EQ(pipe.rest(), "after");
            }
        }
    // Fewer bytes than the sniffer asks for: the whole input.
    test_support::PipeStream tiny("P5 1 1 255\n\x09"s, 1);
    Image<unsigned char> image;
    img_load(image, tiny);
    EXPECT_EQ(image[0][0], 9);
}

}  // namespace
