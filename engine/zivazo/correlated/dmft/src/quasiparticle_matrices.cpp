/*
 * Builds the local matrices of the static quasiparticle problem, shell by shell, and chooses which
 * Hamiltonian a slot gets. load gathers the spin blocks of a shell into one square matrix, product
 * and combine do the algebra, and store puts the results back in the same block layout.
 * slot_problem runs the frequency setup first, then either the static route, for slot nw + 1 with
 * kqup = 1, or the self-energy route.
 */
#include "dmft/quasiparticle.h"

#include "dmft/per_k_inputs.h"
#include "engine/run_stop.h"
#include "harmonics/lblock.h"
#include "hubfile/hub_state.h"
#include "numlib/cfinv.h"

#include <cmath>
#include <vector>

namespace dmft {

namespace {

using zivazo::hub::LocalSet;

// A square complex matrix over the two spin halves of a shell.
struct Square {
    int n = 0;
    std::vector<cplx> a;
    explicit Square(int order) : n(order), a(static_cast<std::size_t>(order) * order) {}
    cplx& operator()(int i, int j) { return a[static_cast<std::size_t>((i - 1) + n * (j - 1))]; }
    cplx operator()(int i, int j) const { return a[static_cast<std::size_t>((i - 1) + n * (j - 1))]; }
};

Square product(const Square& x, const Square& y) {
    Square r(x.n);
    for (int j = 1; j <= x.n; ++j)
        for (int k = 1; k <= x.n; ++k) {
            const cplx ykj = y(k, j);
            if (ykj == cplx{}) continue;
            for (int i = 1; i <= x.n; ++i) r(i, j) += x(i, k) * ykj;
        }
    return r;
}

Square combine(const Square& x, double fx, const Square& y, double fy) {
    Square r(x.n);
    for (std::size_t i = 0; i < r.a.size(); ++i) r.a[i] = fx * x.a[i] + fy * y.a[i];
    return r;
}

// The spin blocks of a shell and the storage place of each: part 1 the
// block (s, s), part 2 (with spin-orbit coupling) the block (s, 3 - s); the
// spin index 1 with one spin.
template <class F>
void for_spin_blocks(const PassContext& c, F f) {
    for (int p = 1; p <= 2; ++p) {
        if (p == 2 && c.run.norbs == 1) continue;
        // Both halves are visited even with nspin = 1, when they share spin index 1: load copies
        // the block twice and store writes the second half over the first.
        for (int s = 1; s <= 2; ++s) f(p, s, p == 1 ? s : 3 - s, c.run.nspin == 1 ? 1 : s);
    }
}

Square load(const PassContext& c, const LocalSet& set, const CorrelatedShell& sh, double factor) {
    const int l = sh.l, d = 2 * l + 1;
    // Blocks that are not visited stay zero. For l = 2 the order is 10, and s = 2, col = 1 fills
    // rows 6 to 10 of columns 1 to 5.
    Square m(2 * d);
    for_spin_blocks(c, [&](int p, int s, int col, int spin) {
        for (int m2 = 0; m2 < d; ++m2)
            for (int m1 = 0; m1 < d; ++m1)
                m((s - 1) * d + m1 + 1, (col - 1) * d + m2 + 1) =
                    factor * set(harmonics::lblock_index(l, m1 - l, m2 - l), sh.atom, spin, p);
    });
    return m;
}

void store(const PassContext& c, const Square& m, const CorrelatedShell& sh, double factor, LocalSet& set) {
    const int l = sh.l, d = 2 * l + 1;
    for_spin_blocks(c, [&](int p, int s, int col, int spin) {
        for (int m2 = 0; m2 < d; ++m2)
            for (int m1 = 0; m1 < d; ++m1)
                set(harmonics::lblock_index(l, m1 - l, m2 - l), sh.atom, spin, p) =
                    factor * m((s - 1) * d + m1 + 1, (col - 1) * d + m2 + 1);
    });
}

}  // namespace

// Forms for each shell B (S0 - V) B, then X - B X B with X = E - eguz O, and N - B N B. With B
// equal to one the last two vanish. A given cross replaces X just in the products stored as bemat
// and ebmat.
void VUR_LMTMAS(PassContext& c, const LevelMoments* cross) {
    c.poll();
    auto& m = c.hub.mats;
    const double eguz = c.hub.mesh.eguz, nspin = c.run.nspin;
    for (const CorrelatedShell& sh : correlated_shells(c)) {
        const Square B = load(c, m.local[zivazo::hub::BMAS], sh, 1.0);
        const Square S0 = load(c, m.sigma_0, sh, 1.0);
        const Square V = load(c, m.local[zivazo::hub::VDBC], sh, 1.0);
        const Square E = load(c, m.local[zivazo::hub::EIMP], sh, 1.0);
        const Square O = load(c, m.local[zivazo::hub::OINV], sh, 1.0);
        // The factor halves the matrix for nspin = 1, where one block is copied into both spin
        // halves; 2 / nspin at the store undoes this.
        const Square N = load(c, m.local[zivazo::hub::DHUB], sh, nspin / 2.0);
        const Square X = combine(E, 1.0, O, -eguz);
        const Square sigw = product(product(B, combine(S0, 1.0, V, -1.0)), B);
        const Square delw = combine(X, 1.0, product(product(B, X), B), -1.0);
        const Square Xc = cross ? combine(load(c, cross->h, sh, 1.0), 1.0, load(c, cross->o, sh, 1.0), -eguz) : X;
        const Square bx = product(B, Xc), xb = product(Xc, B);
        const Square alam = combine(N, 1.0, product(product(B, N), B), -1.0);
        Square bb = product(B, B);
        std::vector<int> ipiv(static_cast<std::size_t>(bb.n));
        int info = 0;
        // A singular B B stops the run before anything of this shell is stored.
        numlib::LIB_CFINV(bb.n, bb.a, bb.n, ipiv, info);
        if (info != 0) engine::TERMINATE("<VUR_LMTMAS>:: Error in inversion program");
        const struct {
            const Square* m;
            const char* text;
        } checks[] = {{&B, "BMASMAT IS NOT HERMITIAN"}, {&S0, "SIG0MAT IS NOT HERMITIAN"},
                      {&V, "VDBCMAT IS NOT HERMITIAN"}, {&E, "EIMPMAT IS NOT HERMITIAN"},
                      {&sigw, "SIGWMAT IS NOT HERMITIAN"}, {&delw, "DELWMAT IS NOT HERMITIAN"},
                      {&alam, "ALAMMAT IS NOT HERMITIAN"}};
        // Reports without stopping, one line per failing element, so a bad off-diagonal pair
        // appears twice. On the diagonal the test sees twice the imaginary part: 0.00001 gives
        // 0.00002 and is reported.
        for (int i = 1; i <= B.n; ++i)
            for (int j = 1; j <= B.n; ++j)
                for (const auto& chk : checks)
                    if (std::abs(std::conj((*chk.m)(i, j)) - (*chk.m)(j, i)) > 1e-5) engine::write_line(std::string(" ") + chk.text);
        store(c, sigw, sh, 1.0, m.sigma_w);
        store(c, delw, sh, 1.0, m.delta_w);
        store(c, bx, sh, -1.0, m.bemat);
        store(c, xb, sh, -1.0, m.ebmat);
        store(c, alam, sh, 2.0 / nspin, m.alam);
    }
}

void slot_problem(PassContext& c, int k, int iw) {
    // Has to come first: VUR_GETKVEC reads the sigma_w set here, and in the static branch
    // VUR_LMTMAS then stores its own sigma_w over it.
    VUR_FRQSET(c, iw);
    if (iw == c.pass.z.nw + 1 && c.hub.mesh.kqup == 1) {
        VUR_LMTMAS(c);
        VUR_GETKMAT(c, k, iw);
        return;
    }
    VUR_SIGMAK(c, k, iw);
    VUR_GETKVEC(c, k, iw);
}

}  // namespace dmft
