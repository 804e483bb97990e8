/*
 * Keeps one flag per thread, set for the lifetime of a scope object.
 */
#include "lumo/io/shared/reader_limits.h"

namespace Lumo {

namespace {
thread_local bool band_reading = false;
}  // namespace

bool whole_image_reading() { return !band_reading; }

BandReading::BandReading() : outer(band_reading) { band_reading = true; }
// Restoring the saved value leaves the flag set when a nested scope ends.
BandReading::~BandReading() { band_reading = outer; }

}  // namespace Lumo
