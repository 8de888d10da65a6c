// What a restart reads of a stored DROFILE header, on headers the handler
// itself writes.

#include "lrt_chi/drofile.h"
#include "lrt_chi/drofile_header.h"
#include "lrt_chi/record_stream.h"

#include "engine/testing/run_until_stop.h"
#include "engine/testing/unique_temp_path.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace lrt_chi {
namespace {

// Writes one header with iteration state to a temporary file, reads it back with matching counts,
// then reads the same file with wrong counts and finally after cutting it short.
TEST(DroFileHeader, StateComesBackAndCountsAreCheckedInOrder) {
    const auto path = engine::testing::unique_temp_path("drohead");
    SphereSizes s;
    s.natom = 2;
    s.nsort = 2;
    s.nspin = 2;
    s.norbs = 1;
    s.sort_of = {1, 2};
    s.lmaxv = {4, 2};
    s.lmaxb = {2, 1};
    s.nrad = {3, 2};
    // Each mesh holds nrad + 1 points because index 0 is the origin: nrad 3 goes with four radii,
    // nrad 2 with three.
    s.rmesh = {{0.0, 0.1, 0.2, 0.3}, {0.0, 0.5, 1.0}};
    s.axmag = {{0, 0, 1}, {1, 0, 0}};
    IterationState st;
    st.task = 7;
    st.r1 = 1e-6;
    st.i1 = 0;
    st.i2 = 3;
    st.i3 = 2;
    st.r = {0.05, 0.4, 0.1, 0.3, 0.2, 0.6};
    st.err = {cplx(3e-7, 1e-8), cplx(0, 2e-7), cplx(-1e-7, 0), cplx(4e-7, 0)};
    RecordWriter w;
    write_sphere_header(w, s, {0.25, 0, 0}, &st);
    w.save(path);

    // The counts are atoms, sorts, spins and norbs, in that order, and must equal the 2, 2, 2, 1
    // written above.
    const auto back = read_drofile_state(path, {2, 2, 2, 1}, "STORAGE");
    EXPECT_EQ(back.task, 7);
    // Exact comparison: the doubles must come back unrounded.
    EXPECT_EQ(back.r1, 1e-6);
    EXPECT_EQ(back.i2, 3);
    EXPECT_EQ(back.i3, 2);
    EXPECT_EQ(back.r, st.r);
    EXPECT_EQ(back.err, st.err);

    struct Case {
        DroCounts run;
        const char* says;
    };
    // The first four rows each change one count, so each message can come only from its own check.
    const Case cases[] = {
        {{1, 2, 2, 1}, " # OF ATOMS MISMATCH IN <DROFILE>"},
        {{2, 1, 2, 1}, " # OF SORTS MISMATCH IN <DROFILE>"},
        {{2, 2, 1, 1}, " # OF SPINS MISMATCH IN <DROFILE>"},
        {{2, 2, 2, 2}, " # OF NORBS MISMATCH IN <DROFILE>"},
        {{3, 1, 1, 2}, " # OF ATOMS MISMATCH IN <DROFILE>"},  // the first difference decides
    };
    for (const auto& c : cases) {
        const auto r = engine::testing::run_until_stop([&] { read_drofile_state(path, c.run, "STORAGE"); });
        EXPECT_TRUE(r.stopped);
        EXPECT_EQ(r.message, c.says);
    }
    // a file that is no DROFILE stops naming the routine
    std::filesystem::resize_file(path, 20);
    // The counts match the header written, so only the cut to 20 bytes can cause this stop.
    const auto r = engine::testing::run_until_stop([&] { read_drofile_state(path, {2, 2, 2, 1}, "STORAGE"); });
    EXPECT_TRUE(r.stopped);
    EXPECT_NE((r.message + r.printed).find("STORAGE"), std::string::npos) << r.message << r.printed;
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace lrt_chi
