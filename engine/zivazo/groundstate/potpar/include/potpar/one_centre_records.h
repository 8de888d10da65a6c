#pragma once
// The one-centre (non-muffin-tin) records of a panel: per spin block, bra
// spin, atom and pair of tail energies the four blocks head-head (nB×nB),
// tail-head (nT×nB), head-tail (nB×nT) and tail-tail (nT×nT) of the atom,
// rows the bra orbital L, columns the ket orbital L', first index fastest.
// One record holds the largest atom's (nB + nT)² complex values; a smaller
// atom fills the beginning of its record.

#include "potpar/record_file.h"

#include <cstdint>
#include <vector>

namespace potpar {

struct OneCentreBlocks {
    int nb = 0, nt = 0;
    std::vector<cplx> hh, jh, hj, jj;

    void resize(int nb_, int nt_);
    void clear();
    cplx& HH(int L, int Lp) { return hh[static_cast<std::size_t>(L + nb * Lp)]; }
    cplx& JH(int L, int Lp) { return jh[static_cast<std::size_t>(L + nt * Lp)]; }
    cplx& HJ(int L, int Lp) { return hj[static_cast<std::size_t>(L + nb * Lp)]; }
    cplx& JJ(int L, int Lp) { return jj[static_cast<std::size_t>(L + nt * Lp)]; }
    std::size_t size() const { return hh.size() + jh.size() + hj.size() + jj.size(); }
};

struct OneCentreLayout {
    int norbs = 1, nspin = 1, nkap = 1;
    std::vector<int> nb, nt;  // per atom: (lmaxb+1)², (lmaxt+1)²

    int natom() const { return static_cast<int>(nb.size()); }
    std::int64_t record_bytes() const;  // 16 bytes per complex value of the largest atom
    std::int64_t records() const;
    // Block b, bra spin s, atom a, tail energies k1 (bra) and k2 (ket), all
    // from 0; k1 runs fastest.
    std::int64_t record(int b, int s, int a, int k1, int k2) const;
};

class OneCentreRecords {
public:
    OneCentreRecords(std::string path, OneCentreLayout layout);

    const OneCentreLayout& layout() const { return layout_; }
    // The blocks are sized for the atom and every value of them is read, so
    // nothing of an earlier pair survives.
    void get(int b, int s, int a, int k1, int k2, OneCentreBlocks& blocks);
    void put(int b, int s, int a, int k1, int k2, const OneCentreBlocks& blocks);
    void remove() {
        file_.remove();
        held_.clear();
        held_bytes_ = 0;
    }
    // Every k-point of the panel reads the same records: what is written is
    // also kept in memory while the kept records take no more than `bytes`,
    // and read from there.
    void set_memory_limit(std::size_t bytes) { memory_limit_ = bytes; }
    // What the records kept in memory and the transfer buffer hold.
    std::size_t bytes() const { return held_bytes_ + sizeof(cplx) * buffer_.size(); }
    static constexpr std::size_t kMemoryLimit = 16u << 20;

    // In-place additions (LDA+U, spin-orbit) are made once per panel.
    bool spin_orbit_added = false;
    bool hubbard_added = false;

private:
    OneCentreLayout layout_;
    RecordFile file_;
    std::vector<cplx> buffer_;
    std::vector<std::vector<cplx>> held_;  // by record from 1; empty: read from the file
    std::size_t held_bytes_ = 0;
    std::size_t memory_limit_ = kMemoryLimit;
};

}  // namespace potpar
