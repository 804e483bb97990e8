// The format table: one descriptor for each image format, and the only place
// that lists them. Reading, writing, the choice of a format by a file's name
// or content, and every list of formats shown to a person come from it.
#pragma once

#include <cstddef>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "lumo/exceptions.h"
#include "lumo/image_ref.h"
#include "lumo/read_limits.h"
#include "lumo/row_source.h"
#include "lumo/row_writer.h"

namespace Lumo {

// Wrapped in a namespace of its own so values read ImageType::PNM and the
// type ImageType::ImageType: the handle the library has always had for the
// formats it was built with. Unknown stands for every other format, and for
// an extension no writer produces.
namespace ImageType {
enum ImageType { PNM = 0, PS, EPS, BMP, JPEG, PNG, TIFF, WEBP, Unknown };
}

// A sniffer is shown this many bytes of the input's start, fewer only when
// the input ends sooner.
constexpr std::size_t sniff_bytes = 16;

struct ImageFormatCapabilities {
    bool reads_colour = false;
    bool reads_16_bit = false;
    // Files of several frames or pages (all of them, not just the first).
    bool reads_several_frames = false;
    // The writer holds the whole picture before it codes it (its encoder
    // takes it whole), rather than coding rows in bounded memory.
    bool writer_holds_picture = false;
    // The written file is a page description: the tool draws vector circles
    // over the grey picture in it instead of painting plus signs.
    bool writes_page_description = false;
};

struct ImageFormat {
    // As people write it: "PNG".
    std::string name;
    // Without their dots, in lower case; a name with any of them is written
    // in this format, and the first is the one to give a new file.
    std::vector<std::string> extensions;
    // Whether `head` (the input's first bytes, `size` of them) starts a file
    // of this format. Formats are asked in order of falling priority (table
    // order among equals), so a format with a longer magic can share a first
    // byte with a broader one by being asked first. Null: never recognised.
    bool (*sniff)(const unsigned char* head, std::size_t size) = nullptr;
    int sniff_priority = 0;
    // Reads the headers at the stream's position; null when not read.
    std::unique_ptr<RowSource> (*open_reader)(std::istream& in, const ReadLimits& limits) = nullptr;
    // A writer of 8-bit rows, 1 channel (grey) or 3 (RGB), of an image of
    // `size`; null when not written. It refuses, before writing anything, a
    // size it cannot hold.
    std::unique_ptr<RowWriter> (*open_row_writer)(std::ostream& out, ImageRef size, int channels) = nullptr;
    ImageFormatCapabilities capabilities;
    // One line each for the lists of formats read and written that people
    // see: what is read, and what the tool writes ("lossless WebP", to which
    // it adds its marks); null when not read or not written.
    const char* read_help = nullptr;
    const char* write_help = nullptr;
    // The old handle of the format; Unknown for one added by a program.
    ImageType::ImageType type = ImageType::Unknown;
};

namespace Exceptions {
namespace Image_IO {
// A format that cannot join the table; the text says why.
struct InvalidImageFormat : All {
    explicit InvalidImageFormat(const std::string& text) { message = "Image format table: " + text; }
};
}  // namespace Image_IO
}  // namespace Exceptions

// Every format, in table order: the built-in ones, then those added.
std::vector<const ImageFormat*> image_formats();

// The format of this name ("PNG", any case), or null.
const ImageFormat* image_format_named(const std::string& name);

// The format written for this file extension (without its dot, any case),
// or null.
const ImageFormat* image_format_for_extension(const std::string& extension);

// The extension of a file name's last part (after its last "/"), as
// written: the text after its last dot, empty when there is none.
std::string file_name_extension(const std::string& name);

// The format written for this file name: by the extension of its last part
// (the text after its last dot); null for an extension no format has. A name
// without an extension (no dot, or a dot at the end) and the empty name give
// the default, PNM.
const ImageFormat* image_format_for_file(const std::string& name);

// The readable format whose sniffer takes `head` (the input's first `size`
// bytes, at least sniff_bytes unless the input is shorter), or null.
const ImageFormat* image_format_of_content(const unsigned char* head, std::size_t size);

// The names of the formats read, for a sentence: "PNM, PNG, ... or WebP".
std::string readable_format_names();

// Adds a format at the end of the table: read, written and listed like the
// built-in ones. Throws InvalidImageFormat for a name already in the table
// or one without extensions. Formats are added and removed while no other
// thread reads or writes an image.
void add_image_format(const ImageFormat& format);

// Takes an added format out of the table again (by name, any case); the
// built-in ones stay. Its descriptor is no longer valid.
void remove_image_format(const std::string& name);

}  // namespace Lumo
