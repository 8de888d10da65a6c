#include "potpar/interstitial.h"
#include "potpar/column_table.h"
#include "potpar/complex_product.h"
#include "potpar/work_memory.h"
#include "potpar/mirrored_convolution.h"
#include "potpar/row_block_products.h"
#include "potpar/translated_orbitals.h"

#include "zgemm.h"

#include "numkernels/difference_convolution.h"

#include "engine/k_point_threads.h"
#include "engine/run_stop.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <span>
#include <stdexcept>

namespace potpar {

namespace {

constexpr double kSqrt2 = 1.4142135623730951;

struct PwOrbital {
    int atom, sort, k, l, L, pos;  // pos: position among the spin-1 orbitals
};

std::vector<PwOrbital> orbitals(const OrbitalSetup& s, const BasisPositions& basis, int ipan) {
    std::vector<PwOrbital> out;
    const int nk = s.nkap.at(static_cast<std::size_t>(ipan));
    for (int a = 0; a < s.natom(); ++a)
        for (int k = 0; k < nk; ++k)
            for (int l = 0; l <= s.sort_of_atom(a).lmaxb; ++l) {
                if (!s.is_atom_basis(l, a, k, ipan)) continue;
                for (int m = -l; m <= l; ++m) {
                    const int L = l * (l + 1) + m;
                    out.push_back({a, s.atom_sort[static_cast<std::size_t>(a)], k, l, L, basis(L, a, k, 0)});
                }
            }
    return out;
}

// Plane-wave tables of the envelopes at q: solid harmonics and radial factors.
struct Tables {
    int ldyl = 0;
    std::vector<cplx> yl, hk;
};

Tables tables(const StageContext& ctx, const InterstitialInput& in, const lattice::Vec3& q, int mode, int ipan) {
    const numkernels::EnvelopeSetup& e = *in.envelopes;
    Tables t;
    t.ldyl = (e.lmax_bound + 1) * (e.lmax_bound + 1);
    const auto ng = static_cast<std::size_t>(in.nghan() + 1);
    t.yl.assign(static_cast<std::size_t>(t.ldyl) * ng, cplx{});
    t.hk.assign(static_cast<std::size_t>((e.lmax_bound + 1) * e.nsort_bound * e.nkappa_bound) * ng, cplx{});
    std::array<double, 3> qc{};
    const std::array<double, 3> qq{q[0], q[1], q[2]};
    numkernels::LIB_YLMPHSUM(e, qq, mode, ipan, qc, t.yl, t.ldyl, t.hk, ctx.check_abort);
    return t;
}

// exp(−2πi (q + G_n)·τ) for n = 0..last.
std::vector<cplx> phases(const InterstitialInput& in, const lattice::Vec3& q, const lattice::Vec3& tau, int last) {
    std::vector<cplx> p(static_cast<std::size_t>(std::max(last, -1) + 1));
    const auto& g = in.envelopes->gplw;
    for (int n = 0; n <= last; ++n) {
        double x = 0.0;
        for (int c = 0; c < 3; ++c)
            x += (q[static_cast<std::size_t>(c)] + g[static_cast<std::size_t>(3 * n + c)]) * tau[static_cast<std::size_t>(c)];
        p[static_cast<std::size_t>(n)] = std::exp(cplx(0.0, -2.0 * std::numbers::pi * x));
    }
    return p;
}

int cutoff(const InterstitialInput& in, const PwOrbital& o, int ipan) {
    const numkernels::HankelChannel& ch = in.envelopes->channel(o.l, o.sort, o.k, ipan);
    return ch.plane_waves ? ch.count : -1;
}

// c_o(n) = p_a(n)·Y_L(n)·F_l(n) for n = 0..last.
std::vector<cplx> coefficients(const InterstitialInput& in, const Tables& t, const std::vector<cplx>& p,
                               const PwOrbital& o, int last) {
    std::vector<cplx> c(static_cast<std::size_t>(std::max(last, -1) + 1));
    for (int n = 0; n <= last; ++n)
        c[static_cast<std::size_t>(n)] = p[static_cast<std::size_t>(n)] *
                                         t.yl[static_cast<std::size_t>(o.L + t.ldyl * n)] *
                                         t.hk[numkernels::hk_index(*in.envelopes, o.l, o.sort, o.k, n)];
    return c;
}

struct Block {
    int s1, s2;
    double g;
};

std::vector<Block> spin_blocks(const OrbitalSetup& s) {
    std::vector<Block> out;
    for (int b = 0; b < s.norbs; ++b)
        for (int s1 = 0; s1 < s.nspin; ++s1) {
            const int s2 = b == 0 ? s1 : s.nspin - 1 - s1;
            out.push_back({s1, s2, b == 0 ? 1.0 : (s1 == 0 ? -kSqrt2 : kSqrt2)});
        }
    return out;
}

// The potential between two plane waves of the envelopes, V(G_j − G_n),
// applied to the columns of the orbitals' high components through the Fourier
// box of the envelope waves (numkernels::DifferenceConvolution): the direct
// sum over j for every n, to rounding.  Differences outside the potential's
// list add nothing, as in the direct sum: the kernel is zero there.
class PotentialConvolution {
public:
    PotentialConvolution(const InterstitialInput& in, std::span<const cplx> v, const numkernels::DifferenceBox& box)
        : reach_(box.reach()), kernel_{in, v}, conv_(box, kernel_),
          // The potential of a real field: its sums go through the mirror.
          hermitian_(detail::hermitian_kernel(reach_, kernel_, 1e-13)) {}

