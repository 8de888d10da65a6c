/*
 * Averages the polarizability over the operations of the group of q. PLZSYM does this for the
 * radial functions and local matrices of the atoms, PLSSYM for the plane-wave records. Both add
 * rotated sources into zeroed tables, divide by the number of operations and replace their input
 * only at the end. Each operation is handed down as a LittleGroupOp with its rotation, spin matrix
 * and phases. The radial sums collect the terms of one row in a list and add them with the widest
 * vector routine available, whose roundings must match those of the narrower ones.
 */
#include "responsesums/little_group.h"

#include "responsesums/band_states.h"

#include "engine/run_stop.h"
#include "harmonics/lblock.h"
#include "kernels/specfun.h"
#include "numkernels/complex_product.h"
#include "potpar/complex_product.h"
#include "kernels/vector_extensions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <sstream>
#include <stdexcept>

namespace responsesums {

namespace {

// The spin channels a target (c, j) takes from: every (c', j') with spin
// coupling, only (1, j) without.
struct Source {
    int c, j;
};
// With nspin = 2 and norbs = 2 the list is (1,1), (1,2), (2,1), (2,2), so a coupled target takes
// four terms from each operation.
std::vector<Source> sources(int nspin, int norbs, int j) {
    if (norbs == 1) return {{1, j}};
    std::vector<Source> out;
    for (int c = 1; c <= norbs; ++c)
        for (int jj = 1; jj <= nspin; ++jj) out.push_back({c, jj});
    return out;
}
// In channel 1 the second spin index equals the first. In a further channel it is the opposite
// one: nspin = 2 and j = 1 give 2.
int partner(int c, int j, int nspin) { return c == 1 ? j : nspin + 1 - j; }
// The factor of the source is used as a divisor in term_factor and add_rotated_interstitial, so it
// must not be zero for a channel that sources() lists.
double pair_factor(int c, int j, int nspin) { return density_slot_factor(j, partner(c, j, nspin)); }

// The l blocks lie end to end: l = 0 takes one value and l = 1 the next nine, which the plane-wave
// code cuts out as subspan(1, 9).
cplx D(std::span<const cplx> rot, int l, int m, int mp) {
    return rot[static_cast<std::size_t>(harmonics::lblock_index(l, m, mp))];
}

std::string vector_text(const std::array<double, 3>& v) {
    std::ostringstream o;
    o.precision(10);
    o << "(" << v[0] << ", " << v[1] << ", " << v[2] << ")";
    return o.str();
}

}  // namespace

namespace {

// The sums take lmaxv, lmaxb and nrad from the sort of atom a but read the data of atom b, so an
// image of another sort would be read with the wrong ranges. The range of b is tested first
// because s.sort(b) needs a valid atom.
void need_image_of_sort(const SphereRecordShape& s, const LittleGroupOp& op, int a, const std::string& routine) {
    const int b = op.image[static_cast<std::size_t>(a - 1)];
    if (b < 1 || b > s.natom || s.sort(b) != s.sort(a))
        engine::stop_in(routine, {"Atom " + std::to_string(a) + " is taken from atom " + std::to_string(b) +
                                  ", which is not an atom of its sort."},
                        "<" + routine + ">:: ERROR IN IP-ARRAY");
}

// The weight of a (source spin, source channel) term of target (c, j) of
// atom a under op: the atom's phase, the pair factors and the spin rotation.
cplx term_factor(const SphereRecordShape& s, const LittleGroupOp& op, int c, int j, int a, const Source& src) {
    const cplx f = pair_factor(c, j, s.nspin) * op.atom_factor[static_cast<std::size_t>(a - 1)];
    const int o = partner(c, j, s.nspin), op_ = partner(src.c, src.j, s.nspin);
    // The two spin indices of the target rotate separately, the first with the conjugated matrix.
    // With norbs = 1 the source is the target's own channel and S is |spin(j, j)|^2.
    const cplx S = std::conj(op.spin(j, src.j)) * op.spin(o, op_);
    // The pair factor of the source is divided out and that of the target put in. For a source in
    // the target's own channel the two are equal.
    return f / pair_factor(src.c, src.j, s.nspin) * S;
}

// One source row d * from[0..nr] of a radial sum.
struct RowTerm {
    // The row is not owned: from points into the source table, which has to outlive the list of
    // terms.
    cplx d;
    const cplx* from;
};

// to[r] += d from[r] for r = 0..nr, for each term in turn.  The sums are
// not their sources.
void add_row_terms_plain(std::span<const RowTerm> terms, int first, int nr, cplx* to) {
    // The bound nr is inclusive and first lets the wide routines hand over the points they leave,
    // so first = nr + 1 adds nothing.
    for (const RowTerm& t : terms) {
        const cplx d = t.d;
        const cplx* from = t.from;
SORVANE_IVDEP
        for (int r = first; r <= nr; ++r) to[r] += numkernels::times(d, from[r]);
    }
}

#if defined(__GNUC__) && defined(__x86_64__)
// add_row_terms tests this macro, so the calls of the wide routines are compiled only where the
// routines are.
#define SORVANE_LITTLE_GROUP_AVX 1
// The same, eight points at a time held in four 256-bit registers while
// every term adds to them: per point the same operations of the complex
// product (d_r f_r + (-d_i f_i), d_r f_i + d_i f_r, no fused multiply-add)
// and the terms in the same order, so the same roundings.
using potpar::WidePair;

// A row may start at any complex value and need not be aligned to 32 bytes; memcpy asks for no
// alignment.
[[gnu::always_inline]] __attribute__((target("avx"))) inline void load(WidePair& w, const cplx* p) {
    std::memcpy(&w, p, sizeof w);
}
[[gnu::always_inline]] __attribute__((target("avx"))) inline void store(cplx* p, const WidePair& w) {
    std::memcpy(static_cast<void*>(p), &w, sizeof w);
}
// out = d f for the two points at f.
[[gnu::always_inline]] __attribute__((target("avx"))) inline void times_at(WidePair& out, const cplx* f, const WidePair& dr,
                                                                          const WidePair& di) {
    WidePair x;
    load(x, f);
    potpar::times(out, x, dr, di);
}

__attribute__((target("avx"))) void add_row_terms_wide(std::span<const RowTerm> terms, int first, int nr, cplx* to) {
    int r = first;
    // The test makes sure that all of r..r+7 lie within nr. From first = 0 with nr = 20 the blocks
    // start at 0 and 8, and points 16..20 go to the plain loop.
    for (; r + 8 <= nr + 1; r += 8) {
        WidePair a0, a1, a2, a3;
        load(a0, to + r);
        load(a1, to + r + 2);
        load(a2, to + r + 4);
        load(a3, to + r + 6);
        for (const RowTerm& t : terms) {
            const WidePair dr = {t.d.real(), t.d.real(), t.d.real(), t.d.real()};
            // The signs alternate because di multiplies the value with its parts exchanged. For d
            // = 2 + 3i and f = 4 + 5i the real part is 2 * 4 + (-3) * 5 = -7 and the imaginary
            // part 2 * 5 + 3 * 4 = 22.
            const WidePair di = {-t.d.imag(), t.d.imag(), -t.d.imag(), t.d.imag()};
            const cplx* f = t.from + r;
            WidePair p0, p1, p2, p3;
            times_at(p0, f, dr, di);
            times_at(p1, f + 2, dr, di);
            times_at(p2, f + 4, dr, di);
            times_at(p3, f + 6, dr, di);
            a0 += p0;
            a1 += p1;
            a2 += p2;
            a3 += p3;
        }
        store(to + r, a0);
        store(to + r + 2, a1);
        store(to + r + 4, a2);
        store(to + r + 6, a3);
    }
    // The rest is SSE code: leave the upper halves clean for it.
    __builtin_ia32_vzeroupper();
    add_row_terms_plain(terms, r, nr, to);
}

// The same, sixteen points at a time in four 512-bit registers, the rest
// as above.  That set has fused multiply-adds: contracting would round the
// products otherwise.
using Wide8 = double __attribute__((vector_size(64)));

[[gnu::always_inline]] __attribute__((target("avx512f"))) inline void load(Wide8& w, const cplx* p) {
    std::memcpy(&w, p, sizeof w);
}
[[gnu::always_inline]] __attribute__((target("avx512f"))) inline void store(cplx* p, const Wide8& w) {
    std::memcpy(static_cast<void*>(p), &w, sizeof w);
}
// a += d f for the four points at f: (f_r d_r + f_i (-d_i), f_i d_r + f_r d_i).
[[gnu::always_inline]] __attribute__((target("avx512f"))) SORVANE_NO_CONTRACTION inline void add_times_at(
    Wide8& a, const cplx* f, const Wide8& dr, const Wide8& di) {
    Wide8 x;
    load(x, f);
    // The shuffle exchanges the real and imaginary part in each of the four values, so that di
    // brings -f_i d_i to the real places and f_r d_i to the imaginary ones.
    a += x * dr + __builtin_shufflevector(x, x, 1, 0, 3, 2, 5, 4, 7, 6) * di;
}

__attribute__((target("avx512f"))) SORVANE_NO_CONTRACTION void add_row_terms_512(std::span<const RowTerm> terms,
                                                                                      int nr, cplx* to) {
    int r = 0;
    // For nr = 40 the blocks start at 0 and 16, the AVX routine then takes 32..39 and the plain
    // loop the last point 40.
    for (; r + 16 <= nr + 1; r += 16) {
        Wide8 a0, a1, a2, a3;
        load(a0, to + r);
        load(a1, to + r + 4);
        load(a2, to + r + 8);
        load(a3, to + r + 12);
        for (const RowTerm& t : terms) {
            const double re = t.d.real(), im = t.d.imag();
            const Wide8 dr = {re, re, re, re, re, re, re, re};
            const Wide8 di = {-im, im, -im, im, -im, im, -im, im};
            const cplx* f = t.from + r;
            add_times_at(a0, f, dr, di);
            add_times_at(a1, f + 4, dr, di);
            add_times_at(a2, f + 8, dr, di);
            add_times_at(a3, f + 12, dr, di);
        }
        store(to + r, a0);
        store(to + r + 4, a1);
        store(to + r + 8, a2);
        store(to + r + 12, a3);
    }
    __builtin_ia32_vzeroupper();
    add_row_terms_wide(terms, r, nr, to);
}
#endif

void add_row_terms(std::span<const RowTerm> terms, int nr, cplx* to) {
#if defined(SORVANE_LITTLE_GROUP_AVX)
    // The widest set is asked for first, since a processor with AVX-512 has AVX as well and would
    // otherwise stop at the narrower routine. The choice is made at run time, so one program runs
    // on either kind.
    if (kernels::has_avx512f()) return add_row_terms_512(terms, nr, to);
    if (kernels::has_avx()) return add_row_terms_wide(terms, 0, nr, to);
#endif
    add_row_terms_plain(terms, 0, nr, to);
}

// The local matrices of one operation: D^+ M D per l block.
void add_rotated_local(const SphereRecordShape& s, const LittleGroupOp& op, std::span<const cplx> src_local,
                       std::span<cplx> sum_local) {
    for (int c = 1; c <= s.norbs; ++c)
        for (int j = 1; j <= s.nspin; ++j)
            for (int a = 1; a <= s.natom; ++a) {
                const int b = op.image[static_cast<std::size_t>(a - 1)];
                const int lb = s.lmaxb[static_cast<std::size_t>(s.sort(a) - 1)];
                for (const Source& src : sources(s.nspin, s.norbs, j)) {
                    // The weight does not depend on l or m, so it is formed once per source
                    // channel and applied after the inner sums.
                    const cplx fs = term_factor(s, op, c, j, a, src);
                    for (int l = 0; l <= lb; ++l)
                        for (int m1 = -l; m1 <= l; ++m1)
                            for (int m2 = -l; m2 <= l; ++m2) {
                                cplx t;
                                // For l = 3 there are 49 elements with 49 terms each, 2401 in the
                                // block. The first index of the source goes with the conjugated
                                // matrix, the second with the plain one.
                                for (int p1 = -l; p1 <= l; ++p1)
                                    for (int p2 = -l; p2 <= l; ++p2)
                                        t += std::conj(D(op.rot, l, m1, p1)) *
                                             src_local[s.local(harmonics::lblock_index(l, p1, p2), b, src.j, src.c)] *
                                             D(op.rot, l, m2, p2);
                                sum_local[s.local(harmonics::lblock_index(l, m1, m2), a, j, c)] += t * fs;
                            }
                }
            }
}

}  // namespace

// The sums are added to and not cleared, so a caller has to start them from zero, as PLZSYM does.
// They must not overlap the sources, which are still read while the sums change.
void add_rotated_sphere(const SphereRecordShape& s, const LittleGroupOp& op, std::span<const cplx> src_radial,
                        std::span<const cplx> src_local, std::span<cplx> sum_radial, std::span<cplx> sum_local,
                        const std::string& routine) {
    add_rotated_spheres(s, std::span<const LittleGroupOp>(&op, 1), src_radial, src_local, sum_radial, sum_local, routine);
}

void add_rotated_spheres(const SphereRecordShape& s, std::span<const LittleGroupOp> ops, std::span<const cplx> src_radial,
                         std::span<const cplx> src_local, std::span<cplx> sum_radial, std::span<cplx> sum_local,
                         const std::string& routine) {
    // All images are checked before the first addition, so a wrong one stops the run with the sums
    // unchanged.
    for (const LittleGroupOp& op : ops)
        for (int a = 1; a <= s.natom; ++a) need_image_of_sort(s, op, a, routine);
    // Each radial component of a target takes its terms (operation, source
    // channel, m') in the order the operations come, all of them onto the
    // same points before the next points.
    std::vector<RowTerm> terms;
    std::vector<cplx> factors;
    for (int c = 1; c <= s.norbs; ++c)
        for (int j = 1; j <= s.nspin; ++j)
            for (int a = 1; a <= s.natom; ++a) {
                const int sort = s.sort(a);
                const int lv = s.lmaxv[static_cast<std::size_t>(sort - 1)];
                const int nr = s.nrad[static_cast<std::size_t>(sort - 1)];
                const std::vector<Source> from_channels = sources(s.nspin, s.norbs, j);
                // The weight of each (operation, source channel), the same
                // for every harmonic of the target.
                factors.clear();
                // The factors are stored with the operation as the outer and the channel as the
                // inner loop. The pointer f below steps through them in that order, so both pairs
                // of loops must stay alike.
                for (const LittleGroupOp& op : ops)
                    for (const Source& src : from_channels) factors.push_back(term_factor(s, op, c, j, a, src));
                for (int l = 0; l <= lv; ++l)
                    for (int m = -l; m <= l; ++m) {
                        terms.clear();
                        const cplx* f = factors.data();
                        for (const LittleGroupOp& op : ops) {
                            const int b = op.image[static_cast<std::size_t>(a - 1)];
                            for (const Source& src : from_channels) {
                                const cplx fs = *f++;
                                for (int mp = -l; mp <= l; ++mp) {
                                    const cplx d = D(op.rot, l, m, mp) * fs;
                                    // A zero weight would add a row of zeros at full cost. Where
                                    // the l = 3 block is the unit matrix, one of the seven m' is
                                    // left.
                                    if (d == cplx()) continue;
                                    // Harmonics count from 1 over all l: for l = 2 the m' from -2
                                    // to 2 give 5..9.
                                    const int Lp = l * l + l + mp + 1;
                                    terms.push_back({d, src_radial.data() + s.radial(0, Lp, b, src.j, src.c)});
                                }
                            }
                        }
                        // The row is passed by its point 0 and stepped through by one, so the
                        // radial points of a component must lie next to each other. An empty list
                        // leaves the row as it was.
                        add_row_terms(terms, nr, sum_radial.data() + s.radial(0, l * l + l + m + 1, a, j, c));
                    }
            }
    for (const LittleGroupOp& op : ops) add_rotated_local(s, op, src_local, sum_local);
}

namespace {

// The index of the rotated wave R G_n (R the l = 1 block `r1`).
int rotated_wave(const PlaneWaveLattice& lat, std::span<const cplx> r1, int n, const std::string& routine) {
    const auto& G = lat.pw->GPLW[static_cast<std::size_t>(n)];
    std::array<double, 3> g{};
    kernels::LIB_ROTVEC(G[0], G[1], G[2], g[0], g[1], g[2], r1, 1);
    std::array<int, 3> k{};
    for (std::size_t i = 0; i < 3; ++i) {
        // The products with the three vectors lat.t turn the rotated wave into Miller indices,
        // which are whole numbers if the rotation maps the lattice onto itself.
        const double x = g[0] * lat.t[i][0] + g[1] * lat.t[i][1] + g[2] * lat.t[i][2];
        // Rounding comes before the cast because a cast alone cuts off: 1.9999999999999 would
        // become 1 and then fail the test below. A value 1e-11 away from 2 passes as 2, one 1e-6
        // away stops the run.
        k[i] = static_cast<int>(std::round(x));
        if (std::fabs(k[i] - x) >= 1e-10)
            engine::stop_in(routine, {"Plane wave " + std::to_string(n) + " rotated is " + vector_text(g) +
                                      ", which is not a reciprocal-lattice vector."},
                            "<" + routine + ">: WRONG VECTOR");
    }
    const int np = lat.pw->indg(k);
    // A negative index marks a vector that the list does not hold. The list must therefore be
    // closed under the rotation.
    if (np < 0)
        engine::stop_in(routine, {"Plane wave " + std::to_string(n) + " rotated is " + vector_text(g) +
                                  ", Miller indices (" + std::to_string(k[0]) + ", " + std::to_string(k[1]) + ", " +
                                  std::to_string(k[2]) + "), which is not in the plane-wave list."},
                        "<" + routine + ">:: ERROR IN IPLWR");
    return np;
}

}  // namespace

// The table can be handed to add_rotated_interstitial, which then rotates no wave itself. It holds
// for this lattice and this rotation only.
std::vector<int> rotated_waves(const PlaneWaveLattice& lat, std::span<const cplx> rot, const std::string& routine) {
    const std::span<const cplx> r1 = rot.subspan(1, 9);
    // NPLW = -1 stands for no plane waves and gives an empty table.
    std::vector<int> to(static_cast<std::size_t>(std::max(lat.pw->NPLW + 1, 0)));
    for (int n = 0; n <= lat.pw->NPLW; ++n) to[static_cast<std::size_t>(n)] = rotated_wave(lat, r1, n, routine);
    return to;
}

void add_rotated_interstitial(const PlaneWaveLattice& lat, const LittleGroupOp& op, int nspin, int norbs,
                              std::span<const cplx> src, std::span<cplx> sum, const std::string& routine,
                              std::span<const int> rotated) {
    const auto& pw = *lat.pw;
    const auto column = static_cast<std::size_t>(pw.NPLW + 1);
    const std::span<const cplx> r1 = op.rot.subspan(1, 9);
    // An empty table means that the waves are rotated on the spot. One of another length would
    // pair the waves wrongly or be read past its end.
    if (!rotated.empty() && rotated.size() != column)
        throw std::invalid_argument("add_rotated_interstitial: the table of rotated waves is not the plane-wave list's");
    // The (channel, spin) sums and their sources, with the spin factors of
    // the element, the same for every plane wave.
    struct Term {
        // to and from are the starts of whole columns. With 100 waves and nspin = 2 the sum c = 2,
        // j = 1 starts at 100 * (0 + 2) = 200.
        std::size_t to, from;
        double w, pf;
        cplx S;
    };
    std::vector<Term> terms;
    for (int c = 1; c <= norbs; ++c)
        for (int j = 1; j <= nspin; ++j) {
            const int o = partner(c, j, nspin);
            const double w = pair_factor(c, j, nspin);
            for (const Source& s : sources(nspin, norbs, j))
                terms.push_back({column * static_cast<std::size_t>((j - 1) + nspin * (c - 1)),
                                 column * static_cast<std::size_t>((s.j - 1) + nspin * (s.c - 1)), w,
                                 pair_factor(s.c, s.j, nspin), std::conj(op.spin(j, s.j)) * op.spin(o, partner(s.c, s.j, nspin))});
        }
    for (int n = 0; n <= pw.NPLW; ++n) {
        const auto& G = pw.GPLW[static_cast<std::size_t>(n)];
        const int np = rotated.empty() ? rotated_wave(lat, r1, n, routine) : rotated[static_cast<std::size_t>(n)];
        // Only a table given by the caller can bring a negative entry here, as rotated_wave stops
        // the run instead. Such a wave gets no contribution.
        if (np < 0) continue;
        // The shift gives wave n the phase exp(-2 pi i G.shift), taken with G of the target wave n
        // and not of the source np.
        const double ph = -2.0 * std::numbers::pi * (G[0] * op.shift[0] + G[1] * op.shift[1] + G[2] * op.shift[2]);
        // cos(+-0) is 1 and sin(+-0) is +-0 exactly.
        const cplx P = (ph == 0.0 ? cplx(1.0, ph) : cplx(std::cos(ph), std::sin(ph))) * op.factor;
        // The source is read at the rotated index np while the sum is written at n, so src and sum
        // must be different arrays.
        for (const Term& t : terms)
            sum[static_cast<std::size_t>(n) + t.to] += P * src[static_cast<std::size_t>(np) + t.from] * t.w / t.pf * t.S;
    }
}

namespace {

double dot(const std::array<double, 3>& a, const std::array<double, 3>& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
cplx phase(double x) { return {std::cos(x), std::sin(x)}; }

}  // namespace

void PLZSYM(const SphereRecordShape& s, const PolarizabilityGroup& g, std::vector<std::vector<cplx>>& radial,
            std::vector<std::vector<cplx>>& local) {
    const int nplz = static_cast<int>(radial.size());
    const int nqop = static_cast<int>(g.elements.size());
    // The sums are divided by nqop at the end, so an empty group has to stop here.
    if (nqop < 1) engine::stop_in("PLZSYM", {"The group of q holds no operation."});
    // An operation may take its source from another record, so the results are kept apart until
    // all records are done. Writing in place would feed averaged records into later sums.
    std::vector<std::vector<cplx>> out_r(radial.size()), out_l(local.size());
    for (int ipl = 1; ipl <= nplz; ++ipl) {
        std::vector<cplx> tr(s.radial_size()), tl(s.local_size());
        for (int e = 1; e <= nqop; ++e) {
            const GroupElement& el = g.elements[static_cast<std::size_t>(e - 1)];
            // A fresh op for each element keeps atom_factor empty at the start, so that push_back
            // puts atom a at position a - 1, where term_factor looks for it.
            LittleGroupOp op;
            op.rot = el.rot;
            op.uspin = el.uspin;
            op.image = el.ip;
            for (int a = 1; a <= s.natom; ++a) {
                const auto& sh = el.atshift[static_cast<std::size_t>(a - 1)];
                const std::array<double, 3> t{sh[0] + el.trans[0], sh[1] + el.trans[1], sh[2] + el.trans[2]};
                // The phase is exp(+2 pi i t.plzvec), with t the atom's own shift plus the
                // translation of the operation. For t.plzvec = 0.25 it is i.
                op.atom_factor.push_back(phase(2.0 * std::numbers::pi * dot(t, g.plzvec[static_cast<std::size_t>(ipl - 1)])));
            }
            // g.source counts records from 1 and depends on both the element and the target, so
            // each operation needs its own call with its own source.
            const auto src = static_cast<std::size_t>(g.source(e, ipl) - 1);
            add_rotated_sphere(s, op, radial[src], local[src], tr, tl, "PLZSYM");
        }
        for (auto& v : tr) v /= static_cast<double>(nqop);
        for (auto& v : tl) v /= static_cast<double>(nqop);
        out_r[static_cast<std::size_t>(ipl - 1)] = std::move(tr);
        out_l[static_cast<std::size_t>(ipl - 1)] = std::move(tl);
    }
    radial = std::move(out_r);
    local = std::move(out_l);
}

void PLSSYM(const PlaneWaveLattice& lat, int nspin, int norbs, const PolarizabilityGroup& g,
            std::vector<std::vector<cplx>>& records) {
    const int nplz = static_cast<int>(records.size());
    const int nqop = static_cast<int>(g.elements.size());
    if (nqop < 1) engine::stop_in("PLSSYM", {"The group of q holds no operation."});
    std::vector<std::vector<cplx>> out(records.size());
    for (int ipl = 1; ipl <= nplz; ++ipl) {
        std::vector<cplx> t(records[static_cast<std::size_t>(ipl - 1)].size());
        for (int e = 1; e <= nqop; ++e) {
            const GroupElement& el = g.elements[static_cast<std::size_t>(e - 1)];
            LittleGroupOp op;
            op.rot = el.rot;
            op.uspin = el.uspin;
            op.shift = el.trans;
            // Together with the shift phase, wave G gets exp(-2 pi i (G + q - plzvec).t) for the
            // translation t. With t = (0.5, 0, 0), q = (0.5, 0, 0) and plzvec = 0 this factor is
            // exp(-i pi / 2) = -i; without a translation it is 1.
            op.factor = phase(-2.0 * std::numbers::pi * dot(g.q, el.trans)) *
                        phase(2.0 * std::numbers::pi * dot(g.plzvec[static_cast<std::size_t>(ipl - 1)], el.trans));
            add_rotated_interstitial(lat, op, nspin, norbs, records[static_cast<std::size_t>(g.source(e, ipl) - 1)], t,
                                     "PLSSYM");
        }
        // Dividing by the number of operations makes this an average, so a record that every
        // operation maps onto itself keeps its values up to rounding.
        for (auto& v : t) v /= static_cast<double>(nqop);
        out[static_cast<std::size_t>(ipl - 1)] = std::move(t);
    }
    records = std::move(out);
}

SphereRecordShape sphere_record_shape(const lrt_chi::SphereSizes& sizes) {
    SphereRecordShape r;
    r.natom = sizes.natom;
    r.nspin = sizes.nspin;
    r.norbs = sizes.norbs;
    r.nradmax = sizes.nradmax;
    // These two sizes are computed by functions of sizes, while the other fields are taken over
    // directly.
    r.nlmv = sizes.nlmvmem();
    r.nloc = sizes.nlbmat();
    r.atom_sort = sizes.sort_of;
    r.lmaxv = sizes.lmaxv;
    r.lmaxb = sizes.lmaxb;
    r.nrad = sizes.nrad;
    return r;
}

}  // namespace responsesums
