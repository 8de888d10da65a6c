/*
 * Holds the chi step's matrices as flat complex vectors, sized from the run's dimensions and
 * switched on by its task flags, and posts their memory in a MemoryBook. CHI_ALLOCATE may be
 * called again for the same channel set: the result matrices, Dmag and Smag then keep their
 * contents, while the overlaps, coefficient sets and band vertices that the run needs start again
 * from zero. Mode 'D' and the destructor share one release, which frees everything and takes the
 * posted megabytes back.
 */
#include "susceptibility/chi_arrays.h"

#include "engine/memory_book.h"

namespace susceptibility {

namespace {

// One extent of zero or below makes the whole product 0, so the array stays empty instead of
// getting a huge wrapped size.
std::size_t count(std::initializer_list<int> extents) {
    std::size_t n = 1;
    for (int e : extents) n *= static_cast<std::size_t>(e > 0 ? e : 0);
    return n;
}

void make(std::vector<cplx>& v, std::size_t n) { v.assign(n, cplx{}); }
// Looks at emptiness and not at size: a filled array keeps its old extents and values, which is
// why a changed channel set is released first.
void make_if_free(std::vector<cplx>& v, std::size_t n) {
    if (v.empty()) make(v, n);
}

}  // namespace

ChiArrays::~ChiArrays() { release(); }

// release() walks the same list of arrays; a new array must enter both, or the booked and the held
// memory drift apart.
double ChiArrays::held_bytes() const {
    std::size_t n = 0;
    for (const auto* v : {&chi0q, &spflq, &wintq, &chiiq, &jeyq, &Dmag, &Smag, &vecb1, &vecb2, &vect1, &vect2, &ovrb1,
                          &ovrb2, &ovrb3, &ovrt, &chiband, &jeyband})
        n += v->size();
    return 16.0 * static_cast<double>(n);
}

void ChiArrays::CHI_ALLOCATE(char mode, const ChiDims& dims, const ChiFlags& flags, engine::MemoryBook* book) {
    if (mode == 'D') {
        release();
        return;
    }
    if (mode != 'A') return;
    if (allocated_ && (dims.nchi != d_.nchi || dims.lwave != d_.lwave || dims.natom != d_.natom))
        release();  // matrices of another channel set cannot be kept
    d_ = dims;
    f_ = flags;
    const int nchi = dims.nchi, na = dims.natom, ns = dims.nspin;
    if (flags.tchi0 > 0) make_if_free(chi0q, count({nchi, nchi}));
    if (flags.tspfl > 0) make_if_free(spflq, count({nchi, nchi, dims.nlbkw() + 1}));
    if (flags.twint > 0) make_if_free(wintq, count({nchi, nchi}));
    if (flags.tchii > 0) make_if_free(chiiq, count({nchi, nchi}));
    if (flags.tjey > 0) make_if_free(jeyq, count({3, na, 3, na, 3, 3, dims.nomgchi + 1}));
    make_if_free(Dmag, count({dims.nlbk, na, ns, ns, 3, 3}));
    make_if_free(Smag, count({dims.nlbk, na, ns, ns, 3, 3, 5}));
    if (lmto_method(dims.method)) {
        const std::size_t ob = count({dims.nkap, dims.nkap, dims.lmxb + 1, dims.nsort, ns, ns});
        for (auto* v : {&ovrb1, &ovrb2, &ovrb3}) make(*v, ob);
        make(ovrt, count({dims.nkap, dims.nkap, dims.lmxt + 1, dims.nsort, ns, ns}));
        const std::size_t vt = count({dims.nlmt(), na, dims.nkap, ns, dims.nall()});
        make(vect1, vt);
        make(vect2, vt);
    }
    const std::size_t vb = count({dims.nlmb(), na, dims.nkap, ns, dims.nall()});
    make(vecb1, vb);
    make(vecb2, vb);
    if (flags.tchi0 > 0) make(chiband, count({nchi, dims.nw(), dims.nw()}));
    if (flags.tjey > 0) make(jeyband, count({dims.nw(), dims.nw(), ns, ns, 3, dims.ncsite, 3}));
    allocated_ = true;

    if (book_ != nullptr && book_ != book) {
        book_->release(booked_);
        booked_ = 0.0;
    }
    book_ = book;
    // Only the change since the last call is posted: with 100 MB booked and 120 MB now held, 20 MB
    // are added; with 90 MB held, 10 MB are released.
    const double mb = engine::MemoryBook::megabytes(held_bytes());
    if (book_ != nullptr && mb > booked_) book_->add(mb - booked_, "CHI_ALLOCATE");
    if (book_ != nullptr && mb < booked_) book_->release(booked_ - mb);
    booked_ = mb;
}

void ChiArrays::release() {
    // Swapping with an empty vector gives the storage back, which clear() need not do.
    for (auto* v : {&chi0q, &spflq, &wintq, &chiiq, &jeyq, &Dmag, &Smag, &vecb1, &vecb2, &vect1, &vect2, &ovrb1, &ovrb2,
                    &ovrb3, &ovrt, &chiband, &jeyband})
        std::vector<cplx>().swap(*v);
    if (book_ != nullptr) book_->release(booked_);
    booked_ = 0.0;
    book_ = nullptr;
    allocated_ = false;
}

}  // namespace susceptibility
