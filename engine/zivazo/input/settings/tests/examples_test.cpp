// The bundled example set-ups (examples/<case>/<case>.ini): read, checked,
// listed and rewritten; a second rewrite leaves each file byte for byte.

#include "ini_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace zivazo::test {
namespace {

struct Example {
    const char* name;
    std::function<void(const IniSettings&)> check;
};

const Example kExamples[] = {
    {"cu",
     [](const IniSettings& s) {
         EXPECT_EQ(s.title, "fccCu");
         EXPECT_EQ(s.method, 2);
         EXPECT_EQ(s.nkap[0], 2);
         EXPECT_DOUBLE_EQ(s.sorts[0].zval, 11.0);
         EXPECT_DOUBLE_EQ(s.sorts[0].zcor, 18.0);
         EXPECT_EQ(s.orbitals.nbdim[0], 18);
         EXPECT_EQ((std::array{s.orbitals.nbmin[0], s.orbitals.nbmax[0]}), (std::array{4, 8}));
         EXPECT_EQ(s.semicore_mesh, (std::array{16, 16, 16}));
         EXPECT_EQ(s.nfft, (std::array{24, 24, 24}));
     }},
    {"fe",
     [](const IniSettings& s) {
         EXPECT_FALSE(s.trace);  // the example runs without questions
         EXPECT_EQ(s.method, 1);
         EXPECT_EQ(s.lda, 1);
         EXPECT_EQ(s.nspin, 2);
         EXPECT_EQ(s.sorts[0].ispl, 0);  // the splitting acts on a start from free atoms only
         EXPECT_DOUBLE_EQ(s.sorts[0].split, -0.1);
         EXPECT_EQ(s.ovrmat, 1);
         EXPECT_DOUBLE_EQ(s.sorts[0].sasa, 2.662);
         EXPECT_DOUBLE_EQ(s.zval_cell, 8.0);
         EXPECT_EQ(s.orbitals.basidx(8, 0, 0, 1, 0), 18);  // spin 2 follows spin 1
     }},
    {"si",
     [](const IniSettings& s) {
         EXPECT_EQ(s.natom, 2);
         EXPECT_EQ(s.xclevel, 3);
         EXPECT_DOUBLE_EQ(s.zval_cell, 8.0);
         EXPECT_EQ(s.nkap[0], 2);
         // Per atom s, p, d, f of the first tail energy and s, p, d of the second.
         EXPECT_EQ(s.orbitals.nbdim[0], 2 * (16 + 9));
         EXPECT_EQ((std::array{s.orbitals.nbmin[0], s.orbitals.nbmax[0]}), (std::array{3, 6}));
     }},
    {"co",
     [](const IniSettings& s) {
         EXPECT_EQ(s.natom, 2);
         EXPECT_EQ(s.nspin, 2);
         EXPECT_EQ(s.sorts[0].atoms, 2);
         EXPECT_DOUBLE_EQ(s.zval_cell, 18.0);
         EXPECT_DOUBLE_EQ(s.sorts[0].split, -0.3);
         EXPECT_EQ(s.weight_mesh, (std::array{12, 12, 7}));
     }},
};

TEST(Examples, ReadCheckListAndRewrite) {
    for (const auto& ex : kExamples) {
        SCOPED_TRACE(ex.name);
        IniRun r;
        const std::string source = std::string(SORVANE_EXAMPLES_DIR) + "/" + ex.name + "/" + ex.name + ".ini";
        const std::string original = IniRun::read_file(source);
        ASSERT_FALSE(original.empty()) << source;
        r.write_ini(original);

        r.read_ok();
        ex.check(r.ini);
        TESTINP(r.ini);
        ECHO_INIFILE(r.run, r.ini);
        EXPECT_EQ(r.log.str().find("Warning"), std::string::npos) << r.log.str();
        EXPECT_NE(r.log.str().find(" <SECTION=FFTS>              ! FFT GRIDS:"), std::string::npos);

        const std::string first = r.read_ini();
        EXPECT_NE(first, original);  // normalised: labels and aligned comments
        r.read_ok();
        EXPECT_EQ(r.read_ini(), first);

        UPDATEINI(r.ini);
        const std::string updated = r.read_ini();
        UPDATEINI(r.ini);
        EXPECT_EQ(r.read_ini(), updated);
        r.read_ok();  // the updated file still reads, to the same settings
        ex.check(r.ini);
        EXPECT_EQ(r.read_ini(), updated);
    }
}

}  // namespace
}  // namespace zivazo::test
