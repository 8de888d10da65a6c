// The interstitial parameters at the phonon wave vector.  The envelope tails
// chi(x) = sum_n c(n) exp(2 pi i G_n.x) and the potential V(x) are summed on
// a real-space mesh fine enough to integrate their products exactly, so the
// matrices are <chi0_r|V|chi0_r'> and <chiq_r'|V|chiq_r> and the columns
// <chi0_r|V|G_t> and <G_t|V|chiq_r> without the plane-wave box.  The moved
// records are central differences of those under shifts of the atoms.

#include "phonons/interstitial_parameters.h"

#include "taylor_cell.h"
#include "engine/testing/unique_temp_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

namespace phonons {
namespace {

using taylor_test::kAlat;
using V3 = taylor_test::V3;
std::size_t uz(long long i) { return static_cast<std::size_t>(i); }
constexpr double kPi = std::numbers::pi;

// Potential of (js, isb) at G, non-zero on |G|^2 <= 2.
cplx potential_at(const V3& g, int js, int isb) {
    // The factor s differs for each spin and block (2.3, 2.7, 3.2, 3.6), so a potential taken from
    // the wrong slot changes the result. Since V(-G) is the conjugate of V(G), the potential is
    // real in space.
    const int n2 = g[0] * g[0] + g[1] * g[1] + g[2] * g[2];
    if (n2 > 2) return 0.0;
    const double s = 1.0 + 0.4 * js + 0.9 * isb;
    return s * cplx(0.2 + 0.1 * std::cos(g[0] + 2.0 * g[1] + 3.0 * g[2]), 0.07 * std::sin(g[0] - g[1] + 2.0 * g[2])) /
           (1.0 + n2);
}

struct Case {
    int nspin, norbs, mode;
    std::array<double, 3> q;
};

// The input points at the inherited tails and its potential callback captures this, so a Fixture
// is not to be copied. Tests may change tails after construction; records() then works from the
// changed values.
struct Fixture : taylor_test::TaylorCell {
    InterstitialParameterInput in;
    std::map<std::pair<int, int>, std::vector<cplx>> pot;

    explicit Fixture(const Case& c) {
        in.tails = &tails;
        in.q = c.q;
        in.alat = kAlat;
        in.nspin = c.nspin;
        in.norbs = c.norbs;
        in.mode = c.mode;
        // All four combinations are filled whatever nspin and norbs are, so every lookup by pot.at
        // finds its entry.
        for (int isb = 1; isb <= 2; ++isb)
            for (int js = 1; js <= 2; ++js) {
                auto& v = pot[{js, isb}];
                for (const V3& g : lat.n) v.push_back(potential_at(g, js, isb));
            }
        in.potential = [this](int js, int isb) { return std::span<const cplx>(pot.at({js, isb})); };
    }

