#pragma once
// LRT_ALLOCATE: the complex work arrays that every step of one response
// band pass shares (envelope changes, per-l tables, radial matrix changes,
// sphere and plane-wave coefficients of the band states at k and k+q,
// band-pair matrices, one-centre record blocks), held by one state object
// for the pass, with their share on the run's memory book.  The phonon group
// exists only for the phonon dynamical-matrix and matrix-element tasks: 59
// arrays without it, 71 with it.

#include <complex>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class MemoryBook;
}

namespace lrt_setup {

using cplx = std::complex<double>;

struct ResponseDims {
    int natom = 1, nspin = 1, norbs = 1;
    int lmbmax = 0, lmtvmax = 0;  // largest LMAXB; largest of LMAXT and LMAXV
    int nkap = 1;                 // tail energies of panel 1
    std::vector<int> iboff, nbfs, nball;  // per panel
    int ncormax = 1;
    int npwhan = -1;              // largest plane-wave index (0:npwhan)
    int nptb = 1, mymin = 2, mymax = 2;
    int lrttask = 1, lrtscheme = 1;

    bool phonon_group() const { return (lrttask == 4 || lrttask == 5) && lrtscheme == 2; }
};

// One array: its extents (a dimension 0:L has extent L + 1) and elements,
// first index fastest.
struct WorkArray {
    std::vector<long long> extents;
    std::vector<cplx> v;
    long long size() const { return static_cast<long long>(v.size()); }
};

class ResponseArrays {
public:
    ~ResponseArrays();
    // 'A' creates the arrays and books the estimate; 'D' frees them and
    // gives the booked amount back; any other flag does nothing.
    void LRT_ALLOCATE(char flag, const ResponseDims& dims, engine::MemoryBook* book);

    bool holds(std::string_view name) const { return arrays_.count(std::string(name)) != 0; }
    WorkArray& operator[](std::string_view name);
    std::size_t count() const { return arrays_.size(); }
    // What "A" added to the book (Mbyte).
    double booked() const { return booked_; }
    // The bytes the arrays hold.
    double held_bytes() const;

private:
    std::map<std::string, WorkArray> arrays_;
    engine::MemoryBook* book_ = nullptr;
    double booked_ = 0.0;
};

}  // namespace lrt_setup
