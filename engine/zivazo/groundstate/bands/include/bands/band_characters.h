#pragma once
// Per k-point band characters for the task outputs: the orbital character
// (one-centre density matrix over m) of every band, atom and l, stored per
// k-point for the fat-band and density-of-states writers, and the spin
// expectation values of every band for the Fermi-surface writer.

#include "bands/lmto_bands.h"
#include "bands/task_output.h"

#include <array>
#include <functional>
#include <memory>

namespace bands {

// OVLVV, OVLBV, OVLVB, OVLBB at (ikap1, ikap2, l, sort, spin, pair kind) of
// the valence panel.
struct FatOverlaps {
    std::function<cplx(int k1, int k2, int l, int sort, int s, int p)> vv, bv, vb, bb;
};

// The four overlaps of shell l of an atom between tail energies k1 and k2,
// the head ones only where the shell has a basis function there.
struct KappaOverlaps {
    cplx vv, bb, vb, bv;
    // The character element of a left (v1 tail, b1 head) and a right (v2,
    // b2) factor.
    cplx of(cplx v1, cplx b1, cplx v2, cplx b2) const { return v1 * vv * v2 + b1 * bb * b2 - v1 * vb * b2 - b1 * bv * v2; }
};
KappaOverlaps kappa_overlaps(const FatOverlaps& ovl, const PanelBasis& basis, int atom, int l, int k1, int k2, int s, int p);

// The spin pair (left, right factor) of character slot o: (s, s) with norbs
// 1; with norbs 2 the slots 1 (1,1), 2 (2,2), 3 (1,2), 4 (2,1).
std::array<int, 2> character_slot_spins(int slot, int s, int norbs);

// The fat-band scratch file: one record per k-point of the valence panel.
class FatRecordFile : public FatRecords {
public:
    FatRecordFile(std::string path, int nfat, int norbs, int nband, int nspin, int natom, int nk);
    ~FatRecordFile() override;
    void write_orbital(int ik, std::span<const cplx> record);
    void write_atom(int ik, std::span<const double> record);
    void read_orbital(int ik, std::span<cplx> record) const override;
    void read_atom(int ik, std::span<double> record) const override;

private:
    std::unique_ptr<potpar::RecordFile> file_;
    int natom_band_spin_;
    mutable std::vector<cplx> packed_;
};

struct FatSettings {
    bool task_on = false;  // the FAT or the DOS task switch
    int fatdata = 0;
    int norbs = 1;
};

// BND_LMTFAT: the characters of every band of k-point ik into record ik.
void BND_LMTFAT(int ik, int ipan, int mode, const FatSettings& s, const BandPassArrays& a, const PanelBasis& basis,
                const WriterStructure& structure, const FatOverlaps& ovl, FatRecordFile& out);

struct SpinFieldSettings {
    bool task_on = false;  // the FRS task switch
    int frsvec = 0;
    int norbs = 1;
};

// BND_SPINFLD: SPNFLD(-1:2, j, ik) of every band from ZMAT and OMAT.
void BND_SPINFLD(int ik, int ipan, int mode, const SpinFieldSettings& s, BandPassArrays& a, const PanelBasis& basis);

}  // namespace bands
