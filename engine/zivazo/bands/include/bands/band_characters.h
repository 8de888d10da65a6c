#pragma once
// Per k-point band characters for the task outputs: the orbital character
// (one-centre density matrix over m) of every band, atom and l, stored per
// k-point for the fat-band and density-of-states writers, and the spin
// expectation values of every band for the Fermi-surface writer.

#include "bands/lmto_bands.h"
#include "bands/task_output.h"

#include <functional>
#include <memory>

namespace bands {

// OVLVV, OVLBV, OVLVB, OVLBB at (ikap1, ikap2, l, sort, spin, pair kind) of
// the valence panel.
struct FatOverlaps {
    std::function<cplx(int k1, int k2, int l, int sort, int s, int p)> vv, bv, vb, bb;
};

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
