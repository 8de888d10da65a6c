/*
 * Computes the broadened density of states of a small cluster, one shell of an atom plus the basis
 * orbitals of its neighbours, and writes it as a DOSFILE. SETDOS drives the work: cluster_model
 * assigns matrix rows, fill_model fills the Hamiltonian and the overlap with that same row layout,
 * and the eigenstates are then summed at each mesh energy. The row layout and the order of sites
 * and shells tie the steps together, so a change to either must be made in the matrices, the
 * header and the spectra alike. The energy mesh lives in the task settings and outlasts the call.
 */
#include "bands/cluster_dos.h"

#include "bands/dosfile_writer.h"
#include "bands/task_output.h"
#include "engine/run_stop.h"
#include "hopping/hopping_arrays.h"
#include "kernels/list_directed.h"
#include "keyinput/records.h"
#include "lattice/clusters.h"
#include "numlib/eigen_herm.h"
#include "settings/ini_settings.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace bands {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

constexpr int DOS_METHOD_IMP = 3;

// One orbital shell of a cluster site and the row of its m = -l orbital
// within a spin block (-1: no rows, a shell of site 1 other than the
// correlated one).
struct SiteShell {
    int l = 0;
    // Decides whether the shell gets a record in the file. A shell can be in the basis and still
    // have no rows; its record is then all zeros.
    bool in_basis = false;
    int first_row = -1;
};

struct Site {
    int atom = 1;  // from 1
    int lmax = -1;
    std::vector<SiteShell> shells;  // l = 0..lmax
};

// The cluster of shell L of `atom`: site 1 the atom, then its environment;
// the neighbours' basis orbitals first, the shell's 2L+1 orbitals last.
struct ClusterModel {
    std::vector<Site> sites;
    int ndeg = 0;         // orbitals of one spin block
    int shell_row = 0;    // row of (L, m = -L)
};

// Site k keeps the position k of the environment table, and fill_model uses the same k as the bond
// entry of the hopping table, so sites must not be reordered or skipped. A negative neighbour
// count is treated as none.
ClusterModel cluster_model(const ClusterDosInputs& in, int L, int atom) {
    const zivazo::IniSettings& ini = *in.ini;
    const lattice::ClusterTables& env = *in.env;
    const int nnb = std::max(env.NENV[at(atom - 1)], 0);
    const auto basis = [&ini](int l, int a) { return ini.orbitals.basatm(l, a - 1, 0, 0) != 0; };
    ClusterModel m;
    for (int k = 0; k <= nnb; ++k) {
        Site s;
        s.atom = k == 0 ? atom : env.IATENV[at(atom - 1)][at(k)];
        s.lmax = ini.sorts[at(ini.sort_of(s.atom - 1))].lmaxb;
        for (int l = 0; l <= s.lmax; ++l) s.shells.push_back({l, basis(l, s.atom), -1});
        m.sites.push_back(std::move(s));
    }
    // Starts past the central atom, whose own shells get no rows here. Two neighbours with s and p
    // shells take rows 0, 1-3, 4 and 5-7; a central shell with L = 2 then starts at row 8 and ndeg
    // becomes 13.
    for (std::size_t k = 1; k < m.sites.size(); ++k)
        for (SiteShell& sh : m.sites[k].shells)
            if (sh.in_basis) {
                sh.first_row = m.ndeg;
                m.ndeg += 2 * sh.l + 1;
            }
    m.shell_row = m.ndeg;
    m.ndeg += 2 * L + 1;
    // When L exceeds the basis lmax of the atom, the rows stay in the matrices but no site shell
    // points to them, so the file gets no spectrum for them.
    if (L <= m.sites[0].lmax) m.sites[0].shells[at(L)].first_row = m.shell_row;
    return m;
}

