#include "lumo/io/jpeg/jpeg_source.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <streambuf>
#include <type_traits>

#include <jerror.h>

namespace Lumo {
namespace JPEG {

static_assert(std::is_standard_layout<jpeg_istream_src>::value, "libjpeg sees the manager as its first member");

namespace {

using traits = std::char_traits<char>;

// std::streambuf shows its get area only to derived classes. Pointers to
// those members, formed inside a derived class, reach the get area of any
// stream buffer, so whole runs of buffered bytes can be scanned and copied.
struct get_area : std::streambuf {
    static char* next(std::streambuf& b) { return (b.*&get_area::gptr)(); }
    static char* end(std::streambuf& b) { return (b.*&get_area::egptr)(); }
    static void advance(std::streambuf& b, int count) { (b.*&get_area::gbump)(count); }
};

jpeg_istream_src* source_of(j_decompress_ptr decoder) {
    return reinterpret_cast<jpeg_istream_src*>(decoder->src);
}

// Marks the stream bad without letting its exception mask throw into libjpeg.
void mark_bad(std::istream& stream) {
    try {
        stream.setstate(std::ios::badbit);
    } catch (...) {
    }
}

}  // namespace

void jpeg_istream_src::install(j_decompress_ptr decoder, std::istream& in) {
    void* memory = decoder->mem->alloc_small(reinterpret_cast<j_common_ptr>(decoder), JPOOL_PERMANENT,
                                             sizeof(jpeg_istream_src));
    jpeg_istream_src* source = new (memory) jpeg_istream_src;
    source->manager.init_source = s_init_src;
    source->manager.fill_input_buffer = s_fill_input_buffer;
    source->manager.skip_input_data = s_skip_input_data;
    source->manager.resync_to_restart = jpeg_resync_to_restart;
    source->manager.term_source = s_term_source;
    source->manager.next_input_byte = source->buffer;
    source->manager.bytes_in_buffer = 0;
    source->stream = &in;
    source->at_end = false;
    source->bytes_read = 0;
    decoder->src = &source->manager;
}

bool jpeg_istream_src::at_marker(j_decompress_ptr decoder) {
    jpeg_source_mgr& manager = source_of(decoder)->manager;
    if (manager.bytes_in_buffer == 0) s_fill_input_buffer(decoder);
    // A refill keeps an 0xFF with the byte after it, so both are here; 0xFF
    // 0x00 is a stuffed data byte, any other pair a marker.
    return manager.next_input_byte[0] == 0xFF && (manager.bytes_in_buffer < 2 || manager.next_input_byte[1] != 0x00);
}

void jpeg_istream_src::s_init_src(j_decompress_ptr decoder) { source_of(decoder)->manager.bytes_in_buffer = 0; }

void jpeg_istream_src::reach_end() {
    at_end = true;
    try {
        stream->setstate(std::ios::eofbit);
    } catch (...) {
    }
}

bool jpeg_istream_src::take_partner(std::streambuf& source, std::size_t& count) {
    const int partner = source.sbumpc();
    if (traits::eq_int_type(partner, traits::eof())) {
        --count;  // a lone 0xFF at the very end carries nothing
        reach_end();
        return true;
    }
    buffer[count++] = static_cast<JOCTET>(partner);
    // Stop after an end-of-image pair so that nothing behind the image is
    // read. The data is not marked as ended: the pair may lie inside a
    // segment (the thumbnail of a camera file), and then libjpeg asks for more.
    return partner == 0xD9;
}

std::size_t jpeg_istream_src::gather() {
    std::size_t count = 0;
    std::streambuf* source = stream->rdbuf();
    if (source == nullptr || !stream->good()) {
        reach_end();
        return 0;
    }
    while (count < refill_size) {
        char* next = get_area::next(*source);
        char* end = get_area::end(*source);
        if (next == end) {
            // Nothing buffered: one byte through the stream buffer's own
            // refill (which fills the get area of a buffered stream again).
            const int byte = source->sbumpc();
            if (traits::eq_int_type(byte, traits::eof())) {
                reach_end();
                break;
            }
            buffer[count++] = static_cast<JOCTET>(byte);
            if (byte == 0xFF && take_partner(*source, count)) break;
            continue;
        }
        std::size_t run = std::min(static_cast<std::size_t>(end - next), refill_size - count);
        const char* marker = static_cast<const char*>(std::memchr(next, 0xFF, run));
        if (marker != nullptr) run = static_cast<std::size_t>(marker - next) + 1;
        std::memcpy(buffer + count, next, run);
        get_area::advance(*source, static_cast<int>(run));
        count += run;
        if (marker != nullptr && take_partner(*source, count)) break;
    }
    return count;
}

boolean jpeg_istream_src::s_fill_input_buffer(j_decompress_ptr decoder) {
    jpeg_istream_src* source = source_of(decoder);
    source->manager.next_input_byte = source->buffer;
    std::size_t count = 0;
    if (!source->at_end) {
        // Stream errors end the data; no exception may pass through libjpeg.
        try {
            count = source->gather();
        } catch (...) {
            source->at_end = true;
            mark_bad(*source->stream);
        }
    }
    source->bytes_read += count;
    if (count == 0) {
        // As libjpeg's own sources do: data that ends before its end-of-image
        // marker is damage the decoder goes past, so it is a warning.
        WARNMS(decoder, JWRN_JPEG_EOF);
        source->buffer[0] = 0xFF;
        source->buffer[1] = JPEG_EOI;
        count = 2;
    }
    source->manager.bytes_in_buffer = count;
    return TRUE;
}

void jpeg_istream_src::s_skip_input_data(j_decompress_ptr decoder, long count) {
    if (count <= 0) return;
    jpeg_istream_src* source = source_of(decoder);
    jpeg_source_mgr& manager = source->manager;
    if (static_cast<long>(manager.bytes_in_buffer) < count) {
        try {
            source->stream->ignore(count - static_cast<long>(manager.bytes_in_buffer));
            source->bytes_read += static_cast<unsigned long long>(source->stream->gcount());
        } catch (...) {
            source->at_end = true;
            mark_bad(*source->stream);
        }
        manager.bytes_in_buffer = 0;
    } else {
        manager.next_input_byte += count;
        manager.bytes_in_buffer -= static_cast<std::size_t>(count);
    }
}

void jpeg_istream_src::s_term_source(j_decompress_ptr) {}

}  // namespace JPEG
}  // namespace Lumo
