#pragma once
// The l-blocked storage of local matrices and the harmonics representation
// codes shared by every routine of this library.
//
// An l-blocked set holds one (2l+1) x (2l+1) complex block per orbital moment
// l = 0..lmax, one after the other: the block of l starts after
// l(2l-1)(2l+1)/3 elements (offsets 0, 1, 10, 35 for l = 0..3; 84 elements up
// to l = 3), and its element (m, n), m, n = -l..l, lies at (m+l) + (n+l)(2l+1),
// rows fastest.  Indices below are 0-based offsets into such a vector.
//
// A spin-resolved l-blocked set M(nlm, 2, nsc) stacks such sets: M(:, s, 1)
// is the spin block (s, s), M(:, s, 2) the spin block (s, nsp+1-s).

#include <complex>
#include <cstddef>
#include <span>
#include <vector>

namespace harmonics {

using cplx = std::complex<double>;

// Representation codes: the word of an input file and the basis of a
// spin-doubled block.  A transformation code is a representation code with a
// sign: +k from the spherical spinor basis into k, -k back; 0 and +-2 change
// nothing; magnitudes above 4 are caller-supplied bases.
inline constexpr int REP_CUBIC = 1;
inline constexpr int REP_SPHERICAL = 2;
inline constexpr int REP_SPINOR = 3;
inline constexpr int REP_RELCUB = 4;

constexpr int lblock_offset(int l) { return l * (2 * l - 1) * (2 * l + 1) / 3; }
constexpr int lblock_length(int lmax) { return (lmax + 1) * (2 * lmax + 1) * (2 * lmax + 3) / 3; }
constexpr int lblock_index(int l, int m, int n) {
    return lblock_offset(l) + (m + l) + (n + l) * (2 * l + 1);
}
// Rows (and columns) of a spin-doubled block of moment l.
constexpr int spin_doubled_dim(int l) { return 2 * (2 * l + 1); }

// Offset of element e (0-based) of spin s and kind k (1-based) in a
// spin-resolved set of l-blocked length nlm.
constexpr std::size_t spin_set_index(int nlm, int e, int s, int k) {
    return static_cast<std::size_t>(e) + static_cast<std::size_t>(nlm) * static_cast<std::size_t>((s - 1) + 2 * (k - 1));
}
constexpr std::size_t spin_set_length(int nlm, int nsc) { return static_cast<std::size_t>(nlm) * 2 * nsc; }

// An owned l-blocked set for l = 0..lmax.
class LBlockMatrix {
public:
    LBlockMatrix() = default;
    explicit LBlockMatrix(int lmax)
        : lmax_(lmax), data_(lmax >= 0 ? static_cast<std::size_t>(lblock_length(lmax)) : 0) {}

    int lmax() const { return lmax_; }
    std::size_t size() const { return data_.size(); }

    cplx& operator()(int l, int m, int n) { return data_[static_cast<std::size_t>(lblock_index(l, m, n))]; }
    const cplx& operator()(int l, int m, int n) const {
        return data_[static_cast<std::size_t>(lblock_index(l, m, n))];
    }

    std::span<cplx> block(int l) {
        return std::span<cplx>(data_).subspan(static_cast<std::size_t>(lblock_offset(l)),
                                              static_cast<std::size_t>((2 * l + 1) * (2 * l + 1)));
    }
    std::span<cplx> span() { return data_; }
    std::span<const cplx> span() const { return data_; }

private:
    int lmax_ = -1;
    std::vector<cplx> data_;
};

}  // namespace harmonics
