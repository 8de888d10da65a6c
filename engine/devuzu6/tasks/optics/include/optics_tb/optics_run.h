#pragma once
// The optics task of the older engine on the bands of a band pass: the
// Fermi level of the pass's electron count (its last integration leaves the
// DOS weights at E_F), then per irreducible point the velocity matrices in
// the band basis, the pair weights of every frequency and the k-sums, then
// the group average with the scaling to eps_2, and OPTFILE.  FTB_OPTRUN
// runs it on the tight-binding bands; the LMTO loop's LMT_OPTRUN hands in
// the band-basis dipole matrices of its own pass.

#include "optics_tb/opt_file.h"
#include "tbbands/band_velocities.h"

#include <memory>

namespace optics {
class PairWeightMesh;
struct OpticsTask;
}  // namespace optics

namespace devuzu6 {

struct TbOpticsSettings {
    std::vector<double> omega;        // 0..nomg (Ry)
    std::vector<Rotation3> rotations; // Cartesian rotations of the point group (none: no average)
    OptFileSettings file;             // alat, volume and the velocity tensor are filled here
};

struct TbOpticsResult {
    double efermi = 0.0;
    OpticsSums sums;
};

// The band pass a run of the task sums over: the meshes of the integration,
// the band tables on both (states nspin (b - 1) + s), the electron count.
struct OpticsBandSource {
    const TbIntegration* integration = nullptr;
    tetrahedra::BandPassBands bands;
    int nspin = 1, norbs = 1;
    double electrons = 0.0;
    engine::MemoryBook* memory = nullptr;
};

// One run of the task: the constructor finds the Fermi level from
// `ef_start` and sets the pair window; add_point takes each irreducible
// point's band-basis velocity matrices once; finish averages, scales and
// writes OPTFILE.
class OpticsSumRun {
public:
    OpticsSumRun(const OpticsBandSource& source, TbOpticsSettings settings, double ef_start);
    ~OpticsSumRun();
    OpticsSumRun(const OpticsSumRun&) = delete;
    OpticsSumRun& operator=(const OpticsSumRun&) = delete;

    double efermi() const { return result_.efermi; }
    void add_point(int ik, const VelocityMatrices& v);
    TbOpticsResult finish();

private:
    OpticsBandSource source_;
    TbOpticsSettings settings_;
    TbOpticsResult result_;
    tetrahedra::BandWeights dos_weights_;
    std::unique_ptr<optics::OpticsTask> task_;
    std::unique_ptr<optics::PairWeightMesh> mesh_;
};

TbOpticsResult FTB_OPTRUN(const TbBandPass& pass, const TbIntegration& in, TbOpticsSettings s, double ef_start);

}  // namespace devuzu6
