// The progress of a run of many images, on one line of a terminal: how many
// are done of how many, and how many a second. Messages are printed above
// it; it is erased when the run ends.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

class ProgressLine {
public:
    // Shows nothing unless `shown`.
    ProgressLine(std::size_t total, bool shown);
    ~ProgressLine();

    // Redraws the line, at most ten times a second.
    void update(std::size_t done);
    // Prints one line of standard error above the progress line.
    void print(const std::string& line);

private:
    void draw();
    void erase();

    std::size_t total, done = 0;
    bool shown, drawn = false;
    std::chrono::steady_clock::time_point start, last_drawn;
};
