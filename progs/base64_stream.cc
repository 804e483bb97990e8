/*
 * Turns bytes into base64 text in groups of three: whole groups go out through a reused text
 * buffer, and one or two left over wait in pending for the next write or finish(). No put area is
 * set, so single characters arrive through overflow and join blocks in xsputn.
 */
#include "progs/base64_stream.h"

#include <algorithm>

namespace {

const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// 48 KiB of input to 64 KiB of text per write.
constexpr std::size_t chunk_bytes = 3 * 16384;

}  // namespace

Base64Stream::Base64Stream(std::ostream& out) : out(out), text(chunk_bytes / 3 * 4) {}

std::size_t Base64Stream::encode_groups(const unsigned char* bytes, std::size_t count) {
    const std::size_t whole = count / 3 * 3;
    for (std::size_t at = 0; at < whole; at += chunk_bytes) {
        const std::size_t end = std::min(whole, at + chunk_bytes);
        char* p = text.data();
        for (std::size_t i = at; i < end; i += 3) {
            // Bytes 1, 2, 3 make 0x010203, whose six-bit parts 0, 16, 8 and 3 give "AQID".
            const unsigned value = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
            *p++ = digits[value >> 18];
            *p++ = digits[value >> 12 & 63];
            *p++ = digits[value >> 6 & 63];
            *p++ = digits[value & 63];
        }
        out.write(text.data(), p - text.data());
    }
    return whole;
}

std::streamsize Base64Stream::xsputn(const char* data, std::streamsize count) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(data);
    std::size_t left = static_cast<std::size_t>(count);
    // Completes the group begun by the last call.
    while (pending_count > 0 && left > 0) {
        pending[pending_count++] = *bytes++;
        --left;
        // encode_groups returns the 3 bytes it took, so the count goes back to 0.
        if (pending_count == 3) pending_count = 3 - encode_groups(pending, 3);
    }
    const std::size_t done = encode_groups(bytes, left);
    // At most two bytes remain; if pending is still incomplete from above, left is 0 and nothing
    // is added.
    for (std::size_t i = done; i < left; ++i) pending[pending_count++] = bytes[i];
    return count;
}

Base64Stream::int_type Base64Stream::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    xsputn(&byte, 1);
    return c;
}

void Base64Stream::finish() {
    if (pending_count == 0) return;
    const bool two = pending_count == 2;
    // A missing byte counts as zero: a lone 255 gives parts 63 and 48, hence "/w==".
    const unsigned value = pending[0] << 16 | (two ? pending[1] << 8 : 0);
    const char last[4] = {digits[value >> 18], digits[value >> 12 & 63], two ? digits[value >> 6 & 63] : '=', '='};
    out.write(last, 4);
    pending_count = 0;
}
