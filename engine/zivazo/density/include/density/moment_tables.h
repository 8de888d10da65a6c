#pragma once
// What the multipole moments and the auxiliary charge read of each plane wave
// at each sphere: |G|, the harmonics of its direction, the phases e^(±iG·τ),
// the Bessel functions at the sphere radius and the smoothed-envelope weight
// of the auxiliary charge.  None of it depends on the density, so a run makes
// the table once and every iteration reads it back instead of evaluating
// harmonics, Bessel functions and exponentials at every wave twice per
// density.  The values are made by the same expressions as on the fly, so a
// moment from the table is the moment without it, to the bit.  The radial
// factors depend on the atom only through its sort (radius, l, smoothing):
// they are made once per sort, and only the phases once per atom.

#include "density/representation.h"
#include "lattice/vec3.h"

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
        std::size_t at(int l, int a) const {
            return static_cast<std::size_t>(l + lstride * sort[static_cast<std::size_t>(a)]);
        }
        double jup(int l, int a) const { return j_up[at(l, a)]; }
        double jdown(int l, int a) const { return j_down[at(l, a)]; }
        cplx weight(int l, int a) const { return aux[at(l, a)] * phase_out[static_cast<std::size_t>(a)]; }
    };
    struct Scratch {
        std::vector<cplx> y_full, y, phase_in, phase_out;
        std::vector<double> j_up, j_down, aux, jl, dj;
    };

    // Bounded by `max_bytes`: waves past the bound are made at every call.
    explicit MomentTables(std::size_t max_bytes = std::size_t{8} << 20) : max_bytes_(max_bytes) {}

    // Makes the table anew when any input it is made of differs from the
    // last call's (plane waves, positions, radii, smoothing, components).
    void prepare(const MomentInputs& in);
    Wave wave(int g, Scratch& scratch) const;
    // The harmonic slot of lm (from 1); only lm some atom keeps have one.
    int slot(int lm) const { return slot_of_lm_[static_cast<std::size_t>(lm - 1)]; }
    int lmax() const { return lmax_; }
    int cached_waves() const { return cached_; }
    int builds() const { return builds_; }

private:
    // Everything the table is made of; made_from compares each field.
    struct Key {
        int natom = 0, nplw = -1, comps_lmax = -1, lmax_rsmh = -1;
        std::vector<int> is, lmaxv, lmind;
        std::vector<lattice::Vec3> gplw, tau;
        std::vector<double> smt, rsmh;
        double par = 0.0, vcell = 0.0;
        bool operator==(const Key&) const = default;
    };
    static Key key_of(const MomentInputs& in);
    bool made_from(const MomentInputs& in) const;
    double make_wave(int g, cplx* y, cplx* pin, cplx* pout, double* jup, double* jdown, double* aux, Scratch& s) const;

    std::size_t max_bytes_;
    Key key_;
    bool ready_ = false;
    int lmax_ = 0, nslot_ = 0, nsort_ = 0, cached_ = 0, builds_ = 0;
    std::vector<int> slot_of_lm_, lm_of_slot_;
    std::vector<double> gl_, j_up_, j_down_, aux_;
    std::vector<cplx> y_, phase_in_, phase_out_;
};

}  // namespace density
