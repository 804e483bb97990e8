#include "lumo/pixel_conversion.h"

namespace Lumo {
namespace Pixel {
namespace Internal {

double byte_scale_table[512];
double red_products[256];
double green_products[256];
double blue_products[256];

namespace {
bool build_product_tables() {
    for (int v = 0; v < 256; ++v) {
        red_products[v] = byte_to_double(v) * 0.299;
        green_products[v] = byte_to_double(v) * 0.587;
        blue_products[v] = byte_to_double(v) * 0.114;
    }
    return true;
}

// Both tables are filled during static initialisation, before main runs.
const bool scale_table_built = buildLookupTable<double>(byte_scale_table);
const bool product_tables_built = build_product_tables();
}  // namespace

}  // namespace Internal
}  // namespace Pixel
}  // namespace Lumo
