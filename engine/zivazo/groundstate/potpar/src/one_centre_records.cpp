/*
 * Stores the head and tail blocks of each atom, spin and pair of tail energies as numbered
 * records, in memory while a byte limit allows and in a file beyond it. The layout supplies record
 * length and number; put joins the four blocks into one run of values and get splits it in the
 * same order. Both share one buffer, so calls on the same object must not overlap, and a fitting
 * copy in memory takes precedence over the file.
 */
#include "potpar/one_centre_records.h"

#include <algorithm>

namespace potpar {

void OneCentreBlocks::resize(int nb_, int nt_) {
    nb = nb_, nt = nt_;
    const auto b = static_cast<std::size_t>(nb), t = static_cast<std::size_t>(nt);
    hh.assign(b * b, cplx{});
    jh.assign(t * b, cplx{});
    hj.assign(b * t, cplx{});
    jj.assign(t * t, cplx{});
}

void OneCentreBlocks::clear() {
    for (auto* v : {&hh, &jh, &hj, &jj}) std::fill(v->begin(), v->end(), cplx{});
}

// The four blocks together hold (nb + nt)² values of 16 bytes: nb = 4 and nt = 9 give 16 + 36 + 36
// + 81 = 169 values, 2704 bytes. Starting from 1 keeps the length positive when no atom has
// orbitals.
std::int64_t OneCentreLayout::record_bytes() const {
    std::int64_t most = 1;
    for (std::size_t a = 0; a < nb.size(); ++a) {
        const std::int64_t n = static_cast<std::int64_t>(nb[a]) + nt[a];
        most = std::max(most, n * n);
    }
    return 16 * most;
}

std::int64_t OneCentreLayout::records() const {
    return static_cast<std::int64_t>(norbs) * nspin * natom() * nkap * nkap;
}

// Numbers start at 1 and k1 runs fastest. With nspin = 2, three atoms and nkap = 2, the indices b
// = 0, s = 1, a = 2, k1 = 1, k2 = 0 give ((5·2 + 0)·2 + 1) + 1 = 22.
std::int64_t OneCentreLayout::record(int b, int s, int a, int k1, int k2) const {
    const std::int64_t k = nkap;
    return (((static_cast<std::int64_t>(b) * nspin + s) * natom() + a) * k + k2) * k + k1 + 1;
}

// file_ is sized from the member layout_, as the argument has been moved from; layout_ must
// therefore be declared before file_.
OneCentreRecords::OneCentreRecords(std::string path, OneCentreLayout layout)
    : layout_(std::move(layout)), file_(std::move(path), layout_.record_bytes(), layout_.records()) {}

void OneCentreRecords::get(int b, int s, int a, int k1, int k2, OneCentreBlocks& blocks) {
    // Every value is overwritten below; blocks already of the atom's size
    // need no clearing first.
    const int nb = layout_.nb[static_cast<std::size_t>(a)], nt = layout_.nt[static_cast<std::size_t>(a)];
    const auto ub = static_cast<std::size_t>(nb), ut = static_cast<std::size_t>(nt);
    if (blocks.nb != nb || blocks.nt != nt || blocks.hh.size() != ub * ub || blocks.jh.size() != ut * ub ||
        blocks.hj.size() != ub * ut || blocks.jj.size() != ut * ut)
        blocks.resize(nb, nt);
    const std::int64_t record = layout_.record(b, s, a, k1, k2);
    const std::size_t at = static_cast<std::size_t>(record - 1);
    const bool held = record >= 1 && at < held_.size() && held_[at].size() >= blocks.size();
    if (!held) {
        // A record kept in memory was never written to the file; one of
        // another size is read as the file would give it.
        if (at < held_.size() && !held_[at].empty()) file_.write(record, held_[at]);
        buffer_.assign(blocks.size(), cplx{});
        file_.read(record, buffer_);
    }
    const std::vector<cplx>& values = held ? held_[at] : buffer_;
    auto from = values.begin();
    for (auto* v : {&blocks.hh, &blocks.jh, &blocks.hj, &blocks.jj}) {
        std::copy(from, from + static_cast<std::ptrdiff_t>(v->size()), v->begin());
        from += static_cast<std::ptrdiff_t>(v->size());
    }
}

void OneCentreRecords::put(int b, int s, int a, int k1, int k2, const OneCentreBlocks& blocks) {
    buffer_.clear();
    for (const auto* v : {&blocks.hh, &blocks.jh, &blocks.hj, &blocks.jj}) buffer_.insert(buffer_.end(), v->begin(), v->end());
    const std::int64_t record = layout_.record(b, s, a, k1, k2);
    const std::size_t at = static_cast<std::size_t>(record - 1);
    if (record < 1 || record > layout_.records() ||
        static_cast<std::int64_t>(buffer_.size() * sizeof(cplx)) > layout_.record_bytes()) {
        file_.write(record, buffer_);  // refuses what lies outside the layout
        return;
    }
    if (at >= held_.size()) held_.resize(at + 1);
    // The old copy is taken off first, so replacing a record is not counted twice; the sum stays
    // right in both branches.
    held_bytes_ -= held_[at].size() * sizeof(cplx);
    if (held_bytes_ + buffer_.size() * sizeof(cplx) <= memory_limit_) {
        // Reads take a kept record from memory: the file need not hold it.
        held_[at] = buffer_;
        held_bytes_ += buffer_.size() * sizeof(cplx);
    } else {
        // Swapping with an empty vector gives the memory back, which clear() would not, and the
        // empty slot sends get to the file.
        std::vector<cplx>().swap(held_[at]);  // beyond the limit the file alone holds it
        file_.write(record, buffer_);
    }
}

}  // namespace potpar
