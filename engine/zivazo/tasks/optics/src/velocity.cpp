/*
 * Turns the velocity operator at one k-point into matrices between band states, held in the task.
 * OPT_OPTDHK fills V in the orbital basis from the hopping moments; OPT_GETKFTB then reads the
 * point's eigenvectors, lays them out as Z and has to_band_basis replace V by Z^dagger V Z in
 * place. OPT_GETKPT does that second half for LMTO records and expects V in its basis already.
 * Since V is overwritten, the transformation must run once for each filling.
 */
#include "optics/velocity.h"

#include "engine/run_stop.h"
#include "hopping/hopping_arrays.h"
#include "tbmodel/tight_binding_model.h"

#include <cmath>

namespace optics {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

constexpr double kSqrtHalf = 0.7071067811865475;

// The Pauli matrices in spherical components, sigma_lambda(s, s').
cplx pauli(int lam, int s, int sp) {
    // Spin 1 is up. sigma_x + i sigma_y has the single element 2 at (1, 2), so lam = +1 gives -2 /
    // sqrt 2 = -sqrt 2 there, the same spherical convention as the velocity components in
    // OPT_OPTDHK.
    const double r2 = std::sqrt(2.0);
    if (lam == -1) return s == 2 && sp == 1 ? cplx(r2) : cplx{};
    if (lam == 0) return s == sp ? cplx(s == 1 ? 1.0 : -1.0) : cplx{};
    return s == 1 && sp == 2 ? cplx(-r2) : cplx{};
}

}  // namespace

