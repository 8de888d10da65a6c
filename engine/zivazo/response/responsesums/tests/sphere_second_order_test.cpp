// The sphere second-order terms of the band states.  The reference writes
// every term as a bilinear form over one atom's whole (lm, kappa) space:
// the bra is a first-order change of the states (at k: the second
// displacement's opposite component, at k + q: the first displacement's,
// conjugated with the sign (-1)^m), the operator one of the
// dense one-centre matrices of the sphere (unperturbed tail-tail block,
// radial matrix changes of the displacement, block-diagonal overlaps and
// per-l overlap changes), the ket a first-order change or the state itself.
// A second check needs no formula at all: with Hermitian one-centre data,
// the same states at k and k + q and the k + q changes tied to the k ones
// as a real displacement ties them, the k + q terms are the complex
// conjugates of the k terms.

#include "responsesums/sphere_second_order.h"

#include "engine/testing/run_until_stop.h"
#include "lrt_setup/response_arrays.h"
#include "potpar/one_centre_records.h"
#include "engine/testing/unique_temp_path.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <random>

namespace responsesums {
namespace {

std::size_t uz(long long i) { return static_cast<std::size_t>(i); }

struct Case {
    int nspin = 1, norbs = 1;
    bool mirror = false;  // Hermitian data, k + q tied to k
    const char* name = "";
    // One point for k and k + q (q = 0): the same states and first-order
    // tables there, and radial changes of the displacements m and -m tied as
    // a real displacement ties them, dV(-m) = (-1)^m dV(m)^+.
    bool same_point = false;
    // The work arrays kept from call to call, and atom 2 without heads at
    // the first tail energy: a product left over from another block would
    // show there.
    bool kept_work = false;
};

struct Fixture {
    Case c;
    SphereShape shape;
    int nbands = 3, nbfil = 2;
    CoefficientTable ck, ckq, ctk, ctq;
    DisplacedCoefficients dc1, dc2;
    potpar::OneCentreLayout layout;
    std::unique_ptr<potpar::OneCentreRecords> nmt;
    std::vector<potpar::OneCentreBlocks> tt;  // (b, s, atom, k1, k2) as written
    lrt_setup::ResponseArrays records;
    std::vector<std::pair<int, int>> slices;
    SphereSecondOrderInput in;
    SphereSecondOrderWork work;
    int pert_m = 0, pert_a = 1;  // the displacement whose records are read

    static cplx rnd(std::mt19937& g) {
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        return {u(g), u(g)};
    }
    int ncomp() const { return c.norbs == 2 ? 2 : c.nspin; }
    potpar::OneCentreBlocks& block(int b, int s, int a, int k1, int k2) {
        return tt[uz(b + c.norbs * (s + c.nspin * (a + 3 * (k1 + 2 * k2))))];
    }

