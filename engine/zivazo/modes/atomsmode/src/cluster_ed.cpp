/*
 * Solves a shell coupled to bath orbitals by diagonalising its Hamiltonian separately for each
 * admitted electron count. RAT_CLSDIAG first solves the shell alone, then lists the bath
 * configurations, and from the two builds product states (d, a, b): shell filling d, shell level
 * a, bath configuration b. Per sector it sets up the Hamiltonian in these states, splits it into
 * uncoupled blocks and stores energies and vectors in ClusterSolution. cluster_states then
 * flattens the energies into one list, and cluster_green expects its weights in exactly that
 * order. The Green's function amplitudes come from ClusterSolution::apply, which moves a vector
 * into the neighbouring sector.
 */
#include "atomsmode/cluster_ed.h"

#include "atomsmode/cluster_state_table.h"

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

// Union-find lookup: an entry that is its own parent is the root. Every step also points x at its
// grandparent, which shortens later walks. With parent[5] = 3, parent[3] = 1 and parent[1] = 1, a
// call for 5 sets parent[5] to 1 and returns 1.
int find_root(std::vector<int>& parent, int x) {
    while (parent[z(x)] != x) {
        parent[z(x)] = parent[z(parent[z(x)])];
        x = parent[z(x)];
    }
    return x;
}

// How many of a list enter the basis: the list up to its first entry more
// than w above the list's first one.
int window_count(const std::vector<double>& e, double w) {
    // An empty list gives 0, which make_basis takes as a reason to leave the whole group out.
    if (e.empty()) return 0;
    // The count is a prefix length, so it needs ascending energies. The comparison is strict: a
    // level exactly w above the first stays in. For -1.0, -0.5, 0.2 and w = 1.0 the limit is 0.0
    // and the result is 2.
    for (std::size_t k = 0; k < e.size(); ++k)
        if (e[k] > e.front() + w) return static_cast<int>(k);
    return static_cast<int>(e.size());
}

// Does nothing unless the problem carries both a log and a formatter, so callers need no test of
// their own.
void step_line(const ClusterProblem& p, std::string_view step, bool finished) {
    if (p.log != nullptr && p.stepLine) *p.log << p.stepLine(step, finished) << "\n";
}

