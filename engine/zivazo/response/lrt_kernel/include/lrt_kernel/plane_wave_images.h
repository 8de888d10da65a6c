#pragma once
// The envelope (interstitial) part of the band states at k' and k' + q on
// the run's plane-wave list: for every plane wave the Bloch sum of each
// envelope orbital (solid harmonic times the radial Fourier factor of its
// pseudo-Hankel envelope times the structure phase of its atom), contracted
// with the basis coefficients of the pair.  In phonon runs the displaced
// atom's orbitals also give the moving-basis terms: its part of the k' + q
// states on the Bloch sums at k', and its part of the k' states on those
// at k' + q, both with a minus sign.

#include "lrt_kernel/band_coefficients.h"

#include "numkernels/plane_wave_envelopes.h"

#include <functional>
#include <vector>

namespace lrt_kernel {

// Plane-wave coefficients (ig, channel, jb), ig from 0, the others from 1.
class PlaneWaveCoefficients {
public:
    PlaneWaveCoefficients() = default;
    PlaneWaveCoefficients(int ngmax, int nchannel, int njb);

    cplx& operator()(int ig, int channel, int jb) { return data_[at(ig, channel, jb)]; }
    const cplx& operator()(int ig, int channel, int jb) const { return data_[at(ig, channel, jb)]; }
    int ngmax() const { return ngmax_; }  // last plane wave held
    int nchannel() const { return nchannel_; }
    int njb() const { return njb_; }
    std::size_t bytes() const { return sizeof(cplx) * data_.size(); }

private:
    std::size_t at(int ig, int channel, int jb) const;
    int ngmax_ = -1, nchannel_ = 0, njb_ = 0;
    std::vector<cplx> data_;
};

// The tables of one wave vector p on the plane waves 0..ng, ng the smaller
// of the Hankel and interstitial counts: the solid harmonics and radial
// factors of LIB_YLMPHSUM in mode 0.
struct EnvelopeTables {
    Vec3 p{};
    int ng = -1, ldyl = 0;
    std::vector<cplx> yl, hk;
};

// LRT_OVRKQ's work arrays, kept with the images from pair to pair so that a
// pass allocates them once: the envelope tables of one side, the envelope
// columns of its orbitals, the gathered coefficients of both sides and the
// phase factors.
struct PlaneWaveImageWork {
    EnvelopeTables tab;
    std::vector<cplx> factors, zown, zother, radial_phase, phase;

    std::size_t bytes() const {
        return sizeof(cplx) * (tab.yl.capacity() + tab.hk.capacity() + factors.capacity() + zown.capacity() +
                               zother.capacity() + radial_phase.capacity() + phase.capacity());
    }
};

struct PlaneWaveImages {
    Vec3 xk{}, xkq{};  // k' reduced to its shortest image, and k' + q (not reduced); units of 2 pi / a
    PlaneWaveCoefficients pwk, pwkq, dpwk, dpwkq;
    PlaneWaveImageWork work;

    std::size_t bytes() const { return pwk.bytes() + pwkq.bytes() + dpwk.bytes() + dpwkq.bytes() + work.bytes(); }
};

struct PlaneWaveImageInputs {
    // Plane waves, envelope cut-offs (count_hankel the largest, the channel
    // counts their own, count_interstitial the interstitial one) and radial
    // factors of the run.
    const numkernels::EnvelopeSetup* envelopes = nullptr;
    bool plane_waves = true;              // false: the run has no plane-wave representation
    std::vector<Vec3> tau;                // atomic positions, units of a
    std::vector<int> atom_sort;           // sort of each atom, from 1
    std::vector<Vec3> qvec;               // the run's q-points, units of 2 pi / a
    int lrt_scheme = 1;                   // 1 self-consistent response, 2 phonons, 3 magnons
    // Bit 0 of BASIS_CODE(l, atom, kappa, ipan): the orbital is in the envelope basis.
    std::function<int(int l, int atom, int kappa, int ipan)> basis_code;
};

void envelope_tables(const numkernels::EnvelopeSetup& env, const Vec3& p, int ipan, EnvelopeTables& out);

// The envelope part of atom a's orbitals with coefficients z (channel j,
// state jb) on the plane waves of the tables: out[g] += sign * sum over the
// basis orbitals (kappa, l, m ascending) of z * Y(p + G_g) * F * exp(-2 pi i
// (p + G_g).tau_a), each orbital up to the smaller of its own and the
// interstitial count.  `phase` is work space of ng + 1 values.
void add_atom_envelope(const EnvelopeTables& tab, const PlaneWaveImageInputs& in, const CoefficientLimits& lim, int a,
                       int ipan, const SphereCoefficients& z, int j, int jb, double sign, cplx* out,
                       std::vector<cplx>& phase);

// The factors of that sum for atom a, the same for every state: for each
// basis orbital (kappa, l, m ascending) Y(p + G_g) * F * exp(-2 pi i
// (p + G_g).tau_a) on the plane waves 0..last, multiplied as
// add_atom_envelope multiplies them.  Made once, they serve every band and
// channel at the tables' point.
struct AtomEnvelopes {
    struct Orbital {
        int ikap = 0, lm = 0, last = -1;
        std::size_t at = 0;  // the first factor's place
    };
    int a = 0;
    std::vector<Orbital> orbitals;
    std::vector<cplx> factors;
};
void atom_envelopes(const EnvelopeTables& tab, const PlaneWaveImageInputs& in, const CoefficientLimits& lim, int a,
                    int ipan, AtomEnvelopes& out, std::vector<cplx>& phase);
// add_atom_envelope from the atom's factors: the same sums in the same order.
void add_atom_envelope(const AtomEnvelopes& e, const SphereCoefficients& z, int j, int jb, double sign, cplx* out);

// The star member's point k' = R^-1 k of irreducible point ik, reduced to
// its shortest image over the Hankel plane waves.
Vec3 star_point(const CoefficientTables& t, const numkernels::EnvelopeSetup& env, int ik, int istar, int ipan);

// LRT_OVRKQ: xk, xkq and the plane-wave coefficients of the pair (ik,
// istar) of panel ipan at q-point iq, from the rotated basis coefficients
// of LRT_GETCOEF.  iptb is the displaced atom of a phonon perturbation.
// Plane waves 0..min(count_hankel, count_interstitial) are written for the
// bands of the pass; each orbital contributes up to its own cut-off.
// Without plane waves nothing is changed.  Result arrays of another shape
// are remade (zeros) first.
void LRT_OVRKQ(const CoefficientTables& t, const PlaneWaveImageInputs& in, const CoefficientPair& c, int iptb, int ik,
               int istar, int ipan, int iq, PlaneWaveImages& out);

}  // namespace lrt_kernel
