// libjpeg destination manager that hands the compressed data to an output
// stream in pieces of 262144 bytes, and the rest when compression ends.
#pragma once

#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include "lumo/io/shared/ostream_sink.h"

namespace Lumo {
namespace JPEG {

struct jpeg_ostream_dest {
    static constexpr std::size_t buffer_size = 262144;

    jpeg_destination_mgr manager;  // first, so that the encoder's dest points at the whole object
    ostream_sink* sink;  // owned by the encoder, which outlives libjpeg's pool
    JOCTET buffer[buffer_size];

    // Allocates the manager from the encoder's permanent pool (freed with the
    // encoder) and makes it the encoder's destination. May raise a libjpeg
    // error, so it runs under a recovery point.
    static void install(j_compress_ptr encoder, ostream_sink& sink);

    static void s_init_destination(j_compress_ptr encoder);
    static boolean s_empty_output_buffer(j_compress_ptr encoder);
    static void s_term_destination(j_compress_ptr encoder);
};

}  // namespace JPEG
}  // namespace Lumo
