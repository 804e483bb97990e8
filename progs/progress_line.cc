/*
 * Keeps a one-line progress display current on standard error. Updates and messages share the
 * `drawn` flag, which records whether the line is on screen, so erasing is a no-op when nothing
 * was drawn.
 */
#include "progs/progress_line.h"

#include <cstdio>
#include <iostream>

ProgressLine::ProgressLine(std::size_t total_images, bool show)
    : total(total_images), shown(show), start(std::chrono::steady_clock::now()) {}

ProgressLine::~ProgressLine() { erase(); }

void ProgressLine::update(std::size_t done_images) {
    done = done_images;
    if (!shown) return;
    const auto now = std::chrono::steady_clock::now();
    // The first draw and the one that reaches the total skip the 100 ms limit, so the final count
    // is shown.
    if (drawn && done < total && now - last_drawn < std::chrono::milliseconds(100)) return;
    last_drawn = now;
    draw();
}

void ProgressLine::print(const std::string& line) {
    erase();
    std::cerr << line << '\n';
    // Redraws at once, outside the time limit, with the last recorded count.
    if (shown) draw();
}

void ProgressLine::draw() {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    char text[96];
    std::snprintf(text, sizeof text, "\r%zu/%zu images, %.1f images/s", done, total,
                  seconds > 0 ? done / seconds : 0.0);
    // Erase to the end of the line: the new text may be shorter.
    std::cerr << text << "\33[K" << std::flush;
    drawn = true;
}

void ProgressLine::erase() {
    if (!drawn) return;
    std::cerr << "\r\33[K" << std::flush;
    drawn = false;
}
