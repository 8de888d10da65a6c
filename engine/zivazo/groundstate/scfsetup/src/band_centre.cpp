#include "scfsetup/band_centre.h"

#include "harmonics/lblock.h"
#include "radial/radial_solutions.h"

#include <algorithm>
#include <cmath>

namespace scfsetup {

namespace {
constexpr double PI = 3.141592653589793;
}

std::function<double(double, int, int, int)> radial_phase(const RadialMeshes& meshes, std::vector<int> lrtv) {
    return [&meshes, lrtv = std::move(lrtv)](double e, int l, int t, int s) {
        const int sort = t - 1;
        const auto n = static_cast<std::size_t>(meshes.NRAD[static_cast<std::size_t>(sort)] + 1);
        const radial::MeshView view{meshes.NRAD[static_cast<std::size_t>(sort)], meshes.HRAD[static_cast<std::size_t>(sort)],
                                    meshes.radii(sort),
                                    std::span<const double>(meshes.DRDX.data() + meshes.at(0, sort), n)};
        const std::span<const double> rv(meshes.VSPH.data() + meshes.at(0, sort) + static_cast<std::size_t>(meshes.NRADMAX + 1) *
                                                                                       static_cast<std::size_t>(meshes.nsort * (s - 1)),
                                         n);
        return radial::RAD_PHASE(e, l, rv, view, lrtv[static_cast<std::size_t>(sort)]).phase;
    };
}

void BandCentreDerivatives::SCF_LDIAGAVG(int it, const BandCentreInputs& in) {
    if (it == 0 || dnu_old_.empty()) {
        lmax_ = in.lmaxbmx;
        nsort_ = in.nsort;
        kmax_ = in.kmax;
        npan_ = in.npan;
        const auto n = static_cast<std::size_t>((lmax_ + 1) * nsort_ * kmax_ * npan_ * in.nspin);
        dnu_old_.assign(n, 0.0);
        vloc_.assign(n, 0.0);
    }
    std::fill(vloc_.begin(), vloc_.end(), 0.0);
    if (in.hub_scheme != 0) {
        using namespace zivazo::hub;
        const auto& local = in.hub->local;
        for (int s = 1; s <= in.nspin; ++s)
            for (int a = 1; a <= in.natom; ++a) {
                const int t = in.is[static_cast<std::size_t>(a - 1)];
                for (int l = 0; l <= in.lmaxb[static_cast<std::size_t>(t - 1)]; ++l) {
                    if (in.icstate(l, a) == 0) continue;
                    double sum = 0.0;
                    for (int m = -l; m <= l; ++m) {
                        const int e = harmonics::lblock_index(l, m, m);
                        cplx w;
                        if (in.hub_scheme == SCHEME_LDAC)
                            w = local[VCNS](e, a, s, 1);
                        else if (in.hub_scheme == SCHEME_LDAU)
                            w = local[VHUB](e, a, s, 1) - local[VDBC](e, a, s, 1);
                        else
                            w = in.gutzwiller->Xmat1(e, a, s, 1) - local[VDBC](e, a, s, 1);
                        sum += w.real();
                    }
                    const double avg = sum / (2 * l + 1) / in.neqat[static_cast<std::size_t>(t - 1)];
                    for (int k = 1; k <= in.nkap[0]; ++k) vloc_[at(l, t, k, 1, s)] += avg;
                }
            }
    }
    const double e = in.nspin == 1 ? in.amixrho : std::max(in.amixrho, in.amixmag);
    for (int p = 1; p <= in.npan; ++p)
        for (int t = 1; t <= in.nsort; ++t)
            for (int k = 1; k <= in.nkap[static_cast<std::size_t>(p - 1)]; ++k)
                for (int l = 0; l <= in.lmaxb[static_cast<std::size_t>(t - 1)]; ++l) {
                    if (in.mnu(l, t, k, p) != 3) continue;
                    const bool tail_only = p == 1 && in.head && !in.head(l, t);
                    // The valence channel of a moment whose d or f shell lies
                    // in a semicore panel holds no band of its own in the
                    // valence band: its occupied weight is the neighbours'
                    // tails.  Linearised there, close above the narrow
                    // shell, its functions rebuild the shell as a band of
                    // the valence panel, which the valence electrons fill:
                    // the shell is counted twice (GaAs with Ga 3d in a
                    // panel: the valence d slid from 4.6 to 1.4 Ry, the
                    // panel's 3d climbed into the valence band and the
                    // energy fell by 1.08 Ry).  It stays at the centre of its
                    // band, D = -(l+1) as mnu 1 puts it, taken at once since
                    // the target does not move.  The s and p channels beside
                    // the panels of LiF and NaCl keep their occupied centre:
                    // at the band centre those crystals bound 0.4 % and
                    // 1.5 % tighter still.
                    const bool above_shell = p == 1 && l >= 2 && in.semicore_shell && in.semicore_shell(l, t);
                    for (int s = 1; s <= in.nspin; ++s) {
                        double& dnu = in.dnu(l, t, k, p, s);
                        double& old = dnu_old_[at(l, t, k, p, s)];
                        if (it == 0 || in.lrwf == 0) {
                            old = dnu;
                            continue;
                        }
                        const int c = in.iclass(l, t, k, p);
                        double x = 0.0, y = 0.0, avg = 0.0;
                        if (in.lrwf == 1) {
                            x = (in.eorb(l, t, c, p, 1).real() + in.eorb(l, t, c, p, in.nspin).real()) / 2.0;
                            y = (in.qorb(l, t, c, p, 1).real() + in.qorb(l, t, c, p, in.nspin).real()) / 2.0;
                            avg = (vloc_[at(l, t, k, p, 1)] + vloc_[at(l, t, k, p, in.nspin)]) / 2.0;
                        } else if (in.lrwf == 2) {
                            x = in.eorb(l, t, c, p, s).real();
                            y = in.qorb(l, t, c, p, s).real();
                            avg = vloc_[at(l, t, k, p, s)];
                        }
                        double d = old;
                        if (above_shell) {
                            d = -(l + 1);
                        } else if (std::abs(y) > 1e-10) {
                            const int mqn = in.mqn(l, t, k, p);
                            double phi = in.phase(x / y - avg, l, t, s);
                            int n = static_cast<int>(phi);
                            if (n != mqn) {
                                phi = in.phase(in.chem, l, t, s);
                                n = static_cast<int>(phi);
                            }
                            if (n != mqn) {
                                d = l - 0.05;
                            } else {
                                d = std::tan(PI * (n + 0.5 - phi));
                                if (d > l) d = l - 0.05;
                                d = std::max(d, -10.0);
                                // An empty band above the Fermi level is
                                // linearised at its centre.  A moment without
                                // heads has no band of its own: its tails
                                // carry the neighbours' weight, which is
                                // occupied, and at the centre of the empty
                                // band (5 to 6 Ry for copper's f) the
                                // augmentation of those tails is poor.  It
                                // keeps the centre of its occupied weight.
                                if (p == 1 && !tail_only) {
                                    const int sn = in.nspin;
                                    bool above = false;
                                    if (in.lrwf == 1)
                                        above = (in.chem <= in.ec_kkr(l, t, k, 1) || in.chem <= in.ec_kkr(l, t, k, sn)) &&
                                                (in.p_kkr(l, t, k, 1) <= 0.3 || in.p_kkr(l, t, k, sn) <= 0.3);
                                    else if (in.lrwf == 2)
                                        above = in.ec_kkr(l, t, k, s) >= in.chem && in.p_kkr(l, t, k, s) <= 0.3;
                                    if (above) d = -(l + 1);
                                }
                            }
                        }
                        // A tail-only moment takes its D unmixed: started
                        // from the data file's -(l+1) and mixed with the
                        // density's factor it would relax over tens of
                        // iterations after the density has converged.
                        // Its linearisation hardly acts back on the
                        // density (its energy enters only through the
                        // tails' augmentation), so it needs no damping.
                        const double w = tail_only || above_shell ? 1.0 : e;
                        dnu = w * d + (1.0 - w) * old;
                        old = dnu;
                    }
                }
}

}  // namespace scfsetup
