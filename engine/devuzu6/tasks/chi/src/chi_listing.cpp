/*
 * Turns the response blocks of one q and frequency into 4 by 4 tables of charge and spin
 * components and prints them. CHI_WRICHI lists the orbital states of the basis, prepares their
 * cubic harmonics in each atom's output frame, and projects each spin-channel block on pairs of
 * those states. Every projection goes into the total, while those of a state with itself also go
 * into that state's partial table. Each table is written in the m, z, p, v components and again in
 * the Cartesian ones. The blocks must be complete and symmetrised beforehand, as they are read
 * here as they stand.
 */
#include "chi_tb/chi_listing.h"

#include "engine/run_stop.h"
#include "harmonics/lblock.h"
#include "kernels/fortran_format.h"
#include "kernels/specfun.h"
#include "orbitlabels/orbit_labels.h"

#include <cmath>

namespace devuzu6 {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// Numbers (l, m) from 1 with l in ascending order: l = 2, m = -1 gives 4 + 2 - 1 + 1 = 6.
int lm_index(int l, int m) { return l * l + l + m + 1; }

// Component slots: m, z, p, v at 0..3.
constexpr int M_ = 0, Z_ = 1, P_ = 2, V_ = 3;

// The components a channel (s1, s2) feeds and their weights.
std::vector<std::pair<int, double>> components(int s1, int s2, int nspin) {
    // An off-diagonal channel feeds a single component, m for (1, 2) and p for (2, 1). A diagonal
    // one feeds v with weight 1 and, for two spins, z with +1 or -1, so that v adds the spins and
    // z subtracts them.
    if (s1 != s2) return {{s1 == 1 ? M_ : P_, 1.0}};
    std::vector<std::pair<int, double>> out{{V_, 1.0}};
    if (nspin == 2) out.emplace_back(Z_, s1 == 1 ? 1.0 : -1.0);
    return out;
}

using Matrix4 = std::array<std::array<cplx, 4>, 4>;

// W = M S M^T with rows 0 <- v, x <- (m - p)/sqrt 2, y <- i (m + p)/sqrt 2, z <- z.
Matrix4 cartesian(const Matrix4& S) {
    const double c = 0.70710678118655;
    const cplx i(0.0, 1.0);
    Matrix4 M{};
    // Rows follow the printed order 0, x, y, z, and columns the slot order m, z, p, v. As a check,
    // S with just the entries (m, p) = (p, m) = 1 gives W(x, x) = -0.5 - 0.5 = -1, W(y, y) = -1
    // and W(x, y) = 0.
    M[0][V_] = 1.0;
    M[1][M_] = c;
    M[1][P_] = -c;
    M[2][M_] = i * c;
    M[2][P_] = i * c;
    M[3][Z_] = 1.0;
    Matrix4 W{};
    for (int r = 0; r < 4; ++r)
        for (int s = 0; s < 4; ++s)
            for (int a = 0; a < 4; ++a)
                for (int b = 0; b < 4; ++b) W[at(r)][at(s)] += M[at(r)][at(a)] * S[at(a)][at(b)] * M[at(s)][at(b)];
    return W;
}

void write_block(const Matrix4& S, const char* letters, const char* part) {
    // A cell is two fields of 11 characters and a bar takes one more, so letters stand 23 columns
    // apart: 22 blanks and the letter itself.
    std::string head(15, ' ');
    head += letters[0];
    for (int c = 1; c < 4; ++c) head += std::string(22, ' ') + letters[c];
    engine::write_line(head + " " + part);
    for (int r = 0; r < 4; ++r) {
        std::string line = std::string(" ") + letters[r] + " ";
        for (int c = 0; c < 4; ++c) {
            if (c > 0) line += "|";
            line += kernels::format_F(S[at(r)][at(c)].real(), 11, 4) + kernels::format_F(S[at(r)][at(c)].imag(), 11, 4);
        }
        engine::write_line(line);
    }
}

void write_four(const std::array<Matrix4, 2>& S) {
    // REAL and IMAG name the two slices of a block and not the parts of a number: either table
    // prints both parts of its complex entries.
    write_block(S[0], "mzpv", "REAL");
    write_block(S[1], "mzpv", "IMAG");
    write_block(cartesian(S[0]), "0xyz", "REAL");
    write_block(cartesian(S[1]), "0xyz", "IMAG");
}

}  // namespace

