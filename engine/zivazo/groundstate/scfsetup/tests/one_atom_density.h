#pragma once
// A run of one hydrogen-like atom (muffin-tin radius 0.5, PAR 5) whose sphere
// density has every component up to lmaxv allowed, with the density arrays
// the mixers work on.  The view points into the arrays, so the object stays
// where it was built.

#include "scfsetup/density_mixer.h"

#include "engine/testing/captured_output.h"

#include <vector>

namespace scfsetup::fixture {

struct OneAtomDensity {
    RadialMeshes mesh;
    AllowedComponents comp;
    std::vector<cplx> mt, pw;
    DensityView rho;

    // nplw: the last plane-wave index (-1: no plane waves); every sphere
    // value starts at mt0, every plane-wave coefficient at 0.
    OneAtomDensity(int nspin, int lmaxv, int nplw, cplx mt0) {
        zivazo::IniSettings ini;
        ini.nsort = 1;
        ini.nspin = nspin;
        ini.par = ini.par0 = 5.0;
        ini.sorts.resize(1);
        ini.sorts[0].znuc = 1.0;
        ini.sorts[0].lmaxv = lmaxv;
        const double smt[] = {0.5}, sasa[] = {0.5};
        engine::testing::CapturedOutput quiet;
        mesh = RADMESH(ini, smt, sasa);
        const int nlm = (lmaxv + 1) * (lmaxv + 1);
        comp.nlmtv = nlm;
        comp.LMSYM.assign(static_cast<std::size_t>(nlm), 1);
        for (int k = 1; k <= nlm; ++k) comp.LMIND.push_back(k);
        comp.NLMC_AT = {nlm};
        comp.NLMC = nlm;
        rho.nradmax = mesh.NRADMAX;
        rho.nlmc = nlm;
        rho.natom = 1;
        rho.nspin = nspin;
        rho.norbs = 1;
        rho.nplw = nplw;
        mt.assign(static_cast<std::size_t>((mesh.NRADMAX + 1) * nlm * nspin), mt0);
        pw.assign(static_cast<std::size_t>((nplw + 1) * nspin), cplx{});
        rho.rho_mt = mt;
        rho.rho_pw = pw;
    }
    OneAtomDensity(const OneAtomDensity&) = delete;
    OneAtomDensity& operator=(const OneAtomDensity&) = delete;
};

}  // namespace scfsetup::fixture