// HM and SM of order nspin * ndeg from one table of hoppings or overlaps:
// the on-site blocks of every neighbour and of the shell, and the shell's
// bonds to its neighbours with their conjugates.  Neighbours are not coupled
// to one another.
void fill_model(const ClusterDosInputs& in, const ClusterModel& m, int L, int atom, const std::vector<numlib::cplx>& table,
                std::vector<numlib::cplx>& out) {
    const zivazo::IniSettings& ini = *in.ini;
    const hopping::HoppingArrays& h = *in.tables;
    const int nspin = ini.nspin, N = nspin * m.ndeg;
    out.assign(at(N) * at(N), numlib::cplx{});
    // Column-major storage, the same layout in which SETDOS later reads the states.
    auto cell = [N](int row, int col) -> std::size_t { return at(row) + at(N) * at(col); };
    // Combined index counted from 1: l = 1 covers 2 to 4, and l = 2 starts at 5.
    auto lm = [](int l, int mm) { return l * l + l + mm + 1; };
    for (int pass = 1; pass <= ini.norbs; ++pass)
        for (int s = 1; s <= nspin; ++s) {
            // The first pass fills the spin-diagonal blocks. With two spins the second pass
            // couples s = 1 to 2 and s = 2 to 1.
            const int sp = pass == 1 ? s : nspin + 1 - s;
            const int r0 = (s - 1) * m.ndeg, c0 = (sp - 1) * m.ndeg;
            // Entry 0 is the on-site block of atom a; entry k is its bond to neighbour k.
            auto value = [&](int l1, int m1, int l2, int m2, int a, int entry) {
                return table[h.at(lm(l1, m1), lm(l2, m2), a, entry, s, pass)];
            };
            for (std::size_t k = 1; k < m.sites.size(); ++k) {
                const Site& site = m.sites[k];
                for (const SiteShell& a : site.shells)
                    for (const SiteShell& b : site.shells) {
                        if (a.first_row < 0 || b.first_row < 0) continue;
                        for (int m1 = -a.l; m1 <= a.l; ++m1)
                            for (int m2 = -b.l; m2 <= b.l; ++m2)
                                out[cell(r0 + a.first_row + m1 + a.l, c0 + b.first_row + m2 + b.l)] =
                                    value(a.l, m1, b.l, m2, site.atom, 0);
                    }
            }
            for (int m1 = -L; m1 <= L; ++m1)
                for (int m2 = -L; m2 <= L; ++m2)
                    out[cell(r0 + m.shell_row + m1 + L, c0 + m.shell_row + m2 + L)] = value(L, m1, L, m2, atom, 0);
            for (std::size_t k = 1; k < m.sites.size(); ++k)
                for (const SiteShell& b : m.sites[k].shells) {
                    if (b.first_row < 0) continue;
                    for (int m1 = -L; m1 <= L; ++m1)
                        for (int m2 = -b.l; m2 <= b.l; ++m2) {
                            const numlib::cplx v = value(L, m1, b.l, m2, atom, static_cast<int>(k));
                            const int shell = m.shell_row + m1 + L, site = b.first_row + m2 + b.l;
                            out[cell(r0 + shell, c0 + site)] = v;
                            // The conjugate goes to the transposed position with the spin offsets
                            // swapped too, which keeps the matrix Hermitian in the spin-mixing
                            // pass as well.
                            out[cell(c0 + site, r0 + shell)] = std::conj(v);
                        }
                }
        }
}

// The cluster's sites as the atoms and sorts of the DOSFILE layout.
WriterStructure site_structure(const ClusterDosInputs& in, const ClusterModel& m) {
    const zivazo::IniSettings& ini = *in.ini;
    WriterStructure w;
    // Every site becomes a sort of its own with one atom, so neighbours of the same original sort
    // keep separate spectra.
    w.natom = w.nsort = static_cast<int>(m.sites.size());
    w.nspin = ini.nspin;
    w.norbs = ini.norbs;
    for (std::size_t k = 0; k < m.sites.size(); ++k) {
        const Site& site = m.sites[k];
        const int sort = ini.sort_of(site.atom - 1);
        w.is.push_back(static_cast<int>(k) + 1);
        w.lmaxb.push_back(site.lmax);
        w.natsort.push_back(1);
        w.sortname.push_back(ini.sorts[at(sort)].name);
        std::vector<int> lsel, nprinc;
        for (const SiteShell& sh : site.shells) {
            lsel.push_back(sh.in_basis ? 1 : 0);
            nprinc.push_back(sh.in_basis ? ini.valence.mqn(sh.l, sort, 0, 0) + sh.l + 1 : 0);
        }
        w.lsel.push_back(std::move(lsel));
        w.nprinc.push_back(std::move(nprinc));
    }
    return w;
}

