/*
 * Creates, reshapes and releases the arrays of the band pass and keeps the memory book in step
 * with them. The first BND_ALLOCATE call makes the run-wide arrays; a panel is then opened with
 * 'A' and closed with 'D', one at a time, and an 'A' while a panel is still open stops the run.
 * Extents come from the counts in c_, and BandArray lays indices with arbitrary lower bounds out
 * in one linear block, first index fastest. The megabytes booked are remembered, so that 'D' and
 * the destructor give back the same figures.
 */
#include "bands/band_arrays.h"

#include "engine/memory_book.h"
#include "engine/run_stop.h"

#include <algorithm>
#include <utility>
#include <string>

namespace bands {
namespace {

// start is both the floor and the answer for an empty list, so -1 leads to (-1 + 1)^2 = 0
// functions in nlmb.
int largest(const std::vector<int>& v, int start) {
    int m = start;
    for (int x : v) m = std::max(m, x);
    return m;
}

constexpr const char* kRoutine = "BND_ALLOCATE";

}  // namespace

int BandArrayCounts::lmxv() const { return std::max(largest(lmaxv, -1), largest(lmaxt, -1)); }
int BandArrayCounts::nlmb() const { return (largest(lmaxb, -1) + 1) * (largest(lmaxb, -1) + 1); }
// Room for one l beyond the basis cut-off: a largest lmaxb of 2 gives 16 here against 9 from nlmb.
int BandArrayCounts::nlmb2() const { return (largest(lmaxb, -1) + 2) * (largest(lmaxb, -1) + 2); }

// Negative extents count as 0, lower bounds not listed are 1, and the elements start at zero. low
// must not list more bounds than ext has extents.
template <class T>
void BandArray<T>::create(std::initializer_list<long long> ext, std::initializer_list<int> low) {
    if (exists()) engine::stop_in(kRoutine, {" A band-pass array is created twice."}, "<BND_ALLOCATE>: ARRAY EXISTS");
    extent.clear();
    long long n = 1;
    for (long long e : ext) {
        extent.push_back(std::max(e, 0LL));
        n *= extent.back();
    }
    lower.assign(extent.size(), 1);
    std::size_t i = 0;
    for (int l : low) lower[i++] = l;
    if (extent.size() > kMaxRank)
        engine::stop_in(kRoutine, {" A band-pass array has more than " + std::to_string(kMaxRank) + " indices."},
                        "<BND_ALLOCATE>: ARRAY RANK");
    stride_ = {};
    origin_ = 0;
    long long stride = 1;
    // origin_ is the stride-weighted sum of the lower bounds, to be taken off the same sum over
    // the indices. Extents {2, 2, 1} with lower bounds {1, 0, 1} give strides 1, 2, 4 and origin_
    // 1 + 0 + 4 = 5, so element (1, 0, 1) falls on offset 0.
    for (std::size_t d = 0; d < extent.size(); ++d) {
        stride_[d] = stride;
        origin_ += static_cast<long long>(lower[d]) * stride;
        stride *= extent[d];
    }
    data.assign(static_cast<std::size_t>(n), T{});
}

// Zeroes the data only when the shape changes; with equal extents and bounds the old values stay,
// so a caller that accumulates must clear them itself.
template <class T>
void BandArray<T>::shape_as(const BandArray& other) {
    if (extent == other.extent && lower == other.lower) return;
    extent = other.extent;
    lower = other.lower;
    stride_ = other.stride_;
    origin_ = other.origin_;
    data.assign(other.data.size(), T{});
}

// Shape of other with its last index cut to `last`, held between 0 and other's own extent. The
// last extent enters no stride, so strides and origin carry over unchanged and the same indices
// reach the same offsets. An equal shape keeps its old values here too.
template <class T>
void BandArray<T>::shape_as(const BandArray& other, long long last) {
    if (other.extent.empty()) {
        shape_as(other);
        return;
    }
    last = std::clamp(last, 0LL, other.extent.back());
    std::vector<long long> ext = other.extent;
    ext.back() = last;
    if (extent == ext && lower == other.lower) return;
    extent = std::move(ext);
    lower = other.lower;
    stride_ = other.stride_;
    origin_ = other.origin_;
    data.assign(static_cast<std::size_t>(stride_[extent.size() - 1] * last), T{});
}

// The member templates are defined in this source, so other sources can link only the element
// types instantiated here.
template struct BandArray<double>;
template struct BandArray<cplx>;

void BandPassArrays::create_run_wide() {
    nbmx_ = 0;
    nbjmx_ = 0;
    // Panels without an entry in nband or nboff count as 0. nbjmx_ is the largest sum of a panel's
    // own count and offset, not the sum of the two maxima.
    for (int p = 1; p <= c_.npan; ++p) {
        const std::size_t i = static_cast<std::size_t>(p - 1);
        const int nb = i < c_.nband.size() ? c_.nband[i] : 0;
        const int off = i < c_.nboff.size() ? c_.nboff[i] : 0;
        nbmx_ = std::max(nbmx_, nb);
        nbjmx_ = std::max(nbjmx_, nb + off);
    }
    const long long ns = c_.nspin;
    const long long nbs = nbmx_ * ns;
    const long long njs = nbjmx_ * ns;
    const int lmxv = c_.lmxv();
    EBND.create({nbs, c_.nkpt, c_.npanmx});
    EBNDW.create({nbs, c_.nkptw, c_.npanmx});
    WBND.create({nbs, c_.nkpt});
    WBNDM.create({nbs, c_.nkpt, 13}, {1, 1, 0});
    EBNDJ.create({njs, c_.nkpt, c_.npanmx});
    EBNDJW.create({njs, c_.nkptw, c_.npanmx});
    WBNDJ.create({njs, c_.nkpt});
    WBNDJM.create({njs, c_.nkpt, 13}, {1, 1, 0});
    TOSPAN.create({c_.npanmx, 2, ns}, {1, 0, 1});
    TOSMOM.create({lmxv + 1, c_.nsort, c_.nkap, c_.nkap, c_.npanmx, ns, 6}, {0, 1, 1, 1, 1, 1, 0});
    TOSMAT.create({lmxv + 1, c_.nsort, c_.nkap, c_.nkap, c_.npanmx, ns}, {0, 1, 1, 1, 1, 1});
    FRCPUL.create({3, c_.natom, c_.npanmx, ns, 2}, {-1, 1, 1, 1, 1});
    const long long nlmb = c_.nlmb(), nlmv = c_.nlmv(), na = c_.natom;
    DENBB.create({nlmb, nlmb, na});
    DENVB.create({nlmv, nlmb, na});
    DENBV.create({nlmb, nlmv, na});
    DENVV.create({nlmv, nlmv, na});
    VNMBB.create({nlmb, nlmb, na});
    VNMVB.create({nlmv, nlmb, na});
    VNMBV.create({nlmb, nlmv, na});
    VNMVV.create({nlmv, nlmv, na});
    double mb = 0.0;
    for (const auto* a : {&EBND, &EBNDW, &WBND, &WBNDM, &EBNDJ, &EBNDJW, &WBNDJ, &WBNDJM}) mb += a->megabytes();
    for (const auto* a : {&TOSPAN, &TOSMOM, &TOSMAT, &FRCPUL, &DENBB, &DENVB, &DENBV, &DENVV, &VNMBB, &VNMVB,
                          &VNMBV, &VNMVV})
        mb += a->megabytes();
    if (memory_) memory_->add(mb, kRoutine);
    run_wide_mb_ = mb;
    // An nplw of -1 means no plane-wave density at all; otherwise its first index runs from 0 to
    // nplw.
    if (c_.nplw != -1) {
        RHOPLW.create({c_.nplw + 1, ns, c_.norbs}, {0, 1, 1});
        if (memory_) memory_->add_quietly(RHOPLW.megabytes());
        run_wide_mb_ += RHOPLW.megabytes();
    }
    const long long nb1s = (c_.nband.empty() ? 0 : c_.nband[0]) * ns;
    if (c_.frsvec == 2) SPNFLD.create({4, nb1s, c_.nkpt}, {-1, 1, 1});
    if (c_.topmode == 3) TOPFLD.create({nb1s, c_.nkpt});
}

BandPassArrays::~BandPassArrays() {
    if (!memory_) return;
    memory_->release(run_wide_mb_);
    if (panel_ != 0) memory_->release(panel_mb_);
}

// The list must match the arrays opened by 'A' and released by 'D', or the book would drift from
// what is held.
double BandPassArrays::panel_megabytes() const {
    double mb = 0.0;
    for (const auto* a : {&CLMB, &CLMBD, &CLMV, &HMAT, &OMAT, &ZMAT, &SKV, &SKB, &AINT, &CPLW, &FRCPULK})
        mb += a->megabytes();
    return mb;
}

// Any letter triggers the run-wide creation on the first call; beyond that, letters other than 'A'
// and 'D' do nothing.
void BandPassArrays::BND_ALLOCATE(char letter, int ipan) {
    if (first_call_) {
        first_call_ = false;
        create_run_wide();
    }
    if (letter == 'A') {
        if (panel_ != 0)
            engine::stop_in(kRoutine, {" Panel " + std::to_string(ipan) + " starts before panel " +
                                       std::to_string(panel_) + " was closed."},
                            "<BND_ALLOCATE>: ARRAY EXISTS");
        // Must come before the nband lookup below, which indexes with ipan - 1.
        if (ipan < 1 || ipan > c_.npanmx || static_cast<std::size_t>(ipan) > c_.nband.size())
            engine::stop_in(kRoutine, {" Panel " + std::to_string(ipan) + " is outside 1.." + std::to_string(c_.npanmx) + "."},
                            "<BND_ALLOCATE>: PANEL OUT OF RANGE");
        const long long nb = std::max(c_.nband[static_cast<std::size_t>(ipan - 1)], 0);
        const long long ns = c_.nspin, na = c_.natom, nk = c_.nkap;
        const long long nlmb = c_.nlmb(), nlmb2 = c_.nlmb2(), nlmv2 = c_.nlmv2();
        CLMB.create({nlmb, na, nk, ns, nb * ns});
        CLMBD.create({nlmb, na, nk, ns, nb * ns});
        CLMV.create({nlmv2, na, nk, ns, nb * ns});
        HMAT.create({nb * ns, nb * ns});
        OMAT.create({nb * ns, nb * ns});
        ZMAT.create({nb * ns, nb * ns});
        SKV.create({nlmv2, na, nlmb, na, nk});
        SKB.create({nlmb2, na, nlmb, na, nk});
        AINT.create({nb, nb});
        CPLW.create({nb, c_.nkg + 1}, {1, 0});
        FRCPULK.create({3, na, ns, nb * ns, 2}, {-1, 1, 1, 1, 1});
        panel_mb_ = panel_megabytes();
        if (memory_) memory_->add(panel_mb_, kRoutine);
        panel_ = ipan;
    } else if (letter == 'D') {
        if (panel_ == 0)
            engine::stop_in(kRoutine, {" The panel arrays are released while no panel is open."},
                            "<BND_ALLOCATE>: NO ARRAY TO RELEASE");
        if (memory_) memory_->release(panel_mb_);
        panel_mb_ = 0.0;
        for (auto* a : {&CLMB, &CLMBD, &CLMV, &HMAT, &OMAT, &ZMAT, &SKV, &SKB, &AINT, &CPLW, &FRCPULK}) a->release();
        panel_ = 0;
    }
}

}  // namespace bands
