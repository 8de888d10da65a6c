#pragma once
// The sphere set-up of one energy panel of the band-mode response pass:
// for every atom and spin, from the first-order potential the pass works
// in, the shifts of the channel energies (LRT_SETHAN, on LRT_DELRAD1), the
// changes of the envelope matching and of the phi/phidot overlaps
// (LRT_SETBES), the same-spin overlap and Hamiltonian changes (LRT_SETSPD),
// the first-order head and tail functions (LRT_DELRAD2) and the one-centre
// blocks of the potential change (LRT_RADMAT2); the blocks and the radial
// overlap changes of each spin go to the panel's radial records
// (LRT_DIRFILE2), which the sphere part of the band-pair matrices reads
// back, and the functions with their changes are kept for the sphere
// density of the pass.
//
// The band-mode perturbation is the charge component: each spin sees its
// own first-order potential, so with plain orbitals every spin pair is a
// same-spin pair; spinor orbitals add the spin-flip pair (with spin-orbit
// coupling its L.S part, and the potential's spin-flip block if any).

#include "bandmode/response_channels.h"
#include "lrt_loop/response_pair.h"
#include "lrt_setup/perturbation_records.h"
#include "potpar/hubbard_terms.h"

#include <filesystem>
#include <vector>

namespace bandmode {

struct ResponseSphereInput {
    const potpar::OrbitalSetup* setup = nullptr;                  // orbitals, atoms and panels of the run
    const potpar::SphericalPotentialInput* potential = nullptr;   // the iteration's potential
    const potpar::ParameterArrays* parameters = nullptr;          // the band pass's parameter stage
    const lrt_chi::ResponsePair* response = nullptr;              // the pass's first-order potential
    std::vector<int> lmaxv;  // per sort: the harmonics of the first-order potential the set-up reads
    int delrad = 2;          // LRTFILE "delrad": 2 on, 1 off
    // INIFILE "radpot": the spherical first-order potential that changes the
    // radial functions is the spin average with 1 (RelaxP), each spin's own
    // with 2 (Relax), as the ground state's radial functions take theirs.
    int lrwf = 2;
    int lrttask = 2;
    // The correlated shells of lda+u and lda+c whose potential the band
    // pass's valence panel carries (null: none); their first-order
    // potential matrices are the response pair's dv.
    const potpar::HubbardInput* hubbard = nullptr;
    // `hubbard` is a fixed potential of the shells (the static self-energy
    // of rat-dmft), whose first-order matrices are zero: the pair's dv may
    // be empty.
    bool fixed_shells = false;
    // The pass takes spinor orbitals (norbs 2, with or without spin-orbit
    // coupling): the records of the spinor pair 2 are written too, and
    // every record gains the change of the spin-orbit term.  The band-mode,
    // magnon and phonon passes set it (the phonon set-up refuses spin-orbit
    // coupling).
    bool spinor = false;
};

// What the set-up keeps of one panel, by atom (0-based), spin (0-based) and
// envelope index (0-based).
struct ResponseSphereSetup {
    int natom = 0, nspin = 1, nk = 0;
    std::vector<ResponseChannels> channels;                       // (sort, spin)
    std::vector<std::vector<std::vector<lrt_setup::cplx>>> shifts;  // (atom, spin) -> [k][l], DRAE_1
    std::vector<lrt_setup::EnvelopeChanges> changes;              // (atom, spin)
    std::vector<lrt_setup::RadialOverlapChanges> overlap_changes;  // (atom, spin)
    // The change of the correlated shells' projections (ResponseChannels::
    // projections), which the local matrices of the pass's density take:
    // overlap_changes with locpro phid, the phi coefficients' with phis.
    std::vector<lrt_setup::RadialOverlapChanges> projection_changes;  // (atom, spin)
    // Spinor orbitals: the projections (sort, bra spin) and their changes
    // (atom, bra spin) of spin block 2, the bra spin with the other as ket.
    std::vector<lrt_setup::RadialOverlaps> spin_flip_projections;
    std::vector<lrt_setup::RadialOverlapChanges> spin_flip_projection_changes;
    std::vector<lrt_kernel::AugmentationFunctions> functions;     // (atom, spin, k)

    std::size_t slot(int atom, int spin) const { return static_cast<std::size_t>(atom + natom * spin); }
    const lrt_kernel::AugmentationFunctions& function(int atom, int spin, int k) const {
        return functions[static_cast<std::size_t>(k + nk * (atom + natom * spin))];
    }
};

// The run's one-centre sizes of panel `ipan` (0-based) for the radial records.
lrt_setup::OneCentreSizes one_centre_sizes(const potpar::OrbitalSetup& setup, int ipan);

// The head and tail functions of the pass's densities from the channel
// functions: F_T = F J, F_B = -H and their changes, F the tail factor.
lrt_kernel::AugmentationFunctions augmentation_functions(const lrt_setup::ChannelFunctions& f,
                                                         const std::vector<double>& tailfac);

// LRT_RADSUM's shells of atom `atom` and spin `spin` (both 0-based) in spin
// block `block` (1 or 2): V the potential the ground state's one-centre
// records carry (VHUB - VDBC + VCNS, as the parameter stage adds it), dV
// the pair's first-order matrices (zero when `dv` is empty), up to the
// atom's lmaxb.  `v` and `dv`
// receive the values the returned spans view.
lrt_setup::CorrelatedShells correlated_shells(const potpar::HubbardInput& hub, const zivazo::hub::LocalSet& dv,
                                              int atom, int spin, int lmaxb, std::vector<lrt_setup::cplx>& v,
                                              std::vector<lrt_setup::cplx>& dvv, int block);

// The set-up of panel `ipan` (0-based): the records of every spin written
// to `radial_file` through `records` (which must hold the one-centre record
// arrays of LRT_ALLOCATE), and with `spinor` and norbs 2 those of the
// spinor pair 2.  Spinor orbitals without `spinor`, or a first-order potential
// whose atoms, spins or radial meshes do not fit the run, stops naming
// what does not fit.
ResponseSphereSetup response_sphere_setup(const ResponseSphereInput& in, int ipan, lrt_setup::ResponseArrays& records,
                                          const std::filesystem::path& radial_file);

}  // namespace bandmode
