#include "bandmode/setup_density.h"

#include "density/valence_renorm.h"
#include "engine/run_stop.h"
#include "keyinput/records.h"
#include "lattice/starting_density.h"
#include "scfsetup/atomic_data.h"
#include "scfsetup/interstitial_start.h"
#include "scfsetup/step_function.h"
#include "scfsetup/structure_match.h"
#include "supercond/deep_heads.h"

#include <algorithm>
#include <array>
#include <complex>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace bandmode {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// A 3 x 3 matrix column by column: column c is row c of `rows` (or the
// transpose of `m` when `transpose` is set).
std::array<double, 9> by_columns(const zivazo::Mat3& m, bool transpose) {
    std::array<double, 9> out{};
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 3; ++k) out[at(k + 3 * c)] = transpose ? m[at(k)][at(c)] : m[at(c)][at(k)];
    return out;
}

std::vector<double> flat(const std::vector<zivazo::Vec3>& v) {
    std::vector<double> out;
    for (const auto& p : v) out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::string label10(std::string name) {
    name.resize(10, ' ');
    return name;
}

scfsetup::CurrentStructure current_structure(const BandModeRun& d) {
    const auto& ini = d.ini;
    scfsetup::CurrentStructure cur;
    cur.natom = ini.natom;
    cur.nsort = ini.nsort;
    cur.nspin = ini.nspin;
    cur.norbs = ini.norbs;
    cur.is = ini.is;
    for (std::size_t s = 0; s < ini.sorts.size(); ++s) {
        cur.znuc.push_back(ini.sorts[s].znuc);
        cur.smt.push_back(d.radii.SMT[s]);
        cur.axmag.insert(cur.axmag.end(), ini.sorts[s].axmag.begin(), ini.sorts[s].axmag.end());
        cur.name.push_back(label10(ini.sorts[s].name));
    }
    cur.par = ini.par;
    cur.a = by_columns(d.str.rbas, false);
    cur.strain_inv = by_columns(d.str.strninv, true);
    cur.tau0 = flat(d.str.basis);
    return cur;
}

scfsetup::CurrentGrids current_grids(const BandModeRun& d) {
    scfsetup::CurrentGrids g;
    g.meshes = &d.meshes;
    g.components = &d.components;
    for (const auto& s : d.ini.sorts) g.lmaxv.push_back(s.lmaxv);
    g.nfft = d.fft.NFFTG;
    g.gplw = d.plw.GPLW;
    g.b = by_columns(d.str.rlat, false);
    g.strain = by_columns(d.str.strn, true);
    g.btoa = d.str.btoa;
    g.ctoa = d.str.ctoa;
    g.tau = flat(d.str.atpos);
    return g;
}

// Panel 1 of the valence tables.
scfsetup::LinearisationTable linearisation(const zivazo::IniSettings& ini) {
    scfsetup::LinearisationTable lin;
    const auto& v = ini.valence;
    lin.lmax = v.lmax_l;
    lin.nsort = ini.nsort;
    lin.nkap = ini.nkap.empty() ? 1 : ini.nkap[0];
    lin.nspin = ini.nspin;
    for (const auto& s : ini.sorts) {
        lin.lmaxt.push_back(s.lmaxt);
        lin.lmaxb.push_back(s.lmaxb);
    }
    const std::size_t n3 = at((lin.lmax + 1) * lin.nsort * lin.nkap);
    lin.mnu.assign(n3, 0);
    lin.mqn.assign(n3, 0);
    lin.enu.assign(n3 * at(lin.nspin), 0.0);
    lin.dnu.assign(n3 * at(lin.nspin), 0.0);
    for (int k = 0; k < lin.nkap; ++k)
        for (int s = 0; s < lin.nsort; ++s)
            for (int l = 0; l <= lin.lmax; ++l) {
                lin.mnu[lin.at(l, s, k)] = v.mnu(l, s, k, 0);
                lin.mqn[lin.at(l, s, k)] = v.mqn(l, s, k, 0);
                for (int sp = 0; sp < lin.nspin; ++sp) {
                    lin.enu[lin.at(l, s, k, sp)] = v.enu(l, s, k, 0, sp);
                    lin.dnu[lin.at(l, s, k, sp)] = v.dnu(l, s, k, 0, sp);
                }
            }
    return lin;
}

void store_linearisation(const scfsetup::LinearisationTable& lin, zivazo::IniSettings& ini) {
    for (int k = 0; k < lin.nkap; ++k)
        for (int s = 0; s < lin.nsort; ++s)
            for (int l = 0; l <= lin.lmax; ++l)
                for (int sp = 0; sp < lin.nspin; ++sp) {
                    ini.valence.enu(l, s, k, 0, sp) = lin.enu[lin.at(l, s, k, sp)];
                    ini.valence.dnu(l, s, k, 0, sp) = lin.dnu[lin.at(l, s, k, sp)];
                }
}

lattice::StartingDensityInput free_atom_input(const BandModeRun& d) {
    const auto& ini = d.ini;
    lattice::StartingDensityInput in;
    in.PAR = ini.par;
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) in.A[at(i)][at(k)] = d.str.rbas[at(i)][at(k)];
    for (const auto& p : d.str.atpos) in.TAU.push_back({p[0], p[1], p[2]});
    in.IS = ini.is;
    in.NSPIN = ini.nspin;
    for (int s = 0; s < ini.nsort; ++s) {
        const auto& sort = ini.sorts[at(s)];
        lattice::DensitySort so;
        so.ZNUC = sort.znuc;
        so.SMT = d.radii.SMT[at(s)];
        so.SASA = d.radii.SASA[at(s)];
        so.LMAXV = sort.lmaxv;
        so.label = label10(sort.name);
        const auto r = d.meshes.radii(s);
        so.R.assign(r.begin(), r.end());
        for (std::size_t i = 0; i < so.R.size(); ++i) so.DRDX.push_back(d.meshes.drdx(static_cast<int>(i), s));
        so.RSTEP = d.meshes.HRAD[at(s)];
        in.sorts.push_back(std::move(so));
    }
    for (int a = 0; a < ini.natom; ++a) {
        std::vector<int> index(at(d.components.nlmtv), 0);
        for (int lm = 1; lm <= d.components.nlmtv; ++lm) index[at(lm - 1)] = d.components.lmind(lm, a);
        in.LMINDEX.push_back(std::move(index));
    }
    return in;
}

