// Which size limits a reader applies. Most readers fill one whole image,
// whose size must fit its int arithmetic; a reader opened for the band
// pipeline holds a few rows at a time, so only its rows need to fit, and
// images of more than 2^31 pixels are legitimate. Limits that guard against
// hostile files (work and data per pixel, memory) stay either way.
#pragma once

namespace Lumo {

// False while a BandReading lives on this thread.
bool whole_image_reading();

// Readers opened on this thread while it lives are read band by band.
class BandReading {
public:
    BandReading();
    ~BandReading();
    BandReading(const BandReading&) = delete;
    BandReading& operator=(const BandReading&) = delete;

private:
    bool outer;
};

}  // namespace Lumo
