#pragma once
// HIQ_WRITEHIQ: the result file of the chi(q, w) task.  HIQFILE is written
// anew (through a temporary file renamed over it, so a failed write leaves
// the old file whole) with an echo of its control part and the sections
// REHI, IMHI, one HI-L per harmonic and IMTR on every point of the q-mesh;
// the run log gets the zone integrals of the harmonic-resolved part and the
// table of the harmonics on the q-mesh.

#include "chiq/hiq_arrays.h"

#include <array>
#include <complex>
#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace chiq {

using Vec3w = std::array<double, 3>;

struct HiqFileInputs {
    std::string path;
    // The control part as the task ran it.
    int lwave = 0;    // 0..3
    int tbharm = 1;   // 1..5
    int meshkind = 0; // 0 linear, 1 log
    double wbnd = 0.0;
    double window = 0.5;
    std::vector<double> wmesh;  // 0..nomg
    std::array<int, 3> ndiv{}, ndiw{};
    // The q-mesh: divisions (0 for a direction without), reciprocal basis
    // vectors, the shift subtracted from every point, and per point
    // (0..N1, 0..N2, 0..N3; first index fastest) the irreducible q-point
    // (from 1) and the group element that carries it there.
    std::array<int, 3> ndivq{};
    std::array<Vec3w, 3> recip{};
    Vec3w shift{};
    std::vector<int> qmap, qop;
    std::vector<double> qweight;  // per irreducible q-point
    // The harmonics: transformation matrices (0:nharm, 48) of LIB_TBTRANSCUB,
    // the rotation-table slot of each group element, the group's order, the
    // Fermi-surface norms (0..(lwave + 1)^2) and the scale of LIB_TBHARM.
    std::span<const std::complex<double>> harm_trans;
    std::function<int(int element)> slot;
    int ngrp = 1;
    std::vector<double> harmnorm;
    double harmscale = 0.0;
    std::ostream* log = nullptr;  // the run log (no tables when null)
};

void HIQ_WRITEHIQ(const HiqArrays& hiq, const HiqFileInputs& in);

}  // namespace chiq
