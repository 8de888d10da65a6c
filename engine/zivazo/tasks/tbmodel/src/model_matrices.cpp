/*
 * Builds the matrices of one k-point in run.m. FTB_HAMK clears H, O and G and fills them either
 * from the user's expressions or by a Bloch sum over the hoppings, and electrons also receive
 * on-site spin and orbital terms. FTB_HUBSUM then brings the Hubbard corrections into H, and
 * FTB_DYNSUM turns the phonon H into a dynamical matrix with the help of G. Both depend on a
 * filled H, and a later FTB_HAMK would wipe out their work.
 */
#include "tbmodel/model_matrices.h"

#include "calc/engine_calc.h"
#include "keyinput/records.h"
#include "settings/hop_model.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tbmodel {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

constexpr double kPi = 3.141592653589793;

void zero(std::vector<cplx>& a) { std::fill(a.begin(), a.end(), cplx{}); }

// The spin pair of a pass: (s, s) on pass 1, (s, nspin + 1 - s) on pass 2.
int column_spin(int pass, int s, int nspin) { return pass == 1 ? s : nspin + 1 - s; }

// The elements of the funk mode: four expressions per matrix element in the
// constants, the k-components among them.
void funk_matrices(FtbRun& run, const Vec3& k) {
    zivazo::HopModel& hop = *run.hop;
    // With kunits = 2 the components count in units of 2 pi / alat, so k = 0.5 is handed to the
    // expressions as pi / alat. Otherwise k is passed on unscaled.
    const double f = hop.kunits == 2 ? 2.0 * kPi / run.s.alat : 1.0;
    const double kabs = std::sqrt(k[0] * k[0] + k[1] * k[1] + k[2] * k[2]);
    // Only the first two letters of a constant's name are compared.
    for (std::size_t c = 0; c < hop.funknames.size(); ++c) {
        const std::string_view name(hop.funknames[c]);
        // The values are overwritten in place for each k-point before any expression is evaluated.
        // Constants with other names keep the values they have.
        if (name.starts_with("kx")) hop.funkvalues[c] = f * k[0];
        else if (name.starts_with("ky")) hop.funkvalues[c] = f * k[1];
        else if (name.starts_with("kz")) hop.funkvalues[c] = f * k[2];
        else if (name.starts_with("ak")) hop.funkvalues[c] = f * kabs;
    }
    const ModelBasis& b = run.basis;
    auto eval = [&](const std::string& text) {
        return zivazo::LIB_CALC(text, hop.funknames, hop.funklengths, hop.funkvalues);
    };
    for (int pass = 1; pass <= run.s.norbs; ++pass)
        for (int s = 1; s <= run.s.nspin; ++s) {
            const int s2 = column_spin(pass, s, run.s.nspin);
            for (int P = 1; P <= b.natom; ++P)
                for (int l = 0; l <= b.lmax[at(P - 1)]; ++l) {
                    if (!b.in_basis(l, P)) continue;
                    const auto& e = hop.axext(l, P);
                    const double prls = hop.prls(l, P);
                    for (int mm = -l; mm <= l; ++mm)
                        for (int V = 1; V <= b.natom; ++V)
                            for (int lp = 0; lp <= b.lmax[at(V - 1)]; ++lp) {
                                if (!b.in_basis(lp, V)) continue;
                                const Vec3& x = run.s.tau[at(P - 1)];
                                const Vec3& y = run.s.tau[at(V - 1)];
                                // The Peierls phase of the pair, in terms of the two atomic
                                // positions. It vanishes for P = V, and exchanging x and y flips
                                // the sign of the bracket. The field strength and axis are those
                                // of the row shell.
                                const double phi =
                                    kPi * prls *
                                    (e[0] * (x[1] + y[1]) * (x[2] - y[2]) + e[1] * (x[2] + y[2]) * (x[0] - y[0]) +
                                     e[2] * (x[0] + y[0]) * (x[1] - y[1]));
                                for (int mp = -lp; mp <= lp; ++mp) {
                                    // Combined 1-based orbital numbers: l = 0 gives 1, l = 1 gives
                                    // 2 to 4, l = 2 gives 5 to 9.
                                    const int lm1 = l * (l + 1) + mm + 1, lm2 = lp * (lp + 1) + mp + 1;
                                    auto text = [&](const std::vector<std::string>& arr, int part) -> const std::string& {
                                        return arr[hop.funk_index(lm1, P, lm2, V, s, pass, part)];
                                    };
                                    // Part 1 holds the real and part 2 the imaginary expression.
                                    // An empty real part of the energy skips the whole element,
                                    // including its overlap.
                                    const std::string& hr = text(hop.funkenergy, 1);
                                    // An element not given in the funk section stays zero.
                                    if (zivazo::trimmed(hr).empty()) continue;
                                    const cplx h(eval(hr), eval(text(hop.funkenergy, 2)));
                                    const cplx o(eval(text(hop.funkoverlap, 1)), eval(text(hop.funkoverlap, 2)));
                                    const int r = b.index(P, l, mm, s), c = b.index(V, lp, mp, s2);
                                    // The phase multiplies the energy only; the overlap is added
                                    // without it.
                                    run.m.h(r, c) += h * std::polar(1.0, phi);
                                    run.m.o(r, c) += o;
                                }
                            }
                }
        }
}

}  // namespace

