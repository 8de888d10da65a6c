#pragma once
// The DelBnd step of a phonon run (PHN_DELBND): the response pass's
// skeleton with the phonon pass's own steps.  Perturbations are (mu, atom)
// with mu = -1, 0, +1, atom outer, mu inner, those with TASK > 0 selected;
// the k-loop runs over the star of q (outer) and the irreducible k-points
// of the panel (inner), skipping pairs whose KQSEL entry is below zero.
// In an epimat or rmtmat run the first-order densities are neither cleared
// nor accumulated and the change of the density of states is not formed;
// only the coupling sums are gathered.  A dynmat run with the Taylor key on
// adds the Taylor second pass to every panel: after the panel's k loop and
// before its Bloch-sum records go (the Taylor terms read the partners'
// records), per selected perturbation the set-up, the k-points of the loop
// again and the Taylor-sphere terms, then the Taylor files are closed.

#include <functional>
#include <span>
#include <vector>

namespace phonon_ptb {

struct PhononPassShape {
    int LRTMODE = 1;  // 1 fstart, 2 rstart, 3 update, 4 dynmat, 5 epimat or rmtmat
    int natom = 0;
    std::span<const int> TASK;  // (mu, atom) at (mu + 1) + 3 (atom - 1)
    std::vector<int> nkpan;     // irreducible k-points per panel (NPAN = its size)
    int NSTARQ = 1;
    std::function<int(int s, int j)> KQSEL;  // star member s, k-point j, from 1
    int constants_flag = 1;                  // CONFILE: 0 deleted at the end, > 0 kept
    bool taylor = false;                     // the Taylor key (keyt)
};

// Each step gets the perturbation (mu, iptb), the k-point j, the star
// member s and the panel p where it applies.  An empty step is skipped.
struct PhononPassSteps {
    std::function<void(int mu, int iptb)> clear_densities;  // sphere and interstitial first-order densities
    std::function<void()> allocate;                         // work arrays and the kernel's scratch file
    std::function<void(int p)> panel_parameters;            // LMTO and phonon parameters of the panel
    std::function<void(int mu, int iptb)> read_potentials;  // first-order sphere and interstitial potentials
    std::function<void(int mu, int iptb, int p)> setup;     // the response set-up of the perturbation
    std::function<void(int j, int s, int p)> coefficients;  // the bands at k and k + q, the k-point's phonon data
    std::function<void(int mu, int iptb)> read_interstitial_potential;
    std::function<void(int mu, int iptb, int j, int s, int p)> kernel;       // first-order Hamiltonian and kernel
    std::function<void(int mu, int iptb, int j, int s, int p)> dos_change;   // change of the density of states
    std::function<void(int mu, int iptb, int j, int s, int p)> dynamical_terms;  // dynmat: the k-point's terms
    std::function<void(int j, int s, int p)> band_sums;      // dynmat: the band sums of the dynamical matrix
    std::function<void(int j, int s, int p)> coupling_sums;  // epimat, rmtmat: the electron-phonon sums
    std::function<void(int mu, int iptb, int p)> accumulate_density;  // the k-sums into the first-order densities
    std::function<void(int mu, int iptb, int p)> delete_records;      // the perturbation's per-panel records
    std::function<void(int mu, int iptb, int p)> delete_bloch_records;
    // dynmat with the Taylor key: the perturbation's first-order interstitial
    // potential, its gradient file and the cleared second Taylor file; per
    // k-point the bands and their displaced images and band sums; the
    // Taylor-sphere terms; the gradient and second Taylor files closed.
    std::function<void(int mu, int iptb, int p)> taylor_setup;
    std::function<void(int mu, int iptb, int j, int s, int p)> taylor_kpoint;
    std::function<void(int mu, int iptb, int p)> taylor_terms;
    std::function<void(int p)> taylor_close;
    std::function<void(int p)> close_panel_files;  // the band pass's record files of the panel
    std::function<void()> symmetrise;              // densities, dynamical and coupling sums over the group of q
    std::function<void()> free;
    std::function<void(bool keep)> close_constants;  // CONFILE
};

void PHN_DELBND(const PhononPassShape& shape, const PhononPassSteps& steps);

}  // namespace phonon_ptb
