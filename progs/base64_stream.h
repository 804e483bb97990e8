// A stream buffer that writes the bytes it is given to another stream as
// base64 text (RFC 4648, no line breaks), so that a file can be embedded as
// it is being made.
#pragma once

#include <cstddef>
#include <ostream>
#include <streambuf>
#include <vector>

class Base64Stream : public std::streambuf {
public:
    explicit Base64Stream(std::ostream& out);

    // Writes the last one or two bytes, padded with '='; nothing may follow.
    void finish();

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* data, std::streamsize count) override;

private:
    // Encodes whole groups of three bytes; returns how many bytes it took.
    std::size_t encode_groups(const unsigned char* bytes, std::size_t count);

    std::ostream& out;
    unsigned char pending[3] = {};
    std::size_t pending_count = 0;
    std::vector<char> text;
};
