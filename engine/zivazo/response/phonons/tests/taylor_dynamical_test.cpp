// The Taylor-sphere terms of the dynamical matrix: which records of which
// file each step reads, which partner perturbations receive terms, and
// the contractions themselves where one kind of potential file alone is
// non-zero (the gradient file: the band-sum file's matrices and vectors
// against it; the partners' Bloch sums: the second Taylor file's block 1
// summed over every orbital), each against the plain sums of the slots.

#include "phonons/taylor_dynamical.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

namespace phonons {
namespace {

std::size_t uz(long long i) { return static_cast<std::size_t>(i); }

struct Fixture {
    int nspin, norbs, nb = 3, ngm = 2, natom = 2;
    std::vector<lrt_setup::BasisOrbital> orbitals{{1, 0, 0, 1, 2}, {2, 0, 0, 1, 1}, {1, 1, 0, 1, 3}};
    responsesums::Displacements sel;
    TaylorDynamicalInput in;
    // Records by file: 'T', 'I', 'G', 'S', and 'B' + (m, atom).
    std::map<std::string, std::map<std::int64_t, std::vector<cplx>>> files;
    std::map<std::string, std::set<std::int64_t>> read;
    std::set<std::string> nonzero{"T", "I", "G", "S", "B"};
    std::int64_t last_second = 1 << 30;  // records of the second Taylor file beyond it are zero
    std::int64_t first_iupin = 0;        // records of RINTPAR's file before it are zero

