// The corner list: one line "x y" per corner, in list order.
#pragma once

#include <ostream>
#include <vector>

#include "lumo/image.h"

void write_corner_list(const std::vector<Lumo::ImageRef>& corners, std::ostream& out);
