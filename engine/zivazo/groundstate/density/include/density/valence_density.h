#pragma once
// The valence density in the spheres from the band pass's density-matrix
// records, and its energy derivative for the Pulay forces.  A record of
// (panel, spin block, spin, atom, tail energies k1, k2) holds four matrices
// over the orbitals of side 1 (rows) and side 2 (columns): head-head,
// tail-head, head-tail, tail-tail; inside the sphere a head function is
// HC_PHI φ + HC_DOT φ̇ and a tail function enters as −TFAC (TC_PHI φ + TC_DOT φ̇).

#include "density/representation.h"
#include "engine/memory_book.h"
#include "harmonics/gaunt.h"
#include "scfsetup/radial_meshes.h"

#include <functional>
#include <vector>

namespace density {

struct BandRecord {
    int lb = 0, lt = 0;                  // (LMAXB+1)², (LMAXT+1)²
    std::vector<cplx> hh, th, ht, tt;    // column-major: lb×lb, lt×lb, lb×lt, lt×lt
    cplx HH(int r, int c) const { return hh[static_cast<std::size_t>(r + lb * c)]; }
    cplx TH(int r, int c) const { return th[static_cast<std::size_t>(r + lt * c)]; }
    cplx HT(int r, int c) const { return ht[static_cast<std::size_t>(r + lb * c)]; }
    cplx TT(int r, int c) const { return tt[static_cast<std::size_t>(r + lt * c)]; }
};

// The orbital data of the potential-parameter step; indices l, sort, tail
// energy k, panel p, spin s and atom from 0.
struct OrbitalData {
    std::function<double(int l, int t, int k, int p, int s)> enu, dnu;
    std::function<cplx(int l, int t, int k, int p, int s)> hc_phi, hc_dot, tc_phi, tc_dot;
    std::function<cplx(int l, int t, int k, int p, int s)> hd_a, hd_b, td_a, td_b;  // energy derivatives
    std::function<double(int l, int t)> tfac;
    std::function<bool(int l, int atom, int k, int p)> basat;
};

struct ValenceInputs {
    const Layout* layout = nullptr;
    const SiteComponents* comps = nullptr;
    const scfsetup::RadialMeshes* meshes = nullptr;   // with VSPH
    std::vector<double> SMT;                           // per sort
    std::vector<int> LMAXT, LMAXB, LRTV;               // per sort
    std::vector<int> NKAP;                             // per panel (NPAN = size)
    const harmonics::GauntTable* gaunt = nullptr;      // l up to LMAXT
    OrbitalData orbitals;
    // The record of a 1-based record number (see band_record_number).
    std::function<BandRecord(long long record)> records;
    engine::MemoryBook* book = nullptr;
    std::function<void()> check_abort;  // the run's abort poll, once on entry (may be empty)
};

// The 1-based number of the record of panel p, block ib, spin s, atom a and
// tail energies k1, k2 (all from 0); k1 runs fastest.
long long band_record_number(const Layout& lay, const std::vector<int>& nkap, int p, int ib, int s, int atom, int k1,
                             int k2);

// The radial head and tail functions of sort t in panel p and spin s for
// every tail energy of the panel, from the solutions of the spherical
// potential at the linearisation energies: head HC_PHI φ + HC_DOT φ̇, tail
// TC_PHI φ + TC_DOT φ̇ (without the −TFAC it enters the sphere with), at
// points 0..NRAD of the sort.
struct HeadTailFunctions {
    int rows = 0, nl = 0;                // NRADMAX + 1, LMAXT + 1
    std::vector<cplx> head, tail;        // (i, l, k)
    cplx H(int i, int l, int k) const { return head[static_cast<std::size_t>(i + rows * (l + nl * k))]; }
    cplx T(int i, int l, int k) const { return tail[static_cast<std::size_t>(i + rows * (l + nl * k))]; }
};
HeadTailFunctions head_tail_functions(const ValenceInputs& in, int t, int p, int s);

// RHOFULL: sets RHO_MT of every allowed component with l <= LMAXV (panel 0
// zeroes, later panels add).  With `radial_derivative` (shaped as RHO_MT)
// also its derivative with respect to r, taken analytically from the
// radial solutions' derivatives.
void RHOFULL(const ValenceInputs& in, DensityArrays& d, SphereField* radial_derivative = nullptr);

// RHODOT: SRODOT(atom, panel, spin), the integral of the non-spherical
// potential against the energy-derivative density; empty when Pulay
// forces are off (frcpul 0).
struct PulayTable {
    int natom = 0, npan = 0, nspin = 0;
    std::vector<cplx> values;
    cplx& operator()(int a, int p, int s) { return values[static_cast<std::size_t>(a + natom * (p + npan * s))]; }
    cplx operator()(int a, int p, int s) const { return values[static_cast<std::size_t>(a + natom * (p + npan * s))]; }
};
PulayTable RHODOT(const ValenceInputs& in, const PotentialArrays& p, int frcpul);

}  // namespace density
