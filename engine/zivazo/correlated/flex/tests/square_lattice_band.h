#pragma once
// Test and bench fixture of the FLEX sums: one s band on the square lattice
// with a k-independent interaction (see the comment of SquareLattice).

#include "cubic_mesh.h"
#include "flex/flx_flxtet.h"
#include "flex/ihi_file.h"
#include "flex/flx_sigmaq.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

namespace flex::fixture {

using cplx = std::complex<double>;
using susceptibility::ChiArrays;
using susceptibility::ChiChannels;

// One s band on the square lattice, e = -2t (cos 2 pi x + cos 2 pi y), the
// same on every one of `natom` s orbitals, on an n x n x 1 periodic mesh
// without symmetry reduction (one class, one star member): the FLEX sums
// over i and the chi frequencies then run over the whole zone.  The
// interaction is the same at every momentum transfer and is put into chi0q
// (Im W) directly, as the interaction look-up leaves it.  The joined-mesh
// moments of sigmaq cost much more than the other weights, so the large
// mesh runs as sigmai (the same imaginary part, see below).
constexpr double kT = 0.1, kEf = -0.16;
constexpr int kNchi = 8;

// The chi mesh -chi_top..chi_top and the FLEX mesh -flx_top..flx_top (or
// the given FLEX points); the joined mesh follows the set-up's rule: one
// even mesh when the two steps are equal, else a block per FLEX frequency.
struct BandMeshes {
    int nchi = kNchi, nflx = 4;
    double chi_top = 0.2, flx_top = 0.1;
    std::vector<double> flx_points;  // when given, the FLEX mesh instead
};

struct SquareLattice {
    int n, nspin, natom;
    BandMeshes bm;
    std::vector<double> wchi, wflx, wfsh;
    int ksumlist = 0;
    tetrahedra::BandPassMeshes meshes;
    tetrahedra::FineInCoarse geometry;
    std::vector<int> classes;
    std::vector<double> energies, moments;
    ChiChannels channels;
    CorrelatedOrbitals orbitals;
    ChiArrays chi;
    FlexArrays flex;
    SigmaqInput in;

    static std::vector<double> linear(double lo, double hi, int k) {
        std::vector<double> x;
        for (int i = 0; i <= k; ++i) x.push_back(lo + (hi - lo) * i / k);
        return x;
    }