    detail::ConvolutionTally apply(const detail::ConvolutionColumns& columns, int threads) const {
        return detail::convolve_columns(conv_, columns, hermitian_, threads);
    }
    // Whether the potential is unchanged by the translation of triple coordinates s.
    bool invariant(const detail::Shift& s) const { return detail::kernel_invariant(reach_, kernel_, s, 1e-13); }

private:
    struct Kernel {
        const InterstitialInput& in;
        std::span<const cplx> v;
        cplx operator()(const numkernels::Triple& d) const {
            const int n = in.box.number(d[0], d[1], d[2]);
            if (n < 0) return cplx{};
            if (static_cast<std::size_t>(n) >= v.size())
                throw std::invalid_argument("plane-wave convolution: index box names a plane wave beyond the function");
            return v[static_cast<std::size_t>(n)];
        }
    };
    numkernels::Triple reach_;
    Kernel kernel_;
    numkernels::DifferenceConvolution conv_;
    bool hermitian_;
};

// The Miller triples of plane waves 0..last.
std::vector<numkernels::Triple> triples(const InterstitialInput& in, int last) {
    std::vector<numkernels::Triple> t(static_cast<std::size_t>(std::max(last, -1) + 1));
    for (std::size_t n = 0; n < t.size(); ++n)
        for (std::size_t c = 0; c < 3; ++c) t[n][c] = in.box.kvec[3 * n + c];
    return t;
}

// Orbital o of atom a is orbital o0 of atom a0 (same sort, tail energy and
// L) moved by t = tau_a - tau_a0: x_o = exp(2πi G·t) x_o0 over the inputs,
// checked element by element.  Whether the potential of a spin block keeps
// the translation decides whether o takes its sums from o0.
class TranslatedOrbitals {
public:
    TranslatedOrbitals(const InterstitialInput& in, const std::vector<PwOrbital>& orb,
                       const std::vector<std::vector<cplx>>& p, const std::vector<numkernels::Triple>& waves,
                       const cplx* x, std::size_t high, const std::vector<std::size_t>& count, int ngtei)
        : source_(orb.size(), -1), shift_(in.positions.size()) {
        const std::size_t no = orb.size();
        for (const PwOrbital& o : orb) atom_.push_back(o.atom);
        // Each orbital's first orbital of its sort, tail energy and L, and
        // the atoms whose shift from their sort's first atom is asked.
        std::vector<std::size_t> first(no);
        std::vector<char> shifted(shift_.size(), 0);
        for (std::size_t o = 0; o < no; ++o) {
            std::size_t o0 = 0;
            while (o0 < o && !(orb[o0].sort == orb[o].sort && orb[o0].k == orb[o].k && orb[o0].L == orb[o].L)) ++o0;
            first[o] = o0;
            if (o0 != o && count[o0] == count[o]) shifted[static_cast<std::size_t>(orb[o].atom)] = 1;
        }
        for (std::size_t o = 0; o < no; ++o) {
            const auto a = static_cast<std::size_t>(orb[o].atom), a0 = static_cast<std::size_t>(orb[first[o]].atom);
            if (!shifted[a] || shift_[a]) continue;
            shifted[a] = 0;
            lattice::Vec3 t{};
            for (std::size_t d = 0; d < 3; ++d) t[d] = in.positions[a][d] - in.positions[a0][d];
            shift_[a] = detail::triple_coordinates(waves, in.envelopes->gplw, t);
        }
        // Orbital by orbital on the threads, each its own verdict.
        double work = 0.0;
        for (std::size_t o = 0; o < no; ++o) work += static_cast<double>(count[o]);
        const int columns = static_cast<int>(no);
        engine::parallel_points(columns, engine::threads_for_work(4.0 * work, columns), [&](int column, int) {
            const auto o = static_cast<std::size_t>(column);
            const std::size_t o0 = first[o];
            const auto a = static_cast<std::size_t>(orb[o].atom), a0 = static_cast<std::size_t>(orb[o0].atom);
            if (o0 == o || count[o0] != count[o] || !shift_[a]) return;
            // exp(2πi G_n·t) = conj(p_a(n)) p_a0(n) at input wave n = ngtei + 1 + j.
            const cplx* xo = x + high * o;
            const cplx* x0 = x + high * o0;
            double largest = 0.0, miss = 0.0;  // as squares
            for (std::size_t j = 0; j < count[o]; ++j) {
                const std::size_t n = static_cast<std::size_t>(ngtei) + 1 + j;
                largest = std::max(largest, std::norm(x0[j]));
                miss = std::max(miss, std::norm(xo[j] - std::conj(p[a][n]) * p[a0][n] * x0[j]));
            }
            if (miss <= 1e-26 * largest) source_[o] = static_cast<int>(o0);
        });
    }

    // Per orbital the orbital whose sums it takes under the block's
    // potential, or -1.
    // `points`: the kernel's box, whose every point each atom's check reads.
    std::vector<int> sources(const PotentialConvolution& conv, double points) const {
        std::vector<int> from(source_.size(), -1);
        std::vector<int> kept(shift_.size(), -1);  // per atom: unknown, no, yes
        std::vector<int> asked;
        for (std::size_t o = 0; o < source_.size(); ++o) {
            const auto a = static_cast<std::size_t>(atom_[o]);
            if (source_[o] < 0 || kept[a] == 0) continue;
            kept[a] = 0;
            asked.push_back(static_cast<int>(a));
        }
        // Atom by atom on the threads.
        const int atoms = static_cast<int>(asked.size());
        engine::parallel_points(atoms, engine::threads_for_work(4.0 * points * atoms, atoms), [&](int i, int) {
            const auto a = static_cast<std::size_t>(asked[static_cast<std::size_t>(i)]);
            kept[a] = conv.invariant(*shift_[a]) ? 1 : 0;
        });
        for (std::size_t o = 0; o < source_.size(); ++o)
            if (source_[o] >= 0 && kept[static_cast<std::size_t>(atom_[o])] == 1) from[o] = source_[o];
        return from;
    }

