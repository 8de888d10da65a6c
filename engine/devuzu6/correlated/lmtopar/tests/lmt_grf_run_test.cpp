// The Green-function task on LMTO bands, on the simple cubic s band of the
// tight-binding task's test (one orbital, H = e(k), S = 1) made an LMTO: its
// orbital has a tail in its own sphere through a structure constant, and
// the sphere overlaps give the state a weight w = 1.75 in the s shell
// (head 2, mixed 0.5, tail 1, structure constant 0.5: 2 - 2 * 0.25 + 0.25).
// A self-energy c then moves the band by w c, so the task must give back the
// band's linear-tetrahedron density of states D0 (ftb_grf_reference.py of
// the tight-binding driver) at E - w c, and the local spectral matrix
// w D0(E - w c).  Chosen w c = -+0.15, one mesh step, the references are the
// neighbouring points; with c = 0 the points themselves.  The weights mesh
// is 8^3; with a G mesh of 4^3 the task makes the poles of the weights
// mesh's own points.
#include "lmtopar/lmt_grf_run.h"

#include "cubic_mesh.h"
#include "cubic_spin_group.h"
#include "older_matsubara_mesh.h"
#include "sp_spin_orbit_model.h"

#include "engine/memory_book.h"
#include "engine/testing/captured_output.h"
#include "engine/testing/run_until_stop.h"
#include "engine/testing/temp_folder.h"
#include "harmonics/lblock.h"
#include "kernels/list_directed.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <string>
#include <unistd.h>
#include <vector>

