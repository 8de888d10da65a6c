// The Taylor band-sum file as PHN_TEIDYN reads it: the pass's Fourier-sum
// records, summed by PHN_SUMKQ over two k-point pairs, contracted with the
// gradient file.  The reference is written with the band states
// themselves: for every occupied state the expectation value of the
// gradient record between the state's part on one atom (its heads with the
// Bloch phase) and the whole state (heads and plane waves), weighted and
// summed over spins, states and pairs, so the test shows that writer and
// reader agree on which side is conjugated, which index is the row and
// which record belongs to k' and which to k' + q.

#include "phonons/fourier_sums.h"
#include "phonons/taylor_dynamical.h"

#include "engine/testing/run_until_stop.h"
#include "engine/testing/unique_temp_path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <random>

namespace phonons {
namespace {

using responsesums::cplx;

std::size_t uz(long long i) { return static_cast<std::size_t>(i); }

constexpr int kBands = 3, kRows = 5, kLast = 2;
const int kAtom[kRows] = {1, 1, 1, 1, 2}, kLm[kRows] = {1, 2, 3, 4, 1};

// One k-point pair: the head and plane-wave coefficients of its states.
struct PairStates {
    std::array<double, 3> k{};
    responsesums::CoefficientTable h1, h2;
    responsesums::PlaneWaveTable f1, f2;
};

struct Cell {
    int nspin;
    responsesums::SphereShape s;
    responsesums::FourierSumShape f;
    std::vector<PairStates> pairs;
    std::vector<double> rec{0.7};  // every band full: WFULL alone
    std::mt19937 rng{17};
    double uni() { return std::uniform_real_distribution<double>(-1.0, 1.0)(rng); }

