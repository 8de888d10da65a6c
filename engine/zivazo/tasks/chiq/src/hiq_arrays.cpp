/*
 * Allocates the zeroed hi tables over state pairs, q-points and frequencies, and gives their size
 * in bytes, computed in doubles to avoid integer overflow.
 */
#include "chiq/hiq_arrays.h"

namespace chiq {

HiqArrays::HiqArrays(const HiqSizes& sizes) : s_(sizes) {
    const std::size_t n = slice();
    rehi_.assign(n, 0.0);
    imhi_.assign(n, 0.0);
    hilm_.assign(n * std::size_t(s_.nharm() + 1), 0.0);
    imtr_.assign(n * 27, 0.0);
}

double HiqArrays::bytes(const HiqSizes& s) {
    const double slice = double(s.nb()) * s.nb() * s.nqpt * (s.nomg + 1);
    return 8.0 * slice * (2.0 + (s.nharm() + 1) + 27.0);
}

}  // namespace chiq
