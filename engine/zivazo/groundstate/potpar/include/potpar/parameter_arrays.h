#pragma once
// The arrays of the parameter stage.  Every reader (the k-point routines,
// the band Hamiltonian, the density and response steps) sees the arrays of
// the most recent call.  Orbital tables are indexed (l, sort, k, panel,
// spin); pair tables (k1, k2, l, sort, spin) with k1 the bra.

#include "potpar/grow_grid.h"
#include "potpar/search_report.h"
#include "potpar/stage_input.h"

#include "engine/memory_book.h"

#include <functional>

namespace potpar {

struct ParameterArrays {
    // Linearisation energies, logarithmic derivatives, phases and the
    // boundary value of a bound-state search.
    Grid<double, 5> ENU, DNU, PNU, DHLOG;
    // Envelopes at the sphere radius (head K, screened tail J) and their
    // logarithmic derivatives; coefficients of φ and φ̇ in the augmented
    // head (A/BHK) and tail (A/BJK) functions.
    Grid<cplx, 5> HKS, JKS, DHKS, DJKS, AHK, BHK, AJK, BJK;
    // The energy derivatives of the augmented head and tail functions at the
    // sphere radius fixed: d/dE (a φ + b φ̇) = (A − DNU)·B·S·φ̈(S)·φ + b·φ̈,
    // A the envelope's logarithmic derivative and B its value (HD_ the head,
    // TD_ the tail).
    Grid<cplx, 5> HD_A, HD_B, TD_A, TD_B;
    // Radial overlaps of partial waves at the energies of two tail energies.
    Grid<double, 5> PHPH, PHDT, DTPH, DTDT;
    // (l 0..lmaxtmax+1, sort): the weight of a tail function.
    Grid<double, 2> QALP;
    // Band centre, width, and energy of logarithmic derivative l.
    Grid<double, 5> CNU, WNU, ELNU;
    // One-centre overlaps and spherical-Hamiltonian matrices.
    Grid<cplx, 5> OHH, OHJ, OJH, OJJ, HHH, HHJ, HJH, HJJ;

    // Total overlap parameters of the current panel (one-centre plus
    // envelope integrals), per spin.
    Grid<cplx, 5> OVHH, OVJH, OVHJ, OVJJ;
    // Sphere integrals of products of augmented functions and the overlaps
    // of the local projection: (k1, k2, l, sort, panel, bra spin, block).
    Grid<cplx, 7> SPHH, SPJH, SPHJ, SPJJ, PRHH, PRJH, PRHJ, PRJJ;
    // One-centre integrals of envelope products, (k1, k2, l 0..lmaxtmax+1, sort).
    Grid<cplx, 4> ENHH, ENJH, ENHJ, ENJJ;
    // Radial spin-orbit integrals, (k1, k2, l, sort, bra spin, ket spin, panel).
    Grid<cplx, 7> LSHH, LSJH, LSHJ, LSJJ;

    bool potpar_allocated = false;
    bool ovrpar_allocated = false;
    bool orbpar_allocated = false;
};

// Everything a stage routine works with.  The abort poll and the memory
// book are the run's; both may be left empty in tests.
namespace detail {
class AugmentedWavesMemo;
}

struct StageContext {
    const OrbitalSetup& setup;
    const SphericalPotentialInput& potential;
    ParameterArrays& arrays;
    SearchReport& report;
    std::function<void()> check_abort;
    engine::MemoryBook* memory = nullptr;
    // Shares the augmented waves between the routines of one panel stage.
    detail::AugmentedWavesMemo* waves = nullptr;

    void poll_abort() const {
        if (check_abort) check_abort();
    }
    const SortSphere& sphere(int sort) const { return potential.sorts.at(static_cast<std::size_t>(sort)); }
    const SortOrbitals& sort(int s) const { return setup.sorts.at(static_cast<std::size_t>(s)); }
};

// Sizes the linearisation-energy tables (ENU, DNU, PNU, DHLOG) for the
// setup and copies the start values of ENU and DNU, (l, sort, k, panel, spin).
void set_start_energies(ParameterArrays& a, const OrbitalSetup& setup, const Grid<double, 5>& enu,
                        const Grid<double, 5>& dnu);
// Grows the orbital tables to the setup's sizes (keeps what is there).
void ensure_orbital_tables(ParameterArrays& a, const OrbitalSetup& setup);

}  // namespace potpar