    // y_o(n) = exp(2πi G_n·t) y_o0(n) for the orbitals taken from another.
    void fill(const std::vector<int>& from, const std::vector<PwOrbital>& orb, const std::vector<std::vector<cplx>>& p,
              cplx* y, std::size_t rows) const {
        // Orbital by orbital on the threads: a source is never a copy itself.
        const int columns = static_cast<int>(from.size());
        engine::parallel_points(columns, engine::threads_for_work(2.0 * static_cast<double>(rows) * columns, columns), [&](int column, int) {
            const auto o = static_cast<std::size_t>(column);
            if (from[o] < 0) return;
            const auto o0 = static_cast<std::size_t>(from[o]);
            const auto a = static_cast<std::size_t>(orb[o].atom), a0 = static_cast<std::size_t>(orb[o0].atom);
            const cplx* y0 = y + rows * o0;
            cplx* yo = y + rows * o;
            for (std::size_t n = 0; n < rows; ++n) yo[n] = std::conj(p[a][n]) * p[a0][n] * y0[n];
        });
    }

private:
    std::vector<int> source_, atom_;
    std::vector<std::optional<detail::Shift>> shift_;  // per atom, from the first atom of its sort
};

}  // namespace

std::unique_ptr<RecordFile> create_interstitial_records(const std::string& path, const OrbitalSetup& setup,
                                                        const InterstitialInput& in, int nlmto) {
    const std::int64_t n = nlmto, m = in.envelopes ? in.low() : 0;
    return std::make_unique<RecordFile>(path, std::max<std::int64_t>(16 * n * (n + m + 1), 16),
                                        static_cast<std::int64_t>(setup.norbs) * setup.nspin);
}

void INTPAR(const StageContext& ctx, const InterstitialInput& in, const BasisPositions& basis, RecordFile& records,
            int ipan) {
    ctx.poll_abort();
    if (in.keyt == 0 || !in.plane_waves) return;
    const OrbitalSetup& s = ctx.setup;
    const int ngtei = in.ngtei(), low = in.low();
    const int nlmto = basis.nlmto;
    const auto N = static_cast<std::size_t>(nlmto);
    const Tables t = tables(ctx, in, {0, 0, 0}, 1, ipan);
    const std::vector<PwOrbital> orb = orbitals(s, basis, ipan);
    const std::size_t no = orb.size();
    std::vector<int> cut;
    int widest = ngtei;
    for (const PwOrbital& o : orb) {
        cut.push_back(cutoff(in, o, ipan));
        widest = std::max(widest, cut.back());
    }
    // The high components n = ngtei+1..widest of every orbital side by side,
    // C(n, o) at (n − ngtei − 1) + high·o (zero beyond each cut-off), and the
    // potential applied to them at the plane waves 0..last, Y(n, o) at
    // n + rows·o: the low rows give VINTPW, the high rows VINTM = C^T Y.
    const std::size_t high = static_cast<std::size_t>(widest - ngtei), rows = static_cast<std::size_t>(std::max(widest, low) + 1);
    const std::vector<numkernels::Triple> waves = triples(in, static_cast<int>(rows) - 1);
    // The box holds the waves and their mirrors: the sums of a real field's
    // potential are also read at −K of the inputs and the outputs.
    std::vector<numkernels::Triple> both_signs;
    if (high > 0) {
        both_signs = waves;
        for (const numkernels::Triple& k : waves) both_signs.push_back({-k[0], -k[1], -k[2]});
    }
    const numkernels::DifferenceBox box(both_signs);
    // The columns' transforms run on the threads, each thread beyond the
    // first on work meshes of its own (at most one and a half complex
    // numbers a point).
    const int transform_threads =
        high > 0 ? engine::threads_for_work(box.cost() * static_cast<double>(no), static_cast<int>(no)) : 1;
    // The tables, C and Y, and the kernel and work meshes of one block.
    const double mesh =
        high > 0 ? (2.0 + 1.5 * (transform_threads - 1)) * static_cast<double>(box.points()) : 0.0;
    const engine::MemoryCharge work(
        ctx.memory,
        complex_megabytes(static_cast<double>(t.yl.size() + t.hk.size()) + static_cast<double>((2 * high + rows) * no) + mesh),
        "INTPAR");
    // C, X and Y hold tens of megabytes on a supercell, new memory at every
    // call: they are taken without a fill, and each orbital's columns are
    // filled whole (their zeros too) on the threads below, so that the
    // pages are first touched side by side.
    ColumnTable c(high * no), y(rows * no), x(high * no);
    // The phases of an atom made once for all its orbitals, over the inputs
    // and the outputs of the sums.
    // Atom by atom and orbital by orbital on the threads.
    std::vector<std::vector<cplx>> p(static_cast<std::size_t>(s.natom()));
    engine::parallel_points(s.natom(), engine::threads_for_work(static_cast<double>(rows) * s.natom(), s.natom()), [&](int a, int) {
        p[static_cast<std::size_t>(a)] = phases(in, {0, 0, 0}, in.positions[static_cast<std::size_t>(a)], static_cast<int>(rows) - 1);
    });
    const int columns = static_cast<int>(no);
    // The inputs of the sums: x_o(j) = conj(c_o(j)), count_o of them; both
    // zero beyond, and Y zero until the sums write it.
    std::vector<std::size_t> count(no);
    for (std::size_t o = 0; o < no; ++o) count[o] = static_cast<std::size_t>(std::max(cut[o] - ngtei, 0));
    // The work of a column: its coefficients and the fills of its columns.
    const double column_work = static_cast<double>(widest) + static_cast<double>(2 * high + rows);
    engine::parallel_points(columns, engine::threads_for_work(column_work * columns, columns), [&](int column, int) {
        const std::size_t o = static_cast<std::size_t>(column);
        cplx* co = c.data() + high * o;
        cplx* xo = x.data() + high * o;
        std::fill_n(co, high, cplx{});
        std::fill_n(xo, high, cplx{});
        std::fill_n(y.data() + rows * o, rows, cplx{});
        const std::vector<cplx> coef = coefficients(in, t, p[static_cast<std::size_t>(orb[o].atom)], orb[o], cut[o]);
        for (int n = ngtei + 1; n <= cut[o]; ++n) co[static_cast<std::size_t>(n - ngtei - 1)] = coef[static_cast<std::size_t>(n)];
        for (std::size_t j = 0; j < count[o]; ++j) xo[j] = std::conj(co[j]);
    });
    const std::vector<numkernels::Triple> inputs(waves.begin() + std::min<std::ptrdiff_t>(ngtei + 1, static_cast<std::ptrdiff_t>(waves.size())),
                                                 waves.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(rows, static_cast<std::size_t>(widest + 1))));
    const TranslatedOrbitals copies(in, orb, p, waves, x.data(), high, count, ngtei);
    std::vector<std::size_t> summed(no);
    std::vector<cplx> r(no * no);
    int record = 0;
    for (const Block& blk : spin_blocks(s)) {
        ++record;
        const int b = blk.s1 == blk.s2 ? 0 : 1;
        const std::span<const cplx> v = in.potential(blk.s2, b, s.nspin);
        std::vector<cplx> vintm(N * N), vintpw(N * static_cast<std::size_t>(low + 1));
        if (high > 0) {
            // y_o(n) = sum over j = ngtei+1..cut of V(G_j − G_n) conj(c_o(j)).
            const PotentialConvolution conv(in, v, box);
            // The orbitals of atoms that a translation keeping the potential
            // takes from another atom's are not summed themselves.
            const std::vector<int> from = copies.sources(conv, static_cast<double>(box.points()));
            for (std::size_t o = 0; o < no; ++o) summed[o] = from[o] < 0 ? count[o] : 0;
            conv.apply({inputs, waves, x.data(), high, summed, y.data(), rows}, transform_threads);
            copies.fill(from, orb, p, y.data(), rows);
            // K(o2, o) = sum over the high n of c_o2(n) y_o(n), by blocks of
            // rows on the threads.
            const RowBlockProduct product{true, false, static_cast<int>(no), static_cast<int>(no), static_cast<int>(high), 1.0,
                                          c.data(), static_cast<int>(high), y.data() + ngtei + 1, static_cast<int>(rows), 0.0,
                                          r.data(), static_cast<int>(no)};
            product.run(engine::threads_for_work(product.products(), product.blocks()));
        }
        // Orbital by orbital on the threads: orbital o writes row and
        // column pos(o) of VINTM up to the diagonal and row pos(o) of VINTPW.
        // A row is written a matrix column apart per element, a cache miss
        // each, counted as 8 products (a millisecond on the 16-atom cell).
        const double scattered = 8.0 * static_cast<double>(no + static_cast<std::size_t>(low) + 1) * columns;
        engine::parallel_points(columns, engine::threads_for_work(scattered, columns),
                                [&](int column, int) {
            const auto o = static_cast<std::size_t>(column);
            const auto i = static_cast<std::size_t>(orb[o].pos);
            const cplx* yo = y.data() + rows * o;
            for (int n = 0; n <= low; ++n) vintpw[i + N * static_cast<std::size_t>(n)] = blk.g * yo[n];
            for (std::size_t o2 = 0; o2 < no; ++o2) {
                const auto i2 = static_cast<std::size_t>(orb[o2].pos);
                if (i2 > i) continue;
                cplx k = cut[o2] > ngtei ? blk.g * r[o2 + no * o] : cplx{};
                if (i2 == i) k = k.real();
                vintm[i + N * i2] = k;
                vintm[i2 + N * i] = std::conj(k);
            }
        });
        vintm.insert(vintm.end(), vintpw.begin(), vintpw.end());
        records.write(record, vintm);
    }
}

