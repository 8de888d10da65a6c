#include "qmc_fits/hopping_bath.h"

#include "engine/run_stop.h"
#include "harmonics/local_rotation.h"
#include "harmonics/transform.h"
#include "lattice/clusters.h"
#include "settings/hop_model.h"
#include "settings/hop_output.h"
#include "settings/ini_settings.h"

#include <array>
#include <cmath>

namespace qmc_fits {

namespace {

std::size_t z(int i) { return static_cast<std::size_t>(i); }

// The input frame of a tight-binding state: its orbital and spinor rotations.
struct Frame {
    std::vector<cplx> rotl;
    std::array<cplx, 4> usp{};
};

Frame input_frame(const zivazo::HopModel& m, int l, int atom) {
    Frame f;
    zivazo::shell_frames(m, l, atom, false, f.rotl, f.usp);
    return f;
}

// The hopping block between shell l1 of `atom` (rows) and shell l2 of its
// environment site `ienv` (columns), both spins.  A spin-unpolarised model
// stores spin up only: spin down repeats it.  The block is carried out of
// both input frames and converted to the harmonics codes of its two sides.
zivazo::SpinBlock block_in_frames(const zivazo::HopModel& m, int l1, int l2, int atom, int ienv, const Frame& f1,
                                  const Frame& f2, int code1, int code2) {
    const hopping::HoppingArrays& h = m.hop;
    zivazo::SpinBlock b = zivazo::gather_block(h, h.hoppings, l1, l2, atom, ienv, false);
    if (h.nspin != 2)
        for (int m1 = -l1; m1 <= l1; ++m1)
            for (int m2 = -l2; m2 <= l2; ++m2) b(2, m1, 2, m2) = b(1, m1, 1, m2);
    std::vector<cplx> rotated(b.v.size());
    harmonics::LIB_LLBLKROT1(rotated, b.v, l1, l2, f1.rotl, f2.rotl, f1.usp, f2.usp, 2, 2);
    b.v = std::move(rotated);
    harmonics::LIB_TRANSCUB(2 * (2 * l1 + 1), code1, 2 * (2 * l2 + 1), code2, b.v);
    return b;
}

// One bath spin-orbital: orbital m of shell lb at environment site k, spin s.
struct BathOrbital {
    int k = 0, lb = 0, m = 0, s = 1;
};

}  // namespace

HoppingBath HYBLEV(int l, int atom, int crdsys, const HoppingModelInputs& model, const std::function<void()>& check_abort) {
    if (check_abort) check_abort();
    const zivazo::HopModel& m = *model.hop;
    const zivazo::IniSettings& ini = *model.ini;
    const lattice::ClusterTables& env = *model.env;
    const int N = 4 * l + 2, yharm = m.yharm;
    const auto sort_of = [&](int a) -> const zivazo::SortSettings& { return ini.sorts[z(ini.is[z(a - 1)] - 1)]; };
    const auto in_basis = [&](int lb, int a) { return lb <= sort_of(a).lmaxb && m.inbasis(lb, a) != 0; };
    const int nenv = env.NENV[z(atom - 1)];
    const auto site_atom = [&](int k) { return env.IATENV[z(atom - 1)][z(k)]; };
    if (!in_basis(l, atom))
        engine::TERMINATE("<HYBLEV>:: shell l = " + std::to_string(l) + " of atom " + std::to_string(atom) +
                          " is not in the tight-binding basis of the HOPFILE " + model.path + " (section tbas)");

    // The bath in its running order, spin up first.
    std::vector<BathOrbital> bath;
    for (int s = 1; s <= 2; ++s)
        for (int k = 1; k <= nenv; ++k)
            for (int lb = 0; lb <= sort_of(site_atom(k)).lmaxb; ++lb)
                if (in_basis(lb, site_atom(k)))
                    for (int mb = -lb; mb <= lb; ++mb) bath.push_back({k, lb, mb, s});
    const int nbh = static_cast<int>(bath.size()) / 2;

    // The shell's on-site block in the shell's system.
    const Frame shell = input_frame(m, l, atom);
    HoppingBath r;
    r.implev = block_in_frames(m, l, l, atom, 0, shell, shell, crdsys, crdsys).v;

    // Per site and basis shell: the hoppings from the shell (shell side in
    // its system, bath side in the file's harmonics) and the site's on-site
    // block of that shell in the file's harmonics.
    struct SiteShell {
        zivazo::SpinBlock v, e;
    };
    std::vector<std::vector<SiteShell>> blocks(z(nenv + 1));
    for (int k = 1; k <= nenv; ++k) {
        const int j = site_atom(k);
        for (int lb = 0; lb <= sort_of(j).lmaxb; ++lb) {
            if (!in_basis(lb, j)) {
                blocks[z(k)].push_back({zivazo::SpinBlock(l, lb), zivazo::SpinBlock(lb, lb)});
                continue;
            }
            const Frame site = input_frame(m, lb, j);
            blocks[z(k)].push_back({block_in_frames(m, l, lb, atom, k, shell, site, crdsys, yharm),
                                    block_in_frames(m, lb, lb, j, 0, site, site, yharm, yharm)});
        }
    }
    const auto column = [&](const BathOrbital& b, int row) -> cplx {
        zivazo::SpinBlock& v = blocks[z(b.k)][z(b.lb)].v;
        const int s1 = row < 2 * l + 1 ? 1 : 2, m1 = row % (2 * l + 1) - l;
        return v(s1, m1, b.s, b.m);
    };

    // Retained: the orbitals the shell couples to.
    std::vector<int> ihyb(bath.size(), 0);
    for (std::size_t q = 0; q < bath.size(); ++q) {
        double sum = 0.0;
        for (int row = 0; row < N; ++row) sum += std::abs(column(bath[q], row));
        if (sum <= 1e-10) continue;
        ihyb[q] = -1;
        if (q < z(nbh)) ++r.nhyb_up;
        else ++r.nhyb_dn;
    }
    if (r.nhyb_up != r.nhyb_dn)
        engine::TERMINATE("<HYBLEV>: Nhyb_up.ne.Nhyb_dn (HOPFILE " + model.path + ": " + std::to_string(r.nhyb_up) +
                          " spin-up and " + std::to_string(r.nhyb_dn) + " spin-down bath orbitals couple to shell l = " +
                          std::to_string(l) + " of atom " + std::to_string(atom) + ")");
    r.nbath = 2 * r.nhyb_up;
    int p = 0;
    r.vhyb.assign(z(N) * z(r.nbath), cplx(0.0));
    for (std::size_t q = 0; q < bath.size(); ++q) {
        if (ihyb[q] == 0) continue;
        ihyb[q] = ++p;
        r.blab.push_back(sort_of(site_atom(bath[q].k)).name);
        for (int row = 0; row < N; ++row) r.vhyb[z(row) + z(N) * z(p - 1)] = column(bath[q], row);
    }
    if (p != r.nbath) engine::TERMINATE("<HYBLEB>:: Error in NHYBMIN");

    // The bath levels: blocks within one shell of one site only.
    r.ebat.assign(z(r.nbath) * z(r.nbath), cplx(0.0));
    for (std::size_t a = 0; a < bath.size(); ++a)
        for (std::size_t b = 0; b < bath.size(); ++b) {
            const BathOrbital &x = bath[a], &y = bath[b];
            if (ihyb[a] == 0 || ihyb[b] == 0 || x.k != y.k || x.lb != y.lb) continue;
            r.e(ihyb[a], ihyb[b]) = blocks[z(x.k)][z(x.lb)].e(x.s, x.m, y.s, y.m);
        }
    return r;
}

}  // namespace qmc_fits
