/*
 * Numbers the angular components that are allowed at each atom, and allocates, clears and releases
 * the density and potential arrays whose component dimension follows from that numbering. The
 * allocate functions first check the layout against the component table, then allocate the fields
 * that do not exist yet, charge the memory book, and last reset the used entries, so fields that
 * are already allocated keep their storage but lose their values. The release functions work out
 * the booked amount from the field sizes and therefore do so before they free anything.
 */
#include "density/representation.h"

#include "engine/run_stop.h"

#include <algorithm>
#include <string>

namespace density {

// C++ keeps the sign of l in l % 4, so 4 is added and the remainder taken again to bring negative
// powers into 0 to 3. For l = -1 this gives -1 + 4 = 3 and the result -i, which is 1/i. The values
// are exact, with no rounding from a complex power.
cplx i_power(int l) {
    switch (((l % 4) + 4) % 4) {
        case 0: return {1.0, 0.0};
        case 1: return {0.0, 1.0};
        case 2: return {-1.0, 0.0};
        default: return {0.0, -1.0};
    }
}

// The columns of all atoms have the length that belongs to the largest lmax, so lmax must be final
// before nlm() is used. With lmax 1 and 2 for two atoms, the first marks lm 1 to 4, the second lm
// 1 to 9, and the rest of the first column stays false.
SiteComponents all_components(std::span<const int> lmax_of_atom) {
    SiteComponents c;
    c.natom = static_cast<int>(lmax_of_atom.size());
    c.lmax = 0;
    for (int l : lmax_of_atom) c.lmax = std::max(c.lmax, l);
    std::vector<bool> lmsym(static_cast<std::size_t>(c.nlm() * c.natom), false);
    for (int a = 0; a < c.natom; ++a)
        for (int lm = 1; lm <= (lmax_of_atom[static_cast<std::size_t>(a)] + 1) * (lmax_of_atom[static_cast<std::size_t>(a)] + 1); ++lm)
            lmsym[static_cast<std::size_t>(lm - 1 + c.nlm() * a)] = true;
    return components_from_lmsym(c.lmax, c.natom, lmsym);
}

// Allowed lm of an atom are numbered from 1 in rising order, and 0 in LMIND marks a component that
// is not allowed. If lm 1, 3 and 4 are allowed out of four, LMIND holds 1, 0, 2, 3 and NLMC_AT is
// 3. NLMC is the largest count over the atoms and sizes the sphere fields.
SiteComponents components_from_lmsym(int lmax, int natom, const std::vector<bool>& lmsym) {
    SiteComponents c;
    c.natom = natom;
    c.lmax = lmax;
    const int nlm = c.nlm();
    if (static_cast<int>(lmsym.size()) != nlm * natom)
        engine::stop_in("MAKESYM", {"The table of allowed components does not fit the atoms."});
    c.LMIND.assign(static_cast<std::size_t>(nlm * natom), 0);
    c.NLMC_AT.assign(static_cast<std::size_t>(natom), 0);
    for (int a = 0; a < natom; ++a) {
        // Requiring lm = 1 guarantees that the spherical component gets number 1, which is column
        // 0 of the sphere fields at every atom. RHODOT reads column 0 on that ground.
        if (!lmsym[static_cast<std::size_t>(nlm * a)])
            engine::stop_in("MAKESYM", {"The spherical component is missing at atom " + std::to_string(a + 1) + "."});
        int n = 0;
        for (int lm = 1; lm <= nlm; ++lm)
            if (lmsym[static_cast<std::size_t>(lm - 1 + nlm * a)]) c.LMIND[static_cast<std::size_t>(lm - 1 + nlm * a)] = ++n;
        c.NLMC_AT[static_cast<std::size_t>(a)] = n;
        c.NLMC = std::max(c.NLMC, n);
    }
    return c;
}

void SphereField::allocate(int nradmax, int nlmc, int natom, int nspin, int norbs) {
    nradmax_ = nradmax;
    nlmc_ = nlmc;
    natom_ = natom;
    nspin_ = nspin;
    norbs_ = norbs;
    // The radial index runs from 0 to nradmax inclusive, hence the extra row. A repeated call
    // overwrites the old contents with zeros.
    data_.assign(static_cast<std::size_t>(nradmax + 1) * static_cast<std::size_t>(nlmc * natom * nspin * norbs),
                 cplx{});
}

void PlaneWaveField::allocate(int nplw, int nspin, int norbs) {
    // norbs is used for the size alone and is not stored; the block is the last dimension, so its
    // count is not needed as a stride.
    nplw_ = nplw;
    nspin_ = nspin;
    data_.assign(static_cast<std::size_t>((nplw + 1) * nspin * norbs), cplx{});
}

void SphericalField::allocate(int nradmax, int nsort, int nspin) {
    nradmax_ = nradmax;
    nsort_ = nsort;
    data_.assign(static_cast<std::size_t>((nradmax + 1) * nsort * nspin), 0.0);
}

namespace {

// A complex value takes two doubles, 16 bytes, and a real one 8.
double mb_complex(std::size_t n) { return engine::MemoryBook::megabytes(16.0 * static_cast<double>(n)); }
double mb_real(std::size_t n) { return engine::MemoryBook::megabytes(8.0 * static_cast<double>(n)); }

// Two blocks are accepted only with two spins, because RHOFULL pairs a spin with the opposite one
// in the second block.
void check_layout(const Layout& lay, const SiteComponents& comps, const char* routine) {
    const bool ok = lay.NATOM == comps.natom && static_cast<int>(lay.IS.size()) == lay.NATOM &&
                    static_cast<int>(lay.NRAD.size()) == lay.NSORT && lay.NSPIN >= 1 && lay.NSPIN <= 2 &&
                    lay.NORBS >= 1 && lay.NORBS <= 2 && (lay.NORBS == 1 || lay.NSPIN == 2);
    if (!ok) engine::stop_in(routine, {"The counts of atoms, sorts, spins and blocks do not fit together."});
    for (int t : lay.IS)
        if (t < 0 || t >= lay.NSORT) engine::stop_in(routine, {"An atom names a sort that does not exist."});
    // Only the upper bound is tested here. A negative mesh length passes, and for_used_sphere
    // skips the atoms of such a sort.
    for (int n : lay.NRAD)
        if (n > lay.NRADMAX) engine::stop_in(routine, {"A radial mesh is longer than NRADMAX."});
}

// Calls f for the radial points 0 to n and the components that the atom really has. Entries past
// the atom's own mesh or component count are not visited, so in a field that was allocated earlier
// they keep their old values.
template <class F>
void for_used_sphere(const Layout& lay, const SiteComponents& comps, F&& f) {
    for (int b = 0; b < lay.NORBS; ++b)
        for (int s = 0; s < lay.NSPIN; ++s)
            for (int a = 0; a < lay.NATOM; ++a) {
                const int n = lay.nrad_of_atom(a);
                if (n < 0) continue;
                for (int c = 0; c < comps.NLMC_AT[static_cast<std::size_t>(a)]; ++c)
                    for (int i = 0; i <= n; ++i) f(i, c, a, s, b);
            }
}

}  // namespace

void allocate_density(DensityArrays& d, const Layout& lay, const SiteComponents& comps,
                      std::span<const double> vsph, engine::MemoryBook* book) {
    check_layout(lay, comps, "RHOFILES");
    if (!d.RHO_MT.allocated()) d.RHO_MT.allocate(lay.NRADMAX, comps.NLMC, lay.NATOM, lay.NSPIN, lay.NORBS);
    if (!d.RHO_COR.allocated()) d.RHO_COR.allocate(lay.NRADMAX, lay.NSORT, lay.NSPIN);
    if (!d.VSPH_FRZ.allocated()) d.VSPH_FRZ.allocate(lay.NRADMAX, lay.NSORT, lay.NSPIN);
    if (lay.has_plane_waves()) {
        if (!d.RHO_PW.allocated()) d.RHO_PW.allocate(lay.NPLW, lay.NSPIN, lay.NORBS);
        if (!d.AUX_PW.allocated()) d.AUX_PW.allocate(lay.NPLW, lay.NSPIN, lay.NORBS);
    }
    if (book) {
        book->add_quietly(mb_complex(d.RHO_MT.size()) + mb_real(d.RHO_COR.size()) + mb_real(d.VSPH_FRZ.size()) +
                          mb_complex(d.RHO_PW.size()) + mb_complex(d.AUX_PW.size()));
        book->add(0.0, "RHOFILES");
    }

    for_used_sphere(lay, comps, [&](int i, int c, int a, int s, int b) { d.RHO_MT(i, c, a, s, b) = 0.0; });
    const std::size_t rows = static_cast<std::size_t>(lay.NRADMAX + 1);
    for (int s = 0; s < lay.NSPIN; ++s)
        for (int t = 0; t < lay.NSORT; ++t)
            for (int i = 0; i <= lay.NRAD[static_cast<std::size_t>(t)]; ++i) {
                d.RHO_COR(i, t, s) = 0.0;
                // vsph is read with NRADMAX + 1 rows, then sort, then spin. With NRADMAX 3 and
                // NSORT 2, point 1 of sort 1 at spin 1 lies at 1 + 4 * (1 + 2 * 1) = 13. A shorter
                // or empty vsph is allowed: the points it does not reach get 0.
                const std::size_t k = static_cast<std::size_t>(i) + rows * static_cast<std::size_t>(t + lay.NSORT * s);
                d.VSPH_FRZ(i, t, s) = k < vsph.size() ? vsph[k] : 0.0;
            }
    if (d.RHO_PW.allocated()) std::fill(d.RHO_PW.data().begin(), d.RHO_PW.data().end(), cplx{});
    if (d.AUX_PW.allocated()) std::fill(d.AUX_PW.data().begin(), d.AUX_PW.data().end(), cplx{});
}

void release_density(DensityArrays& d, engine::MemoryBook* book) {
    // The sum has the same five terms as in allocate_density and must come before the releases,
    // which change the sizes it reads.
    if (book)
        book->release(mb_complex(d.RHO_MT.size()) + mb_real(d.RHO_COR.size()) + mb_real(d.VSPH_FRZ.size()) +
                      mb_complex(d.RHO_PW.size()) + mb_complex(d.AUX_PW.size()));
    d.RHO_MT.release();
    d.RHO_COR.release();
    d.VSPH_FRZ.release();
    d.RHO_PW.release();
    d.AUX_PW.release();
}

// Follows the same steps as allocate_density, but takes no starting potential: the used part of
// all fields begins at zero.
void allocate_potential(PotentialArrays& p, const Layout& lay, const SiteComponents& comps,
                        engine::MemoryBook* book) {
    check_layout(lay, comps, "POTFILES");
    if (!p.V_MT.allocated()) p.V_MT.allocate(lay.NRADMAX, comps.NLMC, lay.NATOM, lay.NSPIN, lay.NORBS);
    if (!p.VSPH_POT.allocated()) p.VSPH_POT.allocate(lay.NRADMAX, lay.NSORT, lay.NSPIN);
    if (lay.has_plane_waves()) {
        if (!p.V_PW.allocated()) p.V_PW.allocate(lay.NPLW, lay.NSPIN, lay.NORBS);
        if (!p.VTH_PW.allocated()) p.VTH_PW.allocate(lay.NPLW, lay.NSPIN, lay.NORBS);
    }
    if (book) {
        book->add_quietly(mb_complex(p.V_MT.size()) + mb_real(p.VSPH_POT.size()) + mb_complex(p.V_PW.size()) +
                          mb_complex(p.VTH_PW.size()));
        book->add(0.0, "POTFILES");
    }
    for_used_sphere(lay, comps, [&](int i, int c, int a, int s, int b) { p.V_MT(i, c, a, s, b) = 0.0; });
    for (int s = 0; s < lay.NSPIN; ++s)
        for (int t = 0; t < lay.NSORT; ++t)
            for (int i = 0; i <= lay.NRAD[static_cast<std::size_t>(t)]; ++i) p.VSPH_POT(i, t, s) = 0.0;
    if (p.V_PW.allocated()) std::fill(p.V_PW.data().begin(), p.V_PW.data().end(), cplx{});
    if (p.VTH_PW.allocated()) std::fill(p.VTH_PW.data().begin(), p.VTH_PW.data().end(), cplx{});
}

void release_potential(PotentialArrays& p, engine::MemoryBook* book) {
    if (book)
        book->release(mb_complex(p.V_MT.size()) + mb_real(p.VSPH_POT.size()) + mb_complex(p.V_PW.size()) +
                      mb_complex(p.VTH_PW.size()));
    p.V_MT.release();
    p.VSPH_POT.release();
    p.V_PW.release();
    p.VTH_PW.release();
}

}  // namespace density