// Adds the exchange, orbital field and spin-orbit terms of one shell to m.h, leaving what is
// already there. The callback index maps (m, spin) to a matrix row and must be valid for all m
// from -l to l and each spin used.
void add_on_site_terms(const OnSiteTerms& t, int nspin, int norbs, const std::function<int(int m, int spin)>& index,
                       ModelMatrices& m) {
    const int l = t.l;
    // The matrix element of L+ between m and m + 1: sqrt(2) for l = 1, m = 0, and zero at m = l.
    // The tests mm < l below keep index from being asked for m = l + 1.
    auto ladder = [l](int mm) { return std::sqrt(static_cast<double>((l - mm) * (l + mm + 1))); };
    for (int pass = 1; pass <= norbs; ++pass)
        for (int s = 1; s <= nspin; ++s) {
            const int s2 = column_spin(pass, s, nspin);
            // Pass 1 reaches the spin-diagonal elements and pass 2 the spin-flip ones, so with
            // norbs = 1 only the e_z part enters.
            if (nspin == 2 && t.bmag != 0.0) {
                // (sigma . e)(s, s2) = [[e_z, e_x - i e_y], [e_x + i e_y, -e_z]].
                const cplx se = s == 1 && s2 == 1   ? cplx(t.e[2], 0.0)
                                : s == 2 && s2 == 2 ? cplx(-t.e[2], 0.0)
                                : s == 1            ? cplx(t.e[0], -t.e[1])
                                                    : cplx(t.e[0], t.e[1]);
                for (int mm = -l; mm <= l; ++mm) m.h(index(mm, s), index(mm, s2)) += t.bmag * se;
            }
            if (nspin == 2 && norbs == 2 && s == s2 && t.borb != 0.0) {
                for (int mm = -l; mm <= l; ++mm) {
                    // Lz is diagonal with the value m, so the outer states of a shell are shifted
                    // by +l and -l times e_z * borb.
                    m.h(index(mm, s), index(mm, s)) += mm * t.e[2] * t.borb;
                    if (mm < l) {
                        // Uses Lx = (L+ + L-) / 2, which links m and m + 1. The real value goes to
                        // both mirrored elements, which keeps the block Hermitian.
                        const double x = 0.5 * t.e[0] * t.borb * ladder(mm);
                        m.h(index(mm, s), index(mm + 1, s)) += x;
                        m.h(index(mm + 1, s), index(mm, s)) += x;
                    }
                }
            }
        }
    // Stands outside the pass loop because it writes both spins and the spin-flip elements itself;
    // inside, it would be added several times.
    if (norbs == 2 && nspin == 2 && t.alsc != 0.0) {
        // L.S = Lz Sz + (L+ S- + L- S+) / 2, spin 1 up: L+ S- takes
        // (m, up) to (m + 1, down).  (The pair (m, down), (m + 1, up) would
        // give the levels of -L.S.)
        for (int mm = -l; mm <= l; ++mm) {
            m.h(index(mm, 1), index(mm, 1)) += t.alsc * 0.5 * mm;
            m.h(index(mm, 2), index(mm, 2)) -= t.alsc * 0.5 * mm;
            if (mm < l) {
                // For l = 1 and mm = 0 this is 0.7071 * alsc, linking (0, up) at 0 with (1, down)
                // at -0.5 * alsc. That pair has the levels 0.5 * alsc and -alsc, the known
                // splitting of a p shell.
                const double x = t.alsc * 0.5 * ladder(mm);
                m.h(index(mm, 1), index(mm + 1, 2)) += x;
                m.h(index(mm + 1, 2), index(mm, 1)) += x;
            }
        }
    }
}

void FTB_HAMK(FtbRun& run, int p, int list) {
    run.poll();
    model_matrices_at(run, run.kpoint(p, list));
}

