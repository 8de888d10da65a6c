/*
 * Solves an electron shell coupled to bath orbitals by exact diagonalisation, one total filling N
 * at a time. RAT_CLSDIAG diagonalises the bare shell first, forms product states of shell
 * eigenstates and bath occupation patterns, adds the hybridisation and diagonalises the admitted N
 * sectors block by block. The ClusterSolution it returns keeps the shell matrices and index
 * tables, which product and apply need to carry a state into a neighbouring sector. cluster_states
 * flattens the energies into one list, and cluster_green expects its weights in that same order.
 * Matrices are column-major, and shell orbitals are numbered before bath orbitals.
 */
#include "atoms_mode/cluster_ed.h"

#include "clustersolver/shell_files.h"
#include "engine/run_stop.h"
#include "engine/work_poll.h"
#include "kernels/fortran_format.h"
#include "numlib/eigen_herm.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>

namespace atoms_mode {

using clustersolver::FockSector;
using clustersolver::fermion_sign;

namespace {

std::size_t z(int i) { return static_cast<std::size_t>(i); }

// Union-find lookup that shortens the path as it climbs, by hanging each visited node on its
// grandparent. A root is its own parent, which ends the loop. With parent = {0, 0, 1, 2}, a call
// for 3 sets parent[3] to 1 and returns 0.
int find_root(std::vector<int>& parent, int x) {
    while (parent[z(x)] != x) {
        parent[z(x)] = parent[z(parent[z(x)])];
        x = parent[z(x)];
    }
    return x;
}

std::string real_text(double x) {
    std::string t = kernels::format_G(x, 14, 7);
    t.erase(0, t.find_first_not_of(' '));
    t.erase(t.find_last_not_of(' ') + 1);
    return t;
}

// Every product state of sector n lies within wcutbas of the sector's lowest
// one, or the window would cut the basis, which this solver does not do: the
// full space with a narrower window asked for would be a different result.
void check_window(const ClusterProblem& p, const ClusterSolution& s, int n) {
    // With no product state in the sector both bounds stay infinite, hi - lo is minus infinity and
    // the sector passes.
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    for (int d = std::max(0, n - s.nbath); d <= std::min(s.nso, n); ++d) {
        if (s.levels(d) == 0 || s.bath[z(n - d)].size() == 0) continue;
        // A product energy is a shell level plus a bath energy, so its extremes are the sums of
        // the extremes and no pair has to be enumerated. Shell levels from 0 to 3 and bath
        // energies from -1 to 2 span -1 to 5, a width of 6.
        const auto [emin, emax] = std::minmax_element(s.shell[z(d)].e.begin(), s.shell[z(d)].e.end());
        const auto [bmin, bmax] = std::minmax_element(s.bathEnergy[z(n - d)].begin(), s.bathEnergy[z(n - d)].end());
        lo = std::min(lo, *emin + *bmin);
        hi = std::max(hi, *emax + *bmax);
    }
    if (hi - lo > p.wcutbas)
        engine::TERMINATE("<RAT_CLSDIAG>:: RATFILE " + p.ratfile + ", <SECTION=CLUS>, wcutbas = " + real_text(p.wcutbas) +
                          ": the product states of N = " + std::to_string(n) + " span " + real_text(hi - lo) +
                          " Ry; this solver takes the full basis and has no truncated one: give a wcutbas of at least "
                          "the span");
}

}  // namespace

// Position of shell state a of filling d times bath pattern b in sector n, the bath index running
// fastest. With groupStart 10 and 3 bath patterns, a = 2 and b = 1 give 10 + 2 * 3 + 1 = 17. n - d
// must lie within 0 to nbath, since it indexes bath directly.
int ClusterSolution::product(int n, int d, int a, int b) const {
    const ClusterSector& s = sector[z(n)];
    return s.groupStart[z(d)] + a * bath[z(n - d)].size() + b;
}

// Applies the creation or annihilation operator of orbital i to a vector of sector n; the result
// is in the product basis of the neighbouring sector. An i below nso acts on the shell through the
// stored matrices, a higher one on bath orbital i - nso through the bit patterns. A target filling
// outside 0 to nx gives an empty vector.
std::vector<cplx> ClusterSolution::apply(int n, int i, bool creation, const std::vector<cplx>& v) const {
    const int n2 = creation ? n + 1 : n - 1;
    const int nx = nso + nbath;
    if (n2 < 0 || n2 > nx) return {};
    // dim is set for sectors that are not admitted too, so the result has its full length whether
    // or not the target was diagonalised.
    std::vector<cplx> out(z(sector[z(n2)].dim), cplx(0.0, 0.0));
    const ClusterSector& s = sector[z(n)];
    // The bath filling n - d has to stay within 0 to nbath: nso = 10, nbath = 10 and n = 13 leave
    // d from 3 to 10.
    for (int d = std::max(0, n - nbath); d <= std::min(nso, n); ++d) {
        const int m = n - d;
        const int na = levels(d), nb = bath[z(m)].size();
        for (int a = 0; a < na; ++a)
            for (int b = 0; b < nb; ++b) {
                const cplx amp = v[z(s.groupStart[z(d)] + a * nb + b)];
                if (amp == 0.0) continue;
                if (i < nso) {
                    if (!creation && d >= 1) {
                        const auto& c = shellC[z(d)][z(i)];
                        const int nl = levels(d - 1);
                        // RAT_CLSDIAG stores an empty matrix when filling d - 1 has no levels;
                        // that part of the result is dropped.
                        if (c.empty()) continue;
                        for (int ap = 0; ap < nl; ++ap) {
                            const cplx e = c[z(ap) + z(nl) * z(a)];
                            if (e != 0.0) out[z(product(n2, d - 1, ap, b))] += e * amp;
                        }
                    } else if (creation && d + 1 <= nso) {
                        const auto& c = shellC[z(d + 1)][z(i)];
                        const int nu = levels(d + 1);
                        if (c.empty()) continue;
                        for (int ap = 0; ap < nu; ++ap) {
                            // Creation is the adjoint of the annihilation matrix from d + 1 down
                            // to d, hence row a, column ap and the conjugate.
                            const cplx e = std::conj(c[z(a) + z(na) * z(ap)]);
                            if (e != 0.0) out[z(product(n2, d + 1, ap, b))] += e * amp;
                        }
                    }
                } else {
                    const int j = i - nso;
                    std::uint32_t p = bath[z(m)].pattern[z(b)];
                    // The shell operators stand before the bath ones in a product state, so a bath
                    // operator passes d shell electrons and picks up (-1)^d before the bath's own
                    // sign is applied.
                    int sg = (d % 2 != 0) ? -1 : 1;
                    const bool ok = creation ? clustersolver::create(p, j, sg) : clustersolver::annihilate(p, j, sg);
                    if (!ok) continue;
                    const int bp = bath[z(creation ? m + 1 : m - 1)].find(p);
                    out[z(product(n2, d, a, bp))] += static_cast<double>(sg) * amp;
                }
            }
    }
    return out;
}

// One-particle matrix of the cluster: the shell block first, the bath levels on the diagonal
// behind it and the hybridisation between the two. The orbital order is that of cluster_green,
// which matters because both results go into RAT_SIGGRF together.
std::vector<cplx> cluster_h0(const ClusterProblem& p) {
    const int nso = p.nso(), nx = p.nx();
    std::vector<cplx> h(z(nx) * z(nx), cplx(0.0, 0.0));
    // A level matrix of another size, such as an empty one, leaves the shell block zero.
    if (p.shell.level.size() == z(nso) * z(nso))
        for (int j = 0; j < nso; ++j)
            for (int i = 0; i < nso; ++i) h[z(i) + z(nx) * z(j)] = p.shell.level[z(i) + z(nso) * z(j)];
    for (int j = 0; j < p.nbath(); ++j) {
        for (int k = 0; k < nso; ++k) {
            const cplx v = p.hyb[z(k) + z(nso) * z(j)];
            h[z(k) + z(nx) * z(nso + j)] = v;
            h[z(nso + j) + z(nx) * z(k)] = std::conj(v);
        }
        h[z(nso + j) + z(nx) * z(nso + j)] = p.bathLevel[z(j)];
    }
    return h;
}

// Later steps read what earlier ones leave in s, so the order is fixed: shell eigenstates,
// annihilation matrices between them, bath patterns and energies, sector offsets, and last the
// sector matrices, which use all of these.
ClusterSolution RAT_CLSDIAG(const ClusterProblem& p) {
    ClusterSolution s;
    s.nso = p.nso();
    s.nbath = p.nbath();
    const int nso = s.nso, nbath = s.nbath, nx = p.nx();
    if (nbath > 31) engine::TERMINATE("<RAT_CLSDIAG>:: NBATORB > 31");
    // hyb is addressed as k + nso * j further down, so a wrong size has to stop the run here.
    if (p.hyb.size() != z(nso) * z(nbath)) engine::TERMINATE("<RAT_CLSDIAG>:: hybridisation matrix has the wrong size");
    clustersolver::ShellHamiltonian sh = p.shell;
    // A large shell (4f: 3432 states at half filling) takes minutes: the
    // abort poll between the pieces of work, a progress line every few
    // seconds.
    engine::ProgressClock progress;
    for (int d = 0; d <= nso; ++d) {
        engine::poll_long_work();
        if (progress.due())
            engine::write_line(" <RAT_CLSDIAG>:: shell filling " + std::to_string(d) + " of " + std::to_string(nso) +
                               " being diagonalised");
        // An empty list admits every filling, and a short list excludes the fillings past its end:
        // {0, 1} admits d = 1 alone.
        const bool admitted = p.shellAllowed.empty() || (z(d) < p.shellAllowed.size() && p.shellAllowed[z(d)] != 0);
        if (admitted) {
            if (p.shellFileMode == 2) {
                // The eigenvectors of an earlier run; the levels become their expectation values.
                std::vector<double> e;
                clustersolver::SectorMatrix zin;
                clustersolver::RAT_SHLFILES_READ(p.shellFileBase, d, clustersolver::make_fock_sector(nso, d).size(), e,
                                                 zin);
                s.shell.push_back(clustersolver::RAT_SHLHAMDIAG(sh, d, 2, &zin));
            } else {
                s.shell.push_back(clustersolver::RAT_SHLHAMDIAG(sh, d));
            }
            // Mode 2 passes here as well, so the files it has just read are written again with the
            // recomputed levels.
            if (p.shellFileMode >= 1) {
                const clustersolver::ShellSector& ss = s.shell.back();
                clustersolver::RAT_SHLFILES_WRITE(p.shellFileBase, d, ss.sector.size(), ss.e, ss.z, p.epszip);
            }
        } else {
            // The placeholder keeps shell[d] the entry of filling d; without it the later fillings
            // would shift down.
            s.shell.emplace_back();
            s.shell.back().sector.n = d;
        }
    }
    // shellC[d][k] lowers filling d to d - 1, so entry 0 stays empty.
    s.shellC.resize(z(nso) + 1);
    for (int d = 1; d <= nso; ++d)
        for (int k = 0; k < nso; ++k) {
            engine::poll_long_work();
            if (progress.due())
                engine::write_line(" <RAT_CLSDIAG>:: annihilation matrices into shell filling " + std::to_string(d) +
                                   " of " + std::to_string(nso));
            s.shellC[z(d)].push_back(s.levels(d - 1) > 0 && s.levels(d) > 0
                                         ? clustersolver::shell_annihilation(s.shell[z(d - 1)], s.shell[z(d)], k)
                                         : clustersolver::SectorMatrix{});
        }
    // bathEnergy[m] runs parallel to the patterns of bath[m]. A pattern with bits 0 and 2 set has
    // the energy bathLevel[0] + bathLevel[2].
    for (int m = 0; m <= nbath; ++m) {
        s.bath.push_back(clustersolver::make_fock_sector(nbath, m));
        std::vector<double> e;
        for (std::uint32_t pat : s.bath.back().pattern) {
            double x = 0.0;
            for (int j = 0; j < nbath; ++j)
                if ((pat >> j) & 1u) x += p.bathLevel[z(j)];
            e.push_back(x);
        }
        s.bathEnergy.push_back(std::move(e));
    }
    s.sector.resize(z(nx) + 1);
    for (int n = 0; n <= nx; ++n) {
        ClusterSector& c = s.sector[z(n)];
        // Offsets are laid out for every n, admitted or not, because apply sizes its result by
        // them. With nso = 2, nbath = 1 and shell fillings of 1, 2 and 1 levels, n = 1 gets the
        // offsets 0, 1, 3, 3 and dim 3.
        c.groupStart.assign(z(nso) + 2, 0);
        int dim = 0;
        for (int d = 0; d <= nso + 1; ++d) {
            c.groupStart[z(d)] = dim;
            if (d <= nso && n - d >= 0 && n - d <= nbath) dim += s.levels(d) * s.bath[z(n - d)].size();
        }
        c.dim = dim;
    }
    for (int n = 0; n <= nx; ++n) {
        ClusterSector& c = s.sector[z(n)];
        // c.n is assigned only past this test; cluster_states and cluster_green read a negative n
        // as a sector that was not solved.
        if (!p.allowed.empty() && (z(n) >= p.allowed.size() || p.allowed[z(n)] == 0)) continue;
        engine::poll_long_work();
        if (progress.due())
            engine::write_line(" <RAT_CLSDIAG>:: cluster filling " + std::to_string(n) + " of " + std::to_string(nx) +
                               " being diagonalised");
        c.n = n;
        const int dim = c.dim;
        check_window(p, s, n);
        std::vector<cplx> h(z(dim) * z(dim), cplx(0.0, 0.0)), t(z(dim) * z(dim), cplx(0.0, 0.0));
        for (int d = std::max(0, n - nbath); d <= std::min(nso, n); ++d) {
            const int m = n - d, na = s.levels(d), nb = s.bath[z(m)].size();
            for (int a = 0; a < na; ++a)
                for (int b = 0; b < nb; ++b) {
                    const int col = s.product(n, d, a, b);
                    h[z(col) + z(dim) * z(col)] = s.shell[z(d)].e[z(a)] + s.bathEnergy[z(m)][z(b)];
                    // t takes only the half of the hybridisation that moves an electron from bath
                    // to shell. The other half is its adjoint and is added once t is complete.
                    if (d + 1 > nso || m == 0 || s.levels(d + 1) == 0) continue;
                    // V(k, j) d+_k c_j: bath electron j into the shell.
                    const int nu = s.levels(d + 1);
                    for (int j = 0; j < nbath; ++j) {
                        std::uint32_t pat = s.bath[z(m)].pattern[z(b)];
                        // The same sign rule as in apply: c_j acts first and passes the d shell
                        // electrons. If the two places differed, the transition amplitudes would
                        // no longer belong to these eigenvectors.
                        int sg = (d % 2 != 0) ? -1 : 1;
                        if (!clustersolver::annihilate(pat, j, sg)) continue;
                        const int bp = s.bath[z(m - 1)].find(pat);
                        for (int k = 0; k < nso; ++k) {
                            const cplx v = p.hyb[z(k) + z(nso) * z(j)];
                            if (v == 0.0) continue;
                            const auto& cm = s.shellC[z(d + 1)][z(k)];
                            for (int ap = 0; ap < nu; ++ap) {
                                const cplx e = std::conj(cm[z(a) + z(na) * z(ap)]);
                                if (e == 0.0) continue;
                                t[z(s.product(n, d + 1, ap, bp)) + z(dim) * z(col)] += v * static_cast<double>(sg) * e;
                            }
                        }
                    }
                }
        }
        for (int i = 0; i < dim; ++i)
            for (int f = 0; f < dim; ++f) {
                if (f == i) continue;
                cplx& x = h[z(f) + z(dim) * z(i)];
                // t links filling d to d + 1 only, so at most one of the two terms is nonzero and
                // h comes out Hermitian. If t(f, i) is 2i, h(f, i) gains 2i and h(i, f) gains -2i.
                x += t[z(f) + z(dim) * z(i)] + std::conj(t[z(i) + z(dim) * z(f)]);
            }
        t.clear();
        // clear alone keeps the capacity; the memory is given up before the blocks allocate their
        // own matrices.
        t.shrink_to_fit();
        // Sub-blocks: connected components of the kept couplings.
        std::vector<int> parent(z(dim));
        std::iota(parent.begin(), parent.end(), 0);
        std::vector<char> coupled(z(dim), 0);
        for (int i = 0; i < dim; ++i)
            for (int f = 0; f < dim; ++f) {
                if (f == i) continue;
                cplx& x = h[z(f) + z(dim) * z(i)];
                // h(f, i) and h(i, f) have the same modulus, so they are dropped together and h
                // stays Hermitian. With epsmat = 0 exact zeros still count as no coupling.
                if (std::abs(x) <= p.epsmat) {
                    x = 0.0;
                    continue;
                }
                coupled[z(i)] = coupled[z(f)] = 1;
                const int ri = find_root(parent, i), rf = find_root(parent, f);
                // The smaller root wins, so a component is represented by its lowest state: the
                // links 2-5 and 5-7 leave 2 as the root of all three.
                if (ri != rf) parent[z(std::max(ri, rf))] = std::min(ri, rf);
            }
        std::vector<std::vector<int>> blocks(1);  // blocks[0]: uncoupled states
        std::vector<int> blockOfRoot(z(dim), -1);
        for (int i = 0; i < dim; ++i) {
            // A last digit of 2 in method puts all states into blocks[1], coupled or not, and
            // leaves blocks[0] empty, so the sector is diagonalised as one matrix.
            if (p.method % 10 == 2) {
                if (blocks.size() == 1) blocks.emplace_back();
                blocks[1].push_back(i);
                continue;
            }
            if (!coupled[z(i)]) {
                blocks[0].push_back(i);
                continue;
            }
            const int r = find_root(parent, i);
            // A block gets its number when its first state turns up. As i ascends, so do the state
            // indices within a block.
            if (blockOfRoot[z(r)] < 0) {
                blockOfRoot[z(r)] = static_cast<int>(blocks.size());
                blocks.emplace_back();
            }
            blocks[z(blockOfRoot[z(r)])].push_back(i);
        }
        for (std::size_t bl = 0; bl < blocks.size(); ++bl) {
            const std::vector<int>& idx = blocks[bl];
            const int nb = static_cast<int>(idx.size()), j = static_cast<int>(bl);
            // blocks[0] is recorded even when it is empty, which keeps the block number j equal to
            // the position in blockSize.
            c.blockSize.push_back(nb);
            std::vector<cplx> hb(z(nb) * z(nb)), ob(z(nb) * z(nb), cplx(0.0, 0.0));
            for (int q = 0; q < nb; ++q) {
                // The unit matrix already holds the eigenvectors of the uncoupled block, so the bl
                // == 0 branch has only energies to fill in.
                ob[z(q) + z(nb) * z(q)] = 1.0;
                for (int r = 0; r < nb; ++r) hb[z(r) + z(nb) * z(q)] = h[z(idx[z(r)]) + z(dim) * z(idx[z(q)])];
            }
            std::vector<double> eb(z(nb));
            if (p.clusterFileMode == 2) {
                // The eigenvectors of an earlier run; the energies become their expectation values.
                std::vector<double> unused;
                clustersolver::RAT_CLSFILES_READ(p.clusterFileBase, n, j, dim, idx, unused, ob);
                for (int q = 0; q < nb; ++q) {
                    // Sum of conj(v_r) * H(r, t) * v_t for vector q. hb is Hermitian, so the
                    // result is real up to rounding and the imaginary part can go.
                    cplx x = 0.0;
                    for (int r = 0; r < nb; ++r)
                        for (int t = 0; t < nb; ++t)
                            x += std::conj(ob[z(r) + z(nb) * z(q)]) * hb[z(r) + z(nb) * z(t)] * ob[z(t) + z(nb) * z(q)];
                    eb[z(q)] = x.real();
                }
            } else if (bl == 0) {
                for (int q = 0; q < nb; ++q) eb[z(q)] = hb[z(q) + z(nb) * z(q)].real();  // uncoupled states
            } else {
                int fallbk = 0;
                if (numlib::LIB_EIGEN1C(nb, hb, ob, eb, 1, 1, 1, fallbk, 0, 1.0e-7) == numlib::kEigNoConvergence)
                    engine::TERMINATE("<RAT_CLSDIAG>:: eigensolver failed for N = " + std::to_string(n) + ", sub-block " +
                                      std::to_string(bl));
            }
            if (p.clusterFileMode >= 1)
                clustersolver::RAT_CLSFILES_WRITE(p.clusterFileBase, n, j, dim, idx, eb, ob, p.epszip);
            for (int q = 0; q < nb; ++q) {
                // States are appended block by block, so c.e is not sorted over the sector;
                // whoever needs the lowest energy has to search for it, as finish does.
                c.e.push_back(eb[z(q)]);
                c.block.push_back(j);
                std::vector<cplx> v(z(dim), cplx(0.0, 0.0));
                // Scatters the block vector into the full sector: with idx = {4, 9}, component 1
                // goes to v[9], and entries outside idx stay 0.
                for (int r = 0; r < nb; ++r) v[z(idx[z(r)])] = ob[z(r) + z(nb) * z(q)];
                c.vec.push_back(std::move(v));
            }
        }
    }
    return s;
}

// Lists energy and filling of the solved states by ascending N and, within a sector, in stored
// order. Weights computed from these lists can go to cluster_green only if that order is kept.
void cluster_states(const ClusterSolution& s, std::vector<double>& e, std::vector<int>& n) {
    e.clear();
    n.clear();
    for (const ClusterSector& c : s.sector) {
        if (c.n < 0) continue;
        e.insert(e.end(), c.e.begin(), c.e.end());
        n.insert(n.end(), c.e.size(), c.n);
    }
}

// Sums the transitions between solved neighbouring sectors. For an initial state k with weight pk,
// each orbital operator is applied once and then projected on all final states m, which gives the
// amplitudes <m|op_i|k> that add_transition takes. Both sectors have to be solved, or the pair is
// skipped.
clustersolver::SpectralSums cluster_green(const ClusterSolution& s, const std::vector<double>& w, double mu,
                                          double damp, std::span<const cplx> zmesh, int mrat, double epshub) {
    const int nx = s.nso + s.nbath;
    clustersolver::SpectralSums out;
    out.reset(nx, static_cast<int>(zmesh.size()), mrat);
    std::vector<std::size_t> first(s.sector.size(), 0);
    std::size_t pos = 0;
    for (std::size_t n = 0; n < s.sector.size(); ++n) {
        // Offset of sector n in w, counted with the same skipping of unsolved sectors as in
        // cluster_states. The size test below catches a wrong count but not a wrong order.
        first[n] = pos;
        if (s.sector[n].n >= 0) pos += s.sector[n].e.size();
    }
    if (w.size() != pos) engine::TERMINATE("<RAT_CLSDIAG_EXTD>:: weights do not match the cluster states");
    engine::ProgressClock progress;
    for (int isig : {1, -1}) {
        for (int n = 0; n <= nx; ++n) {
            const ClusterSector& c = s.sector[z(n)];
            // isig = 1 removes an electron and ends in n - 1, isig = -1 adds one and ends in n +
            // 1; the creation flag of apply follows the same sign.
            const int n2 = n - isig;
            if (c.n < 0 || n2 < 0 || n2 > nx || s.sector[z(n2)].n < 0) continue;
            const ClusterSector& f = s.sector[z(n2)];
            std::vector<cplx> amp(z(nx));
            std::vector<std::vector<cplx>> moved(z(nx));
            for (std::size_t k = 0; k < c.e.size(); ++k) {
                const double pk = w[first[z(n)] + k];
                // Written as a negated comparison, so a weight that is NaN is skipped along with
                // the small ones.
                if (!(std::fabs(pk) > epshub)) continue;
                engine::poll_long_work();
                if (progress.due())
                    engine::write_line(" <RAT_CLSDIAG_EXTD>:: transitions from filling " + std::to_string(n) + ", state " +
                                       std::to_string(k + 1) + " of " + std::to_string(c.e.size()));
                for (int i = 0; i < nx; ++i) moved[z(i)] = s.apply(n, i, isig < 0, c.vec[k]);
                for (std::size_t m = 0; m < f.e.size(); ++m) {
                    for (int i = 0; i < nx; ++i) {
                        cplx a = 0.0;
                        const std::vector<cplx>& u = moved[z(i)];
                        const std::vector<cplx>& vm = f.vec[m];
                        for (std::size_t r = 0; r < u.size(); ++r)
                            if (u[r] != 0.0) a += std::conj(vm[r]) * u[r];
                        amp[z(i)] = a;
                    }
                    clustersolver::add_transition(out, isig, pk, c.e[k], f.e[m], amp, mu, damp, zmesh);
                }
            }
        }
    }
    return out;
}

}  // namespace atoms_mode