// The interstitial part of the free-atom start: the pseudo-density on the
// plane waves and its charge, the integral of that density over the cell
// outside the spheres.
double interstitial_start(const BandModeRun& d, const std::vector<std::vector<double>>& rhoat,
                          scfsetup::StartingDensity& made) {
    scfsetup::InterstitialStartInput in;
    in.nspin = d.ini.nspin;
    in.is = d.ini.is;
    for (const auto& p : d.str.atpos) in.tau.push_back({p[0], p[1], p[2]});
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) {
            in.a[at(i)][at(k)] = d.str.rbas[at(i)][at(k)];
            in.b[at(i)][at(k)] = d.str.rlat[at(i)][at(k)];
        }
    in.par = d.ini.par;
    in.smt = d.radii.SMT;
    in.rhoat = rhoat;
    scfsetup::MAKESCF_INT(in, scfsetup::MAKESMT_ATMESH(), d.fft, d.plw, made.rho);

    scfsetup::SphereSet spheres;
    spheres.par = d.ini.par;
    spheres.vcell = d.str.volume;
    spheres.tau = in.tau;
    for (int a = 0; a < d.ini.natom; ++a) spheres.smt.push_back(d.radii.SMT[at(d.ini.sort_of(a))]);
    density::StepPhases phases;
    const std::vector<std::complex<double>>& theta = phases.of(spheres, d.plw.GPLW, d.plw.NPLW);
    double q = 0.0;
    for (int g = 0; g <= d.plw.NPLW; ++g) q += (made.rho.RHO_PW(g, 0, 0) * theta[at(g)]).real();
    return q * d.ini.nspin;
}

}  // namespace

namespace {

// The older engine writes its density files without the version line.
density::DensityLayout density_layout(const BandModeRun& d) {
    return d.older_density_layout ? density::DensityLayout::older : density::DensityLayout::version2;
}

// Spinor orbitals on each spin's own radial functions (radpot = Relax) take
// those of spin up and down along z.  A moment or a field turned off z then
// meets a basis that holds the spin along z: without spin-orbit coupling the
// energy depends on the direction, and a turned moment is pulled back toward
// z (bcc Fe on 12^3: 1.1 mRy lower along z than turned, and a uniform field
// that turns the moment freely on the spin-averaged functions turns it by 14
// degrees, a gap of 28 meV at q = 0).  A density that is not self-consistent
// runs a frozen potential as Relax, so the value taken is the final one.
void require_spin_radials_along_z(const zivazo::IniSettings& ini) {
    if (ini.norbs != 2 || ini.radpot != 2) return;
    auto off_z = [](const std::array<double, 3>& a) { return !zivazo::along_z(a, true); };
    auto axis = [](const std::array<double, 3>& a) {
        char t[80];
        std::snprintf(t, sizeof t, "%.6g,%.6g,%.6g", a[0], a[1], a[2]);
        return std::string(t);
    };
    for (const auto& s : ini.sorts) {
        const bool moment = off_z(s.axmag), field = s.bext != 0.0 && off_z(s.axext);
        if (!moment && !field) continue;
        engine::TERMINATE("<SETUP>:: INIFILE " + zivazo::trimmed(ini.ini_name) + ", sort " + zivazo::trimmed(s.name) +
                          ": " + (moment ? "axmag along (" + axis(s.axmag) : "axext along (" + axis(s.axext)) +
                          ") turns the spin off the z axis with spinor orbitals (norbs = 2) and radpot = Relax (or "
                          "Froze on a density that is not self-consistent): each spin's own radial functions are "
                          "those of spin up and down along z and pull a turned moment back to z, so the energy would "
                          "depend on the direction without spin-orbit coupling; give radpot = RelaxP, the radial "
                          "functions of the spin-averaged potential for both spins.");
    }
}

}  // namespace

