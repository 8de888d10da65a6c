#pragma once
// The arrays of the band pass: band energies and weights per k-point and the
// band sums accumulated over k-points live for the whole run; the matrices
// and coefficient sets of the current k-point are sized by the basis of one
// energy panel and live from the start ("A") to the end ("D") of a panel.

#include "tetrahedra/band_pass.h"

#include <array>
#include <complex>
#include <cstddef>
#include <vector>

namespace engine {
class MemoryBook;
}

namespace bands {

using cplx = std::complex<double>;

// The counts the arrays are sized by (set before the band pass by the
// settings readers, the k-mesh and plane-wave steps and the task readers).
struct BandArrayCounts {
    int npan = 1;
    int npanmx = 1;
    int natom = 0;
    int nsort = 0;
    int nspin = 1;
    int norbs = 1;
    std::vector<int> lmaxb, lmaxt, lmaxv;  // per sort
    int nkap = 1;
    std::vector<int> nband;  // per panel (npanmx entries)
    std::vector<int> nboff;  // per panel; 0 unless set
    int nkpt = 0;
    int nkptw = 0;
    int nplw = -1;
    int nkg = 0;
    int frsvec = 0;
    int topmode = 0;

    int lmxv() const;     // largest lmaxv and lmaxt over the sorts
    int nlmb() const;     // (largest lmaxb + 1)^2
    int nlmb2() const;    // (largest lmaxb + 2)^2
    int nlmv() const { return (lmxv() + 1) * (lmxv() + 1); }
    int nlmv2() const { return (lmxv() + 2) * (lmxv() + 2); }
    int nkapp(int ipan) const { return ipan == 1 ? nkap : 1; }
};

// An array with its Fortran shape: extents (a negative count is taken as 0)
// and 1-based indexing with lower bounds where the table says so.
template <class T>
struct BandArray {
    std::vector<T> data;
    std::vector<long long> extent;
    std::vector<int> lower;

    void create(std::initializer_list<long long> ext, std::initializer_list<int> low = {});
    // The shape of `other` with every element zero, where the shape differs
    // (an array of the same shape keeps what it holds): for arrays filled
    // afresh at each point, which need another's shape but not its content.
    void shape_as(const BandArray& other);
    // The same with the last index running to `last` only (at most other's):
    // the leading columns of other's layout, for arrays whose later columns
    // are never formed.
    void shape_as(const BandArray& other, long long last);
    void release() {
        std::vector<T>().swap(data);
        extent.clear();
        lower.clear();
        stride_ = {};
        origin_ = 0;
    }
    bool exists() const { return !extent.empty(); }
    std::size_t size() const { return data.size(); }
    double megabytes() const { return static_cast<double>(data.size()) * sizeof(T) / 1048576.0; }
    template <class... I>
    [[gnu::always_inline]] T& operator()(I... idx) {
        return data[offset(idx...)];
    }
    template <class... I>
    [[gnu::always_inline]] const T& operator()(I... idx) const {
        return data[offset(idx...)];
    }
    // Column-major position of an element: the strides and the position of
    // the lower corner are fixed when the array is created, so an element
    // costs one multiply-add per index.
    template <class... I>
    [[gnu::always_inline]] std::size_t offset(I... idx) const {
        static_assert(sizeof...(I) <= kMaxRank, "a band-pass array has at most kMaxRank indices");
        const long long v[] = {static_cast<long long>(idx)...};
        long long at = -origin_;
        for (std::size_t d = 0; d < sizeof...(I); ++d) at += v[d] * stride_[d];
        return static_cast<std::size_t>(at);
    }
    // The distance between neighbours along index d (d from 0).
    std::size_t stride(std::size_t d) const { return static_cast<std::size_t>(stride_[d]); }

    static constexpr std::size_t kMaxRank = 8;

private:
    std::array<long long, kMaxRank> stride_{};
    long long origin_ = 0;
};

class BandPassArrays {
public:
    explicit BandPassArrays(const BandArrayCounts& counts, engine::MemoryBook* memory = nullptr)
        : c_(counts), memory_(memory) {}
    // The arrays go with the object: what they hold leaves the book too
    // (every band pass makes a new set).
    ~BandPassArrays();
    BandPassArrays(const BandPassArrays&) = delete;
    BandPassArrays& operator=(const BandPassArrays&) = delete;

    // BND_ALLOCATE: the first call creates the run-wide arrays; "A" creates
    // the per-panel arrays of panel ipan, "D" releases them.  "A" twice
    // without "D", or "D" without "A", stops the run.
    void BND_ALLOCATE(char letter, int ipan);

    const BandArrayCounts& counts() const { return c_; }
    int nbmx() const { return nbmx_; }
    int nbjmx() const { return nbjmx_; }
    bool panel_arrays() const { return panel_ != 0; }
    int open_panel() const { return panel_; }  // the panel whose arrays exist (0: none)

    // Run-wide arrays.
    BandArray<double> EBND, EBNDW, WBND, WBNDM, EBNDJ, EBNDJW, WBNDJ, WBNDJM;
    BandArray<cplx> TOSPAN, TOSMOM, TOSMAT, FRCPUL, DENBB, DENVB, DENBV, DENVV, VNMBB, VNMVB, VNMBV, VNMVV;
    BandArray<cplx> RHOPLW, SPNFLD, TOPFLD;
    // Per-panel arrays.
    BandArray<cplx> CLMB, CLMBD, CLMV, HMAT, OMAT, ZMAT, SKV, SKB, AINT, CPLW, FRCPULK;

private:
    void create_run_wide();
    double panel_megabytes() const;
    // What the panel's arrays put on the book at "A", which "D" takes off:
    // their sizes change on the way when a point's coefficients, made for
    // the bands it forms only, take the place of the panel's.
    double panel_mb_ = 0.0;

    BandArrayCounts c_;
    engine::MemoryBook* memory_;
    bool first_call_ = true;
    double run_wide_mb_ = 0.0;  // on the book since the first call
    int nbmx_ = 0;
    int nbjmx_ = 0;
    int panel_ = 0;
};

}  // namespace bands