    explicit Fixture(const Case& cs) : c(cs) {
        // Atom 1 (sort 1): heads s, p, tails to d; atom 2 (sort 2): heads s,
        // p, tails to p; atom 3 (sort 3): no sphere channels.  p of atom 1
        // at the second tail energy and s of atom 2 at the first are not in
        // the basis.
        shape.natom = 3;
        shape.nspin = c.nspin;
        shape.norbs = c.norbs;
        shape.nkap = 2;
        shape.atom_sort = {1, 2, 3};
        shape.lmaxb = {1, 1, 0};
        shape.lmaxt = {2, 1, -1};
        shape.set_all_heads();
        shape.basis[uz(((2 - 1) * 3 + 0) * 2 + 1)] = 0;
        shape.basis[uz(((1 - 1) * 3 + 1) * 2 + 0)] = 0;
        if (c.kept_work) shape.basis[uz(((1 - 1) * 3 + 1) * 2 + 1)] = 0;

        std::mt19937 g(7u + static_cast<unsigned>(10 * c.nspin + c.norbs));
        const int ns = c.nspin * nbands;
        for (auto* t : {&ck, &ckq}) t->resize(4, 3, 2, ncomp(), ns);
        for (auto* t : {&ctk, &ctq}) t->resize(9, 3, 2, ncomp(), ns);
        for (auto* t : {&dc1, &dc2}) t->resize(9, 3, 2, ncomp(), ns);
        for (auto* t : {&ck, &ckq, &ctk, &ctq})
            for (auto& x : t->v) x = rnd(g);
        for (auto* t : {&dc1, &dc2})
            for (auto& x : t->v) x = rnd(g);
        if (c.same_point) {
            ckq = ck;
            ctq = ctk;
            dc1 = dc2;
        }
        if (c.mirror) {
            ckq = ck;
            ctq = ctk;
            for (int ib = 1; ib <= ns; ++ib)
                for (int x = 1; x <= ncomp(); ++x)
                    for (int ap = 1; ap <= 3; ++ap)
                        for (int mp = -1; mp <= 1; ++mp)
                            for (int k = 1; k <= 2; ++k)
                                for (int a = 1; a <= 3; ++a)
                                    for (int L = 1; L <= 9; ++L)
                                        dc1(L, a, k, mp, ap, x, ib) = (mp == 0 ? 1.0 : -1.0) * dc2(L, a, k, -mp, ap, x, ib);
        }

        layout.norbs = c.norbs;
        layout.nspin = c.nspin;
        layout.nkap = 2;
        layout.nb = {4, 4, 1};
        layout.nt = {9, 4, 0};
        nmt = std::make_unique<potpar::OneCentreRecords>(engine::testing::unique_temp_path("d2sph_nmt").string(), layout);
        tt.resize(uz(c.norbs * c.nspin * 3 * 4));
        for (int b = 0; b < c.norbs; ++b)
            for (int s = 0; s < c.nspin; ++s)
                for (int a = 0; a < 3; ++a)
                    for (int k1 = 0; k1 < 2; ++k1)
                        for (int k2 = 0; k2 < 2; ++k2) {
                            auto& blk = block(b, s, a, k1, k2);
                            blk.resize(layout.nb[uz(a)], layout.nt[uz(a)]);
                            for (auto* v : {&blk.hh, &blk.jh, &blk.hj, &blk.jj})
                                for (auto& x : *v) x = rnd(g);
                        }
        // Mirror data: the collinear blocks Hermitian, the spin-flip block
        // of the second spin the adjoint of that of the first.
        if (c.mirror || c.same_point)
            for (int b = 0; b < c.norbs; ++b)
                for (int s = 0; s < c.nspin; ++s) {
                    if (b == 1 && s == 0) continue;
                    const int from = b == 1 ? 0 : s;
                    for (int a = 0; a < 3; ++a)
                        for (int k1 = 0; k1 < 2; ++k1)
                            for (int k2 = 0; k2 < 2; ++k2)
                                for (int i = 0; i < layout.nt[uz(a)]; ++i)
                                    for (int j = 0; j < layout.nt[uz(a)]; ++j) {
                                        cplx& x = block(b, s, a, k1, k2).JJ(i, j);
                                        if (b == 0 && k1 == k2 && i == j)
                                            x = x.real();
                                        else
                                            x = std::conj(block(b, from, a, k2, k1).JJ(j, i));
                                    }
                }
        for (int b = 0; b < c.norbs; ++b)
            for (int s = 0; s < c.nspin; ++s)
                for (int a = 0; a < 3; ++a)
                    for (int k1 = 0; k1 < 2; ++k1)
                        for (int k2 = 0; k2 < 2; ++k2) nmt->put(b, s, a, k1, k2, block(b, s, a, k1, k2));

        lrt_setup::ResponseDims d;
        d.natom = 3;
        d.nspin = c.nspin;
        d.norbs = c.norbs;
        d.lmbmax = 1;
        d.lmtvmax = 2;
        d.nkap = 2;
        d.iboff = {0};
        d.nbfs = {nbands};
        d.nball = {nbands};
        records.LRT_ALLOCATE('A', d, nullptr);

        in.nbfil = nbfil;
        in.shape = &shape;
        in.ck = &ck;
        in.ckq = &ckq;
        in.ctk = &ctk;
        in.ctq = &ctq;
        in.dc1 = &dc1;
        in.dc2 = &dc2;
        in.non_muffin_tin = nmt.get();
        if (c.kept_work) in.work = &work;
        in.records = &records;
        in.read_slice = [this](int ii, int ic) {
            slices.emplace_back(ii, ic);
            fill_slice(ii, ic);
        };
        in.overlap = [this](int k1, int k2, int l, int sort, int spin) { return overlap(k1, k2, l, sort, spin); };
    }

