// Placeholder: keeps every corner until the suppression lands.
#include "lumo/fast_nonmax.h"

namespace Lumo {

template <class T, class Collector>
void fast_nonmax_t(const BasicImage<unsigned char>&, const std::vector<ImageRef>& corners, int,
                   std::vector<T>& result) {
    result.clear();
    for (const ImageRef& c : corners) result.push_back(Collector::collect(c, 0));
}

template void fast_nonmax_t<ImageRef, collect_pos>(const BasicImage<unsigned char>&, const std::vector<ImageRef>&,
                                                   int, std::vector<ImageRef>&);
template void fast_nonmax_t<std::pair<ImageRef, int>, collect_score>(const BasicImage<unsigned char>&,
                                                                     const std::vector<ImageRef>&, int,
                                                                     std::vector<std::pair<ImageRef, int>>&);

}  // namespace Lumo
