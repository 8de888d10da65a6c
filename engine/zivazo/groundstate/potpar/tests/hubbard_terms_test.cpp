// LDA+U terms of the records: only the diagonal block of a correlated shell
// changes, by the projection overlap times U, with the basis-flag rules;
// other schemes, panels and atoms are left alone.

#include "potpar/hubbard_terms.h"
#include "potpar/non_muffin_tin.h"
#include "stage_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <unistd.h>

namespace potpar {
namespace {

using testing::ModelSort;
using zivazo::hub::LocalSet;

// One sort on two atoms with two spins; every record of tail-energy pair, spin and atom starts at
// zero, so whatever BND_PARIO adds can be read back directly.
struct HubStage : testing::Stage {
    std::unique_ptr<OneCentreRecords> records;
    // The first index has 1 + 9 + 25 = 35 elements, so the d block fills 10 to 34.
    LocalSet vhub{35, 2, 2, 1}, vdbc{35, 2, 2, 1}, vcns{35, 2, 2, 1};  // l-blocked up to l = 2 (offsets 0, 1, 10)
    HubbardInput hub;

    HubStage() : Stage({ModelSort{29.0, 2.6, 2, 2, 1}}, {{cplx(-0.1, 0.0), cplx(-1.0, 0.0)}, {cplx(-3.0, 0.0)}}, 2) {
        setup.atom_sort = {0, 0};
        setup.locpro = 0;
        // Set before the BND_ calls, so that pairs with this tail energy on the head side must
        // keep zero hh, hj or jh blocks.
        setup.sbasis(2, 0, 1, 0) = 0;  // tail energy 2 has no d head
        auto ctx = context();
        BND_POTPAR(ctx, 0);
        BND_PARALLOC(ctx, 0);
        BND_OVRPAR(ctx, 0);
        // The process id keeps test programs running side by side off each other's file. Stages
        // within one process share the name, so one must be destroyed before the next is built.
        const std::string path = (std::filesystem::temp_directory_path() /
                                  ("potpar_hub_" + std::to_string(::getpid()) + ".scr")).string();
        records = std::make_unique<OneCentreRecords>(path, one_centre_layout(setup, 0));
        OneCentreBlocks zero;
        zero.resize(9, 9);
        for (int a = 0; a < 2; ++a)
            for (int s = 0; s < 2; ++s)
                for (int k1 = 0; k1 < 2; ++k1)
                    for (int k2 = 0; k2 < 2; ++k2) records->put(0, s, a, k1, k2, zero);
        // d shell of atom 1 correlated; U = VHUB − VDBC + VCNS.
        for (int e = 10; e < 35; ++e)
            for (int s = 1; s <= 2; ++s) {
                // The values vary with e, so a swapped L and Lp shows up. For e = 10, s = 1, U is
                // 3 + 0.01i − 0.1 + 0.02i = 2.9 + 0.03i.
                vhub(e, 1, s, 1) = cplx(0.3 * e, 0.01 * s);
                vdbc(e, 1, s, 1) = cplx(0.1, 0.0);
                vcns(e, 1, s, 1) = cplx(0.0, 0.02);
            }
        hub.scheme = 2;
        hub.shell_correlated = {{0, 0, 1}, {0, 0, 0}};
        // These point into the stage itself, which can be neither copied nor moved because of its
        // unique_ptr and declared destructor.
        hub.vhub = &vhub, hub.vdbc = &vdbc, hub.vcns = &vcns;
    }
    ~HubStage() { records->remove(); }
    OneCentreBlocks get(int s, int a, int k1, int k2) {
        OneCentreBlocks b;
        records->get(0, s, a, k1, k2, b);
        return b;
    }
};

TEST(HubbardTerms, CorrelatedShellBlocksReceiveTheProjectedPotential) {
    HubStage st;
    BND_PARIO(st.context(), st.hub, *st.records, 0);
    const auto& A = st.arrays;
    for (int s = 0; s < 2; ++s)
        for (int k1 = 0; k1 < 2; ++k1)
            for (int k2 = 0; k2 < 2; ++k2) {
                const OneCentreBlocks b = st.get(s, 0, k1, k2);
                const bool hb = k1 == 0, hk = k2 == 0;
                for (int L = 0; L < 9; ++L)
                    for (int Lp = 0; Lp < 9; ++Lp) {
                        // With s at 0 and p at 1 to 3, the d orbitals are 4 to 8.
                        const bool in_shell = L >= 4 && Lp >= 4;
                        if (!in_shell) {
                            EXPECT_EQ(b.jj[static_cast<std::size_t>(L + 9 * Lp)], cplx{});
                            continue;
                        }
                        // L runs fastest within the block: L = 5, Lp = 6 gives 10 + 1 + 10 = 21,
                        // and L = Lp = 8 gives the last element, 34.
                        const int e = 10 + (L - 4) + 5 * (Lp - 4);
                        const cplx u = st.vhub(e, 1, s + 1, 1) - st.vdbc(e, 1, s + 1, 1) + st.vcns(e, 1, s + 1, 1);
                        // Exact comparison works because the records started at zero, so the sum
                        // is the single product itself.
                        EXPECT_EQ(b.jj[static_cast<std::size_t>(L + 9 * Lp)], A.PRJJ(k1, k2, 2, 0, 0, s, 0) * u);
                        EXPECT_EQ(b.hh[static_cast<std::size_t>(L + 9 * Lp)], hb && hk ? A.PRHH(k1, k2, 2, 0, 0, s, 0) * u : cplx{});
                        EXPECT_EQ(b.hj[static_cast<std::size_t>(L + 9 * Lp)], hb ? A.PRHJ(k1, k2, 2, 0, 0, s, 0) * u : cplx{});
                        EXPECT_EQ(b.jh[static_cast<std::size_t>(L + 9 * Lp)], hk ? A.PRJH(k1, k2, 2, 0, 0, s, 0) * u : cplx{});
                    }
                // The uncorrelated atom is untouched.
                for (cplx x : st.get(s, 1, k1, k2).jj) EXPECT_EQ(x, cplx{});
            }
    // Once per panel.
    const OneCentreBlocks before = st.get(0, 0, 0, 0);
    BND_PARIO(st.context(), st.hub, *st.records, 0);
    // A second addition would have doubled the shell's elements.
    EXPECT_EQ(st.get(0, 0, 0, 0).jj, before.jj);
}

TEST(HubbardTerms, OtherSchemesAndPanelsLeaveRecordsAlone) {
    for (int scheme : {0, 3, 2}) {
        // A fresh stage for each scheme gives zeroed records again, so one case cannot hide behind
        // another.
        HubStage st;
        st.hub.scheme = scheme;
        BND_PARIO(st.context(), st.hub, *st.records, scheme == 2 ? 1 : 0);  // scheme 2 on a semicore panel
        for (int s = 0; s < 2; ++s)
            for (cplx x : st.get(s, 0, 0, 0).jj) EXPECT_EQ(x, cplx{}) << scheme;
    }
}

}  // namespace
}  // namespace potpar
