// The first bytes of an input, looked at before any reader takes them. A
// file or a string holds them in its stream buffer, where they are copied
// without being taken. A pipe may not: its first read can return fewer, and
// a stream buffer puts back only what it still holds. There they are taken,
// and the reader is given a stream that replays them before the rest.
#pragma once

#include <cstddef>
#include <istream>
#include <memory>
#include <streambuf>
#include <vector>

namespace Lumo {

// Hands out `head`, then the rest of `source` straight from the source's own
// buffer, never reading ahead of what it hands out: once it is destroyed,
// `source` stands just after the last byte taken. A seek goes to `source`
// (and, when it succeeds, drops what is left of `head`).
class replay_buffer : public std::streambuf {
public:
    replay_buffer(std::streambuf& source, std::vector<char> head);
    ~replay_buffer() override;
    replay_buffer(const replay_buffer&) = delete;
    replay_buffer& operator=(const replay_buffer&) = delete;

protected:
    int_type underflow() override;
    int_type uflow() override;
    std::streamsize xsgetn(char* to, std::streamsize count) override;
    std::streamsize showmanyc() override;
    int_type pbackfail(int_type c) override;
    pos_type seekoff(off_type offset, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override;

private:
    // Leaves the get area: the head is dropped, or the source is told how
    // far its buffered bytes were read.
    void settle();
    // Makes the bytes the source holds the get area; false when it holds none.
    bool mirror_source();

    std::streambuf& source;
    std::vector<char> head;
    bool in_head;
};

// An input stream over a replay_buffer of its own.
class replay_stream : public std::istream {
public:
    replay_stream(std::streambuf& source, std::vector<char> head);

private:
    replay_buffer buffer;
};

struct stream_head {
    std::vector<unsigned char> bytes;
    // The stream a reader must read instead of the input, when the head had
    // to be taken from it; null when the input still holds it.
    std::unique_ptr<replay_stream> replay;
};

// Up to `count` bytes from `in`'s position, fewer only at its end. `in` is
// good and has a byte to come (peek() has said so).
stream_head read_stream_head(std::istream& in, std::size_t count);

}  // namespace Lumo
