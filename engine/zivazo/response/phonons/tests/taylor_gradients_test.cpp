// The gradient file of the Taylor split.  Each record is a derivative of
// the basic interstitial parameters with respect to the position of one
// orbital (its bra orbital): the ground-state block the second derivative
// along w and m_p, the first-order block (at q = 0, where its plane waves
// are those of the basic records) the first derivative along w.  To move one
// orbital alone, the reference puts it on a copy of its atom at the same
// place and shifts the copy; the derivatives are central differences.

#include "phonons/interstitial_parameters.h"

#include "lrt_kernel/gradient_components.h"
#include "taylor_cell.h"
#include "engine/testing/unique_temp_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>
#include <numbers>

namespace phonons {
namespace {

using taylor_test::kAlat;
using V3 = taylor_test::V3;
using Vec = std::array<double, 3>;
std::size_t uz(long long i) { return static_cast<std::size_t>(i); }
using Records = std::map<std::int64_t, std::vector<cplx>>;

cplx potential_at(const V3& g, int s, int j, bool first) {
    const int n2 = g[0] * g[0] + g[1] * g[1] + g[2] * g[2];
    if (n2 > 2) return 0.0;
    const double a = (first ? 0.6 : 1.0) + 0.4 * s + 0.9 * j;
    return a * cplx(0.2 + 0.1 * std::cos(g[0] + 2.0 * g[1] + 3.0 * g[2] + (first ? 1.0 : 0.0)),
                    0.07 * std::sin(g[0] - g[1] + 2.0 * g[2])) /
           (1.0 + n2);
}

struct Fixture : taylor_test::TaylorCell {
    TaylorGradientInput in;
    std::map<std::pair<int, int>, std::vector<cplx>> vint, dvint;

    Fixture(const Vec& q, int nspin) {
        in.base.tails = &tails;
        in.base.q = q;
        in.base.alat = kAlat;
        in.base.nspin = nspin;
        in.base.norbs = 1;
        in.base.mode = 4;
        for (int j = 1; j <= 2; ++j)
            for (int s = 1; s <= 2; ++s)
                for (const V3& g : lat.n) {
                    vint[{s, j}].push_back(potential_at(g, s, j, false));
                    dvint[{s, j}].push_back(potential_at(g, s, j, true));
                }
        in.base.potential = [this](int s, int j) { return std::span<const cplx>(vint.at({s, j})); };
        in.first_order = [this](int s, int j) { return std::span<const cplx>(dvint.at({s, j})); };
    }
    int nb() const { return static_cast<int>(tails.orbitals.size()); }