    Fixture(int ns, int no) : nspin(ns), norbs(no) {
        sel.natom = natom;
        sel.nspin = ns;
        sel.mask = {1, 1, 1, 1, 1, 1};
        in.nspin = ns;
        in.norbs = no;
        in.ngm = ngm;
        in.selection = &sel;
        in.orbitals = &orbitals;
        auto reader = [this](std::string name) {
            return [this, name](std::int64_t r, std::span<cplx> v) { fetch(name, r, v); };
        };
        in.band_sums = reader("T");
        in.iupin = reader("I");
        in.gradients = reader("G");
        in.second = reader("S");
        in.bloch = [this](int m, int atom, std::int64_t r, std::span<cplx> v) {
            fetch("B" + std::to_string(m) + std::to_string(atom), r, v);
        };
    }
    // Every record of every file has values of its own, made on first use.
    void fetch(const std::string& name, std::int64_t r, std::span<cplx> v) {
        read[name].insert(r);
        auto& rec = files[name][r];
        if (rec.empty()) {
            std::mt19937 g(static_cast<unsigned>(std::hash<std::string>{}(name) + 977u * static_cast<unsigned>(r)));
            std::uniform_real_distribution<double> u(-1.0, 1.0);
            rec.resize(3 * uz(nb) * uz(nb) + uz(nb) * uz(ngm + 1));
            const bool zero = nonzero.count(name.substr(0, 1)) == 0 || (name == "S" && r > last_second) ||
                              (name == "I" && r < first_iupin);
            for (auto& x : rec) x = zero ? cplx() : cplx(u(g), u(g));
        }
        std::copy(rec.begin(), rec.begin() + static_cast<long>(v.size()), v.begin());
    }
    const std::vector<cplx>& record(const std::string& name, std::int64_t r) { return files.at(name).at(r); }
};

// NSPIN = NORBS = 1: the records each file gives (the band-sum file, the
// basic parameters and the Bloch sums at 1, 2; the gradient file's block 1
// at 2w + 3 and its successor, the moved parameters at 2w + 5 and its
// successor, the doubly moved ones at 2m_p + 11, 12; the second Taylor
// file all 19).  With two spin-orbit blocks no two (j, w) share a record.
TEST(TaylorDynamical, RecordsReadFromEachFile) {
    for (int mp : {-1, 1}) {
        Fixture f(1, 1);
        responsesums::DynamicalSums d;
        d.resize(2);
        PHN_TEIDYN(mp, 1, f.in, d);
        EXPECT_EQ(f.read["T"], (std::set<std::int64_t>{1, 2}));
        EXPECT_EQ(f.read["G"], (std::set<std::int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
        EXPECT_EQ(f.read["I"], (std::set<std::int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 2 * mp + 11, 2 * mp + 12}));
        std::set<std::int64_t> all;
        for (int r = 1; r <= 19; ++r) all.insert(r);
        EXPECT_EQ(f.read["S"], all);
        for (int m = -1; m <= 1; ++m)
            for (int a = 1; a <= 2; ++a) EXPECT_EQ(f.read["B" + std::to_string(m) + std::to_string(a)], (std::set<std::int64_t>{1, 2}));
    }
    Fixture f(1, 2);
    responsesums::DynamicalSums d;
    d.resize(2);
    PHN_TEIDYN(0, 2, f.in, d);
    std::set<std::int64_t> s;
    for (int r = 1; r <= 38; ++r) s.insert(r);
    EXPECT_EQ(f.read["S"], s);
    EXPECT_EQ(f.read["G"].size(), 24u);
    EXPECT_EQ(f.read["T"], (std::set<std::int64_t>{1, 2, 3, 4}));
}

// A partner atom none of whose components is selected receives nothing;
// the Taylor key off or another mode reads nothing and adds nothing.
TEST(TaylorDynamical, UnselectedPartnersAndOtherModes) {
    Fixture f(2, 1);
    f.sel.mask = {1, 1, 1, 0, 0, 0};
    responsesums::DynamicalSums d;
    d.resize(2);
    PHN_TEIDYN(1, 1, f.in, d);
    double largest = 0.0;
    for (int c = 1; c <= 10; ++c)
        for (int a1 = 1; a1 <= 2; ++a1)
            for (int a2 = 1; a2 <= 2; ++a2)
                for (int m1 = -1; m1 <= 1; ++m1)
                    for (int m2 = -1; m2 <= 1; ++m2) {
                        const cplx v = d.at(m1, a1, m2, a2, c);
                        if (a1 == 2 || a2 == 2 || c != 3) {
                            EXPECT_EQ(v, cplx());
                        } else {
                            largest = std::max(largest, std::abs(v));
                        }
                    }
    EXPECT_GT(largest, 1.0);
    EXPECT_EQ(f.read["B01"].size(), 4u);  // records 1..4 of two spins
    EXPECT_TRUE(f.read["B02"].empty());
    for (auto change : {+[](TaylorDynamicalInput& in) { in.taylor = false; }, +[](TaylorDynamicalInput& in) { in.mode = 5; }}) {
        Fixture g(1, 1);
        change(g.in);
        responsesums::DynamicalSums e;
        e.resize(2);
        PHN_TEIDYN(0, 1, g.in, e);
        EXPECT_TRUE(g.read.empty());
        for (const cplx& v : e.v) EXPECT_EQ(v, cplx());
    }
}

// Only the band-sum file and the gradient file non-zero: the first-order
// block forms, for every partner (w, b), sum over b's orbitals and plane
// waves of conj L0 R0 + LQ conj... as written out below, the product of
// (m_p, a_p)'s first-order potential with the derivative along (w, b),
// which goes to the element of first (-w, b), second (-m_p, a_p) as
// (-1)^(w + m_p) times its conjugate; the ground-state block adds to
// (m_p, a_p, w, a_p) and (-m_p, a_p, -w, a_p).  Only the second Taylor
// file's block 1 and the Bloch sums non-zero: each selected partner (m', b)
// forms sigma_p sum over all orbitals of conj L0 R0 + conj LQ RQ for
// (m', b, -m_p, a_p), its potential with the derivative along (-m_p, a_p),
// which goes to (m_p, a_p, -m', b) in the same way.
TEST(TaylorDynamical, ContractionsOfTheGradientFileAndOfTheBlochSums) {
    const int mp = -1, ap = 2;
    Fixture f(1, 1);
    f.nonzero = {"T", "G"};
    responsesums::DynamicalSums d;
    d.resize(2);
    PHN_TEIDYN(mp, ap, f.in, d);
    const std::size_t nb = uz(f.nb), nm = nb * nb;
    auto M = [&](const std::vector<cplx>& r, int o, int op) { return r[uz(o - 1) + nb * uz(op - 1)]; };
    auto V = [&](const std::vector<cplx>& r, int o, int n) { return r[nm + uz(o - 1) + nb * uz(n)]; };
    auto rows = [&](int a) {
        std::vector<int> out;
        for (const auto& o : f.orbitals)
            if (a == 0 || o.atom == a) out.push_back(o.row);
        return out;
    };
    const auto& t1 = f.record("T", 1);
    const auto& t2 = f.record("T", 2);
    double scale = 0.0;
    std::map<std::tuple<int, int, int, int>, cplx> want;
    for (int w = -1; w <= 1; ++w) {
        const auto& g3 = f.record("G", 9 + 2 * w);
        cplx a, b;
        for (int o : rows(ap))
            for (int n = 0; n <= f.ngm; ++n) {
                a += std::conj(V(t1, o, n)) * V(g3, o, n);
                b += V(t1, o, n) * std::conj(V(g3, o, n));
            }
        for (int o : rows(ap))
            for (int op : rows(0)) {
                a += M(t1, o, op) * M(g3, o, op);
                b += M(t1, op, o) * std::conj(M(g3, o, op));  // over (*, a_p), the right factor conjugated and transposed
            }
        want[{mp, ap, w, ap}] += a;
        want[{-mp, ap, -w, ap}] += ((w + mp) % 2 == 0 ? 1.0 : -1.0) * b;
        const auto& g1 = f.record("G", 3 + 2 * w);
        const auto& g2 = f.record("G", 4 + 2 * w);
        for (int bt = 1; bt <= 2; ++bt) {
            cplx s;
            for (int o : rows(bt))
                for (int n = 0; n <= f.ngm; ++n)
                    s += std::conj(V(t2, o, n)) * V(g1, o, n) + std::conj(V(t1, o, n)) * V(g2, o, n);
            for (int o : rows(bt))
                for (int op : rows(0)) s += M(t1, o, op) * M(g1, o, op);
            for (int o : rows(0))
                for (int op : rows(bt)) s += M(t2, o, op) * M(g2, o, op);
            want[{-w, bt, -mp, ap}] += ((w + mp) % 2 == 0 ? 1.0 : -1.0) * std::conj(s);
        }
    }
    for (int a1 = 1; a1 <= 2; ++a1)
        for (int a2 = 1; a2 <= 2; ++a2)
            for (int m1 = -1; m1 <= 1; ++m1)
                for (int m2 = -1; m2 <= 1; ++m2) {
                    const auto it = want.find({m1, a1, m2, a2});
                    const cplx w = it == want.end() ? cplx() : it->second;
                    scale = std::max(scale, std::abs(w));
                    EXPECT_LT(std::abs(d.at(m1, a1, m2, a2, 3) - w), 1e-12) << m1 << a1 << m2 << a2;
                }
    EXPECT_GT(scale, 1.0);

    Fixture g(2, 1);
    g.nonzero = {"S", "B"};
    g.last_second = 4;  // block 1 of two spins
    g.sel.mask = {1, 0, 1, 1, 1, 0};
    responsesums::DynamicalSums e;
    e.resize(2);
    PHN_TEIDYN(mp, ap, g.in, e);
    for (int a1 = 1; a1 <= 2; ++a1)
        for (int m1 = -1; m1 <= 1; ++m1)
            for (int b = 1; b <= 2; ++b)
                for (int mb = -1; mb <= 1; ++mb) {
                    // The partner (m, b) = (-mb, b) of element (m1, a1, mb, b).
                    const int m = -mb;
                    cplx w;
                    if (g.sel.selected(m, b) && m1 == mp && a1 == ap)
                        for (int s = 1; s <= 2; ++s) {
                            const auto &l0 = g.record("S", 2 * s - 1), &lq = g.record("S", 2 * s);
                            const std::string bn = "B" + std::to_string(m) + std::to_string(b);
                            const auto &r0 = g.record(bn, 2 * s - 1), &rq = g.record(bn, 2 * s);
                            for (int o = 1; o <= g.nb; ++o)
                                for (int n = 0; n <= g.ngm; ++n) {
                                    const std::size_t i = uz(o - 1) + nb * uz(n);
                                    w += -1.0 * (std::conj(l0[i]) * r0[nm + i] + std::conj(lq[i]) * rq[nm + i]);
                                }
                        }
                    w = ((m + mp) % 2 == 0 ? 1.0 : -1.0) * std::conj(w);
                    EXPECT_LT(std::abs(e.at(m1, a1, mb, b, 3) - w), 1e-12) << m1 << a1 << mb << b;
                }
}

// Only the band-sum file and RINTPAR's three-matrix records of m_p (the
// ket moved as well) non-zero: for each partner (w, b) the matrices of
// component w of both records, contracted with the band-sum matrices over
// (b, a_p) and (a_p, b).
TEST(TaylorDynamical, ContractionsOfTheDoublyMovedParameters) {
    const int mp = 1, ap = 1;
    Fixture f(1, 1);
    f.nonzero = {"T", "I"};
    f.first_iupin = 8 + 3 + 2 * mp;  // I5 of (j, s) = (1, 1)
    responsesums::DynamicalSums d;
    d.resize(2);
    PHN_TEIDYN(mp, ap, f.in, d);
    const std::size_t nb = uz(f.nb), nm = nb * nb;
    auto rows = [&](int a) {
        std::vector<int> out;
        for (const auto& o : f.orbitals)
            if (o.atom == a) out.push_back(o.row);
        return out;
    };
    const auto &t1 = f.record("T", 1), &t2 = f.record("T", 2);
    const auto &i5 = f.record("I", f.first_iupin), &i6 = f.record("I", f.first_iupin + 1);
    double scale = 0.0;
    for (int w = -1; w <= 1; ++w)
        for (int b = 1; b <= 2; ++b) {
            auto el = [&](const std::vector<cplx>& r, int o, int op, std::size_t block) { return r[block * nm + uz(o - 1) + nb * uz(op - 1)]; };
            cplx want;
            for (int o : rows(b))
                for (int op : rows(ap)) want += el(t1, o, op, 0) * el(i6, o, op, uz(w + 1));
            for (int o : rows(ap))
                for (int op : rows(b)) want += el(t2, o, op, 0) * el(i5, o, op, uz(w + 1));
            scale = std::max(scale, std::abs(want));
            EXPECT_LT(std::abs(d.at(mp, ap, w, b, 3) - want), 1e-12) << w << b;
        }
    EXPECT_GT(scale, 0.1);
    // Nothing else receives a term.
    for (int a1 = 1; a1 <= 2; ++a1)
        for (int m1 = -1; m1 <= 1; ++m1)
            for (int a2 = 1; a2 <= 2; ++a2)
                for (int m2 = -1; m2 <= 1; ++m2)
                    if (m1 != mp || a1 != ap) {
                        EXPECT_EQ(d.at(m1, a1, m2, a2, 3), cplx());
                    }
}

}  // namespace
}  // namespace phonons
