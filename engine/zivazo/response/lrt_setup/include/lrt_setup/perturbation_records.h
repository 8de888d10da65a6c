#pragma once
// The per-perturbation direct-access scratch files of a response panel:
// the one-centre band-weight and radial records (one per atom, pair of tail
// energies, spin and spinor pair), and the record lengths of the Bloch-sum
// and interstitial files.  Names are the whole entries of the name table,
// so different perturbations and kinds never share a file.

#include "lrt_setup/response_arrays.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace lrt_setup {

// A file of fixed-length complex records, numbered from 1.  It is opened
// and closed by every access; a missing file is created by the first write.
class DirectRecords {
public:
    DirectRecords(std::filesystem::path name, std::int64_t record_values);
    void write(std::int64_t record, std::span<const cplx> values) const;
    // A record beyond the file's end stops the run naming file and record.
    void read(std::int64_t record, std::span<cplx> values) const;
    // Deletes the file; a missing file is no error.
    void remove() const;
    const std::filesystem::path& name() const { return name_; }

private:
    std::filesystem::path name_;
    std::int64_t length_;
};

// The run's one-centre sizes: per atom its head and tail cut-offs.
struct OneCentreSizes {
    std::vector<int> lmaxb, lmaxt;  // by atom
    int nspin = 1, norbs = 1;
    int nk = 1;  // tail energies of the panel
    int natom() const { return static_cast<int>(lmaxb.size()); }
};

// Record of (kappa, kappa', atom, spin, spinor pair), all from 1.
std::int64_t one_centre_record(int kappa, int kappap, int atom, int spin, int iorbs, const OneCentreSizes& s);
// Record lengths in complex values.
std::int64_t band_weight_record_length(const OneCentreSizes& s);
std::int64_t radial_record_length(const OneCentreSizes& s);
inline std::int64_t bloch_record_length(int n, int ngrec) { return static_cast<std::int64_t>(n) * (n + ngrec + 1); }
inline std::int64_t interstitial_record_length(int n, int ngrec) { return static_cast<std::int64_t>(n) * (n + 2 * ngrec + 2); }

// LRT_DIRFILE ("R", "W", "D"; radial = false) and LRT_DIRFILE2 (radial =
// true, with RMB_1..3 and RMT_1): the one-centre records of one spin and
// spinor pair between `arrays` and the file.  In the matrix-element tasks
// (lrttask 5) the band-weight accessor does nothing.
void LRT_DIRFILE(ResponseArrays& arrays, const OneCentreSizes& s, const std::filesystem::path& name, int spin,
                 int iorbs, char code, bool radial, int lrttask);

// LRT_WGTDIR: the record blocks cleared and
// written as the panel's first band-weight records (the file exists after
// it even without tail energies).
void LRT_WGTDIR(ResponseArrays& arrays, const OneCentreSizes& s, const std::filesystem::path& name, int lrttask);

// LRT_DIRWRI: the interstitial records of the panel, record
// (iorbs - 1) nspin + spin, as zeros: an n x n matrix and two tables of n
// columns for the plane waves 0..ngrec.  With the Taylor key off the file
// exists and holds no record.
void LRT_DIRWRI(const std::filesystem::path& name, int n, int ngrec, int nspin, int norbs, bool taylor);

}  // namespace lrt_setup
