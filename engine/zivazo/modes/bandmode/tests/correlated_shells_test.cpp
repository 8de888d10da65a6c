// HUBPOT_AUX on a tight-binding model: the on-site blocks of equal l of the
// auxiliary hoppings carry VHUB - VDBC + VCNS of each block, the spin-flip
// blocks of spin-orbit runs included; everything else is cleared.

#include "bandmode/correlated_shells.h"

#include "harmonics/lblock.h"

#include <gtest/gtest.h>

namespace bandmode {
namespace {

using cplx = std::complex<double>;

// One atom with an s and a p shell in the basis and one neighbour site;
// every element of the three local sets is distinct, so a value landing in
// the wrong block, spin or element shows.
TEST(HubPotAux, EachSpinBlockOfEveryShellReachesItsOnSiteBlock) {
    for (int norbs : {1, 2}) {
        const int nspin = 2, L = 1;
        hopping::HoppingArrays t;
        t.allocate(L, 1, 1, nspin, norbs);
        tbmodel::ModelBasis b;
        b.natom = 1;
        b.nspin = nspin;
        b.norbs = norbs;
        b.ntbs = 4;
        b.lmax = {L};
        b.state = {{1, 2, 3, 4}};
        zivazo::hub::HubState hub;
        hub.ctrl.scheme = zivazo::hub::SCHEME_LDAU;
        const int nlb = harmonics::lblock_length(L);
        auto value = [](int kind, int e, int s, int o) { return cplx(kind + 0.01 * e, 0.1 * s + 0.5 * o); };
        for (int kind : {zivazo::hub::VHUB, zivazo::hub::VDBC, zivazo::hub::VCNS}) {
            auto& set = hub.mats.local[static_cast<std::size_t>(kind)];
            set = zivazo::hub::LocalSet(nlb, 1, nspin, norbs);
            for (int o = 1; o <= norbs; ++o)
                for (int s = 1; s <= nspin; ++s)
                    for (int e = 0; e < nlb; ++e) set(e, 1, s, o) = value(kind, e, s, o) * (kind == zivazo::hub::VCNS ? 0.25 : 1.0);
        }
        std::vector<cplx> aux(t.hoppings.size(), cplx(9.0, 9.0));
        HUBPOT_AUX(hub, t, b, aux);
        for (int o = 1; o <= norbs; ++o)
            for (int s = 1; s <= nspin; ++s)
                for (int lm1 = 1; lm1 <= 4; ++lm1)
                    for (int lm2 = 1; lm2 <= 4; ++lm2)
                        for (int site = 0; site <= 1; ++site) {
                            const int l1 = lm1 == 1 ? 0 : 1, l2 = lm2 == 1 ? 0 : 1;
                            cplx want{};
                            if (site == 0 && l1 == l2) {
                                const int e = harmonics::lblock_index(l1, lm1 - l1 * l1 - l1 - 1, lm2 - l1 * l1 - l1 - 1);
                                want = value(zivazo::hub::VHUB, e, s, o) - value(zivazo::hub::VDBC, e, s, o) +
                                       0.25 * value(zivazo::hub::VCNS, e, s, o);
                            }
                            EXPECT_EQ(aux[t.at(lm1, lm2, 1, site, s, o)], want)
                                << "norbs " << norbs << " block " << o << " spin " << s << " " << lm1 << "," << lm2 << " site " << site;
                        }
    }
}

}  // namespace
}  // namespace bandmode
