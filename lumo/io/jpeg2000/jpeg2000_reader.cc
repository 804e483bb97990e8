/*
 * Reads a JPEG 2000 picture through OpenJPEG and hands it out in rows. The constructor takes the
 * whole input into memory, weighs the size it declares against the file's size, and then has
 * OpenJPEG read the header, so the dimensions are known before any sample is decoded. OpenJPEG
 * pulls its bytes through callbacks that share one input object, which also keeps its error text.
 * The first request for rows decodes the picture and releases the codec, the stream and the
 * compressed bytes. Later requests convert samples from where next_row stands.
 */
#include "lumo/io/jpeg2000/jpeg2000_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "lumo/exceptions.h"
#include "lumo/io/shared/pixel_budget.h"
#include "lumo/io/shared/whole_input.h"
#include "lumo/warnings.h"

namespace Lumo {
namespace JPEG2000 {
namespace Internal {

namespace {

using Exceptions::Image_IO::MalformedImage;

[[noreturn]] void fail(const std::string& text) { throw MalformedImage("Error in JPEG 2000 image: " + text); }

std::string without_newline(const char* text) {
    std::string line = text ? text : "";
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
}

// Keeps the first message and drops later ones. Nothing is thrown here, inside OpenJPEG's C code:
// the failing call returns false, and fail_decoding then throws with this text.
void on_error(const char* text, void* client) {
    std::string& error = static_cast<jpeg2000_input*>(client)->error;
    if (error.empty()) error = without_newline(text);
}

void on_warning(const char* text, void*) { report_warning(("JPEG 2000: " + without_newline(text)).c_str()); }

void on_info(const char*, void*) {}

// OpenJPEG takes a count of -1, not 0, as the end of the stream. With 100 bytes and position 90, a
// request for 20 gives 10, and the next one gives -1.
OPJ_SIZE_T read_bytes(void* buffer, OPJ_SIZE_T size, void* client) {
    jpeg2000_input& input = *static_cast<jpeg2000_input*>(client);
    const std::size_t left = input.bytes.size() - input.position;
    if (left == 0) return static_cast<OPJ_SIZE_T>(-1);
    const std::size_t count = std::min<std::size_t>(size, left);
    std::memcpy(buffer, input.bytes.data() + input.position, count);
    input.position += count;
    return count;
}

// Returns the distance really moved: from position 90 of 100, a skip of 20 returns 10. Backward
// moves are refused.
OPJ_OFF_T skip_bytes(OPJ_OFF_T count, void* client) {
    jpeg2000_input& input = *static_cast<jpeg2000_input*>(client);
    if (count < 0) return -1;
    const std::size_t left = input.bytes.size() - input.position;
    const std::size_t skipped = std::min<std::size_t>(static_cast<std::size_t>(count), left);
    input.position += skipped;
    return static_cast<OPJ_OFF_T>(skipped);
}

// The position counts from the start of the input. One equal to the size is accepted, and the next
// read then reports the end.
OPJ_BOOL seek_bytes(OPJ_OFF_T position, void* client) {
    jpeg2000_input& input = *static_cast<jpeg2000_input*>(client);
    if (position < 0 || static_cast<std::uint64_t>(position) > input.bytes.size()) return OPJ_FALSE;
    input.position = static_cast<std::size_t>(position);
    return OPJ_TRUE;
}

unsigned get_u16(const unsigned char* p) { return static_cast<unsigned>(p[0]) << 8 | p[1]; }
// Big-endian, as JPEG 2000 stores its numbers. Each byte is widened before its shift, since a byte
// of 0x80 or more shifted by 24 would not fit a signed int.
std::uint32_t get_u32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// What the codestream's SIZ marker declares, read before OpenJPEG sees the
// header, which allocates for every tile it declares.
struct declared_size {
    std::uint64_t pixels = 0;
    std::uint64_t tiles = 0;
    unsigned components = 0;
};

bool find_declared_size(const std::vector<unsigned char>& bytes, declared_size& size) {
    static const unsigned char start[] = {0xFF, 0x4F, 0xFF, 0x51};
    // A JP2 file has boxes before its codestream, so the start is searched for; in a raw
    // codestream it is found at offset 0.
    const auto at = std::search(bytes.begin(), bytes.end(), std::begin(start), std::end(start));
    const std::size_t offset = static_cast<std::size_t>(at - bytes.begin());
    // SOC, SIZ, its length and capabilities, then eight 32-bit sizes and the component count.
    if (at == bytes.end() || bytes.size() - offset < 4 + 2 + 2 + 32 + 2) return false;
    const unsigned char* siz = bytes.data() + offset + 8;
    const std::uint64_t x_size = get_u32(siz), y_size = get_u32(siz + 4);
    const std::uint64_t x_origin = get_u32(siz + 8), y_origin = get_u32(siz + 12);
    const std::uint64_t tile_width = get_u32(siz + 16), tile_height = get_u32(siz + 20);
    const std::uint64_t tile_x = get_u32(siz + 24), tile_y = get_u32(siz + 28);
    // Sizes that contradict themselves give no answer. This also keeps the subtractions below from
    // wrapping and the divisions from dividing by zero.
    if (x_size <= x_origin || y_size <= y_origin || tile_width == 0 || tile_height == 0 || tile_x > x_origin ||
        tile_y > y_origin)
        return false;
    size.pixels = (x_size - x_origin) * (y_size - y_origin);
    // Tiles are counted from the tile grid's own origin and rounded up: a width of 1000 from
    // origin 0 with tiles of 256 gives (1000 + 255) / 256 = 4 columns.
    size.tiles = ((x_size - tile_x + tile_width - 1) / tile_width) * ((y_size - tile_y + tile_height - 1) / tile_height);
    size.components = get_u16(siz + 32);
    return true;
}

// A tile part is at least a start-of-tile marker segment (12 bytes) and a
// start of data (2).
const std::uint64_t bytes_per_tile = 14;

}  // namespace

jpeg2000_in::jpeg2000_in(std::istream& in, const ReadLimits& limits) {
    if (!read_whole_input(in, limits.held_input_bytes, input.bytes))
        fail("the input is larger than the " + std::to_string(limits.held_input_bytes) + " bytes a reader may hold");
    check_size(limits);
    // A JP2 file opens with a box whose big-endian length is 12, while a raw codestream opens with
    // 0xFF, so these two bytes tell them apart.
    const bool jp2 = input.bytes.size() >= 4 && input.bytes[0] == 0 && input.bytes[3] == 0x0C;
    codec.reset(opj_create_decompress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
    stream.reset(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE));
    if (!codec || !stream) throw std::bad_alloc();
    // The codec and the stream keep the address of input, so this object must stay in place until
    // decode() has released both.
    opj_set_error_handler(codec.get(), on_error, &input);
    opj_set_warning_handler(codec.get(), on_warning, &input);
    opj_set_info_handler(codec.get(), on_info, &input);
    opj_stream_set_user_data(stream.get(), &input, nullptr);
    opj_stream_set_user_data_length(stream.get(), input.bytes.size());
    opj_stream_set_read_function(stream.get(), read_bytes);
    opj_stream_set_skip_function(stream.get(), skip_bytes);
    opj_stream_set_seek_function(stream.get(), seek_bytes);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    // The thread count has to be set after the decoder's setup and before the header is read.
    if (!opj_setup_decoder(codec.get(), &parameters) || !opj_codec_set_threads(codec.get(), 1))
        fail_decoding("OpenJPEG refused its settings");
    opj_image_t* header = nullptr;
    const OPJ_BOOL read = opj_read_header(stream.get(), codec.get(), &header);
    // The image is owned before the result is looked at, so a failed read that still made one does
    // not leak it.
    image.reset(header);
    if (!read || !image || image->numcomps == 0) fail_decoding("bad header");
    const opj_image_comp_t& first = image->comps[0];
    if (first.w == 0 || first.h == 0 || first.w > 0x7FFFFFFF || first.h > 0x7FFFFFFF) fail("bad image size");
    width = static_cast<int>(first.w);
    height = static_cast<int>(first.h);
    if (image->color_space == OPJ_CLRSPC_SYCC || image->color_space == OPJ_CLRSPC_EYCC ||
        image->color_space == OPJ_CLRSPC_CMYK)
        fail("its colour space (sYCC, e-YCC or CMYK) is not supported");
    // Two components give grey and four give three channels, so an alpha component is left out. A
    // file marked grey gives one channel however many components it has.
    channel_count = image->numcomps >= 3 && image->color_space != OPJ_CLRSPC_GRAY ? 3 : 1;
    for (int c = 0; c < channel_count; ++c) {
        const opj_image_comp_t& component = image->comps[c];
        // make_rows divides by dx, dy and 2^prec - 1 and shifts by prec - 1, so a zero in any of
        // them must be stopped here.
        if (component.prec == 0 || component.prec > 31 || component.dx == 0 || component.dy == 0)
            fail("bad component " + std::to_string(c));
        two_byte = two_byte || component.prec == 16;
    }
    // Samples of one precision are all 8-bit or all 16-bit.
    for (int c = 1; c < channel_count; ++c)
        if ((image->comps[c].prec == 16) != two_byte) fail("components of different precisions");
}

// OpenJPEG holds each component's samples as 32-bit integers, so each
// sample counts as a pixel, and each tile must be at least a tile part.
void jpeg2000_in::check_size(const ReadLimits& limits) {
    declared_size declared;
    if (!find_declared_size(input.bytes, declared)) return;  // OpenJPEG says what is wrong
    const std::uint64_t file_bytes = input.bytes.size();
    // One tile more than the bytes can hold is let through: a file of 1400 bytes may declare 1400
    // / 14 + 1 = 101.
    if (declared.tiles > file_bytes / bytes_per_tile + 1)
        fail(std::to_string(declared.tiles) + " tiles are too many for a file of " + std::to_string(file_bytes) +
             " bytes");
    const std::uint64_t samples = declared.pixels * std::max(1u, declared.components);
    if (declared.components > 16384 || !within_pixel_budget(samples, file_bytes, limits.allowance_scale))
        fail("an image of " + std::to_string(declared.pixels) + " pixels in " + std::to_string(declared.components) +
             " components is too large for a file of " + std::to_string(file_bytes) + " bytes");
}

// OpenJPEG's own message is preferred, and `what` stands in when it gave none.
[[noreturn]] void jpeg2000_in::fail_decoding(const char* what) const {
    fail(input.error.empty() ? std::string(what) : input.error);
}

void jpeg2000_in::decode() {
    // Only the components that make the picture are decoded.
    std::vector<OPJ_UINT32> wanted;
    for (int c = 0; c < channel_count; ++c) wanted.push_back(static_cast<OPJ_UINT32>(c));
    if (static_cast<int>(image->numcomps) > channel_count &&
        !opj_set_decoded_components(codec.get(), static_cast<OPJ_UINT32>(wanted.size()), wanted.data(), OPJ_FALSE))
        fail_decoding("cannot choose the components");
    if (!opj_decode(codec.get(), stream.get(), image.get()) || !opj_end_decompress(codec.get(), stream.get()))
        fail_decoding("decoding failed");
    // make_rows reads these pointers without a test of its own.
    for (int c = 0; c < channel_count; ++c)
        if (!image->comps[c].data) fail("component " + std::to_string(c) + " holds no samples");
    // Both go before the bytes they read from. The swap gives the vector's memory back, which
    // clear() would not do; the samples live on in image.
    codec.reset();
    stream.reset();
    std::vector<unsigned char>().swap(input.bytes);
    decoded = true;
}

// Each output sample from its component's sample at the same place (a
// subsampled component repeats its samples), offset to unsigned and scaled
// from its precision as PNM scales from maxval: round(v * maximum / top).
template <class T>
void jpeg2000_in::make_rows(T* data, unsigned long rows, unsigned maximum) {
    // Checked before decoding, so a request past the end costs nothing. next_row never passes
    // height, so the difference is not negative.
    if (rows > static_cast<unsigned long>(height - next_row))
        throw Exceptions::Image_IO::InternalLibraryError("Lumo", "Read past end of image.");
    if (!decoded) decode();
    const opj_image_comp_t& first = image->comps[0];
    for (unsigned long r = 0; r < rows; ++r, ++next_row)
        for (int c = 0; c < channel_count; ++c) {
            const opj_image_comp_t& component = image->comps[c];
            const std::uint64_t top = (std::uint64_t(1) << component.prec) - 1;
            // For a signed component of 8 bits the offset is 128, which moves -128..127 to 0..255.
            const std::int64_t offset = component.sgnd ? std::int64_t(1) << (component.prec - 1) : 0;
            // Rows map through the ratio of the sampling steps: with a first dy of 1 and a
            // component dy of 2, output rows 4 and 5 both read row 2. The minimum holds the last
            // row when a component runs out early.
            const std::size_t y = std::min<std::size_t>(
                static_cast<std::size_t>(next_row) * first.dy / component.dy, component.h - 1);
            const OPJ_INT32* samples = component.data + y * component.w;
            T* out = data + r * static_cast<std::size_t>(width) * channel_count + c;
            for (int x = 0; x < width; ++x) {
                const std::size_t at =
                    std::min<std::size_t>(static_cast<std::size_t>(x) * first.dx / component.dx, component.w - 1);
                // Values outside the declared precision are clamped, so the scaled result stays
                // within maximum.
                const std::int64_t v = std::min<std::int64_t>(
                    std::max<std::int64_t>(static_cast<std::int64_t>(samples[at]) + offset, 0), static_cast<std::int64_t>(top));
                // Adding top / 2 rounds to nearest: a 5-bit value of 10 becomes (10 * 255 + 15) /
                // 31 = 82. With at most 31 bits times 16, the product fits 64 bits.
                out[static_cast<std::size_t>(x) * channel_count] =
                    static_cast<T>(top == maximum ? static_cast<std::uint64_t>(v)
                                                  : (static_cast<std::uint64_t>(v) * maximum + top / 2) / top);
            }
        }
}

// The caller picks the overload by is_2_byte(). A wrong pick throws before anything is decoded or
// next_row moves, so the other overload can still be called.
void jpeg2000_in::read_pixel_lines(unsigned char* data, unsigned long rows) {
    if (two_byte) throw Exceptions::Image_IO::ReadTypeMismatch(false);
    make_rows(data, rows, 255);
}

void jpeg2000_in::read_pixel_lines(unsigned short* data, unsigned long rows) {
    if (!two_byte) throw Exceptions::Image_IO::ReadTypeMismatch(true);
    make_rows(data, rows, 65535);
}

}  // namespace Internal
}  // namespace JPEG2000
}  // namespace Lumo
