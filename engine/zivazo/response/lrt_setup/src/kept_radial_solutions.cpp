/*
 * Keeps radial solutions and their first-order changes for one sphere so that repeated requests
 * are not integrated again. Both lookups first pass through check_sphere, which empties the store
 * when the mesh, potential or mode differs. A change is keyed by energy, shift, l and the number
 * of its potential change in sources_, and it is built on the kept solution of the same energy.
 */
#include "lrt_setup/kept_radial_solutions.h"

#include "kernels/same_bits.h"
#include "radial/radial_solutions.h"

#include <algorithm>

namespace lrt_setup {

using kernels::same_bits;

void KeptRadialSolutions::check_sphere(const SphereRadial& s) {
    const std::span<const double> rv(rv_), r(r_), dr(dr_);
    if (have_sphere_ && s.mesh.nrad == nrad_ && same_bits(s.mesh.h, h_) && s.mode == mode_ && s.j2 == j2_ &&
        same_bits(s.rv, rv) && same_bits(s.mesh.r, r) && same_bits(s.mesh.dr, dr))
        return;
    solutions_.clear();
    changes_.clear();
    // Must be cleared together with changes_, whose entries refer to sources by position.
    sources_.clear();
    rv_.assign(s.rv.begin(), s.rv.end());
    r_.assign(s.mesh.r.begin(), s.mesh.r.end());
    dr_.assign(s.mesh.dr.begin(), s.mesh.dr.end());
    nrad_ = s.mesh.nrad;
    h_ = s.mesh.h;
    mode_ = s.mode;
    j2_ = s.j2;
    have_sphere_ = true;
}

// Gives equal potential changes one number, so the search in change compares an integer instead of
// whole arrays. A new dv is copied, so the caller's array need not outlive the call.
std::size_t KeptRadialSolutions::source_of(std::span<const cplx> dv) {
    for (std::size_t i = 0; i < sources_.size(); ++i)
        if (same_bits(dv, std::span<const cplx>(sources_[i]))) return i;
    sources_.emplace_back(dv.begin(), dv.end());
    return sources_.size() - 1;
}

// The returned reference points into the store and ends with the next request for a different
// sphere.
const KeptRadialSolutions::Solution& KeptRadialSolutions::solution(double e, int l, const SphereRadial& s) {
    check_sphere(s);
    for (const SolutionEntry& x : solutions_)
        if (x.l == l && same_bits(x.e, e)) {
            ++reused_;
            return x.value;
        }
    const std::size_t n = static_cast<std::size_t>(s.mesh.nrad) + 1;
    SolutionEntry& x = solutions_.emplace_back(SolutionEntry{e, l, {std::vector<double>(n), std::vector<double>(n)}});
    radial::RADSCH(e, s.rv, l, s.j2, x.value.p, x.value.q, s.mesh, s.mode);
    ++solved_;
    return x.value;
}

const KeptRadialSolutions::Change& KeptRadialSolutions::change(double e, cplx de, int l, const SphereRadial& s,
                                                               std::span<const cplx> dv) {
    // Must precede source_of: solution may clear sources_ for a new sphere, which would leave a
    // number taken earlier pointing at nothing. A repeated request adds 2 to reused_, one here and
    // one below.
    const Solution& p = solution(e, l, s);
    const std::size_t source = source_of(dv);
    for (const ChangeEntry& x : changes_)
        if (x.l == l && x.source == source && same_bits(x.e, e) && same_bits(x.de, de)) {
            ++reused_;
            return x.value;
        }
    const std::size_t n = static_cast<std::size_t>(s.mesh.nrad) + 1;
    ChangeEntry& x =
        changes_.emplace_back(ChangeEntry{e, de, l, source, {std::vector<cplx>(n), std::vector<cplx>(n)}});
    radial::DELRADSCH(e, de, s.rv, l, s.j2, dv, x.value.dp, x.value.dq, p.p, p.q, s.mesh, s.mode);
    ++solved_;
    return x.value;
}

}  // namespace lrt_setup
