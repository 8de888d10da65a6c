#pragma once
// The Hubbard-I atomic solutions of one correlated shell: Boltzmann
// probabilities of the atomic states, occupations, the low-frequency
// parameters, the atomic Green function and from it the atomic self-energy
// and, with the hybridisation, the impurity Green function.  Two forms: the
// crystal-field shell of representations and configurations, and the SU(N)
// shell of N equivalent spin-orbitals whose states differ only in their
// electron number.  Each has a twin that evaluates one complex frequency
// from given probabilities.
//
// Denominators: a Hubbard pole met exactly by a real frequency (an
// unbroadened real mesh) takes the denominator 1e-10, as the local Green
// function does; an atomic Green function of modulus at most 1e-10 (all
// probabilities zero) gives the self-energy 0.

#include "impsolvers/configuration_table.h"
#include "impsolvers/kernel_arrays.h"

#include <span>
#include <string_view>
#include <vector>

namespace impsolvers {

struct CrfHubbard1Out {
    PairTable<double> ecnf;                                       // pair energies
    RepMesh gimp, sigma;                                          // points 0..nmsc
    RepMesh gatm;                                                 // atomic Green function
    RepTable<double> low_shift, low_coup_a, low_coup_b, low_level, low_weight;
    RepTable<double> zimp;                                        // from the Matsubara sum of gimp
    RepTable<double> zrep;                                        // from the probabilities
};

// The two forms of the crystal-field solution.
// - thermal: the pairs weighed at the mesh temperature, fixed pairs keeping
//   their values, the atomic self-energy z - level - 1/G_at.
// - ground_state: the ground multiplet alone (the weights at temperature 0
//   whatever the mesh temperature, which still enters the frequency sums),
//   nothing fixed and nothing renormalised; the self-energy is the one-pole
//   form of the low-frequency parameters, moved by a constant so that its
//   last point is the static shift; G_at is still formed.  The listing shows
//   the pair probabilities and energies in the general form without the
//   flags, and the per-representation header reads "Results for partial
//   charge, Rep, Spin = ".
enum class CrfHubbard1Form { thermal, ground_state };

// IMP_CRFHUB1_XNOT.  pcnf: probability of one state of each pair, replaced by
// the Boltzmann probabilities for every unfixed pair unless keep != 0, then
// renormalised; pcnf_aux is cleared.  The ground-state form reads neither
// pcnf, fixed nor keep.  Prints the table summary, the model, the
// configuration listing, the results per representation and the charges.
void IMP_CRFHUB1_XNOT(const CrfShell& shell, double upar, double jpar, const RepTable<double>& eloc,
                      const RepMesh& delta, PairTable<double>& pcnf, PairTable<double>& pcnf_aux,
                      const PairTable<int>& fixed, int keep, const KernelMesh& mesh, CrfHubbard1Out& out,
                      CrfHubbard1Form form = CrfHubbard1Form::thermal);

struct SunHubbard1Out {
    std::vector<double> en;                      // 0..N
    std::vector<cplx> gimp, sigma;               // 0..nmsc
    double low_shift = 0, low_coup_a = 0, low_coup_b = 0, low_level = 0, low_weight = 1;
    double zsum = 0;                             // from the Matsubara sum of gimp
    double zhub = 0;                             // mean electron number
};

// IMP_SUNHUB1.  pn(0..N): probability of one state with n electrons, as for
// the crystal-field form; pn_aux is cleared.  N must be at least 1.
void IMP_SUNHUB1(int ndeg, double tpar, double upar, double eloc, std::span<const cplx> delta, std::vector<double>& pn,
                 std::vector<double>& pn_aux, std::span<const int> fixed, int keep, const KernelMesh& mesh,
                 SunHubbard1Out& out, std::string_view sum_rule_failure = "<IMP_SUNHUB1>:: Normalization error");

// The probabilities of one state of each shell n = 0..ndeg of an SU(N) atom
// at temperature T > 0 whose n-th electron costs mu0 + a(n): ratios of
// neighbouring shells from the last shell that costs nothing to enter (0 if
// none), each exponent clipped, normalised with the state counts g(n).  A sum
// rule missed by more than 1e-10 (a cost that is not a number) stops the run
// with `failure`.
std::vector<double> sun_boltzmann_probabilities(int ndeg, std::span<const double> a, double mu0, double temp,
                                                std::span<const double> g, std::string_view failure);


// The crystal-field atomic Green function of representation k in block s at z.
cplx crf_atomic_green(const ConfigurationTable& table, const PairTable<double>& ecnf, const PairTable<double>& pcnf,
                      int k, int s, cplx z);
// The SU(N) atomic Green function at z; binom is the table of order N.
cplx sun_atomic_green(int ndeg, double eloc, double upar, std::span<const double> pn, std::span<const double> binom,
                      cplx z);
// z - level - 1/Gat, or 0 when |Gat| <= 1e-10.
cplx atomic_self_energy(cplx z, double level, cplx gat);
// The one-pole self-energy of the low-frequency parameters:
// shift + coup_a coup_b / (weight z - level).
cplx one_pole_self_energy(cplx z, double shift, double coup_a, double coup_b, double weight, double level);

// The one-pole form of an SU(N) shell of ndeg spin-orbitals holding zhub
// electrons (n_d = zhub / ndeg), whose static part sees ztot electrons:
// shift U (ztot - n_d), coupling U sqrt|n_d (1 - n_d)|, level
// eloc + U (ztot + n_d - 1).
struct SunOnePole {
    double shift = 0.0, coupling = 0.0, level = 0.0;
};
SunOnePole sun_one_pole(int ndeg, double upar, double eloc, double zhub, double ztot);

// The last shell n = 0, 1, ... of an SU(N) atom before the first electron
// that costs energy to add (mu0 + a(n) > 0), or -1 when the first one does.
int sun_last_free_shell(int ndeg, std::span<const double> a, double mu0);
// 1/x, with x replaced by 1e-10 when |x| <= 1e-10.
cplx guarded_inverse(cplx x);

// IMP_CRFHUB1_GRFZ: the self-energy and local Green function of every
// representation and block at one frequency from the given probabilities
// (nothing printed, probabilities untouched); ecnf is recomputed.
void IMP_CRFHUB1_GRFZ(const CrfShell& shell, PairTable<double>& ecnf, double upar, double jpar,
                      const RepTable<double>& eloc, cplx z, const RepTable<cplx>& delta, RepTable<cplx>& green,
                      RepTable<cplx>& sigma, const PairTable<double>& pcnf);

// IMP_SUNHUB1_GRFZ: the same for the SU(N) shell.
void IMP_SUNHUB1_GRFZ(int ndeg, std::vector<double>& en, double upar, double eloc, cplx z, cplx delta, cplx& green,
                      cplx& sigma, std::span<const double> pn);

}  // namespace impsolvers
