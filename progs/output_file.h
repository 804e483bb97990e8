// Where one result goes. Standard output (the empty name) and a name that is
// not a regular file (a terminal, a pipe, /dev/null) are written directly. A
// regular file, or a name that does not exist yet, is written to a temporary
// file in the same directory, which replaces it in commit() only after
// every byte is written and on disk: a run that fails or is interrupted
// leaves the old file, or none, and no temporary file. The temporary file
// has no name until commit() where the file system allows (O_TMPFILE), so
// not even SIGKILL leaves one; elsewhere it is a hidden name beside the
// target. The replacement keeps the permission bits (and, where allowed, the
// owner) of the file it replaces, less set-user-ID and set-group-ID; a
// symbolic link keeps pointing at the new file.
#pragma once

#include <streambuf>
#include <string>

class OutputFile : public std::streambuf {
public:
    // Throws OpenError when the output cannot be opened.
    explicit OutputFile(const std::string& name);
    // Removes the temporary file unless committed.
    ~OutputFile() override;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Hands on the last bytes and puts the file in place; throws WriteError
    // for the first failure on the way, also one of an earlier write.
    void commit();

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* data, std::streamsize count) override;
    int sync() override;

private:
    void open_replacement(const std::string& target);
    bool flush_buffer();
    bool write_out(const char* data, std::size_t count);
    [[noreturn]] void fail(int error_number);
    void discard();

    std::string shown;      // the name in messages
    std::string target;     // the file replaced, after following symbolic links
    std::string temporary;  // the named temporary file; empty when written directly or unnamed
    bool unnamed = false;   // fd is an unnamed temporary file
    int fd = -1;
    int write_errno = 0;
    bool committed = false;
    char buffer[65536];
};