void model_matrices_at(FtbRun& run, const Vec3& k) {
    // The funk elements and on-site terms are added with +=, so leftovers of the previous k-point
    // have to go first.
    zero(run.m.H);
    zero(run.m.O);
    zero(run.m.G);
    if (run.s.hopmod == HOPMOD_FUNK) {
        funk_matrices(run, k);
    } else {
        // G is wanted for phonons and magnons alone. Other schemes pass an empty span, and their G
        // stays zero.
        const bool gamma = run.s.scheme == MODEL_PHONONS || run.s.scheme == MODEL_MAGNONS;
        run.model.bloch_sum(k, run.hop->hop, run.m.H, run.m.O, gamma ? std::span<cplx>(run.m.G) : std::span<cplx>());
    }
    // From here on the terms apply to electrons, whichever of the two branches filled H.
    if (run.s.scheme != MODEL_ELECTRONS) return;
    const ModelBasis& b = run.basis;
    const zivazo::HopModel& hop = *run.hop;
    for (int a = 1; a <= b.natom; ++a)
        for (int l = 0; l <= b.lmax[at(a - 1)]; ++l) {
            if (!b.in_basis(l, a)) continue;
            const OnSiteTerms t{l, hop.alsc(l, a), hop.bmag(l, a), hop.borb(l, a), hop.axext(l, a)};
            add_on_site_terms(t, b.nspin, b.norbs, [&](int mm, int s) { return b.index(a, l, mm, s); }, run.m);
        }
}

void FTB_HUBSUM(FtbRun& run, int p, int list) {
    run.poll();
    if (run.s.scheme != MODEL_ELECTRONS) return;
    // The HubPOT step fills the corrections only for the LDA+U schemes.
    if (run.s.hub_scheme != 1 && run.s.hub_scheme != 2) return;
    // Sums the correction table hopaux1 at the same k-point as FTB_HAMK, with H as the target and
    // no clearing in between.
    run.model.bloch_sum(run.kpoint(p, list), run.hop->hop.hopaux1, run.m.H);
}

// Subtracts the acoustic sum from H and weights the result by the masses. With G the matrix at q =
// 0, the subtraction makes each row of H at q = 0 sum to zero over the atoms, so that a uniform
// shift costs no energy.
void FTB_DYNSUM(FtbRun& run, int p, int) {
    run.poll();
    (void)p;
    if (run.s.scheme != MODEL_PHONONS) return;
    const ModelBasis& b = run.basis;
    ModelMatrices& m = run.m;
    // Only blocks within one atom are written below. The cleared remainder lets the last loop
    // subtract W from every block, with no effect between different atoms.
    zero(m.W);
    // The acoustic sum: W(a x, a y) = sum over atoms b of G(a x, b y), the
    // column state taken with the same labels in atom b.
    for (int pass = 1; pass <= b.norbs; ++pass)
        for (int s = 1; s <= b.nspin; ++s) {
            const int s2 = column_spin(pass, s, b.nspin);
            for (int a = 1; a <= b.natom; ++a)
                for (int l = 0; l <= b.lmax[at(a - 1)]; ++l)
                    for (int mm = -l; mm <= l; ++mm) {
                        const int x = b.index(a, l, mm, s);
                        if (x < 0) continue;
                        for (int lp = 0; lp <= b.lmax[at(a - 1)]; ++lp)
                            for (int mp = -lp; mp <= lp; ++mp) {
                                const int y = b.index(a, lp, mp, s2);
                                if (y < 0) continue;
                                cplx sum{};
                                for (int bb = 1; bb <= b.natom; ++bb) {
                                    // Atom bb may have a smaller lmax than atom a, so the shell is
                                    // checked before index is called. A negative index marks a
                                    // state outside the basis and is left out of the sum.
                                    const int yb = lp <= b.lmax[at(bb - 1)] ? b.index(bb, lp, mp, s2) : -1;
                                    if (yb >= 0) sum += m.g(x, yb);
                                }
                                m.w(x, y) = sum;
                            }
                    }
        }
    for (int pass = 1; pass <= b.norbs; ++pass)
        for (int s = 1; s <= b.nspin; ++s) {
            const int s2 = column_spin(pass, s, b.nspin);
            for (int a = 1; a <= b.natom; ++a)
                for (int bb = 1; bb <= b.natom; ++bb) {
                    // Symmetric in the two atoms, so a Hermitian H stays Hermitian. Masses 4 and 9
                    // give PHONON_MASS_SCALE / 6.
                    const double scale = PHONON_MASS_SCALE / std::sqrt(run.s.mass[at(a - 1)] * run.s.mass[at(bb - 1)]);
                    for (int l = 0; l <= b.lmax[at(a - 1)]; ++l)
                        for (int mm = -l; mm <= l; ++mm) {
                            const int x = b.index(a, l, mm, s);
                            if (x < 0) continue;
                            for (int lp = 0; lp <= b.lmax[at(bb - 1)]; ++lp)
                                for (int mp = -lp; mp <= lp; ++mp) {
                                    const int y = b.index(bb, lp, mp, s2);
                                    // H is updated in place, so a second call on the same matrix
                                    // would subtract and scale again.
                                    if (y >= 0) m.h(x, y) = (m.h(x, y) - m.w(x, y)) * scale;
                                }
                        }
                }
        }
}

}  // namespace tbmodel