[[noreturn]] void stop_for_shell(int l, int atom, const std::string& what, const std::string& short_text) {
    engine::stop_in("SETDOS", {"The cluster model of shell l = " + std::to_string(l) + " of atom " + std::to_string(atom) + ": " + what},
                    short_text);
}

}  // namespace

// Counts correlated shells from 1, by atom and then by l. If atoms 1 and 3 each have just l = 2
// correlated, the shell of atom 3 is number 2. A shell that is not correlated gives 0.
int cluster_shell_number(const ClusterDosInputs& in, int l, int atom) {
    const zivazo::IniSettings& ini = *in.ini;
    int count = 0;
    for (int a = 1; a <= ini.natom; ++a) {
        const int lmax = ini.sorts[at(ini.sort_of(a - 1))].lmaxb;
        if (!in.correlated_atom(a) || lmax < 0) continue;
        for (int k = 0; k <= lmax; ++k) {
            if (!in.correlated_shell(k, a)) continue;
            ++count;
            if (a == atom && k == l) return count;
        }
    }
    return 0;
}

std::filesystem::path cluster_dos_file(const std::filesystem::path& dosfile, int ncrl, int icrl) {
    // Checked first, so a number of 100 or more stops the run even when no suffix would be added.
    if (icrl >= 100) engine::TERMINATE("<SETDOS> :: ICRL > 99 NOT READY");
    if (ncrl < 2) return dosfile;
    // The number is appended to the whole name, after any extension: shell 2 of several turns
    // "x.dos" into "x.dos2".
    return std::filesystem::path(dosfile.string() + std::to_string(icrl));
}

