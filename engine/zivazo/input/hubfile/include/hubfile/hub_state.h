#pragma once
// Everything the HUBFILE readers leave for the rest of a run: the settings of
// the key sections, the per-shell tables of the correlated states, the local
// matrices in the engine's internal form (complex spherical harmonics, global
// frame, spin along the shell's magnetization axis), the pole tables and the
// frequency meshes.  One object per run, filled once by HUB_READHUB.

#include "dmftmesh/frequency_mesh.h"
#include "dmftmesh/self_energy_file.h"
#include "engine/memory_book.h"
#include "engine/scratch_names.h"

#include <array>
#include <complex>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace zivazo {
struct PanelOrbitals;
}
namespace harmonics {
struct RotationData;
}
namespace numkernels {
struct SpaceGroup;
}

namespace zivazo::hub {

using cplx = std::complex<double>;
using Axis = std::array<double, 3>;

// Correlation schemes.
inline constexpr int SCHEME_LDA = 0, SCHEME_LDAC = 1, SCHEME_LDAU = 2, SCHEME_IMA = 3, SCHEME_RAT = 4,
                     SCHEME_REA = 5, SCHEME_GUZ = 6;

inline bool dmft_scheme(int scheme) { return scheme >= SCHEME_IMA && scheme <= SCHEME_REA; }

// What the k-dependent self-energy needs of the run's k-space: the band
// k-mesh's points, the lattice, and the space group that carries a
// self-energy from one k-point of a star to another.
struct KSpaceInputs {
    std::vector<Axis> kpoints;               // band k-points, Cartesian (2 pi / PAR)
    std::array<Axis, 3> b{};                 // reciprocal lattice vectors
    std::array<Axis, 3> bzvec{};             // vectors spanning the zone of the band k-mesh
    const harmonics::RotationData* rotation = nullptr;  // Wigner blocks of the rotations
    const numkernels::SpaceGroup* group = nullptr;      // atom images, shifts, translations, spin rotations
    std::string scratch_dir;                 // prefix of the self-energy scratch files
    std::string project;                     // the project string
};

// What the run gives the reader: INIFILE counts and sort data, the Fermi
// settings, the run mode and the file names.  Atoms are numbered from 1 as in
// the files; sort_of_atom[a - 1] is the 0-based sort of atom a.
struct HubRunInputs {
    int natom = 0, nspin = 1, norbs = 1;
    int lsd = 1;                            // 0 none
    std::vector<int> sort_of_atom;
    std::vector<int> lmaxb;                 // per sort
    std::vector<Axis> axmag;                // per sort
    std::vector<std::string> sort_name;     // per sort
    double temp = 0.0;                      // INIFILE temperature (Ry)
    double chem = 0.0;                      // current Fermi energy
    int kfrm = 0;                           // current Fermi search code
    double fill = 0.0;                      // electron count, doping included
    int method = 2;                         // 4: tight binding
    int run_mode = 1;                       // 4 phonon, 5 magnon, 8 flex
    bool grf = false, hyb = false, tra = false;   // task outputs on the real axis
    std::vector<double> grf_grid, tra_grid;       // their energies, 0..n
    int hubfile_status = 0;                 // 0 not named, 1 RUNMODE, 2 INPINFO only
    int hbrfile_status = 0;                 // 2 when "hbr" stands in RUNMODE
    std::string hubfile = "hub";
    std::string hbrfile = "hbr";
    std::string scratch_file = "hub.scr54"; // the frequency scratch file
    engine::ScratchNames* scratch_names = nullptr;  // where the run registers it for deletion
    engine::MemoryBook* memory = nullptr;           // the run's book of large arrays
    // The band problem's orbital tables (valence panel): which (l, atom,
    // kappa) channels are basis orbitals, and the orbital index table the
    // corr reader renumbers to leave room for the pole states.
    PanelOrbitals* band_orbitals = nullptr;
    int nkap = 1;                           // envelope energies of the valence panel
    const KSpaceInputs* kspace = nullptr;   // needed only for sigmak = read

