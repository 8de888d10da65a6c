#pragma once
// The local, per-shell half of an LDA+DMFT iteration: the local Green
// function, the impurity levels and inverse overlap with their eigenbasis,
// the hybridisation step, the impurity step that solves every correlated
// shell with the solver its code names, the occupation matrices, the
// symmetrisation of the local-frequency scratch and the GRF and HYB task
// outputs.  The lattice side calls these routines in the order of the
// DMFT pass and fills the LatticeSums they read.

#include "impurity/dmft_energy.h"
#include "impurity/lattice_sums.h"

#include "engine/memory_book.h"
#include "hubfile/hub_state.h"

#include <array>
#include <filesystem>
#include <functional>
#include <ostream>
#include <vector>

namespace harmonics {
struct GauntTable;
}
namespace qmc_fits {
struct HoppingModelInputs;
}

namespace impurity {

// What the impurity side keeps from one call to the next.
struct ImpuritySide {
    KeptValues kept;                           // energy terms and the kept DMFT energy
    zivazo::hub::LocalSet alam, ebmat;         // eigenbasis Z of the impurity levels and conj(Z)
    // The electrons of every shell whose solver reports them, from the last
    // impurity step: the solution's and the lattice occupation it was given.
    struct ShellElectrons {
        int atom = 0, l = 0, n = 0;
        double impurity = 0.0, lattice = 0.0;
    };
    std::vector<ShellElectrons> electrons;
};

// The run's data the local step works on, and the services it needs from
// the lattice side: the point-group averages of local matrices (VUR_BLKACC1
// for frequency-resolved matrices, VUR_BLKACC2 for occupation matrices,
// each scaling by its factor; without a group they only scale).
struct StepContext {
    zivazo::hub::HubState& hub;
    const zivazo::hub::HubRunInputs& run;
    ImpuritySide& side;
    const harmonics::GauntTable* gaunt = nullptr;
    std::function<void()> check_abort;
    std::function<void(zivazo::hub::LocalSet&, double)> symmetrise;
    std::function<void(zivazo::hub::LocalSet&, double)> symmetrise_occupation;
    std::filesystem::path sbm_history;  // the slave-boson mixer's history file
    engine::MemoryBook* memory = nullptr;
    // The run's tight-binding model when INPINFO names the HOPFILE (the
    // ratfile solver takes a bath from its hoppings), else null.
    const qmc_fits::HoppingModelInputs* tight_binding = nullptr;
};

// VUR_GRFLOC: the local Green function of every correlated shell on
// the current grid into the Green-function items of the local-frequency
// scratch.  islot 0: one projection record per k-point for every frequency.
void VUR_GRFLOC(StepContext& c, const LatticeSums& b, int islot);

// VUR_GRFLEV: the inverse overlap OINV and the levels EIMP of every
// correlated shell from the projections of the static slot (schemes 3-5;
// scheme 6 keeps the raw moments).
void VUR_GRFLEV(StepContext& c, const LatticeSums& b, int islot);

// VUR_IMPLEV: the eigenbasis of the levels of every correlated shell.
void VUR_IMPLEV(StepContext& c);

// The eigenvectors (columns of an N x N matrix, column by column) of the
// Hermitian part of a shell's N x N level matrix e, solved apart in its
// nspin - norbs + 1 diagonal spin blocks: VUR_IMPLEV's step for one shell,
// which both engines share.  A failed solution or a level that is not a
// number stops the run.
std::vector<cplx> level_eigenvectors(int N, int nspin, int norbs, const std::vector<cplx>& e,
                                     engine::MemoryBook* memory);

// VUR_IMPHYB: the hybridisation function of every correlated shell
// and its bath poles (DRAT0..DRAT4), through the shell's frame and
// representation.
void VUR_IMPHYB(StepContext& c);

// VUR_IMPMOD: the impurity model of every correlated shell solved by
// the solver its code names; the self-energy and the other results stored
// back; the energy terms kept.
void VUR_IMPMOD(StepContext& c);

// A converged cycle whose impurity solutions hold other electron counts
// than the lattice gives their shells (by more than `tolerance`) is a
// self-consistent answer the occupations contradict: one warning per
// shell, naming it and both counts.
void warn_unmatched_occupations(const StepContext& c, double tolerance);

// VUR_OCCMAT: the occupation matrices DHUB.
void VUR_OCCMAT(StepContext& c, const LatticeSums& b);

// VUR_SIGSCR: mode 0 symmetrises DELW and SIGW, 1 only DELW, 2 only SIGW.
void VUR_SIGSCR(StepContext& c, int mode);

// The control part of a GRF or HYB task file that its result writer echoes,
// and the sections that fix its k-points (written by the IMGFILE writer of
// the lattice side).
struct TaskEcho {
    int nomg_grf = 0;                       // frequency lines only when above 0
    int kgrid = 0;                          // 0 Gbas, 1 Cube, 2 Dirs, 3 Klst
    std::array<int, 3> ndiv{0, 0, 0}, ndiw{0, 0, 0};
    std::function<void(std::ostream&)> k_sections;  // FILE, CUBE, DIRS, KLST
    // Basis of the INIFILE per atom and l (panel 1): in the basis, and the
    // principal number.
    std::function<bool(int l, int atom)> in_basis;
    std::function<int(int l, int atom)> principal;
    std::vector<std::string> sort_names;
};

// VUR_WRIGRF, VUR_WRIHYB: the GRF and HYB result files.
void VUR_WRIGRF(StepContext& c, const LatticeSums& b, const TaskEcho& echo, const std::filesystem::path& file);
void VUR_WRIHYB(StepContext& c, const LatticeSums& b, const TaskEcho& echo, const std::filesystem::path& file);

}  // namespace impurity
