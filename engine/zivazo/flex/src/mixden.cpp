/*
 * Mixes the density matrix by packing its independent blocks into one vector, passing that to the
 * Broyden kernel and unpacking the result. Blocks that follow by symmetry are then rebuilt from
 * the mixed ones, so they take no part in the mixing itself. Only after this are the occupation
 * matrices copied and the charges and moments printed. Packing, unpacking and rebuilding all use
 * for_each_mixed, whose fixed order ties each vector element to its matrix element.
 */
#include "flex/mixden.h"

#include "engine/run_stop.h"
#include "harmonics/lblock.h"
#include "kernels/fortran_format.h"
#include "numtext/numtext.h"

#include <algorithm>

namespace flex {

namespace {
std::size_t at(int i) { return static_cast<std::size_t>(i); }
int lm_of(int l, int m) { return l * l + l + m + 1; }
}  // namespace

// Sets the dimensions that index() relies on and resets every element to zero, so earlier content
// is lost.
void DensityMatrix::allocate(int nlm_, int natom_, int nenv_, int nspin_, int ncomp_) {
    nlm = nlm_;
    natom = natom_;
    nenv = nenv_;
    nspin = nspin_;
    ncomp = ncomp_;
    v.assign(std::size_t(nlm) * std::size_t(nlm) * std::size_t(natom) * std::size_t(nenv) * std::size_t(nspin) *
                 std::size_t(ncomp),
             cplx{});
}

// The visiting order must depend only on the setup and the dimensions, because the vector carries
// no labels; a different order when unpacking would put values into the wrong blocks.
template <class F>
void DensityMatrixMixer::for_each_mixed(const DensityMatrix& den, F&& f) const {
    const auto in_basis = [&](int a, int l) {
        const auto& t = s_.tb[at(a - 1)];
        return at(l) < t.size() && t[at(l)];
    };
    for (int c = 1; c <= den.ncomp; ++c)
        for (int s = 1; s <= den.nspin; ++s)
            for (int a = 1; a <= den.natom; ++a) {
                const auto& flags = s_.env.flag[at(a - 1)];
                for (int j = 0; j < static_cast<int>(flags.size()); ++j) {
                    if (flags[at(j)] != 1) continue;
                    const int b = s_.env.atom_of[at(a - 1)][at(j)];
                    for (int l = 0; l <= s_.lmax[at(a - 1)]; ++l) {
                        if (!in_basis(a, l)) continue;
                        for (int lp = 0; lp <= s_.lmax[at(b - 1)]; ++lp) {
                            if (!in_basis(b, lp)) continue;
                            f(c, s, a, j, b, l, lp);
                        }
                    }
                }
            }
}

void DensityMatrixMixer::MIXDEN(int iter, int mode, DensityMatrix& den,
                                std::vector<std::vector<std::vector<cplx>>>* occupation) {
    if (s_.poll) s_.poll();
    // Raises a zero or negative ibroy to 1 and keeps that value in the setup for later calls.
    s_.ibroy = std::max(s_.ibroy, 1);
    lbroy_ = s_.lbroy;
    // If the cycle calls for no mixing now, den and occupation stay as they are and nothing is
    // printed.
    if (!scfsetup::advance_cycle(cycle_, iter, mode, lbroy_, s_.ibroy, s_.nbroy, s_.history,
                                 " <MIXROB>:: MTER>NTERMEM, BROYDEN RESTARTED"))
        return;

    std::vector<cplx> y;
    for_each_mixed(den, [&](int c, int s, int a, int j, int, int l, int lp) {
        for (int m = -l; m <= l; ++m)
            for (int mp = -lp; mp <= lp; ++mp) y.push_back(den.at(lm_of(l, m), lm_of(lp, mp), a, j, s, c));
    });
    std::vector<cplx> x(y.size());
    // All elements count equally in the Broyden step.
    const std::vector<double> weights(y.size(), 1.0);
    const auto status = scfsetup::MIX_BROYKERN(y, x, weights, cycle_.MTER, s_.admixb, cycle_.history);
    // At step 0 the kernel has been given the packed matrix, but its output is not used: den
    // remains unchanged, and neither occupations nor charges are produced.
    if (cycle_.MTER == 0) {
        cycle_.restart = false;
        return;
    }
    // Checked before unpacking, so a failed step cannot write into den.
    if (status != scfsetup::BroydenStatus::ok)
        engine::stop_in("MIXDEN", {"The Broyden step " + std::to_string(cycle_.MTER) + " of iteration " +
                                       std::to_string(iter) + " failed: " +
                                       (status == scfsetup::BroydenStatus::vanishing_residual
                                            ? "the residual of the density matrix vanishes."
                                            : "the overlap of the history cannot be inverted."),
                                   "The density matrix is left unmixed."});
    // p runs through x in the order in which y was filled.
    std::size_t p = 0;
    for_each_mixed(den, [&](int c, int s, int a, int j, int, int l, int lp) {
        for (int m = -l; m <= l; ++m)
            for (int mp = -lp; mp <= lp; ++mp) den.at(lm_of(l, m), lm_of(lp, mp), a, j, s, c) = x[p++];
    });

    // Blocks of pairs that follow by symmetry: R_l^H D R_l' from the mixed pair.
    for_each_mixed(den, [&](int c, int s, int a, int j, int, int l, int lp) {
        for (std::size_t g = 0; g < s_.atom_map.size(); ++g) {
            const int ga = s_.atom_map[g][at(a - 1)];
            const int gj = s_.env.image[g][at(a - 1)][at(j)];
            // Only entries flagged -1 are overwritten, while for_each_mixed visits only those
            // flagged 1, so a source block is never changed during the rebuilding.
            if (s_.env.flag[at(ga - 1)][at(gj)] != -1) continue;
            const auto& R = s_.rotation[g];
            const auto r = [&](int ll, int k, int m) { return R[at(harmonics::lblock_index(ll, k, m))]; };
            for (int m = -l; m <= l; ++m)
                for (int mp = -lp; mp <= lp; ++mp) {
                    cplx sum = 0.0;
                    for (int k = -l; k <= l; ++k)
                        for (int kp = -lp; kp <= lp; ++kp)
                            sum += std::conj(r(l, k, m)) * den.at(lm_of(l, k), lm_of(lp, kp), a, j, s, c) * r(lp, kp, mp);
                    den.at(lm_of(l, m), lm_of(lp, mp), ga, gj, s, c) = sum;
                }
        }
    });

    if (occupation != nullptr) {
        occupation->assign(at(den.natom), {});
        for (int a = 1; a <= den.natom; ++a) {
            auto& occ = (*occupation)[at(a - 1)];
            // One block per component and spin, with the spin fastest: for nspin = 2, spin 1 of
            // component 2 is at index 2. All l up to lmax are copied, including those outside the
            // basis.
            occ.assign(at(den.ncomp * den.nspin), std::vector<cplx>(at(harmonics::lblock_length(s_.lmax[at(a - 1)]))));
            for (int c = 1; c <= den.ncomp; ++c)
                for (int s = 1; s <= den.nspin; ++s)
                    for (int l = 0; l <= s_.lmax[at(a - 1)]; ++l)
                        for (int m = -l; m <= l; ++m)
                            for (int mp = -l; mp <= l; ++mp)
                                occ[at((s - 1) + den.nspin * (c - 1))][at(harmonics::lblock_index(l, m, mp))] =
                                    den.at(lm_of(l, m), lm_of(l, mp), a, 0, s, c);
        }
    }

    // Charge and moment of every atom from the diagonal of entry 0.
    std::vector<cplx> charge(at(den.natom)), moment(at(den.natom));
    double found = 0.0;
    for (int a = 1; a <= den.natom; ++a)
        for (int l = 0; l <= s_.lmax[at(a - 1)]; ++l) {
            const auto& t = s_.tb[at(a - 1)];
            if (at(l) >= t.size() || !t[at(l)]) continue;
            for (int m = -l; m <= l; ++m) {
                const cplx A = den.at(lm_of(l, m), lm_of(l, m), a, 0, 1, 1);
                // With nspin = 1 this is the same element as A, so the charge is (A + A) / 2 = A
                // and the moment 0. With nspin = 2 the charge becomes A + B and the moment A - B.
                const cplx B = den.at(lm_of(l, m), lm_of(l, m), a, 0, den.nspin, 1);
                const cplx q = (A + B) / 2.0 * static_cast<double>(den.nspin);
                charge[at(a - 1)] += q;
                moment[at(a - 1)] += A - B;
                // The total takes the real part only, whereas the charge and moment of each atom
                // are kept and printed as complex numbers.
                found += q.real();
            }
        }
    engine::write_line(" Broyden Mixing for DenMat, Iter-Weight=" +
                       kernels::format_E(cycle_.history.w[at(cycle_.MTER)], 14, 7));
    engine::write_line(" Total valence charge true/found=" + kernels::format_E(s_.valence, 12, 5) + "  " +
                       kernels::format_E(found, 12, 5));
    engine::write_line("    Charge:          Moment:      after Broyden");
    for (int a = 1; a <= den.natom; ++a)
        engine::write_line(" " + zivazo::CMPS_TO_CHAR(charge[at(a - 1)], 1e-7) + "  " +
                           zivazo::CMPS_TO_CHAR(moment[at(a - 1)], 1e-7) + "  " +
                           kernels::format_A(s_.sort_label[at(a - 1)], 10));
    engine::write_line(" " + std::string(46, '-'));
    // A requested restart has now been dealt with; the exit at step 0 clears the flag in the same
    // way.
    cycle_.restart = false;
}

}  // namespace flex
