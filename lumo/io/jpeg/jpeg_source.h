// libjpeg source manager that pulls the compressed data from a std::istream.
//
// Each refill takes up to 8192 bytes; an 0xFF byte always comes with the
// byte after it, so a marker is never split between refills and a refill may
// hold 8193 bytes. A refill ends right after an 0xFF 0xD9 (end of image)
// pair, so the stream is left just after the image when libjpeg reads no
// further. When the stream ends, libjpeg is handed an end-of-image marker
// instead of an error, so data cut short decodes as far as it goes, with
// libjpeg's warning that the data ended early.
#pragma once

#include <cstddef>
#include <cstdio>
#include <istream>

#include <jpeglib.h>

namespace Lumo {
namespace JPEG {

struct jpeg_istream_src {
    static constexpr std::size_t refill_size = 8192;

    jpeg_source_mgr manager;  // first, so that the decoder's src points at the whole object
    std::istream* stream;
    bool at_end;  // the stream has ended: every refill supplies an end-of-image marker
    unsigned long long bytes_read;  // compressed bytes taken from the stream so far
    JOCTET buffer[refill_size + 1];

    // Allocates the manager from the decoder's permanent pool (freed with the
    // decoder) and makes it the decoder's source. May raise a libjpeg error,
    // so it runs under a recovery point.
    static void install(j_decompress_ptr decoder, std::istream& in);

    // Whether the data at the decoder's position is a marker (or the end of
    // the data) rather than entropy-coded bytes; refills first if need be.
    static bool at_marker(j_decompress_ptr decoder);

    static void s_init_src(j_decompress_ptr decoder);
    static boolean s_fill_input_buffer(j_decompress_ptr decoder);
    static void s_skip_input_data(j_decompress_ptr decoder, long count);
    static void s_term_source(j_decompress_ptr decoder);

    // One refill into buffer; the number of bytes gathered (0 only at the end).
    std::size_t gather();
    // Takes the byte after an 0xFF just stored; true when the refill must stop.
    bool take_partner(std::streambuf& source, std::size_t& count);
    void reach_end();
};

}  // namespace JPEG
}  // namespace Lumo
