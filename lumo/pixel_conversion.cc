#include "lumo/pixel_conversion.h"

namespace Lumo {
namespace Pixel {
namespace Internal {

double byte_scale_table[512];

namespace {
// Filled during static initialisation, before main runs.
const bool scale_table_built = buildLookupTable<double>(byte_scale_table);
}  // namespace

}  // namespace Internal
}  // namespace Pixel
}  // namespace Lumo
