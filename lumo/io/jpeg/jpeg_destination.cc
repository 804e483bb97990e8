/*
 * Compressed bytes gather in the manager's own buffer, and the callbacks libjpeg makes pass them
 * to the sink. The install call needs the encoder's memory pools, so it follows
 * jpeg_create_compress and precedes jpeg_start_compress, which triggers the first callback.
 */
#include "lumo/io/jpeg/jpeg_destination.h"

#include <new>
#include <type_traits>

namespace Lumo {
namespace JPEG {

static_assert(std::is_standard_layout<jpeg_ostream_dest>::value, "libjpeg sees the manager as its first member");

namespace {

jpeg_ostream_dest* destination_of(j_compress_ptr encoder) {
    return reinterpret_cast<jpeg_ostream_dest*>(encoder->dest);
}

}  // namespace

void jpeg_ostream_dest::install(j_compress_ptr encoder, ostream_sink& sink) {
    void* memory = encoder->mem->alloc_small(reinterpret_cast<j_common_ptr>(encoder), JPOOL_PERMANENT,
                                             sizeof(jpeg_ostream_dest));
    // The pool frees this memory without running a destructor, so members must not need one.
    jpeg_ostream_dest* destination = new (memory) jpeg_ostream_dest;
    destination->manager.init_destination = s_init_destination;
    destination->manager.empty_output_buffer = s_empty_output_buffer;
    destination->manager.term_destination = s_term_destination;
    destination->sink = &sink;
    encoder->dest = &destination->manager;
}

void jpeg_ostream_dest::s_init_destination(j_compress_ptr encoder) {
    jpeg_ostream_dest* destination = destination_of(encoder);
    destination->manager.next_output_byte = destination->buffer;
    destination->manager.free_in_buffer = buffer_size;
}

boolean jpeg_ostream_dest::s_empty_output_buffer(j_compress_ptr encoder) {
    // libjpeg calls this with the buffer full, whatever free_in_buffer says.
    jpeg_ostream_dest* destination = destination_of(encoder);
    destination->sink->put(destination->buffer, buffer_size);
    // libjpeg resumes writing at next_output_byte, so both fields must be rewound before
    // returning.
    s_init_destination(encoder);
    // FALSE would ask libjpeg to suspend, which the encoder's row loop does not handle.
    return TRUE;
}

void jpeg_ostream_dest::s_term_destination(j_compress_ptr encoder) {
    jpeg_ostream_dest* destination = destination_of(encoder);
    // With 262000 bytes still free, 144 are handed on.
    destination->sink->put(destination->buffer, buffer_size - destination->manager.free_in_buffer);
}

}  // namespace JPEG
}  // namespace Lumo
