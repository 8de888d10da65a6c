#pragma once
// The run-log table the same-spin step prints for every panel and active
// perturbation: a heading, the perturbation line of the response scheme,
// and per spin, atom and tail energy the first-order change of each basis
// channel's linearisation parameter (its energy shift, or on the first
// panel with the derivative choice of the energy table, the change printed
// as the Dny change), parts at most 1e-7 in magnitude printed as zero.

#include <complex>
#include <functional>
#include <string>
#include <vector>

namespace lrt_setup {

using cplx = std::complex<double>;

struct SameSpinTable {
    int ipan = 1, nkap = 0;
    std::vector<cplx> ek;                 // tail energies of the panel, per kappa
    int lrtscheme = 1;                    // 1 band mode, 2 phonons, 3 magnons; others: no perturbation line
    int iptb = 1;                         // the perturbation (the moved atom in phonon runs)
    char myletter = ' ';                  // letter of the component
    int nspin = 1, natom = 0;
    std::vector<int> atom_sort;           // per atom, from 1
    std::vector<std::string> sortlabel;   // per sort
    std::vector<int> lmaxb;               // per sort
    int mnu0 = 1;                         // element (0, 1, 1, 1) of the energy-choice table
    // kappa from 0, atom, sort and spin from 1.
    std::function<bool(int l, int sort, int k)> in_basis;
    std::function<cplx(int l, int k, int atom, int s)> drae1, drae2;
    std::function<double(int l, int sort, int k, int s)> pnode;
};

// The table's lines, as written to the run log.
std::vector<std::string> same_spin_table_lines(const SameSpinTable& t);

// Writes them to the run log.
void write_same_spin_table(const SameSpinTable& t);

}  // namespace lrt_setup
