/*
 * Couples the spectral sums of the correlated shells with two interactions, the fluctuation part W
 * - U and the bare vertex U, projects both on the pairing harmonics and prints the resulting
 * couplings. CHI_SPFLAM reads the stored arrays for each q-point and mesh frequency, fills a
 * scratch projection for that point and adds it, weighted, to a running total, next to a table of
 * partial states per sort. Once all points are in, the totals are averaged over the symmetry
 * group, spins first and harmonics second. The final tables and the returned sums hold averaged
 * numbers; the lines printed per frequency do not.
 */
#include "susceptibility/chi_spflam.h"

#include "engine/run_stop.h"
#include "harmonics/coulomb.h"
#include "keyinput/records.h"
#include "kernels/fortran_format.h"
#include "kernels/specfun.h"
#include "numtext/numtext.h"

#include <algorithm>
#include <cmath>

namespace susceptibility {

namespace {

constexpr int kComp = 16;
// Used for formatting alone, so changing it alters the printed text and leaves the accumulated
// sums as they are.
constexpr double kCut = 1e-7;

// Spin component of (a1, a2, a3, a4), from 0; a1 fastest.
constexpr int comp(int a1, int a2, int a3, int a4) { return (a1 - 1) + 2 * (a2 - 1) + 4 * (a3 - 1) + 8 * (a4 - 1); }

std::size_t at(long long i) { return static_cast<std::size_t>(i); }

// Projections (16 spin components, p = 0..nlbkw, two kinds).
struct Proj {
    int np = 0;
    // Flat storage with the spin component fastest, then p, then the kind k = 1 or 2. With np =
    // 10, element (c = 6, p = 2, k = 2) sits at 6 + 16 * (2 + 10) = 198.
    std::vector<cplx> v;
    explicit Proj(int nlbkw) : np(nlbkw + 1), v(at(kComp) * at(np) * 2) {}
    cplx& operator()(int c, int p, int k) { return v[at(c + kComp * (p + np * (k - 1)))]; }
    // A view without a copy, possible because the 16 spin components of one (p, k) lie next to
    // each other. It follows later changes of v.
    std::span<const cplx, kComp> slice(int p, int k) const {
        return std::span<const cplx, kComp>(v.data() + kComp * (p + np * (k - 1)), kComp);
    }
    void clear() { std::fill(v.begin(), v.end(), cplx(0.0)); }
};

std::string C(cplx z) { return zivazo::CMPL_TO_CHAR(z, kCut); }

std::string channel_line(const std::array<cplx, 5>& V, double f, const char* tail) {
    std::string s = " " + C(f * V[0]);
    for (std::size_t c = 1; c < 5; ++c) s += " " + C(f * V[c]);
    return s + tail;
}

// The one-spin rule: the spin-summed component 1 is shared out over the
// four spin-diagonal components; the spin-flip ones are empty.
void one_spin(Proj& A) {
    for (int k = 1; k <= 2; ++k)
        for (int p = 0; p < A.np; ++p) {
            // These lists count components from 1, hence the n - 1. Taken from 0 they are 3, 10,
            // 12 and 5.
            for (int n : {4, 11, 13, 6}) A(n - 1, p, k) = 0.0;
            // Must be read before the next loop, which overwrites component 0 itself.
            const cplx half = 0.5 * A(0, p, k);
            // A spin-summed 0.8 becomes 0.4 in components 0, 15, 6 and 9, from which
            // spflam_channels returns (0.8, 0.4, 0.4, 0.4, -0.4), so the first channel gets the
            // spin-summed value back.
            for (int n : {1, 16, 7, 10}) A(n - 1, p, k) = half;
        }
}

}  // namespace

cplx SpflamSums::r(int a1, int a2, int a3, int a4, int p, int k) const {
    // Has to match the index formula of Proj, because R is the storage of a Proj moved in
    // unchanged at the end of CHI_SPFLAM.
    return R[at(comp(a1, a2, a3, a4) + kComp * (p + (nlbkw + 1) * (k - 1)))];
}

// l runs fastest, then the sort s from 1, then p; this is the same layout as ps_at in CHI_SPFLAM,
// and the two must change together.
cplx SpflamSums::ps(int l, int s, int p) const {
    return PS[at(l + (lmax + 1) * ((s - 1) + nsort * static_cast<long long>(p)))];
}

// Takes the 16 components in comp order: 0 is spins (1,1,1,1), 15 is (2,2,2,2), 6 is (1,2,2,1), 9
// is (2,1,1,2), 3 is (2,2,1,1) and 12 is (1,1,2,2). The result is ordered as the printed headings
// Eff, T_m, T_z, T_p, S_0, with one shared value for the three T channels.
std::array<cplx, 5> spflam_channels(std::span<const cplx, 16> a) {
    const cplx diag = 0.5 * (a[0] + a[15]);
    return {0.5 * (a[0] + a[6] + a[9] + a[15]), diag, diag, diag, a[3] + a[12] - diag};
}

SpflamSums CHI_SPFLAM(const SpflamInput& in, ChiArrays& arrays, const ChiChannels& ch, const ChiGroup& group,
                      const ChiRecordFiles& files, std::ostream& out) {
    const ChiDims& d = arrays.dims();
    const int nspin = d.nspin, lwav = d.lwave, nlbkw = d.nlbkw(), np = nlbkw + 1;
    const int nsort = static_cast<int>(in.sort_names.size());
    // ngrp is the divisor of the group average at the end.
    if (group.ngrp < 1)
        engine::stop_in("CHI_SPFLAM", {"No symmetry operation to average the spin-fluctuation sums over."});
    // One block of np values for each of 48 rotations; the group average picks a block by rotation
    // index, so the whole table has to be there even for a small group.
    if (in.harmonics.size() < at(np) * 48)
        engine::stop_in("CHI_SPFLAM", {"The pairing-harmonic rotation table holds " + std::to_string(in.harmonics.size()) +
                                           " values where " + std::to_string(np * 48) + " are needed."});
    int lmax = 0;
    // The largest l over all sorts sizes the partial-state table. A sort with a smaller limit
    // leaves its upper entries at zero.
    for (int s = 1; s <= nsort; ++s) lmax = std::max(lmax, in.sort_lmaxb[at(s - 1)]);

    std::vector<std::string> names(kernels::cubnames_count);
    kernels::LIB_CUBNAMES(names);
    // Harmonic numbers start at 1 and fill l = 0, 1, 2 in turn, with 0 kept for the extra s(e)
    // entry. For h = 5 the loop stops at l = 2, and m = 5 - 1 - 4 - 2 = -2.
    auto label = [&](int h) {
        if (h == 0) return std::string("     s(e) ");
        int l = 0;
        while ((l + 1) * (l + 1) < h) ++l;
        return names[at(kernels::cubnames_index(h - 1 - l * l - l, l, 1))];
    };
    // A harmonic beyond the end of the table counts as norm 0, which the callers below turn into a
    // scale factor of 1.
    auto norm = [&](int h) { return at(h) < in.harmnorm.size() ? in.harmnorm[at(h)] : 0.0; };
    auto Pr = [&](int l, int m1, int m2, int atom, int s1, int s2) { return ch(l, m1, m2, atom, s1, s2); };

    // The Coulomb matrix of every correlated shell, in shell-list order.
    std::vector<std::vector<double>> umat;
    for (const Channel& sh : ch.shell_list()) {
        double ua = 0.0, ja = 0.0;
        umat.emplace_back();
        // Only the matrix is used here; ua and ja just receive the other two results. The entry
        // order matters, since the U loop below pairs umat[n] with shell n of the same list.
        harmonics::HUB_UMATRIX(sh.l, in.slater(sh.atom, sh.l), umat.back(), ua, ja, *in.gaunt);
    }

    // A holds one (q, frequency) point, R the weighted total over all of them.
    Proj A(nlbkw), R(nlbkw);
    std::vector<cplx> PS(at(lmax + 1) * at(std::max(nsort, 1)) * at(np));
    auto ps_at = [&](int l, int s, int p) { return at(l + (lmax + 1) * ((s - 1) + nsort * static_cast<long long>(p))); };

    for (int iq = in.iqmin; iq <= in.iqmax; ++iq) {
        Vec3 q{};
        double w = 1.0;
        // Index 0 or below stands for q = 0 with weight 1 and does not touch the q-point tables,
        // which are read from iq = 1 on.
        if (iq > 0) {
            q = in.qpt[at(iq - 1)];
            w = in.qwgt[at(iq - 1)] / nspin;
        }
        out << ' ' << kernels::format_E(q[0], 14, 7) << ' ' << kernels::format_E(q[1], 14, 7) << ' '
            << kernels::format_E(q[2], 14, 7) << std::string(10, ' ') << "! q-vector\n";
        for (int j = 0; j <= d.nomgchi; ++j) {
            out << ' ' << kernels::format_E(in.wmesh[at(j)], 14, 7) << std::string(40, ' ') << "! Frequency\n";
            // Both reads must come before the sums, which take spfl and wint from arrays for this
            // q and frequency.
            files.CHI_SPFFILES(iq, j, 'R', arrays);
            files.CHI_INTFILES(iq, j, 'R', arrays);
            A.clear();
            // W - U: the fluctuation interaction between every two correlated shells.
            for (const Channel& s1 : ch.shell_list())
                for (const Channel& s2 : ch.shell_list())
                    for (int a1 = 1; a1 <= nspin; ++a1)
                        for (int a2 = 1; a2 <= nspin; ++a2)
                            for (int a3 = 1; a3 <= nspin; ++a3)
                                for (int a4 = 1; a4 <= nspin; ++a4)
                                    for (int m1 = -s1.l; m1 <= s1.l; ++m1)
                                        for (int m2 = -s1.l; m2 <= s1.l; ++m2) {
                                            const int P1 = Pr(s1.l, m1, m2, s1.atom, a1, a2);
                                            for (int m3 = -s2.l; m3 <= s2.l; ++m3)
                                                for (int m4 = -s2.l; m4 <= s2.l; ++m4) {
                                                    const int P2 = Pr(s2.l, m3, m4, s2.atom, a3, a4);
                                                    // The interaction is taken as (P1, P2) and the
                                                    // spectral function as (P2, P1), so the double sum
                                                    // over pairs is a trace of their product, kept apart
                                                    // by spin component.
                                                    const cplx W = arrays.wint(P1, P2);
                                                    for (int p = 0; p < np; ++p)
                                                        A(comp(a1, a2, a3, a4), p, 1) += arrays.spfl(P2, P1, p) * W;
                                                }
                                        }
            // U: the antisymmetrised Coulomb vertex of each shell.
            for (std::size_t n = 0; n < ch.shell_list().size(); ++n) {
                const int l = ch.shell_list()[n].l, atom = ch.shell_list()[n].atom;
                const std::vector<double>& U = umat[n];
                auto u = [&](int x1, int x2, int x3, int x4) { return U[harmonics::umat_index(l, x1, x2, x3, x4)]; };
                for (int a1 = 1; a1 <= nspin; ++a1)
                    for (int a2 = 1; a2 <= nspin; ++a2)
                        for (int a3 = 1; a3 <= nspin; ++a3)
                            for (int a4 = 1; a4 <= nspin; ++a4) {
                                // Three spin patterns have a nonzero vertex: all four equal, such
                                // as (1,1,1,1); two equal pairs, (1,1,2,2); and crossed pairs,
                                // (1,2,2,1). With nspin = 1 only the first occurs.
                                const bool all = a1 == a2 && a3 == a4 && a1 == a3;
                                const bool direct = a1 == a2 && a3 == a4 && a1 != a3;
                                const bool exchange = a1 != a2 && a3 != a4 && a2 == a3;
                                if (!all && !direct && !exchange) continue;
                                for (int m1 = -l; m1 <= l; ++m1)
                                    for (int m2 = -l; m2 <= l; ++m2)
                                        for (int m3 = -l; m3 <= l; ++m3)
                                            for (int m4 = -l; m4 <= l; ++m4) {
                                                // Equal spins get the direct minus the exchange
                                                // element, opposite spins the direct one alone, and
                                                // the crossed pattern the exchange one alone with
                                                // its minus sign.
                                                const double G = all      ? u(m1, m2, m3, m4) - u(m1, m4, m3, m2)
                                                                 : direct ? u(m1, m2, m3, m4)
                                                                          : -u(m1, m4, m3, m2);
                                                if (G == 0.0) continue;
                                                const int P1 = Pr(l, m1, m2, atom, a1, a2);
                                                const int P2 = Pr(l, m3, m4, atom, a3, a4);
                                                for (int p = 0; p < np; ++p)
                                                    A(comp(a1, a2, a3, a4), p, 2) += arrays.spfl(P2, P1, p) * G;
                                            }
                            }
            }
            // With one spin the loops above fill component 0 only. The spreading has to happen
            // before the channels are printed and before A enters the total.
            if (nspin == 1) one_spin(A);
            for (int l = 0; l <= lwav; ++l)
                for (int m = -l; m <= l; ++m)
                    for (int mp = -l; mp <= l; ++mp) {
                        const int p = lblock_slot(l, m, mp);
                        const double n1 = norm(lm_index(l, m)), n2 = norm(lm_index(l, mp));
                        // Off-diagonal pairs divide by the root of each norm, so norms 4 and 1
                        // give 0.5. A norm of practically zero switches the scaling off for the
                        // pair instead of dividing by it.
                        const double f = std::abs(n1) <= 1e-10 || std::abs(n2) <= 1e-10
                                             ? 1.0
                                             : 1.0 / std::sqrt(std::abs(n1)) / std::sqrt(std::abs(n2));
                        out << channel_line(spflam_channels(A.slice(p, 1)), f, " !Weff,WTm,WTz,WTp,WS") << '\n';
                        out << channel_line(spflam_channels(A.slice(p, 2)), f, " !Ueff,UTm,UTz,UTp,US") << '\n';
                    }
            // Every frequency of the mesh enters with the same q weight w.
            for (std::size_t n = 0; n < A.v.size(); ++n) R.v[n] += w * A.v[n];
            // Partial states: the pairing matrix traced over one shell.
            for (const Channel& sh : ch.shell_list()) {
                const int s = in.sort_of[at(sh.atom - 1)];
                // Dividing by the number of atoms of the sort makes the partial states an average
                // per atom, as each atom of the sort adds its own shell.
                const double ws = w / in.sort_natom[at(s - 1)];
                for (int p = 0; p < np; ++p) {
                    // The second pair has both orbitals and spins swapped relative to the first,
                    // which makes the sum a trace over the shell.
                    cplx sum = 0.0;
                    for (int a1 = 1; a1 <= nspin; ++a1)
                        for (int a2 = 1; a2 <= nspin; ++a2)
                            for (int m1 = -sh.l; m1 <= sh.l; ++m1)
                                for (int m2 = -sh.l; m2 <= sh.l; ++m2)
                                    sum += arrays.spfl(Pr(sh.l, m1, m2, sh.atom, a1, a2), Pr(sh.l, m2, m1, sh.atom, a2, a1), p);
                    PS[ps_at(sh.l, s, p)] += ws * sum;
                }
            }
        }
    }

    // Group average.  With one spin nothing turns in spin space: the four
    // spin-diagonal copies are averaged with the orbital rotations alone.
    Proj S(nlbkw), T(nlbkw);
    std::vector<cplx> PS2(PS.size());
    for (int g = 1; g <= group.ngrp; ++g) {
        const int t = group.rotidx[at(g - 1)];
        const cplx* H = in.harmonics.data() + at(np) * at(t - 1);
        // std::norm is the squared magnitude, so this is already conj(H[0]) * H[0], the slot 0
        // counterpart of the factor f used for the blocks of l.
        const double e = std::norm(H[0]);
        // Unit matrix for one spin; otherwise the 2 x 2 spin rotation, stored with the row index a
        // fastest.
        auto B = [&](int a, int b) {
            if (nspin == 1) return cplx(a == b ? 1.0 : 0.0);
            return group.rots[at(g - 1)][at((a - 1) + 2 * (b - 1))];
        };
        // Spins first: T(a, p) = sum_b Q(a, b) R(b, p).
        T.clear();
        // The loops run to 2 even for nspin = 1, because one_spin has filled components of both
        // spins.
        for (int a1 = 1; a1 <= 2; ++a1)
            for (int a2 = 1; a2 <= 2; ++a2)
                for (int a3 = 1; a3 <= 2; ++a3)
                    for (int a4 = 1; a4 <= 2; ++a4)
                        for (int b1 = 1; b1 <= 2; ++b1)
                            for (int b2 = 1; b2 <= 2; ++b2)
                                for (int b3 = 1; b3 <= 2; ++b3)
                                    for (int b4 = 1; b4 <= 2; ++b4) {
                                        const cplx Q = std::conj(B(a1, b1)) * B(a2, b2) * std::conj(B(a3, b3)) * B(a4, b4);
                                        // For a unit spin matrix only one of the 16 b combinations
                                        // survives for each a, so this skips most of the work.
                                        if (Q == cplx(0.0)) continue;
                                        for (int k = 1; k <= 2; ++k)
                                            for (int p = 0; p < np; ++p)
                                                T(comp(a1, a2, a3, a4), p, k) += Q * R(comp(b1, b2, b3, b4), p, k);
                                    }
        // ... then the harmonics: conj(D(r, mu)) D(c, nu) on the block of l.
        for (int k = 1; k <= 2; ++k)
            for (int c = 0; c < kComp; ++c) S(c, 0, k) += e * T(c, 0, k);
        // Slot 0 takes only the factor e and is kept out of the l blocks below. Partial states are
        // already traced over spin, so they skip T and start from PS directly.
        for (int s = 1; s <= nsort; ++s)
            for (int l = 0; l <= in.sort_lmaxb[at(s - 1)]; ++l) PS2[ps_at(l, s, 0)] += e * PS[ps_at(l, s, 0)];
        for (int lh = 0; lh <= lwav; ++lh)
            for (int r = -lh; r <= lh; ++r)
                for (int c = -lh; c <= lh; ++c)
                    for (int mu = -lh; mu <= lh; ++mu)
                        for (int nu = -lh; nu <= lh; ++nu) {
                            // Rotations mix m only within one l, so both slots belong to the block
                            // of lh.
                            const cplx f = std::conj(H[lblock_slot(lh, r, mu)]) * H[lblock_slot(lh, c, nu)];
                            const int po = lblock_slot(lh, r, c), pi = lblock_slot(lh, mu, nu);
                            for (int k = 1; k <= 2; ++k)
                                for (int n = 0; n < kComp; ++n) S(n, po, k) += f * T(n, pi, k);
                            for (int s = 1; s <= nsort; ++s)
                                for (int l = 0; l <= in.sort_lmaxb[at(s - 1)]; ++l)
                                    PS2[ps_at(l, s, po)] += f * PS[ps_at(l, s, pi)];
                        }
    }
    // R and PS are overwritten only here, after the last operation, because every operation reads
    // the unaveraged values.
    for (std::size_t n = 0; n < R.v.size(); ++n) R.v[n] = S.v[n] / double(group.ngrp);
    for (std::size_t n = 0; n < PS.size(); ++n) PS[n] = PS2[n] / double(group.ngrp);

    auto diagonal = [&](int h) {
        if (h == 0) return 0;
        // The small shift keeps the last harmonic of a shell in that shell: h = 4 gives a root
        // just below 2, so l = 1 and m = 1, where the bare root would give l = 2.
        const int l = static_cast<int>(std::sqrt(std::abs(h - 1e-7)));
        const int m = h - l * l - l - 1;
        return lblock_slot(l, m, m);
    };
    for (int h = 0; h <= (lwav + 1) * (lwav + 1); ++h) {
        const int p = diagonal(h);
        // On the diagonal both harmonics are the same, so the norm divides once in full, and with
        // its sign.
        const double f = std::abs(norm(h)) <= 1e-10 ? 1.0 : 1.0 / norm(h);
        out << " Spin Fluctuational Lambdas ; Symmetry=" << label(h) << '\n';
        out << ' ' << std::string(10, ' ') << "Eff" << std::string(21, ' ') << "T_m" << std::string(21, ' ') << "T_z"
            << std::string(21, ' ') << "T_p" << std::string(21, ' ') << "S_0\n";
        out << channel_line(spflam_channels(R.slice(p, 1)), f, " ! <Y(W-U)Y>/<YY>") << '\n';
        out << channel_line(spflam_channels(R.slice(p, 2)), f, " ! <Y( U )Y>/<YY>") << '\n';
    }
    for (int h = 0; h <= (lwav + 1) * (lwav + 1); ++h) {
        const int p = diagonal(h);
        for (int s = 1; s <= nsort; ++s) {
            out << " Partial states " << zivazo::padded(in.sort_names[at(s - 1)], 10) << "; symmetry =" << label(h) << '\n';
            out << " spdf... DOS2=" << C(PS[ps_at(0, s, p)]);
            // At most l = 0 to 3 are printed, fewer if the sort stops earlier; the returned table
            // keeps all l. These values are not divided by the harmonic norm.
            for (int l = 1; l <= std::min(in.sort_lmaxb[at(s - 1)], 3); ++l) out << ' ' << C(PS[ps_at(l, s, p)]);
            out << '\n';
        }
    }
    // The vectors are moved out, so R and PS must not be read after this.
    return SpflamSums{nlbkw, lmax, nsort, std::move(R.v), std::move(PS)};
}

}  // namespace susceptibility
