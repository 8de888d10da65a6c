/*
 * Computes the expectation values of shell and bath operators in the eigenstates of one
 * electron-count sector, then logs them as a table grouped by energy. The shell part comes from
 * sparse operator matrices read back from files, one set per shell count, and is summed over pairs
 * of basis states. The bath part is read off the occupation bits of the basis states. S^2, L^2 and
 * J^2 stay plain sums until both parts are done, and are then turned into quantum numbers. The
 * logging routine calls the computing one and only sorts, groups and formats its result.
 */
#include "atomsmode/cluster_state_table.h"

#include "clustersolver/shell_moments.h"
#include "kernels/fortran_format.h"

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>

namespace atoms_mode {

namespace {

std::size_t z(int i) { return static_cast<std::size_t>(i); }

// Where the shell moment operators after the occupations (Sz, Lz, Jz, S^2,
// L^2, J^2) go among ML, MS, MJ, L, S, J.
constexpr int kTarget[6] = {1, 0, 2, 4, 3, 5};

// F5.2, or " 0.00" for a value the test calls small (so that no negative
// zero is printed).
std::string field(double x, bool small) { return small ? std::string(" 0.00") : kernels::format_F(x, 5, 2); }
// Keeps the sign of a moment, so -0.5 prints as -0.50.
std::string by_magnitude(double x) { return field(x, std::fabs(x) < 0.001); }
// Negative input of whatever size prints as 0.00 here, so this one suits occupations and not
// moments.
std::string by_sign(double x) { return field(x, x < 0.001); }

// The process id in the default name keeps runs that share a temporary directory from using the
// same files.
std::string moment_base(const ClusterProblem& p) {
    if (!p.shellMomentBase.empty()) return p.shellMomentBase;
    return (std::filesystem::temp_directory_path() / ("sorvane_shlmom_" + std::to_string(::getpid()))).string();
}

}  // namespace

// Row st of the result belongs to eigenvector st of sector n, in the solver's order and not sorted
// by energy. Slots 0 to 5 of a moment row hold ML, MS, MJ, L, S, J of the shell, and slot 6 holds
// the bath spin.
ClusterStateMoments cluster_state_moments(const ClusterProblem& p, const ClusterSolution& s, int n) {
    const int l = p.shell.l, nso = s.nso, nbath = s.nbath;
    const ClusterSector& c = s.sector[z(n)];
    const int nst = static_cast<int>(c.e.size()), nops = nso + 6;
    ClusterStateMoments out;
    out.moment.assign(z(nst), {});
    out.shellOcc.assign(z(nst), std::vector<double>(z(nso), 0.0));
    out.bathOcc.assign(z(nst), std::vector<double>(z(nbath), 0.0));
    const std::string base = moment_base(p);
    std::vector<std::vector<clustersolver::SparseOperator>> ops(z(nso) + 1);
    // Shell counts without levels keep an empty operator list; this relies on their basis group
    // being empty too, since the loop below indexes ops[d] for groups that have states.
    for (int d = 0; d <= nso; ++d) {
        if (s.levels(d) == 0) continue;
        for (const int k : clustersolver::RAT_SHLMOMFILE(base, l, s.shell[z(d)], p.epszip)) out.elements += k;
        ops[z(d)] = clustersolver::RAT_SHLMOMFILE_READ(base, d, nops, s.levels(d));
    }
    // Operator q of the shell acts within one shell count and leaves the
    // bath configuration alone: the pairs of basis states of a group with
    // one bath configuration.
    for (int d = 0; d <= nso; ++d) {
        const int first = c.groupStart[z(d)], last = c.groupStart[z(d) + 1];
        if (first == last) continue;
        std::map<int, std::vector<int>> byBath;
        for (int k = first; k < last; ++k) byBath[c.basis[z(k)].b].push_back(k);
        const int nl = s.levels(d);
        for (int q = 0; q < nops; ++q) {
            // The sparse entries count rows and columns from 1. They are spread into a dense
            // column-major matrix, so with nl = 4 the entry (2,3) lands at 1 + 4*2 = 9.
            std::vector<cplx> m(z(nl) * z(nl), cplx(0.0, 0.0));
            const clustersolver::SparseOperator& op = ops[z(d)][z(q)];
            for (std::size_t e = 0; e < op.value.size(); ++e)
                m[z(op.row[e] - 1) + z(nl) * z(op.col[e] - 1)] = op.value[e];
            // ka and kb run over the full square, so an off-diagonal element is met in both
            // orders. For a Hermitian operator the two imaginary parts cancel, which is why
            // keeping the real part is enough.
            for (const auto& [b, states] : byBath)
                for (const int ka : states)
                    for (const int kb : states) {
                        const cplx x = m[z(c.basis[z(ka)].a) + z(nl) * z(c.basis[z(kb)].a)];
                        // Written as a negated comparison so that a NaN element is skipped as
                        // well.
                        if (!(std::abs(x) > p.epsmat)) continue;
                        for (int st = 0; st < nst; ++st) {
                            const std::vector<cplx>& v = c.vec[z(st)];
                            if (v[z(ka)] == 0.0 || v[z(kb)] == 0.0) continue;
                            const double y = (std::conj(v[z(ka)]) * x * v[z(kb)]).real();
                            // The first nso operators are the orbital occupations; the six after
                            // them are reordered by kTarget. Operator nso (Sz) goes to slot 1 and
                            // operator nso + 1 (Lz) to slot 0.
                            if (q < nso)
                                out.shellOcc[z(st)][z(q)] += y;
                            else
                                out.moment[z(st)][z(kTarget[q - nso])] += y;
                        }
                    }
        }
    }
    // Bath orbitals: spin up for the first half of each level, down for the
    // second (an odd degeneracy leaves its last orbital out of the walk).
    std::vector<std::pair<int, double>> walk;  // (orbital, ms)
    int v = 0;
    for (const int deg : p.bathDeg)
        for (const double ms : {0.5, -0.5})
            for (int r = 0; r < deg / 2; ++r) walk.push_back({v++, ms});
    for (int st = 0; st < nst; ++st)
        for (int k = 0; k < c.dim; ++k) {
            const double w = std::norm(c.vec[z(st)][z(k)]);
            if (w == 0.0) continue;
            const ProductState& ps = c.basis[z(k)];
            // The bath holds the electrons that the shell does not: with n = 5 and ps.d = 3 the
            // code is looked up among the two-electron bath configurations. Bit orb of the code is
            // set when that orbital is filled.
            const std::uint32_t code = s.bath[z(n - ps.d)].code[z(ps.b)];
            for (const auto& [orb, ms] : walk) {
                if (orb >= nbath || ((code >> orb) & 1u) == 0) continue;
                out.bathOcc[z(st)][z(orb)] += w;
                out.moment[z(st)][6] += ms * w;
            }
        }
    // Solves x = S(S+1) for S: x = 0.75 gives sqrt(4)/2 - 0.5 = 0.5, and x = 2 gives 1. This has
    // to follow the complete sum because the root is not linear. A state that mixes several S
    // gives a value in between.
    for (std::array<double, 7>& m : out.moment)
        for (int q = 3; q < 6; ++q) m[z(q)] = std::sqrt(std::fabs(4.0 * m[z(q)] + 1.0)) / 2.0 - 0.5;
    return out;
}

// Without a log nothing is computed, so the moment files are not touched either.
void RAT_CLSDIAG_ORBM(const ClusterProblem& p, const ClusterSolution& s, int n) {
    if (p.log == nullptr) return;
    std::ostream& log = *p.log;
    const ClusterSector& c = s.sector[z(n)];
    const ClusterStateMoments mom = cluster_state_moments(p, s, n);
    log << " <N|LSJ|N> memory allocated (Mb)=" << kernels::format_G(24.0 * mom.elements / 1048576.0, 14, 7) << "\n";
    const int nst = static_cast<int>(c.e.size()), nso = s.nso, l = p.shell.l;
    std::vector<double> esrt = c.e;
    std::vector<int> isrt(z(nst));
    for (int k = 0; k < nst; ++k) isrt[z(k)] = k;
    exchange_sort(esrt, isrt);
    std::vector<int> deg;
    for (int k = 0; k < nst; ++k) {
        // Neighbours in the sorted list are compared, not the ends of a level. With epsdeg = 0.001
        // the energies 0, 0.0008 and 0.0016 form one level of degeneracy 3.
        if (k == 0 || std::fabs(esrt[z(k - 1)] - esrt[z(k)]) > p.shell.epsdeg)
            deg.push_back(1);
        else
            ++deg.back();
    }
    log << " Result of diagonalization, # of levels = " << kernels::format_I(nst, 6) << "\n";
    // Position in the sorted list, carried on from level to level; at a level's header it points
    // to the lowest state of that level.
    int at = 0;
    for (std::size_t lev = 0; lev < deg.size(); ++lev) {
        log << " Energy = " << kernels::format_G(c.e[z(isrt[z(at)])], 12, 5) << " ; Deg = " << kernels::format_I(deg[lev], 3)
            << " ; Lev = " << kernels::format_I(static_cast<long long>(lev) + 1, 3) << "\n";
        log << " " << std::string(8, ' ') << "MLimp MSimp MJimp  Limp  Simp  Jimp MSbath" << " " << "Imp.Occs:   tot"
            << std::string(z(20 * l + 5), ' ') << "Bath Occupancies: tot\n";
        for (int r = 0; r < deg[lev]; ++r, ++at) {
            const int st = isrt[z(at)];
            // The number printed is the eigenvector's own index plus 1, not its rank in energy.
            std::string line = " " + kernels::format_I(st + 1, 7);
            for (const double x : mom.moment[z(st)]) line += " " + by_magnitude(x);
            line += "|";
            double tot = 0.0;
            for (int t = 0; t < nso; ++t) {
                line += by_sign(mom.shellOcc[z(st)][z(t)]);
                tot += mom.shellOcc[z(st)][z(t)];
            }
            line += by_magnitude(tot) + std::string(5, ' ');
            tot = 0.0;
            for (const double x : mom.bathOcc[z(st)]) {
                line += by_sign(x);
                tot += x;
            }
            line += by_magnitude(tot);
            log << line << "\n";
        }
    }
}

}  // namespace atoms_mode
