/*
 * Tests the layer that finds and reads values in text result files, from locating the data to
 * reading single numbers. Each test writes small texts into a temporary folder, opens them through
 * ResultFile or a reader built for such files, and compares the values or the fault. The searches
 * move the file's reading position, and a Statement then takes its values from there, so a wrong
 * stopping place shows up as a wrong number. Faults are part of the contract: the tests also look
 * for the path, line and item in their messages.
 */
#include <gtest/gtest.h>

#include <string>

#include "readers/result_file.h"
#include "readers/scf_structure.h"
#include "result_writer.h"

namespace nalbora::readers {
namespace {

using testing::TempDir;
using testing::write_text;

std::string filler(int lines) {
    std::string text;
    for (int k = 0; k < lines; ++k) text += "control line " + std::to_string(k) + "\n";
    return text;
}

// Where a versioned file's data begin, seen through the counts it yields.
struct VersionedCase {
    const char* name;
    std::string text;
    int error;
    int natom;
};

// The first of the four counts is the atom number, so reading 3 proves that the data were found at
// the right line.
TEST(VersionedHeader, FindsTheDataAfterTheHeaderOrTheMarker) {
    const std::string counts = " 3 2 1 1\n";
    const VersionedCase cases[] = {
        {"potential header, data on line 2", "<FILE=POTFILE,INPUT=MODERN>\n" + counts, 0, 3},
        {"atomic-data header", "<FILE=ATMFILE,INPUT=MODERN>\n" + counts, 0, 3},
        {"no kind word: data from line 1", counts + " 7 7 7 7\n", 0, 3},
        {"version 2 with marker at the 100th line",
         "<FILE=SCFFILE,INPUT=MODERN,VERSION=2>\n" + filler(99) + "<section=data>\n" + counts, 0, 3},
        {"version 2 with marker at the 101st line",
         "<FILE=SCFFILE,INPUT=MODERN,VERSION=2>\n" + filler(100) + "<section=data>\n" + counts, 1, 0},
        {"marker in capitals with blanks", "<FILE=SCFFILE, Version = 2>\n <SECTION = DATA>\n" + counts, 0, 3},
        {"marker after other text is not a versioned marker",
         "<FILE=SCFFILE,VERSION=2>\nxx <section=data>\n" + counts, 1, 0},
        // "version=2" starting at column 56 is not seen: the line after the
        // header is data.
        {"version word beyond column 55", "<FILE=SCFFILE>" + std::string(41, 'x') + "version=2\n" + counts, 0, 3},
        {"version word at column 55", "<FILE=SCFFILE>" + std::string(40, 'x') + "version=2\n" + counts, 1, 0},
        {"empty file", "", 1, 0},
    };
    TempDir dir;
    for (const VersionedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("case.scf");
        write_text(path, c.text);
        // Starting from -1 shows that the reader sets its outputs itself: after a failure natom
        // must be 0, not the old value.
        int natom = -1, nsort = -1, nspin = -1, nblock = -1, error = -1;
        std::string why;
        VIZ_SCFDIMS(natom, nsort, nspin, nblock, error, path, &why);
        EXPECT_EQ(error, c.error) << why;
        EXPECT_EQ(natom, c.natom);
        if (c.error == 1) {
            EXPECT_NE(why.find(path), std::string::npos) << why;
        }
    }
}

TEST(SectionSeek, RecognisesTheMarkerWithinTheFirstHundredLines) {
    struct Case {
        const char* name;
        std::string text;
        bool found;
    };
    const Case cases[] = {
        {"upper case with blanks after other text", "head\nsome text < SECTION = Data >\n1\n", true},
        {"100th line", filler(99) + "<section=data>\n1\n", true},
        {"101st line", filler(100) + "<section=data>\n1\n", false},
        {"comment line starting with c", "c <section=data>\n1\n", false},
        {"comment line starting with *", "*<section=data>\n1\n", false},
        {"after a '!' the rest is comment", "text ! <section=data>\n1\n", false},
        {"beyond column 64 is not seen", std::string(60, ' ') + "<section=data>\n1\n", false},
        {"CR LF line ends", "head\r\n<section=data>\r\n1\r\n", true},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("case.dos");
        write_text(path, c.text);
        ResultFile file(path);
        if (c.found) {
            ASSERT_NO_THROW(seek_section(file, "<section=data"));
            // The statement must start on the line after the marker; starting on the marker line
            // itself would meet text instead of the 1.
            Statement st(file);
            EXPECT_EQ(st.integer("the value"), 1);
        } else {
            EXPECT_THROW(seek_section(file, "<section=data"), ReadFault);
        }
    }
}

TEST(Statement, FlowsOverLinesAndTheNextBeginsOnAFreshLine) {
    TempDir dir;
    const std::string path = dir.file("s.txt");
    // The text mixes the forms a value may take: blanks or a comma as separators, a complex pair
    // in parentheses, a D exponent (5D0 is 5.0) and a tab before text.
    write_text(path, "1 2\n3 (1.5,-2) 99\n4,5D0\n\txyz\n");
    ResultFile file(path);
    {
        Statement st(file);
        EXPECT_EQ(st.integer("a"), 1);
        EXPECT_EQ(st.integer("b"), 2);
        EXPECT_EQ(st.integer("c"), 3);
        EXPECT_EQ(st.complex("d"), std::complex<double>(1.5, -2));
    }
    {
        // 99 was left on its line: this statement starts on line 3.
        Statement st(file);
        EXPECT_EQ(st.integer("e"), 4);
        EXPECT_DOUBLE_EQ(st.real("f"), 5.0);
    }
    Statement st(file);
    // The message is examined as well as the type of the fault, so the exception is caught by
    // hand.
    try {
        st.real("the lattice constant");
        FAIL() << "text read as a number";
    } catch (const ReadFault& fault) {
        const std::string why = fault.what();
        EXPECT_NE(why.find("line 4"), std::string::npos) << why;
        EXPECT_NE(why.find("the lattice constant"), std::string::npos) << why;
    }
}

TEST(Statement, ReportsDataThatEndEarly) {
    TempDir dir;
    const std::string path = dir.file("s.txt");
    write_text(path, "1 2\n");
    ResultFile file(path);
    Statement st(file);
    st.integer("a");
    st.integer("b");
    // Two values use up the only line; the third makes the statement look for another line, and
    // the end of the file must raise a fault rather than yield a value.
    EXPECT_THROW(st.integer("the spin count"), ReadFault);
}

TEST(ControlKey, TakesTheValueOfTheFirstKeyInTheBlock) {
    TempDir dir;
    const std::string path = dir.file("k.fat");
    struct Case {
        std::string text;
        bool found;
        const char* value;
    };
    // Case and the blanks around the equals sign do not matter, and the value comes back in lower
    // case. A key after the data marker, or in a file without a control block, is not found and
    // leaves the value empty.
    const Case cases[] = {
        {"<SECTION=CTRL>\n  FatData = None\n<SECTION=DATA>\n", true, "none"},
        {"<SECTION=CTRL>\n<SECTION=DATA>\nfatdata=true\n", false, ""},
        {"no block\nfatdata=true\n", false, ""},
    };
    for (const Case& c : cases) {
        write_text(path, c.text);
        ResultFile file(path);
        std::string value;
        EXPECT_EQ(find_control_key(file, "fatdata=", value), c.found) << c.text;
        EXPECT_EQ(value, c.value);
    }
}

TEST(ResultFile, MissingFileIsAFault) {
    // The constructor itself must throw, before any line is requested.
    EXPECT_THROW(ResultFile("/nonexistent/folder/x.scf"), ReadFault);
}

}  // namespace
}  // namespace nalbora::readers