// The truncated basis and the extended space of sector n: every group d with
// a shell level and a bath configuration in the basis, its product states
// within wcutbas of the group's lowest one in the basis, those above and
// within wextbas in the extended space.  The dimension lines of each pair of
// neighbouring groups go to the log.
void make_basis(const ClusterProblem& p, ClusterSolution& s, int n) {
    const int nso = s.nso, nbath = s.nbath;
    ClusterSector& c = s.sector[z(n)];
    // One entry more than there are groups: the pass with d = nso + 1 writes just the end mark, so
    // groupStart[d + 1] - groupStart[d] is the size of group d, and 0 for a group left out.
    c.groupStart.assign(z(nso) + 2, 0);
    c.where.assign(z(nso) + 1, {});
    std::vector<int> nbasis(z(nso) + 1, 0), nextd(z(nso) + 1, 0);
    for (int d = 0; d <= nso + 1; ++d) {
        c.groupStart[z(d)] = static_cast<int>(c.basis.size());
        const int m = n - d;
        if (d > nso || m < 0 || m > nbath) continue;
        // Must come before the front() calls below: a barred shell filling or an unpopulated bath
        // filling has an empty energy list and a zero count.
        if (s.ncutImp[z(d)] <= 0 || s.ncutBath[z(m)] <= 0) continue;
        const std::vector<double>& es = s.shell[z(d)].e;
        const std::vector<double>& eb = s.bathEnergy[z(m)];
        const int nfb = static_cast<int>(eb.size());
        // The reference is the lowest sum of this group, not of the sector, so a group lying high
        // in energy still brings its own lowest states into the basis.
        const double e0 = es.front() + eb.front();
        std::vector<int>& w = c.where[z(d)];
        // One table codes three cases: -1 is in neither space, 0 and up is a basis position, -2
        // and down is an extended position k stored as -2 - k. Extended position 3 is stored as -5
        // and comes back as -2 - (-5) = 3.
        w.assign(es.size() * z(nfb), -1);
        for (int a = 0; a < static_cast<int>(es.size()); ++a)
            for (int b = 0; b < nfb; ++b) {
                const double e = es[z(a)] + eb[z(b)];
                // The sum is limited as well as the two parts. With wcutbas = 1.0, a shell level
                // 0.8 up and a bath configuration 0.5 up each pass their own window, but the sum
                // of 1.3 does not; the pair goes to the extended space if wextbas is at least 1.3.
                if (a < s.ncutImp[z(d)] && b < s.ncutBath[z(m)] && e <= e0 + p.wcutbas) {
                    w[z(a) * z(nfb) + z(b)] = static_cast<int>(c.basis.size());
                    c.basis.push_back({d, a, b});
                    ++nbasis[z(d)];
                }
            }
        // This pass runs over the full lists, not the windows, since states beyond a single window
        // can still lie within wextbas. With wextbas no larger than wcutbas it adds nothing.
        for (int a = 0; a < static_cast<int>(es.size()); ++a)
            for (int b = 0; b < nfb; ++b) {
                const double e = es[z(a)] + eb[z(b)];
                if (e > e0 + p.wcutbas && e <= e0 + p.wextbas) {
                    w[z(a) * z(nfb) + z(b)] = -2 - static_cast<int>(c.ext.size());
                    c.ext.push_back({d, a, b});
                    // Extended states are never diagonalised, so this plain sum of shell and bath
                    // energy is the energy they keep in cluster_states and cluster_green.
                    c.extE.push_back(e);
                    ++nextd[z(d)];
                }
            }
    }
    // dim counts basis states alone. In the vectors made by apply the extended states follow from
    // position dim on.
    c.dim = static_cast<int>(c.basis.size());
    if (p.log == nullptr) return;
    std::ostream& log = *p.log;
    // Index i - 1 is -1 for the first group, so out-of-range fillings are answered with 0.
    auto count = [](std::span<const int> v, int i) { return i < 0 || z(i) >= v.size() ? 0 : v[z(i)]; };
    auto present = [&](int d) { return d >= 0 && d <= nso && !c.where[z(d)].empty(); };
    // With groups 2, 3 and 4 present, i = 2 is passed over because it is covered by the pair (2,
    // 3), and the report shows (2, 3) and (3, 4). A lone group 2 is shown by itself, with zero
    // counts for its neighbour.
    for (int i = 0; i <= nso; ++i) {
        // The pair of groups i - 1 and i, or group i alone when it has no
        // neighbour in the basis.
        if (!present(i) || (!present(i - 1) && present(i + 1))) continue;
        const int nfoc_i = s.levels(i), nfoc_f = i >= 1 ? s.levels(i - 1) : 0;
        const int mb = n - i;
        const auto nfb = [&](int m) { return m < 0 || m > nbath ? 0 : s.bath[z(m)].size(); };
        const auto ncb = [&](int m) { return m < 0 || m > nbath ? 0 : s.ncutBath[z(m)]; };
        const int nci = count(s.ncutImp, i), ncf = count(s.ncutImp, i - 1);
        const int na = present(i - 1) ? nbasis[z(i - 1)] : 0, nxa = present(i - 1) ? nextd[z(i - 1)] : 0;
        log << "  Blocks   <F>    <G>\n"
            << "  Imp. occ Nf-1 -> Nf = " << kernels::format_I(i - 1, 5) << " " << kernels::format_I(i, 5) << "\n"
            << "  Bath occ Ns+1 -> Ns = " << kernels::format_I(mb + 1, 5) << " " << kernels::format_I(mb, 5) << "\n"
            << " Fock Spaces obtained --->\n"
            << " N_FocImp(N)      =" << kernels::format_I(nfoc_i, 7) << "; N_FocBath(N)   =" << kernels::format_I(nfb(mb), 7) << "\n"
            << " N_CutImp(N)      =" << kernels::format_I(nci, 7) << "; N_CutBath(N)   =" << kernels::format_I(ncb(mb), 7) << "\n"
            << " N_FocImp(N-1)    =" << kernels::format_I(nfoc_f, 7) << "; NFocBath(N+1)  =" << kernels::format_I(nfb(mb + 1), 7) << "\n"
            << " N_CutImp(N-1)    =" << kernels::format_I(ncf, 7) << "; NCutBath(N+1)  =" << kernels::format_I(ncb(mb + 1), 7) << "\n"
            << " Cluster Hilbert space -->\n"
            << " N_Cls(N-1*N+1)   =" << kernels::format_I(na, 7) << "; N_Cls(N * N)   =" << kernels::format_I(nbasis[z(i)], 7) << "\n"
            << " N_Ext(N-1*N+1)   =" << kernels::format_I(nxa, 7) << "; N_Ext(N * N)   =" << kernels::format_I(nextd[z(i)], 7) << "\n";
    }
}

}  // namespace