    int lmax() const;                       // largest LMAXB, 0 without sorts
    int lmaxb_of_atom(int atom) const;
};

struct CtrlSettings {
    int scheme = SCHEME_LDA, yharm = 2, iharm = 2, ncrl = 0, rorbs = 1, rspin = 1, format = 2;
    int sigmaf = 0, deltaf = 0;
};

struct MeshSection {
    int grid = 2, nmsb = 10, nmsl = 1024, nomg = 50, dist = 1;
    double obnd = 1.0, wmin = -2.0, wmax = 2.0, temp = 0.0;
    double chem = 0.0;   // Fermi energy for the rest of the run
    int kfrm = 0;        // Fermi search code for the rest of the run
    double fill = 0.0;
    int kqup = 0, kguz = 0;
    double eguz = 0.0;
};

struct IterSettings {
    int ndit = 20;
    bool broy = true;
    int mixfun = 1;
    double mixing = 0.35, admix1 = 1.0, epsdmf = 0.00001;
};

struct GlocSettings {
    int hermit = 0, keysum = 0;
    double damsig = 0.0, damgrf = 0.0, bndlow = -1.0e14, bndtop = 1.0e14;
    int numlow = 0, numtop = 0, korder = 2, norder = 5, ordbnd = -1;
    double ordsig = -0.1, ordeps = 0.00001;
};

// A table over the shells (l, atom), l = 0..L, atom = 1..NATOM.
template <class T>
class ShellTable {
public:
    ShellTable() = default;
    ShellTable(int lmax, int natom, const T& init)
        : lmax_(lmax), natom_(natom), data_(static_cast<std::size_t>((lmax + 1) * natom), init) {}
    T& operator()(int l, int atom) { return data_[index(l, atom)]; }
    const T& operator()(int l, int atom) const { return data_[index(l, atom)]; }
    void fill(const T& v) { std::fill(data_.begin(), data_.end(), v); }

private:
    std::size_t index(int l, int atom) const {
        return static_cast<std::size_t>(l + (lmax_ + 1) * (atom - 1));
    }
    int lmax_ = -1, natom_ = 0;
    std::vector<T> data_;
};

// One correlated shell, in the fixed shell order.
struct Shell {
    int atom = 0;  // 1-based
    int l = 0;
    int n = 0;       // principal number
    int offset = 0;  // the correlated orbitals of the shells before this one
};

// The coordinate system of a shell's input or output matrices.
struct Frame {
    double sys = 0.0;          // 0 global, 1 local
    Axis axis{0.0, 0.0, 1.0};
    double angle = 0.0;
    double inv = 0.0;
    double spn = 0.0;
};

struct CorrTables {
    std::vector<int> catom;                 // per atom (index atom - 1)
    ShellTable<int> cshell;
    ShellTable<Frame> inp, out;
    ShellTable<std::string> outsys_text, outaxis_text, outangle_text, outinv_text, outspn_text;
    ShellTable<std::string> state_label;    // the cstate text as read
    ShellTable<int> ispl;
    ShellTable<std::string> ispl_status;
    ShellTable<double> split;
    ShellTable<std::string> split_status;
    ShellTable<Axis> axmag, axold;
    ShellTable<std::string> axmag_text;
    ShellTable<std::vector<double>> slater; // F^0, F^2, ..., F^(2l) of the shell
    ShellTable<int> sigfun, delfun, sigint, delint, sigrat, delrat, solver, fixsig, sigmai, implev,
        dcount, crdsys;
    ShellTable<double> aconst;
    ShellTable<int> imprun;
    ShellTable<std::vector<std::vector<int>>> kstates;  // per run: 2(2l+1) entries
    ShellTable<int> npol, npld, ncpa, impinf, ninfo;
    ShellTable<std::vector<std::string>> impinfo;       // the shell's information lines
    int reorient = 0;

