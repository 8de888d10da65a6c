#pragma once
// Bloch-summed structure constants of the Hankel envelopes, per distinct
// connecting vector d, energy E (lattice units, E_Ry * PAR^2) and k-point k
// (units of 2 pi / PAR):
//   sigma_L(k, E; d) = 2 sqrt(pi) (-i)^l sum_R exp(2 pi i k.R) K_l(E, |R - d|) conj(Y_L(R - d)),
// with K_l of envelopes.h scaled by the mean Wigner-Seitz radius w, and the
// energy derivative with respect to E w^2.
//
// DSTR sums by the Ewald method for any complex energy (the divergent q = 0
// term at k = 0, E = 0 is replaced by the constant -0.75 / (NATOM eta^2 w^2));
// HSTR sums the decaying envelopes directly for Re E < 0.  Each keeps the
// energy factors of its FIRST call until its LAST call.
//
// Results S(ld1, NDVEC, lde) and SD(ld2, NDVEC, lde), column-major:
// element (L, d, e) at L + ld1 * (d + NDVEC * e), L = l^2 + l + m.

#include <complex>
#include <cstddef>
#include <span>
#include <vector>

#include "lattice/vecgen.h"

namespace lattice {

using cplx = std::complex<double>;

struct StructureConstantRequest {
    Vec3 k{};
    std::span<const int> lmx1;  // largest l of sigma per vector
    std::span<const int> lmx2;  // largest l of the derivative per vector, -1 for none
    std::span<const cplx> e;    // read by the FIRST call only
    bool first = true;
    bool last = true;
    int ld1 = 0, ld2 = 0, lde = 0;
    std::span<cplx> s;
    std::span<cplx> sd;
};

class EwaldSums {
public:
    EwaldSums(const LatticeLists& lists, const Mat3& a, int natom);

    void DSTR(const StructureConstantRequest& rq);
    void HSTR(const StructureConstantRequest& rq);
    // The sums at rq.k with the tables the FIRST call of the current run
    // made, neither making nor ending them: they change nothing of the
    // object, so that a run's later k-points can be summed side by side,
    // each into its own s and sd, with the bits DSTR and HSTR give there.
    void DSTR_with_tables(const StructureConstantRequest& rq) const;
    void HSTR_with_tables(const StructureConstantRequest& rq) const;
    // Ends the current run of calls, as a LAST call does after its sums.
    void end_run();

    double w() const { return w_; }

    // Bytes the real-space terms kept between the calls of one run may take
    // (8 MB by default; 0 keeps nothing). Takes effect at the next FIRST call.
    void set_real_space_budget(std::size_t bytes) { real_space_budget_ = bytes; }
    // Terms kept by the current run of calls (for the tests).
    std::size_t real_space_terms_kept() const;
    // Whether DSTR may form its products on 256-bit vectors where the
    // processor has them (the default); the sums agree to the bit either way
    // (for the tests, which compare the two).
    void set_wide_vectors(bool on) { wide_vectors_ = on; }

    // Seconds spent in the parts of the last DSTR call (for the benchmark).
    struct Timing {
        double reciprocal = 0.0, real_space = 0.0;
    };
    const Timing& last_timing() const { return timing_; }

private:
    struct EnergyTable {
        bool ready = false;
        std::vector<cplx> e;
        std::vector<cplx> f1, f2;              // (l, e) at l + (lm + 1) * e
        std::vector<cplx> sigma3, sigma3dot, t0, t0dot;
        int lm = 0;
    };
    // The real-space terms of one connecting vector that survive the cut-offs:
    // none of them depends on k, so a run of calls (FIRST..LAST) keeps their
    // harmonics and error-function sums, up to a byte budget; terms beyond it
    // are recomputed on every call.
    struct RealSpaceTerm {
        std::size_t ir = 0;  // index in SVEC
        double rn = 0.0, gauss = 0.0;
        std::size_t ylm_at = kNotKept, jl_at = kNotKept;  // offsets in the pools
    };
    struct RealSpaceVector {
        int lt = -1;  // largest l the terms were made for
        Vec3 tr{}, dp{};
        std::vector<RealSpaceTerm> terms;
    };
    struct RealSpaceTable {
        bool ready = false;
        std::vector<RealSpaceVector> vectors;
        std::vector<cplx> ylm, jl;
    };
    static constexpr std::size_t kNotKept = static_cast<std::size_t>(-1);

    void tabulate_ewald(const StructureConstantRequest& rq);
    void tabulate_real_space(const StructureConstantRequest& rq);
    void tabulate_direct(const StructureConstantRequest& rq);
    Timing ewald_terms(const StructureConstantRequest& rq) const;
    void direct_terms(const StructureConstantRequest& rq) const;

    const LatticeLists& lists_;
    Mat3 a_;
    int natom_;
    double volume_;
    double w_;
    EnergyTable ewald_, direct_;
    RealSpaceTable real_;
    std::size_t real_space_budget_ = std::size_t{8} << 20;
    bool wide_vectors_ = true;
    Timing timing_;
};

// Root y >= 1 of y^3 - y = x (x <= 0 gives 1).
double FNDETA(double x);

}  // namespace lattice