    SquareLattice(int n_, int nspin_, int natom_, int tsigi = 0, BandMeshes bm_ = {})
        : n(n_), nspin(nspin_), natom(natom_), bm(bm_) {
        // By default the step 0.05 on both, -0.2..0.2 and -0.1..0.1: the
        // joined mesh is the even one over -0.3..0.3.
        wchi = linear(-bm.chi_top, bm.chi_top, bm.nchi);
        if (!bm.flx_points.empty()) bm.nflx = int(bm.flx_points.size()) - 1;
        wflx = bm.flx_points.empty() ? linear(-bm.flx_top, bm.flx_top, bm.nflx) : bm.flx_points;
        IhiSettings ihi;
        ihi.NOMGCHI = bm.nchi;
        ihi.NOMGFLX = bm.nflx;
        ihi.chi.omega = wchi;
        ihi.flx.omega = wflx;
        FlexTask task;
        task.TASK_CODE = TASK_FLEX;
        build_sum_mesh(ihi, task);
        wfsh = ihi.OMGSUM;
        ksumlist = ihi.KSUMLIST;
        meshes.coarse = tetrahedra::testing::box_grid({n, n, 1});
        meshes.fine = meshes.coarse;
        meshes.corners = tetrahedra::testing::diagonal_corners();
        meshes.lattice_constant = 2.0 * std::numbers::pi;
        geometry = tetrahedra::fine_in_coarse(meshes, "W=0", "FLX_FLXTET");
        classes.assign(meshes.coarse.map.size(), 1);
        const int np = meshes.coarse.points;
        for (int p = 1; p <= np; ++p) {
            const int q = p - 1;
            const double x = double(q % n) / n, y = double((q / n) % n) / n;
            const double e = -2.0 * kT * (std::cos(2 * std::numbers::pi * x) + std::cos(2 * std::numbers::pi * y));
            for (int s = 1; s <= nspin; ++s) energies.push_back(e);
        }
        moments.assign(size_t(13 * nspin), 0.0);
        for (int s = 0; s < nspin; ++s) moments[size_t(s)] = 1.0;

        susceptibility::CorrelatedShells cs;
        cs.nspin = nspin;
        for (int a = 1; a <= natom; ++a) {
            cs.lmaxb.push_back(0);
            cs.corrat.push_back(true);
            cs.corrl.push_back({true});
            orbitals.shells.push_back({a, 0});
        }
        channels = ChiChannels(cs);
        susceptibility::ChiDims cd;
        cd.natom = natom;
        cd.nspin = nspin;
        cd.nchi = channels.nchi();
        cd.nbas = 1;
        cd.nbw = 1;
        cd.nomgchi = bm.nchi;
        susceptibility::ChiFlags cf;
        cf.tchi0 = 1;
        cf.twint = 1;
        chi.CHI_ALLOCATE('A', cd, cf, nullptr);
        for (int a = 1; a <= natom; ++a)
            for (int s = 1; s <= nspin; ++s) coefficient(a, s) = chi.vecb2[chi.vecb_at(1, a, 1, s, s)] = 1.0;

        FlexDims d;
        d.nspin = nspin;
        d.ncorb = natom;
        d.nomgchi = bm.nchi;
        d.nomgflx = bm.nflx;
        d.nbs = nspin;
        d.nkpt = np;
        d.nfsh = int(wfsh.size()) - 1;
        d.tsigi = tsigi;
        flex.FLX_ALLOCATE('A', d, nullptr);

        FlexTetSettings s;
        s.efermi = kEf;
        s.nspin = nspin;
        s.nbas = 1;
        s.wchi = wchi;
        s.wflx = wflx;
        s.wfsh = wfsh;
        const FlexTetMesh m{meshes, geometry, classes, {energies, nspin}, {energies, nspin}};
        FLX_FLXTET(1, m, s, flex);

        in.channels = &channels;
        in.orbitals = &orbitals;
        in.kpntq = 1;
        in.enekpt = energies;
        in.moments = moments;
        in.efermi = kEf;
        in.wchi = wchi;
        in.wflx = wflx;
        in.wfsh = wfsh;
        in.ksumlist = ksumlist;
    }
    // The coefficient of the band (spin s) on orbital a at k' (the partner's stay 1).
    cplx& coefficient(int a, int s) { return chi.vecb1[chi.vecb_at(1, a, 1, s, s)]; }
    // The whole sum with Im W(nu_l) filled by `imw` at every term.
    void run(const std::function<void(int l, std::vector<cplx>& imw)>& imw) {
        flex.FLX_CLEARQ(1);
        for (int i = 1; i <= meshes.coarse.points; ++i)
            for (int l = 0; l <= bm.nchi; ++l) {
                std::fill(chi.chi0q.begin(), chi.chi0q.end(), cplx{});
                imw(l, chi.chi0q);
                FLX_SIGMAQ(i, l, in, chi, flex);
            }
    }
    // Im W = c nu on the (s1 s2)(s3 s4) channel pair of orbital 1.
    void run_linear(double c, int s1 = 1, int s2 = 1, int s3 = 1, int s4 = 1) {
        const size_t nchi = size_t(channels.nchi());
        const int P = channels(0, 0, 0, 1, s1, s2), Q = channels(0, 0, 0, 1, s3, s4);
        run([&](int l, std::vector<cplx>& w) { w[size_t(P - 1) + nchi * size_t(Q - 1)] = c * wchi[size_t(l)]; });
    }
    cplx sigma(int w, int s = 1, int c = 1, int cp = 1) { return flex.sig(c, cp, s, 1, w); }
};

}  // namespace flex::fixture
