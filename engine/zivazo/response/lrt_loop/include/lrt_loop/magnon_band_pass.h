#pragma once
// The DelBnd step of a magnon run (MAG_DELBND): the response pass's
// skeleton with the magnon pass's own steps.  Perturbations are
// (MY, IPTB), MY = -1..2 inner, IPTB outer, those whose counter is above 0
// taking part; the k-loop runs over the reduced mesh (outer) and the
// panel's points (inner), skipping pairs whose reduction-table entry is
// below zero.  In start mode 5 ("eeimat") the first-order densities are
// neither cleared nor accumulated and the change of the density of states
// is not formed; only the Bloch-sum records are deleted per panel.

#include <functional>
#include <vector>

namespace lrt_chi {

struct MagnonPassShape {
    int mode = 1;  // the run's start mode; 5 is "eeimat"
    int nptb = 1;
    std::function<int(int my, int iptb)> activity;  // > 0: taking part
    std::vector<int> nkpan;                       // the panel's k-point count (NPAN = its size)
    int nreduced = 1;                             // the reduced mesh's count
    std::function<int(int k, int j)> reduction;   // the table entry (K, J), from 1; < 0 skipped
    int constants_flag = 0;                       // CONFILE: 0 deleted at the end, >= 1 kept
};

// Each step gets the perturbation (my, iptb), the point j of the panel, the
// reduced point k and the panel p where it applies.  An empty step is skipped.
struct MagnonPassSteps {
    std::function<void(int my, int iptb)> clear_densities;  // the kernel-output DROFILE and DPSFILE
    std::function<void()> allocate;                         // LRT_ALLOCATE "A"
    std::function<void(int p)> panel_parameters;            // the LMTO parameters of the panel
    std::function<void(int my, int iptb)> read_potentials;  // part D of DSVFILE and DPVFILE
    std::function<void(int my, int iptb, int p)> setup;     // the response set-up of the perturbation
    std::function<void(int j, int k, int p)> coefficients;  // LRT_GETCOEF
    std::function<void(int my, int iptb)> read_interstitial_potential;  // part D of DPVFILE
    std::function<void(int my, int iptb, int j, int k, int p)> kernel;      // DELVEC .. WFPROD
    std::function<void(int my, int iptb, int j, int k, int p)> dos_change;  // DELTOS, DTOSINT
    std::function<void(int j, int k, int p)> kpoint_sums;  // MAG_DELBND_K
    std::function<void(int my, int iptb, int p)> accumulate_density;  // LRT_DROBND, LRT_DPSBND
    std::function<void(int my, int iptb, int p)> delete_records;      // units 41, 42 and 47
    std::function<void(int my, int iptb, int p)> delete_bloch_records;  // unit 46
    std::function<void(int p)> close_panel_files;  // the band-pass parameter records
    std::function<void()> symmetrise;              // LRT_SYMDRHO, MAG_SYMDPS, MAG_DELBND_END
    std::function<void()> free;                    // LRT_ALLOCATE "D"
    std::function<void(bool keep)> close_constants;  // CONFILE
};

void MAG_DELBND(const MagnonPassShape& shape, const MagnonPassSteps& steps);

}  // namespace lrt_chi
