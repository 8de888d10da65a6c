#pragma once
// The DMFT iteration of the tight-binding drivers ("lda+ima" and, with the
// differences noted below, "lda+rat"): per iteration
// the mixer's starting vector, the lattice pass over every energy index,
// the chemical-potential search, the shells' cut-off weights, the
// mean-field levels, the k-sum at the chemical potential, the local Green
// function and hybridisation of every Matsubara index into the self-energy
// records, the hybridisation mixing and symmetrisation (the loop ends here
// once it has converged), the impurity model of every shell, the
// self-energy's symmetrisation, the energy terms, the self-energy mixing
// and the rewrite of the correlated input.
//
// "lda+rat" loads the static self-energy and runs the k-point steps once,
// at energy index 0 with the orbitals of the rational self-energy's poles
// added (FTB_RATBLK, from the state's pole tables), does not symmetrise the
// records and does not leave after the first mixing.
//
// The local matrices are sets of the pass's local-matrix shape; the
// impurity model and the energy terms see them as the atoms' slices.

#include "dmft_pass/dmft_energy.h"
#include "dmft_pass/ftb_drivers.h"
#include "dmft_pass/local_levels.h"
#include "dmft_pass/self_energy_mixing.h"
#include "dmft_pass/shell_cutoff.h"

#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace devuzu6 {

struct ImpurityModelInput;
struct ImpurityModelShell;

// WSHL (n, G-mesh k, l, atom): the cut-off weight of every band state.
class ShellWeights {
public:
    ShellWeights() = default;
    ShellWeights(int order, int nkp, int lmax, int natom)
        : order_(order), nkp_(nkp), nl_(lmax + 1), w_(static_cast<std::size_t>(order * nkp * (lmax + 1) * natom), 1.0) {}
    double& operator()(int n, int k, int l, int atom) { return w_[index(n, k, l, atom)]; }
    double operator()(int n, int k, int l, int atom) const { return w_[index(n, k, l, atom)]; }

private:
    std::size_t index(int n, int k, int l, int atom) const {
        return static_cast<std::size_t>((n - 1) + order_ * ((k - 1) + nkp_ * (l + nl_ * (atom - 1))));
    }
    int order_ = 0, nkp_ = 0, nl_ = 0;
    std::vector<double> w_;
};

// VUR_SHLCUT: the cut-off energy of every correlated shell from the
// electrons the static slot's band states below it put into the shell
// (the reference occupations of the k-sum at the trial energy, weighted
// with the projections), then the weights of every band state.  `sums`
// supplies the records and k-point weights; its shell weights are not
// read.
void VUR_SHLCUT(const ProjectionSums& sums, const GreenKSumInput& ksum, const LatticePoles& poles,
                GreenWeights& weights, double mu, double temp, ShellWeights& wshl);

// The local matrices of the pass (sets of `shape`), the chemical potential
// and the self-energy records with the shells' splitting.
struct FtbDmftState {
    std::vector<cplx> dhub, vdbc, eimp, eloc, oinv, bmas, sinf, sig0, dinf;
    // The eigenvectors of the levels and their conjugates (VUR_IMPLEV),
    // the solver basis of the "diagonal" shells; sized by the loop.
    std::vector<cplx> zlev, zlevc;
    std::vector<std::vector<cplx>> p1, p2, p3, p4;  // pole tables, per pole
    double efermi = 0.0;
    SigmaRecords* records = nullptr;  // slot 54: self-energy, hybridisation, local Green function
    std::vector<ShellSplit> splits;
};

struct FtbDmftInput {
    FtbPassInput pass;        // its vdc is bound to the state's double counting here
    GreenKSumInput ksum;
    const numkernels::LocalMatrixShape* shape = nullptr;
    std::vector<double> wkpt;  // weights of the G-mesh k-points (sum 2)
    double temp = 0.0;
    int ndit = 20;
    // 0 "auto": search the valence count; 1 "band": under lda+rat search
    // `zbands` filled bands (elsewhere as "auto"); 2 "keep".
    int kfermi = 0;
    double valence = 0.0, zbands = 0.0;
    // VUR_LOCSYM bound to the run's group.
    std::function<void(std::span<cplx> set, double factor)> symmetrise;
    DmftMixer* mixer = nullptr;
    int mixfun = 1;            // 1 "delta", 2 "sigma"
    // VUR_IMPMOD's settings and shells; its tables and records are the
    // iteration's, and its run's chemical potential is set to the
    // iteration's before each call, so that solvers bound to these run
    // values see it.
    ImpurityModelInput* impurity = nullptr;
    const std::vector<ImpurityModelShell>* shells = nullptr;
    // VUR_ENERGY's settings (solver and double-counting codes, Coulomb
    // parameters, kept values); skipped when empty.
    const DmftEnergyInput* energy = nullptr;
    impurity::KeptValues* kept = nullptr;
    std::function<void(const FtbDmftState&)> update_hub;  // HUB_UPDATEHUB(2)
    std::function<void(std::span<const cplx> dhub)> print_dhub;
    std::string slot53;        // scratch name of the projection records
    engine::MemoryBook* memory = nullptr;
    // After the loop, the final pass at the last weights: every G-mesh
    // point's density matrix in the band basis (ftb_final_density).
    bool final_density = false;
    // With final_density: where the loop's own band sums take the final
    // pass's poles, each point's poles with the weights that sum them (the
    // density matrices are then not formed).
    std::function<void(int ie, int k, const PencilPoles& poles, const PairDensityPass& weights)> final_poles;
    // "lda+rat": the pass's own result files after the lattice pass of
    // every iteration, from its poles, its k-sum weights and, when
    // `projections` names a file, the orbital projections of every lattice
    // state written there first (VUR_GRFOUT's records, k-point by k-point,
    // in the band pass's projection-file layout); `efermi` is the chemical
    // potential the pass ran at.  With `files_only` (a run below scf) the
    // loop ends after the first pass's files.
    std::function<void(const LatticePoles& poles, GreenWeights& weights, double efermi)> pass_files;
    std::filesystem::path projections;
    // The projections of one point's lattice states in that layout; empty:
    // VUR_GRFOUT's, the tight-binding orbitals' (the LMTO pass weighs the
    // heads and tails of its states with the sphere integrals, VUR_GETLMT).
    std::function<void(int k, const PencilPoles& poles, GrfProjections& proj)> point_weights;
    bool files_only = false;
};

struct FtbDmftResult {
    int iterations = 0;
    bool converged = false;
    bool limit_reached = false;  // ndit (at least one) iterations ran without converging
    double efermi = 0.0;
    DmftEnergyTerms energy;  // of the last iteration that formed them
    bool energy_formed = false;
    std::vector<std::vector<cplx>> density;  // per G-mesh point, when asked for
};

// The DMFT loop of FTB_DMFRUN1 (scheme 3) or FTB_DMFRUN2 (scheme 4); `tables` and `weights` keep the last lattice
// pass's poles and k-sum weights for the final pass.
FtbDmftResult ftb_dmft_iterations(const FtbDmftInput& in, FtbDmftState& state, PoleTables& tables,
                                  GreenWeights& weights);

}  // namespace devuzu6
