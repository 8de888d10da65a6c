#pragma once
// The interstitial potential between the LMTO envelopes in the plane-wave
// method: the high plane-wave components once per panel at k = 0 (records
// per spin block and spin), the low components at every k-point, and the
// transformation to screened envelopes.

#include "potpar/basis_positions.h"
#include "potpar/k_matrices.h"
#include "potpar/parameter_arrays.h"
#include "potpar/record_file.h"
#include "potpar/structure_constants.h"

#include "lattice/vec3.h"
#include "numkernels/plane_wave_convolution.h"
#include "numkernels/plane_wave_envelopes.h"

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace potpar {

struct InterstitialInput {
    bool plane_waves = false;                              // false unless the method is "plw"
    int keyt = 1;                                          // 1: the high components are used
    const numkernels::EnvelopeSetup* envelopes = nullptr;  // list, counts and channels
    numkernels::PlaneWaveBox box;                          // differences of plane waves
    const std::vector<cplx>* vpwi = nullptr;               // (n, spin, block), npw per (spin, block)
    int npw = 0;
    std::vector<lattice::Vec3> positions;                  // atoms, lattice units

    int nghan() const { return envelopes->count_hankel; }
    int ngtei() const { return envelopes->count_interstitial; }
    int low() const { return std::min(nghan(), ngtei()); }
    std::span<const cplx> potential(int spin, int block, int nspin) const {
        return {vpwi->data() + static_cast<std::size_t>(npw) * static_cast<std::size_t>(spin + nspin * block),
                static_cast<std::size_t>(npw)};
    }
};

// The record file of a panel: one record (VINTM, then VINTPW column by
// column) per spin block and spin.
std::unique_ptr<RecordFile> create_interstitial_records(const std::string& path, const OrbitalSetup& setup,
                                                        const InterstitialInput& in, int nlmto);

void INTPAR(const StageContext& ctx, const InterstitialInput& in, const BasisPositions& basis, RecordFile& records,
            int ipan);

// What INTMAT reads at every k-point of a panel that does not depend on the
// k-point, made once per panel after INTPAR: per spin block the potential
// between the low plane waves, V(G_m - G_n) at (n, m) (when V is Hermitian,
// its diagonal halved and only the lower triangle read), and the panel's
// high-component record (VINTM, and VINTPW by orbital row, also conjugated;
// all empty when the high components are not used).
// INTMAT's work arrays.
struct InterstitialWork {
    std::vector<cplx> w, uy, r;
    std::vector<double> x, z, q, m;
    // How many real columns the last real product of INTMAT took (equal,
    // opposite and zero columns of [Re W | Im W] are left out).
    std::size_t real_columns = 0;
    std::size_t bytes() const {
        return sizeof(cplx) * (w.capacity() + uy.capacity() + r.capacity()) +
               sizeof(double) * (x.capacity() + z.capacity() + q.capacity() + m.capacity());
    }
};

struct InterstitialPanelTables {
    int nlow = 0, nlmto = 0;
    std::vector<std::vector<cplx>> vmat;
    std::vector<bool> hermitian;  // per spin block
    // Per spin block, when the lower triangle of a Hermitian V is real up to
    // rounding (imaginary parts within 1e-13 of its largest element, as for
    // atoms at inversion centres): that triangle's real part, same layout,
    // so that U = L W is made with real products on the real and imaginary
    // parts of W, half the arithmetic (vmat of the block is then empty);
    // empty otherwise.
    std::vector<std::vector<double>> vreal;
    std::vector<std::vector<cplx>> vintm, vintpw;
    // INTMAT's work arrays: every k-point of the panel needs them at the
    // same size, so they live (and go) with the panel's tables.
    mutable InterstitialWork work;
};
InterstitialPanelTables interstitial_panel_tables(const StageContext& ctx, const InterstitialInput& in,
                                                  const BasisPositions& basis, RecordFile* records);

// The plane-wave coefficients of every envelope orbital at one k-point,
// c_o(n) = P_a(n) Y_L(n) F_l(n) over the low plane waves (zero beyond the
// orbital's cut-off), with the phase P_a(0) of every atom.  They depend on
// the k-point, the envelope tables and the atoms, not on the iteration.
struct EnvelopeCoefficients {
    lattice::Vec3 k{};             // the k-point they were made for
    lattice::Vec3 kr{};            // its shortest image k + G, at which they are made
    int ipan = 0, nlmto = 0, nlow = 0;
    std::vector<cplx> p0;          // per atom
    std::vector<int> count;        // per orbital: coefficients 0..count-1
    std::vector<cplx> cmat;        // (n, orbital) at n + nlow orbital
    std::size_t bytes() const;
};
EnvelopeCoefficients envelope_coefficients(const StageContext& ctx, const InterstitialInput& in,
                                           const BasisPositions& basis, const lattice::Vec3& k, int ipan);

// The coefficients of the k-points of a run, kept from one band pass to the
// next up to `max_bytes` (beyond, the further points are made at each call).
// An entry serves only the k-point and basis it was made for; other envelope
// tables or atom positions (looked at with the first point of every panel
// and whenever the tables are another object) drop every entry.
class EnvelopeCoefficientCache {
public:
    explicit EnvelopeCoefficientCache(std::size_t max_bytes);
    // Point `point` of mode `mode` (0 band mesh, 1 weights mesh) of panel ipan.
    const EnvelopeCoefficients& at(const StageContext& ctx, const InterstitialInput& in, const BasisPositions& basis,
                                   const lattice::Vec3& k, int ipan, int mode, int point);
    // The kept entry of that point if it was made for k and the basis of
    // nlmto orbitals, without making one.
    const EnvelopeCoefficients* find(int ipan, int mode, int point, const lattice::Vec3& k, int nlmto) const;
    // at() in two halves, for coefficients made elsewhere (points made side
    // by side): look_up drops every entry made with other tables or atoms
    // (as at() does) and gives the point's kept entry for k and the basis,
    // or null; keep then takes the coefficients the caller made for that
    // point (look_up found none) where they fit, and gives the kept entry,
    // or null: they stay with the caller, as at() leaves them in its scratch.
    // Called in the points' order, the two keep what at() keeps.
    const EnvelopeCoefficients* look_up(const InterstitialInput& in, const BasisPositions& basis, const lattice::Vec3& k,
                                        int ipan, int mode, int point);
    const EnvelopeCoefficients* keep(int ipan, int mode, int point, EnvelopeCoefficients& made);
    std::size_t bytes() const { return bytes_; }
    std::size_t entries() const { return kept_.size(); }

private:
    using Key = std::array<int, 3>;
    std::size_t max_bytes_;
    std::size_t bytes_ = 0;
    const numkernels::EnvelopeSetup* envelopes_ = nullptr;
    std::vector<double> signature_;  // of the tables and atoms the entries were made with
    std::map<Key, EnvelopeCoefficients> kept_;
    EnvelopeCoefficients scratch_;
};

// Clears the matrices and fills the Hamiltonian with the interstitial
// potential of the k-point whose envelope coefficients are given.
void INTMAT(const StageContext& ctx, const InterstitialInput& in, const BasisPositions& basis,
            const InterstitialPanelTables& panel, const EnvelopeCoefficients& coef, const StructureConstants& s,
            KMatrices& m, int ipan);
// The same in the caller's work arrays (points on different threads each in
// their own); the panel's are left as they are.
void INTMAT(const StageContext& ctx, const InterstitialInput& in, const BasisPositions& basis,
            const InterstitialPanelTables& panel, const EnvelopeCoefficients& coef, const StructureConstants& s,
            KMatrices& m, int ipan, InterstitialWork& work);
// The same for the k-point k (lattice units, shift included), with the
// panel's tables and the coefficients made for this call.
void INTMAT(const StageContext& ctx, const InterstitialInput& in, const BasisPositions& basis, RecordFile* records,
            const StructureConstants& s, const lattice::Vec3& k, KMatrices& m, int ipan);

}  // namespace potpar
