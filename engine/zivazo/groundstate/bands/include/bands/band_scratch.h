#pragma once
// The scratch records in which the band pass sums over the k-points of a
// panel: the one-centre density matrices of every atom (kept for the whole
// band pass), and the interstitial orbital and force matrices of the plane
// waves (one panel each).  Every record starts as zeros, so a k-point can
// always read, add and write back.

#include "bands/band_arrays.h"
#include "engine/memory_book.h"

#include <filesystem>
#include <memory>
#include <span>

namespace potpar {
class RecordFile;
}

namespace bands {

struct ScratchLayout {
    int natom = 0;
    int nspin = 1;
    int norbs = 1;
    int npan = 1;
    std::vector<int> nband;  // per panel
    std::vector<int> is;     // sort of each atom, from 1
    std::vector<int> lmaxb, lmaxt;  // per sort
    int nkap = 1;
    int nplw = -1;
    int keyt = 1;
    int dynmat = 0;
    int ngexp = -1;  // min(NGHAN, NGTEI)

    int nkapp(int ipan) const { return ipan == 1 ? nkap : 1; }
    int head_count(int atom) const;  // (LMAXB + 1)^2 of the atom's sort
    int tail_count(int atom) const;  // (LMAXT + 1)^2
};

class BandScratchFiles {
public:
    // Files of units 21, 19 and 20.
    BandScratchFiles(const ScratchLayout& layout, std::filesystem::path density, std::filesystem::path plane_waves,
                     std::filesystem::path forces);
    ~BandScratchFiles();

    // BND_NULFILES: recreates the density-matrix file on panel 1 (not in mode
    // 2), zeroes the panel's records and, unless mode is 2, its band sums.
    void BND_NULFILES(int ipan, int mode, BandPassArrays& a);
    // The same zeroing on the records as they are, the file kept: the
    // panel's sums started anew after a finished pass.
    void clear_panel(int ipan, int mode, BandPassArrays& a);
    // BND_WRIREC1 / BND_WRIREC2: the plane-wave and force files of a panel.
    void BND_WRIREC1(int ipan, BandPassArrays& a);
    void BND_WRIREC2(int ipan, BandPassArrays& a);
    // Deletes the files of units 19 and 20 at the end of a panel.
    void close_panel_files();

    // DENREC (a, i, atom, nu2, nu1) of panel ipan: record number, and the
    // transfer between the record and the atom's blocks of DENBB .. DENVV.
    long long denrec(int a, int i, int atom, int nu2, int nu1, int ipan, int mode) const;
    void read_density(long long record, int atom, BandPassArrays& arrays);
    void write_density(long long record, int atom, const BandPassArrays& arrays);

    // The record of an atom's density matrices in place: the blocks DENBB
    // (nb x nb), DENVB (nt x nb), DENBV (nb x nt) and DENVV (nt x nt) one
    // after the other, each by columns (nb, nt: head_count, tail_count).
    // `fresh` hands out the record for a caller that sets every value, without
    // reading it.  The span is valid until the next call on these records;
    // what is changed in it counts once commit_density_record is called.
    std::span<cplx> density_record(long long record, int atom, bool fresh = false);
    void commit_density_record(long long record);
    // A record already held in memory, in place (valid until the records
    // spill), or an empty span when it is not held: held records are apart
    // from each other, so several threads may change different ones, each
    // committed afterwards.
    std::span<cplx> held_density_record(long long record, int atom);
    // The density-matrix records are summed in memory while they take no
    // more than `bytes` (beyond that every record goes through the file);
    // the file receives them when they spill or are flushed, not at the end
    // of a panel: every read takes a held record from memory.
    void set_resident_limit(std::size_t bytes) { resident_limit_ = bytes; }
    // The records held in memory are held on `book`.
    void set_book(engine::MemoryBook* book) { resident_held_.set_book(book); }
    static constexpr std::size_t kResidentLimit = 16u << 20;
    // Writes the records changed in memory to the file.
    void flush_density();
    const ScratchLayout& layout() const { return l_; }

    potpar::RecordFile* plane_wave_file() { return unit19_.get(); }
    potpar::RecordFile* force_file() { return unit20_.get(); }

private:
    long long offset(int ipan, int mode) const;

    ScratchLayout l_;
    std::filesystem::path density_path_, plane_wave_path_, force_path_;
    std::unique_ptr<potpar::RecordFile> unit21_, unit19_, unit20_;
    std::vector<cplx> record_;
    // The density-matrix records held in memory (by record number from 1;
    // empty: never written), which of them the file lacks, and their size.
    std::vector<std::vector<cplx>> resident_;
    std::vector<char> dirty_;
    std::size_t resident_bytes_ = 0;
    std::size_t resident_limit_ = kResidentLimit;
    bool resident_on_ = true;
    long long record_length_ = 0;  // complex values per record
    engine::MemoryHold resident_held_;
    void reset_resident();
    void spill_resident();
};

}  // namespace bands
