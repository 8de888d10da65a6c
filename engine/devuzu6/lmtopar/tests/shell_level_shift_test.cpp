// A static self-energy d on a correlated shell, carried into the LMTO basis
// (VUR_HUBPAR, SGMMAT), must come back in the shell's mean-field levels
// eimp = A^-1 B A^-1 (VUR_GRFEIG's projections, VUR_GRFLEV) as d itself:
// the lattice's first moment then holds A d A.  That holds when every
// orbital m of the shell is one radial function, the overlaps of the
// continued head and tail functions H, J inside the sphere the products of
// their coefficients on it (rank one in the radial functions), and the
// local overlap A is the same at every k-point (one k-point here, every
// band summed).  A wrong pairing of O1..O4, a missing conjugation of the
// complex tail overlaps, a tail sign or a transposed level matrix breaks it.
//
// The whole sphere overlaps of a channel whose functions also carry phi-dot
// (H = a phi + b phi-dot, J = c phi + e phi-dot, <phi-dot|phi-dot> = w) are
// rank two: then the lattice's first moment takes up d only in part, and
// the levels move by less than d.
#include "lmtopar/lmt_grf_run.h"

#include "dmft_pass/local_levels.h"
#include "dmft_pass/pass_records.h"

#include "engine/memory_book.h"
#include "harmonics/lblock.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace devuzu6 {
namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