    // Every slice has values of its own; only the slice just read is valid.
    void fill_slice(int ii, int ic) {
        if (c.same_point) {
            fill_point_slice(ii, ic);
            return;
        }
        const bool adjoint = c.mirror && ic == 2 && ii == 2;
        std::mt19937 g(static_cast<unsigned>(300 + 10 * (adjoint ? 1 : ii) + ic));
        for (const char* n : {"OCR_BB", "OCR_TB", "OCR_BT", "OCR_TT", "RMB_1", "RMB_2", "RMB_3", "RMT_1"})
            for (cplx& x : records[n].v) x = rnd(g);
        if (!c.mirror || (ic == 2 && !adjoint)) return;
        if (adjoint) {
            // The second spin's spin-flip slice: the adjoint of the first's.
            const auto tt = records["OCR_TT"].v, tb = records["OCR_TB"].v, bt = records["OCR_BT"].v;
            auto from = [&](const std::vector<cplx>& v, const char* n, int i, int j, int a, int k1, int k2) {
                const auto& e = records[n].extents;
                return v[uz((i - 1) + e[0] * ((j - 1) + e[1] * ((a - 1) + e[2] * ((k1 - 1) + e[3] * (k2 - 1)))))];
            };
            for (int a = 1; a <= 2; ++a)
                for (int k1 = 1; k1 <= 2; ++k1)
                    for (int k2 = 1; k2 <= 2; ++k2)
                        for (int i = 1; i <= 9; ++i) {
                            for (int j = 1; j <= 9; ++j) prm("OCR_TT", i, j, a, k1, k2) = std::conj(from(tt, "OCR_TT", j, i, a, k2, k1));
                            for (int j = 1; j <= 4; ++j) {
                                prm("OCR_TB", i, j, a, k1, k2) = std::conj(from(bt, "OCR_BT", j, i, a, k2, k1));
                                prm("OCR_BT", j, i, a, k1, k2) = std::conj(from(tb, "OCR_TB", i, j, a, k2, k1));
                            }
                        }
            return;
        }
        for (int a = 1; a <= 2; ++a)
            for (int k1 = 1; k1 <= 2; ++k1)
                for (int k2 = 1; k2 <= 2; ++k2) {
                    for (int i = 1; i <= 9; ++i)
                        for (int j = 1; j <= 9; ++j) prm("OCR_TT", i, j, a, k1, k2) = std::conj(prm("OCR_TT", j, i, a, k2, k1));
                    for (int i = 1; i <= 9; ++i)
                        for (int j = 1; j <= 4; ++j) prm("OCR_TB", i, j, a, k1, k2) = std::conj(prm("OCR_BT", j, i, a, k2, k1));
                    for (int l = 0; l <= 2; ++l) {
                        prl("RMT_1", k1, k2, l, a, ii, ic) = std::conj(prl("RMT_1", k2, k1, l, a, ii, ic));
                        if (l <= 1) prl("RMB_3", k1, k2, l, a, ii, ic) = std::conj(prl("RMB_2", k2, k1, l, a, ii, ic));
                    }
                }
        // Diagonal elements of the Hermitian tail-tail tables are real.
        for (int a = 1; a <= 2; ++a)
            for (int k = 1; k <= 2; ++k) {
                for (int i = 1; i <= 9; ++i) prm("OCR_TT", i, i, a, k, k).imag(0.0);
                for (int l = 0; l <= 2; ++l) prl("RMT_1", k, k, l, a, ii, ic).imag(0.0);
            }
    }
    // The radial changes of displacement (pert_m, pert_a) at q = 0 (one
    // spin channel): random for m > 0, Hermitian for m = 0, and for m < 0
    // (-1)^m times the adjoint of those of -m.
    void fill_point_slice(int ii, int ic) {
        const int m = pert_m;
        std::mt19937 g(static_cast<unsigned>(500 + 10 * ii + ic + 100 * std::abs(m) + 1000 * pert_a));
        for (const char* n : {"OCR_BB", "OCR_TB", "OCR_BT", "OCR_TT", "RMB_1", "RMB_2", "RMB_3", "RMT_1"})
            for (cplx& x : records[n].v) x = rnd(g);
        if (m > 0) return;
        lrt_setup::ResponseArrays base = records;
        const double sign = m == 0 ? 0.5 : -1.0;
        auto b2 = [&](const char* n, int i, int j, int a, int k1, int k2) {
            const auto& w = base[n];
            const auto& e = w.extents;
            return w.v[uz((i - 1) + e[0] * ((j - 1) + e[1] * ((a - 1) + e[2] * ((k1 - 1) + e[3] * (k2 - 1)))))];
        };
        auto b1 = [&](const char* n, int k1, int k2, int l, int a) {
            const auto& w = base[n];
            const auto& e = w.extents;
            return w.v[uz((k1 - 1) + e[0] * ((k2 - 1) + e[1] * (l + e[2] * ((a - 1) + e[3] * ((ii - 1) + e[4] * (ic - 1))))))];
        };
        // m = 0: (A + A^+) / 2; m < 0: -A^+.
        const double keep = m == 0 ? 0.5 : 0.0;
        for (int a = 1; a <= 2; ++a)
            for (int k1 = 1; k1 <= 2; ++k1)
                for (int k2 = 1; k2 <= 2; ++k2) {
                    for (int i = 1; i <= 9; ++i) {
                        for (int j = 1; j <= 9; ++j)
                            prm("OCR_TT", i, j, a, k1, k2) =
                                keep * b2("OCR_TT", i, j, a, k1, k2) + sign * std::conj(b2("OCR_TT", j, i, a, k2, k1));
                        for (int j = 1; j <= 4; ++j) {
                            prm("OCR_TB", i, j, a, k1, k2) =
                                keep * b2("OCR_TB", i, j, a, k1, k2) + sign * std::conj(b2("OCR_BT", j, i, a, k2, k1));
                            prm("OCR_BT", j, i, a, k1, k2) =
                                keep * b2("OCR_BT", j, i, a, k1, k2) + sign * std::conj(b2("OCR_TB", i, j, a, k2, k1));
                        }
                    }
                    for (int l = 0; l <= 2; ++l) {
                        prl("RMT_1", k1, k2, l, a, ii, ic) =
                            keep * b1("RMT_1", k1, k2, l, a) + sign * std::conj(b1("RMT_1", k2, k1, l, a));
                        if (l > 1) continue;
                        prl("RMB_2", k1, k2, l, a, ii, ic) =
                            keep * b1("RMB_2", k1, k2, l, a) + sign * std::conj(b1("RMB_3", k2, k1, l, a));
                        prl("RMB_3", k1, k2, l, a, ii, ic) =
                            keep * b1("RMB_3", k1, k2, l, a) + sign * std::conj(b1("RMB_2", k2, k1, l, a));
                    }
                }
    }
    cplx& prm(const char* n, int i, int j, int a, int k1, int k2) {
        auto& w = records[n];
        const auto& e = w.extents;
        return w.v[uz((i - 1) + e[0] * ((j - 1) + e[1] * ((a - 1) + e[2] * ((k1 - 1) + e[3] * (k2 - 1)))))];
    }
    cplx& prl(const char* n, int k1, int k2, int l, int a, int s, int o) {
        auto& w = records[n];
        const auto& e = w.extents;
        return w.v[uz((k1 - 1) + e[0] * ((k2 - 1) + e[1] * (l + e[2] * ((a - 1) + e[3] * ((s - 1) + e[4] * (o - 1))))))];
    }
    cplx overlap(int k1, int k2, int l, int sort, int spin) const {
        // Hermitian in the tail energies, distinct for every argument.
        const cplx base(0.3 + 0.1 * (k1 + k2) + 0.05 * l + 0.02 * sort + 0.01 * spin, 0.0);
        return k1 == k2 ? base : base + cplx(0.0, k1 < k2 ? 0.07 * (l + 1) : -0.07 * (l + 1));
    }

