/*
 * Sums the valence density in the atomic spheres from stored band records, and integrates the
 * energy derivative of that density against the potential. Both sums take radial head and tail
 * functions from side_functions, the allowed angular couplings from angular_terms and the matrix
 * elements from term_block. RHOFULL goes panel by panel: it solves the radial functions and reads
 * the records on the calling thread, then lets the atoms run in parallel, where each task writes
 * its own atom's columns. The first panel clears the density and later ones add to it. RHODOT
 * works serially and returns one number for each atom, panel and spin.
 */
#include "density/valence_density.h"

#include "engine/k_point_threads.h"
#include "engine/run_stop.h"
#include "kernels/list_directed.h"
#include "radial/head_tail.h"
#include "radial/quadrature.h"
#include "radial/radial_solutions.h"
#include "valence_term.h"

#include <algorithm>
#include <cmath>
#include <utility>


namespace density {

// Record numbers start at 1; k1 runs fastest, then k2, atom, spin, block and panel. With NSPIN 1,
// NORBS 1, two atoms and nkap {2, 3}, panel 0 takes 2 * 4 = 8 records, so panel 1, atom 1, k2 = 0,
// k1 = 2 is 8 + 11 + 1 = 20. The order must agree with the one in which the records were numbered
// when stored.
long long band_record_number(const Layout& lay, const std::vector<int>& nkap, int p, int ib, int s, int atom, int k1,
                             int k2) {
    long long offset = 0;
    for (int q = 0; q < p; ++q) {
        const long long n = nkap[static_cast<std::size_t>(q)];
        offset += static_cast<long long>(lay.NSPIN) * lay.NATOM * lay.NORBS * n * n;
    }
    const long long n = nkap[static_cast<std::size_t>(p)];
    return offset + ((((static_cast<long long>(ib) * lay.NSPIN + s) * lay.NATOM + atom) * n + k2) * n + k1) + 1;
}

namespace {

using detail::SideParts;
using detail::add_term;

// Radial head and tail functions (and their energy derivatives) of one
// atom's sort for every tail energy of a panel and one spin.
struct SideFunctions {
    // rows is NRADMAX + 1 and not the sort's own mesh length, so all sorts share one stride; nl is
    // lmaxt + 1.
    int rows = 0, nl = 0;
    std::vector<cplx> h, t, hdot, tdot;  // (i, l, k)
    std::vector<cplx> dh, dt;            // radial derivatives of h and t, when asked for
    // The radial index runs fastest, so one (l, k) pair is a contiguous column. With rows 5 and nl
    // 3, at(1, 2, 1) is 1 + 5 * (2 + 3 * 1) = 26.
    std::size_t at(int i, int l, int k) const { return static_cast<std::size_t>(i + rows * (l + nl * k)); }
};

// Solves the radial equation once for each tail energy, for all l together, and combines the
// solutions into heads and tails with the stored orbital coefficients. derivatives asks for energy
// derivatives and radial for derivatives along r; the vectors that are not asked for stay empty
// and must not be indexed. Points beyond the sort's mesh stay zero.
SideFunctions side_functions(const ValenceInputs& in, int t, int p, int s, bool derivatives, bool radial = false) {
    const Layout& lay = *in.layout;
    const scfsetup::RadialMeshes& mesh = *in.meshes;
    const int lmaxt = in.LMAXT[static_cast<std::size_t>(t)], n = lay.NRAD[static_cast<std::size_t>(t)];
    const int nk = in.NKAP[static_cast<std::size_t>(p)];
    SideFunctions f;
    f.rows = lay.NRADMAX + 1;
    f.nl = lmaxt + 1;
    const std::size_t size = static_cast<std::size_t>(f.rows * f.nl * nk);
    f.h.assign(size, cplx{});
    f.t.assign(size, cplx{});
    if (derivatives) {
        f.hdot.assign(size, cplx{});
        f.tdot.assign(size, cplx{});
    }
    if (radial) {
        f.dh.assign(size, cplx{});
        f.dt.assign(size, cplx{});
    }
    const std::size_t col = static_cast<std::size_t>(f.rows * f.nl);
    std::vector<double> phi(col), phidot(col), dphi(col), dphidot(col), phidd(col), dphidd(col), enu(static_cast<std::size_t>(f.nl));
    const radial::MeshView view{n, mesh.HRAD[static_cast<std::size_t>(t)],
                                std::span<const double>(mesh.R.data() + mesh.at(0, t), static_cast<std::size_t>(n + 1)),
                                std::span<const double>(mesh.DRDX.data() + mesh.at(0, t), static_cast<std::size_t>(n + 1))};
    // The column of sort t and spin s is found with the stride NRADMAX + 1 of the layout, so VSPH
    // must have been laid out with the same NRADMAX.
    const std::span<const double> rv(mesh.VSPH.data() + static_cast<std::size_t>(f.rows) * static_cast<std::size_t>(t + mesh.nsort * s),
                                     static_cast<std::size_t>(n + 1));
    const int mode = in.LRTV[static_cast<std::size_t>(t)];
    const OrbitalData& o = in.orbitals;
    const double smt = in.SMT[static_cast<std::size_t>(t)];
    for (int k = 0; k < nk; ++k) {
        for (int l = 0; l <= lmaxt; ++l) enu[static_cast<std::size_t>(l)] = o.enu(l, t, k, p, s);
        // The longer solver is needed for phidd, the second energy derivative: a head or tail
        // contains phidot, and differentiating that once more by energy gives phidd.
        if (derivatives)
            radial::RADSOL_DDOT(enu, phi, phidot, dphi, dphidot, phidd, dphidd, rv, lmaxt, lay.NRADMAX, view, mode);
        else
            radial::RADSOL(enu, phi, phidot, dphi, dphidot, rv, lmaxt, lay.NRADMAX, view, mode);
        // Empty spans stand for the radial derivatives when they are not wanted; the callback then
        // leaves dhead and dtail alone, since dh and dt have no storage.
        radial::HEAD_TAIL(
            {phi, phidot, radial ? std::span<const double>(dphi) : std::span<const double>(),
             radial ? std::span<const double>(dphidot) : std::span<const double>(), static_cast<std::size_t>(f.rows)},
            lmaxt, n,
            [&](int l) {
                return radial::HeadTailCoefficients{o.hc_phi(l, t, k, p, s), o.hc_dot(l, t, k, p, s), o.tc_phi(l, t, k, p, s),
                                                    o.tc_dot(l, t, k, p, s)};
            },
            [&](int l, int i, const radial::HeadTailValue& v) {
                f.h[f.at(i, l, k)] = v.head;
                f.t[f.at(i, l, k)] = v.tail;
                if (radial) {
                    f.dh[f.at(i, l, k)] = v.dhead;
                    f.dt[f.at(i, l, k)] = v.dtail;
                }
            });
        if (!derivatives) continue;
        // The energy derivatives of the head and tail.
        for (int l = 0; l <= lmaxt; ++l) {
            const cplx hd = o.hc_dot(l, t, k, p, s), td = o.tc_dot(l, t, k, p, s);
            // phidd is taken at the last mesh point n, the sphere boundary. It enters kh and kt,
            // which are therefore constants along the mesh and can be worked out before the loop
            // over i.
            const double pdd = phidd[static_cast<std::size_t>(n + f.rows * l)];
            const double dnu = o.dnu(l, t, k, p, s);
            const cplx kh = (o.hd_a(l, t, k, p, s) - dnu) * o.hd_b(l, t, k, p, s) * smt * pdd;
            const cplx kt = (o.td_a(l, t, k, p, s) - dnu) * o.td_b(l, t, k, p, s) * smt * pdd;
            for (int i = 0; i <= n; ++i) {
                const std::size_t r = static_cast<std::size_t>(i + f.rows * l);
                // The derivative is built from phi and phidd alone. Its size at the boundary is
                // what the accuracy tests in RHODOT look at.
                f.hdot[f.at(i, l, k)] = kh * phi[r] + hd * phidd[r];
                f.tdot[f.at(i, l, k)] = kt * phi[r] + td * phidd[r];
            }
        }
    }
    return f;
}

// The surviving (L1, L2, l) terms of the angular selection.
struct AngularTerm {
    // L1 and L2 are combined indices that start at 1, while c is the component's column and starts
    // at 0. F holds the phase times the Gaunt coefficient.
    int l1, L1, l2, L2, c;
    cplx F;
};

// The Gaunt coefficients vanish unless l1 + l2 + l is even and l lies between |l1 - l2| and l1 +
// l2, so l goes in steps of 2. For l1 = 1 and l2 = 2 that leaves l = 1 and 3, and with lmaxv = 2
// only l = 1. The list depends on the atom and not just its sort, because the allowed components
// do.
std::vector<AngularTerm> angular_terms(const ValenceInputs& in, int atom, int lmaxt, int lmaxv) {
    std::vector<AngularTerm> terms;
    for (int l1 = 0; l1 <= lmaxt; ++l1)
        for (int m1 = -l1; m1 <= l1; ++m1)
            for (int l2 = 0; l2 <= lmaxt; ++l2)
                for (int m2 = -l2; m2 <= l2; ++m2)
                    for (int l = std::abs(l1 - l2); l <= std::min(l1 + l2, lmaxv); l += 2) {
                        if (l < std::abs(m2 - m1)) continue;
                        // The component has m = m2 - m1, since the left function is conjugated. A
                        // negative column means that the component is not allowed at this atom,
                        // and the term is dropped.
                        const int c = in.comps->component(l * (l + 1) + m2 - m1 + 1, atom);
                        if (c < 0) continue;
                        const int L1 = l1 * (l1 + 1) + m1 + 1, L2 = l2 * (l2 + 1) + m2 + 1;
                        // All l of one (l1, l2) pair have the same parity, so l / 2 tells them
                        // apart: 1 and 3 give 0 and 1. For the same reason the exponent is even
                        // and the phase is 1 or -1: with l1 = 1 and l2 = 2, l = 1 gives 1 and l =
                        // 3 gives -1.
                        const cplx F = i_power(-(l1 - l2 + l)) * (*in.gaunt)(l / 2, L2, L1);
                        // Exact zeros are left out here because each term kept costs a loop over
                        // the radial mesh for every pair of tail energies.
                        if (F == cplx{}) continue;
                        terms.push_back({l1, L1, l2, L2, c, F});
                    }
    return terms;
}

// Must run before a record is indexed, as term_block takes its indices from lmaxb and lmaxt and
// not from the record. With lmaxb 1 and lmaxt 2, lb is 4 and lt is 9, so hh needs 16 elements, th
// and ht 36 each, and tt 81.
void check_record(const BandRecord& r, int lb, int lt, long long number) {
    const std::size_t b = static_cast<std::size_t>(lb), t = static_cast<std::size_t>(lt);
    if (r.lb != lb || r.lt != lt || r.hh.size() != b * b || r.th.size() != t * b || r.ht.size() != b * t || r.tt.size() != t * t)
        engine::stop_in("RHOFULL", {"Band record " + std::to_string(number) + " does not hold the orbitals of its atom."});
}

// What one angular term takes from a band record: the head-head, head-tail,
// tail-head and tail-tail elements (a head counts only where its l is in the
// atom's basis) and the factors that scale the two tails.
struct TermBlock {
    cplx hh, ht, th, tt;
    double tail1, tail2;
};

TermBlock term_block(const ValenceInputs& in, const BandRecord& rec, const AngularTerm& term, int lmaxb, int a, int t,
                     int k1, int k2, int p) {
    // The bound on l1 has to come first: the head side of a record ends at lmaxb, while the
    // angular terms go on to lmaxt. Beyond lmaxb a function enters through its tail alone.
    const bool head1 = term.l1 <= lmaxb && in.orbitals.basat(term.l1, a, k1, p);
    const bool head2 = term.l2 <= lmaxb && in.orbitals.basat(term.l2, a, k2, p);
    const int r1 = term.L1 - 1, r2 = term.L2 - 1;
    return {head1 && head2 ? rec.HH(r1, r2) : cplx{},
            head1 ? rec.HT(r1, r2) : cplx{},
            head2 ? rec.TH(r1, r2) : cplx{},
            rec.TT(r1, r2),
            -in.orbitals.tfac(term.l1, t),
            -in.orbitals.tfac(term.l2, t)};
}

// Splits one head and tail column into separate real and imaginary arrays, the form that add_term
// takes. The tail is scaled here, and as tail_factor is real the conjugation does not affect it.
// With radial set, dh and dt are read, so f must come from side_functions with its own radial flag
// set.
SideParts side_parts(const SideFunctions& f, int l, int k, int n, double tail_factor, bool conjugate,
                     bool radial = false) {
    const std::vector<cplx>& hf = radial ? f.dh : f.h;
    const std::vector<cplx>& tf = radial ? f.dt : f.t;
    SideParts p;
    const std::size_t m = static_cast<std::size_t>(n + 1);
    p.hr.resize(m);
    p.hi.resize(m);
    p.tr.resize(m);
    p.ti.resize(m);
    for (int i = 0; i <= n; ++i) {
        const std::size_t u = static_cast<std::size_t>(i);
        cplx h = hf[f.at(i, l, k)], t = tail_factor * tf[f.at(i, l, k)];
        if (conjugate) {
            h = std::conj(h);
            t = std::conj(t);
        }
        p.hr[u] = h.real();
        p.hi[u] = h.imag();
        p.tr[u] = t.real();
        p.ti[u] = t.imag();
    }
    return p;
}

}  // namespace

// Expects RHO_MT, and radial_derivative if it is given, to be allocated for this layout; a null
// radial_derivative turns off that part of the work. With no panels at all, the loop does not run
// and the density is left as it was.
void RHOFULL(const ValenceInputs& in, DensityArrays& d, SphereField* radial_derivative) {
    if (in.check_abort) in.check_abort();
    const Layout& lay = *in.layout;
    const int npan = static_cast<int>(in.NKAP.size());
    const bool derivative = radial_derivative != nullptr;
    for (int p = 0; p < npan; ++p) {
        const int nk = in.NKAP[static_cast<std::size_t>(p)];
        // The radial functions of each sort (its atoms share them), made
        // on this thread: a radial solution that fails stops the run with
        // its lines printed, in the order of the atoms.
        std::vector<std::vector<SideFunctions>> side_of_sort(static_cast<std::size_t>(lay.NSORT));
        for (int a = 0; a < lay.NATOM; ++a) {
            std::vector<SideFunctions>& side = side_of_sort[static_cast<std::size_t>(lay.sort_of(a))];
            // A filled entry marks a sort already solved for an earlier atom. Sorts that no atom
            // uses stay empty, which does no harm as the entries are reached through atoms.
            if (!side.empty()) continue;
            // The spins are pushed in order, so side[s] belongs to spin s. The false leaves out
            // the energy derivatives; derivative asks for those along r.
            for (int s = 0; s < lay.NSPIN; ++s) side.push_back(side_functions(in, lay.sort_of(a), p, s, false, derivative));
        }
        // The band records of every atom, read in turn (the reader is not
        // shared among threads), and the book's charge of each atom's
        // functions, taken and given back atom by atom as the atoms were
        // once worked one after another.
        const std::size_t per_atom = static_cast<std::size_t>(lay.NORBS * lay.NSPIN * nk * nk);
        // Holds the records of one panel for all atoms at once, NATOM * NORBS * NSPIN * nk * nk of
        // them, so that the parallel part needs no reading.
        std::vector<BandRecord> records(static_cast<std::size_t>(lay.NATOM) * per_atom);
        for (int a = 0; a < lay.NATOM; ++a) {
            const int t = lay.sort_of(a);
            const std::vector<SideFunctions>& side = side_of_sort[static_cast<std::size_t>(t)];
            // 16 bytes for each complex value, times 2 for head and tail, over all spins. With
            // 1024 rows, nl 4, nk 2 and two spins this is 32 * 8192 * 2 bytes, or 0.5 MB.
            const engine::MemoryCharge charge(in.book, 16.0 * 2 * static_cast<double>(side[0].h.size() * side.size()) / 1048576.0,
                                              "RHOFULL");
            const int lmaxt = in.LMAXT[static_cast<std::size_t>(t)], lmaxb = in.LMAXB[static_cast<std::size_t>(t)];
            // Each atom owns a block of per_atom records. They are stored by position alone, so
            // the nesting of block, spin, k2 and k1 must stay the same here and in the parallel
            // task; a change in one place would pair records with the wrong orbitals.
            std::size_t r = static_cast<std::size_t>(a) * per_atom;
            for (int ib = 0; ib < lay.NORBS; ++ib)
                for (int s = 0; s < lay.NSPIN; ++s)
                    for (int k2 = 0; k2 < nk; ++k2)
                        for (int k1 = 0; k1 < nk; ++k1) {
                            const long long number = band_record_number(lay, in.NKAP, p, ib, s, a, k1, k2);
                            records[r] = in.records(number);
                            check_record(records[r++], (lmaxb + 1) * (lmaxb + 1), (lmaxt + 1) * (lmaxt + 1), number);
                        }
        }
        // Each atom's density is its own: the atoms side by side, each
        // summed in the order of one atom worked alone.
        double work = 0.0;
        for (int a = 0; a < lay.NATOM; ++a) {
            const int t = lay.sort_of(a);
            const double nl = in.LMAXT[static_cast<std::size_t>(t)] + 1;
            // Each side has nl * nl combined indices, so nl to the fourth power counts the pairs;
            // lmaxt = 2 gives 81. This estimate feeds the choice of thread count and does not
            // enter the density.
            work += static_cast<double>(per_atom) * nl * nl * nl * nl * (lay.NRAD[static_cast<std::size_t>(t)] + 1);
        }
        // Radial functions and records are shared and only read in here, while the term list and
        // the part tables are local to the task. Writes go to the columns of atom a, so tasks do
        // not meet and need no lock.
        engine::parallel_tasks(lay.NATOM, engine::threads_for_work(work, lay.NATOM), [&](int a, int) {
            const int t = lay.sort_of(a), n = lay.NRAD[static_cast<std::size_t>(t)];
            const int lmaxt = in.LMAXT[static_cast<std::size_t>(t)], lmaxb = in.LMAXB[static_cast<std::size_t>(t)];
            const int lmaxv = lay.LMAXV[static_cast<std::size_t>(t)];
            const std::vector<SideFunctions>& side = side_of_sort[static_cast<std::size_t>(t)];
            const std::vector<AngularTerm> terms = angular_terms(in, a, lmaxt, lmaxv);
            // Left (conjugated) and right side parts of every spin, l and
            // tail energy; a tail enters with −TFAC of its l.
            const int nl = lmaxt + 1;
            std::vector<SideParts> part_table(static_cast<std::size_t>(2 * lay.NSPIN * nl * nk));
            auto slot = [&](int side_, int s, int l, int k) {
                // Side runs fastest, then spin, l and tail energy. With two spins and nl = 3,
                // slot(1, 0, 2, 1) is 1 + 2 * (0 + 2 * (2 + 3 * 1)) = 21. The derivative table
                // uses the same numbering.
                return static_cast<std::size_t>(side_ + 2 * (s + lay.NSPIN * (l + nl * k)));
            };
            for (int s = 0; s < lay.NSPIN; ++s)
                for (int l = 0; l <= lmaxt; ++l)
                    for (int k = 0; k < nk; ++k)
                        for (int side_ = 0; side_ < 2; ++side_)
                            part_table[slot(side_, s, l, k)] =
                                side_parts(side[static_cast<std::size_t>(s)], l, k, n, -in.orbitals.tfac(l, t), side_ == 0);
            auto parts = [&](int side_, int s, int l, int k) -> const SideParts& { return part_table[slot(side_, s, l, k)]; };
            // The same of the radial derivatives, when they are asked for.
            std::vector<SideParts> derivative_table(derivative ? part_table.size() : 0);
            if (derivative)
                for (int s = 0; s < lay.NSPIN; ++s)
                    for (int l = 0; l <= lmaxt; ++l)
                        for (int k = 0; k < nk; ++k)
                            for (int side_ = 0; side_ < 2; ++side_)
                                derivative_table[slot(side_, s, l, k)] = side_parts(
                                    side[static_cast<std::size_t>(s)], l, k, n, -in.orbitals.tfac(l, t), side_ == 0, true);
            std::size_t r = static_cast<std::size_t>(a) * per_atom;
            for (int ib = 0; ib < lay.NORBS; ++ib)
                for (int s = 0; s < lay.NSPIN; ++s) {
                    // Block 0 joins a spin with itself. Block 1 joins it with the other one: with
                    // NSPIN = 2, s = 0 gives s2 = 1 and s = 1 gives s2 = 0. The conjugated left
                    // side keeps spin s.
                    const int s1 = s, s2 = ib == 0 ? s : lay.NSPIN - 1 - s;
                    // Clearing in panel 0 alone lets the later panels add to the same columns, so
                    // the panels have to be worked in rising order. The reset covers components up
                    // to lmaxv, which are those that angular_terms can produce.
                    if (p == 0)
                        for (int lm = 1; lm <= (lmaxv + 1) * (lmaxv + 1); ++lm) {
                            const int c = in.comps->component(lm, a);
                            if (c < 0) continue;
                            for (int i = 0; i <= n; ++i) d.RHO_MT(i, c, a, s, ib) = 0.0;
                            if (derivative)
                                for (int i = 0; i <= n; ++i) (*radial_derivative)(i, c, a, s, ib) = 0.0;
                        }
                    for (int k2 = 0; k2 < nk; ++k2)
                        for (int k1 = 0; k1 < nk; ++k1) {
                            // r moves on once for each pair of tail energies, in step with the
                            // order in which the records were read.
                            const BandRecord& rec = records[r++];
                            for (const AngularTerm& term : terms) {
                                const TermBlock b = term_block(in, rec, term, lmaxb, a, t, k1, k2, p);
                                // The tail1 and tail2 of the block are not used here, because the
                                // side parts already carry -TFAC; applying them as well would
                                // count the factor twice. The address of radial point 0 is handed
                                // over, and the column is contiguous from there to n.
                                add_term(parts(0, s1, term.l1, k1), parts(1, s2, term.l2, k2), term.F, b.hh, b.ht, b.th, b.tt,
                                         &d.RHO_MT(0, term.c, a, s, ib), n);
                                if (!derivative) continue;
                                // (conj(X) Y)' = conj(X') Y + conj(X) Y'.
                                cplx* dr = &(*radial_derivative)(0, term.c, a, s, ib);
                                add_term(derivative_table[slot(0, s1, term.l1, k1)], parts(1, s2, term.l2, k2), term.F,
                                         b.hh, b.ht, b.th, b.tt, dr, n);
                                add_term(parts(0, s1, term.l1, k1), derivative_table[slot(1, s2, term.l2, k2)], term.F,
                                         b.hh, b.ht, b.th, b.tt, dr, n);
                            }
                        }
                }
        });
    }
}

// Builds the energy derivative of the density for each atom, panel and spin and integrates it with
// the non-spherical potential. With frcpul 0 the returned table has no values set up, so a caller
// should not index it. V_MT must hold the potential on the same component numbering as in.comps.
PulayTable RHODOT(const ValenceInputs& in, const PotentialArrays& pot, int frcpul) {
    PulayTable table;
    if (frcpul == 0) return table;
    const Layout& lay = *in.layout;
    const scfsetup::RadialMeshes& mesh = *in.meshes;
    const int npan = static_cast<int>(in.NKAP.size());
    table.natom = lay.NATOM;
    table.npan = npan;
    table.nspin = lay.NSPIN;
    table.values.assign(static_cast<std::size_t>(lay.NATOM * npan * lay.NSPIN), cplx{});
    std::vector<cplx> rhodot, integrand(static_cast<std::size_t>(lay.NRADMAX + 1)), running(integrand.size());
    for (int s = 0; s < lay.NSPIN; ++s)
        for (int p = 0; p < npan; ++p)
            for (int a = 0; a < lay.NATOM; ++a) {
                const int t = lay.sort_of(a), n = lay.NRAD[static_cast<std::size_t>(t)];
                const int lmaxt = in.LMAXT[static_cast<std::size_t>(t)], lmaxb = in.LMAXB[static_cast<std::size_t>(t)];
                const int lmaxv = lay.LMAXV[static_cast<std::size_t>(t)], nk = in.NKAP[static_cast<std::size_t>(p)];
                // The functions are solved anew for each atom, with the energy derivatives
                // switched on; hdot and tdot would otherwise be empty.
                const SideFunctions f = side_functions(in, t, p, s, true);
                // The factor 4 stands for h, t, hdot and tdot. The charge lasts until the end of
                // this atom's pass.
                engine::MemoryCharge charge(in.book, 16.0 * 4 * static_cast<double>(f.h.size()) / 1048576.0, "RHODOT");
                const std::size_t rows = static_cast<std::size_t>(lay.NRADMAX + 1);
                // Cleared for each atom, panel and spin, so the sum over tail energies starts from
                // zero and nothing is carried into the next table entry.
                rhodot.assign(rows * static_cast<std::size_t>(in.comps->NLMC), cplx{});
                auto rd = [&](int i, int c) -> cplx& { return rhodot[static_cast<std::size_t>(i) + rows * static_cast<std::size_t>(c)]; };
                const std::vector<AngularTerm> terms = angular_terms(in, a, lmaxt, lmaxv);
                for (int k1 = 0; k1 < nk; ++k1)
                    for (int k2 = 0; k2 < nk; ++k2) {
                        // Block 0 is the only one read, so the sum joins equal spins. The number
                        // is worked out directly, which is why k1 may be the outer loop here
                        // although it runs fastest in the records.
                        const long long number = band_record_number(lay, in.NKAP, p, 0, s, a, k1, k2);
                        const BandRecord rec = in.records(number);
                        check_record(rec, (lmaxb + 1) * (lmaxb + 1), (lmaxt + 1) * (lmaxt + 1), number);
                        for (const AngularTerm& term : terms) {
                            // w1 and w2 are the -TFAC factors of the left and right tail. They are
                            // needed here because f holds unscaled tails, unlike the side parts in
                            // RHOFULL.
                            const auto [nhh, nht, nth, ntt, w1, w2] = term_block(in, rec, term, lmaxb, a, t, k1, k2, p);
                            for (int i = 0; i <= n; ++i) {
                                const std::size_t i1 = f.at(i, term.l1, k1), i2 = f.at(i, term.l2, k2);
                                // conj(a1) b2 → conj(ȧ1) b2 + conj(a1) ḃ2.
                                auto prod = [&](cplx a1, cplx ad1, cplx b2, cplx bd2) {
                                    return std::conj(ad1) * b2 + std::conj(a1) * bd2;
                                };
                                // The four products match the record's elements: the first letter
                                // names the left, conjugated function and the second the right
                                // one. A tail factor scales both the function and its energy
                                // derivative, as it is treated as independent of energy.
                                const cplx hh = prod(f.h[i1], f.hdot[i1], f.h[i2], f.hdot[i2]);
                                const cplx ht = prod(f.h[i1], f.hdot[i1], w2 * f.t[i2], w2 * f.tdot[i2]);
                                const cplx th = prod(w1 * f.t[i1], w1 * f.tdot[i1], f.h[i2], f.hdot[i2]);
                                const cplx tt = prod(w1 * f.t[i1], w1 * f.tdot[i1], w2 * f.t[i2], w2 * f.tdot[i2]);
                                rd(i, term.c) += term.F * (nhh * hh + nht * ht + nth * th + ntt * tt);
                            }
                        }
                    }
                // At the boundary point n the spherical part is expected to vanish. A value of
                // 1e-6 or more is reported in the output, but the run goes on and the table is
                // still filled.
                if (std::abs(rd(n, 0)) >= 1e-6)
                    engine::write_line(" <SRODOT>: NO ACCURACY IN RHODOT  1 " + kernels::list_directed_complex(rd(n, 0)));
                table(a, p, s) = 0.0;
                // Starts at l = 1, so the spherical component is tested above but adds nothing to
                // the table.
                for (int l = 1; l <= lmaxv; ++l)
                    for (int m = -l; m <= l; ++m) {
                        const int lm = l * (l + 1) + m + 1;
                        const int c = in.comps->component(lm, a);
                        if (c < 0) continue;
                        // r * r is the volume element, and drdx turns the integral over r into one
                        // over the evenly stepped mesh variable whose step is HRAD. The density
                        // derivative is conjugated, the potential is not.
                        for (int i = 0; i <= n; ++i)
                            integrand[static_cast<std::size_t>(i)] =
                                pot.V_MT(i, c, a, s, 0) * std::conj(rd(i, c)) * mesh.r(i, t) * mesh.r(i, t) * mesh.drdx(i, t);
                        radial::LIB_CSIMPSON(mesh.HRAD[static_cast<std::size_t>(t)],
                                             std::span<const cplx>(integrand.data(), static_cast<std::size_t>(n + 1)),
                                             std::span<cplx>(running.data(), static_cast<std::size_t>(n + 1)));
                        // running holds the integral up to each point, so its value at n is the
                        // integral over the whole sphere.
                        table(a, p, s) += running[static_cast<std::size_t>(n)];
                        // The same boundary test for the other components; the line prints the
                        // combined index lm and not the packed column c, so it can be read without
                        // the atom's component table.
                        if (std::abs(rd(n, c)) >= 1e-6)
                            engine::write_line(" <SRODOT>: NO ACCURACY IN RHODOT" + kernels::list_directed_int(lm) + " " +
                                               kernels::list_directed_complex(rd(n, c)));
                    }
            }
    return table;
}

// Gives callers outside this namespace the heads and tails of one sort, panel and spin, moved out
// rather than copied. rows and nl are passed along because the values are laid out as i + rows *
// (l + nl * k). The tails do not include the -TFAC factor, which the caller has to apply where it
// is wanted.
HeadTailFunctions head_tail_functions(const ValenceInputs& in, int t, int p, int s) {
    SideFunctions f = side_functions(in, t, p, s, false);
    HeadTailFunctions out;
    out.rows = f.rows;
    out.nl = f.nl;
    out.head = std::move(f.h);
    out.tail = std::move(f.t);
    return out;
}

}  // namespace density