InterstitialPanelTables interstitial_panel_tables(const StageContext& ctx, const InterstitialInput& in,
                                                  const BasisPositions& basis, RecordFile* records) {
    InterstitialPanelTables t;
    if (!in.plane_waves) return t;
    const OrbitalSetup& set = ctx.setup;
    const int low = in.low();
    const auto N = static_cast<std::size_t>(basis.nlmto), nlow = static_cast<std::size_t>(low + 1);
    t.nlow = static_cast<int>(nlow);
    t.nlmto = basis.nlmto;
    // The potential between two plane waves, V(G_m - G_n) at (n, m): the
    // same for every orbital and k-point.  Differences the list does not
    // hold add nothing.
    std::vector<int> diff(nlow * nlow);
    for (std::size_t m = 0; m < nlow; ++m)
        for (std::size_t n = 0; n < nlow; ++n) diff[n + nlow * m] = in.box.difference(static_cast<int>(m), static_cast<int>(n));
    const bool high = in.keyt > 0 && records != nullptr;
    int record = 0;
    std::vector<cplx> rec;
    for (const Block& blk : spin_blocks(set)) {
        ++record;
        const int b = blk.s1 == blk.s2 ? 0 : 1;
        const std::span<const cplx> v = in.potential(blk.s2, b, set.nspin);
        std::vector<cplx> vmat(nlow * nlow);
        for (std::size_t x = 0; x < diff.size(); ++x) vmat[x] = diff[x] >= 0 ? v[static_cast<std::size_t>(diff[x])] : cplx{};
        // A real potential makes V Hermitian: V = L + L^H with L its lower
        // triangle and half its diagonal, which is all INTMAT then needs.
        // (Compared as squares: the moduli themselves are not needed.)
        auto square = [](const cplx& x) { return x.real() * x.real() + x.imag() * x.imag(); };
        double vmax2 = 0.0, skew2 = 0.0;
        for (std::size_t m = 0; m < nlow; ++m)
            for (std::size_t n = 0; n < nlow; ++n) {
                vmax2 = std::max(vmax2, square(vmat[n + nlow * m]));
                if (n >= m) skew2 = std::max(skew2, square(vmat[n + nlow * m] - std::conj(vmat[m + nlow * n])));
            }
        const double vmax = std::sqrt(vmax2);
        const bool hermitian = skew2 <= 1e-24 * vmax2;
        if (hermitian)
            for (std::size_t n = 0; n < nlow; ++n) vmat[n * (nlow + 1)] *= 0.5;
        t.hermitian.push_back(hermitian);
        // With the atoms at inversion centres V(G) is real, but the sums
        // that make it leave rounding noise in its imaginary part.
        std::vector<double> vreal;
        if (hermitian) {
            bool real = true;
            for (std::size_t m = 0; m < nlow && real; ++m)
                for (std::size_t n = m; n < nlow; ++n) real = real && std::abs(vmat[n + nlow * m].imag()) <= 1e-13 * vmax;
            if (real) {
                vreal.assign(nlow * nlow, 0.0);
                for (std::size_t m = 0; m < nlow; ++m)
                    for (std::size_t n = m; n < nlow; ++n) vreal[n + nlow * m] = vmat[n + nlow * m].real();
                std::vector<cplx>().swap(vmat);  // the real triangle is all INTMAT reads then
            }
        }
        t.vreal.push_back(std::move(vreal));
        t.vmat.push_back(std::move(vmat));
        if (!high) continue;
        rec.assign(N * N + N * nlow, cplx{});
        records->read(record, rec);
        // VINTPW by orbital: row r holds VINTPW(r, n) over n.
        std::vector<cplx> pw(N * nlow);
        for (std::size_t r = 0; r < N; ++r)
            for (std::size_t n = 0; n < nlow; ++n) pw[n + nlow * r] = rec[N * N + r + N * n];
        t.vintm.emplace_back(rec.begin(), rec.begin() + static_cast<std::ptrdiff_t>(N * N));
        t.vintpw.push_back(std::move(pw));
    }
    return t;
}