// Z is column-major, nf rows by at least ndimb() columns, and no index is checked. V must have
// room for the basis size on entry and for the band count on return.
void to_band_basis(OpticsTask& t, const std::vector<cplx>& Z, int rows_per_spin) {
    const int nb = t.ndimb();
    const int nf = rows_per_spin * t.nspin;  // basis functions
    auto z = [&](int r, int c) { return Z[at(r - 1) + at(nf) * at(c - 1)]; };
    // The basis matrices as they are before the band basis overwrites them.
    std::vector<cplx> Vb(at(nf) * at(nf) * 3);
    for (int mu = -1; mu <= 1; ++mu)
        for (int b = 1; b <= nf; ++b)
            for (int a = 1; a <= nf; ++a) Vb[at(a - 1) + at(nf) * (at(b - 1) + at(nf) * at(mu + 1))] = t.V(a, b, mu);
    auto vb = [&](int a, int b, int mu) { return Vb[at(a - 1) + at(nf) * (at(b - 1) + at(nf) * at(mu + 1))]; };
    // T = V Z is formed first, so the work grows as nf^2 nb + nf nb^2 instead of nf^2 nb^2.
    std::vector<cplx> T(at(nf) * at(nb));
    for (int mu = -1; mu <= 1; ++mu) {
        for (int m = 1; m <= nb; ++m)
            for (int b = 1; b <= nf; ++b) {
                cplx s{};
                for (int a = 1; a <= nf; ++a) s += vb(b, a, mu) * z(a, m);
                T[at(b - 1) + at(nf) * at(m - 1)] = s;
            }
        for (int m = 1; m <= nb; ++m)
            for (int n = 1; n <= nb; ++n) {
                cplx s{};
                for (int b = 1; b <= nf; ++b) s += std::conj(z(b, n)) * T[at(b - 1) + at(nf) * at(m - 1)];
                t.V(n, m, mu) = s;
            }
    }
    if (t.scheme == SCHEME_HALL || t.scheme == SCHEME_BERRY) {
        std::fill(t.spincur.begin(), t.spincur.end(), cplx{});
        const int no = rows_per_spin;
        std::vector<std::pair<int, int>> pairs;
        for (int s = 1; s <= t.nspin; ++s) pairs.push_back({s, s});
        // Spinor states also couple opposite spins: with nspin = 2 this adds (1, 2) and (2, 1),
        // which carry the lam = +1 and lam = -1 currents.
        if (t.norbs == 2)
            for (int s = 1; s <= t.nspin; ++s) pairs.push_back({s, t.nspin + 1 - s});
        std::vector<cplx> X(at(no) * at(no)), Q(at(nb) * at(nb));
        for (int c = -1; c <= 1; ++c)
            for (const auto& [sa, sb] : pairs) {
                const int oa = no * (sa - 1), ob = no * (sb - 1);
                // The symmetrized product of spin and velocity takes the mean of the two spins'
                // velocity blocks; for sa == sb that is the block itself. It reads the saved copy,
                // because t.V is in the band basis by now.
                for (int b = 1; b <= no; ++b)
                    for (int a = 1; a <= no; ++a) X[at(a - 1) + at(no) * at(b - 1)] = 0.5 * (vb(a + ob, b + ob, c) + vb(a + oa, b + oa, c));
                for (int m = 1; m <= nb; ++m)
                    for (int n = 1; n <= nb; ++n) {
                        cplx s{};
                        for (int b = 1; b <= no; ++b) {
                            const cplx zb = z(b + ob, m);
                            if (zb == cplx{}) continue;
                            cplx xa{};
                            for (int a = 1; a <= no; ++a) xa += std::conj(z(a + oa, n)) * X[at(a - 1) + at(no) * at(b - 1)];
                            s += xa * zb;
                        }
                        Q[at(n - 1) + at(nb) * at(m - 1)] = s;
                    }
                for (int lam = -1; lam <= 1; ++lam) {
                    const cplx sig = pauli(lam, sa, sb);
                    if (sig == cplx{}) continue;
                    for (int m = 1; m <= nb; ++m)
                        for (int n = 1; n <= nb; ++n) t.J(n, m, c, lam) += sig * Q[at(n - 1) + at(nb) * at(m - 1)];
                }
            }
    }
    // Imposes V(n, m, mu) = -p conj(V(m, n, -mu)), which makes V_0 anti-Hermitian: a diagonal 0.3
    // + 2i becomes 2i. Both partners are written in one step, so when the loops reach the second
    // one the mean returns it unchanged.
    for (int mu = -1; mu <= 1; ++mu) {
        const double p = (mu % 2 == 0) ? 1.0 : -1.0;
        for (int n = 1; n <= nb; ++n)
            for (int m = 1; m <= nb; ++m) {
                t.V(n, m, mu) = 0.5 * (t.V(n, m, mu) - p * std::conj(t.V(m, n, -mu)));
                t.V(m, n, -mu) = -p * std::conj(t.V(n, m, mu));
            }
    }
}

void OPT_OPTDHK(OpticsTask& t, const TbVelocityModel& m, int ik) {
    if (m.poll) m.poll();
    const Vec3& k0 = m.kpt[at(ik - 1)];
    const Vec3 k{k0[0] + m.kshift[0], k0[1] + m.kshift[1], k0[2] + m.kshift[2]};
    std::fill(t.velmat.begin(), t.velmat.end(), cplx{});
    if (m.funk) engine::TERMINATE("<OPT_OPTDHK> :: Matrix elements are not ready!");
    const int nf = m.ntborb * t.nspin;
    const std::array<std::array<cplx, 3>, 3> components{{
        {cplx(kSqrtHalf), cplx(0.0, -kSqrtHalf), cplx{}},    // (x - i y) / sqrt 2
        {cplx{}, cplx{}, cplx(1.0)},                         // z
        {cplx(-kSqrtHalf), cplx(0.0, -kSqrtHalf), cplx{}},  // -(x + i y) / sqrt 2
    }};
    std::vector<cplx> V(at(nf) * at(nf));
    for (int mu = -1; mu <= 1; ++mu) {
        std::fill(V.begin(), V.end(), cplx{});
        std::array<cplx, 3> c = components[at(mu + 1)];
        // With this factor the imaginary part of a diagonal Cartesian element is half of dE/dk, as
        // for a free electron in Rydberg units, where E = k^2 and the gradient gives ik.
        for (cplx& x : c) x *= -0.5 * m.alat;
        m.model->bloch_moment(k, c, m.hop->hoppings, V);
        for (int b = 1; b <= nf; ++b)
            for (int a = 1; a <= nf; ++a) t.V(a, b, mu) = V[at(a - 1) + at(nf) * at(b - 1)];
    }
}