void SETDOS(ClusterDosInputs& in, int l, int atom, double damp) {
    if (in.method != DOS_METHOD_IMP || in.task == nullptr || in.task->tasks.dos < 1) return;
    const zivazo::IniSettings& ini = *in.ini;
    // Written as a negation so that NaN is refused too. damp is the half width of the Lorentzian
    // and a divisor further down.
    if (!(damp > 0.0))
        stop_for_shell(l, atom,
                       "the broadening damp must be above 0 (it is " + zivazo::trimmed(kernels::list_directed_real(damp)) + ", from " +
                           in.damp_source + ").",
                       "<SETDOS> :: DAMP must be > 0");
    bandmode::BandTaskSettings& task = *in.task;
    const int n = task.nenrdos;
    // Must precede the resize to n + 1 points, as the code reads e[0] and e[n] without further
    // checks.
    if (n < 0)
        stop_for_shell(l, atom, "the Dos(E) mesh of " + in.dosfile.string() + " has nEnrDOS = " + std::to_string(n) + " intervals.",
                       "<SETDOS> :: nEnrDOS < 0");

    const ClusterModel m = cluster_model(in, l, atom);
    const int nspin = ini.nspin, N = nspin * m.ndeg;
    std::vector<numlib::cplx> H, S;
    fill_model(in, m, l, atom, in.tables->hoppings, H);
    fill_model(in, m, l, atom, in.tables->overlaps, S);
    std::vector<double> eps(at(N));
    int fallback = 0;
    // From here on S no longer serves as the overlap: the sums below read its column k as the
    // coefficients of state k.
    if (numlib::LIB_EIGEN1C(N, H, S, eps, nspin, ini.norbs, 1, fallback, 0, 1e-7) != numlib::kEigOk)
        stop_for_shell(l, atom, "its eigenproblem could not be solved.", "<SETDOS> :: eigenproblem failed");
    // Two independent spin blocks leave block b's state k in column
    // b ndeg + k and its energy at 2k + b: each column takes its own.
    const int blocks = nspin - ini.norbs + 1;
    // With ndeg = 13, column 15 is state 2 of block 1, so its energy is eps[5]. With a single
    // block, columns and energies share one index.
    const auto energy_of = [&](int col) {
        if (blocks != 2) return eps[at(col)];
        return eps[at(2 * (col % m.ndeg) + col / m.ndeg)];
    };
    const auto block_of = [&](int col) { return blocks == 2 ? col / m.ndeg : -1; };

    // A reference, so a mesh generated here stays in the task. A later call with the same n > 0
    // finds a nonzero span and keeps it, which puts further shells on the first one's mesh.
    std::vector<double>& e = task.edos;
    e.resize(at(n + 1), 0.0);
    if (std::abs(e[at(n)] - e[0]) <= 1e-14) {
        const double emin = *std::min_element(eps.begin(), eps.end()), emax = *std::max_element(eps.begin(), eps.end());
        // The levels are relative to mu, so the mesh adds it and leaves 0.1 on both sides. Levels
        // from -0.5 to 0.7 with n = 140 give mu - 0.6 to mu + 0.8 in steps of 0.01. For n = 0 the
        // single point avoids a division by zero.
        for (int i = 0; i <= n; ++i)
            e[at(i)] = in.mu + emin - 0.1 + (n == 0 ? 0.0 : i * (emax - emin + 0.2) / n);
    }

    const int icrl = cluster_shell_number(in, l, atom);
    const std::filesystem::path file = cluster_dos_file(in.dosfile, in.ncrl, icrl);

    // The whole text is collected in memory and handed over once at the end, so a stop before that
    // point leaves the target file alone.
    std::string out;
    append_dos_head(out, 14);
    append_dos_mesh_lines(out, {n, e[0], e[at(n)], task.wbnddos, task.meshdos, true, "Dos(E)"});
    append_line(out, section_line("<SECTION=DATA>", "! DOS  DATA:", 14));
    const WriterStructure sites = site_structure(in, m);
    append_dos_data_head(out, sites, in.mu, e[0], e[at(n)], n);

    const double pi = std::numbers::pi;
    std::vector<double> w(at(N));
    for (int i = 0; i <= n; ++i) {
        const double E = e[at(i)];
        std::array<double, 2> count{}, total{};
        for (int k = 0; k < N; ++k) {
            const double x = E - in.mu - energy_of(k);
            // Lorentzian of unit area, evaluated once per state and reused for all orbital pairs
            // at this energy. The step below is its integral: 0.5 at x = 0 and 0.75 at x = damp.
            w[at(k)] = damp / (pi * (x * x + damp * damp));
            // The broadened step of the state, in its own spin block or
            // shared by both spins when spin-orbit coupling mixes them.
            const double step = 0.5 + std::atan(x / damp) / pi;
            const int b = block_of(k);
            // Runs over all N states, whereas total adds up just the orbitals of the shells
            // written out, so the two columns cover different sets.
            for (int s = 0; s < nspin; ++s)
                if (b < 0 || b == s) count[at(s)] += b < 0 ? step / nspin : step;
        }
        // A(m, m') of every (spin, site, basis shell), m fastest.
        std::vector<std::vector<numlib::cplx>> spectra;
        // The records hold numbers without labels, so this nesting must follow the site and shell
        // order that site_structure gave to the header.
        for (int s = 0; s < nspin; ++s)
            for (const Site& site : m.sites)
                for (const SiteShell& sh : site.shells) {
                    if (!sh.in_basis) continue;
                    const int nl = 2 * sh.l + 1;
                    // Starts as zeros, and is stored even for a shell without rows so that the
                    // number of records still matches the header.
                    std::vector<numlib::cplx> A(at(nl * nl));
                    if (sh.first_row >= 0)
                        for (int m2 = 0; m2 < nl; ++m2)
                            for (int m1 = 0; m1 < nl; ++m1) {
                                const int a = s * m.ndeg + sh.first_row + m1, b = s * m.ndeg + sh.first_row + m2;
                                numlib::cplx sum{};
                                for (int k = 0; k < N; ++k)
                                    sum += w[at(k)] * S[at(a) + at(N) * at(k)] * std::conj(S[at(b) + at(N) * at(k)]);
                                A[at(m1 + nl * m2)] = sum;
                                // Diagonal terms are weighted squared moduli, so taking the real
                                // part loses nothing.
                                if (m1 == m2) total[at(s)] += sum.real();
                            }
                    spectra.push_back(std::move(A));
                }
        {
            FreeRecord r(out);
            r << E;
            for (int s = 0; s < nspin; ++s) r << count[at(s)];
            for (int s = 0; s < nspin; ++s) r << total[at(s)];
        }
        for (const auto& A : spectra) {
            FreeRecord r(out);
            for (const numlib::cplx& v : A) r << v;
        }
    }
    replace_task_file(file, out);
}

}  // namespace bands
