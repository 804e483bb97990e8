// An input that reads like a pipe: it cannot seek, and each read gives at
// most `chunk` bytes, as a pipe's writer may deliver them.
#pragma once

#include <algorithm>
#include <istream>
#include <streambuf>
#include <string>

namespace test_support {

class PipeInput : public std::streambuf {
public:
    explicit PipeInput(std::string bytes, std::size_t chunk = 4096) : data(std::move(bytes)), chunk(chunk) {}

    // Bytes not taken yet.
    std::string rest() const {
        const std::size_t taken = next + (gptr() != nullptr ? static_cast<std::size_t>(gptr() - eback()) : 0);
        return data.substr(std::min(data.size(), taken));
    }

protected:
    int_type underflow() override {
        if (gptr() != nullptr && gptr() < egptr()) return traits_type::to_int_type(*gptr());
        if (gptr() != nullptr) next += static_cast<std::size_t>(gptr() - eback());
        if (next >= data.size()) {
            setg(nullptr, nullptr, nullptr);
            return traits_type::eof();
        }
        char* start = &data[next];
        setg(start, start, start + std::min(chunk, data.size() - next));
        return traits_type::to_int_type(*gptr());
    }

private:
    std::string data;
    std::size_t chunk;
    std::size_t next = 0;
};

// An istream over a PipeInput.
class PipeStream : public std::istream {
public:
    explicit PipeStream(std::string bytes, std::size_t chunk = 4096)
        : std::istream(nullptr), input(std::move(bytes), chunk) {
        rdbuf(&input);
    }
    std::string rest() const { return input.rest(); }

private:
    PipeInput input;
};

}  // namespace test_support
