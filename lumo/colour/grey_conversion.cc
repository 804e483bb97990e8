// Level choice and the portable kernel of the colour-to-grey row conversion.
#include "lumo/colour/grey_conversion.h"

#include "lumo/colour/grey_conversion_rows.h"
#include "lumo/pixel_conversion.h"

namespace Lumo {
namespace Internal {

namespace {

using RowKernel = void (*)(int, const unsigned char*, unsigned char*, unsigned long);

// The availability check comes before the switch because a vector kernel run on a processor
// without its instructions would stop the program with an illegal instruction.
RowKernel kernel_for(GreyLevel level) {
    if (!grey_level_available(level)) return colour_row_to_grey_scalar;
    switch (level) {
#ifdef LUMO_GREY_SIMD_X86
        case GreyLevel::Sse41: return colour_row_to_grey_sse41;
        case GreyLevel::Avx2: return colour_row_to_grey_avx2;
#endif
        default: return colour_row_to_grey_scalar;
    }
}

}  // namespace

// The pixel size serves only as the stride, so a fourth byte is stepped over unread. Pure red
// (255, 0, 0) weighs 76245 and gives 76.
void colour_row_to_grey_scalar(int bytes_per_pixel, const unsigned char* from, unsigned char* to,
                               unsigned long count) {
    for (unsigned long i = 0; i < count; ++i, from += bytes_per_pixel)
        to[i] = Pixel::Internal::grey_from_byte_rgb(from[0], from[1], from[2]);
}

bool grey_level_available(GreyLevel level) {
    switch (level) {
        case GreyLevel::Scalar: return true;
#ifdef LUMO_GREY_SIMD_X86
        // __builtin_cpu_supports reads data that __builtin_cpu_init fills in; the explicit call
        // covers a row converted during static initialisation, before the runtime has done so.
        case GreyLevel::Sse41: __builtin_cpu_init(); return __builtin_cpu_supports("sse4.1");
        // Also false when the operating system does not save the AVX registers.
        case GreyLevel::Avx2: __builtin_cpu_init(); return __builtin_cpu_supports("avx2");
#endif
        // In a build without the x86 kernels, both vector levels end here, so kernel_for falls
        // back to scalar.
        default: return false;
    }
}

GreyLevel fastest_grey_level() {
    static const GreyLevel fastest = grey_level_available(GreyLevel::Avx2)    ? GreyLevel::Avx2
                                     : grey_level_available(GreyLevel::Sse41) ? GreyLevel::Sse41
                                                                              : GreyLevel::Scalar;
    return fastest;
}

void colour_row_to_grey(GreyLevel level, int bytes_per_pixel, const unsigned char* from, unsigned char* to,
                        unsigned long count) {
    kernel_for(level)(bytes_per_pixel, from, to, count);
}

}  // namespace Internal

namespace Pixel {
namespace Internal {

namespace {
// Keeps the chosen kernel after the first call, so later rows skip the processor checks that
// colour_row_to_grey repeats each time. Initialisation of the local static is thread-safe.
Lumo::Internal::RowKernel fastest_kernel() {
    static const Lumo::Internal::RowKernel kernel = Lumo::Internal::kernel_for(Lumo::Internal::fastest_grey_level());
    return kernel;
}
}  // namespace

// The cast needs Rgb<unsigned char> to be exactly three bytes, red first, without padding.
void rgb_row_to_grey(const Rgb<unsigned char>* from, unsigned char* to, unsigned long count) {
    fastest_kernel()(3, reinterpret_cast<const unsigned char*>(from), to, count);
}

void rgba_row_to_grey(const Rgba<unsigned char>* from, unsigned char* to, unsigned long count) {
    fastest_kernel()(4, reinterpret_cast<const unsigned char*>(from), to, count);
}

}  // namespace Internal
}  // namespace Pixel
}  // namespace Lumo
