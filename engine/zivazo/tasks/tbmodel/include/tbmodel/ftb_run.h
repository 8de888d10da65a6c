#pragma once
// What the tight-binding band step works on: the run's settings it reads
// (frozen before the step), the model and its basis, the five model
// matrices of the step, the band arrays that outlive it, and the scratch
// records of the k-points.

#include "tbmodel/model_basis.h"
#include "tbmodel/tight_binding_model.h"

#include <array>
#include <complex>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class MemoryBook;
}
namespace zivazo {
struct HopModel;
}
namespace bands {
class FatRecordFile;
}
namespace potpar {
class RecordFile;
}

namespace tbmodel {

inline constexpr int MODEL_ELECTRONS = 1;
inline constexpr int MODEL_PHONONS = 2;
inline constexpr int MODEL_MAGNONS = 3;

inline constexpr int HOPMOD_HOPP = 0;
inline constexpr int HOPMOD_SIGN = 1;
inline constexpr int HOPMOD_MULT = 2;
inline constexpr int HOPMOD_KINT = 3;
inline constexpr int HOPMOD_DUMP = 4;
inline constexpr int HOPMOD_FUNK = 5;

inline constexpr int LIST_BAND = 0;    // the band mesh
inline constexpr int LIST_WEIGHT = 1;  // the weight mesh

// Phonon roots become frequencies with this factor (sqrt(Ry)/mass units).
inline constexpr double PHONON_FREQUENCY = 0.003162278;
// The mass scale of the dynamical matrix (the single-precision 109.752).
inline constexpr double PHONON_MASS_SCALE = 109.75199890136719;

struct FtbSettings {
    std::string hopfile;   // HOPFILE (the k-space matrices of hopping mode "kint")
    int natom = 0;
    int nspin = 1;
    int norbs = 1;
    int scheme = MODEL_ELECTRONS;
    int hopmod = HOPMOD_HOPP;
    int hppflag = 0;       // 2 when the run writes the hopping file
    int hub_scheme = 0;    // the correlated scheme of HUBFILE
    int lift = 2;          // run level: struc 1, bands 2, scf 3
    double chem = 0.0;     // the Fermi energy the task windows stand on
    double alat = 1.0;     // effective lattice parameter (a.u.)
    Vec3 kshift{};         // the first column of the k-offset table
    std::vector<Vec3> kband, kweight;  // band and weight meshes (units 2 pi / a)
    std::vector<double> wband;         // weights of the band mesh (summing to 2)
    int band_source = 0;   // 2: the bands come from a stored band file
    std::vector<Vec3> tau;             // atom positions (units a)
    std::vector<double> mass;          // atomic mass of each atom's sort
    std::vector<std::string> sort_name;
    std::vector<int> sort_of_atom;     // from 1
    // Band characters: the fat-band or density-of-states task with its
    // "fatdata", and the (atom, l) pairs of the LMTO orbital table.
    bool characters = false;
    int fatdata = 0;
    std::function<bool(int atom, int l)> lmto_orbital;
    // Spin vectors of the Fermi-surface task, parities of the topology
    // scheme "trims".
    bool spin_vectors = false;
    bool parities = false;
    // The inversion among the space-group operations: its image atoms and
    // the lattice translation of each atom (units a); empty without one.
    std::vector<int> inversion_image;
    std::vector<Vec3> inversion_shift;
    // The band window of the eigenvector file (first and last band), 0 when
    // it is off, and the file's path.
    int window_first = 0, window_last = 0;
    std::string window_file;
    // The DMFT schemes: the file of the whole eigenvector matrices and the
    // number of correlated states (from the correlated-subset tables).
    std::string dmft_file;
    int ncorr = 0;
    // The stop checks of the per-k routines, and the run's memory book.
    std::function<void()> check_abort;
    engine::MemoryBook* memory = nullptr;
};

// The five model matrices of FTB_ALLOCATE, column-major of order n.
struct ModelMatrices {
    int n = 0;
    std::vector<cplx> H, O, Z, G, W;
    bool allocated() const { return !H.empty() || n == 0; }
    cplx& h(int i, int j) { return H[idx(i, j)]; }
    cplx& o(int i, int j) { return O[idx(i, j)]; }
    cplx& z(int i, int j) { return Z[idx(i, j)]; }
    cplx& g(int i, int j) { return G[idx(i, j)]; }
    cplx& w(int i, int j) { return W[idx(i, j)]; }
    std::size_t idx(int i, int j) const { return static_cast<std::size_t>(i) + static_cast<std::size_t>(n) * static_cast<std::size_t>(j); }
};

// The per-atom frames of the magnon model (rotations taking z to the spin).
struct MagnonFrames {
    std::vector<double> length;                    // |S_a|
    std::vector<std::vector<cplx>> rotl;           // l-blocked rotations, l = 0 and 1
    std::vector<std::array<cplx, 4>> spinor;
    bool ready() const { return !length.empty(); }
};

class EigenvectorRecords;

struct FtbRun {
    FtbSettings s;
    zivazo::HopModel* hop = nullptr;   // hoppings (the multipole model and GETHTB fill them)
    const lattice::ClusterTables* env = nullptr;
    ModelBasis basis;
    TightBindingModel model;
    ModelMatrices m;
    // Band energies per root and k-point of each list: value[(j - 1) + nroot (ik - 1)].
    std::vector<double> eband, eweight;
    // Spin vectors V(-1..2) per root and band-mesh point; parities per root
    // and band-mesh point.
    std::vector<cplx> spin, parity;
    MagnonFrames frames;
    // The q-point blocks of HOPFILE's dynamical matrices, read once per run:
    // the q-point and D(alpha, j, beta, k) (3 x natom x 3 x natom).
    struct QBlock {
        Vec3 q{};
        std::vector<cplx> D;
    };
    std::vector<QBlock> qblocks;
    bool qblocks_read = false;
    std::unique_ptr<bands::FatRecordFile> fat;
    std::unique_ptr<EigenvectorRecords> window_vectors;
    std::unique_ptr<EigenvectorRecords> dmft_vectors;
    // The WriterStructure's block layout of the fat records.
    std::function<int(int atom, int l)> fat_offset;
    int nfat = 0;

    FtbRun();
    ~FtbRun();
    FtbRun(const FtbRun&) = delete;
    FtbRun& operator=(const FtbRun&) = delete;

    int nroot() const { return basis.order(); }
    int nbnd() const { return basis.ntbs; }
    int nk(int list) const { return static_cast<int>((list == LIST_BAND ? s.kband : s.kweight).size()); }
    // The listed k-point plus the k-offset.
    Vec3 kpoint(int p, int list) const;
    double& energy(int j, int p, int list) {
        auto& e = list == LIST_BAND ? eband : eweight;
        return e[static_cast<std::size_t>((j - 1) + nroot() * (p - 1))];
    }
    void poll() const {
        if (s.check_abort) s.check_abort();
    }
};

// FTB_ALLOCATE: the band arrays (created once), then "A" the five matrices
// or "D" their release.
void FTB_ALLOCATE(FtbRun& run, char code);

}  // namespace tbmodel
