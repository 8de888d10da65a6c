#pragma once
// The mesh on which the atomic-data library stores its free-atom densities.

namespace atomdata {

// 421 points, r_j = 60 exp((j − 421)/32); the last one at 60 bohr.
constexpr int LIBRARY_POINTS = 421;
double library_radius(int j);  // j = 1..421

}  // namespace atomdata
