// Time per k-point of the band-pass steps of one panel, for the basis of the
// fcc Cu example (one atom, s, p and d heads with two tail energies, tails to
// l = 4) and of an 8-atom fcc supercell of it, with the shares of set-up,
// eigen-solve (with the band coefficients) and band sums.
//
// The Hamiltonian, overlap and structure constants are random stand-ins of
// the right shape and conditioning: the k-point steps that build them belong
// to the potential-parameter stage.  The timings therefore cover this
// subsystem's own work per k-point.
#include "bands/band_scratch.h"
#include "bands/lmto_bands.h"
#include "bands/one_centre_sums.h"

#include "engine/run_stop.h"

#include <cblas.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <sstream>

namespace {

using bands::cplx;
using Clock = std::chrono::steady_clock;

struct Timing {
    double setup = 0, solve = 0, sums = 0;
};

Timing run(int natom, int nk) {
    const int lmaxb = 2, lmaxt = 4, nkap = 2, nspin = 1;
    const int per_atom = nkap * (lmaxb + 1) * (lmaxb + 1);
    const int nband = natom * per_atom;
    bands::BandArrayCounts c;
    c.natom = natom;
    c.nsort = 1;
    c.nspin = nspin;
    c.lmaxb = {lmaxb};
    c.lmaxt = {lmaxt};
    c.lmaxv = {lmaxt};
    c.nkap = nkap;
    c.nband = {nband};
    c.nboff = {0};
    c.nkpt = c.nkptw = nk;
    bands::BandPassArrays a(c);
    a.BND_ALLOCATE('A', 1);
    bands::PanelBasis basis;
    basis.resize(natom, nkap, nspin, lmaxb);
    basis.is.assign(static_cast<std::size_t>(natom), 1);
    basis.lmaxb = {lmaxb};
    basis.lmaxt = {lmaxt};
    int row = 0;
    for (int at = 1; at <= natom; ++at)
        for (int k = 1; k <= nkap; ++k)
            for (int l = 0; l <= lmaxb; ++l) {
                basis.set_basis(l, at, k, true);
                for (int lm = l * l + 1; lm <= (l + 1) * (l + 1); ++lm) basis.row(lm, at, k, 1) = ++row;
            }
    bands::LmtbndSettings ls;
    ls.nk = {nk};
    ls.nkw = {nk};
    ls.ibot = {nband / 2};
    ls.itop = {nband};
    bands::LmtBandSolver solver(ls);

    const auto dir = std::filesystem::temp_directory_path() / ("band_pass_bench_" + std::to_string(natom));
    std::filesystem::create_directories(dir);
    bands::ScratchLayout layout;
    layout.natom = natom;
    layout.nband = {nband};
    layout.is = basis.is;
    layout.lmaxb = {lmaxb};
    layout.lmaxt = {lmaxt};
    layout.nkap = nkap;
    bands::BandScratchFiles scratch(layout, dir / "den", dir / "pw", dir / "frc");
    scratch.BND_NULFILES(1, 0, a);
    bands::OneCentreSettings os;
    os.ibot = ls.ibot;
    os.itop = ls.itop;
    os.wkpt = {std::vector<double>(static_cast<std::size_t>(nk), 2.0 / nk)};
    const bands::OneCentreInputs oin{&os, &basis, &scratch, nullptr, nullptr, {}};

    std::mt19937 g(1);
    std::uniform_real_distribution<double> u(-1, 1);
    Timing t;
    for (int ik = 1; ik <= nk; ++ik) {
        auto t0 = Clock::now();
        for (int col = 1; col <= nband; ++col)
            for (int r = 1; r <= col; ++r) {
                const cplx h = r == col ? cplx(u(g) * 3, 0) : cplx(u(g), u(g)) * 0.3;
                const cplx o = r == col ? cplx(2.0, 0) : cplx(u(g), u(g)) * (0.5 / nband);
                a.HMAT(r, col) = h;
                a.HMAT(col, r) = std::conj(h);
                a.OMAT(r, col) = o;
                a.OMAT(col, r) = std::conj(o);
            }
        for (cplx& s : a.SKV.data) s = cplx(u(g), u(g)) * 0.1;
        auto t1 = Clock::now();
        solver.BND_LMTBND(ik, 1, 0, a, basis);
        auto t2 = Clock::now();
        bands::LMTBND(ik, 1, 0, a, oin);
        auto t3 = Clock::now();
        t.setup += std::chrono::duration<double>(t1 - t0).count();
        t.solve += std::chrono::duration<double>(t2 - t1).count();
        t.sums += std::chrono::duration<double>(t3 - t2).count();
    }
    std::filesystem::remove_all(dir);
    t.setup /= nk;
    t.solve /= nk;
    t.sums /= nk;
    return t;
}

void report(const char* name, int natom, int nk) {
    const Timing t = run(natom, nk);
    const double total = t.setup + t.solve + t.sums;
    std::printf("%-28s basis %4d  %9.3f ms/k  set-up %5.1f%%  eigen-solve %5.1f%%  band sums %5.1f%%\n", name,
                natom * 18, 1e3 * total, 100 * t.setup / total, 100 * t.solve / total, 100 * t.sums / total);
}

}  // namespace

int main() {
    // The engine runs on one thread; a threaded BLAS would only add its
    // start-up cost to the small products of one k-point.
    openblas_set_num_threads(1);
    std::ostringstream log;  // the warnings of the stand-in matrices are not timed output
    engine::set_output(&log);
    try {
        report("fcc Cu (1 atom)", 1, 200);
        report("fcc Cu supercell (8 atoms)", 8, 40);
    } catch (const engine::RunStop& stop) {
        engine::set_output(nullptr);
        std::printf("stopped: %s\n", stop.message().c_str());
        return 1;
    }
    engine::set_output(nullptr);
    return 0;
}
