#pragma once
// The Taylor-scheme completion of the first-order band matrices: the plane
// waves of the envelopes stop at the radius of the Taylor expansion, and
// the rest comes from the perturbation's Bloch-sum records in orbital
// representation (a matrix M(i', i) and per plane wave a vector R(i, ig)).
// The records are brought to band representation with the coefficients of
// k' and k' + q and combined with the plane-wave coefficients of the states.

#include "lrt_kernel/plane_wave_images.h"
#include "lrt_kernel/sphere_matrices.h"

#include "responsesums/band_states.h"

#include <functional>
#include <span>
#include <string_view>
#include <vector>

namespace lrt_kernel {

struct OrbitalProductInputs {
    bool taylor = true;  // the Taylor key: off, nothing is read or changed
    int ng = 0;          // last plane wave of the records: min(NGHAN, NGTEI)
    std::vector<Vec3> tau;  // atomic positions, units of a
    // Position (from 1) of orbital lm of atom, tail energy kappa and spin
    // component j in the orbital-spin index of panel ipan: component j
    // occupies positions (j - 1) NB + 1 .. j NB.
    std::function<int(int lm, int atom, int kappa, int j, int ipan)> orbidx;
    std::function<int(int l, int atom, int kappa, int ipan)> basis_code;
    // Reads record `record` (from 1) of the perturbation's Bloch-sum file:
    // NB x NB values of M, first index fastest, then R(i, ig) for
    // ig = 0..ng, i fastest.
    std::function<void(long long record, std::span<cplx> values)> read_bloch;
    // Phonon runs: the radial-integral records of the displaced atom in the
    // same layout (records 2n - 1 and 2n of pair n, then six per n, two for
    // each component), read the same way.
    int lrt_scheme = 1;  // 2: phonons
    double alat = 1.0;
    std::span<const double> gplw;  // 3 per plane wave, units of 2 pi / a
    std::function<void(long long record, std::span<cplx> values)> read_phonon;
};

// The work arrays of one call: Q (nbs x nbs), X0 and XQ (nbs, 0..ng, spin).
class OrbitalProducts {
public:
    OrbitalProducts(const CoefficientTables& t, const OrbitalProductInputs& in, const CoefficientPair& c, int ipan);

    // Loads a record of pair n = (j - 1) nspin + s: its matrix into Q and
    // its vectors into X0 (into0) or XQ.
    void load(std::span<const cplx> record, int j, int s, bool into0);
    // LRT_WFTERM: X(m, ig, c) <- sum_p X~(p, ig, c) w(p, m) for the label's
    // array, X~ and weight ("0N*0N", "0C*0N", "0N*QC", "QN*0N", "QN*QC",
    // "QC*QC"); only_iptb restricts p to the orbitals of atom iptb.
    void LRT_WFTERM(const Vec3& v, std::string_view label, bool only_iptb, int iptb);
    // LRT_WFTRANS: Q(row, col) <- sum conj(E VKQ)(p', row) Q(p', p) (E VK)(p, col),
    // each side restricted to atom iptb when asked.
    void LRT_WFTRANS(const Vec3& v, bool kq_only_iptb, bool k_only_iptb, int iptb);

    // The weights of `other` at v (a set over the same pair, orbitals and
    // bands), taken instead of being made again; made when other has none.
    void take_weights(const OrbitalProducts& other, const Vec3& v);
    cplx& q(int row, int col) { return q_[at(row, col)]; }
    cplx& x0(int m, int ig, int c) { return x0_[xat(m, ig, c)]; }
    cplx& xq(int m, int ig, int c) { return xq_[xat(m, ig, c)]; }
    int nb() const { return nb_; }
    int lo() const { return lo_; }
    int hi() const { return hi_; }

private:
    struct Orbital {
        int pos, atom, lm, kappa, j;
    };
    std::size_t at(int row, int col) const { return static_cast<std::size_t>((row - 1) + nbs_ * (col - 1)); }
    std::size_t xat(int m, int ig, int c) const {
        return static_cast<std::size_t>((m - 1) + nbs_ * (ig + (ng_ + 1) * (c - 1)));
    }
    std::vector<int> band_spins() const;
    // The weight (E VK)(p, m) or (E VKQ)(p, m) of orbital o and band-spin m;
    // zero when the component does not belong to the band spin.
    // `phase` holds exp(-2 pi i v . tau) of every atom (phases(v)).
    cplx weight(const Orbital& o, int m, bool kq, std::span<const cplx> phase) const;
    std::vector<cplx> phases(const Vec3& v) const;
    // The weights of every (orbital c, band-spin i of band_spins()) at v, at
    // c + orbitals * i: at k, and conjugated at k + q.  Every term of a
    // product set takes them at the same v; they are made at the first and
    // made again only for another v.
    void weights_at(const Vec3& v);
    Vec3 weights_v_{};
    bool have_weights_ = false;
    std::vector<cplx> wk_, wq_conj_;

    const CoefficientTables& t_;
    const OrbitalProductInputs& in_;
    const CoefficientPair& c_;
    int nspin_, nb_, nbs_, ng_, lo_, hi_;
    std::vector<Orbital> orbitals_;
    std::vector<cplx> q_, x0_, xq_;
};

// LRT_WFPROD: adds the band-represented records and their products with
// the plane-wave coefficients to dv, for every pair of the band range.
// Phonon runs outside run task 2 then add the four moving-basis blocks of
// component my (-1, 0, +1) and displaced atom iptb to dv and to dv_bas.
void LRT_WFPROD(const CoefficientTables& t, const OrbitalProductInputs& in, const CoefficientPair& c,
                const PlaneWaveImages& pw, int my, int iptb, int ipan, PairMatrix& dv, PairMatrix& dv_bas);

// One component of a displaced atom in LRT_WFPROD over several at once:
// its records in `in`, its matrices.
struct ProductComponent {
    int my = 0;
    const OrbitalProductInputs* in = nullptr;
    PairMatrix* dv = nullptr;
    PairMatrix* dv_bas = nullptr;
};

// LRT_WFPROD for the components of displaced atom iptb at one pair, each
// with the terms of the call above: the orbital weights of the pair are
// made once, and the sums of the records' vectors with the pair's
// plane-wave coefficients run as one product over every component.  Of the
// moving-basis blocks, the two on the displaced atom's own records (the same
// for every component) bring those records to band representation once;
// each component adds its factors on them and its two blocks of its own
// gradient records.  The components' read_phonon must give the same
// records 1 .. 2 norbs nspin (the panel's records of the displaced atom).
void LRT_WFPROD(const CoefficientTables& t, std::span<const ProductComponent> components, const CoefficientPair& c,
                const PlaneWaveImages& pw, int iptb, int ipan);

// PLZ_WFPROD: the same completion for a plane-wave perturbation of the
// polarizability, from its Bloch-sum records (read_bloch), added to every
// pair of the band range of the band-pair matrix m; no moving-basis blocks.
// Without the Taylor key or without interstitial plane waves (nplw = -1)
// m is left as it is.
void PLZ_WFPROD(const CoefficientTables& t, const OrbitalProductInputs& in, const CoefficientPair& c,
                const PlaneWaveImages& pw, int nplw, int ipan, responsesums::PairMatrix& m);

}  // namespace lrt_kernel
