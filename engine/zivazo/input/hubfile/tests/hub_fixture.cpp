/*
 * Gives each HUBFILE test a private folder and a two-atom set of run inputs, then lets it write
 * the input text and run HUB_READHUB on it. The line builders return plain vectors that a test
 * joins with append and hands to write_hub, which must come before read or read_stops. Both
 * readers fill the same st, so a test that reads twice assigns a fresh HubState when it needs
 * start values.
 */
#include "hub_fixture.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <unistd.h>

namespace zivazo::hub::test {

void HubFixture::SetUp() {
    // Seeded once per process; each test draws the next number, so tests in one run get different
    // folder names.
    static std::mt19937 gen(std::random_device{}());
    dir = std::filesystem::temp_directory_path() / ("hubfile_test_" + std::to_string(gen()));
    std::filesystem::create_directories(dir);
    in.natom = 2;
    in.nspin = 1;
    in.norbs = 1;
    in.sort_of_atom = {0, 1};
    in.lmaxb = {2, 1};
    in.axmag = {{0.0, 0.0, 1.0}, {0.0, 0.0, 1.0}};
    in.sort_name = {"Fe", "O"};
    in.temp = 0.001;
    in.chem = 0.5;
    in.hubfile_status = 1;
    in.hbrfile_status = 2;
    in.hubfile = (dir / "case.hub").string();
    in.hbrfile = (dir / "case.hbr").string();
    in.scratch_file = (dir / "case.scr54").string();
}

void HubFixture::TearDown() {
    // The scratch file lies in dir, so it is closed before the folder goes.
    st.scratch.close_and_delete();
    std::error_code ec;
    // With the error code, a failed removal does not throw out of the teardown.
    std::filesystem::remove_all(dir, ec);
}

void HubFixture::write_hub(const std::vector<std::string>& lines) {
    std::ofstream out(in.hubfile);
    for (const auto& line : lines) out << line << '\n';
    // scripts/fuzz seeds its HUBFILE driver with every file the tests write.
    if (const char* seeds = std::getenv("SORVANE_FUZZ_HUB_SEEDS"); seeds != nullptr && *seeds != '\0') {
        // The process id keeps parallel test processes apart, the counter the files within one:
        // test_812_1.hub, test_812_2.hub.
        static int written = 0;
        std::ofstream copy(std::filesystem::path(seeds) / ("test_" + std::to_string(::getpid()) + "_" +
                                                            std::to_string(++written) + ".hub"));
        for (const auto& line : lines) copy << line << '\n';
    }
}

std::vector<std::string> HubFixture::read_file(const std::string& path) const {
    std::vector<std::string> lines;
    std::ifstream file(path);
    // A file that cannot be opened gives an empty list.
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

std::string HubFixture::read() {
    auto r = engine::testing::run_until_stop([&] { HUB_READHUB(in, st); });
    EXPECT_FALSE(r.stopped) << r.message << "\n" << r.printed;
    return r.printed;
}

std::string HubFixture::read_stops(std::string* printed) {
    auto r = engine::testing::run_until_stop([&] { HUB_READHUB(in, st); });
    EXPECT_TRUE(r.stopped);
    if (printed) *printed = r.printed;
    return r.message;
}

std::vector<std::string> hub_header(const std::vector<std::string>& ctrl_items) {
    std::vector<std::string> lines{"<FILE=HUBFILE,INPUT=MODERN>", "<SECTION=CTRL>"};
    for (const auto& item : ctrl_items) lines.push_back(" " + item);
    return lines;
}

std::vector<std::string> corr_section(const std::string& cstate, const std::vector<std::string>& items) {
    std::vector<std::string> lines{"<SECTION=CORR>", " cstate = " + cstate};
    for (const auto& item : items) lines.push_back(" " + item);
    return lines;
}

std::string exact_text(double v) {
    std::ostringstream s;
    // Seventeen significant digits identify a double uniquely: 0.1 becomes 0.10000000000000001.
    s.precision(17);
    s << v;
    return s.str();
}

void append(std::vector<std::string>& to, const std::vector<std::string>& more) {
    // The two vectors must be distinct, since insert may not take a range from its own container.
    to.insert(to.end(), more.begin(), more.end());
}

}  // namespace zivazo::hub::test
