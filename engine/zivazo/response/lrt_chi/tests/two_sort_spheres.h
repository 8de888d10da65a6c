#pragma once
// The sphere sizes the file tests share: two atoms of two sorts, sort 2
// with smaller cut-offs and a shorter mesh.  The array bounds (nradmax,
// lmaxvmem, plzmax) are each test's own.

#include "lrt_chi/drofile.h"

#include <utility>
#include <vector>

namespace lrt_chi::testing {

inline SphereSizes two_sort_spheres(int nspin, int norbs, std::vector<int> lmaxb) {
    SphereSizes s;
    s.natom = 2;
    s.nsort = 2;
    s.nspin = nspin;
    s.norbs = norbs;
    s.sort_of = {1, 2};
    s.lmaxv = {2, 1};
    s.lmaxb = std::move(lmaxb);
    s.nrad = {6, 4};
    s.rmesh = {{0, .1, .2, .3, .4, .5, .6}, {0, .1, .2, .3, .4}};
    s.axmag = {{0, 0, 1}, {0, 0, 1}};
    return s;
}

}  // namespace lrt_chi::testing
