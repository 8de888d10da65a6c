#pragma once
// For the tests that need real Bloch sums: a two-atom simple cubic cell
// (atom 1, sort 1, at the corner; atom 2, sort 2, at the body centre; one
// tail energy; the Γ point as the only k-point), and the structure constants
// at a k-point of any such stage.

#include "potpar/bloch_sums.h"

#include "engine/testing/captured_output.h"

#include <memory>
#include <utility>
#include <vector>

namespace potpar::testing {

struct CubicPair {
    lattice::LatticeInput geometry;
    lattice::LatticeLists lists;
    std::unique_ptr<lattice::EwaldSums> sums;

    // par: the cube's side (bohr); per sort, the basis, tail and
    // plane-wave moment limits.
    CubicPair(double par, std::vector<int> lmaxb, std::vector<int> lmaxt, std::vector<int> lmaxv) {
        geometry.PAR = par;
        geometry.A = {lattice::Vec3{1, 0, 0}, lattice::Vec3{0, 1, 0}, lattice::Vec3{0, 0, 1}};
        geometry.B = geometry.A;
        geometry.TAU = {lattice::Vec3{0, 0, 0}, lattice::Vec3{0.5, 0.5, 0.5}};
        geometry.IS = {1, 2};
        geometry.LMAXB = std::move(lmaxb);
        geometry.LMAXT = std::move(lmaxt);
        geometry.LMAXV = std::move(lmaxv);
        geometry.NKAP = {1};
        geometry.XKP = {{lattice::Vec3{0, 0, 0}}};
        engine::testing::CapturedOutput quiet;
        lists = lattice::VECGEN(geometry);
        sums = std::make_unique<lattice::EwaldSums>(lists, geometry.A, 2);
    }
};

// The structure constants of panel 0 at k from freshly written Bloch sums,
// with energy derivatives up to ider.
inline StructureConstants bloch_constants(const StageContext& ctx, const BlochSumSetup& bs, RecordFile& records,
                                          const lattice::LatticeLists& lists, const lattice::Vec3& k, int ider) {
    StructureConstants s;
    s.allocate(ctx.setup.lmaxtmax, ctx.setup.lmaxbmax, ctx.setup.natom(), 1);
    STRSUM(ctx, bs, records, k, 0, true, true);
    STRSUM_K(ctx, bs, records_source(records, lists), 0, ider, s);
    return s;
}

}  // namespace potpar::testing
