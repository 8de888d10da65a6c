#pragma once
// The scratch records a DMFT pass over the k-points exchanges between its
// steps: the band pass's k-point matrices (slot 57, written by the band
// step, read by every pass), and per k-point and energy index the
// projections of the pencil's eigenvectors on the correlated orbitals
// (slot 53) with the pole tables that the k-sum integrates; and the
// self-energy records of the correlated atoms per energy index (slot 54),
// which the impurity step rewrites.  The slots are the engine's
// direct-access scratch records; the pole tables and the impurity step's
// window on slot 54 are held in memory and booked on the run's memory book.
//
// Only the tight-binding form is built: the tail projections are zero.

#include "dmft_pass/green_ksum.h"
#include "dmft_pass/kpoint_matrices.h"
#include "dmft_pass/local_levels.h"
#include "dmft_pass/pass_layout.h"

#include <complex>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace engine {
class MemoryBook;
}
namespace potpar {
class RecordFile;
}

namespace devuzu6 {

// Slot 57: per k-point, spin-orbit block iso and spin s one record of the
// nbas x nbas Hamiltonian block and then the overlap block of row spin s
// and column spin s (iso 1) or nspin - s + 1 (iso 2).
class BandRecords {
public:
    BandRecords(const PassSettings& s, const PassLayout& layout, std::string path);
    ~BandRecords();
    BandRecords(const BandRecords&) = delete;
    BandRecords& operator=(const BandRecords&) = delete;

    // The band step: the records of k-point k from the nspin nbas square band
    // matrices (column by column); `own_list` for the G-mesh list.
    void put(int k, bool own_list, std::span<const cplx> hb, std::span<const cplx> sb);
    // The pass: the band matrices of k-point k; blocks the records do not
    // hold are zero.
    void get(int k, bool own_list, std::vector<cplx>& hb, std::vector<cplx>& sb) const;

private:
    const PassSettings* s_;
    const PassLayout* layout_;
    std::unique_ptr<potpar::RecordFile> file_;
};

// The pole tables of the pass: the k-sum's poles of both meshes and BHAM
// (n, k, 0..nmsb+1), booked on the memory book for as long as they live.
struct PoleTables {
    PoleTables(const PassSettings& s, const PassLayout& layout, int nmsb, engine::MemoryBook* memory);
    ~PoleTables();
    PoleTables(const PoleTables&) = delete;
    PoleTables& operator=(const PoleTables&) = delete;

    LatticePoles lattice;  // EIGW, EIGG, EBNDW, EBNDG, BNORM
    impurity::BandSlots bham;

private:
    engine::MemoryBook* memory_;
    double mb_ = 0.0;
};

// Slot 53: one record of XH, LH, XT, LT (norb values each) per band
// position i, eigenvector spin s and projection spin v, at (k, ie).
class ProjectionRecords {
public:
    ProjectionRecords(const PassLayout& layout, std::string path);
    ~ProjectionRecords();
    ProjectionRecords(const ProjectionRecords&) = delete;
    ProjectionRecords& operator=(const ProjectionRecords&) = delete;

    void put(int i, int s, int v, int k, int ie, const ProjectionRecord& r);
    ProjectionRecord get(int i, int s, int v, int k, int ie) const;

private:
    const PassLayout* layout_;
    std::unique_ptr<potpar::RecordFile> file_;
};

// Slot 54: per energy index ie (from 0) and correlated atom one record of
// `sections` sections (self-energy, hybridisation, local Green function)
// of the atom's l-blocked slice, nl(a) nspin norbs values each (l-blocked
// index fastest, then spin, then spin-orbit block), at record
// ie ncorr + c for the c-th correlated atom.
class SigmaRecords {
public:
    SigmaRecords(const PassSettings& s, const PassLayout& layout, int sections, std::string path);
    ~SigmaRecords();
    SigmaRecords(const SigmaRecords&) = delete;
    SigmaRecords& operator=(const SigmaRecords&) = delete;

    // Writes one section (0-based) of the record; the other sections keep
    // their values (zero in a record not written before).
    void put(int ie, int atom, int section, const impurity::AtomSlice& x);
    impurity::AtomSlice get(int ie, int atom, int section) const;
    int slice_length(int atom) const;  // nl(a), the l-blocked elements of the atom

private:
    int record_of(int ie, int atom) const;
    std::vector<cplx> read_record(int record) const;
    const PassSettings* s_;
    const PassLayout* layout_;
    int sections_, values_ = 0;  // values of the longest section
    std::unique_ptr<potpar::RecordFile> file_;
    std::vector<bool> written_;
};

// The self-energy (which 0) and hybridisation (which 1) sections of the
// indices 0..nmsb of every correlated atom, held for the impurity step,
// which writes the self-energies in place; store() writes them back.  The
// slices are booked on the memory book while they are held.
class SigmaWindow {
public:
    SigmaWindow(SigmaRecords& records, const PassSettings& s, int nmsb, engine::MemoryBook* memory);
    ~SigmaWindow();
    SigmaWindow(const SigmaWindow&) = delete;
    SigmaWindow& operator=(const SigmaWindow&) = delete;

    impurity::AtomSlice& slice(int ie, int atom, int which);
    void store();

private:
    SigmaRecords* records_;
    const PassSettings* s_;
    int nmsb_;
    engine::MemoryBook* memory_;
    double mb_ = 0.0;
    std::vector<impurity::AtomSlice> slices_;  // (which, atom, ie)
};

// The one-centre expansion of the LMTO basis of one k-point in the tails of
// the spheres (the k-point's structure constants): the coefficient with which
// the basis orbital (Lp, atom_p) of tail energy `tail` enters the tail
// function L of `atom`, L = l^2 + l + m + 1 counting from 1.
using TailExpansion = std::function<cplx(int L, int atom, int Lp, int atom_p, int tail)>;

// VUR_GRFEIG after the pencil is solved: the eigenvalues (every energy
// index under "lda+rat" at index 0; the weight mesh's too when both lists
// are one), the band expectations L^T H X and L^T S X from the k-point's
// band records, and the projection records of every eigenvector on the
// correlated orbitals: the head parts X and L at the orbital's own rows and,
// for the LMTO methods (method 1 atomic spheres, 2 plane waves), the tail
// parts XT = sum Omega X and LT = sum conj(Omega) L over the basis orbitals
// of the same tail energy; tight binding (method 0) has no tails.  An LMTO
// method without the k-point's expansion stops the run.
void VUR_GRFEIG(const PassSettings& s, const PassLayout& layout, const PencilPoles& poles, int k, int ie, int nmsb,
                int method, const BandRecords& bands, PoleTables& tables, ProjectionRecords& slot53,
                const TailExpansion& tails = {});

// The poles of point k of the weight mesh, when it is a list of its own:
// EIGW (every energy index under "lda+rat" at index 0) and EBNDW.  The
// k-sum reads them at every weight-mesh point, so the pass decomposes
// the pencil there too.
void store_weight_mesh_poles(const PassSettings& s, const PencilPoles& poles, int k, int ie, int nmsb,
                             PoleTables& tables);

}  // namespace devuzu6