    // Collects what the writer emits, keyed by record number. A record may be shorter than the
    // common record length but not longer, and no number may come twice.
    std::map<std::int64_t, std::vector<cplx>> records() const {
        std::map<std::int64_t, std::vector<cplx>> out;
        interstitial_parameter_records(in, [&](std::int64_t r, std::span<const cplx> v) {
            EXPECT_EQ(out.count(r), 0u) << "record " << r << " written twice";
            EXPECT_LE(static_cast<std::int64_t>(v.size()), interstitial_parameter_record_values(in));
            out[r].assign(v.begin(), v.end());
        });
        return out;
    }
    int nb() const { return static_cast<int>(tails.orbitals.size()); }
};

// Mesh of the unit cell, 12 points a side: exact for the products here,
// whose frequencies stay within 5 per axis.
constexpr int kMesh = 12;

struct MeshFunctions {
    std::vector<std::vector<cplx>> chi0, chiq;  // per orbital, the tail on the mesh
    std::vector<cplx> v;
};

// Builds the tails and the potential of one slot point by point from their Fourier sums, as a
// reference that does not use the parameter code.
MeshFunctions on_mesh(const Fixture& f, int js, int isb) {
    const lrt_setup::TailFactors factors(f.tails, f.in.q);
    // The tails start after the first nfour vectors; the vectors 0 to nfour are the plane-wave
    // columns of the couplings instead.
    const int lo = f.tails.nfour + 1;
    const std::size_t np = uz(kMesh) * kMesh * kMesh;
    MeshFunctions m;
    // Point p unpacks with x fastest: p = 157 = 1 + 12 + 144 is the point (1, 1, 1) / 12.
    auto wave = [](const V3& g, std::size_t p) {
        const double x = static_cast<double>(p % kMesh) / kMesh, y = static_cast<double>((p / kMesh) % kMesh) / kMesh,
                     z = static_cast<double>(p / (kMesh * kMesh)) / kMesh;
        return std::polar(1.0, 2.0 * kPi * (g[0] * x + g[1] * y + g[2] * z));
    };
    for (const auto& o : f.tails.orbitals) {
        std::vector<cplx> c0(np), cq(np);
        // The upper limit differs between orbitals. One whose cut lies below lo keeps zero
        // functions.
        for (int n = lo; n <= factors.cut(o); ++n) {
            const cplx a0 = factors.coefficient(o, n, false), aq = factors.coefficient(o, n, true);
            for (std::size_t p = 0; p < np; ++p) {
                // Only G enters the wave, also for chiq: a common factor exp(i q.x) on bra and ket
                // would cancel in the products.
                const cplx e = wave(f.lat.n[uz(n)], p);
                c0[p] += a0 * e;
                cq[p] += aq * e;
            }
        }
        m.chi0.push_back(c0);
        m.chiq.push_back(cq);
    }
    m.v.assign(np, cplx{});
    for (const V3& g : f.lat.n) {
        const cplx vg = potential_at(g, js, isb);
        if (vg != cplx{})
            for (std::size_t p = 0; p < np; ++p) m.v[p] += vg * wave(g, p);
    }
    return m;
}

// The mean over the mesh points, which is the integral per unit cell volume; the bra is conjugated
// here, so callers pass it unconjugated.
cplx integral(const std::vector<cplx>& bra, const std::vector<cplx>& v, const std::vector<cplx>& ket) {
    cplx s = 0.0;
    for (std::size_t p = 0; p < v.size(); ++p) s += std::conj(bra[p]) * v[p] * ket[p];
    return s / static_cast<double>(v.size());
}

// The slot weights and potentials: spin-flip slots take the other spin's
// potential of block 2, with -sqrt 2 for spin 1 and +sqrt 2 for spin 2.
struct Slot {
    int t, js, isb;
    double w;
};
// Slots count from 1 with spin fastest. For nspin = 2, spin 1 of block 2 is slot 3 and takes
// potential js = 2 with weight -sqrt 2; spin 2 is slot 4 and takes js = 1 with +sqrt 2.
std::vector<Slot> slots(const Case& c) {
    std::vector<Slot> s;
    for (int isb = 1; isb <= c.norbs; ++isb)
        for (int is = 1; is <= c.nspin; ++is) {
            double w = 1.0;
            if (isb == 2) w = is == 1 ? -std::sqrt(2.0) : std::sqrt(2.0);
            s.push_back({(isb - 1) * c.nspin + is, isb == 1 ? is : c.nspin + 1 - is, isb, w});
        }
    return s;
}

// Both spin counts occur with both kinds of mode, and the spin-flip block once. The third case has
// q = 0. With 1, 4, 1 and 2 slots the record totals are 14, 56, 8 and 16.
const std::vector<Case> kCases{{1, 1, 4, {0.1, -0.2, 0.15}}, {2, 2, 4, {0.25, 0.0, -0.1}}, {1, 1, 1, {0.0, 0.0, 0.0}},
                               {2, 1, 1, {0.0, 0.3, 0.2}}};

TEST(InterstitialParameters, BasicRecordsAreTheTailMatrixElementsOfThePotential) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "nspin " << c.nspin << " norbs " << c.norbs << " mode " << c.mode);
        const Fixture f(c);
        const auto rec = f.records();
        const std::int64_t s = c.nspin * c.norbs;
        EXPECT_EQ(static_cast<std::int64_t>(rec.size()), interstitial_parameter_records(f.in));
        // Per slot there are 2 basic records and 6 moved ones, plus 6 twice-moved ones in mode 4.
        EXPECT_EQ(rec.rbegin()->first, (c.mode == 4 ? 14 : 8) * s);
        const int nb = f.nb(), ntl = interstitial_parameter_columns(f.in);
        ASSERT_EQ(ntl, f.tails.nfour);
        const std::size_t np = uz(kMesh) * kMesh * kMesh;
        for (const Slot& sl : slots(c)) {
            const MeshFunctions m = on_mesh(f, sl.js, sl.isb);
            // Slot t owns the pair 2t - 1, built from the tails at q = 0, and 2t, built from those
            // at q.
            const auto& r1 = rec.at(2 * sl.t - 1);
            const auto& r2 = rec.at(2 * sl.t);
            double scale = 0.0;
            for (int r = 1; r <= nb; ++r) {
                for (int rp = 1; rp <= nb; ++rp) {
                    const cplx m1 = sl.w * integral(m.chi0[uz(r - 1)], m.v, m.chi0[uz(rp - 1)]);
                    // In the second record rp is the bra and the row, so its element sits at (rp,
                    // r), transposed against the first record.
                    const cplx m2 = sl.w * integral(m.chiq[uz(rp - 1)], m.v, m.chiq[uz(r - 1)]);
                    scale = std::max(scale, std::abs(m1));
                    EXPECT_NEAR(std::abs(r1[uz(r - 1) + uz(nb) * uz(rp - 1)] - m1), 0.0, 1e-12) << r << " " << rp;
                    EXPECT_NEAR(std::abs(r2[uz(rp - 1) + uz(nb) * uz(r - 1)] - m2), 0.0, 1e-12) << r << " " << rp;
                }
                for (int t = 0; t <= ntl; ++t) {
                    std::vector<cplx> g(np);
                    const V3& gt = f.lat.n[uz(t)];
                    for (std::size_t p = 0; p < np; ++p) {
                        const double x = static_cast<double>(p % kMesh) / kMesh,
                                     y = static_cast<double>((p / kMesh) % kMesh) / kMesh,
                                     z = static_cast<double>(p / (kMesh * kMesh)) / kMesh;
                        g[p] = std::polar(1.0, 2.0 * kPi * (gt[0] * x + gt[1] * y + gt[2] * z));
                    }
                    // The couplings follow the nb * nb matrix, one column of nb values per plane
                    // wave, with t = 0 as the first column.
                    const std::size_t at = uz(nb) * uz(nb) + uz(r - 1) + uz(nb) * uz(t);
                    EXPECT_NEAR(std::abs(r1[at] - sl.w * integral(m.chi0[uz(r - 1)], m.v, g)), 0.0, 1e-12) << r << " " << t;
                    EXPECT_NEAR(std::abs(r2[at] - sl.w * integral(g, m.v, m.chiq[uz(r - 1)])), 0.0, 1e-12) << r << " " << t;
                }
            }
            // Guards against a pass in which all matrix elements are zero.
            EXPECT_GT(scale, 1e-6);
            // The kappa-2 s channel of atom 2 has no tail: zero row, column and couplings.
            for (int x = 1; x <= nb; ++x) {
                // Index 5 is row 6 counted from 1. The comparison is exact because nothing may be
                // added there, not even rounding noise.
                EXPECT_EQ(r1[uz(5) + uz(nb) * uz(x - 1)], cplx{});
                EXPECT_EQ(r1[uz(x - 1) + uz(nb) * uz(5)], cplx{});
            }
        }
    }
}