    // The basic records of the slots (potential: ground state or first
    // order) with orbital `row` on a copy of its atom moved by d (units of a),
    // and a copy of the orbital left in place as row NB + 1 (the partner of
    // the moved orbital for its own diagonal element).
    Records basic(int row, const Vec& d, bool first) const {
        lrt_setup::TailSumInputs t = tails;
        lrt_setup::BasisOrbital stay = t.orbitals[uz(row - 1)];
        stay.row = nb() + 1;
        t.orbitals.push_back(stay);
        const int a = t.orbitals[uz(row - 1)].atom;
        t.tau.push_back({t.tau[uz(a - 1)][0] + d[0], t.tau[uz(a - 1)][1] + d[1], t.tau[uz(a - 1)][2] + d[2]});
        t.atom_sort.push_back(t.atom_sort[uz(a - 1)]);
        t.orbitals[uz(row - 1)].atom = static_cast<int>(t.tau.size());
        InterstitialParameterInput b = in.base;
        b.tails = &t;
        b.mode = 1;
        if (first) b.potential = in.first_order;
        Records out;
        interstitial_parameter_records(b, [&](std::int64_t r, std::span<const cplx> v) {
            if (r <= 2 * b.nspin) out[r].assign(v.begin(), v.end());
        });
        return out;
    }
};

Vec axis(int x, double h) {
    Vec v{};
    v[uz(x)] = h;
    return v;
}
Vec sum(const Vec& a, const Vec& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
// e(m)_x with [v]_m = sum_x e(m)_x v_x.
cplx basis(int m, int x) {
    lrt_kernel::Vec3 v{};
    v[uz(x)] = 1.0;
    return lrt_kernel::detail::h_component(m, v);
}

constexpr double kStep = 1e-4;  // units of a

// Per record and value: the first derivatives (x) and the second (x, y),
// per bohr, of the basic records of the moved orbital.
struct Derivatives {
    std::array<Records, 3> d1;
    std::array<std::array<Records, 3>, 3> d2;
};
Derivatives derivatives(const Fixture& f, int row, bool first, bool second) {
    Derivatives out;
    const double h = kStep, hb = kStep * kAlat;
    const Records mid = f.basic(row, {}, first);
    auto combine = [](Records& into, const std::vector<std::pair<double, Records>>& terms) {
        for (const auto& [r, v] : terms[0].second) {
            std::vector<cplx>& o = into[r];
            o.assign(v.size(), cplx());
            for (const auto& [w, rec] : terms)
                for (std::size_t i = 0; i < v.size(); ++i) o[i] += w * rec.at(r)[i];
        }
    };
    for (int x = 0; x < 3; ++x) {
        const Records p = f.basic(row, axis(x, h), first), m = f.basic(row, axis(x, -h), first);
        combine(out.d1[uz(x)], {{0.5 / hb, p}, {-0.5 / hb, m}});
        if (second) combine(out.d2[uz(x)][uz(x)], {{1.0 / (hb * hb), p}, {-2.0 / (hb * hb), mid}, {1.0 / (hb * hb), m}});
    }
    if (second)
        for (int x = 0; x < 3; ++x)
            for (int y = x + 1; y < 3; ++y) {
                const double w = 0.25 / (hb * hb);
                combine(out.d2[uz(x)][uz(y)], {{w, f.basic(row, sum(axis(x, h), axis(y, h)), first)},
                                                {-w, f.basic(row, sum(axis(x, h), axis(y, -h)), first)},
                                                {-w, f.basic(row, sum(axis(x, -h), axis(y, h)), first)},
                                                {w, f.basic(row, sum(axis(x, -h), axis(y, -h)), first)}});
                out.d2[uz(y)][uz(x)] = out.d2[uz(x)][uz(y)];
            }
    return out;
}
cplx along(const Derivatives& d, int w, std::int64_t r, std::size_t i) {
    cplx s;
    for (int x = 0; x < 3; ++x) s += basis(w, x) * d.d1[uz(x)].at(r)[i];
    return s;
}
cplx along(const Derivatives& d, int w, int mp, std::int64_t r, std::size_t i) {
    cplx s;
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 3; ++y) s += basis(w, x) * basis(mp, y) * d.d2[uz(x)][uz(y)].at(r)[i];
    return s;
}

// Block 2 at q != 0 and both blocks at q = 0, for two spins: every matrix
// element and column of every record against the derivatives of the
// bra orbital's basic records.
TEST(TaylorGradients, RecordsAreDerivativesOfTheBasicRecordsAlongTheOrbitalsMotion) {
    struct Case {
        Vec q;
        bool block1;
    };
    constexpr int mp = 1;
    for (const Case c : {Case{{0.1, -0.2, 0.15}, false}, Case{{0.0, 0.0, 0.0}, true}}) {
        SCOPED_TRACE(testing::Message() << "q " << c.q[0] << " " << c.q[1] << " " << c.q[2]);
        Fixture f(c.q, 2);
        auto file = make_taylor_gradient_file(f.in.base, engine::testing::unique_temp_path("teigrad").string(), nullptr);
        ASSERT_EQ(file->records(), 24);
        PHN_TEIGRAD(f.in, mp, *file);
        const int nb = f.nb(), ntl = interstitial_parameter_columns(f.in.base);
        ASSERT_EQ(file->record_values(), nb * (nb + ntl + 1));
        const std::size_t nb2 = uz(nb) * uz(nb);
        double worst = 0.0, scale = 0.0;
        auto near = [&](cplx got, cplx want) {
            worst = std::max(worst, std::abs(got - want));
            scale = std::max(scale, std::abs(want));
        };
        std::vector<cplx> ra(uz(file->record_values())), rb(ra.size());
        for (int row = 1; row <= nb; ++row) {
            const Derivatives g2 = derivatives(f, row, false, true);
            const Derivatives g1 = c.block1 ? derivatives(f, row, true, false) : Derivatives{};
            for (int s = 1; s <= 2; ++s)
                for (int w = -1; w <= 1; ++w) {
                    const std::int64_t t = s;  // the basic records' slot of (j = 1, s)
                    for (int block = c.block1 ? 1 : 2; block <= 2; ++block) {
                        const std::int64_t a = 6 * ((block - 1) * 2 + (s - 1)) + 2 * (w + 1) + 1;
                        file->read(a, ra);
                        file->read(a + 1, rb);
                        const int nr = nb + 1;  // rows of the reference records
                        for (int r2 = 1; r2 <= nb; ++r2) {
                            const int p2 = r2 == row ? nr : r2;
                            const std::size_t f1 = uz(row - 1) + uz(nr) * uz(p2 - 1), f2 = uz(p2 - 1) + uz(nr) * uz(row - 1);
                            const std::size_t e1 = uz(row - 1) + uz(nb) * uz(r2 - 1), e2 = uz(r2 - 1) + uz(nb) * uz(row - 1);
                            if (block == 2) {
                                near(ra[e1], along(g2, w, mp, 2 * t - 1, f1));
                                near(rb[e2], along(g2, w, mp, 2 * t, f2));
                            } else {
                                near(ra[e1], along(g1, w, 2 * t - 1, f1));
                                near(rb[e2], along(g1, w, 2 * t, f2));
                            }
                        }
                        for (int tc = 0; tc <= ntl; ++tc) {
                            const std::size_t at = nb2 + uz(row - 1) + uz(nb) * uz(tc);
                            const std::size_t ft = uz(nr) * uz(nr) + uz(row - 1) + uz(nr) * uz(tc);
                            if (block == 2) {
                                near(ra[at], along(g2, w, mp, 2 * t - 1, ft));
                                near(rb[at], along(g2, w, mp, 2 * t, ft));
                            } else {
                                near(ra[at], along(g1, w, 2 * t, ft));
                                near(rb[at], along(g1, w, 2 * t - 1, ft));
                            }
                        }
                    }
                }
        }
        EXPECT_GT(scale, 1e-2);
        EXPECT_LT(worst, 1e-5 * scale);
    }
}

// The first-order block at q != 0, where its plane waves differ from the
// basic records': the double sums over the outside plane waves written out
// with the potential found by the vectors' coordinates, and the orbital's
// motion by central differences of its phase.
TEST(TaylorGradients, FirstOrderBlockAtFiniteQAgainstTheOutsideDoubleSums) {
    const Vec q{0.1, -0.2, 0.15};
    Fixture f(q, 1);
    auto file = make_taylor_gradient_file(f.in.base, engine::testing::unique_temp_path("teigrad4").string(), nullptr);
    PHN_TEIGRAD(f.in, 0, *file);
    const lrt_setup::TailFactors tf(f.tails, q);
    const int nb = f.nb(), ntl = interstitial_parameter_columns(f.in.base), lo = f.tails.nfour + 1;
    const std::size_t nb2 = uz(nb) * uz(nb);
    auto orbital = [&](int row) -> const lrt_setup::BasisOrbital& {
        for (const auto& o : f.tails.orbitals)
            if (o.row == row) return o;
        throw std::logic_error("row");
    };
    auto u = [&](int n, int np) {  // U(G_n - G_n'), the first-order potential of (s, j) = (1, 1)
        const V3& a = f.lat.n[uz(n)];
        const V3& b = f.lat.n[uz(np)];
        return potential_at({a[0] - b[0], a[1] - b[1], a[2] - b[2]}, 1, 1, true);
    };
    // The coefficient of `row` at plane wave n (at q + G or at G) with the orbital moved by d (bohr).
    auto coef = [&](int row, int n, bool at_q, const Vec& d) {
        const auto& o = orbital(row);
        double t = 0.0;
        for (int k = 0; k < 3; ++k) t += ((at_q ? q[uz(k)] : 0.0) + f.env.gplw[uz(3 * n + k)]) * d[uz(k)] / kAlat;
        return tf.coefficient(o, n, at_q) * std::polar(1.0, -2.0 * std::numbers::pi * t);
    };
    auto along = [&](int w, const std::function<cplx(const Vec&)>& g) {
        cplx s;
        const double h = 1e-4;  // bohr
        for (int x = 0; x < 3; ++x) s += basis(w, x) * (g(axis(x, h)) - g(axis(x, -h))) / (2.0 * h);
        return s;
    };
    double worst = 0.0, scale = 0.0;
    std::vector<cplx> ra(uz(file->record_values())), rb(ra.size());
    for (int w = -1; w <= 1; ++w) {
        file->read(2 * (w + 1) + 1, ra);
        file->read(2 * (w + 1) + 2, rb);
        for (int r = 1; r <= nb; ++r) {
            const int cr = tf.cut(orbital(r));
            for (int r2 = 1; r2 <= nb; ++r2) {
                const int c2 = tf.cut(orbital(r2));
                const cplx a3 = along(w, [&](const Vec& d) {
                    cplx s;
                    for (int n = lo; n <= c2; ++n)
                        for (int np = lo; np <= cr; ++np) s += std::conj(coef(r, np, true, d)) * u(np, n) * coef(r2, n, false, {});
                    return s;
                });
                const cplx a4 = along(w, [&](const Vec& d) {
                    cplx s;
                    for (int n = lo; n <= c2; ++n)
                        for (int np = lo; np <= cr; ++np) s += u(n, np) * coef(r, np, false, d) * std::conj(coef(r2, n, true, {}));
                    return s;
                });
                for (const auto& [got, want] : {std::pair{ra[uz(r - 1) + uz(nb) * uz(r2 - 1)], a3}, std::pair{rb[uz(r2 - 1) + uz(nb) * uz(r - 1)], a4}}) {
                    worst = std::max(worst, std::abs(got - want));
                    scale = std::max(scale, std::abs(want));
                }
            }
            for (int t = 0; t <= ntl; ++t) {
                const cplx a1 = along(w, [&](const Vec& d) {
                    cplx s;
                    for (int np = lo; np <= cr; ++np) s += u(t, np) * coef(r, np, false, d);
                    return s;
                });
                const cplx a2 = along(w, [&](const Vec& d) {
                    cplx s;
                    for (int np = lo; np <= cr; ++np) s += u(np, t) * std::conj(coef(r, np, true, d));
                    return s;
                });
                const std::size_t at = nb2 + uz(r - 1) + uz(nb) * uz(t);
                for (const auto& [got, want] : {std::pair{ra[at], a1}, std::pair{rb[at], a2}}) {
                    worst = std::max(worst, std::abs(got - want));
                    scale = std::max(scale, std::abs(want));
                }
            }
        }
    }
    EXPECT_GT(scale, 1e-2);
    EXPECT_LT(worst, 1e-6 * scale);
}

// Every plane wave inside the Taylor sphere: every record is zero.  The
// Taylor key off, or another mode: nothing is written.  A second call
// replaces the first one's records.
TEST(TaylorGradients, InsideSphereZeroOtherModesNothingAndRewrite) {
    Fixture f({0.1, 0.0, 0.0}, 1);
    // A file a killed run left under the name is not taken over.
    const std::string stale = engine::testing::unique_temp_path("teigrad2").string();
    std::ofstream(stale) << "records of a killed run";
    auto file = make_taylor_gradient_file(f.in.base, stale, nullptr);
    EXPECT_FALSE(std::filesystem::exists(stale));
    ASSERT_EQ(file->records(), 12);
    std::vector<cplx> v(uz(file->record_values()));
    auto all_zero = [&] {
        for (std::int64_t r = 1; r <= 12; ++r) {
            file->read(r, v);
            for (const cplx& x : v)
                if (x != cplx()) return false;
        }
        return true;
    };
    for (auto change : {+[](TaylorGradientInput& in) { in.base.taylor = false; },
                        +[](TaylorGradientInput& in) { in.base.mode = 1; }}) {
        TaylorGradientInput in = f.in;
        change(in);
        PHN_TEIGRAD(in, 0, *file);
        EXPECT_TRUE(all_zero());
    }
    PHN_TEIGRAD(f.in, 0, *file);
    EXPECT_FALSE(all_zero());
    std::vector<cplx> first(uz(file->record_values()));
    file->read(7, first);
    PHN_TEIGRAD(f.in, 1, *file);
    file->read(7, v);
    EXPECT_NE(v, first);  // block 2 follows m_p
    file->read(1, first);
    PHN_TEIGRAD(f.in, -1, *file);
    file->read(1, v);
    EXPECT_EQ(v, first);  // block 1 does not
    f.tails.nfour = f.env.count_hankel;
    auto inside = make_taylor_gradient_file(f.in.base, engine::testing::unique_temp_path("teigrad3").string(), nullptr);
    PHN_TEIGRAD(f.in, 1, *inside);
    std::swap(file, inside);
    EXPECT_TRUE(all_zero());
}

}  // namespace
}  // namespace phonons
