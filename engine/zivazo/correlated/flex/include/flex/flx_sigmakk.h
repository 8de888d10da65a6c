#pragma once
// FLX_SIGMAKK: the real part of the sigmai self-energy rebuilt from its
// imaginary part by a Kramers-Kronig transform on the two-sided logarithmic
// Sigma mesh.

#include "taskfiles/frequency_mesh.h"

#include <complex>
#include <span>
#include <vector>

namespace flex {

// f(n) := R(n) + i Im f(n), n = 0..nomgflx, with
//   R(n) = -(s-/pi) Re int_lower + -(s+/pi) Re int_upper of
//          Im f(w') dw' / (w(n) - w' + i 1e-5),
// each half integrated by Simpson's rule in its exponent variable (the mesh
// derivative as the Jacobian).  The signs (s-, s+) follow retadv: 0 (-1, +1),
// 1 (-1, -1), 2 (+1, +1), other (0, 0).  The mesh is the even two-sided one
// the set-up builds for sigmai; for nomgflx 0 the real part is 0.
void kramers_kronig_real(const taskfiles::ChiMesh& flx, int nomgflx, int retadv, std::span<std::complex<double>> f);

// Every series of the self-energy (each element over the frequencies) and
// the frequency term, in place; nothing unless tsigi is 1.
void FLX_SIGMAKK(int tsigi, const taskfiles::ChiMesh& flx, int nomgflx, int retadv,
                 const std::vector<std::span<std::complex<double>>>& series);

}  // namespace flex