void make_starting_density(zivazo::RunState& run, BandModeRun& d) {
    auto& ini = d.ini;
    const auto cur = current_structure(d);
    const auto grids = current_grids(d);
    d.lin = linearisation(ini);

    scfsetup::StartingDensity made;
    scfsetup::allocate_starting_density(made, d.meshes.NRADMAX, std::max(d.components.NLMC, 1), ini.natom, ini.nsort,
                                        ini.nspin, ini.norbs, d.plw.NPLW);
    lattice::MakeScfInput in;
    in.METHOD = ini.method;
    in.inpinfo = run.INPINFO;
    in.project = d.files.path("scs").substr(0, d.files.path("scs").size() - 4);
    in.atomic_prefix = run.files.DEN_PREFIX;
    in.LRWF = ini.radpot;
    in.density = free_atom_input(d);
    in.density.memory = &run.files.memory;
    in.interstitial = [&](const std::vector<std::vector<double>>& rhoat) { return interstitial_start(d, rhoat, made); };
    in.scale_interstitial = [&](double t) {
        for (auto& v : made.rho.RHO_PW.data()) v *= t;
    };
    in.write = [&](const std::filesystem::path& path, const lattice::SphereDensity& sphere) {
        for (int a = 0; a < ini.natom; ++a)
            for (std::size_t k = 0; k < sphere.RHOMT[at(a)].size(); ++k)
                for (std::size_t i = 0; i < sphere.RHOMT[at(a)][k].size(); ++i)
                    for (int s = 0; s < ini.nspin; ++s)
                        made.rho.RHO_MT(static_cast<int>(i), static_cast<int>(k), a, s, 0) = sphere.RHOMT[at(a)][k][i];
        made.chem = ini.chem;
        density::write_density_file(path.string(), scfsetup::density_content(cur, grids, d.lin, made), density_layout(d));
    };
    const auto res = lattice::MAKESCF(std::move(in));
    ini.radpot = res.LRWF;
    if (ini.method == 3 || ini.method == 4) return;

    scfsetup::ReadScfSettings set;
    set.method = ini.method;
    set.kfrm = ini.kfrm;
    for (const auto& s : ini.sorts) {
        set.ispl.push_back(s.ispl);
        set.split.push_back(s.split);
    }
    set.lrwf = ini.radpot;
    set.chem = ini.chem;
    set.scs_use = d.files.status("scs") == 1 ? 1 : 0;
    set.scffile = res.SCFFILE_PATH.string();
    set.density_file = d.files.path("scf");
    set.response_start = d.response_start;
    set.layout = density_layout(d);
    set.same_layout_by_identity = d.stored_atoms_by_identity;
    d.start = scfsetup::READSCF(set, cur, grids, d.lin);
    // Only the values the stored density decides go back into the settings.
    store_linearisation(d.lin, ini);
    ini.radpot = set.lrwf;
    require_spin_radials_along_z(ini);
    ini.chem = set.chem;
    for (std::size_t s = 0; s < ini.sorts.size(); ++s) ini.sorts[s].split = set.split[s];
    // A phonon or magnon run warns about a filled head shell far below the
    // atom's top level here, once the stored density is taken.  The error of
    // such a head was measured in lead's phonons, so the ground-state run
    // alone is not warned.
    if (d.response_start) supercond::warn_deep_filled_heads(ini);
}

density::DensityFileContent run_density_frame(const BandModeRun& d) {
    return scfsetup::density_content(current_structure(d), current_grids(d), d.lin, d.start);
}

}  // namespace bandmode
