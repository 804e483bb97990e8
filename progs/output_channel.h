#pragma once

#include <cerrno>
#include <cstring>
#include <fstream>
#include <streambuf>
#include <string>

#include "lumo/exceptions.h"

// Everything the tool writes passes through here on its way to standard
// output or to the named file. The file is created (or truncated) only when
// the first block is handed on, or when the run ends, so that a writer that
// refuses the image before writing anything, as the JPEG writer does beyond
// libjpeg's size limit, leaves an existing file alone. The system error of the
// first failed write is kept for the report, since later calls change errno.
class output_channel : public std::streambuf {
public:
    // Standard output.
    explicit output_channel(std::streambuf* standard_output) : target(standard_output) { reset_buffer(); }
    // The named file.
    explicit output_channel(const std::string& file_name) : name(file_name), target(nullptr) { reset_buffer(); }

    // Hands on what is buffered, closes the file (creating it if nothing was
    // written) and throws for any failure on the way.
    void finish() {
        const bool written = flush_buffer() && forward_sync();
        if (!name.empty() && file.is_open()) {
            errno = 0;
            if (file.close() == nullptr) note_failure();
        }
        if (open_errno != 0) throw Lumo::Exceptions::Image_IO::OpenError(name, "for writing", open_errno);
        if (!written || write_errno != 0) {
            const std::string shown = name.empty() ? std::string("standard output") : name;
            throw Lumo::Exceptions::Image_IO::WriteError(shown + ": " + std::strerror(write_errno ? write_errno : EIO));
        }
    }

protected:
    int_type overflow(int_type c) override {
        if (!flush_buffer()) return traits_type::eof();
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
        return c;
    }

    // Blocks larger than the buffer go straight on.
    std::streamsize xsputn(const char* data, std::streamsize count) override {
        if (count <= epptr() - pptr()) {
            std::memcpy(pptr(), data, static_cast<std::size_t>(count));
            pbump(static_cast<int>(count));
            return count;
        }
        if (!flush_buffer()) return 0;
        if (count < static_cast<std::streamsize>(sizeof buffer)) return xsputn(data, count);
        return forward(data, count) ? count : 0;
    }

    int sync() override { return flush_buffer() && forward_sync() ? 0 : -1; }

private:
    void reset_buffer() { setp(buffer, buffer + sizeof buffer); }

    bool flush_buffer() {
        const std::streamsize pending = pptr() - pbase();
        reset_buffer();
        return pending == 0 || forward(buffer, pending);
    }

    bool ready() {
        if (target != nullptr) return true;
        if (open_errno != 0) return false;
        errno = 0;
        if (file.open(name, std::ios::out | std::ios::binary | std::ios::trunc) == nullptr) {
            open_errno = errno ? errno : EIO;
            return false;
        }
        target = &file;
        return true;
    }

    bool forward(const char* data, std::streamsize count) {
        if (write_errno != 0 || !ready()) return false;
        errno = 0;
        if (target->sputn(data, count) == count) return true;
        note_failure();
        return false;
    }

    bool forward_sync() {
        if (write_errno != 0) return false;
        if (!ready()) return false;
        errno = 0;
        if (target->pubsync() == 0) return true;
        note_failure();
        return false;
    }

    void note_failure() {
        if (write_errno == 0) write_errno = errno ? errno : EIO;
    }

    std::string name;
    std::streambuf* target;
    std::filebuf file;
    int open_errno = 0;
    int write_errno = 0;
    char buffer[65536];
};
