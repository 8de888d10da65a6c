#pragma once
// The Gutzwiller k-point records: at every k-point of a DMFT iteration the
// response of the window Hamiltonian to each element of the correlated
// blocks of BMAS, taken in every eigenstate of the window solution
// (GUZ_GETKMAT), and their weighted sum over k-points and states into the
// local kinetic matrix EKIN (GUZ_LOCMAT).

#include "dmft/lattice_pass.h"
#include "hubfile/hub_state.h"

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace gutzwiller {

// The Gutzwiller k-record scratch file of the pass (unit 51): record k
// holds G(q, s, c, e), q the packed block element over the correlated
// shells (each block by columns), s the spin, c the spin-block kind, e the
// eigenstate (column of the window solution); q fastest.  A small layout
// keeps its records in memory, a larger one goes to the file at the pass's
// scratch prefix + ".scr51"; the file is removed with the object (at the
// end of the step, also when it ends early or stops).
class GuzKRecords {
public:
    GuzKRecords();
    ~GuzKRecords();
    GuzKRecords(const GuzKRecords&) = delete;
    GuzKRecords& operator=(const GuzKRecords&) = delete;

    // Creates the file anew for the records of the pass's points (its
    // correlated shells, window order and valence points).
    void open(const dmft::PassContext& c);
    bool is_open() const { return file_ != nullptr; }
    void write(int k, std::span<const dmft::cplx> g);
    // A record never written stops the run, as a short one does.
    void read(int k, std::span<dmft::cplx> g);
    void remove();
    const std::string& path() const { return path_; }

    int nq = 0, nspin = 1, norbs = 1, nstates = 0, nk = 0;
    std::size_t size() const {
        return static_cast<std::size_t>(nq) * static_cast<std::size_t>(nspin) * static_cast<std::size_t>(norbs) *
               static_cast<std::size_t>(nstates);
    }
    std::size_t index(int q, int s, int c, int e) const {
        return static_cast<std::size_t>(q - 1) +
               static_cast<std::size_t>(nq) *
                   static_cast<std::size_t>((s - 1) + nspin * ((c - 1) + norbs * (e - 1)));
    }

private:
    std::unique_ptr<potpar::RecordFile> file_;
    std::string path_;
};

// GUZ_GETKMAT: record k from the projections of point k, BMAS, the cross
// terms BEMAT and EBMAT of the quasiparticle matrices and the window
// solution now in HMAT (conjugate left vectors) and OMAT (right vectors).
// Records that are not open yet are opened for the pass.
void GUZ_GETKMAT(dmft::PassContext& c, int k, GuzKRecords& records);

// GUZ_LOCMAT: EKIN = the weighted sum over k-points and window states of the
// records, weight(state, k) being the state's occupation weight; then the
// point-group average with the factor nspin/2 (`symmetrise`, when given;
// otherwise the factor alone).
void GUZ_LOCMAT(dmft::PassContext& c, GuzKRecords& records, const std::function<double(int e, int k)>& weight,
                const std::function<void(zivazo::hub::LocalSet&, double)>& symmetrise = {});

}  // namespace gutzwiller
