#include "lumo/io/jpeg/jpeg_decoder.h"

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <string>

#include <time.h>

#include <jerror.h>

#include "lumo/exceptions.h"
#include "lumo/io/shared/decode_budget.h"
#include "lumo/io/jpeg/ink_conversion.h"
#include "lumo/io/jpeg/jpeg_error.h"
#include "lumo/io/jpeg/jpeg_source.h"
#include "lumo/io/shared/reader_limits.h"
#include "lumo/io/shared/stream_size.h"

namespace Lumo {
namespace JPEG {

namespace {

// The functions that set a recovery point are plain: no object with a
// destructor lives in them, so libjpeg's jump back skips nothing. They report
// the outcome and leave any throwing to their caller.
enum class Outcome { done, error, unsupported_colour };

const std::string error_prefix = "Error in JPEG image: ";

using namespace DecodeBudget;

// Counts the scan about to be decoded or being decoded: on its first call,
// the set-up and the work of a row of blocks, from the scan's header; later,
// the rows up to and including the one about to be decoded.
void charge_scan(j_decompress_ptr decoder, work_monitor& monitor) {
    if (decoder->input_scan_number == 0 || decoder->total_iMCU_rows == 0) return;
    if (decoder->input_scan_number != monitor.counted_scan) {
        monitor.counted_scan = decoder->input_scan_number;
        monitor.scan_rows_charged = 0;
        // Interleaved scans visit the padding blocks of their MCUs too.
        const std::uint64_t blocks =
            static_cast<std::uint64_t>(decoder->MCUs_per_row) * decoder->MCU_rows_in_scan * decoder->blocks_in_MCU;
        const std::uint64_t work =
            scan_work_ns(blocks, decoder->Se - decoder->Ss + 1, decoder->Ah != 0, decoder->arith_code != 0,
                         ArithmeticRate::timed);
        monitor.charged_ns += scan_ns;
        monitor.scan_row_ns = (work - scan_ns + decoder->total_iMCU_rows - 1) / decoder->total_iMCU_rows;
    }
    const unsigned rows = std::min<unsigned>(decoder->input_iMCU_row + 1, decoder->total_iMCU_rows);
    if (rows > monitor.scan_rows_charged) {
        monitor.charged_ns += (rows - monitor.scan_rows_charged) * monitor.scan_row_ns;
        monitor.scan_rows_charged = rows;
    }
}

// Counts the output rows up to and including `rows`.
void charge_output(j_decompress_ptr decoder, work_monitor& monitor, unsigned rows) {
    if (rows > monitor.output_rows_charged) {
        monitor.charged_ns +=
            pixel_work_ns(static_cast<std::uint64_t>(rows - monitor.output_rows_charged) * decoder->output_width,
                          decoder->num_components);
        monitor.output_rows_charged = rows;
    }
}

unsigned long long bytes_read(j_decompress_ptr decoder) {
    return reinterpret_cast<jpeg_istream_src*>(decoder->src)->bytes_read;
}

// Refuses the file for its work; `how` says how the work was found ("" when counted).
[[noreturn]] void refuse_work(j_decompress_ptr decoder, unsigned long long bytes, const char* how) {
    char where[JMSG_STR_PARM_MAX];
    if (decoder->output_scanline > 0)
        std::snprintf(where, sizeof where, "the %llu bytes read allow (%sat row %u of %u)", bytes, how,
                      decoder->output_scanline, decoder->output_height);
    else
        std::snprintf(where, sizeof where, "the %llu bytes read allow (%sat scan %d)", bytes, how,
                      decoder->input_scan_number);
    raise_refusal(reinterpret_cast<j_common_ptr>(decoder), TOO_MUCH_WORK, where);
}

// Refuses the file once the work counted passes what the data read so far
// allows.
void check_budget(j_decompress_ptr decoder, const work_monitor& monitor) {
    const unsigned long long bytes = bytes_read(decoder);
    if (monitor.charged_ns + data_ns(bytes, decoder->arith_code != 0) > allowed_ns(bytes))
        refuse_work(decoder, bytes, "");
}

// A file whose size is known is refused before its first row when even
// that size could not allow the work the rows still to come will take: the
// rest of the scan begun and every output row (the work of further scans
// only adds to it). A caller that writes rows as they come would otherwise
// spend as much again on the rows decoded before the refusal.
void check_forecast(j_decompress_ptr decoder, work_monitor& monitor) {
    if (monitor.stream_bytes == 0) return;
    charge_scan(decoder, monitor);
    const std::uint64_t rest_of_scan =
        decoder->total_iMCU_rows > monitor.scan_rows_charged
            ? (decoder->total_iMCU_rows - monitor.scan_rows_charged) * monitor.scan_row_ns
            : 0;
    const std::uint64_t rows = decoder->output_height - monitor.output_rows_charged;
    const std::uint64_t forecast = monitor.charged_ns + rest_of_scan +
                                   pixel_work_ns(rows * decoder->output_width, decoder->num_components) +
                                   data_ns(monitor.stream_bytes, decoder->arith_code != 0);
    if (forecast <= allowed_ns(monitor.stream_bytes)) return;
    char where[JMSG_STR_PARM_MAX];
    std::snprintf(where, sizeof where, "the %llu bytes of the file allow (before row 1 of %u)",
                  static_cast<unsigned long long>(monitor.stream_bytes), decoder->output_height);
    raise_refusal(reinterpret_cast<j_common_ptr>(decoder), TOO_MUCH_WORK, where);
}

// The calling thread's CPU time: a system call of some 200 ns.
std::uint64_t thread_cpu_ns() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<std::uint64_t>(t.tv_sec) * 1000000000u + static_cast<std::uint64_t>(t.tv_nsec);
}

// The clock is read once the count has grown by reading_interval_ns since
// the last reading (for wide rows), or every reading_calls calls (narrow
// ones); either is a small part of the budget even where the count is ten
// times short.
constexpr std::uint64_t reading_interval_ns = 1000 * 1000;
constexpr unsigned reading_calls = 16;

// A timed file is refused once the CPU time its decoding has taken, with the
// work its caller will do with the pixels, passes what the data read so far
// allows. This depends on the machine's speed, but only for data that costs
// far more than it is counted at: real images stay far below it.
void check_time(j_decompress_ptr decoder, work_monitor& monitor) {
    if (!monitor.timed) return;
    if (++monitor.calls_since_reading < reading_calls &&
        monitor.charged_ns - monitor.charged_at_reading < reading_interval_ns)
        return;
    monitor.calls_since_reading = 0;
    monitor.charged_at_reading = monitor.charged_ns;
    const std::uint64_t spent = monitor.earlier_calls_ns + (thread_cpu_ns() - monitor.call_began_ns);
    const unsigned long long bytes = bytes_read(decoder);
    const std::uint64_t pixels = static_cast<std::uint64_t>(decoder->output_width) * decoder->output_height;
    if (spent + caller_work_ns(pixels) > allowed_ns(bytes)) refuse_work(decoder, bytes, "timed ");
}

// The CPU time of each call into libjpeg is taken on the thread that makes
// it, so a reader may move between threads.
void begin_call(work_monitor& monitor) {
    if (monitor.timed) monitor.call_began_ns = thread_cpu_ns();
}
void end_call(work_monitor& monitor) {
    if (monitor.timed) monitor.earlier_calls_ns += thread_cpu_ns() - monitor.call_began_ns;
}

// libjpeg's progress monitor.
void check_work(j_common_ptr object) {
    j_decompress_ptr decoder = reinterpret_cast<j_decompress_ptr>(object);
    work_monitor& monitor = *reinterpret_cast<work_monitor*>(decoder->progress);
    if (decoder->input_scan_number > max_scans) raise_refusal(object, TOO_MANY_SCANS, max_scans);
    charge_scan(decoder, monitor);
    charge_output(decoder, monitor, std::min(decoder->output_scanline + 1, decoder->output_height));
    check_budget(decoder, monitor);
    check_time(decoder, monitor);
}

const char* colour_space_name(J_COLOR_SPACE space) {
    switch (space) {
        case JCS_GRAYSCALE: return "greyscale";
        case JCS_RGB: return "RGB";
        case JCS_YCbCr: return "YCbCr";
        case JCS_CMYK: return "CMYK";
        case JCS_YCCK: return "YCCK";
        default: return "unknown";
    }
}

Outcome start_decoding(j_decompress_ptr decoder, work_monitor* monitor, std::istream* in, unsigned long long stream_bytes,
                       char* text) {
    std::jmp_buf recovery;
    decoder->client_data = &recovery;
    if (setjmp(recovery)) {
        // libjpeg has no backing store here, so this is our memory limit.
        if (decoder->err->msg_code == JERR_NO_BACKING_STORE) {
            decoder->err->msg_code = MEMORY_LIMIT;
            decoder->err->msg_parm.i[0] = static_cast<int>(max_decoder_memory / (1024 * 1024));
        }
        format_error(reinterpret_cast<j_common_ptr>(decoder), text);
        decoder->client_data = nullptr;
        return Outcome::error;
    }
    jpeg_create_decompress(decoder);
    decoder->mem->max_memory_to_use = max_decoder_memory;
    monitor->manager.progress_monitor = check_work;
    monitor->charged_ns = 0;
    monitor->counted_scan = 0;
    monitor->scan_row_ns = 0;
    monitor->scan_rows_charged = 0;
    monitor->output_rows_charged = 0;
    monitor->timed = false;
    monitor->stream_bytes = stream_bytes;
    monitor->earlier_calls_ns = 0;
    monitor->charged_at_reading = 0;
    monitor->calls_since_reading = 0;
    decoder->progress = &monitor->manager;
    jpeg_istream_src::install(decoder, *in);
    jpeg_read_header(decoder, TRUE);
    // Reading the headers costs what their bytes allow; the clock starts with the scans.
    monitor->timed = decoder->arith_code != 0;
    begin_call(*monitor);
    // Data cut short still decodes as far as it goes, but a Huffman-coded
    // file that ends, or goes on to another marker, right after the first
    // scan's header describes no pixels at all: every block takes at least a
    // bit. (An arithmetic coder may end a scan without data.)
    if (!decoder->arith_code && jpeg_istream_src::at_marker(decoder))
        raise_refusal(reinterpret_cast<j_common_ptr>(decoder), NO_SCAN_DATA);
    jpeg_calc_output_dimensions(decoder);
    // Refused before libjpeg allocates anything for the image: the grey image
    // and its row arithmetic use int (bands of rows have no such bound).
    if (static_cast<long long>(decoder->output_width) * decoder->output_height > INT_MAX && whole_image_reading())
        raise_refusal(reinterpret_cast<j_common_ptr>(decoder), IMAGE_TOO_LARGE,
                      static_cast<int>(decoder->output_width), static_cast<int>(decoder->output_height));
    const bool ink = decoder->out_color_space == JCS_CMYK && decoder->out_color_components == 4;
    if (decoder->out_color_components != 1 && decoder->out_color_components != 3 && !ink) {
        std::snprintf(text, JMSG_LENGTH_MAX, "%s colour space (%d channels)",
                      colour_space_name(decoder->jpeg_color_space), decoder->out_color_components);
        decoder->client_data = nullptr;
        return Outcome::unsupported_colour;
    }
    jpeg_start_decompress(decoder);
    // Files of several scans are read whole by now: the output rows can all
    // be counted while nothing has been allocated for them yet.
    if (jpeg_input_complete(decoder)) {
        charge_output(decoder, *monitor, decoder->output_height);
        check_budget(decoder, *monitor);
    } else {
        check_forecast(decoder, *monitor);
    }
    decoder->client_data = nullptr;
    return Outcome::done;
}

Outcome decode_rows(j_decompress_ptr decoder, unsigned char* data, unsigned long rows, unsigned long row_bytes,
                    char* text) {
    std::jmp_buf recovery;
    decoder->client_data = &recovery;
    if (setjmp(recovery)) {
        format_error(reinterpret_cast<j_common_ptr>(decoder), text);
        decoder->client_data = nullptr;
        return Outcome::error;
    }
    for (unsigned long i = 0; i < rows; ++i) {
        JSAMPROW row = data + i * row_bytes;
        jpeg_read_scanlines(decoder, &row, 1);
    }
    decoder->client_data = nullptr;
    return Outcome::done;
}

// An error here comes after the last row (a bad marker before the end of the
// image); the pixels are complete, so it is ignored.
bool finish_decoding(j_decompress_ptr decoder) {
    std::jmp_buf recovery;
    decoder->client_data = &recovery;
    if (setjmp(recovery)) {
        decoder->client_data = nullptr;
        return false;
    }
    jpeg_finish_decompress(decoder);
    decoder->client_data = nullptr;
    return true;
}

}  // namespace

jpeg_in::jpeg_in(std::istream& in)
    : width(0), height(0), channel_count(0), decoder(), error_manager(), stream(in), scan_monitor(), lines_read(0),
      inverted_ink(false), failed(false) {
    decoder.err = init_error_manager(error_manager);
    char text[JMSG_LENGTH_MAX];
    unsigned long long stream_bytes = 0;
    if (!stream_bytes_left(stream, stream_bytes)) stream_bytes = 0;
    const Outcome outcome = start_decoding(&decoder, &scan_monitor, &stream, stream_bytes, text);
    end_call(scan_monitor);
    if (outcome != Outcome::done) {
        // The destructor does not run for a failed constructor.
        jpeg_destroy_decompress(&decoder);
        if (outcome == Outcome::unsupported_colour) throw Exceptions::Image_IO::UnsupportedImageSubType("JPEG", text);
        throw Exceptions::Image_IO::MalformedImage(error_prefix + text);
    }
    width = static_cast<int>(decoder.output_width);
    height = static_cast<int>(decoder.output_height);
    channel_count = decoder.out_color_components;
    if (channel_count == 4) {
        channel_count = 3;
        inverted_ink = decoder.saw_Adobe_marker != 0;
        ink_row.reset(new unsigned char[static_cast<std::size_t>(width) * 4]);
    }
}

jpeg_in::~jpeg_in() {
    // Finishing a decompression that lacks rows is itself an error, so an
    // unfinished one is abandoned instead.
    const bool complete = !failed && lines_read >= static_cast<unsigned long>(height);
    if (!complete || !finish_decoding(&decoder)) jpeg_abort_decompress(&decoder);
    jpeg_destroy_decompress(&decoder);
}

void jpeg_in::read_pixel_lines(unsigned char* data, unsigned long rows) {
    if (rows == 0) return;
    const unsigned long pixels = static_cast<unsigned long>(width);
    if (!ink_row) {
        decode(data, rows, pixels * static_cast<unsigned long>(channel_count));
    } else {
        // CMYK rows are decoded one at a time into the ink buffer, then converted.
        for (unsigned long i = 0; i < rows; ++i) {
            decode(ink_row.get(), 1, pixels * 4);
            ink_to_rgb(ink_row.get(), data + i * pixels * 3, pixels, inverted_ink);
        }
    }
    lines_read += rows;
}

void jpeg_in::decode(unsigned char* data, unsigned long rows, unsigned long row_bytes) {
    char text[JMSG_LENGTH_MAX];
    begin_call(scan_monitor);
    const Outcome outcome = decode_rows(&decoder, data, rows, row_bytes, text);
    end_call(scan_monitor);
    if (outcome != Outcome::done) {
        failed = true;
        throw Exceptions::Image_IO::MalformedImage(error_prefix + text);
    }
}

}  // namespace JPEG
}  // namespace Lumo
