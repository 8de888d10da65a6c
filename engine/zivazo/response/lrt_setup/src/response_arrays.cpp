/*
 * Keeps the response work arrays in a map from name to zero-filled complex storage, and charges
 * their memory to an optional MemoryBook. LRT_ALLOCATE with 'A' derives every extent from
 * ResponseDims, creates the arrays group by group and adds to booked_; with 'D' it drops them and
 * gives booked_ back. The destructor returns whatever is still booked. Arrays are reached by name
 * through operator[], which is valid only between those two calls.
 */
#include "lrt_setup/response_arrays.h"

#include "engine/memory_book.h"
#include "engine/run_stop.h"

#include <algorithm>
#include <initializer_list>

namespace lrt_setup {
namespace {

// A negative extent counts as zero, so the array exists but is empty.
long long ext(long long n) { return std::max(n, 0LL); }
// A dimension lo:hi.
long long span_of(long long lo, long long hi) { return hi < lo ? 0 : hi - lo + 1; }
// One element is a complex number of two doubles, 16 bytes.
double mb(long long elements) { return engine::MemoryBook::megabytes(16.0 * static_cast<double>(elements)); }

}  // namespace

ResponseArrays::~ResponseArrays() {
    if (book_ && booked_ > 0.0) book_->release(booked_);
}

WorkArray& ResponseArrays::operator[](std::string_view name) {
    // Uses find and not the map's own operator[], which would quietly insert an empty array for a
    // misspelt name.
    const auto it = arrays_.find(std::string(name));
    if (it == arrays_.end())
        engine::stop_in("LRT_ALLOCATE", {"The response work array " + std::string(name) + " is not held."});
    return it->second;
}

// Counted from the arrays actually held; it does not consult booked_, which records only what was
// charged.
double ResponseArrays::held_bytes() const {
    double b = 0.0;
    for (const auto& [n, a] : arrays_) b += 16.0 * static_cast<double>(a.v.size());
    return b;
}

void ResponseArrays::LRT_ALLOCATE(char flag, const ResponseDims& d, engine::MemoryBook* book) {
    if (flag == 'D') {
        arrays_.clear();
        if (book_ && booked_ > 0.0) book_->release(booked_);
        // Clearing the amount and the pointer keeps the destructor from releasing the same memory
        // a second time.
        booked_ = 0.0;
        book_ = nullptr;
        return;
    }
    if (flag != 'A') return;
    // A repeated 'A' first frees the old set. This must happen before book_ is replaced, so that
    // the old amount goes back to the book it was charged to.
    if (!arrays_.empty()) LRT_ALLOCATE('D', d, nullptr);
    book_ = book;
    long long nbtop = 0, nbocc = 0;
    for (std::size_t p = 0; p < d.nball.size(); ++p) {
        const long long off = p < d.iboff.size() ? d.iboff[p] : 0;
        // The highest band index over all entries, offset included: nball {10, 12} with iboff {0,
        // 3} gives 15. A missing offset counts as 0, and entries without nbfs do not affect nbocc.
        nbtop = std::max(nbtop, off + d.nball[p]);
        if (p < d.nbfs.size()) nbocc = std::max(nbocc, off + d.nbfs[p]);
    }
    const long long ns = ext(d.nspin), no = ext(d.norbs), na = ext(d.natom), nk = ext(d.nkap);
    const long long nbs = ns * nbtop, nbso = ns * nbocc;
    const long long nlmb = ext(d.lmbmax + 1) * ext(d.lmbmax + 1), nlmtv = ext(d.lmtvmax + 1) * ext(d.lmtvmax + 1);
    // These reach one l further than the pair above: lmtvmax = 3 gives 16 harmonics there and 25
    // here.
    const long long nlmb2 = ext(d.lmbmax + 2) * ext(d.lmbmax + 2), nlmtv2 = ext(d.lmtvmax + 2) * ext(d.lmtvmax + 2);
    // Both ends count, so mymin = -2 and mymax = 2 give 5, and npwhan = -1 gives no plane waves.
    const long long nmy = span_of(d.mymin, d.mymax), npt = ext(d.nptb), npw = span_of(0, d.npwhan);
    const long long lb = span_of(0, d.lmbmax), lt = span_of(0, d.lmtvmax);
    auto make = [&](std::initializer_list<const char*> names, std::initializer_list<long long> shape) {
        long long n = 1;
        for (long long e : shape) n *= ext(e);
        // Returns the size of one array, not of the whole group, so callers multiply by a count
        // when they charge.
        for (const char* name : names) arrays_[name] = WorkArray{std::vector<long long>(shape), std::vector<cplx>(static_cast<std::size_t>(n))};
        return n;
    };
    auto charge = [&](double amount) {
        booked_ += amount;
        // Without a book the amount is still summed in booked_, but nothing is added or released.
        if (book_) book_->add_quietly(amount);
    };
    // One-centre blocks and record blocks.
    long long ocr = 0;
    for (const char* g : {"OCM", "OCR"}) {
        const std::string p = g;
        // The temporary strings live until the call ends, which is enough because the map copies
        // each name into its own key.
        ocr = make({(p + "_BB").c_str()}, {nlmb, nlmb, na, nk, nk});
        make({(p + "_TB").c_str()}, {nlmtv, nlmb, na, nk, nk});
        make({(p + "_BT").c_str()}, {nlmb, nlmtv, na, nk, nk});
        make({(p + "_TT").c_str()}, {nlmtv, nlmtv, na, nk, nk});
    }
    charge(8.0 * mb(ocr));
    // Sphere and plane-wave coefficients of the band states.
    long long cfk_b = 0, cfk_t = 0;
    for (const char* side : {"CFK", "CFQ"}) {
        const std::string p = side;
        cfk_b = make({(p + "_B").c_str()}, {nlmb, na, nk, ns, nbs});
        cfk_t = make({(p + "_T").c_str()}, {nlmtv2, na, nk, ns, nbs});
        make({(p + "_C").c_str()}, {nlmb, na, ext(d.ncormax), ns, nbs});
    }
    for (const char* side : {"EVK", "EVQ"}) {
        const std::string p = side;
        make({(p + "_B").c_str(), (p + "_D").c_str()}, {nlmb, na, nk, ns, nbs});
        make({(p + "_T").c_str()}, {nlmtv2, na, nk, ns, nbs});
    }
    const long long pw = make({"PWK_A", "PWK_B", "PWQ_A", "PWQ_B", "PWQ_C"}, {npw, ns, nbs});
    charge(5.0 * mb(pw) + 4.0 * mb(cfk_b) + 4.0 * mb(cfk_t));
    const long long bbm = make({"BBM_1", "BBM_2", "BBM_3", "BBM_4", "BBM_5"}, {nbs, nbs, nmy, npt});
    charge(5.0 * mb(bbm));
    // These arrays exist only for this group; asking for one of them otherwise stops the run in
    // operator[].
    if (d.phonon_group()) {
        charge(4.0 * mb(make({"PPM_1", "PPM_2", "PPM_3", "PPM_4"}, {nmy, npt, nmy, npt, nbso, 3})));
        const long long pwo = make({"PWO_A", "PWO_B"}, {npw, ns, nbso});
        const long long pws = make({"PWS_1", "PWS_2", "PWS_3"}, {npw, na, ns, nbso});
        charge(2.0 * mb(pwo) + 3.0 * mb(pws));
        const long long dcf = make({"DCF_T1", "DCF_T2"}, {nlmtv, na, nk, nmy, npt, ns, nbso});
        make({"DCF_B"}, {nlmb, na, nk, nmy, npt, ns, nbso});
        charge(3.0 * mb(dcf));
    }
    const long long dck = make({"DCK_T1", "DCK_T2"}, {nlmtv, na, nk, ns, nbs, nmy});
    make({"DCK_B"}, {nlmb, na, nk, ns, nbs, nmy});
    charge(3.0 * mb(dck));
    const long long sbk = make({"SBK_T", "SBQ_T"}, {nlmtv2, na, nlmb, na, nk});
    make({"SBK_B", "SBQ_B"}, {nlmb2, na, nlmb, na, nk});
    charge(4.0 * mb(sbk));
    make({"DRAD_1", "DRAD_2", "DRAD_3", "DRAD_4"}, {lt, nk, na, ns, 2, nmy, npt});
    make({"DRAE_1", "DRAE_2"}, {lt, nk, na, ns, nmy, npt});
    make({"RMB_1", "RMB_2", "RMB_3"}, {nk, nk, lb, na, ns, no});
    make({"RMT_1"}, {nk, nk, lt, na, ns, no});
    make({"SPT_1", "SPT_2", "SPT_3", "SPT_4"}, {nk, nk, lt, na, ns});
    make({"SPB_1", "SPB_2", "SPB_3", "SPB_4", "SPB_5", "SPB_6"}, {nk, nk, lb, na, ns});
    make({"SPT_5", "SPT_6"}, {nk, nk, lt, na, ns});
}

}  // namespace lrt_setup
