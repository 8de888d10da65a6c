// The reader of the chi(q, w) result file on the copper example's HIQFILE,
// on the task files that have not run yet, and on a small file damaged in
// the ways a cut or edited file is.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "readers/hiq_reader.h"
#include "result_writer.h"

namespace nalbora::readers {
namespace {

using namespace testing;

const std::string kExamples = SORVANE_EXAMPLES_DIR;

// The numbers of the data lines of the file's text (every line after the
// first REHI header that is neither a section nor a frequency line), read
// without the reader.
struct TextTotals {
    std::size_t count = 0;
    double sum = 0.0, size = 0.0;
};
TextTotals text_totals(const std::string& path) {
    std::ifstream in(path);
    TextTotals t;
    bool data = false;
    for (std::string line; std::getline(in, line);) {
        if (line.find("<SECTION=") != std::string::npos) {
            data = line.find("<SECTION=CTRL>") == std::string::npos;
            continue;
        }
        if (!data || line.find("! Frequency") != std::string::npos) continue;
        std::istringstream s(line);
        for (double x; s >> x;) {
            ++t.count;
            t.sum += x;
            t.size += std::abs(x);
        }
    }
    return t;
}

TEST(HiqReader, CopperExampleAgainstItsText) {
    const std::string path = kExamples + "/cu-hiq/cu.hiq";
    std::string why;
    HiqFile f;
    ASSERT_EQ(load_hiq_file(path, f, &why), 0) << why;

    EXPECT_EQ(f.nspin, 1);
    EXPECT_EQ(f.bands, 4);
    EXPECT_EQ(f.q_coordinates, 3);
    ASSERT_EQ(f.frequencies.size(), 20u);
    EXPECT_DOUBLE_EQ(f.frequencies.front(), 0.0);
    EXPECT_DOUBLE_EQ(f.frequencies.back(), 0.19);
    ASSERT_EQ(f.qpoints.size(), 125u);  // 5 x 5 x 5 points of the 4 x 4 x 4 mesh
    EXPECT_EQ(f.qpoints[1], (std::array<double, 3>{-0.25, 0.25, 0.25}));
    EXPECT_EQ(f.control_value("L-wave"), "d");
    EXPECT_EQ(f.control_value("nOmgCHI"), "19");
    EXPECT_EQ(f.control_value("ndiv(:)"), "8    8    8");

    // REHI, IMHI, the extra harmonic and the nine of l <= 2, IMTR.
    ASSERT_EQ(f.sections.size(), 13u);
    EXPECT_EQ(f.sections[0].part, HiqPart::real);
    EXPECT_EQ(f.sections[1].part, HiqPart::imaginary);
    EXPECT_EQ(f.sections[2].part, HiqPart::harmonic);
    EXPECT_EQ(f.sections[2].label, "s(e)");
    EXPECT_EQ(f.sections[12].part, HiqPart::tensor);

    // The first REHI record as the text reads it (b2 outer, b1 inner).
    const HiqSection& re = f.sections[0];
    EXPECT_DOUBLE_EQ(f.value(re, 1, 1, 1, 1, 4, 1), -3.2661);
    EXPECT_DOUBLE_EQ(f.value(re, 1, 1, 1, 1, 1, 4), -3.2661);
    EXPECT_DOUBLE_EQ(f.value(re, 1, 1, 1, 1, 3, 3), 0.0);
    EXPECT_DOUBLE_EQ(f.value(re, 1, 1, 1, 1, 4, 4), -4.8991);
    EXPECT_DOUBLE_EQ(f.record_sum(re, 1, 1, 1, 1), -30.399);

    // Every record closes with its sum; every number of the text is held.
    TextTotals held;
    for (const HiqSection& s : f.sections) {
        held.count += s.values.size() + f.frequencies.size() * f.qpoints.size() * 3;
        for (double v : s.values) held.sum += v;
        if (s.part == HiqPart::tensor) continue;
        for (int j = 1; j <= 20; ++j)
            for (int p = 1; p <= 125; ++p) {
                double sum = 0.0;
                for (int b2 = 1; b2 <= 4; ++b2)
                    for (int b1 = 1; b1 <= 4; ++b1) sum += f.value(s, j, p, 1, 1, b1, b2);
                ASSERT_NEAR(sum, f.record_sum(s, j, p, 1, 1), 1e-4 * (1 + std::abs(sum))) << j << " " << p;
            }
    }
    for (const auto& q : f.qpoints) held.sum += f.frequencies.size() * f.sections.size() * (q[0] + q[1] + q[2]);
    const TextTotals text = text_totals(path);
    EXPECT_EQ(held.count, text.count);
    EXPECT_NEAR(held.sum, text.sum, 1e-9 * text.size);
}

TEST(HiqReader, TaskFilesBeforeTheRunHoldNoResults) {
    for (const char* name : {"/tb-chain-chi/chain.hiq", "/taskfiles/case.hiq"}) {
        HiqFile f;
        std::string why;
        EXPECT_EQ(load_hiq_file(kExamples + name, f, &why), 1) << name;
        EXPECT_NE(why.find("has not written its results"), std::string::npos) << why;
        EXPECT_NE(why.find(name), std::string::npos) << why;
    }
}

// One spin, one window band, the q-mesh along one direction (three points),
// one frequency, l-wave s.
std::vector<std::string> small_file() {
    std::vector<std::string> t = {" <FILE=HIQFILE,INPUT=MODERN>",
                                  "****************************************************",
                                  " <SECTION=CTRL>               ! CONTROL PARAMETERS:",
                                  " L-wave =s                    ! spd-wave symmetry key",
                                  " nOmgCHI=    0                ! Frequency mesh for chi(q,w)"};
    auto section = [&t](const std::string& head, bool tensor) {
        t.push_back(head);
        t.push_back("  0.0000000E+00                                        ! Frequency");
        for (int p = 0; p < 3; ++p) {
            t.push_back("  0." + std::to_string(p) + "0000E+00");
            if (tensor) {
                t.push_back("  0.10000E+01  0.20000E+01  0.30000E+01  0.40000E+01  0.50000E+01");
                t.push_back("  0.60000E+01  0.70000E+01  0.80000E+01  0.90000E+01");
            } else {
                t.push_back(" -0.1" + std::to_string(p) + "000E+01 -0.1" + std::to_string(p) + "000E+01");
            }
        }
    };
    section(" <SECTION=REHI>       ! Re[hi(q,w)] DATA:", false);
    section(" <SECTION=IMHI>       ! Im[hi(q,w)] DATA:", false);
    section(" <SECTION=HI-L>  ! Im[hi_lm(q,w)] DATA:      s(e) ", false);
    section(" <SECTION=HI-L>  ! Im[hi_lm(q,w)] DATA:      s    ", false);
    section(" <SECTION=IMTR>       ! Im[hi_tr(q,w)] DATA:", true);
    return t;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
}

TEST(HiqReader, SmallFileAsWritten) {
    TempDir dir;
    const std::string path = dir.file("chain.hiq");
    write_text(path, joined(small_file()));
    HiqFile f;
    std::string why;
    ASSERT_EQ(load_hiq_file(path, f, &why), 0) << why;
    EXPECT_EQ(f.nspin, 1);
    EXPECT_EQ(f.bands, 1);
    EXPECT_EQ(f.q_coordinates, 1);
    ASSERT_EQ(f.qpoints.size(), 3u);
    EXPECT_DOUBLE_EQ(f.qpoints[2][0], 0.2);
    ASSERT_EQ(f.sections.size(), 5u);
    EXPECT_EQ(f.sections[3].label, "s");
    EXPECT_DOUBLE_EQ(f.value(f.sections[1], 1, 3, 1, 1, 1, 1), -1.2);
    EXPECT_DOUBLE_EQ(f.tensor(f.sections[4], 1, 2, 1, 1, 2, 3, 1, 1), 8.0);  // b = 2, c = 3
}

TEST(HiqReader, DamagedFilesNameTheLine) {
    struct Case {
        const char* what;
        int line;             // 1-based line changed (0: none)
        const char* replace;  // nullptr: the line is removed
        const char* expect;
        int named_line;       // 0: no line in the message
    };
    // Lines: 6 REHI header, 7 its frequency, 8 q, 9 record, ...; 14 IMHI
    // header, 16 its first q line, 21 its last record; 22 and 30 the HI-L
    // headers; 38 IMTR, its last line 48.
    const Case cases[] = {
        {"text for a number", 9, " -0.10000E+01 abc", "text where a number stands", 9},
        {"cut inside the last IMHI record", 21, nullptr, "ends inside a record", 20},
        {"a value too many", 13, " -0.12000E+01 -0.12000E+01  0.0", "fit no layout", 7},
        {"another q-point", 16, "  0.50000E+00", "q-point differs", 16},
        {"unknown section", 14, " <SECTION=XXXX>", "is none of CTRL", 14},
        {"section missing", 38, " <SECTION=HI-L>  ! Im[hi_lm(q,w)] DATA: p", "IMTR is missing", 0},
        {"a section twice", 30, " <SECTION=IMHI>       ! Im[hi(q,w)] DATA:", "stands twice", 0},
        {"frequencies of the control part", 5, " nOmgCHI=    1", "names 2", 6},
        {"another frequency", 15, "  0.1000000E+00    ! Frequency", "differs from the one of section REHI", 15},
        {"no HIQFILE", 1, " <FILE=OPTFILE>", "no HIQFILE", 1},
    };
    TempDir dir;
    const std::string path = dir.file("cut.hiq");
    for (const Case& c : cases) {
        std::vector<std::string> lines = small_file();
        ASSERT_EQ(lines.size(), 48u);
        if (c.replace) lines[std::size_t(c.line - 1)] = c.replace;
        else lines.erase(lines.begin() + (c.line - 1));
        write_text(path, joined(lines));
        HiqFile f;
        std::string why;
        EXPECT_EQ(load_hiq_file(path, f, &why), 1) << c.what;
        EXPECT_NE(why.find(c.expect), std::string::npos) << c.what << ": " << why;
        const std::string named = c.named_line ? ", line " + std::to_string(c.named_line) + ":" : "\":";
        EXPECT_NE(why.find(named), std::string::npos) << c.what << ": " << why;
    }
}

}  // namespace
}  // namespace nalbora::readers