// Spherical component p of a Cartesian gradient (dx, dy, dz).
cplx spherical(int p, const std::array<cplx, 3>& d) {
    // A gradient along x alone, (1, 0, 0), gives 1/sqrt 2 for p = -1, 0 for p = 0 and -1/sqrt 2
    // for p = 1.
    if (p == 0) return d[2];
    const cplx x = d[0] / std::sqrt(2.0), y = cplx(0.0, 1.0) * d[1] / std::sqrt(2.0);
    return p == -1 ? x - y : -(x + y);
}

TEST(InterstitialParameters, MovedRecordsAreCentralDifferencesUnderShiftsOfTheAtoms) {
    constexpr double h = 1e-4;
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "nspin " << c.nspin << " norbs " << c.norbs << " mode " << c.mode);
        Fixture f(c);
        const auto rec = f.records();
        const int nb = f.nb();
        const std::size_t nb2 = uz(nb) * uz(nb);
        const std::int64_t s = c.nspin * c.norbs;
        // d[atom][j][record]: the Cartesian derivative of every record when atom moves along j.
        std::array<std::array<std::map<std::int64_t, std::vector<cplx>>, 3>, 2> d;
        for (int a = 0; a < 2; ++a)
            for (int j = 0; j < 3; ++j) {
                // Each shifted cell is built afresh, so f and its records stay those of the
                // unmoved atoms.
                auto moved = [&](double sgn) {
                    Fixture g(c);
                    g.tails.tau[uz(a)][uz(j)] += sgn * h;
                    return g.records();
                };
                const auto plus = moved(1.0), minus = moved(-1.0);
                // The moved records are differenced along with the basic ones; those differences
                // are the reference for the twice-moved records further down.
                for (const auto& [r, v] : plus) {
                    auto& out = d[uz(a)][uz(j)][r];
                    // The shift h is in units of the lattice constant, so dividing by 2 h kAlat
                    // gives a derivative per unit length.
                    for (std::size_t i = 0; i < v.size(); ++i) out.push_back((v[i] - minus.at(r)[i]) / (2.0 * h * kAlat));
                }
            }
        // Takes a row counted from 1 and returns the atom counted from 0, as d is indexed.
        auto atom_of = [&](int row) { return f.tails.orbitals[uz(row - 1)].atom - 1; };
        auto grad = [&](int a, std::int64_t r, std::size_t i) {
            return std::array<cplx, 3>{d[uz(a)][0].at(r)[i], d[uz(a)][1].at(r)[i], d[uz(a)][2].at(r)[i]};
        };
        double worst = 0.0, scale = 0.0;
        // Only the largest deviation is kept, because the tolerance is relative to the largest
        // expected value, known after the loops.
        auto near = [&](cplx got, cplx want) {
            worst = std::max(worst, std::abs(got - want));
            scale = std::max(scale, std::abs(want));
        };
        for (std::int64_t t = 1; t <= s; ++t)
            for (int p = -1; p <= 1; ++p) {
                // base is 2, 4 or 6 for p = -1, 0, 1 within the six records of a slot. With s = 4,
                // t = 3 and p = 0 it is 16: moved records 23 and 24, twice-moved ones 47 and 48.
                const std::int64_t base = 6 * (t - 1) + 2 * (p + 2);
                const auto &m1 = rec.at(2 * s + base - 1), &m2 = rec.at(2 * s + base);
                for (int r = 1; r <= nb; ++r) {
                    const int a = atom_of(r);
                    // Couplings: only the bra moves.
                    for (int tc = 0; tc <= interstitial_parameter_columns(f.in); ++tc) {
                        // The plane wave does not depend on the atoms, so these hold for every
                        // row, without the exception for a shared atom that the matrix needs.
                        const std::size_t at = nb2 + uz(r - 1) + uz(nb) * uz(tc);
                        near(m1[at], spherical(p, grad(a, 2 * t - 1, at)));
                        near(m2[at], spherical(p, grad(a, 2 * t, at)));
                    }
                    for (int rp = 1; rp <= nb; ++rp) {
                        const int b = atom_of(rp);
                        if (b == a) continue;  // the shift of a shared atom moves the ket as well
                        // The same orbital pair in both records: e2 swaps row and column because
                        // the second record has rp as its row.
                        const std::size_t e1 = uz(r - 1) + uz(nb) * uz(rp - 1), e2 = uz(rp - 1) + uz(nb) * uz(r - 1);
                        near(m1[e1], spherical(p, grad(a, 2 * t - 1, e1)));
                        near(m2[e2], spherical(p, grad(a, 2 * t, e2)));
                        if (c.mode != 4) continue;
                        const auto &d1 = rec.at(8 * s + base - 1), &d2 = rec.at(8 * s + base);
                        for (int k = -1; k <= 1; ++k) {
                            // The record already holds the derivative for the atom of r, so
                            // differencing it under a shift of atom b gives the mixed second
                            // derivative. The three components k lie one after another, nb * nb
                            // values each.
                            near(d1[e1 + nb2 * uz(k + 1)], spherical(k, grad(b, 2 * s + base - 1, e1)));
                            near(d2[e2 + nb2 * uz(k + 1)], spherical(k, grad(b, 2 * s + base, e2)));
                        }
                    }
                }
            }
        // A relative tolerance would say little if the expected values were themselves near zero.
        EXPECT_GT(scale, 1e-3);
        EXPECT_LT(worst, 1e-6 * scale);  // the differences err by about (2 pi G h)^2 / 6
    }
}

