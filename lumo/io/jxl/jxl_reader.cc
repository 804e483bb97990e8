#include "lumo/io/jxl/jxl_reader.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "lumo/exceptions.h"
#include "lumo/io/shared/pixel_budget.h"
#include "lumo/io/shared/whole_input.h"

namespace Lumo {
namespace JXL {
namespace Internal {

namespace {

using Exceptions::Image_IO::MalformedImage;

[[noreturn]] void fail(const std::string& text) { throw MalformedImage("Error in JPEG XL image: " + text); }

// Room for the headers, the entropy codes and the decoder's own state.
const std::size_t fixed_memory = std::size_t(64) << 20;
// The decoder holds a frame as planes of floats, with room around groups.
const std::size_t memory_per_pixel = 24;

// Each allocation carries its size in front of it, for the count on free.
const std::size_t header_bytes = 16;

void* allocate(void* opaque, std::size_t size) {
    capped_memory& memory = *static_cast<capped_memory*>(opaque);
    if (size > memory.cap - memory.used) return nullptr;
    void* block = std::malloc(size + header_bytes);
    if (!block) return nullptr;
    std::memcpy(block, &size, sizeof size);
    memory.used += size;
    return static_cast<unsigned char*>(block) + header_bytes;
}

void release(void* opaque, void* address) {
    if (!address) return;
    void* block = static_cast<unsigned char*>(address) - header_bytes;
    std::size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    static_cast<capped_memory*>(opaque)->used -= size;
    std::free(block);
}

}  // namespace

JxlMemoryManager capped_memory::manager() {
    JxlMemoryManager m;
    m.opaque = this;
    m.alloc = allocate;
    m.free = release;
    return m;
}

jxl_in::jxl_in(std::istream& in, const ReadLimits& limits) {
    if (!read_whole_input(in, limits.held_input_bytes, file))
        fail("the input is larger than the " + std::to_string(limits.held_input_bytes) + " bytes a reader may hold");
    memory.cap = fixed_memory;
    const JxlMemoryManager manager = memory.manager();
    decoder.reset(JxlDecoderCreate(&manager));
    if (!decoder) throw std::bad_alloc();
    if (JxlDecoderSubscribeEvents(decoder.get(), JXL_DEC_BASIC_INFO | JXL_DEC_FULL_IMAGE) != JXL_DEC_SUCCESS ||
        JxlDecoderSetInput(decoder.get(), file.data(), file.size()) != JXL_DEC_SUCCESS)
        fail("libjxl refused its settings");
    // The input is left open: a file cut short then ends in a request for
    // more input, which libjxl reports quietly, rather than in a failure.
    switch (JxlDecoderProcessInput(decoder.get())) {
        case JXL_DEC_BASIC_INFO: break;
        case JXL_DEC_NEED_MORE_INPUT: fail("the file ends early");
        default: fail("bad header");
    }
    JxlBasicInfo info;
    if (JxlDecoderGetBasicInfo(decoder.get(), &info) != JXL_DEC_SUCCESS) fail("bad header");
    if (info.xsize == 0 || info.ysize == 0 || info.xsize > 0x7FFFFFFF || info.ysize > 0x7FFFFFFF)
        fail("bad image size");
    width = static_cast<int>(info.xsize);
    height = static_cast<int>(info.ysize);
    // libjxl hands the picture turned as its orientation says; from 5 on, a
    // quarter turn (with or without a mirror) swaps its sides.
    if (info.orientation >= JXL_ORIENT_TRANSPOSE) std::swap(width, height);
    channel_count = info.num_color_channels == 1 ? 1 : 3;
    two_byte = info.bits_per_sample > 8;

    // Flat lossless pictures of any size code in a few bytes; the decoder
    // holds three planes of floats, so a pixel counts three times.
    const std::uint64_t pixels = static_cast<std::uint64_t>(info.xsize) * info.ysize;
    if (!within_pixel_budget(3 * pixels, file.size(), limits.allowance_scale))
        fail("an image of " + std::to_string(width) + " x " + std::to_string(height) +
             " pixels is too large for a file of " + std::to_string(file.size()) + " bytes");
    const std::uint64_t per_pixel = memory_per_pixel * static_cast<std::uint64_t>(limits.allowance_scale);
    memory.cap = pixels > (SIZE_MAX - fixed_memory) / (per_pixel ? per_pixel : 1)
                     ? SIZE_MAX
                     : fixed_memory + static_cast<std::size_t>(pixels * per_pixel);
}

void jxl_in::decode() {
    JxlPixelFormat format;
    format.num_channels = static_cast<std::uint32_t>(channel_count);
    format.data_type = two_byte ? JXL_TYPE_UINT16 : JXL_TYPE_UINT8;
    format.endianness = JXL_NATIVE_ENDIAN;
    format.align = 0;
    for (;;) {
        switch (JxlDecoderProcessInput(decoder.get())) {
            case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
                std::size_t bytes = 0;
                if (JxlDecoderImageOutBufferSize(decoder.get(), &format, &bytes) != JXL_DEC_SUCCESS)
                    fail("bad output format");
                pixels.resize(bytes);
                if (JxlDecoderSetImageOutBuffer(decoder.get(), &format, pixels.data(), pixels.size()) !=
                    JXL_DEC_SUCCESS)
                    fail("bad output buffer");
                break;
            }
            case JXL_DEC_FULL_IMAGE:
                // The first frame is the picture; the decoder and the file are done with.
                decoder.reset();
                std::vector<unsigned char>().swap(file);
                return;
            case JXL_DEC_NEED_MORE_INPUT: fail("the file ends early");
            case JXL_DEC_SUCCESS: fail("the file holds no image");
            default:
                if (memory.used + (std::size_t(1) << 20) > memory.cap)
                    fail("decoding needs more memory than the picture's size can stand for");
                fail("decoding failed");
        }
    }
}

const unsigned char* jxl_in::next_rows(unsigned long rows, bool as_two_byte) {
    if (as_two_byte != two_byte) throw Exceptions::Image_IO::ReadTypeMismatch(as_two_byte);
    if (rows > static_cast<unsigned long>(height - next_row))
        throw Exceptions::Image_IO::InternalLibraryError("Lumo", "Read past end of image.");
    if (decoder) decode();
    const std::size_t row_bytes = static_cast<std::size_t>(width) * channel_count * (two_byte ? 2 : 1);
    const unsigned char* first = pixels.data() + static_cast<std::size_t>(next_row) * row_bytes;
    next_row += static_cast<int>(rows);
    return first;
}

void jxl_in::read_pixel_lines(unsigned char* data, unsigned long rows) {
    const unsigned char* from = next_rows(rows, false);
    std::memcpy(data, from, rows * static_cast<std::size_t>(width) * channel_count);
}

void jxl_in::read_pixel_lines(unsigned short* data, unsigned long rows) {
    const unsigned char* from = next_rows(rows, true);
    std::memcpy(data, from, rows * static_cast<std::size_t>(width) * channel_count * 2);
}

}  // namespace Internal
}  // namespace JXL
}  // namespace Lumo