struct TempDir {
    std::filesystem::path path;
    TempDir() {
        path = std::filesystem::temp_directory_path() / ("shell_level_shift_test_" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    std::string file(const char* name) const { return (path / name).string(); }
};

// Two atoms with s and p heads on two complex tail energies, tails up to d
// on atom 1; the second tail lacks the p orbitals of atom 2 (13 orbitals
// per spin).  The p shell of atom 1 is correlated.
bool in_basis(int l, int atom, int tail) { return l <= 1 && !(tail == 2 && atom == 2 && l == 1); }
constexpr int kNbas = 13;

// The continued head and tail functions of one channel on phi and phi-dot.
struct Radial {
    cplx a, b, c, e;  // H = a phi + b phi-dot, J = c phi + e phi-dot
};

struct Lattice {
    int nspin;
    double w;  // <phi-dot|phi-dot>; 0: one radial function per m
    PassSettings p;
    PassLayout layout;
    LmtoSites sites;
    numkernels::LocalMatrixShape shape;
    std::vector<cplx> hb, sb, sscon;
    std::vector<Radial> radial;  // (tail, l, sort, spin)
    std::mt19937 rng{71u};
    std::uniform_real_distribution<double> u{-0.5, 0.5};

    static PassSettings settings(int nspin) {
        PassSettings p;
        p.natom = 2;
        p.nspin = nspin;
        p.nkap = 2;
        p.nbas = kNbas;
        p.scheme = 3;
        p.atom_sort = {1, 2};
        p.sort_lmaxb = {1, 1};
        p.sort_lmaxt = {2, 1};
        p.basis_channel = in_basis;
        p.correlated_atom = {1, 0};
        p.correlated_shell = [](int l, int atom) { return atom == 1 && l == 1; };
        p.npol = [](int, int) { return 0; };
        return p;
    }

    Lattice(int ns, double w_) : nspin(ns), w(w_), p(settings(ns)), layout(p) {
        sites.natom = 2;
        sites.nspin = nspin;
        sites.nkap = 2;
        sites.atom_sort = {1, 2};
        sites.sort_lmaxb = {1, 1};
        sites.sort_lmaxt = {2, 1};
        sites.basis = in_basis;
        shape.nlmbg = harmonics::lblock_length(1);
        shape.natd = shape.natom = 2;
        shape.nspd = shape.nspin = nspin;
        shape.norbs = 1;
        shape.atom_sort = {1, 2};
        shape.sort_lmax = {1, 1};
        shape.icorat = {1, 0};
        shape.icorsh = {{0, 1}, {0, 0}};

        const int n = nspin * kNbas;
        hb.assign(at(n * n), cplx{});
        sb = hb;
        for (int sp = 0; sp < nspin; ++sp)
            for (int c = 0; c < kNbas; ++c)
                for (int r = 0; r <= c; ++r) {
                    const cplx h(u(rng), r == c ? 0.0 : u(rng)), o = r == c ? cplx(1.0) : 0.1 * cplx(u(rng), u(rng));
                    const int R = kNbas * sp + r, C = kNbas * sp + c;
                    hb[at(R + n * C)] = h;
                    hb[at(C + n * R)] = std::conj(h);
                    sb[at(R + n * C)] = o;
                    sb[at(C + n * R)] = std::conj(o);
                }
        sscon.resize(9 * 2 * 4 * 2 * 2);
        for (auto& x : sscon) x = cplx(u(rng), u(rng));
        radial.resize(2 * 3 * 2 * 2);
        for (auto& r : radial) r = {cplx(1.0 + u(rng), u(rng)), cplx(u(rng), u(rng)), cplx(u(rng), u(rng)), cplx(u(rng), u(rng))};
    }
    cplx S(int j, int b, int lm, int a, int k) const {
        return sscon[at((j - 1) + 9 * ((b - 1) + 2 * ((lm - 1) + 4 * ((a - 1) + 2 * (k - 1)))))];
    }
    // The sphere overlaps of the bra tail kr and the ket tail kc: their
    // Gram matrix on phi and phi-dot.
    SphereOverlaps O(int kr, int kc, int l, int sort, int spin) const {
        const auto of = [&](int k) { return radial[at((k - 1) + 2 * (l + 3 * ((sort - 1) + 2 * (spin - 1))))]; };
        const Radial x = of(kr), y = of(kc);
        const auto dot = [this](cplx p1, cplx d1, cplx p2, cplx d2) { return std::conj(p1) * p2 + w * std::conj(d1) * d2; };
        return {dot(x.a, x.b, y.a, y.b), dot(x.c, x.e, y.a, y.b), dot(x.a, x.b, y.c, y.e), dot(x.c, x.e, y.c, y.e)};
    }
};

// The mean-field levels of the correlated shell with the static
// self-energy `sigma` on it (no double counting), from the pass's own
// k-point steps on the lattice's one k-point.
std::vector<cplx> levels(const Lattice& f, const impurity::AtomSlice& sigma) {
    TempDir dir;
    BandRecords slot57(f.p, f.layout, dir.file("s57"));
    slot57.put(1, true, f.hb, f.sb);
    const impurity::AtomSlice zero(harmonics::lblock_length(1));
    LmtoPassInput lmto;
    lmto.settings = &f.p;
    lmto.layout = &f.layout;
    lmto.sites = &f.sites;
    lmto.bands = &slot57;
    lmto.structure_constants = [&f](int, bool) {
        return StructureConstants([&f](int j, int b, int lm, int a, int k) { return f.S(j, b, lm, a, k); });
    };
    lmto.row = [&f](int lm, int atom, int tail, int spin) {
        const int l = lm <= 1 ? 0 : lm <= 4 ? 1 : 2;
        return f.layout.idxbas(l, lm - 1 - l * (l + 1), atom, tail, spin);
    };
    lmto.projection = lmto.sphere = [&f](int kr, int kc, int l, int sort, int s1, int) { return f.O(kr, kc, l, sort, s1); };
    lmto.vdc = [&zero](int) -> const impurity::AtomSlice& { return zero; };
    const FtbPassInput pass = lmto_pass_input(lmto);

    const std::vector<impurity::AtomSlice> sig{sigma, zero};
    const KMatrixShape kshape{f.nspin, 1, kNbas, 0};
    const PencilPoles poles = decompose_pencil(kshape, pass.k_matrices(sig, lmto.vdc)(1, true), 1, 1);
    ProjectionRecords slot53(f.layout, dir.file("s53"));
    engine::MemoryBook book;
    PoleTables tables(f.p, f.layout, 0, &book);
    VUR_GRFEIG(f.p, f.layout, poles, 1, 1, 0, pass.method, slot57, tables, slot53, pass.tails(1));

    ProjectionSums in;
    in.settings = &f.p;
    in.layout = &f.layout;
    in.method = pass.method;
    in.static_slot = 1;
    in.wkpt = {1.0};
    in.band_energy = [&poles](int n, int) { return poles.e[at(n - 1)]; };
    in.shell_weight = [](int, int, int, int) { return 1.0; };
    in.record = [&slot53](int i, int s, int v, int k, int ie) { return slot53.get(i, s, v, k, ie); };
    in.overlap = pass.overlap;
    in.symmetrise = [](std::span<cplx>, double) {};
    std::vector<cplx> eimp(f.shape.size()), oinv(eimp.size());
    VUR_GRFLEV(in, f.shape, eimp, oinv);
    return eimp;
}

TEST(LmtoShellLevels, StaticSelfEnergyMovesTheLevelsOfAOneFunctionShellByItself) {
    // Per spin a Hermitian d with complex off-diagonal elements (spin 2
    // with a different one), so that a transposed or conjugated level
    // matrix shows.
    const std::array<std::array<cplx, 9>, 2> d{{{cplx(0.30), cplx(0.02, 0.05), cplx(-0.03, 0.01),  //
                                                 cplx(0.02, -0.05), cplx(-0.10), cplx(0.04, -0.02),   //
                                                 cplx(-0.03, -0.01), cplx(0.04, 0.02), cplx(0.05)},
                                                {cplx(-0.20), cplx(0.01, -0.03), cplx(0.02),  //
                                                 cplx(0.01, 0.03), cplx(0.15), cplx(-0.05, 0.04),  //
                                                 cplx(0.02), cplx(-0.05, -0.04), cplx(0.25)}}};
    struct Case {
        int nspin;
        double w;          // phi-dot weight of the sphere overlaps
        bool takes_all;    // the levels move by d
    };
    for (const Case cs : {Case{1, 0.0, true}, Case{2, 0.0, true}, Case{2, 0.3, false}}) {
        SCOPED_TRACE(::testing::Message() << "nspin " << cs.nspin << " w " << cs.w);
        const Lattice f(cs.nspin, cs.w);
        impurity::AtomSlice sigma(harmonics::lblock_length(1));
        const impurity::AtomSlice none(harmonics::lblock_length(1));
        for (int sp = 1; sp <= cs.nspin; ++sp)
            for (int m2 = -1; m2 <= 1; ++m2)
                for (int m1 = -1; m1 <= 1; ++m1)
                    sigma(harmonics::lblock_index(1, m1, m2), sp, 1) = d[at(sp - 1)][at((m1 + 1) + 3 * (m2 + 1))];
        const std::vector<cplx> e0 = levels(f, none), e1 = levels(f, sigma);
        double largest = 0.0;
        for (int sp = 1; sp <= cs.nspin; ++sp)
            for (int m2 = -1; m2 <= 1; ++m2)
                for (int m1 = -1; m1 <= 1; ++m1) {
                    const std::size_t x = f.shape.index(harmonics::lblock_index(1, m1, m2), 1, sp, 1);
                    const cplx want = d[at(sp - 1)][at((m1 + 1) + 3 * (m2 + 1))], got = e1[x] - e0[x];
                    largest = std::max(largest, std::abs(got - want));
                    if (cs.takes_all) {
                        EXPECT_LT(std::abs(got - want), 1e-10) << "spin " << sp << " m " << m1 << ", " << m2;
                    }
                }
        if (!cs.takes_all) {
            EXPECT_GT(largest, 0.01);  // phi-dot in the orbital: the levels lag behind d
        }
    }
}

}  // namespace
}  // namespace devuzu6
