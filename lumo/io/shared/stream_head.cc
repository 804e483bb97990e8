#include "lumo/io/shared/stream_head.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

namespace Lumo {

namespace {

using traits = std::char_traits<char>;

// std::streambuf shows its get area only to derived classes. Pointers to
// those members, formed inside a derived class, reach the get area of any
// stream buffer, so its buffered bytes can be seen without being taken.
struct get_area : std::streambuf {
    static char* next(std::streambuf& b) { return (b.*&get_area::gptr)(); }
    static char* end(std::streambuf& b) { return (b.*&get_area::egptr)(); }
    static void advance(std::streambuf& b, std::ptrdiff_t count) {
        for (; count > INT_MAX; count -= INT_MAX) (b.*&get_area::gbump)(INT_MAX);
        (b.*&get_area::gbump)(static_cast<int>(count));
    }
};

const std::streambuf::pos_type no_position(std::streambuf::off_type(-1));

}  // namespace

replay_buffer::replay_buffer(std::streambuf& source_, std::vector<char> head_)
    : source(source_), head(std::move(head_)), in_head(!head.empty()) {
    if (in_head) setg(head.data(), head.data(), head.data() + head.size());
}

replay_buffer::~replay_buffer() { settle(); }

void replay_buffer::settle() {
    if (!in_head && eback() != nullptr) get_area::advance(source, gptr() - eback());
    in_head = false;
    setg(nullptr, nullptr, nullptr);
}

bool replay_buffer::mirror_source() {
    char* const next = get_area::next(source);
    char* const end = get_area::end(source);
    if (next == end) return false;
    setg(next, next, end);
    return true;
}

replay_buffer::int_type replay_buffer::underflow() {
    if (gptr() < egptr()) return traits::to_int_type(*gptr());
    settle();
    // Fills the source's buffer, or for an unbuffered source gives the byte.
    const int_type c = source.sgetc();
    if (traits::eq_int_type(c, traits::eof())) return c;
    return mirror_source() ? traits::to_int_type(*gptr()) : c;
}

replay_buffer::int_type replay_buffer::uflow() {
    const int_type c = underflow();
    if (traits::eq_int_type(c, traits::eof())) return c;
    if (gptr() < egptr()) {
        gbump(1);
        return c;
    }
    return source.sbumpc();
}

std::streamsize replay_buffer::xsgetn(char* to, std::streamsize count) {
    const std::streamsize held = std::min<std::streamsize>(count, egptr() - gptr());
    if (held > 0) {
        std::memcpy(to, gptr(), static_cast<std::size_t>(held));
        gbump(static_cast<int>(held));
    }
    if (held == count) return count;
    settle();
    return held + source.sgetn(to + held, count - held);
}

std::streamsize replay_buffer::showmanyc() {
    if (gptr() < egptr()) return egptr() - gptr();
    settle();
    return source.in_avail();
}

replay_buffer::int_type replay_buffer::pbackfail(int_type c) {
    if (in_head) return traits::eof();  // before the first byte
    settle();
    return traits::eq_int_type(c, traits::eof()) ? source.sungetc() : source.sputbackc(traits::to_char_type(c));
}

replay_buffer::pos_type replay_buffer::seekoff(off_type offset, std::ios_base::seekdir dir,
                                               std::ios_base::openmode which) {
    if (!in_head) {
        settle();
        return source.pubseekoff(offset, dir, which);
    }
    // The source stands after the whole head; the bytes left of it come first.
    const off_type left = egptr() - gptr();
    if (dir == std::ios_base::cur && offset == 0) {
        const pos_type here = source.pubseekoff(0, std::ios_base::cur, which);
        return here == no_position ? here : pos_type(off_type(here) - left);
    }
    const pos_type to = source.pubseekoff(dir == std::ios_base::cur ? offset - left : offset, dir, which);
    // A source that cannot seek (a pipe) keeps the head for what is read next.
    if (to != no_position) settle();
    return to;
}

replay_buffer::pos_type replay_buffer::seekpos(pos_type position, std::ios_base::openmode which) {
    if (!in_head) settle();
    const pos_type to = source.pubseekpos(position, which);
    if (to != no_position) settle();
    return to;
}

replay_stream::replay_stream(std::streambuf& source, std::vector<char> head)
    : std::istream(nullptr), buffer(source, std::move(head)) {
    rdbuf(&buffer);
}

stream_head read_stream_head(std::istream& in, std::size_t count) {
    stream_head head;
    std::streambuf& buffer = *in.rdbuf();
    const char* const next = get_area::next(buffer);
    const char* const end = get_area::end(buffer);
    if (static_cast<std::size_t>(end - next) >= count) {
        head.bytes.assign(next, next + count);
        return head;
    }
    // The buffer holds fewer: take them, then go back if the input can seek.
    const std::streambuf::pos_type start = buffer.pubseekoff(0, std::ios_base::cur, std::ios_base::in);
    std::vector<char> taken(count);
    taken.resize(static_cast<std::size_t>(buffer.sgetn(taken.data(), static_cast<std::streamsize>(count))));
    head.bytes.assign(taken.begin(), taken.end());
    if (start != no_position && buffer.pubseekpos(start, std::ios_base::in) == start) return head;
    head.replay.reset(new replay_stream(buffer, std::move(taken)));
    return head;
}

}  // namespace Lumo
