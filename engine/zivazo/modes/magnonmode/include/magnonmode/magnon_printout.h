#pragma once
// MAG_PRTDRO and MAG_PRTDSV: the Fourier components at each field's wave
// vector q + G_j of the first-order density (the susceptibility
// chi(q+G_i, q+G_j, omega)) or of the first-order potential divided by the
// cell volume (eps^-1), of every computed field (component, q + G_i): the
// sphere part by the plane wave's harmonic expansion on each radial mesh,
// the interstitial part by the step function's Fourier integral.  The rows
// are the response components m, n, p, v (spherical), then x, y, z, v, and
// with the run's own axes a, b, c also those; the columns the field's
// polarisations.  Each field i is printed against j = i.

#include "lrt_scf/first_order.h"
#include "scfsetup/step_function.h"
#include "supercond/linear_response_settings.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace magnonmode {

struct PrintoutInput {
    const lrt_scf::ResponseGeometry* geo = nullptr;  // spheres, meshes, atoms, plane waves, a, volume
    const scfsetup::SphereSet* spheres = nullptr;    // the step function of the interstitial
    std::vector<lattice::Vec3> fields;               // q + G of field 1.., units 2 pi / a
    lattice::Vec3 q{};                               // the pass's q, units 2 pi / a
    std::array<char, 4> labels{'m', 'n', 'p', 'v'};  // the run's polarisation letters
    supercond::Basis3 basis{};                       // the run's basis matrix (by columns)
    int pfield = 1;
    double omega = 0.0;  // Ry
    std::function<bool(int my, int iptb)> active;
    // The first-order density and potential of a computed field.
    std::function<void(int my, int iptb, lrt_scf::FirstOrderFields& f)> read;
    std::function<void(const std::string& line)> print;
};

void MAG_PRTDRO(const PrintoutInput& in);
void MAG_PRTDSV(const PrintoutInput& in);

// The 4 x 4 block (row k = m, n, p, v; column my = -1..2) of the response
// at q + G_j to the fields (my, i), spherical rows, sphere plus interstitial
// part; `potential` takes the potential divided by the volume.  Element
// (k, my) at k + 4 (my + 1).
std::array<lrt_scf::cplx, 16> response_block(const PrintoutInput& in, int i, int j, bool potential);

}  // namespace magnonmode
