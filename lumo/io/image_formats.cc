/*
 * Keeps the table of image formats and answers lookups by name, file extension or first bytes.
 * Each built-in format has a function that fills in one ImageFormat: its sniffer, its reader and
 * writer factories, and its help texts. The table is built on first use and owns the entries;
 * lookups return plain pointers into it, or null when nothing matches. Formats can be added behind
 * the built-in ones and removed again, and table order decides between entries that match equally
 * well.
 */
#include "lumo/io/image_formats.h"

#include <algorithm>
#include <cctype>

#include "lumo/io/bmp/bmp_io.h"
#include "lumo/io/gif/gif_io.h"
#include "lumo/io/heif/heif_io.h"
#include "lumo/io/jpeg/jpeg_io.h"
#include "lumo/io/jpeg2000/jpeg2000_io.h"
#include "lumo/io/jxl/jxl_io.h"
#include "lumo/io/png/png_io.h"
#include "lumo/io/pnm/pnm_io.h"
#include "lumo/io/ps/ps_io.h"
#include "lumo/io/tiff/tiff_io.h"
#include "lumo/io/tiff/tiff_writer.h"
#include "lumo/io/webp/webp_io.h"

namespace Lumo {

namespace {

// Each built-in sniffer is as broad as its old first-byte rule: a file that
// starts like a format goes to that format's reader, whose message then
// says what is wrong with its header.
bool starts_with(const unsigned char* head, std::size_t size, unsigned char byte) {
    // The size is tested first, so empty input matches no format and head is not read.
    return size > 0 && head[0] == byte;
}

bool sniff_pnm(const unsigned char* head, std::size_t size) { return starts_with(head, size, 'P'); }
bool sniff_png(const unsigned char* head, std::size_t size) { return starts_with(head, size, 0x89); }
bool sniff_bmp(const unsigned char* head, std::size_t size) { return starts_with(head, size, 'B'); }
bool sniff_jpeg(const unsigned char* head, std::size_t size) { return starts_with(head, size, 0xFF); }
// Little-endian "II" or big-endian "MM".
bool sniff_tiff(const unsigned char* head, std::size_t size) {
    return starts_with(head, size, 'I') || starts_with(head, size, 'M');
}
bool sniff_webp(const unsigned char* head, std::size_t size) { return starts_with(head, size, 'R'); }
bool sniff_gif(const unsigned char* head, std::size_t size) { return starts_with(head, size, 'G'); }

// As in the functions below, fields not assigned keep ImageFormat's defaults.
ImageFormat pnm_format() {
    ImageFormat f;
    f.name = "PNM";
    f.extensions = {"ppm", "pgm", "pnm"};
    f.sniff = sniff_pnm;
    f.open_reader = PNM::open_reader;
    f.open_row_writer = PNM::open_row_writer;
    f.capabilities.reads_colour = true;
    f.capabilities.reads_16_bit = true;
    f.read_help = "plain and raw PBM, PGM and PPM, and PAM; samples scaled from any maxval";
    f.write_help = "binary PPM (P6)";
    f.type = ImageType::PNM;
    return f;
}

ImageFormat png_format() {
    ImageFormat f;
    f.name = "PNG";
    f.extensions = {"png"};
    f.sniff = sniff_png;
    f.open_reader = PNG::open_reader;
    f.open_row_writer = PNG::open_row_writer;
    f.capabilities.reads_colour = true;
    f.capabilities.reads_16_bit = true;
    f.read_help = "every colour type and depth, interlaced or not; alpha is ignored";
    f.write_help = "PNG";
    f.type = ImageType::PNG;
    return f;
}

ImageFormat bmp_format() {
    ImageFormat f;
    f.name = "BMP";
    f.extensions = {"bmp"};
    f.sniff = sniff_bmp;
    f.open_reader = BMP::open_reader;
    f.open_row_writer = BMP::open_row_writer;
    f.capabilities.reads_colour = true;
    // The 16 here is bits per pixel, not per sample, so reads_16_bit is left unset.
    f.read_help = "1, 4, 8 (palette), 16, 24 and 32 bits per pixel, RLE8, RLE4, bit fields, OS/2 headers";
    f.write_help = "24-bit BMP";
    f.type = ImageType::BMP;
    return f;
}

ImageFormat jpeg_format() {
    ImageFormat f;
    f.name = "JPEG";
    f.extensions = {"jpg", "jpeg"};
    f.sniff = sniff_jpeg;
    f.open_reader = JPEG::open_reader;
    f.open_row_writer = JPEG::open_row_writer;
    f.capabilities.reads_colour = true;
    f.read_help = "greyscale, colour, CMYK and YCCK";
    f.write_help = "JPEG (4:4:4, quality 95)";
    f.type = ImageType::JPEG;
    return f;
}

ImageFormat tiff_format() {
    ImageFormat f;
    f.name = "TIFF";
    f.extensions = {"tif", "tiff"};
    f.sniff = sniff_tiff;
    f.open_reader = TIFF::open_reader;
    f.open_row_writer = TIFF::open_row_writer;
    f.capabilities.reads_colour = true;
    f.capabilities.reads_16_bit = true;
    f.read_help = "either byte order, from a file or a pipe; the first page";
    f.write_help = "TIFF (Deflate)";
    f.type = ImageType::TIFF;
    return f;
}

ImageFormat webp_format() {
    ImageFormat f;
    f.name = "WebP";
    f.extensions = {"webp"};
    f.sniff = sniff_webp;
    f.open_reader = WEBP::open_reader;
    f.open_row_writer = WEBP::open_row_writer;
    f.capabilities.reads_colour = true;
    // Among the built-in formats only WebP sets this. The BMP writer also has to keep rows back,
    // but moves them to a temporary file past 8 MiB.
    f.capabilities.writer_holds_picture = true;
    f.read_help = "lossy and lossless; alpha is ignored";
    f.write_help = "lossless WebP";
    f.type = ImageType::WEBP;
    return f;
}

ImageFormat gif_format() {
    ImageFormat f;
    f.name = "GIF";
    f.extensions = {"gif"};
    f.sniff = sniff_gif;
    f.open_reader = GIF::open_reader;
    f.capabilities.reads_colour = true;
    f.read_help = "the first frame on its logical screen, interlaced or not; transparency is ignored";
    // GIF, JPEG XL, JPEG 2000 and HEIF all carry Unknown, so an entry is identified by its name
    // and not by its type.
    f.type = ImageType::Unknown;
    return f;
}

// A codestream starts with 0xFF like JPEG: its sniffer is asked first.
ImageFormat jxl_format() {
    ImageFormat f;
    f.name = "JPEG XL";
    f.extensions = {"jxl"};
    f.sniff = JXL::is_jxl;
    // Has to exceed the priority JPEG leaves at its default: JPEG stands earlier in the table and
    // would win a tie.
    f.sniff_priority = 1;
    f.open_reader = JXL::open_reader;
    f.capabilities.reads_colour = true;
    f.capabilities.reads_16_bit = true;
    f.read_help = "lossy and lossless, grey and colour, every bit depth; the first frame, turned as its orientation says";
    f.type = ImageType::Unknown;
    return f;
}

// A raw codestream starts with 0xFF like JPEG: its sniffer is asked first.
ImageFormat jpeg2000_format() {
    ImageFormat f;
    f.name = "JPEG 2000";
    f.extensions = {"jp2", "j2k", "j2c", "jpc"};
    f.sniff = JPEG2000::is_jpeg2000;
    f.sniff_priority = 1;
    f.open_reader = JPEG2000::open_reader;
    f.capabilities.reads_colour = true;
    f.capabilities.reads_16_bit = true;
    f.read_help = "JP2 files and raw codestreams, grey and colour, every precision, tiled or not";
    f.type = ImageType::Unknown;
    return f;
}

ImageFormat heif_format() {
    ImageFormat f;
    f.name = "HEIF";
    f.extensions = {"heic", "heif", "avif", "hif"};
    // Needs no raised priority: an ISO media file opens with a four-byte big-endian box size,
    // whose first byte is 0 for a box under 16 MiB, and none of the one-byte sniffers accepts 0.
    f.sniff = HEIF::is_heif;
    f.open_reader = HEIF::open_reader;
    f.capabilities.reads_colour = true;
    f.capabilities.reads_16_bit = true;
    f.read_help = "HEIC and AVIF: the primary image, rotated, mirrored and cropped as the file says; 8 to 16 bits";
    f.type = ImageType::Unknown;
    return f;
}

// Write-only: with no reader or sniffer assigned, the entry is left out of content detection and
// of readable_format_names().
ImageFormat eps_format() {
    ImageFormat f;
    f.name = "EPS";
    f.extensions = {"eps"};
    f.open_row_writer = PS::open_eps_row_writer;
    f.capabilities.writes_page_description = true;
    f.write_help = "EPS";
    f.type = ImageType::EPS;
    return f;
}

// The library's PS writer makes the image fragment (writePS); the tool,
// which draws over the image, makes a whole EPS document for it as for EPS.
ImageFormat ps_format() {
    ImageFormat f;
    f.name = "PS";
    f.extensions = {"ps"};
    f.open_row_writer = PS::open_row_writer;
    f.capabilities.writes_page_description = true;
    f.write_help = "the same EPS document";
    f.type = ImageType::PS;
    return f;
}

std::string lower(std::string text) {
    // tolower is only defined for values of unsigned char (and EOF).
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The built-in formats, then those added; formats never move, so their
// descriptors stay valid while they are in the table.
struct FormatTable {
    std::vector<std::unique_ptr<ImageFormat>> formats;
    // How many entries at the front are built in; remove_image_format() starts its search after
    // them.
    std::size_t built_in;

    FormatTable() {
        // The order matters: the first of several sniffers with equal priority wins, and
        // readable_format_names() lists names in this order.
        for (ImageFormat (*make)() : {pnm_format, png_format, bmp_format, jpeg_format, tiff_format, webp_format,
                                      gif_format, jxl_format, jpeg2000_format, heif_format, eps_format, ps_format})
            formats.emplace_back(new ImageFormat(make()));
        built_in = formats.size();
    }
};

// A local static is built on the first call, so the table can be used from the initialisers of
// other static objects. Later additions and removals take no lock, so callers must keep them apart
// from lookups in other threads.
FormatTable& table() {
    static FormatTable formats;
    return formats;
}

}  // namespace

// Gives the text after the last dot of the last path component, in its original case: "a/b.tar.gz"
// gives "gz", while "scans.v2/page" and "page." both give an empty string. Cutting at the slash
// first keeps a dot in a directory name from counting.
std::string file_name_extension(const std::string& name) {
    const std::string::size_type slash = name.rfind('/');
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    const std::string::size_type dot = base.rfind('.');
    return dot == std::string::npos ? std::string() : base.substr(dot + 1);
}

// The table keeps ownership; a pointer to an added format is valid only until that format is
// removed.
std::vector<const ImageFormat*> image_formats() {
    std::vector<const ImageFormat*> all;
    for (const std::unique_ptr<ImageFormat>& format : table().formats) all.push_back(format.get());
    return all;
}

const ImageFormat* image_format_named(const std::string& name) {
    const std::string wanted = lower(name);
    for (const std::unique_ptr<ImageFormat>& format : table().formats)
        if (lower(format->name) == wanted) return format.get();
    return nullptr;
}

// Only the argument is lowered, since stored extensions are lower case already: the built-in ones
// are written so and add_image_format() converts the rest. Two formats may share an extension; the
// earlier entry then answers, so a built-in format comes before an added one.
const ImageFormat* image_format_for_extension(const std::string& extension) {
    const std::string wanted = lower(extension);
    if (wanted.empty()) return nullptr;
    for (const std::unique_ptr<ImageFormat>& format : table().formats)
        for (const std::string& e : format->extensions)
            if (e == wanted) return format.get();
    return nullptr;
}

// A name without an extension, such as "out", means PNM, while an unknown extension, as in
// "out.xyz", gives null.
const ImageFormat* image_format_for_file(const std::string& name) {
    const std::string extension = file_name_extension(name);
    if (extension.empty()) return image_format_named("PNM");
    return image_format_for_extension(extension);
}

// Picks the matching readable format with the highest priority. The comparison is strict, so a tie
// stays with the earlier entry, and the sniffer runs last, only where a match would change the
// result. For input starting with 0xFF, JPEG is found first, then JPEG XL is tried at priority 1;
// if it accepts, JPEG 2000, also at 1, is no longer asked.
const ImageFormat* image_format_of_content(const unsigned char* head, std::size_t size) {
    const ImageFormat* found = nullptr;
    for (const std::unique_ptr<ImageFormat>& format : table().formats)
        if (format->open_reader != nullptr && format->sniff != nullptr &&
            (found == nullptr || format->sniff_priority > found->sniff_priority) && format->sniff(head, size))
            found = format.get();
    return found;
}

std::string readable_format_names() {
    std::vector<std::string> names;
    for (const std::unique_ptr<ImageFormat>& format : table().formats)
        if (format->open_reader != nullptr) names.push_back(format->name);
    std::string text;
    // Three names come out as "A, B or C", two as "A or B", and a single one stands alone.
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    return text;
}

// All checks come before the table is touched, so a refused format leaves it unchanged. Names are
// compared without regard to case: "png" is refused because PNG exists. Extensions are not checked
// against other entries. An added format whose files start with a byte a built-in sniffer accepts
// needs a higher sniff_priority to be chosen.
void add_image_format(const ImageFormat& format) {
    if (format.name.empty()) throw Exceptions::Image_IO::InvalidImageFormat("a format needs a name");
    if (image_format_named(format.name) != nullptr)
        throw Exceptions::Image_IO::InvalidImageFormat("'" + format.name + "' is already in the table");
    if (format.extensions.empty())
        throw Exceptions::Image_IO::InvalidImageFormat("'" + format.name + "' has no file extension");
    ImageFormat added = format;
    // Lowered in the copy, leaving the caller's format as it was; image_format_for_extension()
    // relies on this.
    for (std::string& extension : added.extensions) extension = lower(extension);
    table().formats.emplace_back(new ImageFormat(added));
}

// Does nothing for an unknown name or a built-in format. Names are unique in the table, so the
// first match is the only one. Erasing destroys the descriptor, and pointers to it obtained
// earlier become invalid, while those to other formats stay good.
void remove_image_format(const std::string& name) {
    FormatTable& t = table();
    const std::string wanted = lower(name);
    for (std::size_t i = t.built_in; i < t.formats.size(); ++i)
        if (lower(t.formats[i]->name) == wanted) {
            t.formats.erase(t.formats.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
}

}  // namespace Lumo
