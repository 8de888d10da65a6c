#pragma once
// Column titles of the impurity tables of a correlated shell of moment l:
// one per spin-orbital, named in the chosen basis (0 cubic, 1 spherical,
// 2 spinor, 3 relativistic cubic), or numbered "01", "02", ... otherwise.

#include <string>
#include <vector>

namespace nalbora::setup {

std::vector<std::string> ImpurityColumnTitles(int l, int basis);

}  // namespace nalbora::setup
