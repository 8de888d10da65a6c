/*
 * Owns the FLEX self-energy, pairing and tetrahedron weight arrays and keeps their memory entered
 * in a MemoryBook. FLX_ALLOCATE creates them in mode 'A' and frees them in mode 'D', and the
 * destructor uses the same 'D' path. The dimensions stored by the first 'A' govern the sizes until
 * a 'D'.
 */
#include "flex/flx_arrays.h"

#include "engine/memory_book.h"

#include <algorithm>

namespace flex {

using cplx = std::complex<double>;

namespace {

// A negative extent counts as zero, so a mesh whose highest index is -1 gives an empty array
// instead of a huge size.
std::size_t count(std::initializer_list<long long> extents) {
    long long n = 1;
    for (long long e : extents) n *= std::max(e, 0LL);
    return static_cast<std::size_t>(n);
}

// An array that already has elements keeps its size and contents, which makes a repeated 'A'
// harmless to data in use.
template <class T>
void make_if_free(std::vector<T>& v, std::size_t n) {
    if (v.empty()) v.assign(n, T{});
}

}  // namespace

// The book given to FLX_ALLOCATE must outlive this object, because the booking is handed back
// here.
FlexArrays::~FlexArrays() { FLX_ALLOCATE('D', d_, book_); }

double FlexArrays::held_megabytes() const {
    double bytes = 0.0;
    for (const auto* v : {&sigflx, &sigflxw, &sigqmat, &pairing.paiflx, &pairing.paimat, &pairing.paivec})
        bytes += static_cast<double>(v->size()) * sizeof(cplx);
    for (const auto* v : {&ttrwfsh, &ttrwflx, &ttrwchi, &ttrwmom, &ttrwlw}) bytes += static_cast<double>(v->size()) * sizeof(double);
    return engine::MemoryBook::megabytes(bytes);
}

void FlexArrays::FLX_ALLOCATE(char mode, const FlexDims& dims, engine::MemoryBook* book) {
    if (mode == 'D') {
        // Swapping with an empty vector gives the memory back, whereas clear() would keep the
        // capacity.
        for (auto* v : {&sigflx, &sigflxw, &sigqmat}) std::vector<cplx>().swap(*v);
        pairing = PairingData{};
        for (auto* v : {&ttrwfsh, &ttrwflx, &ttrwchi, &ttrwmom, &ttrwlw}) std::vector<double>().swap(*v);
        if (book_ != nullptr) book_->release(booked_);
        booked_ = 0.0;
        book_ = nullptr;
        allocated_ = false;
        return;
    }
    if (mode != 'A') return;
    if (!allocated_) d_ = dims;
    const FlexDims& d = d_;
    // The + 1 makes room for index 0 of meshes that run from 0 to their highest index.
    const long long nc = d.ncorb, ns = d.nspin, nf = d.nomgflx + 1, nw = d.nomgchi + 1, nb = d.nbs, nk = d.nkpt;
    make_if_free(sigflx, count({nc, nc, ns, d.norbs, nf}));
    if (pairing.paiflx.empty()) pairing.allocate(d.lwave, d.nspin, d.nomgchi);
    make_if_free(sigflxw, count({nf}));
    if (d.tsigi == 0) make_if_free(ttrwfsh, count({2, d.nfsh + 1, 2, nb, nk}));
    make_if_free(ttrwflx, count({nf, nb, nk}));
    make_if_free(ttrwchi, count({nw, nb, nk}));
    make_if_free(ttrwmom, count({nb, nk, 13}));
    make_if_free(ttrwlw, count({nb, nk, d.nlbkw() + 1}));
    make_if_free(sigqmat, count({nc, nc, ns, d.norbs}));
    allocated_ = true;
    // On a change of book the old one gets its full amount back, and the new one is then charged
    // from zero.
    if (book_ != nullptr && book_ != book) {
        book_->release(booked_);
        booked_ = 0.0;
    }
    book_ = book;
    const double mb = held_megabytes();
    // Only growth is booked: with 20 MB booked and 30 MB held, 10 MB are added.
    if (book_ != nullptr && mb > booked_) book_->add(mb - booked_, "FLX_ALLOCATE");
    booked_ = std::max(booked_, mb);
}

// Zeroes the values but keeps the arrays allocated; sigqmat and the weight arrays are left alone.
void FlexArrays::FLX_CLEARQ(int) {
    if (d_.nomgflx >= 0) {
        std::fill(sigflx.begin(), sigflx.end(), cplx{});
        std::fill(sigflxw.begin(), sigflxw.end(), cplx{});
    }
    if (d_.nomgchi >= 0)
        for (auto* v : {&pairing.paiflx, &pairing.paivec, &pairing.paimat}) std::fill(v->begin(), v->end(), cplx{});
}

}  // namespace flex
