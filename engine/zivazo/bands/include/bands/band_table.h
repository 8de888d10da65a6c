#pragma once
// Read-only view of the band energies of one panel as the band pass stores
// them: value(j, ik) with the band-spin index j = (b - 1) nspin + s (or the
// spinor band with spin-orbit coupling) and the k-point ik, both from 1.

#include <cstddef>
#include <span>

namespace bands {

struct BandTable {
    std::span<const double> values;
    int ld = 0;      // leading dimension, at least nband * nspin
    int nband = 0;   // bands per spin
    int nspin = 1;
    int norbs = 1;
    int nk = 0;      // k-points of the panel

    double operator()(int j, int ik) const {
        return values[static_cast<std::size_t>((j - 1) + ld * (ik - 1))];
    }
    // Energy of band b (1..nband) and spin s (1..nspin).
    double band(int b, int s, int ik) const { return (*this)((b - 1) * nspin + s, ik); }
};

}  // namespace bands
