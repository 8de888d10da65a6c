#pragma once
// The pass settings the DMFT pass tests share: one atom with s and p
// orbitals (nbas 4), the p shell correlated, no poles.

#include "dmft_pass/pass_layout.h"

namespace devuzu6::dmft_test {

inline PassSettings sp_atom_settings(int nspin, int nkp, int nkp2, int scheme = 3) {
    PassSettings s;
    s.nspin = nspin;
    s.nbas = 4;
    s.nkp = nkp;
    s.nkp2 = nkp2;
    s.scheme = scheme;
    s.atom_sort = {1};
    s.sort_lmaxb = {1};
    s.sort_lmaxt = {1};
    s.basis_channel = [](int l, int, int) { return l <= 1; };
    s.correlated_atom = {1};
    s.correlated_shell = [](int l, int) { return l == 1; };
    s.npol = [](int, int) { return 0; };
    return s;
}

}  // namespace devuzu6::dmft_test