EnvelopeCoefficients envelope_coefficients(const StageContext& ctx, const InterstitialInput& in,
                                           const BasisPositions& basis, const lattice::Vec3& k, int ipan) {
    const OrbitalSetup& set = ctx.setup;
    EnvelopeCoefficients c;
    c.k = k;
    c.ipan = ipan;
    c.nlmto = basis.nlmto;
    if (!in.plane_waves) return c;
    const int nghan = in.nghan(), ngtei = in.ngtei(), low = in.low();
    // The shortest image of k over the plane waves 0..NGHAN.
    lattice::Vec3 kr = k;
    {
        double best = 1e300;
        const auto& g = in.envelopes->gplw;
        for (int n = 0; n <= nghan; ++n) {
            const lattice::Vec3 q{k[0] + g[static_cast<std::size_t>(3 * n)], k[1] + g[static_cast<std::size_t>(3 * n + 1)],
                                  k[2] + g[static_cast<std::size_t>(3 * n + 2)]};
            const double d = lattice::dot(q, q);
            if (d < best - 1e-12) best = d, kr = q;
        }
    }
    c.kr = kr;
    const Tables t = tables(ctx, in, kr, 0, ipan);
    // The two tables stay off the peak record at every k-point.
    const engine::MemoryCharge work(ctx.memory, complex_megabytes(static_cast<double>(t.yl.size() + t.hk.size())), "");
    const std::vector<PwOrbital> orb = orbitals(set, basis, ipan);
    // The phases of every atom over the low plane waves, shared by its orbitals.
    std::vector<std::vector<cplx>> p(static_cast<std::size_t>(set.natom()));
    for (int a = 0; a < set.natom(); ++a) {
        p[static_cast<std::size_t>(a)] = phases(in, kr, in.positions[static_cast<std::size_t>(a)], low);
        c.p0.push_back(low >= 0 ? p[static_cast<std::size_t>(a)][0] : phases(in, kr, in.positions[static_cast<std::size_t>(a)], 0)[0]);
    }
    // The coefficient columns of every orbital over the plane waves 0..low
    // (zero beyond its own cut-off).
    const auto nlow = static_cast<std::size_t>(low + 1);
    c.nlow = static_cast<int>(nlow);
    c.cmat.assign(nlow * orb.size(), cplx{});
    for (std::size_t j = 0; j < orb.size(); ++j) {
        const PwOrbital& o = orb[j];
        const std::vector<cplx> coef = coefficients(in, t, p[static_cast<std::size_t>(o.atom)], o, std::min(cutoff(in, o, ipan), ngtei));
        c.count.push_back(static_cast<int>(coef.size()));
        std::copy(coef.begin(), coef.end(), c.cmat.begin() + static_cast<std::ptrdiff_t>(nlow * j));
    }
    return c;
}

std::size_t EnvelopeCoefficients::bytes() const {
    return sizeof(cplx) * (cmat.size() + p0.size()) + sizeof(int) * count.size() + sizeof(EnvelopeCoefficients);
}

EnvelopeCoefficientCache::EnvelopeCoefficientCache(std::size_t max_bytes) : max_bytes_(max_bytes) {}

namespace {

// The columns of one block of a point's products (fixed, so that a column
// rounds alike on any number of threads; wide, as each block packs the
// product's left factor again).
constexpr std::size_t kColumnChunk = 96;
// Columns of an element-by-element pass taken together.
constexpr std::size_t kElementColumns = 16;

// Everything of the envelope tables and atoms the coefficients depend on
// besides the k-point and the basis.
std::vector<double> envelope_signature(const InterstitialInput& in) {
    const numkernels::EnvelopeSetup& e = *in.envelopes;
    std::vector<double> v{e.alat, e.volume, static_cast<double>(e.gplw.size()), static_cast<double>(e.count_hankel),
                          static_cast<double>(e.count_interstitial), static_cast<double>(e.lmax_bound),
                          static_cast<double>(e.nsort_bound), static_cast<double>(e.nkappa_bound)};
    v.insert(v.end(), e.gplw.begin(), e.gplw.end());
    for (int l : e.sort_lmax) v.push_back(l);
    v.insert(v.end(), e.sort_radius.begin(), e.sort_radius.end());
    for (int n : e.panel_nkappa) v.push_back(n);
    for (const cplx& x : e.energy) v.insert(v.end(), {x.real(), x.imag()});
    for (const auto& ch : e.channels) v.insert(v.end(), {ch.plane_waves ? 1.0 : 0.0, ch.eta, static_cast<double>(ch.count)});
    for (const auto& r : in.positions) v.insert(v.end(), r.begin(), r.end());
    return v;
}

}  // namespace

const EnvelopeCoefficients& EnvelopeCoefficientCache::at(const StageContext& ctx, const InterstitialInput& in,
                                                         const BasisPositions& basis, const lattice::Vec3& k, int ipan,
                                                         int mode, int point) {
    if (!in.plane_waves) {
        scratch_ = envelope_coefficients(ctx, in, basis, k, ipan);
        return scratch_;
    }
    if (const EnvelopeCoefficients* c = look_up(in, basis, k, ipan, mode, point)) return *c;
    scratch_ = envelope_coefficients(ctx, in, basis, k, ipan);
    if (const EnvelopeCoefficients* c = keep(ipan, mode, point, scratch_)) return *c;
    return scratch_;
}

