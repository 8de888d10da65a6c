#pragma once
// The four result arrays of the chi(q, w) task of the band mode, owned by
// the task step for the length of the task: the band-pair real and
// imaginary parts, the imaginary part resolved by products of Fermi-surface
// harmonics, and the three-index tensor part.  Every array is indexed by
// the band-spin pair (n, m), n = s + nspin (b - 1) from 1, the irreducible
// q-point iq from 1 and the frequency j from 0; the harmonic product h runs
// 0..nharm (0 is the extra harmonic) and the tensor indices a, b, c 1..3.

#include <cstddef>
#include <vector>

namespace chiq {

struct HiqSizes {
    int nspin = 1;
    int nbw = 0;     // window bands
    int nqpt = 0;    // irreducible q-points
    int nomg = 0;    // highest frequency index
    int lwave = 0;   // 0..2
    int nb() const { return nspin * nbw; }
    // Products of two harmonics of equal order l <= lwave.
    int nharm() const { return (lwave + 1) * (2 * lwave + 1) * (2 * lwave + 3) / 3; }
};

class HiqArrays {
public:
    HiqArrays() = default;
    explicit HiqArrays(const HiqSizes& sizes);
    const HiqSizes& sizes() const { return s_; }
    // What the four arrays take, in bytes (booked by the task step).
    static double bytes(const HiqSizes& sizes);

    double& rehi(int n, int m, int iq, int j) { return rehi_[pair(n, m, iq, j)]; }
    double& imhi(int n, int m, int iq, int j) { return imhi_[pair(n, m, iq, j)]; }
    double& hilm(int n, int m, int iq, int j, int h) { return hilm_[pair(n, m, iq, j) + slice() * std::size_t(h)]; }
    double& imtr(int n, int m, int iq, int j, int a, int b, int c) {
        return imtr_[pair(n, m, iq, j) + slice() * std::size_t((a - 1) + 3 * (b - 1) + 9 * (c - 1))];
    }
    double rehi(int n, int m, int iq, int j) const { return rehi_[pair(n, m, iq, j)]; }
    double imhi(int n, int m, int iq, int j) const { return imhi_[pair(n, m, iq, j)]; }
    double hilm(int n, int m, int iq, int j, int h) const { return hilm_[pair(n, m, iq, j) + slice() * std::size_t(h)]; }
    double imtr(int n, int m, int iq, int j, int a, int b, int c) const {
        return imtr_[pair(n, m, iq, j) + slice() * std::size_t((a - 1) + 3 * (b - 1) + 9 * (c - 1))];
    }

private:
    std::size_t pair(int n, int m, int iq, int j) const {
        const std::size_t nb = std::size_t(s_.nb());
        return std::size_t(n - 1) + nb * (std::size_t(m - 1) + nb * (std::size_t(iq - 1) + std::size_t(s_.nqpt) * std::size_t(j)));
    }
    std::size_t slice() const { return std::size_t(s_.nb()) * std::size_t(s_.nb()) * std::size_t(s_.nqpt) * std::size_t(s_.nomg + 1); }
    HiqSizes s_;
    std::vector<double> rehi_, imhi_, hilm_, imtr_;
};

}  // namespace chiq
