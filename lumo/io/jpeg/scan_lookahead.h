// The scans of a JPEG file counted before libjpeg reads any of them. libjpeg
// reads every scan of a progressive file (or of one with a scan per
// component) before its first row, so the work that a file of many scans
// certainly takes shows here, before the first of them is paid for.
#pragma once

#include <cstdint>
#include <istream>

#include "lumo/io/shared/jpeg_stream_work.h"

namespace Lumo {
namespace JPEG {

// The work of the JPEG at the stream's position, into `work`, when libjpeg
// reads all its scans before its first row and the stream can seek, with
// `bytes` bytes left (at most 64 MB); false otherwise. The stream is left
// where it was.
bool count_scans_ahead(std::istream& in, std::uint64_t bytes, jpeg_stream_work& work);

}  // namespace JPEG
}  // namespace Lumo
