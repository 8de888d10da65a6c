#pragma once
// SGMMAT: the k-matrix and k-overlap of one k-point of an LMTO
// correlated-electron task.  The band pass's Hamiltonian and overlap blocks
// with the broadening i brd S, as the tight-binding pass places them, plus
// the local correlation operator: the one-centre records of every atom
// carried into the Bloch basis with the k-point's structure constants.  An
// LMTO orbital (lm, atom A, tail kappa) is, inside the sphere of atom B, its
// head H_lm when B = A minus the tails sum_j S_kappa(j B; lm A) J_j, so the
// operator between a row orbital of tail k1 and a column orbital of tail k2
// is (head - S_k1 tails)^H V (head - S_k2 tails).

#include "dmft_pass/kpoint_matrices.h"
#include "lmtopar/hubbard_records.h"

#include <functional>
#include <span>
#include <vector>

namespace devuzu6 {

// The structure constants of the k-point: the coefficient of the LMTO
// (lm, atom A, tail kappa) in the tail function j (1..Mt) of atom B.
using StructureConstants = std::function<cplx(int j, int B, int lm, int A, int kappa)>;
// The k-matrix row (from 1) of orbital lm of an atom's basis channel on a
// tail energy with a spin.
using OrbitalRow = std::function<int(int lm, int atom, int tail, int spin)>;

// The non-zero elements of the records of one point as (tail, value) lists,
// record by record: the tail-tail block by column, the tail-head block by
// column and the head-tail block by row; and the tails these reach, numbered
// atom by atom (slots).  Only the correlated shells of the correlated atoms
// carry any, so the sums of SGMMAT run over a few terms instead of every
// tail function.  Made once per point, read by every k-point.
class SigmaRecordTerms {
public:
    struct Entry {
        int tail;
        cplx value;
    };
    struct List {
        const Entry* first;
        const Entry* last;
        const Entry* begin() const { return first; }
        const Entry* end() const { return last; }
    };

    SigmaRecordTerms(const LmtoSites& s, const HubbardRecords& records);
    // The record of block o, spin sigma, atom, row tail kr, column tail kc.
    std::size_t record(int o, int sigma, int atom, int kr, int kc) const;
    // The columns i (from 1, ascending) of a record's TT that hold an
    // element, and the list of such a column.
    struct Column {
        int i;
        std::size_t list;
    };
    std::span<const Column> tt_columns(std::size_t rec) const {
        return {tt_columns_.data() + records_[rec].tt_first, records_[rec].tt_count};
    }
    List entries(const Column& c) const { return list(c.list); }
    // Column c of TB, row r of BT of a record (from 1).
    List tb_col(std::size_t rec, int c) const { return list(records_[rec].first + at(records_[rec].nt + c - 1)); }
    List bt_row(std::size_t rec, int r) const { return list(records_[rec].first + at(records_[rec].nt + records_[rec].nb + r - 1)); }
    // The slot of tail j (from 1) of an atom, -1 when no record reaches it.
    int slot(int atom, int j) const { return slots_[at(atom - 1)][at(j - 1)]; }
    const std::vector<std::vector<int>>& slots() const { return slots_; }
    int nslot() const { return nslot_; }

private:
    static std::size_t at(int i) { return static_cast<std::size_t>(i); }
    struct Record {
        std::size_t first;
        int nt, nb;
        std::size_t tt_first = 0, tt_count = 0;
    };
    List list(std::size_t i) const { return {entries_.data() + spans_[i].first, entries_.data() + spans_[i].second}; }
    int nspin_, natom_, nkap_;
    std::vector<Entry> entries_;
    std::vector<std::pair<std::size_t, std::size_t>> spans_;
    std::vector<Record> records_;
    std::vector<Column> tt_columns_;
    std::vector<std::vector<int>> slots_;
    int nslot_ = 0;
};

// The structure constants of one k-point that the records' terms read: per
// tail energy the basis orbitals in the order the sums take them (atom, l,
// m) and, per slot (a tail j of an atom B), S(j B; orbital) of those
// orbitals, real and imaginary parts apart, so that SGMMAT sums a row's
// elements side by side.  They do not depend on the energy point: a pass
// keeps them per k-point while the records reach the same tails.
class KPointTails {
public:
    struct Orbital {
        int atom, lm;
    };

    KPointTails(const LmtoSites& s, const SigmaRecordTerms& terms, const StructureConstants& sscon);
    // Made for the tails these terms reach.
    bool serves(const SigmaRecordTerms& terms) const { return terms.slots() == slots_; }
    const std::vector<Orbital>& orbitals(int kappa) const { return kappas_[static_cast<std::size_t>(kappa - 1)].orbitals; }
    // S of slot t at orbital x (from 0) of a tail energy.
    cplx operator()(int kappa, int t, std::size_t x) const {
        const Kappa& k = kappas_[static_cast<std::size_t>(kappa - 1)];
        const std::size_t i = static_cast<std::size_t>(t) * k.orbitals.size() + x;
        return {k.re[i], k.im[i]};
    }
    const double* re(int kappa, int t) const { return row(kappa, t, true); }
    const double* im(int kappa, int t) const { return row(kappa, t, false); }

private:
    struct Kappa {
        std::vector<Orbital> orbitals;
        std::vector<double> re, im;
    };
    const double* row(int kappa, int t, bool real) const {
        const Kappa& k = kappas_[static_cast<std::size_t>(kappa - 1)];
        return (real ? k.re : k.im).data() + static_cast<std::size_t>(t) * k.orbitals.size();
    }
    std::vector<std::vector<int>> slots_;
    std::vector<Kappa> kappas_;
};

KPointMatrices SGMMAT(const LmtoSites& s, const KMatrixShape& shape, const std::vector<cplx>& hb, const std::vector<cplx>& sb,
                      double brd, const HubbardRecords& records, const StructureConstants& sscon, const OrbitalRow& row);
// The same with the point's record terms and the k-point's structure
// constants made beforehand (`tails` must serve `terms`).
KPointMatrices SGMMAT(const LmtoSites& s, const KMatrixShape& shape, const std::vector<cplx>& hb, const std::vector<cplx>& sb,
                      double brd, const HubbardRecords& records, const SigmaRecordTerms& terms, const KPointTails& tails,
                      const OrbitalRow& row);

}  // namespace devuzu6