    // Derived counts and tables.
    int ncoratom = 0, npolmax = 1, npldmax = 1, ncpamax = 0, ncororb = 0, ncorblk = 0;
    int pole_states = 0;                    // auxiliary pole states per spin block
    std::vector<int> coridx;                // (lm 1..(L+1)^2, atom), 0 not correlated
};

// Local matrices of all atoms: element of the atom's l-blocked set (0-based,
// blocks 0..L), atom 1.., spin 1..NSPIN, component 1..NORBS (1 spin-diagonal
// block (s, s), 2 spin-flip block (s, NSPIN+1-s)).
class LocalSet {
public:
    LocalSet() = default;
    LocalSet(int nlm, int natom, int nspin, int norbs)
        : nlm_(nlm), natom_(natom), nspin_(nspin),
          data_(static_cast<std::size_t>(nlm) * natom * nspin * norbs) {}
    cplx& operator()(int e, int atom, int s, int c) { return data_[index(e, atom, s, c)]; }
    const cplx& operator()(int e, int atom, int s, int c) const { return data_[index(e, atom, s, c)]; }
    int nlm() const { return nlm_; }
    bool empty() const { return data_.empty(); }
    void zero() { std::fill(data_.begin(), data_.end(), cplx{}); }
    // The elements in their storage order, for the routines that take the
    // whole set of all atoms at once (the point-group averages).
    std::span<cplx> data() { return data_; }
    std::span<const cplx> data() const { return data_; }

private:
    std::size_t index(int e, int atom, int s, int c) const {
        return static_cast<std::size_t>(e) +
               static_cast<std::size_t>(nlm_) *
                   static_cast<std::size_t>((atom - 1) + natom_ * ((s - 1) + nspin_ * (c - 1)));
    }
    int nlm_ = 0, natom_ = 0, nspin_ = 1;  // the component is the slowest index: no bound needed
    std::vector<cplx> data_;
};

// The eight local-matrix sections, in their reading order.
enum LocalKind { DHUB = 0, VHUB, VDBC, VCNS, OINV, EIMP, ELOC, BMAS, LOCAL_KINDS };

struct HubMatrices {
    std::array<LocalSet, LOCAL_KINDS> local;
    LocalSet sigma_0, sigma_inf, delta_inf, sigma_w, delta_w, third_w;
    // The Gutzwiller scheme's static self-energy read by the per-k set-up
    // (SIGC), the static shift added to the band Hamiltonian (SIGD) and the
    // local kinetic matrix of the k-sum (EKIN); the occupancy correction and
    // the two products of the shifted levels with the mass renormalisation
    // that the quasiparticle matrices leave (ALAM, BEMAT, EBMAT).
    LocalSet sigma_c, sigma_d, ekin, alam, bemat, ebmat;
    LocalSet csys, csysinv;
    std::vector<LocalSet> srat[4], drat[4];   // V, W, P, O per pole
    std::vector<LocalSet> vcpa;               // per substitute
};

// The frequency scratch file: one record per (frequency k, correlated atom
// j), record number k * (correlated atoms) + j, each holding the three sets
// SIGMA_W, DELTA_W, THIRD_W of the atom over its sort's l-blocked length.
class FrequencyScratch {
public:
    // A file of that name left by an aborted run is replaced.
    void create(const HubRunInputs& in, const CorrTables& corr);
    bool exists() const { return file_ != nullptr; }
    int atoms() const { return static_cast<int>(atoms_.size()); }
    int records() const { return records_; }
    // j counts the correlated atoms from 1.
    void write(int k, int j, const HubMatrices& m);
    void read(int k, int j, HubMatrices& m);
    void close_and_delete();

private:
    std::size_t elements(int atom) const;
    std::string path_;
    std::shared_ptr<std::fstream> file_;
    std::vector<int> atoms_;          // atom of each correlated index
    std::vector<int> lmaxb_;          // per correlated index
    int nspin_ = 1, norbs_ = 1;
    std::size_t record_bytes_ = 0;
    int records_ = 0;
};

// The sigk section and what it builds: the SIGFILE names, the names of the
// per-k-point scratch files and, in `files`, everything the self-energy
// exchange needs (shells, frames, mesh, the band k-points' scratch records).
struct SigkSettings {
    int kgrid = 0;                          // 0 gbas, 3 klst
    std::array<int, 3> ndivsig{0, 0, 0};
    int npntsig = 0;
    std::string sigfile = "sig";
    std::vector<std::string> scpfile;       // (c 1..99, k 1..NPNT) at (c - 1) + 99 (k - 1)
    std::vector<cplx> sigkmat;              // work matrices of the exchange, allocated here
    dmftmesh::SigmaFiles files;
};

// A mesh on the real axis that takes the place of the current grid after
// HUBFILE was read: the points 0..N (ascending), the integration weight of
// every point, the distribution and band width that go with it, and for the
// messages the routine that makes the change and the input the mesh comes
// from.
struct RealGrid {
    std::vector<double> points;
    double weight = 0.0;
    int dist = dmftmesh::DIST_LINEAR;
    double obnd = 1.0;
    std::string routine;
    std::string origin;
};

struct HubState {
    CtrlSettings ctrl;
    MeshSection mesh;       // chem and kfrm hold the run's Fermi settings from here on
    dmftmesh::FrequencyMeshes meshes;
    IterSettings iter;
    GlocSettings gloc;
    CorrTables corr;
    HubMatrices mats;
    FrequencyScratch scratch;
    int sigmak = 0;     // sigk: 0 none, 1 read, -1 another word
    SigkSettings sigk;
    // False while HUBFILE is only read ("overwrite=false"): nothing written
    // in the output representation may then replace an input file.
    bool rewrites_hubfile = true;
    double memory_mb = 0.0;  // large arrays allocated by the readers
    // True once a tabulated self-energy or hybridisation (sigw, delw, sigr,
    // delr) filled the frequency records; otherwise they hold the pole
    // expansion of the srat and drat tables.
    bool frequency_table = false;

    // The current grid becomes `grid`, together with everything sized by
    // it: the mesh settings (grid real, dist, obnd, nomg) and the current
    // grid's arrays (the real mesh and the current grid, points w(i) + 0i,
    // every weight the same, the auxiliary arrays zero, the point nearest
    // zero found anew), and the frequency records of the self-energy,
    // carried onto the new points: the pole expansion is evaluated there,
    // a real-axis table is interpolated by HUBFILE's own rule, SIGMA_0
    // taken at the new point nearest zero.  A Matsubara-axis scheme (ima)
    // keeps its formulas, which give the band pass's count on real points
    // only without a self-energy: a non-zero one stops the run, and so does
    // a k-resolved self-energy (sigk), whose records lie on HUBFILE's mesh.
    void use_real_grid(const HubRunInputs& in, const RealGrid& grid);
};

// The correlated shells in the order of every per-shell block: atoms
// ascending with a correlated state, l ascending with a marked shell.
std::vector<Shell> correlated_shells(const HubRunInputs& in, const CorrTables& corr);

// The correlated atoms in ascending order.
std::vector<int> correlated_atoms(const HubRunInputs& in, const CorrTables& corr);

}  // namespace zivazo::hub
