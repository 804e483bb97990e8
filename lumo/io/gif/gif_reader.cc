#include "lumo/io/gif/gif_reader.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "lumo/exceptions.h"
#include "lumo/io/shared/pixel_budget.h"
#include "lumo/io/shared/stream_size.h"
#include "lumo/io/shared/whole_input.h"

namespace Lumo {
namespace GIF {
namespace Internal {

namespace {

using Exceptions::Image_IO::MalformedImage;

[[noreturn]] void fail(const std::string& text) { throw MalformedImage("Error in GIF image: " + text); }

std::string error_text(int code) {
    switch (code) {
        case D_GIF_ERR_READ_FAILED:
        case D_GIF_ERR_NO_SCRN_DSCR:
        case D_GIF_ERR_NO_IMAG_DSCR: return "the file ends early";
        case D_GIF_ERR_NOT_GIF_FILE: return "not a GIF file (a GIF file starts with GIF87a or GIF89a)";
        case D_GIF_ERR_NOT_ENOUGH_MEM: throw std::bad_alloc();
        default: {
            const char* text = GifErrorString(code);
            return text ? text : "giflib error " + std::to_string(code);
        }
    }
}

int read_input(GifFileType* file, GifByteType* buffer, int length) {
    return static_cast<gif_input*>(file->UserData)->read(buffer, length);
}

std::vector<Rgb<unsigned char>> colours_of(const ColorMapObject* map) {
    std::vector<Rgb<unsigned char>> colours;
    if (!map) return colours;
    for (int i = 0; i < map->ColorCount; ++i)
        colours.emplace_back(map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue);
    return colours;
}

// The frame's rows in the order an interlaced frame stores them: every
// eighth row from 0, every eighth from 4, every fourth from 2, every second
// from 1.
const int pass_start[] = {0, 4, 2, 1};
const int pass_step[] = {8, 8, 4, 2};

}  // namespace

int gif_input::read(unsigned char* buffer, int length) {
    if (length <= 0) return 0;
    if (from_held) {
        const std::size_t count = std::min(static_cast<std::size_t>(length), held.size() - held_position);
        std::memcpy(buffer, held.data() + held_position, count);
        held_position += count;
        return static_cast<int>(count);
    }
    in->read(reinterpret_cast<char*>(buffer), length);
    return static_cast<int>(in->gcount());
}

gif_in::gif_in(std::istream& in, const ReadLimits& limits) {
    unsigned long long file_bytes = 0;
    const bool sized = stream_bytes_left(in, file_bytes);
    input.in = &in;
    int error = 0;
    file.reset(DGifOpen(&input, read_input, &error));
    if (!file) fail(error_text(error));
    find_first_frame();
    // The screen's background index is looked up in the frame's palette, as
    // giflib's own decoder paints the screen.
    palette = colours_of(file->Image.ColorMap ? file->Image.ColorMap : file->SColorMap);
    if (file->SBackGroundColor >= 0 && static_cast<std::size_t>(file->SBackGroundColor) < palette.size())
        background = palette[static_cast<std::size_t>(file->SBackGroundColor)];
    // Indices past the palette show black, as a palette padded with black would.
    palette.resize(256, Rgb<unsigned char>(0, 0, 0));
    check_size(file_bytes, sized, limits);
    frame_pixels.resize(static_cast<std::size_t>(frame_width) * (interlaced ? frame_height : 1));
}

void gif_in::close_file::operator()(GifFileType* file) const {
    int error = 0;
    DGifCloseFile(file, &error);
}

[[noreturn]] void gif_in::fail_decoding() const { fail(error_text(file->Error)); }

// Skips the extensions (comments, graphic control, application data) that
// come before the first image descriptor.
void gif_in::find_first_frame() {
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(file.get(), &record) == GIF_ERROR) fail_decoding();
        if (record == TERMINATE_RECORD_TYPE) fail("the file holds no image");
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(file.get(), &code, &block) == GIF_ERROR) fail_decoding();
            while (block)
                if (DGifGetExtensionNext(file.get(), &block) == GIF_ERROR) fail_decoding();
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE) fail("unknown record in the file");
        if (DGifGetImageDesc(file.get()) == GIF_ERROR) fail_decoding();
        break;
    }
    const GifImageDesc& frame = file->Image;
    left = frame.Left;
    top = frame.Top;
    frame_width = frame.Width;
    frame_height = frame.Height;
    interlaced = frame.Interlace;
    if (frame_width <= 0 || frame_height <= 0) fail("the first frame has no pixels");
    width = file->SWidth;
    height = file->SHeight;
    // A screen of no size is taken to be the frame's extent.
    if (width <= 0 || height <= 0) {
        width = left + frame_width;
        height = top + frame_height;
    }
}

