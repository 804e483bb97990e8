// The temporary files that outputs are written to before they replace their
// targets, and their removal when the run is interrupted. SIGINT, SIGTERM
// and SIGHUP are taken by a thread of their own: it removes every
// temporary file still open, then lets the signal end the process as it
// would have. The lock it takes is held from then on, so no temporary file
// is made, renamed or forgotten after the removal.
#pragma once

#include <string>

namespace temporary_files {

// Blocks the signals above in the calling thread, and so in every thread it
// starts afterwards, and starts the thread that waits for them. Called once,
// before any other thread is started; without it nothing is removed on a
// signal.
void watch_for_interruption();

// Creates a new file, readable and writable by its owner only, named
// `name_template` with its last six characters (XXXXXX) replaced, and
// records it. Returns the open descriptor, or -1 with errno set.
int create(std::string& name_template);

// Opens a new file without a name in `directory` (empty: the current one),
// readable and writable by its owner only, where the file system can make
// one and this process can later give it a name; -1 otherwise. Nothing is
// recorded: the file vanishes with its descriptor, even on SIGKILL.
int create_unnamed(const std::string& directory);

// Gives the unnamed file of `fd` a name beside `target` and renames it over
// `target`, so that the target is replaced at once. False with errno set
// when either step fails; no new name is left behind then.
bool link_over(int fd, const std::string& target);

// Renames the recorded file over `target` and forgets it. False with errno
// set when rename fails; the file is then still recorded.
bool rename_over(const std::string& name, const std::string& target);

// Removes the recorded file and forgets it.
void remove(const std::string& name);

}  // namespace temporary_files
