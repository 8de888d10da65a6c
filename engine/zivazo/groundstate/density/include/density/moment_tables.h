#pragma once
// What the multipole moments and the auxiliary charge read of each plane wave
// at each sphere: |G|, the harmonics of its direction, the phases e^(±iG·τ),
// the Bessel functions at the sphere radius and the smoothed-envelope weight
// of the auxiliary charge.  None of it depends on the density, so a run makes
// the table once and every iteration reads it back instead of evaluating
// harmonics, Bessel functions and exponentials at every wave twice per
// density.  The radial factors depend on a wave only through |G| and on the
// atom only through its sort (radius, l, smoothing): they are made once per
// shell of equal |G| and sort.  With the lattice given, a wave's phase at an
// atom is the product of the atom's phases along the three reciprocal
// translations, e^(2πi n_k f_k), each made once; the harmonics are kept per
// wave up to the memory bound and made at every call beyond it.

#include "density/representation.h"
#include "lattice/vec3.h"

#include "engine/memory_book.h"

#include <array>
#include <cstddef>
#include <vector>

namespace density {

struct MomentInputs;

class MomentTables {
public:
    // One wave's values: pointers into the table, or into `Scratch` for the
    // waves beyond the memory bound.
    struct Wave {
        double gl = 0.0;                  // |G| in 1/bohr
        const cplx* y = nullptr;          // harmonics by slot (see slot())
        const cplx* phase_in = nullptr;   // e^(+2πi G·τ) per atom
        const cplx* phase_out = nullptr;  // e^(−2πi G·τ) per atom
        const double* j_up = nullptr;     // (l, sort): j_(l+1)(S|G|) of the moments
        const double* j_down = nullptr;   // (l, sort): j_(l−1)(S|G|) of the boundary sums, 0 at G = 0
        const double* aux = nullptr;      // (l, sort): the auxiliary charge's weight without the phase
        const int* sort = nullptr;        // the sort of each atom
        int lstride = 0;                  // LMAX + 1 of the table
        int shell = 0;                    // the wave's shell of equal |G|
        std::size_t at(int l, int a) const {
            return static_cast<std::size_t>(l + lstride * sort[static_cast<std::size_t>(a)]);
        }
        double jup(int l, int a) const { return j_up[at(l, a)]; }
        double jdown(int l, int a) const { return j_down[at(l, a)]; }
        cplx weight(int l, int a) const { return aux[at(l, a)] * phase_out[static_cast<std::size_t>(a)]; }
    };
    struct Scratch {
        std::vector<cplx> y_full, y, phase_in, phase_out;
    };

    // Bounded by `max_bytes`: the harmonics of waves past the bound are made
    // at every call.  What the table keeps is held on `book` (may be null).
    explicit MomentTables(std::size_t max_bytes = std::size_t{32} << 20, engine::MemoryBook* book = nullptr)
        : max_bytes_(max_bytes), held_(book) {}

    // Makes the table anew when any input it is made of differs from the
    // last call's (plane waves, positions, radii, smoothing, components).
    void prepare(const MomentInputs& in);
    Wave wave(int g, Scratch& scratch) const;
    // The wave with the phases of the atoms first_atom .. end_atom − 1 only
    // (the others' are left unset), for sums split by atoms.
    Wave wave(int g, Scratch& scratch, int first_atom, int end_atom) const;
    // The harmonic slot of lm (from 1); only lm some atom keeps have one.
    int slot(int lm) const { return slot_of_lm_[static_cast<std::size_t>(lm - 1)]; }
    int lmax() const { return lmax_; }
    int cached_waves() const { return cached_; }
    int builds() const { return builds_; }
    int shells() const { return static_cast<int>(shell_gl_.size()); }
    // The wave −G of wave g, or −1 when the set lacks it or the waves' steps
    // along the translations are not known.  A pair shares its shell, its
    // harmonics up to (−1)^l and conjugate phases.
    int partner(int g) const { return partner_.empty() ? -1 : partner_[static_cast<std::size_t>(g)]; }
    // A shell's |G| and its radial factors by (l, sort), as a wave of it
    // reads them; sorts() is the sort count of the (l, sort) arrays.
    int sorts() const { return nsort_; }
    double shell_gl(int shell) const { return shell_gl_[static_cast<std::size_t>(shell)]; }
    const double* shell_j_up(int shell) const { return j_up_.data() + shell_offset(shell); }
    const double* shell_j_down(int shell) const { return j_down_.data() + shell_offset(shell); }
    // True when the phases come from the atoms' phases along the lattice
    // translations rather than from each wave's own exponential.
    bool phases_by_translations() const { return by_translations_; }
    // What the table keeps, in bytes.
    std::size_t bytes() const;

private:
    // Everything the table is made of; made_from compares each field.
    struct Key {
        int natom = 0, nplw = -1, comps_lmax = -1, lmax_rsmh = -1;
        std::vector<int> is, lmaxv, lmind;
        std::vector<lattice::Vec3> gplw, tau, rbas;
        std::vector<double> smt, rsmh;
        double par = 0.0, vcell = 0.0;
        bool operator==(const Key&) const = default;
    };
    static Key key_of(const MomentInputs& in);
    bool made_from(const MomentInputs& in) const;
    std::size_t shell_offset(int shell) const {
        return static_cast<std::size_t>(shell) * static_cast<std::size_t>((lmax_ + 1) * nsort_);
    }
    void make_shells();
    void make_shell(std::size_t shell, double gl);
    bool make_translation_phases();
    void make_harmonics(int g, cplx* y, Scratch& s) const;
    void make_phases(int g, cplx* pin, cplx* pout, int first_atom, int end_atom) const;

    std::size_t max_bytes_;
    engine::MemoryHold held_;
    Key key_;
    bool ready_ = false, by_translations_ = false;
    int lmax_ = 0, nslot_ = 0, nsort_ = 0, cached_ = 0, builds_ = 0;
    std::vector<int> slot_of_lm_, lm_of_slot_;
    // The shell of each wave, and per shell |G| and the radial factors
    // ((l, sort) each).
    std::vector<int> shell_of_;
    std::vector<double> shell_gl_, j_up_, j_down_, aux_;
    // The harmonics of the first cached_ waves.
    std::vector<cplx> y_;
    // With phases by translations: the integer coordinates of each wave on
    // the reciprocal translations, and per atom and translation
    // e^(2πi n f) for n from −reach to reach.
    std::vector<std::array<int, 3>> steps_;
    std::vector<int> partner_;
    std::array<int, 3> reach_{};
    std::vector<cplx> atom_phases_;
};

}  // namespace density
