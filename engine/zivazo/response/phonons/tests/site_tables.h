#pragma once
// The head, tail and structure-constant tables a site-term input points at
// (sets 1 and 2; the constants at k and k + q and their energy derivatives).

#include "phonons/site_terms.h"

namespace phonons::fixtures {

struct SiteTables {
    responsesums::CoefficientTable h1, h2, t1, t2;
    StructureConstants skk, skkq, sdkk, sdkkq;

    template <class Input>
    void wire(Input& in) const {
        in.head1 = &h1;
        in.head2 = &h2;
        in.tail1 = &t1;
        in.tail2 = &t2;
        in.skk = &skk;
        in.skkq = &skkq;
        in.sdkk = &sdkk;
        in.sdkkq = &sdkkq;
    }
};

}  // namespace phonons::fixtures
