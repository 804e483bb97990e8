#include "lumo/io/jpeg/jpeg_decoder.h"

#include <algorithm>
#include <csetjmp>
#include <string>

#include <jerror.h>
// The entropy decoder's interface, through which arithmetic-coded MCUs are
// counted as they are decoded.
#include <jpegint.h>

#include "lumo/exceptions.h"
#include "lumo/io/jpeg/arithmetic_decisions.h"
#include "lumo/io/jpeg/ink_conversion.h"
#include "lumo/io/jpeg/jpeg_error.h"
#include "lumo/io/jpeg/jpeg_source.h"
#include "lumo/io/jpeg/scan_lookahead.h"
#include "lumo/io/shared/decode_budget.h"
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

work_monitor& monitor_of(j_decompress_ptr decoder) { return *reinterpret_cast<work_monitor*>(decoder->progress); }

// Counts the scan about to be decoded or being decoded: on its first call,
// the set-up and the work of a row of blocks, from the scan's header, and
// for arithmetic coding what a bad code may cost in each restart interval;
// later, the rows up to and including the one about to be decoded.
void charge_scan(j_decompress_ptr decoder, work_monitor& monitor) {
    if (decoder->input_scan_number == 0 || decoder->total_iMCU_rows == 0) return;
    if (decoder->input_scan_number != monitor.counted_scan) {
        monitor.counted_scan = decoder->input_scan_number;
        monitor.scan_rows_charged = 0;
        // Interleaved scans visit the padding blocks of their MCUs too.
        const std::uint64_t mcus = static_cast<std::uint64_t>(decoder->MCUs_per_row) * decoder->MCU_rows_in_scan;
        const std::uint64_t work = scan_work_ns(mcus * decoder->blocks_in_MCU, decoder->Ss, decoder->Se,
                                                decoder->Ah != 0, decoder->arith_code != 0);
        monitor.charged_ns += scan_ns;
        monitor.scan_row_ns = (work - scan_ns + decoder->total_iMCU_rows - 1) / decoder->total_iMCU_rows;
        if (decoder->arith_code) {
            const std::uint64_t intervals =
                decoder->restart_interval == 0 ? 1 : (mcus + decoder->restart_interval - 1) / decoder->restart_interval;
            monitor.decisions += intervals * arithmetic_bad_code_decisions;
        }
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

std::uint64_t counted_ns(j_decompress_ptr decoder, const work_monitor& monitor, unsigned long long bytes) {
    return monitor.charged_ns + decision_ns(monitor.decisions) + data_ns(bytes, decoder->arith_code != 0);
}

// Refuses the file once the work counted passes what the data read so far
// allows.
void check_budget(j_decompress_ptr decoder, const work_monitor& monitor) {
    const unsigned long long bytes = bytes_read(decoder);
    if (counted_ns(decoder, monitor, bytes) <= allowed_ns(bytes, monitor.allowance_scale)) return;
    char where[JMSG_STR_PARM_MAX];
    if (decoder->output_scanline > 0)
        std::snprintf(where, sizeof where, "the %llu bytes read allow (at row %u of %u)", bytes,
                      decoder->output_scanline, decoder->output_height);
    else
        std::snprintf(where, sizeof where, "the %llu bytes read allow (at scan %d)", bytes,
                      decoder->input_scan_number);
    raise_refusal(reinterpret_cast<j_common_ptr>(decoder), TOO_MUCH_WORK, where);
}

// A file whose size is known is refused before its first row when even
// that size could not allow the work still to come that is certain: every
// output row and the block visits of the rest of the scan begun (the work of
// further scans and of decisions only adds to it). So a file that declares
// more pixels than its size can pay for costs nothing to refuse, and a
// caller that writes rows as they come does not spend as much again on the
// rows decoded before a later refusal.
void check_forecast(j_decompress_ptr decoder, work_monitor& monitor) {
    if (monitor.stream_bytes == 0) return;
    std::uint64_t rest_of_scan = 0;
    if (decoder->global_state != DSTATE_READY) {  // the first scan is set up
        charge_scan(decoder, monitor);
        if (decoder->total_iMCU_rows > monitor.scan_rows_charged)
            rest_of_scan = (decoder->total_iMCU_rows - monitor.scan_rows_charged) * monitor.scan_row_ns;
    }
    const std::uint64_t rows = decoder->output_height - monitor.output_rows_charged;
    // The data counted is what was read so far, so that whatever the file
    // holds after the image, a refusal here is one the rows would come to.
    const std::uint64_t forecast = counted_ns(decoder, monitor, bytes_read(decoder)) + rest_of_scan +
                                   pixel_work_ns(rows * decoder->output_width, decoder->num_components);
    if (forecast <= allowed_ns(monitor.stream_bytes, monitor.allowance_scale)) return;
    char where[JMSG_STR_PARM_MAX];
    std::snprintf(where, sizeof where, "the %llu bytes of the file allow (before row 1 of %u)",
                  static_cast<unsigned long long>(monitor.stream_bytes), decoder->output_height);
    raise_refusal(reinterpret_cast<j_common_ptr>(decoder), TOO_MUCH_WORK, where);
}

constexpr std::uint64_t decisions_between_checks = 4096;

// The arithmetic decoder's MCU decoding, counted: the decisions of its
// blocks' AC coefficients, as the coefficients show them. Runs inside
// libjpeg's call, whose recovery point a refusal jumps to.
boolean count_decisions(j_decompress_ptr decoder, JBLOCKROW* blocks) {
    work_monitor& monitor = monitor_of(decoder);
    const boolean decoded = monitor.decode_mcu(decoder, blocks);
    if (decoder->Se == 0) return decoded;  // DC scans are counted from their header
    const scan_band band{decoder->Ss, decoder->Se, decoder->Ah, decoder->Al};
    for (int b = 0; b < decoder->blocks_in_MCU; ++b) monitor.decisions += ac_decisions(blocks[b][0], band);
    // Checked every few thousand decisions: a small part of the budget.
    if (monitor.decisions - monitor.decisions_checked >= decisions_between_checks) {
        monitor.decisions_checked = monitor.decisions;
        check_budget(decoder, monitor);
    }
    return decoded;
}

// libjpeg sets the MCU decoding of each scan as the scan starts, and calls
// the progress monitor between that and the first MCU, so the monitor puts
// count_decisions in its place then.
void count_arithmetic_decisions(j_decompress_ptr decoder, work_monitor& monitor) {
    if (!decoder->arith_code || decoder->entropy == nullptr) return;
    jpeg_entropy_decoder& entropy = *decoder->entropy;
    if (entropy.decode_mcu == count_decisions) return;
    monitor.decode_mcu = entropy.decode_mcu;
    entropy.decode_mcu = count_decisions;
}

// libjpeg's progress monitor.
void check_work(j_common_ptr object) {
    j_decompress_ptr decoder = reinterpret_cast<j_decompress_ptr>(object);
    work_monitor& monitor = monitor_of(decoder);
    if (decoder->input_scan_number > max_scans) raise_refusal(object, TOO_MANY_SCANS, max_scans);
    count_arithmetic_decisions(decoder, monitor);
    charge_scan(decoder, monitor);
    charge_output(decoder, monitor, std::min(decoder->output_scanline + 1, decoder->output_height));
    check_budget(decoder, monitor);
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

Outcome start_decoding(j_decompress_ptr decoder, work_monitor* monitor, std::istream* in, char* text) {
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
    decoder->progress = &monitor->manager;
    jpeg_istream_src::install(decoder, *in);
    jpeg_read_header(decoder, TRUE);
    // Data cut short still decodes as far as it goes, but a Huffman-coded
    // file that ends, or goes on to another marker, right after the first
    // scan's header describes no pixels at all: every block takes at least a
    // bit. (An arithmetic coder may end a scan without data.)
    if (!decoder->arith_code && jpeg_istream_src::at_marker(decoder))
        raise_refusal(reinterpret_cast<j_common_ptr>(decoder), NO_SCAN_DATA);
    jpeg_calc_output_dimensions(decoder);
    const bool ink = decoder->out_color_space == JCS_CMYK && decoder->out_color_components == 4;
    if (decoder->out_color_components != 1 && decoder->out_color_components != 3 && !ink) {
        std::snprintf(text, JMSG_LENGTH_MAX, "%s colour space (%d channels)",
                      colour_space_name(decoder->jpeg_color_space), decoder->out_color_components);
        decoder->client_data = nullptr;
        return Outcome::unsupported_colour;
    }
    // Before libjpeg allocates anything for the image or reads any scan.
    check_forecast(decoder, *monitor);
    jpeg_start_decompress(decoder);
    // Files of several scans are read whole by now: the output rows can all
    // be counted while nothing has been allocated for them yet.
    if (jpeg_input_complete(decoder)) {
        charge_output(decoder, *monitor, decoder->output_height);
        check_budget(decoder, *monitor);
    } else {
        count_arithmetic_decisions(decoder, *monitor);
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

// A file whose scans libjpeg reads before its first row is refused before
// any of them when its size cannot allow the work they and its pixels
// certainly take, or when it has too many: as it would be as they are read.
void refuse_scans_ahead(std::istream& in, unsigned long long stream_bytes, unsigned allowance_scale) {
    jpeg_stream_work work;
    if (!count_scans_ahead(in, stream_bytes, work)) return;
    char text[JMSG_LENGTH_MAX];
    if (work.ns > allowed_ns(stream_bytes, allowance_scale))
        std::snprintf(text, sizeof text, "Decoding needs more work than the %llu bytes of the file allow (%d scans)",
                      stream_bytes, work.scans);
    else if (work.scans > max_scans)
        std::snprintf(text, sizeof text, "Too many scans (more than %d)", max_scans);
    else
        return;
    throw Exceptions::Image_IO::MalformedImage(error_prefix + text);
}

}  // namespace

jpeg_in::jpeg_in(std::istream& in, const ReadLimits& limits)
    : width(0), height(0), channel_count(0), decoder(), error_manager(), stream(in), scan_monitor(), lines_read(0),
      inverted_ink(false), failed(false) {
    decoder.err = init_error_manager(error_manager);
    unsigned long long stream_bytes = 0;
    if (!stream_bytes_left(stream, stream_bytes)) stream_bytes = 0;
    scan_monitor.stream_bytes = stream_bytes;
    scan_monitor.allowance_scale = limits.allowance_scale;
    refuse_scans_ahead(stream, stream_bytes, limits.allowance_scale);
    char text[JMSG_LENGTH_MAX];
    const Outcome outcome = start_decoding(&decoder, &scan_monitor, &stream, text);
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
    const Outcome outcome = decode_rows(&decoder, data, rows, row_bytes, text);
    if (outcome != Outcome::done) {
        failed = true;
        throw Exceptions::Image_IO::MalformedImage(error_prefix + text);
    }
}

}  // namespace JPEG
}  // namespace Lumo