// Looks up the code of a product state in sector n, as make_basis stored it. Impossible fillings
// and b < 0 give -1, so a failed BathConfigs::find can be passed straight in. Sector n itself must
// have been through make_basis; otherwise there is no table to index.
int ClusterSolution::where(int n, int d, int a, int b) const {
    if (d < 0 || d > nso || n - d < 0 || n - d > nbath || b < 0) return -1;
    const std::vector<int>& w = sector[z(n)].where[z(d)];
    if (w.empty()) return -1;
    // Same layout as in make_basis, with the bath configuration running fastest; the two must
    // change together.
    return w[z(a) * z(bath[z(n - d)].size()) + z(b)];
}

// Applies the annihilator or creator of orbital i to a vector over the basis of sector n. Orbitals
// below nso belong to the shell, the rest to the bath. The result covers the target sector's basis
// followed by its extended states; parts that fall in neither are dropped. A target filling
// outside 0 .. nx gives an empty vector. The target sector must be built, as where() needs its
// table.
std::vector<cplx> ClusterSolution::apply(int n, int i, bool creation, const std::vector<cplx>& v) const {
    const int n2 = creation ? n + 1 : n - 1;
    const int nx = nso + nbath;
    if (n2 < 0 || n2 > nx) return {};
    const ClusterSector& f = sector[z(n2)];
    std::vector<cplx> out(z(f.dim) + f.ext.size(), cplx(0.0, 0.0));
    auto add = [&](int d, int a, int b, cplx x) {
        const int at = where(n2, d, a, b);
        if (at >= 0)
            out[z(at)] += x;
        else if (at <= -2)
            out[z(f.dim) + z(-2 - at)] += x;
    };
    const ClusterSector& s = sector[z(n)];
    for (int k = 0; k < s.dim; ++k) {
        const cplx amp = v[z(k)];
        // Eigenvectors are zero outside their own sub-block, so this skips much of the work when a
        // sector splits into many blocks.
        if (amp == 0.0) continue;
        const auto [d, a, b] = s.basis[z(k)];
        const int m = n - d, na = levels(d);
        if (i < nso) {
            if (!creation && d >= 1) {
                // shellC[d] holds matrices from filling d (columns) down to d - 1 (rows), stored
                // by columns, so the final level ap runs fastest. There is none for d = 0, hence
                // the test on d.
                const auto& c = shellC[z(d)][z(i)];
                const int nl = levels(d - 1);
                if (c.empty()) continue;
                for (int ap = 0; ap < nl; ++ap) {
                    const cplx e = c[z(ap) + z(nl) * z(a)];
                    if (e != 0.0) add(d - 1, ap, b, e * amp);
                }
            } else if (creation && d + 1 <= nso) {
                // Creation uses the adjoint of the annihilation matrix one filling up: the
                // starting level a is now the row, the final level ap the column, and the element
                // is conjugated.
                const auto& c = shellC[z(d + 1)][z(i)];
                const int nu = levels(d + 1);
                if (c.empty()) continue;
                for (int ap = 0; ap < nu; ++ap) {
                    const cplx e = std::conj(c[z(a) + z(na) * z(ap)]);
                    if (e != 0.0) add(d + 1, ap, b, e * amp);
                }
            }
        } else {
            const int j = i - nso;
            std::uint32_t pat = bath[z(m)].code[z(b)];
            // Shell operators stand to the left of the bath's in the product states, so a bath
            // operator first passes d shell electrons and picks up a minus sign when d is odd. The
            // Hamiltonian's coupling term starts from the same sign; a different choice in one
            // place would break the relative phases.
            int sg = (d % 2 != 0) ? -1 : 1;
            const bool ok = creation ? clustersolver::create(pat, j, sg) : clustersolver::annihilate(pat, j, sg);
            if (!ok) continue;
            const int m2 = creation ? m + 1 : m - 1;
            if (m2 < 0 || m2 > nbath) continue;
            // The bath list may be a selection of configurations. When the moved pattern is not in
            // it, find returns -1 and this part of the amplitude is lost.
            const int bp = bath[z(m2)].find(pat);
            if (bp >= 0) add(d, a, bp, static_cast<double>(sg) * amp);
        }
    }
    return out;
}