    explicit Cell(int ns) : nspin(ns) {
        s.natom = 2;
        s.nspin = ns;
        s.norbs = 1;
        s.nkap = 1;
        s.atom_sort = {1, 2};
        s.lmaxb = {1, 0};
        s.lmaxt = {1, 0};
        s.set_all_heads();
        f.taylor = true;
        f.last = kLast;
        f.nlmb = 4;
        f.ibas = {1, 2, 3, 4, 5, 0, 0, 0};
        f.nb = kRows;
        f.pos = {{0.0, 0.0, 0.0}, {0.25, 0.25, 0.25}};
        for (std::array<double, 3> k : {std::array<double, 3>{0.1, 0.2, -0.3}, std::array<double, 3>{-0.25, 0.0, 0.5}}) {
            PairStates p;
            p.k = k;
            for (auto* t : {&p.h1, &p.h2}) {
                t->resize(4, 2, 1, ns, kBands * ns);
                for (auto& v : t->v) v = {uni(), uni()};
            }
            for (auto* t : {&p.f1, &p.f2}) {
                t->resize(kLast, ns, kBands * ns);
                for (auto& v : t->v) v = {uni(), uni()};
            }
            pairs.push_back(std::move(p));
        }
    }
    cplx phase(int atom, const std::array<double, 3>& k) const {
        const auto& x = f.pos[uz(atom - 1)];
        const double ph = -2.0 * std::numbers::pi * (x[0] * k[0] + x[1] * k[1] + x[2] * k[2]);
        return {std::cos(ph), std::sin(ph)};
    }
    std::unique_ptr<responsesums::ScratchRecords> band_sums() {
        auto sums = PHN_SUMFILE(s, f, engine::testing::unique_temp_path("phn_tbs").string(), nullptr);
        for (const PairStates& p : pairs) {
            f.kpvec = p.k;
            SumPairInput in;
            in.mode = 4;
            in.nbfirst = kBands + 1;
            in.nblast = kBands;
            in.weights = rec;
            in.head1 = &p.h1;
            in.head2 = &p.h2;
            in.fou1 = &p.f1;
            in.fou2 = &p.f2;
            PHN_SUMKQ(s, f, in, *sums);
        }
        return sums;
    }
};

// Gradient records (matrix, then vectors) by number; those of the block
// that is switched off are zero.
struct Gradients {
    int nspin, block;  // 1 or 2
    std::map<std::int64_t, std::vector<cplx>> recs;
    std::vector<cplx>& at(std::int64_t r) {
        auto& v = recs[r];
        if (v.empty()) {
            std::mt19937 g(static_cast<unsigned>(31 * r + 5));
            std::uniform_real_distribution<double> u(-1.0, 1.0);
            v.resize(uz(kRows * kRows + kRows * (kLast + 1)));
            const bool on = (r <= 6LL * nspin) == (block == 1);
            for (auto& x : v) x = on ? cplx(u(g), u(g)) : cplx();
        }
        return v;
    }
    cplx M(std::int64_t r, int o, int op) { return at(r)[uz(o - 1) + uz(kRows) * uz(op - 1)]; }
    cplx V(std::int64_t r, int o, int t) { return at(r)[uz(kRows * kRows) + uz(o - 1) + uz(kRows) * uz(t)]; }
};

TEST(TaylorBandSumFile, PhononPassSumsReadByTheTaylorTermsAreStateExpectationValues) {
    for (int nspin : {1, 2})
        for (int block : {1, 2})
            for (int ap : {1, 2}) {
                SCOPED_TRACE("nspin " + std::to_string(nspin) + ", gradient block " + std::to_string(block) +
                             ", displaced atom " + std::to_string(ap));
                Cell cell(nspin);
                auto sums = cell.band_sums();
                Gradients grad{nspin, block, {}};
                std::vector<lrt_setup::BasisOrbital> orbitals;
                for (int x = 1; x <= kRows; ++x) orbitals.push_back({kAtom[x - 1], kLm[x - 1] == 1 ? 0 : 1, 0, 1, x});
                responsesums::Displacements sel;
                sel.natom = 2;
                sel.nspin = nspin;
                sel.mask.assign(6, 1);
                TaylorDynamicalInput in;
                in.nspin = nspin;
                in.ngm = kLast;
                in.selection = &sel;
                in.orbitals = &orbitals;
                in.band_sums = band_sum_reader(*sums, cell.f, kRows, kLast);
                auto zero = [](std::int64_t, std::span<cplx> v) { std::fill(v.begin(), v.end(), cplx()); };
                in.iupin = zero;
                in.second = zero;
                in.bloch = [](int, int, std::int64_t, std::span<cplx> v) { std::fill(v.begin(), v.end(), cplx()); };
                in.gradients = [&](std::int64_t r, std::span<cplx> v) {
                    const auto& g = grad.at(r);
                    std::copy(g.begin(), g.begin() + static_cast<long>(v.size()), v.begin());
                };
                const int mp = 1;
                responsesums::DynamicalSums d;
                d.resize(2);
                PHN_TEIDYN(mp, ap, in, d);

                // The reference, state by state.
                responsesums::DynamicalSums ref;
                ref.resize(2);
                const double w8 = cell.rec[0];
                for (const PairStates& p : cell.pairs)
                    for (int sp = 1; sp <= nspin; ++sp)
                        for (int k = 1; k <= kBands; ++k) {
                            const int n = (k - 1) * nspin + sp;
                            // Heads with their atoms' phases at k' (set 2) and k' + q (set 1).
                            std::vector<cplx> u(kRows), v(kRows);
                            for (int x = 0; x < kRows; ++x) {
                                const cplx P = cell.phase(kAtom[x], p.k);
                                u[uz(x)] = p.h2(kLm[x], kAtom[x], 1, sp, n) * P;
                                v[uz(x)] = p.h1(kLm[x], kAtom[x], 1, sp, n) * P;
                            }
                            const std::int64_t base = 6 * sp - 3;
                            for (int w = -1; w <= 1; ++w) {
                                if (block == 2) {
                                    // The gradient's bra on the displaced atom, its ket the whole state at k'.
                                    const std::int64_t g3 = 6LL * nspin + base + 2 * w;
                                    cplx a;
                                    for (int o = 1; o <= kRows; ++o) {
                                        if (kAtom[o - 1] != ap) continue;
                                        cplx ket;
                                        for (int t = 0; t <= kLast; ++t) ket += grad.V(g3, o, t) * p.f2(t, sp, n);
                                        for (int op = 1; op <= kRows; ++op) ket += grad.M(g3, o, op) * u[uz(op - 1)];
                                        a += std::conj(u[uz(o - 1)]) * ket;
                                    }
                                    ref.at(mp, ap, w, ap, 3) += w8 * a;
                                    ref.at(-mp, ap, -w, ap, 3) += ((w + mp) % 2 == 0 ? 1.0 : -1.0) * w8 * std::conj(a);
                                } else {
                                    // Both records of block 1 against the states at k' and at k' + q.
                                    const std::int64_t g1 = base + 2 * w, g2 = g1 + 1;
                                    for (int b = 1; b <= 2; ++b) {
                                        cplx a;
                                        for (int o = 1; o <= kRows; ++o) {
                                            if (kAtom[o - 1] != b) continue;
                                            for (int t = 0; t <= kLast; ++t) {
                                                a += std::conj(p.f1(t, sp, n)) * v[uz(o - 1)] * grad.V(g1, o, t);
                                                a += std::conj(u[uz(o - 1)]) * p.f2(t, sp, n) * grad.V(g2, o, t);
                                            }
                                            for (int op = 1; op <= kRows; ++op) {
                                                a += std::conj(u[uz(o - 1)]) * grad.M(g1, o, op) * u[uz(op - 1)];
                                                a += std::conj(v[uz(op - 1)]) * grad.M(g2, op, o) * v[uz(o - 1)];
                                            }
                                        }
                                        // The product of (mp, ap)'s first-order potential with the
                                        // derivative along (w, b) belongs to the element of first
                                        // (-w, b), second (-mp, ap), conjugated.
                                        ref.at(-w, b, -mp, ap, 3) += ((w + mp) % 2 == 0 ? 1.0 : -1.0) * std::conj(w8 * a);
                                    }
                                }
                            }
                        }
                double scale = 0.0;
                for (cplx x : ref.v) scale = std::max(scale, std::abs(x));
                ASSERT_GT(scale, 0.1);
                for (std::size_t i = 0; i < d.v.size(); ++i) ASSERT_NEAR(std::abs(d.v[i] - ref.v[i]), 0.0, 1e-12 * scale) << i;
            }
}

TEST(TaylorBandSumFile, ASetOfOtherRowsOrFewerPlaneWavesStopsTheReader) {
    Cell cell(1);
    auto sums = cell.band_sums();
    const struct {
        int nb, ngm;
    } bad[] = {{4, kLast}, {kRows, kLast + 1}};
    for (const auto& c : bad) {
        const auto out = engine::testing::run_until_stop([&] { (void)band_sum_reader(*sums, cell.f, c.nb, c.ngm); });
        EXPECT_NE(out.printed.find("The Taylor band-sum file"), std::string::npos) << out.printed;
    }
    // Fewer plane waves wanted than summed is fine: the vectors 0..ngm lead each record.
    (void)band_sum_reader(*sums, cell.f, kRows, kLast - 1);
}

}  // namespace
}  // namespace phonons