ChiComponents CHI_WRICHI(const ChiListingInput& in, int iq, int iw, const Vec3& q, double omega) {
    const tbmodel::ModelBasis& basis = *in.basis;
    const ChiPairs& pairs = *in.pairs;
    const ChiRecords& rec = *in.records;
    const int nspin = in.nspin;
    // The table holds 7 * 7 * 4 = 196 entries, that is l from 0 to 3, which is also why each state
    // below has seven slots for m. A basis with larger l does not fit.
    std::vector<cplx> H(196);
    kernels::LIB_SPH2CUB(H);
    auto h = [&H](int i, int m, int l) { return H[at((i - 1) + 7 * (m + 3) + 49 * l)]; };

    // The selected orbital states (atom, l, cubic slot m).
    struct State {
        int atom, l, m;
    };
    // The order atom, l, m set here is the order of the printed partial tables.
    std::vector<State> states;
    for (int a = 1; a <= basis.natom; ++a)
        for (int l = 0; l <= basis.lmax[at(a - 1)]; ++l)
            if (basis.in_basis(l, a))
                for (int m = -l; m <= l; ++m) states.push_back({a, l, m});
    const int ns = static_cast<int>(states.size());
    // Frames are given either for no atom or for every atom of the basis; they are indexed by atom
    // below, so the count is checked first.
    if (!in.frames.empty() && static_cast<int>(in.frames.size()) != basis.natom)
        engine::stop_in("CHI_WRICHI", {"The output frames are given for " + std::to_string(in.frames.size()) + " atoms, the basis has " +
                                       std::to_string(basis.natom) + "."});
    // K(i, m) = sum over m' of H(i, m') D(m, m'): the site's rotation and
    // the cubic harmonic i of each state, per m.
    std::vector<std::array<cplx, 7>> K(at(ns));
    for (int A = 0; A < ns; ++A) {
        const State& s = states[at(A)];
        const int i = s.m + s.l + 1;
        for (int m = -s.l; m <= s.l; ++m) {
            if (in.frames.empty()) {
                // Without frames the rotation is the identity and the cubic harmonic is taken over
                // unchanged.
                K[at(A)][at(m + s.l)] = h(i, m, s.l);
                continue;
            }
            const std::vector<cplx>& D = in.frames[at(s.atom - 1)];
            // A frame stores its l blocks one after another, so its length must reach the end of
            // block l before that block is indexed.
            if (D.size() < at(harmonics::lblock_length(s.l)))
                engine::stop_in("CHI_WRICHI", {"The output frame of atom " + std::to_string(s.atom) + " has no block of l = " +
                                               std::to_string(s.l) + "."});
            cplx k{};
            for (int mp = -s.l; mp <= s.l; ++mp) k += h(i, mp, s.l) * D[at(harmonics::lblock_index(s.l, m, mp))];
            K[at(A)][at(m + s.l)] = k;
        }
    }

    // T and the partial tables start from zero because each channel adds to them.
    ChiComponents T{};
    std::vector<std::array<Matrix4, 2>> partial(at(ns));
    // Z(A, B) of a block: the diagonal pairs of A (rows) and B (columns) in
    // the cubic harmonics of the sites' frames.
    auto diagonal = [&](const std::vector<cplx>& blk, int slice, int iSA, int iSB) {
        const State& A = states[at(iSA)];
        const State& B = states[at(iSB)];
        const auto& KA = K[at(iSA)];
        const auto& KB = K[at(iSB)];
        cplx z{};
        for (int m1 = -A.l; m1 <= A.l; ++m1)
            for (int m2 = -A.l; m2 <= A.l; ++m2) {
                const cplx ca = std::conj(KA[at(m1 + A.l)]) * KA[at(m2 + A.l)];
                // A cubic harmonic has few nonzero m, so testing for an exact zero spares the two
                // inner loops for most terms without changing the sum.
                if (ca == cplx{}) continue;
                const int mu = pairs.at(lm_index(A.l, m1), lm_index(A.l, m2), A.atom);
                for (int m3 = -B.l; m3 <= B.l; ++m3)
                    for (int m4 = -B.l; m4 <= B.l; ++m4) {
                        const cplx cb = std::conj(KB[at(m3 + B.l)]) * KB[at(m4 + B.l)];
                        if (cb == cplx{}) continue;
                        const int nu = pairs.at(lm_index(B.l, m3), lm_index(B.l, m4), B.atom);
                        // The two ones select the first radial pair on both sides, the one that
                        // exists for any nrad.
                        z += ca * cb * blk[rec.index(mu, nu, 1, 1, slice)];
                    }
            }
        return z;
    };
    for (int r1 = 1; r1 <= nspin; ++r1)
        for (int r2 = 1; r2 <= nspin; ++r2)
            for (int c1 = 1; c1 <= nspin; ++c1)
                for (int c2 = 1; c2 <= nspin; ++c2) {
                    const bool rowdiag = r1 == r2, coldiag = c1 == c2;
                    // With one spinor component these are the combinations that chi_spins_held
                    // lets through, so the rest have no sums to list. For example (1, 1) with (2,
                    // 2) and (1, 2) with (2, 1) pass, and (1, 2) with (1, 2) does not.
                    if (in.norbs == 1 && !(rowdiag && coldiag) && !(r1 == c2 && r2 == c1 && !rowdiag)) continue;
                    const auto* blk = rec.find(chi_channel(r1, r2, nspin), chi_channel(c1, c2, nspin), iq, iw);
                    // A block that was not set up counts as zero.
                    if (!blk) continue;
                    const auto rw = components(r1, r2, nspin), cw = components(c1, c2, nspin);
                    for (int k = 1; k <= 2; ++k) {
                        cplx X{};
                        for (int A = 0; A < ns; ++A)
                            for (int B = 0; B < ns; ++B) {
                                const cplx z = diagonal(*blk, k, A, B);
                                X += z;
                                // Pairs of different states enter the total alone, so the partial
                                // tables need not add up to it: two states give four terms in the
                                // total and two partial ones.
                                if (A != B) continue;
                                for (const auto& [a, wa] : rw)
                                    for (const auto& [b, wb] : cw) partial[at(A)][at(k - 1)][at(a)][at(b)] += wa * wb * z;
                            }
                        for (const auto& [a, wa] : rw)
                            for (const auto& [b, wb] : cw) T[at(k - 1)][at(a)][at(b)] += wa * wb * X;
                    }
                }

    engine::write_line(" ** COMPLEX SUSCEPTIBILITY Chi(q,omega) **");
    engine::write_line(" Q-VECTOR: (" + kernels::format_F(q[0], 11, 4) + "," + kernels::format_F(q[1], 11, 4) + "," +
                       kernels::format_F(q[2], 11, 4) + ")");
    engine::write_line(" FREQUENCY =" + kernels::format_F(omega, 14, 7) + " Ry ; " + kernels::format_F(omega * 13605.8, 14, 7) +
                       " meV.");
    // An empty basis still gets its heading, but no tables.
    if (basis.natom < 1) return T;
    engine::write_line(" TOTAL PART:");
    write_four({T[0], T[1]});
    const zivazo::ComponentNames names = zivazo::make_component_names();
    for (int A = 0; A < ns; ++A) {
        const State& s = states[at(A)];
        const auto& np = in.nprinc[at(s.atom - 1)];
        // When the principal numbers of an atom stop short of l, the lowest one possible for that
        // l is used: l = 2 gives n = 3.
        const int n = s.l < static_cast<int>(np.size()) ? np[at(s.l)] : s.l + 1;
        std::string label;
        zivazo::SET_STATE(label, 30, in.sort_name[at(s.atom - 1)], s.atom, 0, n, s.l, s.m, 1, names);
        // For a blank label the search returns npos, and adding one wraps it to 0, which gives an
        // empty string.
        const std::size_t len = label.find_last_not_of(' ') + 1;
        const std::string shown = label.substr(0, len == 0 ? 0 : len);
        // Right-justifies the label in 30 columns; the subtraction is unsigned, so the trimmed
        // label must not be longer than that.
        engine::write_line(" Partial contribution from " + std::string(30 - shown.size(), ' ') + shown);
        write_four(partial[at(A)]);
    }
    return T;
}

}  // namespace devuzu6
