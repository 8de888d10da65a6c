/*
 * Runs SUPRA_STEPS on a one-atom spring model once for each set of requested results and checks
 * where the run ends and which files it leaves. The state built by spring_state carries the result
 * paths; the test then flags the wanted results, lets supra_run_level derive the level from those
 * flags, and starts the run under run_until_stop, so that its end can be read as text.
 */
#include <gtest/gtest.h>

#include "engine/testing/run_until_stop.h"
#include "runcontrol/file_table.h"
#include "runcontrol/run_state.h"
#include "spring_models.h"
#include "supercond/supra_steps.h"

#include <algorithm>
#include <filesystem>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace supercond;
using engine::testing::run_until_stop;
using supercond::testing::CubicSprings;

// The supra state of the gapped spring model on a 4^3 mesh, with a coupling
// and transport blocks proportional to the unit matrix.
SupraState spring_state(const CubicSprings& m, const fs::path& dir) {
    SupraState st;
    st.natom = 1;
    st.mesh = m.mesh;
    st.qpoint = m.q;
    const int np = m.n * m.n * m.n;
    // The weights sum to 2: with n = 4 there are 64 points of 2/64 = 0.03125 each.
    st.weight.assign(static_cast<std::size_t>(np), 2.0 / np);
    st.D = m.D;
    st.sorts = {{1}, {"X"}};
    st.volume = 110.0;
    auto& c = st.coupling;
    c.L = 0;
    c.mass = {50.0};
    c.sort = {1};
    c.sort_names = {"X"};
    c.weight = st.weight;
    c.qpoint = st.qpoint;
    c.harmnorm = {1.0, 1.0};
    auto& t = st.transport;
    t.mass = c.mass;
    t.weight = st.weight;
    t.qpoint = st.qpoint;
    // Both arrays grow by push_back, so the loop order is the storage order: a fastest, then b,
    // then the channel, with q slowest. Each q adds 18 numbers to W and 36 to T.
    for (int q = 0; q < np; ++q) {
        for (int ch = 0; ch < 2; ++ch)
            for (int b = 0; b < 3; ++b)
                for (int a = 0; a < 3; ++a) c.W.push_back(a == b ? 0.02 : 0.0);
        // The fourth factor equals 3 + 2 - 2 * 1, the relation tr = out1 + out2 - 2 in that the
        // transport tests also use.
        for (double k : {3.0, 2.0, 1.0, 3.0})
            for (int b = 0; b < 3; ++b)
                for (int a = 0; a < 3; ++a) t.T.push_back(a == b ? 0.01 * k : 0.0);
    }
    st.fat.nsort = 1;
    st.fat.ndiv = st.fat.ndiw = {m.n, m.n, m.n};
    st.cell.div = {m.n, m.n, m.n};
    st.cell.dual = {{{1.0 * m.n, 0, 0}, {0, 1.0 * m.n, 0}, {0, 0, 1.0 * m.n}}};
    st.cell.point = m.mesh.grid.map;
    static const std::vector<int> identity(m.mesh.grid.map.size(), 1);
    st.cell.operation = identity;
    st.cell.cell = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    st.cell.transform = st.cell.cell;
    for (int r = 0; r < SUPRA_RESULTS; ++r)
        st.files.result[static_cast<std::size_t>(r)].path = (dir / ("case." + std::string(SUPRA_RESULT_CODES[static_cast<std::size_t>(r)]))).string();
    return st;
}

TEST(SupraSteps, EachRunLevelEndsAfterItsStage) {
    const fs::path dir = fs::temp_directory_path() / ("supra_steps_test_" + std::to_string(::getpid()));
    CubicSprings model(4, 0.1, 0.02);
    struct Case {
        std::vector<SupraResult> asked;
        const char* ends;
        std::vector<const char*> written;
    };
    const Case cases[] = {
        {{}, "Lift=0", {}},
        {{OMG, PDS, FRE}, "Lift=2", {"omg", "pds", "fre"}},
        {{OMG, LWD, ELI, TRA, SPE, RES}, "Finished", {"omg", "lwd", "eli", "tra", "spe", "res"}},
        {{RES}, "Finished", {"res"}},
        {{FAT}, "Lift=1", {"fat"}},
        {{LAM}, "Finished", {"lam"}},
    };
    for (const Case& c : cases) {
        // Files of the previous case would otherwise be found by the existence checks below.
        fs::remove_all(dir);
        fs::create_directories(dir);
        zivazo::RunState run;
        zivazo::SET_DEFAULTS(run.files);
        zivazo::INIT_FILE_GROUPS(run.files);
        run.project = (dir / "case").string();
        SupraState st = spring_state(model, dir);
        // The flags must be set before the next line, which computes the level from them;
        // spring_state gives a new state per case, so none carry over.
        for (SupraResult r : c.asked) st.files.result[static_cast<std::size_t>(r)].flag = 2;
        st.level = supra_run_level(st.files);
        SupraWriterUnits units;
        const auto s = run_until_stop([&] { SUPRA_STEPS(run, st, units); });
        EXPECT_TRUE(s.stopped);
        EXPECT_NE((s.printed + s.message).find(c.ends), std::string::npos) << c.ends << "\n" << s.printed << s.message;
        // Checked both ways: a missing file fails, and so does one that was written without being
        // listed.
        for (int r = 0; r < OUT; ++r) {
            const std::string code(SUPRA_RESULT_CODES[static_cast<std::size_t>(r)]);
            const bool expect = std::find_if(c.written.begin(), c.written.end(), [&](const char* w) { return code == w; }) != c.written.end();
            EXPECT_EQ(fs::exists(dir / ("case." + code)), expect) << c.ends << " " << code;
        }
    }
    fs::remove_all(dir);
}

}  // namespace
