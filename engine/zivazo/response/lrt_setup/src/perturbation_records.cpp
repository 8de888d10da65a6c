/*
 * Stores complex arrays in files of fixed-length numbered records and moves the one-centre blocks
 * between memory and such files. DirectRecords does the positioned reads and writes, while
 * one_centre_record and the two length functions fix the layout. LRT_DIRFILE packs or unpacks the
 * blocks for one spin and iorbs. LRT_WGTDIR and LRT_DIRWRI create the files and fill them with
 * zero records, so that later reads find records in place.
 */
#include "lrt_setup/perturbation_records.h"

#include "engine/run_stop.h"

#include <algorithm>
#include <fstream>
#include <system_error>

namespace lrt_setup {
namespace {

std::size_t uz(long long i) { return static_cast<std::size_t>(i); }

int sq(int l) { return (l + 1) * (l + 1); }

}  // namespace

// length_ counts complex values of 16 bytes, not bytes.
DirectRecords::DirectRecords(std::filesystem::path name, std::int64_t record_values)
    : name_(std::move(name)), length_(record_values) {}

// A record may be shorter than the fixed length; the rest of its slot is left as it was.
void DirectRecords::write(std::int64_t record, std::span<const cplx> values) const {
    if (record < 1 || static_cast<std::int64_t>(values.size()) > length_)
        engine::stop_in("LRT_DIRFILE", {"Record " + std::to_string(record) + " does not fit the layout of " + name_.string() + "."});
    {
        // Opening for both input and output fails on a missing file, so append mode creates it
        // first without cutting existing contents.
        std::ofstream touch(name_, std::ios::binary | std::ios::app);
        if (!touch) engine::stop_in("LRT_DIRFILE", {"Cannot open " + name_.string() + "."});
    }
    std::fstream f(name_, std::ios::binary | std::ios::in | std::ios::out);
    // Records count from 1: with a length of 100 values, record 3 starts at byte 2 * 100 * 16 =
    // 3200.
    f.seekp(static_cast<std::streamoff>((record - 1) * length_ * 16));
    f.write(reinterpret_cast<const char*>(values.data()), static_cast<std::streamsize>(values.size_bytes()));
    if (!f) engine::stop_in("LRT_DIRFILE", {"Cannot write record " + std::to_string(record) + " of " + name_.string() + "."});
}

void DirectRecords::read(std::int64_t record, std::span<cplx> values) const {
    std::error_code ec;
    const auto size = std::filesystem::file_size(name_, ec);
    const std::int64_t end = (record - 1) * length_ * 16 + static_cast<std::int64_t>(values.size_bytes());
    // A missing file sets ec and stops here as well. The size test asks only for the values
    // requested, because the last record in the file may be short.
    if (ec || record < 1 || static_cast<std::int64_t>(values.size()) > length_ || static_cast<std::int64_t>(size) < end)
        engine::stop_in("LRT_DIRFILE", {"Record " + std::to_string(record) + " of " + name_.string() + " was never written."});
    std::ifstream f(name_, std::ios::binary);
    f.seekg(static_cast<std::streamoff>((record - 1) * length_ * 16));
    f.read(reinterpret_cast<char*>(values.data()), static_cast<std::streamsize>(values.size_bytes()));
}

void DirectRecords::remove() const {
    // The error code keeps a missing file or a failed removal from throwing; the result is
    // ignored.
    std::error_code ec;
    std::filesystem::remove(name_, ec);
}

std::int64_t one_centre_record(int k, int kp, int atom, int spin, int iorbs, const OneCentreSizes& s) {
    const std::int64_t nk = s.nk;
    // k runs fastest, then kp, atom, spin and iorbs. With nk = 2, three atoms and nspin = 2, the
    // call (k, kp, atom, spin, iorbs) = (2, 1, 2, 1, 1) gives 2 + 2 * (0 + 2 * 1) = 6, and iorbs =
    // 2 adds 24.
    return k + nk * ((kp - 1) + nk * ((atom - 1) + static_cast<std::int64_t>(s.natom()) * ((spin - 1) + static_cast<std::int64_t>(s.nspin) * (iorbs - 1))));
}

std::int64_t band_weight_record_length(const OneCentreSizes& s) {
    std::int64_t m = 0;
    for (int a = 0; a < s.natom(); ++a) {
        // n * n covers the four blocks together. For lmaxb = 1 and lmaxt = 2, n = 4 + 9 = 13 and
        // 169 = 16 + 36 + 36 + 81. The largest atom sets the common length.
        const std::int64_t n = sq(s.lmaxb[uz(a)]) + sq(s.lmaxt[uz(a)]);
        m = std::max(m, n * n);
    }
    return m;
}

std::int64_t radial_record_length(const OneCentreSizes& s) {
    std::int64_t m = 0;
    for (int a = 0; a < s.natom(); ++a) {
        const std::int64_t n = sq(s.lmaxb[uz(a)]) + sq(s.lmaxt[uz(a)]);
        // Adds three values per l up to lmaxb and one per l up to lmaxt, the radial entries that
        // follow the blocks: 6 + 3 = 9 in the case lmaxb = 1, lmaxt = 2.
        m = std::max(m, n * n + 3 * (s.lmaxb[uz(a)] + 1) + (s.lmaxt[uz(a)] + 1));
    }
    return m;
}

void LRT_DIRFILE(ResponseArrays& A, const OneCentreSizes& s, const std::filesystem::path& name, int spin, int iorbs,
                 char code, bool radial, int lrttask) {
    // For task 5 the non-radial call does nothing, whatever the code, so even 'D' leaves the file
    // alone.
    if (!radial && lrttask == 5) return;
    const DirectRecords file(name, radial ? radial_record_length(s) : band_weight_record_length(s));
    // Deletes the whole file, not just the records of this spin and iorbs.
    if (code == 'D') {
        file.remove();
        return;
    }
    if (code != 'R' && code != 'W') return;
    WorkArray* blocks[4] = {&A["OCR_BB"], &A["OCR_TB"], &A["OCR_BT"], &A["OCR_TT"]};
    const long long nlmb = blocks[0]->extents[0], nlmtv = blocks[3]->extents[0];
    std::vector<cplx> rec;
    for (int a = 1; a <= s.natom(); ++a) {
        const int nb = sq(s.lmaxb[uz(a - 1)]), nt = sq(s.lmaxt[uz(a - 1)]);
        const int lb = s.lmaxb[uz(a - 1)], lt = s.lmaxt[uz(a - 1)];
        // rows and cols are the sizes this atom uses, ld and lc the dimensions the arrays were
        // allocated with. Only the used part is packed, but addressing must step by the allocated
        // sizes.
        const int rows[4] = {nb, nt, nb, nt}, cols[4] = {nb, nb, nt, nt};
        const long long ld[4] = {nlmb, nlmtv, nlmb, nlmtv}, lc[4] = {nlmb, nlmb, nlmtv, nlmtv};
        for (int k = 1; k <= s.nk; ++k)
            for (int kp = 1; kp <= s.nk; ++kp) {
                // Element (i, j) of block x at (atom, kappa, kappa').
                auto element = [&](int x, int i, int j) -> cplx& {
                    const long long na = blocks[x]->extents[2], nk = blocks[x]->extents[3];
                    // The blocks have no spin or iorbs index, so they hold one such pair at a time
                    // and a read overwrites the previous pair. The radial arrays below do carry
                    // both indices.
                    return blocks[x]->v[uz((i - 1) + ld[x] * ((j - 1) + lc[x] * ((a - 1) + na * ((k - 1) + nk * (kp - 1)))))];
                };
                auto radial_entry = [&](const char* n, int l) -> cplx& {
                    WorkArray& w = A[n];
                    const auto& e = w.extents;  // (nk, nk, 0:L, atom, spin, orbs)
                    return w.v[uz((k - 1) + e[0] * ((kp - 1) + e[1] * (l + e[2] * ((a - 1) + e[3] * ((spin - 1) + e[4] * (iorbs - 1))))))];
                };
                const std::int64_t number = one_centre_record(k, kp, a, spin, iorbs, s);
                rec.clear();
                if (code == 'R') {
                    std::size_t len = 0;
                    // The length is rebuilt from this atom's own sizes, since the record slot may
                    // be longer when another atom is larger.
                    for (int x = 0; x < 4; ++x) len += uz(rows[x]) * uz(cols[x]);
                    if (radial) len += uz(3 * (lb + 1) + lt + 1);
                    rec.resize(len);
                    file.read(number, rec);
                    // Unpacking relies on the same order as the write branch: blocks BB, TB, BT,
                    // TT with the row index fastest, then the RMB arrays, then RMT_1. A change to
                    // one branch must be made in the other.
                    std::size_t at = 0;
                    for (int x = 0; x < 4; ++x)
                        for (int j = 1; j <= cols[x]; ++j)
                            for (int i = 1; i <= rows[x]; ++i) element(x, i, j) = rec[at++];
                    if (radial) {
                        for (const char* n : {"RMB_1", "RMB_2", "RMB_3"})
                            for (int l = 0; l <= lb; ++l) radial_entry(n, l) = rec[at++];
                        for (int l = 0; l <= lt; ++l) radial_entry("RMT_1", l) = rec[at++];
                    }
                } else {
                    for (int x = 0; x < 4; ++x)
                        for (int j = 1; j <= cols[x]; ++j)
                            for (int i = 1; i <= rows[x]; ++i) rec.push_back(element(x, i, j));
                    if (radial) {
                        for (const char* n : {"RMB_1", "RMB_2", "RMB_3"})
                            for (int l = 0; l <= lb; ++l) rec.push_back(radial_entry(n, l));
                        for (int l = 0; l <= lt; ++l) rec.push_back(radial_entry("RMT_1", l));
                    }
                    file.write(number, rec);
                }
            }
    }
}

// Clears the four blocks in memory and, except for task 5, writes them as zero records for each
// spin and iorbs. The clearing must come first because LRT_DIRFILE writes whatever the blocks
// contain.
void LRT_WGTDIR(ResponseArrays& A, const OneCentreSizes& s, const std::filesystem::path& name, int lrttask) {
    for (const char* n : {"OCR_BB", "OCR_TB", "OCR_BT", "OCR_TT"}) {
        WorkArray& w = A[n];
        std::fill(w.v.begin(), w.v.end(), cplx(0.0, 0.0));
    }
    if (lrttask == 5) return;
    {
        // The file exists after the set-up, records or not.
        std::ofstream touch(name, std::ios::binary | std::ios::app);
    }
    for (int o = 1; o <= s.norbs; ++o)
        for (int sp = 1; sp <= s.nspin; ++sp) LRT_DIRFILE(A, s, name, sp, o, 'W', false, lrttask);
}

void LRT_DIRWRI(const std::filesystem::path& name, int n, int ngrec, int nspin, int norbs, bool taylor) {
    {
        std::ofstream touch(name, std::ios::binary | std::ios::app);
        if (!touch) engine::stop_in("LRT_DIRWRI", {"Cannot open " + name.string() + "."});
    }
    // Without taylor the file exists but receives no records.
    if (!taylor) return;
    const std::int64_t len = interstitial_record_length(n, ngrec);
    const DirectRecords file(name, len);
    // The lower bound of 0 keeps a negative length from turning into a huge unsigned size.
    const std::vector<cplx> zero(static_cast<std::size_t>(std::max<std::int64_t>(len, 0)), cplx(0.0, 0.0));
    // One record per pair, spin fastest: with nspin = 2, o = 2 and sp = 1 the number is 3.
    for (int o = 1; o <= norbs; ++o)
        for (int sp = 1; sp <= nspin; ++sp) file.write((o - 1) * nspin + sp, zero);
}

}  // namespace lrt_setup