const EnvelopeCoefficients* EnvelopeCoefficientCache::look_up(const InterstitialInput& in, const BasisPositions& basis,
                                                              const lattice::Vec3& k, int ipan, int mode, int point) {
    if (!in.plane_waves) return nullptr;
    // Once per panel is enough to notice other tables; the comparison is
    // cheap next to the coefficients of one point.
    if (in.envelopes != envelopes_ || point == 1) {
        std::vector<double> sig = envelope_signature(in);
        if (sig != signature_) {
            kept_.clear();
            bytes_ = 0;
            signature_ = std::move(sig);
        }
        envelopes_ = in.envelopes;
    }
    const auto found = kept_.find(Key{ipan, mode, point});
    if (found == kept_.end()) return nullptr;
    const EnvelopeCoefficients& c = found->second;
    if (c.k == k && c.nlmto == basis.nlmto) return &c;
    bytes_ -= c.bytes();
    kept_.erase(found);
    return nullptr;
}

const EnvelopeCoefficients* EnvelopeCoefficientCache::keep(int ipan, int mode, int point, EnvelopeCoefficients& made) {
    const Key key{ipan, mode, point};
    if (const auto found = kept_.find(key); found != kept_.end()) {
        bytes_ -= found->second.bytes();
        kept_.erase(found);
    }
    if (bytes_ + made.bytes() > max_bytes_) return nullptr;
    bytes_ += made.bytes();
    return &kept_.emplace(key, std::move(made)).first->second;
}

const EnvelopeCoefficients* EnvelopeCoefficientCache::find(int ipan, int mode, int point, const lattice::Vec3& k,
                                                           int nlmto) const {
    const auto found = kept_.find(Key{ipan, mode, point});
    if (found == kept_.end() || found->second.k != k || found->second.nlmto != nlmto) return nullptr;
    return &found->second;
}

void INTMAT(const StageContext& ctx, const InterstitialInput& in, const BasisPositions& basis, RecordFile* records,
            const StructureConstants& s, const lattice::Vec3& k, KMatrices& m, int ipan) {
    INTMAT(ctx, in, basis, interstitial_panel_tables(ctx, in, basis, records), envelope_coefficients(ctx, in, basis, k, ipan),
           s, m, ipan);
}

void INTMAT(const StageContext& ctx, const InterstitialInput& in, const BasisPositions& basis,
            const InterstitialPanelTables& panel, const EnvelopeCoefficients& coef, const StructureConstants& s,
            KMatrices& m, int ipan) {
    INTMAT(ctx, in, basis, panel, coef, s, m, ipan, panel.work);
}

