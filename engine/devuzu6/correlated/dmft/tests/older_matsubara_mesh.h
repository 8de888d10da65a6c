#pragma once
// Test helper: the Matsubara mesh and summation weights of the older
// engine's DMFT pass, made by the older HUBFILE reader itself.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine/testing/run_until_stop.h"
#include "hubinput/older_hubfile.h"
#include "keyinput/records.h"

namespace devuzu6::testing {

// The Matsubara mesh and weights as the older HUBFILE reader builds them
// from its dmft section (scheme lda+ima, T = 0.01 Ry).
inline dmftmesh::FrequencyMeshes hubfile_mesh(int nmsb, int nmsl) {
    std::ostringstream text;
    text << "<FILE=HUBFILE,INPUT=MODERN>\n<section=dmft>\n nmsb = " << nmsb << "\n nmsl = " << nmsl
         << "\n obnd = 1.0\n";
    std::vector<zivazo::Record> recs;
    std::istringstream s(text.str());
    for (std::string line; std::getline(s, line);) recs.push_back(zivazo::make_record(line));
    devuzu6::hub::OlderHubInputs in;
    in.natom = 1;
    in.sort_of_atom = {0};
    in.lmaxb = {2};
    in.axmag = {{0, 0, 1}};
    in.sort_name = {"Ni"};
    in.temp = 0.01;
    devuzu6::hub::OlderHubState st;
    st.ctrl.scheme = devuzu6::hub::SCHEME_IMA;
    devuzu6::hub::Representation rep;
    const auto r = engine::testing::run_until_stop([&] { devuzu6::hub::HUB_READHUB_DMFT(recs, in, st, rep); });
    EXPECT_FALSE(r.stopped) << r.printed << r.message;
    return st.dmft.meshes;
}

}  // namespace devuzu6::testing
