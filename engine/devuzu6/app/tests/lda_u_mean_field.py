#!/usr/bin/python3
"""The mean-field shift of each spin's band of a one-orbital Hubbard model
under LDA+U with the fully localised double counting, as the tight-binding
example test uses it
(Devuzu6TightBindingExample.StaticSchemesShiftEachSpinByTheirPotential).

The interaction energy of the orbital in the Hartree-Fock decoupling is
E_int = U n_up n_dn (an s shell has no exchange between its own orbitals);
the double counting is E_dc = U N (N - 1) / 2 with N = n_up + n_dn.  The
potential of spin s is the derivative of E_int - E_dc with respect to n_s,
taken here by central differences, and every band of that spin moves by it.
"""

import numpy as np

U = 0.2                      # F0 (Ry)
n = np.array([0.8, 0.35])    # the occupations of HUBFILE's dhub section


def energy(occ):
    N = occ.sum()
    return U * occ[0] * occ[1] - U * N * (N - 1.0) / 2.0


h = 1e-6
for s, name in enumerate(("up", "down")):
    step = np.zeros(2)
    step[s] = h
    v = (energy(n + step) - energy(n - step)) / (2.0 * h)
    print(f"shift {name} = {v:.10f}")
# shift up = -0.0600000000
# shift down = 0.0300000000