// Builds the one-electron matrix of the cluster, shell orbitals first and bath orbitals after
// them, stored by columns. For nso = 2 and nbath = 1, the coupling of shell orbital 1 to the bath
// level lands at 1 + 3 * 2 = 7 and its conjugate at 2 + 3 * 1 = 5, which keeps the matrix
// Hermitian.
std::vector<cplx> cluster_h0(const ClusterProblem& p) {
    const int nso = p.nso(), nx = p.nx();
    std::vector<cplx> h(z(nx) * z(nx), cplx(0.0, 0.0));
    // A level matrix of any other size is not read, and the shell block stays zero.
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

// The steps depend on each other in this order: shell levels, annihilation matrices between
// neighbouring fillings, bath lists and windows, then the sectors. Blocks, energies and vectors of
// a sector are complete before its state table is made.
ClusterSolution RAT_CLSDIAG(const ClusterProblem& p) {
    ClusterSolution s;
    s.nso = p.nso();
    s.nbath = p.nbath();
    const int nso = s.nso, nbath = s.nbath, nx = p.nx();
    // A bath configuration is a 32-bit pattern with one bit per orbital.
    if (nbath > 31) engine::TERMINATE("<RAT_CLSDIAG>:: NBATORB > 31");
    if (p.hyb.size() != z(nso) * z(nbath)) engine::TERMINATE("<RAT_CLSDIAG>:: hybridisation matrix has the wrong size");
    clustersolver::ShellHamiltonian sh = p.shell;
    // A large shell (4f: 3432 states at half filling) takes minutes: the
    // abort poll between the pieces of work, a progress line every few
    // seconds.
    engine::ProgressClock progress;
    step_line(p, "ShlDiag", false);
    for (int d = 0; d <= nso; ++d) {
        engine::poll_long_work();
        if (progress.due())
            engine::write_line(" <RAT_CLSDIAG>:: shell filling " + std::to_string(d) + " of " + std::to_string(nso) +
                               " being diagonalised");
        // An empty list admits every filling; a list that is too short bars the fillings past its
        // end.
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
            // Mode 2 writes too: the files just read are replaced, now with the levels recomputed
            // for the present Hamiltonian.
            if (p.shellFileMode >= 1) {
                const clustersolver::ShellSector& ss = s.shell.back();
                clustersolver::RAT_SHLFILES_WRITE(p.shellFileBase, d, ss.sector.size(), ss.e, ss.z, p.epszip);
            }
        } else {
            // The placeholder keeps s.shell indexed by filling. Its empty level list later gives a
            // window of 0, which keeps this filling out of the basis.
            s.shell.emplace_back();
            s.shell.back().sector.n = d;
        }
    }
    s.shellC.resize(z(nso) + 1);
    for (int d = 1; d <= nso; ++d)
        for (int k = 0; k < nso; ++k) {
            engine::poll_long_work();
            if (progress.due())
                engine::write_line(" <RAT_CLSDIAG>:: annihilation matrices into shell filling " + std::to_string(d) +
                                   " of " + std::to_string(nso));
            // An empty matrix is stored when either filling has no levels, so that position k in
            // the list still means orbital k.
            s.shellC[z(d)].push_back(s.levels(d - 1) > 0 && s.levels(d) > 0
                                         ? clustersolver::shell_annihilation(s.shell[z(d - 1)], s.shell[z(d)], k)
                                         : clustersolver::SectorMatrix{});
        }
    step_line(p, "ShlDiag", true);
    step_line(p, "ClsDiag", false);
    engine::MemoryHold held(p.memory);
    double kept_mb = 0.0;
    // The bath configurations of each filling and the windows of the basis.
    for (int m = 0; m <= nbath; ++m) {
        s.bath.push_back(RAT_CLSDIAG_BATH(p.bathLevel, m, p.bathSel));
        s.bathEnergy.push_back(s.bath.back().energy);
        s.ncutBath.push_back(window_count(s.bathEnergy.back(), p.wcutbas));
    }
    for (int d = 0; d <= nso; ++d) s.ncutImp.push_back(window_count(s.shell[z(d)].e, p.wcutbas));
    s.sector.resize(z(nx) + 1);
    for (int n = 0; n <= nx; ++n) {
        ClusterSector& c = s.sector[z(n)];
        // A sector skipped here never gets its n set below. The later functions recognise an
        // unsolved sector by a negative n.
        if (!p.allowed.empty() && (z(n) >= p.allowed.size() || p.allowed[z(n)] == 0)) continue;
        engine::poll_long_work();
        if (progress.due())
            engine::write_line(" <RAT_CLSDIAG>:: cluster filling " + std::to_string(n) + " of " + std::to_string(nx) +
                               " being diagonalised");
        c.n = n;
        if (p.log != nullptr)
            *p.log << "\nEXACT DIAG: CLUSTER ELECTRONS # " << kernels::format_I(n, 5) << " OUT OF "
                   << kernels::format_I(nx, 5) << "\n\n";
        step_line(p, "H matrix", false);
        make_basis(p, s, n);
        const int dim = c.dim;
        // The Hamiltonian and its coupling half while they are built, on top
        // of the eigenvectors of the sectors solved so far.
        const double sector_mb = engine::MemoryBook::megabytes(16.0 * dim * dim);
        // Two dense complex matrices of 16 bytes per element are counted: dim = 1000 takes 16
        // million bytes for each.
        held.hold(kept_mb + 2.0 * sector_mb, "RAT_CLSDIAG_HMAT");
        std::vector<cplx> h(z(dim) * z(dim), cplx(0.0, 0.0)), t(z(dim) * z(dim), cplx(0.0, 0.0));
        for (int col = 0; col < dim; ++col) {
            const auto [d, a, b] = c.basis[z(col)];
            const int m = n - d, na = s.levels(d);
            // The coupling always changes the shell filling, so the diagonal is the plain sum of
            // shell and bath energy.
            h[z(col) + z(dim) * z(col)] = s.shell[z(d)].e[z(a)] + s.bathEnergy[z(m)][z(b)];
            // Just the moves from bath to shell are generated; the opposite ones come from the
            // conjugate when t is folded into h.
            if (d + 1 > nso || m == 0 || s.levels(d + 1) == 0) continue;
            // V(k, j) d+_k c_j: bath electron j into the shell, onto the basis only.
            const int nu = s.levels(d + 1);
            for (int j = 0; j < nbath; ++j) {
                std::uint32_t pat = s.bath[z(m)].code[z(b)];
                int sg = (d % 2 != 0) ? -1 : 1;
                if (!clustersolver::annihilate(pat, j, sg)) continue;
                const int bp = s.bath[z(m - 1)].find(pat);
                if (bp < 0) continue;
                for (int k = 0; k < nso; ++k) {
                    const cplx v = p.hyb[z(k) + z(nso) * z(j)];
                    if (v == 0.0) continue;
                    const auto& cm = s.shellC[z(d + 1)][z(k)];
                    for (int ap = 0; ap < nu; ++ap) {
                        const cplx e = std::conj(cm[z(a) + z(na) * z(ap)]);
                        if (e == 0.0) continue;
                        // Both "absent" and "extended" are negative codes, so the Hamiltonian
                        // never couples to a state outside the basis.
                        const int row = s.where(n, d + 1, ap, bp);
                        if (row < 0) continue;
                        // Different shell orbitals k can lead to the same final level, so their
                        // contributions have to be summed.
                        t[z(row) + z(dim) * z(col)] += v * static_cast<double>(sg) * e;
                    }
                }
            }
        }
        for (int i = 0; i < dim; ++i)
            for (int f = 0; f < dim; ++f) {
                if (f == i) continue;
                cplx& x = h[z(f) + z(dim) * z(i)];
                // t raises the shell filling, so at most one of the two terms is nonzero for a
                // given pair. Visiting (f, i) and (i, f) fills both triangles and makes h
                // Hermitian.
                x += t[z(f) + z(dim) * z(i)] + std::conj(t[z(i) + z(dim) * z(f)]);
            }
        // Clearing alone would keep the capacity; the coupling half is given up before the solver
        // needs its own matrices.
        t.clear();
        t.shrink_to_fit();
        step_line(p, "H matrix", true);
        step_line(p, "H blocks", false);
        // Sub-blocks: connected components of the kept couplings.
        std::vector<int> parent(z(dim));
        std::iota(parent.begin(), parent.end(), 0);
        std::vector<char> coupled(z(dim), 0);
        for (int i = 0; i < dim; ++i)
            for (int f = 0; f < dim; ++f) {
                if (f == i) continue;
                cplx& x = h[z(f) + z(dim) * z(i)];
                // An element and its conjugate partner have the same modulus, so both are dropped
                // or both kept. Dropped ones are set to zero, so they are missing from the block
                // matrices too.
                if (std::abs(x) <= p.epsmat) {
                    x = 0.0;
                    continue;
                }
                coupled[z(i)] = coupled[z(f)] = 1;
                const int ri = find_root(parent, i), rf = find_root(parent, f);
                // The larger root is hung under the smaller, so a component's root is its lowest
                // state.
                if (ri != rf) parent[z(std::max(ri, rf))] = std::min(ri, rf);
            }
        // Take five states with couplings 0-3 and 1-4. State 2 goes to blocks[0], then {0, 3}
        // becomes block 1 and {1, 4} block 2: blocks are numbered by their lowest member.
        std::vector<std::vector<int>> blocks(1);  // blocks[0]: uncoupled states
        std::vector<int> blockOfRoot(z(dim), -1);
        for (int i = 0; i < dim; ++i) {
            // A method ending in 2 turns the splitting off: block 1 holds the whole sector and
            // block 0 stays empty.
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
            if (blockOfRoot[z(r)] < 0) {
                blockOfRoot[z(r)] = static_cast<int>(blocks.size());
                blocks.emplace_back();
            }
            blocks[z(blockOfRoot[z(r)])].push_back(i);
        }
        if (p.log != nullptr) {
            std::size_t largest = 0;
            for (std::size_t bl = 1; bl < blocks.size(); ++bl) largest = std::max(largest, blocks[bl].size());
            *p.log << " Total  dimension =" << kernels::format_I(dim, 7) << "; # of subblocks ="
                   << kernels::format_I(static_cast<long long>(blocks.size()) - 1, 7) << "\n";
            if (p.method % 10 != 2)
                *p.log << " Max.subblock dim =" << kernels::format_I(static_cast<long long>(largest), 7)
                       << "; # of diagonals =" << kernels::format_I(static_cast<long long>(blocks[0].size()), 7) << "\n";
        }
        step_line(p, "H blocks", true);
        step_line(p, "Ex. Diag", false);
        double vector_mb = 0.0;
        for (std::size_t bl = 0; bl < blocks.size(); ++bl) {
            const std::vector<int>& idx = blocks[bl];
            const int nb = static_cast<int>(idx.size()), j = static_cast<int>(bl);
            c.blockSize.push_back(nb);
            if (bl >= 1 && p.log != nullptr)
                *p.log << " Exact.Diag: block, dimension =" << kernels::format_I(j, 7) << " " << kernels::format_I(nb, 7)
                       << "\n";
            // ob starts as the identity, which already is the set of eigenvectors for the
            // uncoupled states of block 0.
            std::vector<cplx> hb(z(nb) * z(nb)), ob(z(nb) * z(nb), cplx(0.0, 0.0));
            for (int q = 0; q < nb; ++q) {
                ob[z(q) + z(nb) * z(q)] = 1.0;
                for (int r = 0; r < nb; ++r) hb[z(r) + z(nb) * z(q)] = h[z(idx[z(r)]) + z(dim) * z(idx[z(q)])];
            }
            std::vector<double> eb(z(nb));
            if (p.clusterFileMode == 2) {
                // The eigenvectors of an earlier run; the energies become their expectation values.
                std::vector<double> unused;
                // Vectors are fetched by filling and block number, with this run's index list. The
                // block division therefore has to agree with the one the files were written for.
                clustersolver::RAT_CLSFILES_READ(p.clusterFileBase, n, j, dim, idx, unused, ob);
                for (int q = 0; q < nb; ++q) {
                    cplx x = 0.0;
                    for (int r = 0; r < nb; ++r)
                        for (int t = 0; t < nb; ++t)
                            x += std::conj(ob[z(r) + z(nb) * z(q)]) * hb[z(r) + z(nb) * z(t)] * ob[z(t) + z(nb) * z(q)];
                    // The expectation value with a Hermitian matrix is real, so the imaginary part
                    // is rounding.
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
            // What the sparse eigenvectors of the block take: a value and
            // its row and column per component above epszip.
            if (bl >= 1)
                for (const cplx& x : ob) vector_mb += std::abs(x) > p.epszip ? 24.0 / 1048576.0 : 0.0;
            for (int q = 0; q < nb; ++q) {
                // Energy, block number and vector are appended together and share one index.
                // Energies follow block by block, so they are not sorted over the sector.
                c.e.push_back(eb[z(q)]);
                c.block.push_back(j);
                std::vector<cplx> v(z(dim), cplx(0.0, 0.0));
                // Spreads the block's vector over the whole sector basis, as apply and
                // cluster_green index by sector position.
                for (int r = 0; r < nb; ++r) v[z(idx[z(r)])] = ob[z(r) + z(nb) * z(q)];
                c.vec.push_back(std::move(v));
            }
        }
        if (p.log != nullptr)
            *p.log << " Eigenvectors storage:\n Disk space used (Mb) =" << kernels::format_G(vector_mb, 14, 7) << "\n";
        // dim vectors of dim components take as much as one of the two matrices, so the hold falls
        // by one matrix once the sector is solved.
        kept_mb += sector_mb;
        held.hold(kept_mb, "RAT_CLSDIAG_DIAG");
        step_line(p, "Ex. Diag", true);
        if (p.stateTable) {
            step_line(p, "Orb.Moms", false);
            RAT_CLSDIAG_ORBM(p, s, n);
            step_line(p, "Orb.Moms", true);
        }
    }
    step_line(p, "ClsDiag", true);
    return s;
}

// Lists energies and fillings of the solved sectors: first the eigenstates of every sector, then
// the extended states of every sector. Two solved sectors with 2 and 3 eigenstates and 1 and 0
// extended states give positions 0-1, 2-4 and 5. Weights computed from this list go to
// cluster_green unchanged in order.
void cluster_states(const ClusterSolution& s, std::vector<double>& e, std::vector<int>& n) {
    e.clear();
    n.clear();
    for (const ClusterSector& c : s.sector) {
        if (c.n < 0) continue;
        e.insert(e.end(), c.e.begin(), c.e.end());
        n.insert(n.end(), c.e.size(), c.n);
    }
    for (const ClusterSector& c : s.sector) {
        if (c.n < 0) continue;
        e.insert(e.end(), c.extE.begin(), c.extE.end());
        n.insert(n.end(), c.extE.size(), c.n);
    }
}

// Sums the transitions from weighted eigenstates into the neighbouring sectors, for removal and
// addition of an electron. w must follow the order of cluster_states.
clustersolver::SpectralSums cluster_green(const ClusterSolution& s, const std::vector<double>& w, double mu,
                                          double damp, std::span<const cplx> zmesh, int mrat, double epshub,
                                          std::ostream* log,
                                          const std::function<std::string(std::string_view, bool)>& stepLine) {
    const int nx = s.nso + s.nbath;
    clustersolver::SpectralSums out;
    out.reset(nx, static_cast<int>(zmesh.size()), mrat);
    // Storage order: the eigenstates of every solved sector, then the
    // extended states of every solved sector.
    std::vector<std::size_t> first(s.sector.size(), 0), firstExt(s.sector.size(), 0);
    std::size_t pos = 0;
    for (std::size_t n = 0; n < s.sector.size(); ++n) {
        first[n] = pos;
        if (s.sector[n].n >= 0) pos += s.sector[n].e.size();
    }
    for (std::size_t n = 0; n < s.sector.size(); ++n) {
        firstExt[n] = pos;
        if (s.sector[n].n >= 0) pos += s.sector[n].extE.size();
    }
    // This catches a wrong length, not a wrong order.
    if (w.size() != pos) engine::TERMINATE("<RAT_CLSDIAG_EXTD>:: weights do not match the cluster states");
    engine::ProgressClock progress;
    for (int isig : {1, -1}) {
        for (int n = 0; n <= nx; ++n) {
            const ClusterSector& c = s.sector[z(n)];
            const int n2 = n - isig;
            // Transitions into a sector that was not solved are left out of the sums.
            if (c.n < 0 || n2 < 0 || n2 > nx || s.sector[z(n2)].n < 0) continue;
            const ClusterSector& f = s.sector[z(n2)];
            int kept = 0, keptExt = 0;
            for (std::size_t k = 0; k < c.e.size(); ++k) kept += std::fabs(w[first[z(n)] + k]) > epshub ? 1 : 0;
            for (std::size_t k = 0; k < c.extE.size(); ++k) keptExt += std::fabs(w[firstExt[z(n)] + k]) > epshub ? 1 : 0;
            // Extended states never serve as initial states; their weights are looked at just for
            // the warning.
            if (kept == 0) continue;
            if (log != nullptr) {
                if (keptExt > 0) *log << " WARNING: NON ZERO PROBABILITIES IN EXTENDED SPACE\n";
                *log << "\n"
                     << (isig > 0 ? " GREEN FUN : ELECTRON REMOVAL   Ncls -> Ncls-1      ="
                                  : " GREEN FUN : ELECTRON ADDITION  Ncls -> Ncls+1      =")
                     << kernels::format_I(n, 5) << " " << kernels::format_I(n2, 5) << "\n\n";
                if (stepLine) *log << stepLine("ClsMat", false) << "\n";
                const double mb = static_cast<double>(f.e.size() + f.extE.size()) * kept * nx * 16.0 / 1048576.0;
                *log << " <Ncls-1|Cms|Ncls> memory allocated (Mb)=" << kernels::format_G(mb, 14, 7) << "\n";
            }
            std::vector<cplx> amp(z(nx));
            std::vector<std::vector<cplx>> moved(z(nx));
            for (std::size_t k = 0; k < c.e.size(); ++k) {
                const double pk = w[first[z(n)] + k];
                // Written as a negation so that a weight that is not a number is skipped as well.
                if (!(std::fabs(pk) > epshub)) continue;
                engine::poll_long_work();
                if (progress.due())
                    engine::write_line(" <RAT_CLSDIAG_EXTD>:: transitions from filling " + std::to_string(n) + ", state " +
                                       std::to_string(k + 1) + " of " + std::to_string(c.e.size()));
                // Done once per initial state, before the loops over final states, since the moved
                // vectors are the same for all of them.
                for (int i = 0; i < nx; ++i) moved[z(i)] = s.apply(n, i, isig < 0, c.vec[k]);
                for (std::size_t m = 0; m < f.e.size(); ++m) {
                    const std::vector<cplx>& vm = f.vec[m];
                    for (int i = 0; i < nx; ++i) {
                        cplx a = 0.0;
                        const std::vector<cplx>& u = moved[z(i)];
                        // vm spans the basis part alone while u goes on into the extended states,
                        // so the sum must stop at the length of vm.
                        for (std::size_t r = 0; r < vm.size(); ++r)
                            if (u[r] != 0.0) a += std::conj(vm[r]) * u[r];
                        amp[z(i)] = a;
                    }
                    clustersolver::add_transition(out, isig, pk, c.e[k], f.e[m], amp, mu, damp, zmesh);
                }
                // The extended states of the final filling are their own
                // (undiagonalised) final states.
                for (std::size_t m = 0; m < f.extE.size(); ++m) {
                    // An extended final state is a single product state, so its overlap is simply
                    // the component stored after the f.dim basis entries.
                    for (int i = 0; i < nx; ++i) amp[z(i)] = moved[z(i)][z(f.dim) + m];
                    clustersolver::add_transition(out, isig, pk, c.e[k], f.extE[m], amp, mu, damp, zmesh);
                }
            }
            if (log != nullptr && stepLine) *log << stepLine("ClsMat", true) << "\n";
        }
    }
    return out;
}

}  // namespace atoms_mode
