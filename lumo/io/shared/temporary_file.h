// An unnamed temporary file for a writer that cannot code straight to its
// output: made in $TMPDIR (or /tmp without it, where the user keeps room for
// large files) and removed from its directory at once, so nothing is left
// behind however the process ends.
#pragma once

#include <cstdio>
#include <memory>

namespace Lumo {

struct file_closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using unique_file = std::unique_ptr<std::FILE, file_closer>;

// Open for reading and writing; null with errno set when it cannot be made.
// `prefix` begins its short-lived name ("lumo-tiff").
unique_file open_temporary_file(const char* prefix);

}  // namespace Lumo