void INTMAT(const StageContext& ctx, const InterstitialInput& in, const BasisPositions& basis,
            const InterstitialPanelTables& panel, const EnvelopeCoefficients& coef, const StructureConstants& s,
            KMatrices& m, int ipan, InterstitialWork& work) {
    ctx.poll_abort();
    const OrbitalSetup& set = ctx.setup;
    m.clear(set.nspin * basis.nlmto);
    if (!in.plane_waves) return;
    const int low = in.low();
    const int nlmto = basis.nlmto;
    const auto N = static_cast<std::size_t>(nlmto);
    const std::vector<PwOrbital> orb = orbitals(set, basis, ipan);
    const auto nlow = static_cast<std::size_t>(low + 1), norb = orb.size();
    if (panel.nlow != low + 1 || panel.nlmto != nlmto || panel.vmat.size() != spin_blocks(set).size() ||
        panel.hermitian.size() != panel.vmat.size() || panel.vreal.size() != panel.vmat.size() ||
        coef.nlow != low + 1 || coef.ipan != ipan || coef.count.size() != norb || coef.cmat.size() != nlow * norb || coef.p0.size() != static_cast<std::size_t>(set.natom()))
        engine::stop_in("INTMAT", {"The interstitial tables of the panel or the k-point do not fit its plane waves and orbitals."});
    const std::vector<cplx>& p0 = coef.p0;  // P_a(0) per atom
    const cplx* cmat = coef.cmat.data();
    // Each call writes all of the panel's work arrays that it reads (U and R
    // come whole out of the products, which ignore what C held before).
    std::vector<cplx>& wmat = work.w;
    std::vector<cplx>& uy = work.uy;
    std::vector<cplx>& r = work.r;
    const bool high = !panel.vintm.empty();
    const std::vector<Block> blocks = spin_blocks(set);
    // The bra side of every product is W = conj(C): the Hermitian blocks take
    // C itself through a plain transpose (C is zero beyond each orbital's
    // cut-off), the others need W written out.
    bool complex_w = false;
    for (std::size_t b = 0; b < blocks.size(); ++b) complex_w = complex_w || !panel.hermitian[b] || panel.vreal[b].empty();
    if (complex_w) {
        wmat.resize(nlow * norb);
        for (std::size_t j = 0; j < norb; ++j) {
            const auto count = std::min(static_cast<std::size_t>(std::max(coef.count[j], 0)), nlow);
            for (std::size_t n = 0; n < count; ++n) wmat[n + nlow * j] = std::conj(cmat[n + nlow * j]);
            std::fill(wmat.begin() + static_cast<std::ptrdiff_t>(nlow * j + count), wmat.begin() + static_cast<std::ptrdiff_t>(nlow * (j + 1)), cplx{});
        }
    }
    const int nl = static_cast<int>(nlow), no = static_cast<int>(norb);
    // v·conj(P_a(0)) over the low plane waves: the high components of ket j,
    // with the product's own roundings, two lanes at once.
    auto add_high = [&](std::size_t block, std::size_t j, cplx* y, bool accumulate) {
        const cplx pa = std::conj(p0[static_cast<std::size_t>(orb[j].atom)]);
        const ComplexPair par = real_part_pair(pa), pai = imaginary_part_pair(pa);
        const cplx* v = panel.vintpw[block].data() + nlow * static_cast<std::size_t>(orb[j].pos);
        if (accumulate)
            for (std::size_t n = 0; n < nlow; ++n) y[n] += as_complex(times(v[n], par, pai));
        else
            for (std::size_t n = 0; n < nlow; ++n) y[n] = as_complex(times(v[n], par, pai));
    };
    // The real columns of X that enter the real products, and where each
    // column of X is found among them (made with the first real block).
    std::vector<std::size_t> distinct;
    std::vector<int> same;
    for (std::size_t block = 0; block < blocks.size(); ++block) {
        const Block& blk = blocks[block];
        const bool hermitian = panel.hermitian[block];
        if (hermitian) {
            // With V = L + L^H the double sums W^H V W are A + A^H with
            // A = W^H L W, and the mixed sums of the high components of one
            // side with the low ones of the other are B + B^H with
            // B(i, j) = sum over n of c_i(n) y_j(n): both come out of one
            // product R = C^T U with U = g L W + Y.
            const std::vector<double>& vreal = panel.vreal[block];
            if (!vreal.empty()) {
                // A real L acts on the real and imaginary parts of W apart: one
                // real product on X = [Re W | Im W], half the arithmetic.
                // Columns of X that are zero, or equal or opposite to another
                // (the orbitals m and -m of an atom at an inversion centre,
                // the imaginary parts of m = 0), are left out of the product:
                // L acts on each column alone, so theirs follow from the
                // columns kept, to rounding (the library's triangular product
                // need not round a column alike whatever the number of
                // columns it is given).
                std::vector<double>& x = work.x;
                x.resize(nlow * (2 * norb + 1));
                auto fill = [&](std::size_t c, double* to) {
                    const std::size_t j = c % norb;
                    const auto count = std::min(static_cast<std::size_t>(std::max(coef.count[j], 0)), nlow);
                    const cplx* from = cmat + nlow * j;
                    if (c < norb)
                        for (std::size_t n = 0; n < count; ++n) to[n] = from[n].real();
                    else
                        for (std::size_t n = 0; n < count; ++n) to[n] = -from[n].imag();
                    std::fill(to + count, to + nlow, 0.0);
                };
                if (distinct.empty()) {
                    // Column c of X is +-(distinct column |same[c]| - 1), or zero for 0.
                    // Every column is made in its own place first, with a key
                    // that equal and opposite columns share (the sum of the
                    // moduli, in a fixed order): the search compares keys
                    // and reads a column only where they agree.
                    same.assign(2 * norb, 0);
                    std::vector<double> key(2 * norb);
                    engine::parallel_column_chunks(2 * norb, kElementColumns, [&](std::size_t c0, std::size_t cols) {
                        for (std::size_t c = c0; c < c0 + cols; ++c) {
                            double* col = x.data() + nlow * c;
                            fill(c, col);
                            double sum = 0.0;
                            for (std::size_t n = 0; n < nlow; ++n) sum += std::abs(col[n]);
                            key[c] = sum;
                        }
                    });
                    std::vector<double> distinct_key;
                    for (std::size_t c = 0; c < 2 * norb; ++c) {
                        if (key[c] == 0.0) continue;  // a zero column
                        const double* col = x.data() + nlow * c;
                        for (std::size_t d = 0; d < distinct.size() && same[c] == 0; ++d) {
                            if (distinct_key[d] != key[c]) continue;
                            const double* other = x.data() + nlow * distinct[d];
                            if (std::equal(col, col + nlow, other)) same[c] = static_cast<int>(d + 1);
                            else if (std::equal(col, col + nlow, other, [](double a, double b) { return a == -b; }))
                                same[c] = -static_cast<int>(d + 1);
                        }
                        if (same[c] != 0) continue;
                        distinct.push_back(c);
                        distinct_key.push_back(key[c]);
                        same[c] = static_cast<int>(distinct.size());
                    }
                }
                work.real_columns = distinct.size();
                const std::size_t nd = distinct.size();
                // The distinct columns in order, and the bra side of R made
                // of the same real columns.
                std::vector<double>& z = work.z;
                z.resize(nlow * nd);
                engine::parallel_column_chunks(nd, kElementColumns, [&](std::size_t d0, std::size_t cols) {
                    for (std::size_t d = d0; d < d0 + cols; ++d) {
                        fill(distinct[d], x.data() + nlow * d);
                        std::copy_n(x.data() + nlow * d, nlow, z.data() + nlow * d);
                    }
                });
                engine::parallel_column_chunks(nd, kColumnChunk, [&](std::size_t c0, std::size_t cols) {
                    detail::dtrmm_lower(nl, static_cast<int>(cols), vreal.data(), nl, x.data() + nlow * c0, nl);
                });
                // Column c of L X: a product column times ±1 (exact), or the
                // zero column kept past the product's columns.
                double* zero = x.data() + nlow * 2 * norb;
                std::fill(zero, zero + nlow, 0.0);
                auto column = [&](std::size_t c, double& sign) -> const double* {
                    const int d = same[c];
                    sign = d < 0 ? -1.0 : 1.0;
                    return d == 0 ? zero : x.data() + nlow * static_cast<std::size_t>(std::abs(d) - 1);
                };
                // Q = [Re U | Im U] with U = g L W + Y.
                std::vector<double>& q = work.q;
                q.resize(nlow * 2 * norb);
                // Each orbital j its own two columns of Q: fixed runs of
                // orbitals side by side where threads are free.
                engine::parallel_column_chunks(norb, kElementColumns, [&](std::size_t j0, std::size_t cols) {
                    for (std::size_t j = j0; j < j0 + cols; ++j) {
                        double sr = 1.0, si = 1.0;
                        const double* ur = column(j, sr);
                        const double* ui = column(norb + j, si);
                        double* qr = q.data() + nlow * j;
                        double* qi = q.data() + nlow * (norb + j);
                        const double g = blk.g;
                        if (g != 1.0)
                            for (std::size_t n = 0; n < nlow; ++n) qr[n] = g * (sr * ur[n]), qi[n] = g * (si * ui[n]);
                        else
                            for (std::size_t n = 0; n < nlow; ++n) qr[n] = sr * ur[n], qi[n] = si * ui[n];
                        if (high) {
                            const cplx pa = std::conj(p0[static_cast<std::size_t>(orb[j].atom)]);
                            const ComplexPair par = real_part_pair(pa), pai = imaginary_part_pair(pa);
                            const cplx* v = panel.vintpw[block].data() + nlow * static_cast<std::size_t>(orb[j].pos);
                            for (std::size_t n = 0; n < nlow; ++n) {
                                const ComplexPair y = times(v[n], par, pai);
                                qr[n] += y[0];
                                qi[n] += y[1];
                            }
                        }
                    }
                });
                // R = C^T U in real products: M = Z^T Q over the distinct
                // columns Z of [Re C | -Im C], then per element
                //   Re R(i, j) = Re c_i . Re u_j - Im c_i . Im u_j,
                //   Im R(i, j) = Re c_i . Im u_j + Im c_i . Re u_j.
                std::vector<double>& mz = work.m;
                mz.resize(std::max<std::size_t>(nd, 1) * 2 * norb);
                const std::size_t ldm = std::max<std::size_t>(nd, 1);
                engine::parallel_column_chunks(2 * norb, kColumnChunk, [&](std::size_t c0, std::size_t cols) {
                    detail::dgemm_transposed(static_cast<int>(nd), static_cast<int>(cols), nl, z.data(), nl,
                                             q.data() + nlow * c0, nl, mz.data() + ldm * c0, static_cast<int>(ldm));
                });
                // M(row of column c of X, column k of Q), with its sign; 0 for a zero column.
                auto dot = [&](std::size_t c, std::size_t k) {
                    const int d = same[c];
                    if (d == 0) return 0.0;
                    const double v = mz[static_cast<std::size_t>(std::abs(d) - 1) + ldm * k];
                    return d > 0 ? v : -v;
                };
                r.resize(norb * norb);
                engine::parallel_column_chunks(norb, kElementColumns, [&](std::size_t j0, std::size_t cols) {
                    for (std::size_t j = j0; j < j0 + cols; ++j)
                        for (std::size_t i = 0; i < norb; ++i) {
                            // Column i of X is Re c_i, column norb + i is -Im c_i.
                            const double rr = dot(i, j), ri = dot(i, norb + j);
                            const double ir = dot(norb + i, j), ii = dot(norb + i, norb + j);
                            r[i + norb * j] = cplx(rr + ii, ri - ir);
                        }
                });
            } else {
                uy.resize(nlow * norb);
                std::copy_n(wmat.begin(), nlow * norb, uy.begin());
                detail::ztrmm_lower(nl, no, panel.vmat[block].data(), nl, uy.data(), nl);
                for (std::size_t j = 0; j < norb; ++j) {
                    cplx* u = uy.data() + nlow * j;
                    if (blk.g != 1.0)
                        for (std::size_t n = 0; n < nlow; ++n) u[n] *= blk.g;
                    if (high) add_high(block, j, u, true);
                }
                r.resize(norb * norb);
                detail::zgemm_transposed(no, no, nl, 1.0, cmat, nl, uy.data(), nl, 0.0, r.data(), no);
            }
        } else {
            // U = V W whole beside the high components Y of every ket, and
            // R = W^H [U | Y]: the low double sums and the mixed sums B.
            uy.resize(nlow * 2 * norb);
            r.resize(norb * 2 * norb);
            detail::zgemm(false, false, nl, no, nl, 1.0, panel.vmat[block].data(), nl, wmat.data(), nl, 0.0, uy.data(), nl);
            if (high)
                for (std::size_t j = 0; j < norb; ++j) add_high(block, j, uy.data() + nlow * (norb + j), false);
            detail::zgemm(true, false, no, high ? 2 * no : no, nl, 1.0, wmat.data(), nl, uy.data(), nl, 0.0, r.data(), no);
        }
        // Ket j writes row J1 up to the diagonal and its mirror, column J1
        // (the orbitals' positions are distinct): fixed runs of kets side by
        // side where threads are free.
        engine::parallel_column_chunks(norb, kElementColumns, [&](std::size_t j0, std::size_t cols) {
            for (std::size_t j = j0; j < j0 + cols; ++j) {
                const std::size_t J = static_cast<std::size_t>(orb[j].pos), J1 = J + N * static_cast<std::size_t>(blk.s1);
                const cplx pa = std::conj(p0[static_cast<std::size_t>(orb[j].atom)]);
                for (std::size_t i = 0; i < norb; ++i) {
                    const std::size_t I = static_cast<std::size_t>(orb[i].pos), X = I + N * static_cast<std::size_t>(blk.s2);
                    if (X > J1) continue;
                    // The element (ket j, bra i): low part, the high components of
                    // the ket with the bra and of the bra with the ket (B is
                    // Hermitian in that sense), and both high.
                    cplx val = hermitian ? r[i + norb * j] + std::conj(r[j + norb * i]) : blk.g * r[i + norb * j];
                    if (high && !hermitian) val += r[i + norb * (norb + j)] + std::conj(r[j + norb * (norb + i)]);
                    if (high) val += product(product(panel.vintm[block][J + N * I], pa), p0[static_cast<std::size_t>(orb[i].atom)]);
                    if (X == J1) val = val.real();
                    m.h(static_cast<int>(J1), static_cast<int>(X)) = val;
                    m.h(static_cast<int>(X), static_cast<int>(J1)) = std::conj(val);
                }
            }
        });
    }
    if (set.lmto == 1) return;
    // Screened envelopes: H := T† H T with T = 1 + α S over the orbitals of one
    // tail energy (block-diagonal in tail energy and spin).
    const int n = m.n;
    std::vector<cplx> T(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
    for (int spin = 0; spin < set.nspin; ++spin)
        for (const PwOrbital& d : orb)
            for (const PwOrbital& c : orb) {
                if (d.k != c.k) continue;
                const std::size_t r = static_cast<std::size_t>(d.pos) + N * static_cast<std::size_t>(spin);
                const std::size_t col = static_cast<std::size_t>(c.pos) + N * static_cast<std::size_t>(spin);
                cplx v = set.alpha(d.l, d.sort, d.k, ipan) * s.sk(d.L, d.atom, c.L, c.atom, d.k);
                if (r == col) v += 1.0;
                T[r + static_cast<std::size_t>(n) * col] = v;
            }
    std::vector<cplx> ht(T.size());
    detail::zgemm(false, false, n, n, n, 1.0, m.HAMK.data(), n, T.data(), n, 0.0, ht.data(), n);
    detail::zgemm(true, false, n, n, n, 1.0, T.data(), n, ht.data(), n, 0.0, m.HAMK.data(), n);
}

}  // namespace potpar
