#pragma once
// The magnetic-parameter file of the LmtChi step: per atom the one-centre
// matrices of three kinds of magnetic operators between the head and tail
// functions of its sphere, one fixed-length record per (kind, atom,
// spherical component, spin pair, tail-energy pair).  A record holds four
// complex blocks, first index fastest, in the order HH, JH, HJ, JJ (rows
// head or tail orbitals lm = l^2 + l + m + 1, columns likewise).  The
// file is a scratch file of the run; a record read before it was written
// stops the run naming the file and the record.

#include <complex>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

namespace chiq {

using cplx = std::complex<double>;

struct MagparSizes {
    int nspin = 1;
    int nkap = 1;
    // Per atom: the largest orbital moments of its sort's heads and tails.
    std::vector<int> lmaxb, lmaxt;
    int natom() const { return static_cast<int>(lmaxb.size()); }
};

// The four blocks of one atom's record: nb = (lmaxb + 1)^2, nt = (lmaxt + 1)^2.
struct FourBlocks {
    int nb = 0, nt = 0;
    std::vector<cplx> HH, JH, HJ, JJ;  // nb x nb, nt x nb, nb x nt, nt x nt
    FourBlocks() = default;
    FourBlocks(int lmaxb, int lmaxt);
};

class MagparFile {
public:
    // Creates the file (replacing one a killed run left under the name).
    MagparFile(std::filesystem::path path, MagparSizes sizes);
    MagparFile(const MagparFile&) = delete;
    MagparFile& operator=(const MagparFile&) = delete;

    const MagparSizes& sizes() const { return s_; }
    // Record length in 4-byte units: the largest 4 n^2 over the atoms,
    // n = (lmaxb + 1)^2 + (lmaxt + 1)^2.
    std::int64_t record_units() const { return units_; }
    std::int64_t records() const;
    // Kind t 1..3, atom j from 1, component c -1..1, spins s1, s2 and tail
    // energies a (rows), b (columns) from 1; stops on an index out of range.
    std::int64_t record_number(int t, int j, int c, int s1, int s2, int a, int b) const;

    void write(int t, int j, int c, int s1, int s2, int a, int b, const FourBlocks& blocks);
    FourBlocks read(int t, int j, int c, int s1, int s2, int a, int b);
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    MagparSizes s_;
    std::int64_t units_ = 0;
    std::fstream file_;
    std::vector<bool> written_;
};

}  // namespace chiq