namespace devuzu6 {
namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

struct GrfDosRow {
    double e, d0, up, down;
};
#include "ftb_grf_reference.inc"

struct TempDir : engine::testing::TempFolder {
    TempDir() : TempFolder("lmt_grf_run_test") {}
};

std::vector<std::string> lines_of(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

double s_band(const std::array<double, 3>& k) {
    const double tp = 2 * std::numbers::pi;
    return 2 * -0.125 * (std::cos(tp * k[0]) + std::cos(tp * k[1]) + std::cos(tp * k[2]));
}

// One run of the task on a one-atom LMTO crystal of nbas orbitals per spin
// (s, or s and p), one tail energy, whose orbitals' tails in their own
// sphere are half their heads (diagonal structure constants 0.5): with the
// sphere overlaps head 2, mixed 0.5, tail 1 every orbital of a state
// weighs 1.75 times its share in the state.  The band matrices at k are
// h(k) (order nspin nbas, spin slowest, the pass's orbital order), S = 1;
// sigma(spin, block) the self-energy of the correlated shells.
struct TaskCase {
    int nspin = 2, norbs = 1, lmax = 0, ndiv = 8;
    int ndiw = 0;  // the weights mesh's divisions (0: the G mesh)
    std::function<std::vector<cplx>(const std::array<double, 3>&)> h;
    OverlapTable overlaps = [](int, int, int, int, int, int) { return SphereOverlaps{2.0, 0.5, 0.5, 1.0}; };
    std::function<void(impurity::AtomSlice&)> sigma;
    // The group the local matrices are averaged over (none: the plain sum).
    const harmonics::RotationData* rot = nullptr;
    const numkernels::SpaceGroup* group = nullptr;
};

// Per energy point of the file: the density record and the blocks of the
// local spectral matrices (spin, then shell).
struct TaskResult {
    std::vector<std::vector<double>> head;
    std::vector<std::vector<std::vector<cplx>>> blocks;
    double memory_left = 0.0;
    bool scratch_left = false;  // the task's scratch file still there
};

TaskResult run_task(const TaskCase& cs) {
    TempDir dir;
    const int nspin = cs.nspin, nbas = (cs.lmax + 1) * (cs.lmax + 1), n = nspin * nbas;
    const int ndiw = cs.ndiw > 0 ? cs.ndiw : cs.ndiv;
    const tetrahedra::BandPassMeshes meshes = tetrahedra::testing::cubic_meshes(cs.ndiv, ndiw);
    PassSettings s;
    s.nspin = nspin;
    s.norbs = cs.norbs;
    s.nbas = nbas;
    s.nkp = meshes.coarse.points;
    s.nkp2 = meshes.fine.points;
    s.scheme = 5;
    s.atom_sort = {1};
    s.sort_lmaxb = {cs.lmax};
    s.sort_lmaxt = {cs.lmax};
    s.basis_channel = [&cs](int l, int, int) { return l <= cs.lmax; };
    s.correlated_atom = {1};
    s.correlated_shell = [&cs](int l, int) { return l == cs.lmax; };
    s.npol = [](int, int) { return 0; };
    const PassLayout layout(s);
    LmtoSites sites;
    sites.nspin = nspin;
    sites.norbs = cs.norbs;
    sites.atom_sort = {1};
    sites.sort_lmaxb = {cs.lmax};
    sites.sort_lmaxt = {cs.lmax};
    sites.basis = s.basis_channel;
    // The band pass's records, the weights mesh's first when it is a list
    // of its own.
    BandRecords slot57(s, layout, (dir.path / "s57").string());
    auto put = [&](int k, bool own, int divisions) {
        std::vector<cplx> o(at(n * n));
        for (int i = 0; i < n; ++i) o[at(i + n * i)] = 1.0;
        slot57.put(k, own, cs.h(tetrahedra::testing::fractional(k, divisions)), o);
    };
    if (s.nkp2 > s.nkp)
        for (int k = 1; k <= s.nkp2; ++k) put(k, false, ndiw);
    for (int k = 1; k <= s.nkp; ++k) put(k, true, cs.ndiv);
    const int length = harmonics::lblock_length(cs.lmax);
    const impurity::AtomSlice zero(length);
    const dmftmesh::FrequencyMeshes mesh = devuzu6::testing::hubfile_mesh(2, 1024);
    engine::MemoryBook book;

    LmtGrfInput in;
    in.settings = &s;
    in.layout = &layout;
    in.sites = &sites;
    in.bands = &slot57;
    in.structure_constants = [](int, bool) {
        return StructureConstants([](int j, int b, int lm, int a, int) { return j == lm && a == b ? cplx(0.5) : cplx{}; });
    };
    in.row = [&layout](int lm, int atom, int tail, int spin) {
        const int l = lm <= 1 ? 0 : 1;
        return layout.idxbas(l, lm - 1 - l * (l + 1), atom, tail, spin);
    };
    in.projection = in.sphere = cs.overlaps;
    in.nmsb = 2;
    in.vdc = [&zero](int) -> const impurity::AtomSlice& { return zero; };
    in.grf.sort_name = {"X"};
    in.grf.efermi = 0.05;
    in.grf.emin = -0.57;
    in.grf.emax = 0.63;
    in.grf.nenrgrf = 8;
    in.grf.ndiv = {cs.ndiv, cs.ndiv, cs.ndiv};
    in.grf.ndiw = {ndiw, ndiw, ndiw};
    in.grf.mqn = [](int, int, int) { return 0; };
    in.sigma.x = {-2.0, 2.0};
    in.sigma.point = [&](int, int) {
        impurity::AtomSlice x(length);
        if (cs.sigma) cs.sigma(x);
        return x;
    };
    in.ksum.meshes = &meshes;
    in.ksum.mesh = &mesh;
    in.ksum.temp = 0.001;
    in.grffile = dir.path / "case.grf";
    in.slot53 = (dir.path / "s53").string();
    in.memory = &book;
    in.rot = cs.rot;
    in.group = cs.group;
    {
        engine::testing::CapturedOutput quiet;
        LMT_GRFRUN(in);
    }
    TaskResult r;
    r.memory_left = book.current();
    r.scratch_left = std::filesystem::exists(in.slot53);
    const auto lines = lines_of(in.grffile);
    const std::size_t shells = at(cs.lmax + 1), per_point = 1 + at(nspin) * shells;
    EXPECT_EQ(lines.size(), 13 + 9 * per_point);
    if (lines.size() != 13 + 9 * per_point) return r;
    for (std::size_t i = 0; i <= 8; ++i) {
        std::vector<double> head(at(1 + 2 * nspin));
        EXPECT_EQ(kernels::read_values(lines[13 + i * per_point], head), kernels::ListStatus::ok);
        r.head.push_back(head);
        std::vector<std::vector<cplx>> blocks;
        for (std::size_t b = 0; b < at(nspin) * shells; ++b) {
            const int l = static_cast<int>(b % shells);
            std::vector<cplx> v(at((2 * l + 1) * (2 * l + 1)));
            EXPECT_EQ(kernels::read_values(lines[13 + i * per_point + 1 + b], v), kernels::ListStatus::ok);
            blocks.push_back(v);
        }
        r.blocks.push_back(blocks);
    }
    return r;
}

TEST(LmtoGrfRun, DensitiesAreTheBandsMovedByTheShellWeightTimesSigma) {
    constexpr double kWeight = 1.75;
    struct Case {
        int nspin;
        bool moved;
        int ndiv;  // the G mesh; the weights mesh is 8^3
    };
    for (const Case c : {Case{1, false, 8}, Case{1, true, 8}, Case{2, false, 4}, Case{2, true, 8}, Case{2, true, 4}}) {
        const int nspin = c.nspin;
        const bool moved = c.moved;
        SCOPED_TRACE(::testing::Message() << "nspin " << nspin << " sigma " << moved << " G mesh " << c.ndiv);
        TaskCase cs;
        cs.nspin = nspin;
        cs.ndiv = c.ndiv;
        cs.ndiw = 8;
        cs.h = [nspin](const std::array<double, 3>& k) {
            std::vector<cplx> h(at(nspin * nspin));
            for (int sp = 0; sp < nspin; ++sp) h[at(sp + nspin * sp)] = s_band(k);
            return h;
        };
        // Spin 1 moved down by a mesh step, spin 2 up.
        const double shift = 0.15 / kWeight;
        cs.sigma = [&](impurity::AtomSlice& x) {
            x(0, 1, 1) = moved ? -shift : 0.0;
            if (nspin == 2) x(0, 2, 1) = moved ? shift : 0.0;
        };
        const TaskResult r = run_task(cs);
        EXPECT_NEAR(r.memory_left, 0.0, 1e-12);
        EXPECT_FALSE(r.scratch_left);
        ASSERT_EQ(r.head.size(), 9u);
        for (std::size_t i = 0; i <= 8; ++i) {
            EXPECT_NEAR(r.head[i][0], kGrfDos[i].e, 1e-12);
            for (int sp = 1; sp <= nspin; ++sp) {
                const int from = !moved ? static_cast<int>(i) : sp == 1 ? static_cast<int>(i) + 1 : static_cast<int>(i) - 1;
                if (from < 0 || from > 8) continue;
                const double expected = kGrfDos[from].d0 / nspin;
                EXPECT_NEAR(r.head[i][at(nspin + sp)], expected, 2e-7) << "E " << kGrfDos[i].e << " spin " << sp;
                const cplx block = r.blocks[i][at(sp - 1)][0];
                EXPECT_NEAR(block.real(), kWeight * expected, 4e-7) << "E " << kGrfDos[i].e << " spin " << sp;
                EXPECT_NEAR(block.imag(), 0.0, 1e-12);
            }
        }
    }
}

// The s band of both spins, moved apart by a spin-dependent self-energy and
// weighed with spin-dependent sphere overlaps (the spin-flip ones unlike
// both).  With spin-orbit blocks whose coupling is zero the task must give
// the spin-diagonal run's local matrices of both spins, to rounding, and
// its total density of states, half of it in each spin.
TEST(LmtoGrfRun, SpinOrbitBlocksWithoutCouplingGiveTheTwoSpinsOfTheSpinDiagonalRun) {
    TaskCase cs;
    cs.h = [](const std::array<double, 3>& k) {
        std::vector<cplx> h(4);
        h[0] = h[3] = s_band(k);
        return h;
    };
    cs.overlaps = [](int, int, int, int, int s1, int s2) {
        if (s1 != s2) return SphereOverlaps{0.7, 0.2, 0.1, 0.4};
        return s1 == 1 ? SphereOverlaps{2.0, 0.5, 0.5, 1.0} : SphereOverlaps{1.6, 0.3, 0.4, 0.9};
    };
    cs.sigma = [](impurity::AtomSlice& x) {
        x(0, 1, 1) = -0.07;
        x(0, 2, 1) = 0.09;
    };
    const TaskResult one = run_task(cs);
    cs.norbs = 2;
    const TaskResult two = run_task(cs);
    ASSERT_EQ(one.head.size(), 9u);
    ASSERT_EQ(two.head.size(), 9u);
    EXPECT_NEAR(two.memory_left, 0.0, 1e-12);
    double largest = 0.0;
    for (std::size_t i = 0; i < 9; ++i) {
        SCOPED_TRACE(::testing::Message() << "energy point " << i);
        EXPECT_EQ(two.head[i][0], one.head[i][0]);
        const double total = one.head[i][3] + one.head[i][4];
        EXPECT_NEAR(two.head[i][3], 0.5 * total, 1e-12 * (1.0 + total));
        EXPECT_NEAR(two.head[i][4], 0.5 * total, 1e-12 * (1.0 + total));
        for (std::size_t b = 0; b < 2; ++b) {
            const cplx a = one.blocks[i][b][0], c = two.blocks[i][b][0];
            EXPECT_LT(std::abs(a - c), 1e-12 * (1.0 + std::abs(a))) << "spin " << b + 1;
            largest = std::max(largest, std::abs(a));
        }
        EXPECT_GT(std::abs(one.blocks[i][0][0] - one.blocks[i][1][0]) + (i == 0 || i == 8 ? 1.0 : 0.0), 1e-3);
    }
    EXPECT_GT(largest, 0.1);
}

// A non-magnetic crystal with spin-orbit coupling: the s-p model with
// l.s on p (lambda 0.15 Ry), its p level moved by a self-energy the same
// for both spins.  Against the linear-tetrahedron density of states of its
// bands (lmt_grf_spin_orbit_reference.py, numpy): each spin's density is
// half of it, and the traces of the local spectral matrices over the
// orbitals and both spins sum to 1.75 times it (the weight of every
// orbital; the bands' orbital shares summing to one).  Time reversal
// turns (m, up) into (-m, down) with the phase (-1)^m, so the spin blocks
// of every shell obey A_up,up(m1, m2) = (-1)^(m1 - m2) A_dn,dn(-m2, -m1),
// their traces equal.
struct GrfTotalRow {
    double e, d;
};
#include "lmt_grf_spin_orbit_reference.inc"

TEST(LmtoGrfRun, SpinOrbitCouplingOfANonMagneticCrystalKeepsKramersPairsAndTheTraceSumRule) {
    constexpr double kShift = 0.05, kWeight = 1.75, kTetragonal = 0.04;
    TaskCase cs;
    cs.norbs = 2;
    cs.lmax = 1;
    cs.ndiv = 4;
    const dmft_test::SpModel model{0.15, {}};
    // A tetragonal field on p_z (m = 0) leaves every level a Kramers pair:
    // a fourfold level (the cubic j = 3/2 at the zone centre) has no band
    // order the tetrahedra could keep, its states' shares then depending on
    // the solver's choice within the level.
    cs.h = [&model](const std::array<double, 3>& k) {
        const std::array<cplx, 64> m = model.h(k);
        std::vector<cplx> h(m.begin(), m.end());
        for (int sp = 0; sp < 2; ++sp) h[at(2 + 4 * sp + 8 * (2 + 4 * sp))] += kTetragonal;
        return h;
    };
    cs.sigma = [](impurity::AtomSlice& x) {
        for (int sp = 1; sp <= 2; ++sp)
            for (int m = -1; m <= 1; ++m) x(harmonics::lblock_index(1, m, m), sp, 1) = kShift / kWeight;
    };
    const TaskResult r = run_task(cs);
    ASSERT_EQ(r.head.size(), 9u);
    EXPECT_NEAR(r.memory_left, 0.0, 1e-12);
    for (std::size_t i = 0; i < 9; ++i) {
        SCOPED_TRACE(::testing::Message() << "E " << kSpinOrbitDos[i].e);
        const double d = kSpinOrbitDos[i].d;
        EXPECT_NEAR(r.head[i][0], kSpinOrbitDos[i].e, 1e-12);
        EXPECT_NEAR(r.head[i][3], 0.5 * d, 1e-7 * (1.0 + d));
        EXPECT_NEAR(r.head[i][4], 0.5 * d, 1e-7 * (1.0 + d));
        // Blocks: spin 1 s, p, spin 2 s, p.
        cplx trace{};
        for (std::size_t b = 0; b < 4; ++b) {
            const int l = static_cast<int>(b % 2), n = 2 * l + 1;
            for (int m = 0; m < n; ++m) trace += r.blocks[i][b][at(m + n * m)];
        }
        EXPECT_NEAR(trace.real(), kWeight * d, 1e-7 * (1.0 + d));
        EXPECT_NEAR(trace.imag(), 0.0, 1e-7 * (1.0 + d));
        for (int l = 0; l <= 1; ++l) {
            const int n = 2 * l + 1;
            const std::vector<cplx>& up = r.blocks[i][at(l)];
            const std::vector<cplx>& dn = r.blocks[i][at(2 + l)];
            for (int m2 = -l; m2 <= l; ++m2)
                for (int m1 = -l; m1 <= l; ++m1) {
                    const cplx want = ((m1 - m2) % 2 == 0 ? 1.0 : -1.0) * dn[at((-m2 + l) + n * (-m1 + l))];
                    EXPECT_LT(std::abs(up[at((m1 + l) + n * (m2 + l))] - want), 1e-7 * (1.0 + d))
                        << "l " << l << " m " << m1 << ", " << m2;
                }
        }
    }
}

// The threefold axis (1, 1, 1) turns the spin with the orbitals, every
// entry of its spin rotation non-zero, so the average over {E, C3, C3^2}
// takes the spin-flip weights into the spin-diagonal blocks.  The s-p
// crystal with l.s and a crystal field along that axis keeps the three
// elements: the whole zone's sum averaged over them must come back as it
// was, to rounding.  Spin-flip weights of the wrong spin components, or
// none, move the averaged blocks.
TEST(LmtoGrfRun, SpinFlipWeightsTurnWithTheSpinUnderTheThreefoldAxis) {
    const dmft_test::CubicGroup site;
    std::vector<int> chosen = site.elements('3');
    ASSERT_EQ(chosen.size(), 2u);
    chosen.insert(chosen.begin(), site.elements('E').front());
    const numkernels::SpaceGroup three = site.subgroup(chosen);
    TaskCase cs;
    cs.norbs = 2;
    cs.lmax = 1;
    cs.ndiv = 4;
    const dmft_test::SpModel model{0.15, {}, true, 0.06};
    cs.h = [&model](const std::array<double, 3>& k) {
        const std::array<cplx, 64> m = model.h(k);
        return std::vector<cplx>(m.begin(), m.end());
    };
    cs.sigma = [](impurity::AtomSlice& x) {
        for (int sp = 1; sp <= 2; ++sp)
            for (int m = -1; m <= 1; ++m) x(harmonics::lblock_index(1, m, m), sp, 1) = 0.03;
    };
    const TaskResult plain = run_task(cs);
    cs.rot = &site.rot;
    cs.group = &three;
    const TaskResult turned = run_task(cs);
    ASSERT_EQ(plain.head.size(), 9u);
    ASSERT_EQ(turned.head.size(), 9u);
    EXPECT_NEAR(turned.memory_left, 0.0, 1e-12);
    double off_diagonal = 0.0;
    for (std::size_t i = 0; i < 9; ++i) {
        SCOPED_TRACE(::testing::Message() << "E " << plain.head[i][0]);
        for (std::size_t h = 0; h < 5; ++h) EXPECT_NEAR(turned.head[i][h], plain.head[i][h], 1e-10 * (1.0 + plain.head[i][h]));
        for (std::size_t b = 0; b < 4; ++b)
            for (std::size_t e = 0; e < plain.blocks[i][b].size(); ++e) {
                const cplx x = plain.blocks[i][b][e];
                EXPECT_LT(std::abs(turned.blocks[i][b][e] - x), 1e-10 * (1.0 + std::abs(x))) << "block " << b << " element " << e;
                if (b % 2 == 1 && e % 4 != 0) off_diagonal = std::max(off_diagonal, std::abs(x));
            }
    }
    EXPECT_GT(off_diagonal, 1e-3);  // the field along (1, 1, 1) couples the p orbitals
}

}  // namespace
}  // namespace devuzu6
