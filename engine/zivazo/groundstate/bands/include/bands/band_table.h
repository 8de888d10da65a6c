#pragma once
// Read-only view of the band energies of one panel as the band pass stores
// them: value(j, ik) with the band-spin index j = (b - 1) nspin + s (or the
// spinor state of a sequence by energy, see spinor_sequence) and the k-point
// ik, both from 1.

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
    // Spinor states in one sequence by energy at every k-point (with
    // spin-orbit coupling or a turned moment); false when the band pass laid
    // them out spin by spin (j = (b - 1) nspin + s, as plain orbitals), which
    // it does for spinor orbitals whose spins the Hamiltonian does not couple.
    bool spinor_sequence() const {
        if (norbs != 2) return false;
        for (int ik = 1; ik <= nk; ++ik)
            for (int j = 1; j < nband * nspin; ++j)
                if ((*this)(j + 1, ik) < (*this)(j, ik)) return false;
        return true;
    }
};

}  // namespace bands
