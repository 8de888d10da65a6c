/*
 * Copies the run's settings and starting values into the tables that the parameter stage works
 * with, where l, sort, tail energy, panel and spin all count from zero. orbital_setup_from gathers
 * the sorts and their largest cut-offs first, because allocate_tables takes its dimensions from
 * them, and then fills the tables. Screening constants and start energies are written later into
 * tables of those same dimensions, each copy limited to the l range its source holds.
 */
#include "potpar/stage_input.h"

#include "potpar/parameter_arrays.h"
#include "settings/ini_settings.h"

#include <algorithm>
#include <cmath>

namespace potpar {

// Turns the coefficient of the constant harmonic into the spherical average by multiplying with
// Y00 = 1/sqrt(4π) ≈ 0.2821; a coefficient of 3.5449 becomes about 1. The imaginary part is
// dropped.
std::vector<double> spherical_rv(std::span<const cplx> component1) {
    const double y00 = 1.0 / std::sqrt(4.0 * std::acos(-1.0));
    std::vector<double> rv(component1.size());
    for (std::size_t i = 0; i < rv.size(); ++i) rv[i] = component1[i].real() * y00;
    return rv;
}

// Discards earlier contents. The radial range is 0 to nrad, hence nrad + 1 points, and the
// harmonic map starts at −1 throughout, an index no stored harmonic can have. For lmaxv = 4 the
// map has 25 entries.
void AtomPotential::allocate(int nrad_, int nharm_, int nspin_, int nblock_, int lmaxv) {
    nrad = nrad_, nharm = nharm_, nspin = nspin_, nblock = nblock_;
    harmonic_of.assign(static_cast<std::size_t>((lmaxv + 1) * (lmaxv + 1)), -1);
    v.assign(static_cast<std::size_t>((nrad + 1) * nharm * nspin * nblock), cplx{});
}

// Needs the sorts, lmaxtmax, nkapmax and npan to be set already.
void OrbitalSetup::allocate_tables() {
    const int ns = nsort();
    const std::array<int, 4> orb{lmaxtmax + 1, ns, nkapmax, npan};
    mnu.resize(orb);
    mqn.resize(orb);
    orbclass.resize(orb);
    sbasis.resize(orb);
    sortpan.resize({ns, npan});
    // One l more than the orbital tables: the screening constants run to lmaxtmax + 1 inclusive.
    alpha.resize({lmaxtmax + 2, ns, nkapmax, npan});
    alphadot.resize({lmaxtmax + 2, ns, nkapmax, npan});
    // Sized only if still empty, so tail energies and counts copied in beforehand survive.
    if (ek.empty()) ek.resize({nkapmax, npan});
    if (nkap.empty()) nkap.assign(static_cast<std::size_t>(npan), 0);
}

void set_screening_constants(OrbitalSetup& s, const lattice::ScreeningConstants& c) {
    // Entries outside the range shared with the source remain zero.
    s.alpha.fill(cplx{});
    s.alphadot.fill(cplx{});
    // Inclusive upper bound. With lmaxtmax = 3 and c.lmx = 2 it is 3, so the row l = 4 stays zero.
    const int lx = std::min(s.lmaxtmax + 1, c.lmx + 1);
    const int ns = std::min(s.nsort(), c.nsort);
    for (int p = 0; p < std::min(s.npan, c.npan); ++p)
        for (int k = 0; k < std::min({s.nkapmax, c.nkap, s.nkap.at(static_cast<std::size_t>(p))}); ++k)
            for (int t = 0; t < ns; ++t)
                for (int l = 0; l <= lx; ++l) {
                    // The source counts sorts, tail energies and panels from one, but l from zero.
                    s.alpha(l, t, k, p) = c.alpha(l, t + 1, k + 1, p + 1);
                    s.alphadot(l, t, k, p) = c.alphadot(l, t + 1, k + 1, p + 1);
                }
}

OrbitalSetup orbital_setup_from(const zivazo::IniSettings& ini, double avw) {
    OrbitalSetup s;
    s.nspin = ini.nspin;
    s.norbs = ini.norbs;
    s.locpro = ini.locpro;
    s.ovrmat = ini.ovrmat;
    s.lmto = ini.lmto;
    s.method = ini.method;
    for (int a = 0; a < ini.natom; ++a) s.atom_sort.push_back(ini.sort_of(a));
    s.npan = ini.npanel;
    // The first panel's count sets the tail-energy dimension of the tables for all panels.
    s.nkapmax = ini.nkap.empty() ? 0 : ini.nkap[0];
    s.alat = ini.par;
    s.avw = avw;
    s.nkap = ini.nkap;
    s.ek = ini.ek;
    s.lmaxtmax = 0;
    s.lmaxbmax = 0;
    for (const auto& so : ini.sorts) {
        s.sorts.push_back({so.lmaxb, so.lmaxt, so.lrtv, so.sasa, so.atoms, so.znuc, so.lsco, so.lmaxv});
        // The potential's cut-off counts as well: lmaxt = 3 with lmaxv = 6 makes the tables reach
        // l = 6.
        s.lmaxtmax = std::max({s.lmaxtmax, so.lmaxt, so.lmaxv});
        s.lmaxbmax = std::max(s.lmaxbmax, so.lmaxb);
    }
    // Must follow the loop over sorts, which supplies the dimensions, and the copies of nkap and
    // ek, which would otherwise be allocated empty.
    s.allocate_tables();
    const auto& v = ini.valence;
    // An empty valence table gives 0, so the l loop below copies nothing.
    const int lext = std::min(s.lmaxtmax + 1, v.mqn.empty() ? 0 : v.mqn.extent(0));
    for (int pan = 0; pan < s.npan; ++pan)
        for (int k = 0; k < s.nkapmax; ++k)
            for (int sort = 0; sort < s.nsort(); ++sort) {
                for (int l = 0; l < lext; ++l) {
                    s.mnu(l, sort, k, pan) = v.mnu(l, sort, k, pan);
                    s.mqn(l, sort, k, pan) = v.mqn(l, sort, k, pan);
                    s.sbasis(l, sort, k, pan) = ini.orbitals.bassrt.empty() ? 0 : ini.orbitals.bassrt(l, sort, k, pan) != 0;
                    s.orbclass(l, sort, k, pan) = ini.orbitals.linclass.empty() ? 0 : ini.orbitals.linclass(l, sort, k, pan);
                }
                // This table has no tail-energy index, so one copy per sort and panel is enough.
                if (k == 0 && !ini.orbitals.srtpan.empty()) s.sortpan(sort, pan) = ini.orbitals.srtpan(sort, pan);
            }
    // Without a per-atom list, atom_basis stays empty.
    if (!ini.orbitals.basatm.empty()) {
        s.atom_basis.resize({s.lmaxtmax + 1, s.natom(), s.nkapmax, s.npan});
        const int lb = std::min(s.lmaxtmax + 1, ini.orbitals.basatm.extent(0));
        for (int pan = 0; pan < s.npan; ++pan)
            for (int k = 0; k < s.nkapmax; ++k)
                for (int a = 0; a < s.natom(); ++a)
                    for (int l = 0; l < lb; ++l) s.atom_basis(l, a, k, pan) = ini.orbitals.basatm(l, a, k, pan) != 0;
    }
    return s;
}

void ensure_orbital_tables(ParameterArrays& a, const OrbitalSetup& s) {
    const std::array<int, 5> orb{s.lmaxtmax + 1, s.nsort(), s.nkapmax, s.npan, s.nspin};
    for (auto* g : {&a.ENU, &a.DNU, &a.PNU, &a.DHLOG, &a.CNU, &a.WNU, &a.ELNU}) grow_grid(*g, orb);
}

// Only enu's l extent is checked, so dnu must cover the same range. An empty enu sizes the arrays
// but leaves their values alone.
void set_start_energies(ParameterArrays& a, const OrbitalSetup& s, const Grid<double, 5>& enu,
                        const Grid<double, 5>& dnu) {
    ensure_orbital_tables(a, s);
    const int lext = std::min(s.lmaxtmax + 1, enu.empty() ? 0 : enu.extent(0));
    for (int spin = 0; spin < s.nspin; ++spin)
        for (int pan = 0; pan < s.npan; ++pan)
            for (int k = 0; k < s.nkapmax; ++k)
                for (int sort = 0; sort < s.nsort(); ++sort)
                    for (int l = 0; l < lext; ++l) {
                        a.ENU(l, sort, k, pan, spin) = enu(l, sort, k, pan, spin);
                        a.DNU(l, sort, k, pan, spin) = dnu(l, sort, k, pan, spin);
                    }
}

}  // namespace potpar
