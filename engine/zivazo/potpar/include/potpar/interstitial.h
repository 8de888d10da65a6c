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
// between the low plane waves, V(G_m - G_n) at (n, m), and the panel's
// high-component record (VINTM, and VINTPW by orbital row, also conjugated;
// all empty when the high components are not used).
struct InterstitialPanelTables {
    int nlow = 0, nlmto = 0;
    std::vector<std::vector<cplx>> vmat;
    std::vector<std::vector<cplx>> vintm, vintpw, vintpw_conj;
};
InterstitialPanelTables interstitial_panel_tables(const StageContext& ctx, const InterstitialInput& in,
                                                  const BasisPositions& basis, RecordFile* records);

// Clears the matrices and fills the Hamiltonian with the interstitial
// potential of the k-point k (lattice units, shift included).
void INTMAT(const StageContext& ctx, const InterstitialInput& in, const BasisPositions& basis,
            const InterstitialPanelTables& panel, const StructureConstants& s, const lattice::Vec3& k, KMatrices& m,
            int ipan);
// The same with the panel's tables made for this call.
void INTMAT(const StageContext& ctx, const InterstitialInput& in, const BasisPositions& basis, RecordFile* records,
            const StructureConstants& s, const lattice::Vec3& k, KMatrices& m, int ipan);

}  // namespace potpar
