#pragma once
// Screened real-space structure constants: for every tail energy of the
// valence panel and every atom, S^alpha and its energy derivative between the
// atom's basis orbitals and all orbitals of the sites of its cluster,
// obtained by inverting one matrix per cluster, symmetrised between
// overlapping clusters and extended to the tail orbitals.  Cached in FTRFILE
// (fingerprinted, written atomically, rebuilt when stale).

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/memory_book.h"
#include "lattice/bare_constants.h"
#include "lattice/clusters.h"
#include "lattice/screening.h"

namespace lattice {

struct ScreenedSort {
    int LMAXB = 0, LMAXT = 0;
    double SMT = 0.0;      // atomic units
    double RLOC = 0.0;     // rewritten cluster radius
    std::string label;     // 10 characters
};

// FTRFILE modes: not in use, create, read.
enum FtrMode { kFtrNone = 0, kFtrCreate = 1, kFtrRead = 2 };

struct ScrconSetup {
    double PAR = 1.0, WSR = 1.0;
    std::vector<Vec3> TAU;
    std::vector<int> IS;                    // from 1
    std::vector<ScreenedSort> sorts;
    const ClusterTables* clusters = nullptr;
    const ScreeningConstants* screening = nullptr;
    std::vector<cplx> EK;                   // tail energies of the valence panel, Rydberg
    int panel = 1;                          // panel of the screening constants used with EK
    int lmto = kRspace;
    int mode = kFtrNone;
    std::filesystem::path ftrfile;
    const harmonics::GauntTable* gaunt = nullptr;
    std::function<void()> check_abort;     // polls the run's abort file (may be empty)
    engine::MemoryBook* memory = nullptr;   // the run's book of large arrays (may be null)
    std::string owner;                      // as StrmshSetup::owner
};

// One record: the S block (NT rows: the member's orbitals up to its tail
// cut-off; NB columns: the centre's basis) and the S-dot block (the member's
// basis rows, NB columns), first index fastest.
struct ScreenedRecord {
    int NT = 0, NB = 0;
    std::vector<cplx> S, SD;  // first index fastest
};

struct ScreenedConstants {
    // [ikap][atom][site]; empty for atoms without cluster.
    std::vector<std::vector<std::vector<ScreenedRecord>>> records;
    int mode = kFtrNone;  // the mode after the step (a stale file makes it 1)
};

// The step: does nothing for the bare representation or FTRFILE not in use.
ScreenedConstants SCRCON(const ScrconSetup& s);

// The per-atom screened constants before symmetrisation (for one energy):
// works[a] holds (L'', j, L) at L'' + nlmb (j + (nenv+1) L), and likewise workd.
struct ClusterInverse {
    std::vector<std::vector<cplx>> works, workd;
    int nlmb = 0;
};
ClusterInverse screened_clusters(const ScrconSetup& s, int ikap);

// The records of tail energy ikap (EK[ikap], screening constants of
// s.panel) for every atom, [atom][site]: the cluster inverses symmetrised
// between overlapping clusters and extended to the tail orbitals.  The step
// writes these for the valence panel; the k-point sums of other panels
// form them on the spot.
std::vector<std::vector<ScreenedRecord>> screened_records(const ScrconSetup& s, int ikap);

}  // namespace lattice
