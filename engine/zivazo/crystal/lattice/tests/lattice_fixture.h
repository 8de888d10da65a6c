#pragma once
// Small cubic cells for the lattice tests, in lattice units (PAR = 1).

#include <vector>

#include "lattice/vecgen.h"

namespace lattice::fixture {

inline Mat3 sc() { return {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}}; }
inline Mat3 fcc() { return {Vec3{0, 0.5, 0.5}, Vec3{0.5, 0, 0.5}, Vec3{0.5, 0.5, 0}}; }
inline Mat3 bcc() { return {Vec3{-0.5, 0.5, 0.5}, Vec3{0.5, -0.5, 0.5}, Vec3{0.5, 0.5, -0.5}}; }

// One sort with the given l cut-offs, atoms at `tau`, one valence panel
// with one tail energy and the k-point Gamma.
inline LatticeInput cell(const Mat3& a, std::vector<Vec3> tau, int lmaxb = 2, int lmaxt = 2, int lmaxv = 2) {
    LatticeInput in;
    in.A = a;
    in.B = reciprocal(a);
    in.TAU = std::move(tau);
    in.IS.assign(in.TAU.size(), 1);
    in.LMAXB = {lmaxb};
    in.LMAXT = {lmaxt};
    in.LMAXV = {lmaxv};
    in.NKAP = {1};
    in.XKP = {{Vec3{0, 0, 0}}};
    return in;
}

}  // namespace lattice::fixture