TEST(InterstitialParameters, FileRecordLengthWarningAndTaylorKeyOff) {
    struct FileCase {
        int nfour_shell;
        bool taylor;
        bool warned;
    };
    for (const FileCase fc : {FileCase{1, true, true}, FileCase{3, true, false}, FileCase{1, false, true}}) {
        SCOPED_TRACE(testing::Message() << "shell " << fc.nfour_shell << " taylor " << fc.taylor);
        Fixture f({1, 1, 4, {0.1, 0.0, 0.0}});
        // The shell sets the number of plane-wave columns, and with it which part of the record
        // length is the longer one.
        f.tails.nfour = f.lat.last_of_shell(fc.nfour_shell);
        f.in.taylor = fc.taylor;
        const int nb = f.nb(), ntl = f.tails.nfour;
        std::vector<std::string> said;
        auto file = RINTPAR(f.in, engine::testing::unique_temp_path("rintpar").string(), nullptr, [&](const std::string& s) { said.push_back(s); });
        // A record must hold the matrix with its ntl + 1 couplings or the three blocks of a
        // twice-moved record. The latter win once ntl + 1 < 2 nb: with nb = 10 and ntl = 6, that
        // is 300 values against 170.
        EXPECT_EQ(file->record_values(), std::max(nb * (nb + ntl + 1), 3 * nb * nb));
        EXPECT_EQ(file->records(), 14);
        // The message is expected once for the short shell, with the key on or off, and not for
        // the wide one.
        EXPECT_EQ(said.size(), fc.warned ? 1u : 0u);
        if (fc.warned) {
            EXPECT_EQ(said[0], "<RINTPAR>:: STORAGE IN CHANNEL IUPIN IS NOT OPTIMAL");
        }
        // With the key off these records serve only for their lengths; the file itself must then
        // hold zeros.
        const auto want = f.records();
        for (std::int64_t r = 1; r <= file->records(); ++r) {
            // The buffer has the record's own length, as shorter records do not fill the full
            // record length of the file.
            std::vector<cplx> got(want.at(r).size());
            file->read(r, got);
            for (std::size_t i = 0; i < got.size(); ++i)
                ASSERT_EQ(got[i], fc.taylor ? want.at(r)[i] : cplx{}) << "record " << r << " value " << i;
        }
    }
}

}  // namespace
}  // namespace phonons
