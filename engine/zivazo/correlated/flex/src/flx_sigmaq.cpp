#include "flex/flx_sigmaq.h"

#include "engine/run_stop.h"
#include "flex/flx_weights.h"

#include <cmath>
#include <numbers>
#include <string>

namespace flex {
namespace {

using cplx = std::complex<double>;
using susceptibility::Channel;
using susceptibility::lm_index;
using std::size_t;

void require(bool ok, const std::string& what) {
    if (!ok) engine::stop_in("FLX_SIGMAQ", {what});
}

// Work matrices over pairs of correlated orbitals and a pair of spins, one
// per window state (Pi1, Pi2, X) or per moment component (D).
struct OrbitalPairs {
    size_t nc, ns, nslice;
    std::vector<cplx> v;
    OrbitalPairs(int ncorb, int nspin, int slices)
        : nc(size_t(ncorb)), ns(size_t(nspin)), nslice(size_t(slices)), v(nc * nc * ns * ns * nslice) {}
    cplx& operator()(int c, int cp, int s, int sp, int k) {
        return v[size_t(c - 1) + nc * (size_t(cp - 1) + nc * (size_t(s - 1) + ns * (size_t(sp - 1) + ns * size_t(k))))];
    }
};

// The correlated shells with their rank (the shell index of the overlaps).
struct Shell {
    int atom, l, rank;
};

std::vector<Shell> shells_of(const susceptibility::ChiChannels& ch) {
    std::vector<Shell> out;
    int rank = 0;
    for (const Channel& c : ch.shell_list()) out.push_back({c.atom, c.l, ++rank});
    return out;
}

// Pi_n(c, c', sg, sg') of every window state from one coefficient set.
void project(OrbitalPairs& Pi, const std::vector<cplx>& heads, const std::vector<cplx>& tails, const SigmaqInput& in,
             const susceptibility::ChiArrays& A, const std::vector<Shell>& shells) {
    const susceptibility::ChiDims& d = A.dims();
    const int ns = d.nspin;
    const bool lmto = susceptibility::lmto_method(d.method);
    const CorrelatedOrbitals& orb = *in.orbitals;
    const chiq::OverlapParameters* P = in.overlaps;
    const int nkap = lmto ? d.nkap : 1;
    for (int s = 1; s <= ns; ++s)
        for (int b = in.band_low; b <= in.band_high; ++b) {
            const int n = (b - in.band_low) * ns + s, B = (b - 1) * ns + s;
            for (int sg = 1; sg <= ns; ++sg)
                for (int sgp = 1; sgp <= ns; ++sgp) {
                    if (d.norbs == 1 && !(sg == s && sgp == s)) continue;
                    for (int k1 = 1; k1 <= nkap; ++k1)
                        for (int k2 = 1; k2 <= nkap; ++k2)
                            for (const Shell& x1 : shells)
                                for (const Shell& x2 : shells) {
                                    bool f1 = true, f2 = true;
                                    cplx o1{1.0}, o2, o3, o4;
                                    if (lmto) {
                                        f1 = in.basis->flag(x1.l, x1.atom, k1);
                                        f2 = in.basis->flag(x2.l, x2.atom, k2);
                                        const size_t e = P->shell_at(k1, k2, x1.rank, x2.rank, sg, sgp);
                                        o1 = P->PHH[e];
                                        o2 = P->PJH[e];
                                        o3 = P->PHJ[e];
                                        o4 = P->PJJ[e];
                                    }
                                    for (int m = -x1.l; m <= x1.l; ++m)
                                        for (int mp = -x2.l; mp <= x2.l; ++mp) {
                                            const int c = orb.pos(x1.atom, x1.l, m), cp = orb.pos(x2.atom, x2.l, mp);
                                            const cplx x = heads[A.vecb_at(lm_index(x1.l, m), x1.atom, k1, sg, B)];
                                            const cplx xp = heads[A.vecb_at(lm_index(x2.l, mp), x2.atom, k2, sgp, B)];
                                            cplx& v = Pi(c, cp, sg, sgp, n - 1);
                                            if (!lmto) {
                                                v += xp * std::conj(x);
                                                continue;
                                            }
                                            const cplx y = tails[A.vect_at(lm_index(x1.l, m), x1.atom, k1, sg, B)];
                                            const cplx yp = tails[A.vect_at(lm_index(x2.l, mp), x2.atom, k2, sgp, B)];
                                            if (f1 && f2) v += xp * o1 * std::conj(x);
                                            if (f1) v -= yp * o3 * std::conj(x);
                                            if (f2) v -= xp * o2 * std::conj(y);
                                            v += yp * o4 * std::conj(y);
                                        }
                                }
                }
        }
}

}  // namespace

void FLX_SIGMAQ(int i, int l, const SigmaqInput& in, const susceptibility::ChiArrays& A, FlexArrays& F) {
    if (in.kpntq == 0) engine::TERMINATE("<FLX_SIGMAQ>:: KPNTQ=0");
    require(in.channels != nullptr && in.orbitals != nullptr, "No channel table or correlated orbitals.");
    const susceptibility::ChiDims& cd = A.dims();
    const FlexDims& d = F.dims();
    const int ns = d.nspin, nc = d.ncorb, nchi = cd.nchi;
    const int nbw = in.band_high - in.band_low + 1, nw = ns * nbw, NB = cd.nall();
    const bool lmto = susceptibility::lmto_method(cd.method);
    require(F.allocated() && A.allocated(), "The FLEX or chi arrays do not exist.");
    require(cd.nspin == ns && cd.norbs == d.norbs && in.orbitals->ncorb() == nc && in.channels->nchi() == nchi,
            "The chi arrays, the channel table and the self-energy do not fit one another.");
    require(nbw >= 1 && in.band_low >= 1 && in.band_high <= cd.nbas && d.nbs == nw,
            "The band window " + std::to_string(in.band_low) + ".." + std::to_string(in.band_high) +
                " does not fit the bands or the weight arrays.");
    require(i >= 1 && i <= d.nkpt && in.enekpt.size() >= size_t(NB) * size_t(i),
            "k-point " + std::to_string(i) + " has no weights or band energies.");
    require(l >= 0 && l <= d.nomgchi && int(in.wchi.size()) == d.nomgchi + 1 && int(in.wflx.size()) == d.nomgflx + 1,
            "Chi frequency " + std::to_string(l) + " or the meshes do not fit the FLEX arrays.");
    require(d.tsigi != 0 || int(in.wfsh.size()) == d.nfsh + 1, "The joined mesh does not fit the weight arrays.");
    require(in.moments.size() >= size_t(NB) * 13, "The moment factors of the partner point are missing.");
    require(!lmto || (in.overlaps != nullptr && in.basis != nullptr && in.overlaps->nshell == int(in.channels->shell_list().size()) &&
                      in.overlaps->nkap == cd.nkap && in.overlaps->nspin == ns),
            "The overlaps of the correlated shells do not fit the LMTO coefficient sets.");
    const size_t nvec = A.vecb_at(cd.nlmb(), cd.natom, cd.nkap, ns, NB) + 1;
    require(A.vecb1.size() >= nvec && A.vecb2.size() >= nvec, "The coefficient sets do not hold every band.");
    require(F.pairing.nomgchi == d.nomgchi && F.pairing.nspin == ns && F.pairing.lwave == d.lwave,
            "The pairing sums do not fit the FLEX arrays.");

    const std::vector<Shell> shells = shells_of(*in.channels);
    const CorrelatedOrbitals& orb = *in.orbitals;
    const auto& ch = *in.channels;
    constexpr double pi = std::numbers::pi;

    // Projections of the window states at k' and at the partner point.
    OrbitalPairs Pi1(nc, ns, nw), Pi2(nc, ns, nw);
    project(Pi1, A.vecb1, A.vect1, in, A, shells);
    project(Pi2, A.vecb2, A.vect2, in, A, shells);

    // Moment-weighted sums of the partner's projections over the window.
    OrbitalPairs D(nc, ns, 13);
    for (int n = 1; n <= nw; ++n) {
        const int s = (n - 1) % ns + 1, b = in.band_low + (n - 1) / ns, B = (b - 1) * ns + s;
        for (int mu = 0; mu <= 12; ++mu) {
            const double M = in.moments[size_t(B - 1) + size_t(NB) * size_t(mu)];
            for (int sgp = 1; sgp <= ns; ++sgp)
                for (int sg = 1; sg <= ns; ++sg)
                    for (int cp = 1; cp <= nc; ++cp)
                        for (int c = 1; c <= nc; ++c) D(c, cp, sg, sgp, mu) += M * Pi2(c, cp, sg, sgp, n - 1);
        }
    }

    // Contraction with Im W and the pairing vertex of every window state.
    OrbitalPairs X(nc, ns, nw);
    const size_t nv = size_t(ns) * size_t(ns) * size_t(ns) * size_t(ns);
    std::vector<cplx> V(nv * size_t(nw) * 13);
    auto vat = [&](int s1, int s2, int s3, int s4, int n, int mu) {
        return size_t(s1 - 1) + size_t(ns) * (size_t(s2 - 1) + size_t(ns) * (size_t(s3 - 1) + size_t(ns) * size_t(s4 - 1))) +
               nv * (size_t(n - 1) + size_t(nw) * size_t(mu));
    };
    // The interaction files hold the retarded W, whose imaginary part is odd
    // in nu (negative at nu > 0 for U^2 chi0 of a band-pair bubble).  The
    // sums below are those of the time-ordered W, Im W_T(nu) = sgn(nu) Im W_R(nu),
    // even in nu: with it Im Sigma has one sign on both sides of E_F and
    // vanishes there as w^2, the real part is the principal-value transform
    // of that Im Sigma (the moments of occupied states lie at nu >= 0, those
    // of empty states at nu <= 0), and the pairing function of the two
    // halves of the chi mesh adds up instead of cancelling.  X and V carry
    // the sign of the node nu_l (Im W_R(0) = 0 makes the node nu = 0
    // harmless); the imaginary part below takes the sign of its window instead.
    const double node_sign = in.wchi[size_t(l)] < 0.0 ? -1.0 : 1.0;
    auto imw = [&](int P, int Q) { return node_sign * A.chi0q[size_t(P - 1) + size_t(nchi) * size_t(Q - 1)]; };
    for (int n = 1; n <= nw; ++n) {
        const int s = (n - 1) % ns + 1;
        for (int s1 = 1; s1 <= ns; ++s1)
            for (int s4 = 1; s4 <= ns; ++s4)
                for (const Shell& x1 : shells)
                    for (const Shell& x2 : shells)
                        for (int m1 = -x1.l; m1 <= x1.l; ++m1)
                            for (int m2 = -x2.l; m2 <= x2.l; ++m2) {
                                const int c1 = orb.pos(x1.atom, x1.l, m1), c2 = orb.pos(x2.atom, x2.l, m2);
                                cplx Xsum{};
                                for (int s2 = 1; s2 <= ns; ++s2)
                                    for (int s3 = 1; s3 <= ns; ++s3) {
                                        if (d.norbs != 2 && !(s1 == s4 && s2 == s && s3 == s)) continue;
                                        cplx J{};
                                        for (int m1p = -x1.l; m1p <= x1.l; ++m1p)
                                            for (int m2p = -x2.l; m2p <= x2.l; ++m2p)
                                                J += imw(ch(x1.l, m1, m1p, x1.atom, s1, s2), ch(x2.l, m2p, m2, x2.atom, s3, s4)) *
                                                     std::conj(Pi1(orb.pos(x1.atom, x1.l, m1p), orb.pos(x2.atom, x2.l, m2p), s2, s3, n - 1));
                                        for (int mu = 0; mu <= 12; ++mu) V[vat(s1, s2, s3, s4, n, mu)] += D(c1, c2, s1, s4, mu) * J;
                                        Xsum += J;
                                    }
                                X(c1, c2, s1, s4, n - 1) = Xsum;
                            }
    }

    // The self-energy on the FLEX mesh.
    const int nomgchi = d.nomgchi;
    const size_t nbs = size_t(d.nbs), nf = size_t(d.nomgflx + 1), nwc = size_t(nomgchi + 1), nfsh1 = size_t(d.nfsh + 1);
    auto fsh_at = [&](int iw, int kind, int n) {
        return 2 * (size_t(iw) + nfsh1 * (size_t(kind) + 2 * (size_t(n - 1) + nbs * size_t(i - 1))));
    };
    const double wtop = in.wchi[size_t(nomgchi)], wbot = in.wchi[0], nu = in.wchi[size_t(l)];
    for (int n = 1; n <= nw; ++n) {
        const int s = (n - 1) % ns + 1, b = in.band_low + (n - 1) / ns, B = (b - 1) * ns + s;
        const double e = in.enekpt[size_t(B - 1) + size_t(NB) * size_t(i - 1)];
        for (int w = 0; w <= d.nomgflx; ++w) {
            const double om = in.wflx[size_t(w)];
            double c1 = 0.0;
            if (d.tsigi == 0) {
                std::span<const double> mesh = in.wfsh;
                int first = 0;
                if (in.ksumlist == 1) {
                    first = (nomgchi + 1) * w;
                    mesh = in.wfsh.subspan(size_t(first), nwc);
                }
                const size_t len = 2 * mesh.size();
                const std::span<const double> m1(F.ttrwfsh.data() + fsh_at(first, 0, n), len);
                const std::span<const double> m2(F.ttrwfsh.data() + fsh_at(first, 1, n), len);
                const double A1 = FLX_TENTWGT(m1, mesh, om - 1e-12, om + wtop + 1e-12, om + nu);
                const double A2 = FLX_TENTWGT(m2, mesh, om + wbot - 1e-12, om + 1e-12, om + nu);
                c1 = -(A1 + A2) / pi;
            }
            const double lam = FLX_LININTWGT(nomgchi, in.wchi, e - in.efermi - om)[size_t(l)];
            const double c2 = F.ttrwflx[size_t(w) + nf * (size_t(n - 1) + nbs * size_t(i - 1))] * lam;
            if (std::abs(c1) <= 1e-10 && std::abs(c2) <= 1e-10) continue;
            // The states between E_F and E_F + w all have nu = e - E_F - w of
            // the sign -sgn(w), but the weight of a fine-mesh state sits at
            // band-mesh corners whose energy can put nu on the other side of
            // 0: interpolating Im W_R there and applying the window's sign
            // keeps the sum exact for a linear Im W_R, where sgn(nu_l) at the
            // corner's nodes would add |nu| of the wrong side.
            const double window_sign = om > 0.0 ? -1.0 : 1.0;
            const cplx f{c1, window_sign * node_sign * c2};
            for (int o = 1; o <= d.norbs; ++o)
                for (int sg = 1; sg <= ns; ++sg) {
                    const int s2 = o == 1 ? sg : ns + 1 - sg;
                    for (int cp = 1; cp <= nc; ++cp)
                        for (int c = 1; c <= nc; ++c) F.sig(c, cp, sg, o, w) += X(c, cp, sg, s2, n - 1) * f;
                }
        }
    }

    // The pairing sums at nu_l.
    PairingData& P = F.pairing;
    const int nl = P.nlbkw();
    const size_t nkpt = size_t(d.nkpt);
    auto wmom = [&](int n, int col) { return F.ttrwmom[size_t(n - 1) + nbs * (size_t(i - 1) + nkpt * size_t(col))]; };
    auto wlw = [&](int n, int k) { return F.ttrwlw[size_t(n - 1) + nbs * (size_t(i - 1) + nkpt * size_t(k))]; };
    for (int n = 1; n <= nw; ++n) {
        std::array<cplx, 13> Vs{};
        for (int mu = 0; mu <= 12; ++mu)
            for (int s4 = 1; s4 <= ns; ++s4)
                for (int s3 = 1; s3 <= ns; ++s3)
                    for (int s2 = 1; s2 <= ns; ++s2)
                        for (int s1 = 1; s1 <= ns; ++s1) Vs[size_t(mu)] += V[vat(s1, s2, s3, s4, n, mu)];
        const double wc = F.ttrwchi[size_t(l) + nwc * (size_t(n - 1) + nbs * size_t(i - 1))];
        P.paiflx[size_t(l)] += wc * std::abs(nu) * Vs[0] / pi;
        for (int k = 0; k <= nl; ++k)
            for (int s4 = 1; s4 <= ns; ++s4)
                for (int s3 = 1; s3 <= ns; ++s3)
                    for (int s2 = 1; s2 <= ns; ++s2)
                        for (int s1 = 1; s1 <= ns; ++s1) P.mat(l, k, s1, s2, s3, s4) += V[vat(s1, s2, s3, s4, n, 0)] * wlw(n, k) / pi;
        for (int be = 1; be <= 3; ++be)
            for (int al = 1; al <= 3; ++al) {
                const int p = 4 + 3 * (be - 1) + (al - 1);
                P.vec(l, 1, be, al) += Vs[0] * wmom(n, p) / pi;
                P.vec(l, 2, be, al) += Vs[size_t(p)] * wmom(n, 0) / pi;
                P.vec(l, 3, be, al) += Vs[size_t(al)] * wmom(n, be) / pi;
            }
    }
}

}  // namespace flex