// LZW data, like run-length data, can code a large flat frame in few bytes,
// and the screen around the frame costs none: both are held to the budget
// of the file's size.
void gif_in::check_size(std::uint64_t file_bytes, bool sized, const ReadLimits& limits) {
    const std::uint64_t screen = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    const std::uint64_t frame = static_cast<std::uint64_t>(frame_width) * static_cast<std::uint64_t>(frame_height);
    const std::uint64_t pixels = std::max(screen, frame);
    if (within_pixel_budget(pixels, 0, limits.allowance_scale)) return;
    if (!sized) {
        // A pipe: hold the rest of it to learn how long the file is.
        if (!read_whole_input(*input.in, limits.held_input_bytes, input.held))
            fail("a GIF file from a pipe may hold at most " + std::to_string(limits.held_input_bytes) + " bytes");
        input.from_held = true;
        file_bytes = input.held.size();
    }
    if (!within_pixel_budget(pixels, file_bytes, limits.allowance_scale))
        fail("an image of " + std::to_string(width) + " x " + std::to_string(height) +
             " pixels is too large for a file of " + std::to_string(file_bytes) + " bytes");
}

const GifPixelType* gif_in::frame_line(int frame_row) {
    const std::size_t row_bytes = static_cast<std::size_t>(frame_width);
    if (!interlaced) {
        // Screen rows are asked for in order, so each frame row once.
        while (frame_rows_read <= frame_row) {
            if (DGifGetLine(file.get(), frame_pixels.data(), frame_width) == GIF_ERROR) fail_decoding();
            ++frame_rows_read;
        }
        return frame_pixels.data();
    }
    if (frame_rows_read == 0) {
        for (int pass = 0; pass < 4; ++pass)
            for (int row = pass_start[pass]; row < frame_height; row += pass_step[pass])
                if (DGifGetLine(file.get(), frame_pixels.data() + static_cast<std::size_t>(row) * row_bytes, frame_width) ==
                    GIF_ERROR)
                    fail_decoding();
        frame_rows_read = frame_height;
    }
    return frame_pixels.data() + static_cast<std::size_t>(frame_row) * row_bytes;
}

void gif_in::read_pixel_lines(unsigned char* data, unsigned long rows) {
    if (rows > static_cast<unsigned long>(height - next_row))
        throw Exceptions::Image_IO::InternalLibraryError("Lumo", "Read past end of image.");
    const int first_column = std::min(left, width);
    const int end_column = static_cast<int>(std::min<long long>(static_cast<long long>(left) + frame_width, width));
    for (unsigned long i = 0; i < rows; ++i, ++next_row) {
        unsigned char* out = data + i * 3 * static_cast<std::size_t>(width);
        for (int x = 0; x < width; ++x) {
            out[3 * x] = background.red;
            out[3 * x + 1] = background.green;
            out[3 * x + 2] = background.blue;
        }
        const int frame_row = next_row - top;
        if (frame_row < 0 || frame_row >= frame_height || first_column >= end_column) continue;
        const GifPixelType* line = frame_line(frame_row);
        for (int x = first_column; x < end_column; ++x) {
            const Rgb<unsigned char>& colour = palette[line[x - left]];
            out[3 * x] = colour.red;
            out[3 * x + 1] = colour.green;
            out[3 * x + 2] = colour.blue;
        }
    }
}

}  // namespace Internal
}  // namespace GIF
}  // namespace Lumo
