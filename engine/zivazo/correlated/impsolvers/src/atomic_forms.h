#pragma once
// The steps the three atomic drivers share within one run: the set-up of
// the crystal-field and SU(N) forms (sublevels, configurations, the run's
// block of impurity information, hybridisation, occupations, the double
// counting and the impurity levels given to the kernels), the Sigma(oo)
// choice and the results per pair of run orbitals.

#include "driver_frame.h"
#include "impsolvers/impurity_records.h"
#include "impsolvers/run_configuration.h"

#include "impsolvers/configuration_table.h"
#include "impsolvers/kernel_arrays.h"

#include <functional>
#include <memory>
#include <vector>

namespace impsolvers::detail {

// The crystal-field form of a run, ready for its kernels.
struct CrfRun {
    RunSublevels sub;
    CrfShell shell;
    std::unique_ptr<ConfigurationTable> table;
    CrfBlock block;        // flags, probabilities, amplitudes, levels read; kFix, kMode
    InputOccupations in;   // O1, O2, OCC
    RepMesh hyb;
    std::vector<double> dcwork;  // double counting for the levels, per run orbital
    RepTable<double> eloc, elda;
    int sublevel(int r) const { return sub.irep[static_cast<std::size_t>(r - 1)]; }
    int spin(int r) const { return sub.sigma[static_cast<std::size_t>(r - 1)]; }
    int other(int s) const { return s == sub.nspin ? 1 : sub.nspin; }
};

// Steps up to the kernel call.  kFix 0 clears the probabilities read; it
// clears the amplitudes read only on the Matsubara grid, where a
// slave-boson step gives new ones.
CrfRun prepare_crf(RunData& r, const DriverSettings& s, const ShellChoices& c, double uhub, double jhund,
                   SpinRule rule, Dialect d, bool with_kmode, bool has_info);

// The SU(N) form of a run: one sublevel of all the run's orbitals.
struct SunRun {
    SunBlock block;
    std::vector<cplx> hyb;  // averaged over the run's orbitals
    double n_in = 0.0;      // input occupation of the run
    std::vector<double> dcwork;
    double eloc = 0.0, elda_sum = 0.0;
};
SunRun prepare_sun(RunData& r, const DriverSettings& s, const ShellChoices& c, double uhub, double jhund, Dialect d,
                   bool has_info);

// The Sigma(oo) choice: with candidates C1..C4 the code picks one (11, 21:
// C1; 12, 22: C2; 31: C3; 41: C4); the mesh self-energy moves by the real
// difference to the constant it had, which becomes the candidate.
void choose_sigma_inf(int sigmai, const double cand[4], std::span<cplx> mesh, double& sigoo);

// The crystal-field candidates of one sublevel and spin.
void crf_candidates(const CrfRun& c, const ShellChoices& ch, double u, double j, const std::vector<double>& o3,
                    const RepTable<double>& zrep, int k, int s, cplx sig_last, double sigoo, double cand[4]);

// Per-(sublevel, spin) values of the results, and how the mesh and the pole
// arrays of a diagonal pair are filled.
struct PairResults {
    RepTable<double> siginf, sigzero, zroot, eimp, elda;
    std::function<void(int k, int s, std::span<cplx> mesh)> mesh;  // null: the diagonal mesh values stay
    std::function<void(int k, int s, int pole, cplx& right, cplx& left, cplx& position, cplx& factor)> pole;
    std::vector<double> o[5];  // occupation sets O1..O4 by channel, [0] unused
    int nspin = 1;
};
// The per-channel values of an SU(N) run (one channel): its Sigma(oo),
// Sigma(0) and root of the weight, its levels, its input occupation (O1, O2)
// and the kernel's (O3, O4); mesh and poles are left to the caller.
PairResults sun_results(const SunRun& x, int ndeg, double siginf, double sigzero, double zroot, double zshell);

// Writes the run's results for every pair: self-energy on the mesh (0 off
// the diagonal), Sigma(oo), Sigma(0), the root of the weight, the levels, the
// pole arrays and the double counting by dcount; then, when the run carries
// energy sums, adds its energy terms to them.
void write_pair_results(RunData& r, const std::vector<int>& sublevel, const std::vector<int>& spin,
                        const PairResults& v, const ShellChoices& c, const DriverSettings& s, double u, double j);

// The mesh self-energy of a diagonal pair, by scheme: ima and rea take
// `full`, rat takes `rational`, other schemes keep what the mesh holds.
void scheme_mesh(int scheme, std::span<cplx> mesh, const std::function<cplx(int n)>& full,
                 const std::function<cplx(int n)>& rational);

// Writes a solved run's results and, with impinf save, adds its block of
// records to the ones this call writes.  `kmode` >= 0 goes into the run
// record.
void finish_crf(RunData& r, const CrfRun& x, const PairResults& v, const ShellChoices& c, const DriverSettings& s,
                double u, double j, Dialect d, const PairTable<double>& energies, int kmode = -1);
void finish_sun(RunData& r, const SunRun& x, const PairResults& v, const ShellChoices& c, const DriverSettings& s,
                double u, double j, Dialect d, const std::vector<double>& energies);

// A driver's form of one run (false: it solved nothing).
using AtomicForm = bool (*)(RunData& r, const DriverSettings& s, const ShellChoices& c, double u, double j,
                            bool has_info);
// The atomic frame with the form the solver code's last digit picks: 1 the
// SU(N) form, 2 the crystal-field form; other digits solve nothing.
// With `energies` every solved run adds its energy terms to it.
void solve_atomic(int l, int atom, impurity::ShellProblem& p, const DriverSettings& s, CorrTables& corr,
                  AtomicForm sun, AtomicForm crf, impurity::ImpurityEnergies* energies = nullptr);

}  // namespace impsolvers::detail