void OPT_GETKFTB(OpticsTask& t, const TbVelocityModel& m, int ik) {
    if (!t.requested) return;
    const int no = m.ntborb, nspin = t.nspin, norbs = t.norbs;
    const int nbst = t.nbnd + t.nxtra;
    std::vector<cplx> rec(at(nbst) * at(nspin) * at(norbs) * at(no));
    m.read_record(ik, rec);
    to_band_basis(t, tb_state_matrix(no, nspin, norbs, nbst, rec), no);
}

std::vector<cplx> tb_state_matrix(int no, int nspin, int norbs, int nbst, std::span<const cplx> rec) {
    const int nf = no * nspin;
    std::vector<cplx> Z(at(nf) * at(nspin * nbst));
    std::size_t x = 0;
    for (int b = 1; b <= nbst; ++b)
        for (int s = 1; s <= nspin; ++s)
            for (int c = 1; c <= norbs; ++c) {
                // With one component a state fills only the rows of its own spin and the others
                // stay zero: for no = 2 and nspin = 2, band 2 of spin 2 is column 4, rows 3 and 4.
                // With two components c selects the spin block, which needs nspin = 2 to fit in nf
                // rows.
                const int p = norbs == 1 ? s : c;
                for (int o = 1; o <= no; ++o) Z[at(o + no * (p - 1) - 1) + at(nf) * at(nspin * (b - 1) + s - 1)] = rec[x++];
            }
    return Z;
}

void OPT_GETKPT(OpticsTask& t, const LmtoVelocityModel& m, int ik) {
    if (!t.requested) return;
    to_band_basis(t, lmto_state_matrix(m, t.nspin, t.norbs, t.nbnd + t.nxtra, ik), m.rows_per_spin);
}

std::vector<cplx> lmto_state_matrix(const LmtoVelocityModel& m, int nspin, int norbs, int nbst, int ik) {
    std::size_t per_state = 0;
    // An atom has (lmax + 1)^2 harmonics for each tail energy, 4 for lmax = 1, counted whether or
    // not the basis uses them.
    for (int a = 1; a <= m.natom; ++a) per_state += at((m.lmax[at(a - 1)] + 1) * (m.lmax[at(a - 1)] + 1)) * at(m.nkap);
    std::vector<cplx> rec(per_state * at(norbs) * at(nspin) * at(nbst));
    m.read_record(ik, rec);
    const int nf = m.rows_per_spin * nspin;
    std::vector<cplx> Z(at(nf) * at(nspin * nbst));
    std::size_t x = 0;
    for (int b = 1; b <= nbst; ++b)
        for (int s = 1; s <= nspin; ++s)
            for (int c = 1; c <= norbs; ++c) {
                const int comp = norbs == 1 ? s : c;
                for (int kap = 1; kap <= m.nkap; ++kap)
                    for (int a = 1; a <= m.natom; ++a)
                        for (int l = 0; l <= m.lmax[at(a - 1)]; ++l)
                            for (int mm = -l; mm <= l; ++mm) {
                                // The value is taken before the basis test, since the record also
                                // holds harmonics outside the basis; skipping without advancing x
                                // would shift all later ones.
                                const cplx v = rec[x++];
                                if (!m.in_basis(l, a, kap)) continue;
                                // Harmonics count from 1: l = 0 is 1, and l = 1 with mm = -1..1 is
                                // 2..4. The row must already include the offset of comp; one below
                                // 1 drops the harmonic.
                                const int row = m.optidx(l * (l + 1) + mm + 1, a, kap, comp);
                                if (row >= 1) Z[at(row - 1) + at(nf) * at(nspin * (b - 1) + s - 1)] = v;
                            }
            }
    return Z;
}

}  // namespace optics