    // The four terms of state ib for (m1, a1), (m2, a2): hk, ok, hkq, okq.
    std::array<cplx, 4> want(int m1, int a1, int m2, int a2, int ib) {
        std::array<cplx, 4> r{};
        const int sp = (ib - 1) % c.nspin + 1;
        const double p1 = m1 == 0 ? 1.0 : -1.0, p2 = m2 == 0 ? 1.0 : -1.0;
        for (int ic = 1; ic <= c.norbs; ++ic)
            for (int ii = 1; ii <= c.nspin; ++ii) {
                const int s1 = ii, s2 = ic == 1 ? ii : c.nspin + 1 - ii;
                if (c.norbs == 1 && sp != s1) continue;
                pert_m = m1;
                pert_a = a1;
                fill_slice(ii, ic);
                for (int t = 1; t <= 2; ++t) {
                    const int nt = layout.nt[uz(t - 1)];
                    // The atom's space: (L, kappa), L over the tail range.
                    std::vector<std::pair<int, int>> e;
                    for (int k = 1; k <= 2; ++k)
                        for (int L = 1; L <= nt; ++L) e.emplace_back(L, k);
                    const std::size_t n = e.size();
                    auto lof = [](int L) { return harmonic_l(L); };
                    auto head = [&](std::size_t i) { return shape.head(lof(e[i].first), t, e[i].second); };
                    std::vector<cplx> bra(n), ket1(n), hk(n), tk(n), x1(n), y(n), hq(n), tq(n);
                    for (std::size_t i = 0; i < n; ++i) {
                        const auto [L, k] = e[i];
                        bra[i] = p2 * dc2(L, t, k, -m2, a2, s1, ib);  // used conjugated
                        ket1[i] = dc2(L, t, k, m1, a1, s2, ib);
                        hk[i] = head(i) ? ck(L, t, k, s2, ib) : cplx();
                        tk[i] = ctk(L, t, k, s2, ib);
                        x1[i] = dc1(L, t, k, -m1, a1, s1, ib);  // used conjugated, as the bra of -m1
                        y[i] = dc1(L, t, k, m2, a2, s2, ib);
                        hq[i] = head(i) ? ckq(L, t, k, s1, ib) : cplx();  // used conjugated
                        tq[i] = ctq(L, t, k, s1, ib);                    // used conjugated
                    }
                    // Dense operators A(i, j) on the atom's space.
                    auto h0 = [&](std::size_t i, std::size_t j) {
                        return block(ic - 1, ii - 1, t - 1, e[i].second - 1, e[j].second - 1).JJ(e[i].first - 1, e[j].first - 1);
                    };
                    auto dtt = [&](std::size_t i, std::size_t j) { return prm("OCR_TT", e[i].first, e[j].first, t, e[i].second, e[j].second); };
                    auto dtb = [&](std::size_t i, std::size_t j) { return prm("OCR_TB", e[i].first, e[j].first, t, e[i].second, e[j].second); };
                    auto dbt = [&](std::size_t i, std::size_t j) { return prm("OCR_BT", e[i].first, e[j].first, t, e[i].second, e[j].second); };
                    auto diag = [&](std::size_t i, std::size_t j, const char* nme) -> cplx {
                        if (e[i].first != e[j].first) return 0.0;
                        const int l = lof(e[i].first);
                        if (nme == nullptr) return overlap(e[i].second, e[j].second, l, shape.sort(t), s2);
                        return prl(nme, e[i].second, e[j].second, l, t, ii, ic);
                    };
                    for (std::size_t i = 0; i < n; ++i)
                        for (std::size_t j = 0; j < n; ++j) {
                            const bool hj = head(j), hi = head(i);
                            r[0] += std::conj(bra[i]) * (h0(i, j) * ket1[j] - (hj ? dtb(i, j) * hk[j] : 0.0) + dtt(i, j) * tk[j]);
                            r[2] += (p1 * std::conj(x1[i]) * h0(i, j) - (hi ? std::conj(hq[i]) * dbt(i, j) : 0.0) +
                                     std::conj(tq[i]) * dtt(i, j)) *
                                    y[j];
                            if (s1 != s2) continue;
                            r[1] += std::conj(bra[i]) *
                                    (diag(i, j, nullptr) * ket1[j] + diag(i, j, "RMT_1") * tk[j] - diag(i, j, "RMB_2") * hk[j]);
                            r[3] += (p1 * std::conj(x1[i]) * diag(i, j, nullptr) + std::conj(tq[i]) * diag(i, j, "RMT_1") -
                                     std::conj(hq[i]) * diag(i, j, "RMB_3")) *
                                    y[j];
                        }
                }
            }
        return r;
    }
};

double scale_of(const SecondOrderTerms& d2) {
    double m = 0.0;
    for (const auto* v : {&d2.hk, &d2.ok, &d2.hkq, &d2.okq})
        for (const cplx& x : *v) m = std::max(m, std::abs(x));
    return m;
}

// Component 2 of every array against the bilinear forms, for one and two
// spins, with and without spin-orbit channels; the other components, the
// later bands and the other displacements keep their start values.
TEST(SphereSecondOrder, TermsAreTheOneCentreBilinearForms) {
    for (const Case cs : {Case{1, 1, false, "one spin"}, Case{2, 1, false, "two spins"},
                          Case{2, 2, false, "spin-orbit, two spins"}, Case{1, 2, false, "spin-orbit, one spin"},
                          Case{2, 1, false, "two spins, kept work, a headless tail energy", false, true},
                          Case{2, 2, false, "spin-orbit, kept work, a headless tail energy", false, true}}) {
        SCOPED_TRACE(cs.name);
        Fixture f(cs);
        SecondOrderTerms d2;
        d2.resize(3, cs.nspin * f.nbands);
        for (auto* v : {&d2.hk, &d2.ok, &d2.hkq, &d2.okq})
            for (std::size_t i = 0; i < v->size(); ++i) (*v)[i] = cplx(1e-3 * static_cast<double>(i % 97), 0.5);
        const SecondOrderTerms start = d2;
        for (const auto& [m1, a1] : {std::pair{-1, 1}, std::pair{1, 2}}) {
            f.slices.clear();
            PHN_D2SPH(m1, a1, f.in, d2);
            // Each (spin, spinor pair) slice is read once, in order.
            std::vector<std::pair<int, int>> order;
            for (int ic = 1; ic <= cs.norbs; ++ic)
                for (int ii = 1; ii <= cs.nspin; ++ii) order.emplace_back(ii, ic);
            EXPECT_EQ(f.slices, order);
        }
        const double scale = scale_of(d2);
        ASSERT_GT(scale, 1.0);
        for (int c = 1; c <= 3; ++c)
            for (int ib = 1; ib <= cs.nspin * f.nbands; ++ib)
                for (int a2 = 1; a2 <= 3; ++a2)
                    for (int m2 = -1; m2 <= 1; ++m2)
                        for (int a1 = 1; a1 <= 3; ++a1)
                            for (int m1 = -1; m1 <= 1; ++m1) {
                                const std::size_t i = d2.index(m1, a1, m2, a2, ib, c);
                                const bool done = c == 2 && ib <= cs.nspin * f.nbfil &&
                                                  ((m1 == -1 && a1 == 1) || (m1 == 1 && a1 == 2));
                                if (!done) {
                                    EXPECT_EQ(d2.hk[i], start.hk[i]);
                                    EXPECT_EQ(d2.ok[i], start.ok[i]);
                                    EXPECT_EQ(d2.hkq[i], start.hkq[i]);
                                    EXPECT_EQ(d2.okq[i], start.okq[i]);
                                    continue;
                                }
                                const auto w = f.want(m1, a1, m2, a2, ib);
                                EXPECT_LT(std::abs(d2.hk[i] - start.hk[i] - w[0]), 1e-12 * scale) << m1 << a1 << m2 << a2 << ib;
                                EXPECT_LT(std::abs(d2.ok[i] - start.ok[i] - w[1]), 1e-12 * scale) << m1 << a1 << m2 << a2 << ib;
                                EXPECT_LT(std::abs(d2.hkq[i] - start.hkq[i] - w[2]), 1e-12 * scale) << m1 << a1 << m2 << a2 << ib;
                                EXPECT_LT(std::abs(d2.okq[i] - start.okq[i] - w[3]), 1e-12 * scale) << m1 << a1 << m2 << a2 << ib;
                            }
    }
}

// Hermitian one-centre data, the same states at k and k + q and
// DC1(m) = (-1)^m DC2(-m): the k + q terms of an m1 = 0 displacement are
// the conjugates of the k terms, for every second displacement, both in
// the Hamiltonian and in the overlap arrays.
TEST(SphereSecondOrder, TermsAtKPlusQMirrorTheTermsAtK) {
    for (const Case cs : {Case{1, 1, true, "one spin"}, Case{2, 2, true, "spin-orbit, two spins"}}) {
        SCOPED_TRACE(cs.name);
        Fixture f(cs);
        SecondOrderTerms d2;
        d2.resize(3, cs.nspin * f.nbands);
        for (int a1 = 1; a1 <= 3; ++a1) PHN_D2SPH(0, a1, f.in, d2);
        const double scale = scale_of(d2);
        ASSERT_GT(scale, 1.0);
        for (int ib = 1; ib <= cs.nspin * f.nbfil; ++ib)
            for (int a1 = 1; a1 <= 2; ++a1)
                for (int a2 = 1; a2 <= 3; ++a2)
                    for (int m2 = -1; m2 <= 1; ++m2) {
                        const std::size_t i = d2.index(0, a1, m2, a2, ib, 2);
                        EXPECT_LT(std::abs(d2.hkq[i] - std::conj(d2.hk[i])), 1e-12 * scale) << a1 << m2 << a2 << ib;
                        EXPECT_LT(std::abs(d2.okq[i] - std::conj(d2.ok[i])), 1e-12 * scale) << a1 << m2 << a2 << ib;
                        if (a2 <= 2) {
                            EXPECT_GT(std::abs(d2.hk[i]), 1e-3 * scale);
                        }
                    }
    }
}

// At q = 0 the state at k + q is the state at k, and its first-order tables
// are the same (DC1 = DC2); the radial changes of the displacements m and -m
// are tied as a real displacement ties them (dV(-m) = (-1)^m dV(m)^+), the
// one-centre data are Hermitian.  Then the k + q terms are the partners of
// the k terms that make the band sums those of a real displacement:
// hkq(m1, m2) = (-1)^(m1 + m2) conj(hk(-m1, -m2)), and so for the overlaps,
// for every pair of displacements.  (The k + q terms once took the bra of
// the tail-tail and overlap products from DC1(m1) where the radial changes
// of the same terms belong to -m1: at X the longitudinal d2[s]Hmt sum of
// aluminium came out at -0.118 Ry/bohr^2 against -0.227 in the folded
// two-atom cell at Gamma.)
TEST(SphereSecondOrder, TermsAtKPlusQArePartnersOfTheTermsAtKAtOnePoint) {
    for (const Case cs : {Case{1, 1, false, "one spin", true}, Case{2, 1, false, "two spins", true}}) {
        SCOPED_TRACE(cs.name);
        Fixture f(cs);
        SecondOrderTerms d2;
        d2.resize(3, cs.nspin * f.nbands);
        for (int a1 = 1; a1 <= 3; ++a1)
            for (int m1 = -1; m1 <= 1; ++m1) {
                f.pert_m = m1;
                f.pert_a = a1;
                PHN_D2SPH(m1, a1, f.in, d2);
            }
        const double scale = scale_of(d2);
        ASSERT_GT(scale, 1.0);
        for (int ib = 1; ib <= cs.nspin * f.nbfil; ++ib)
            for (int a1 = 1; a1 <= 3; ++a1)
                for (int m1 = -1; m1 <= 1; ++m1)
                    for (int a2 = 1; a2 <= 3; ++a2)
                        for (int m2 = -1; m2 <= 1; ++m2) {
                            const std::size_t i = d2.index(m1, a1, m2, a2, ib, 2), j = d2.index(-m1, a1, -m2, a2, ib, 2);
                            const double sign = (m1 + m2) % 2 == 0 ? 1.0 : -1.0;
                            EXPECT_LT(std::abs(d2.hkq[i] - sign * std::conj(d2.hk[j])), 1e-12 * scale) << m1 << a1 << m2 << a2 << ib;
                            EXPECT_LT(std::abs(d2.okq[i] - sign * std::conj(d2.ok[j])), 1e-12 * scale) << m1 << a1 << m2 << a2 << ib;
                            if (a1 <= 2 && a2 <= 2) {
                                EXPECT_GT(std::abs(d2.hk[i]), 1e-3 * scale);
                            }
                        }
    }
}

// Without occupied bands the records are still read and nothing is added;
// outside the dynamical-matrix mode nothing is read.
TEST(SphereSecondOrder, NoBandsAddNothingAndOtherModesReadNothing) {
    Fixture f(Case{2, 1, false, "two spins"});
    SecondOrderTerms d2;
    d2.resize(3, 2 * f.nbands);
    f.in.nbfil = 0;
    PHN_D2SPH(0, 1, f.in, d2);
    EXPECT_EQ(f.slices.size(), 2u);
    EXPECT_EQ(scale_of(d2), 0.0);
    f.slices.clear();
    f.in.nbfil = 2;
    f.in.mode = 5;
    PHN_D2SPH(0, 1, f.in, d2);
    EXPECT_TRUE(f.slices.empty());
    EXPECT_EQ(scale_of(d2), 0.0);
}

TEST(SphereSecondOrder, ArraysTooSmallForTheBandsStop) {
    Fixture f(Case{1, 1, false, "one spin"});
    SecondOrderTerms d2;
    d2.resize(3, 1);
    const auto r = engine::testing::run_until_stop([&] { PHN_D2SPH(0, 1, f.in, d2); });
    EXPECT_TRUE(r.stopped);
    EXPECT_NE((r.message + r.printed).find("PHN_D2SPH"), std::string::npos) << r.message;
}

}  // namespace
}  // namespace responsesums
