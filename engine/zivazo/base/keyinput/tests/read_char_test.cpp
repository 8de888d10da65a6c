#include "keyinput/read_char.h"

#include "engine/run_stop.h"
#include "engine/testing/run_until_stop.h"
#include "keyinput/input_file.h"
#include "kernels/list_directed.h"

#include "record_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <complex>
#include <string>
#include <vector>

namespace {

using zivazo::ItemMode;
using zivazo::READ_CHAR;
using zivazo::Record;

constexpr std::string_view kUnitsLabel = "! Output Units: eV,K,rsm,THz";
constexpr std::string_view kSetLabel = "! set: Struc  / Bands / SCF";

using keyinput_test::records_of;
using keyinput_test::right_trimmed;

bool blank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

using engine::testing::run_until_stop;

// ---- text items and their markers -----------------------------------------------

struct TextCase {
    std::string name;
    std::string line;        // the item's record in section ctrl
    ItemMode mode;
    std::string preset;      // the caller's value before the call
    std::string value;       // expected value after the call (10 characters)
    bool hash, ask, set;
    std::string rewritten;   // expected record afterwards
};

TEST(ReadCharText, ValuesMarkersAndRewrites) {
    const std::string units_line = "units = eV        ! old comment";
    const TextCase cases[] = {
        {"read", units_line, ItemMode::read, "none", " eV       ", false, false, true, units_line},
        {"update", units_line, ItemMode::update, "none", " eV       ", false, false, true,
         "units = eV " + std::string(kUnitsLabel)},
        {"ask keeps preset", "units = ?   ! old", ItemMode::update, "eV", "eV", false, true, false,
         "units =eV " + std::string(kUnitsLabel)},
        {"hash untouched", "units = #   ! old", ItemMode::update, "eV", "eV", true, false, false,
         "units = #   ! old"},
        {"write keeps nothing", units_line, ItemMode::write, "K", "K", false, false, true,
         "units =K " + std::string(kUnitsLabel)},
        // A "?" or "#" inside a text is part of the text, not a marker.
        {"question mark inside", "units = eV? #1", ItemMode::read, "none", " eV? #1   ", false, false,
         true, "units = eV? #1"},
        {"hash first", "units = #eV", ItemMode::read, "none", " #eV      ", false, false, true,
         "units = #eV"},
    };
    for (const auto& c : cases) {
        auto recs = records_of({"<section=ctrl>", c.line});
        auto s = zivazo::open_section(recs, "ctrl");
        std::string value = c.preset;
        auto f = READ_CHAR(s, "units", value, 10, kUnitsLabel, c.mode);
        EXPECT_EQ(value, c.value) << c.name;
        EXPECT_EQ(f.hash, c.hash) << c.name;
        EXPECT_EQ(f.ask, c.ask) << c.name;
        EXPECT_EQ(f.set, c.set) << c.name;
        EXPECT_FALSE(f.absent) << c.name;
        EXPECT_EQ(right_trimmed(recs[1]), c.rewritten) << c.name;
        EXPECT_TRUE(blank(s.work[1])) << c.name << ": '" << s.work[1] << "'";
    }
}

TEST(ReadCharText, AbsentKeyChangesNothing) {
    auto recs = records_of({"<section=ctrl>", "lift=3"});
    const auto before = recs;
    auto s = zivazo::open_section(recs, "ctrl");
    std::string value = "preset";
    auto f = READ_CHAR(s, "units", value, 10, kUnitsLabel, ItemMode::update);
    EXPECT_TRUE(f.absent);
    EXPECT_FALSE(f.set || f.ask || f.hash);
    EXPECT_EQ(value, "preset");
    EXPECT_EQ(recs, before);
    int lift = 0;
    READ_CHAR(s, "lift", lift, kSetLabel);
    EXPECT_EQ(lift, 3);
    EXPECT_NO_THROW(zivazo::READ_ERRR(s, "CTRL"));

    auto none = zivazo::open_section(recs, "iter");
    f = READ_CHAR(none, "lift", lift, kSetLabel, ItemMode::update);
    EXPECT_TRUE(f.absent);
    EXPECT_EQ(recs, before);
}

// ---- numbers ---------------------------------------------------------------------

TEST(ReadCharNumbers, ItemsSharingARecord) {
    auto recs = records_of({"<section=ctrl>", "lift=3; nit=20 ! levels"});
    auto s = zivazo::open_section(recs, "ctrl");
    int lift = 0, nit = 0;
    READ_CHAR(s, "lift", lift, kSetLabel, ItemMode::update);
    EXPECT_EQ(right_trimmed(recs[1]), "lift=3  ; nit=20 " + std::string(kSetLabel));
    EXPECT_EQ(right_trimmed(s.work[1]), "          nit=20");  // aligned with the rebuilt record
    READ_CHAR(s, "nit", nit, "! iterations");
    EXPECT_EQ(lift, 3);
    EXPECT_EQ(nit, 20);
    EXPECT_TRUE(blank(s.work[1]));
    EXPECT_NO_THROW(zivazo::READ_ERRR(s, "CTRL"));
}

TEST(ReadCharNumbers, ArrayContinuesOnTheFollowingRecords) {
    auto recs = records_of({"<section=ctrl>", "nrdiv(:)= 4 6 ! mesh", "* a comment between", "   8",
                            "lift=2"});
    const auto before = recs;
    auto s = zivazo::open_section(recs, "ctrl");
    std::vector<int> nrdiv(3, 0);
    auto f = READ_CHAR(s, "nrdiv(:)", std::span<int>(nrdiv), "! divisions", ItemMode::update);
    EXPECT_TRUE(f.set);
    EXPECT_EQ(nrdiv, (std::vector<int>{4, 6, 8}));
    EXPECT_EQ(recs, before);  // an item spread over records is not rebuilt
    for (int k : {1, 2, 3}) EXPECT_TRUE(blank(s.work[static_cast<std::size_t>(k)])) << k;
    int lift = 0;
    READ_CHAR(s, "lift", lift, kSetLabel);
    EXPECT_EQ(lift, 2);
    EXPECT_NO_THROW(zivazo::READ_ERRR(s, "CTRL"));
}

TEST(ReadCharNumbers, FreeFormValuesOfEachKind) {
    auto recs = records_of({"<section=ctrl>", "eloc(:)= 1.5d0, -2e-1 3*0.25", "hops(:)= 2*7 / 99",
                            "zval(:)=(1.0, -2.5) (3,4)"});
    auto s = zivazo::open_section(recs, "ctrl");
    std::vector<double> eloc(5);
    std::vector<int> hops{0, 0, -1};
    std::vector<std::complex<double>> z(2);
    READ_CHAR(s, "eloc(:)", std::span<double>(eloc), "");
    READ_CHAR(s, "hops(:)", std::span<int>(hops), "");
    READ_CHAR(s, "zval(:)", std::span<std::complex<double>>(z), "");
    EXPECT_EQ(eloc, (std::vector<double>{1.5, -0.2, 0.25, 0.25, 0.25}));
    EXPECT_EQ(hops, (std::vector<int>{7, 7, -1}));  // "/" leaves the rest as it was
    EXPECT_EQ(z[0], std::complex<double>(1.0, -2.5));
    EXPECT_EQ(z[1], std::complex<double>(3.0, 4.0));
}

TEST(ReadCharNumbers, UpdateWritesValuesThatReadBackUnchanged) {
    struct Case {
        double value;
        std::string text;  // as it stands after the "="
    };
    const Case cases[] = {
        {0.5, " 0.50000"},
        {-2.0, "-2.00000"},
        {123456.0, " 123456.0"},     // the 8-character form would write 0.1E+06
        {1e-7, " 0.1E-06"},
        {1.5e-7, " 1.5e-07"},        // 0.2E-06 would lose a digit
        {0.123456789, " 0.123456789"},
    };
    for (const auto& c : cases) {
        auto recs = records_of({"<section=ctrl>", "elim = 0 ! old"});
        auto s = zivazo::open_section(recs, "ctrl");
        double x = c.value;
        READ_CHAR(s, "elim", x, "! limit", ItemMode::write);
        EXPECT_EQ(right_trimmed(recs[1]), "elim =" + c.text + " ! limit") << c.value;

        auto again = zivazo::open_section(recs, "ctrl");
        double back = 0.0;
        READ_CHAR(again, "elim", back, "");
        EXPECT_EQ(back, c.value);
    }
    auto recs = records_of({"<section=ctrl>", "zeta = (0,0)"});
    auto s = zivazo::open_section(recs, "ctrl");
    std::vector<std::complex<double>> z{{1.5, -2.0}};
    READ_CHAR(s, "zeta", std::span<std::complex<double>>(z), "", ItemMode::write);
    EXPECT_EQ(right_trimmed(recs[1]), "zeta =( 1.50000,-2.00000)");
    z[0] = {1e-6, 3.0};  // a part the 19-character form would write as zero
    s = zivazo::open_section(recs, "ctrl");
    READ_CHAR(s, "zeta", std::span<std::complex<double>>(z), "", ItemMode::write);
    std::complex<double> back;
    ASSERT_TRUE(kernels::read_first_complex(recs[1].substr(6), back)) << recs[1];
    EXPECT_EQ(back, z[0]);
}

TEST(ReadCharNumbers, WriteKeepsTheLineLayoutOfTheFile) {
    auto recs = records_of({"<section=ctrl>", "eloc(:)= 1 2  ! levels", "3", "lift=3"});
    auto s = zivazo::open_section(recs, "ctrl");
    std::vector<int> eloc{40, 50, 60};
    auto f = READ_CHAR(s, "eloc(:)", std::span<int>(eloc), "! energies", ItemMode::write);
    EXPECT_TRUE(f.set);
    EXPECT_EQ(eloc, (std::vector<int>{40, 50, 60}));  // the file's values are not read
    EXPECT_EQ(right_trimmed(recs[1]), "eloc(:)=40 50 ! energies");
    EXPECT_EQ(right_trimmed(recs[2]), "        60");  // under the first value, not beside the old one
    EXPECT_EQ(right_trimmed(recs[3]), "lift=3");
    int lift = 0;
    READ_CHAR(s, "lift", lift, "");
    EXPECT_NO_THROW(zivazo::READ_ERRR(s, "CTRL"));

    // An ask-marked item has no values to lay out: one line.
    auto asked = records_of({"<section=ctrl>", "eloc(:)= ?", "lift=3"});
    s = zivazo::open_section(asked, "ctrl");
    f = READ_CHAR(s, "eloc(:)", std::span<int>(eloc), "", ItemMode::write);
    EXPECT_TRUE(f.ask);
    EXPECT_EQ(right_trimmed(asked[1]), "eloc(:)=40 50 60");
    EXPECT_EQ(right_trimmed(asked[2]), "lift=3");
}

// ---- failures ----------------------------------------------------------------------

struct FailureCase {
    std::string name;
    std::vector<std::string> lines;  // section records after the header
    std::string key;
    char kind;                       // 'i' integer, 'r' real, 'a' int array of 3, 't' text of `length`
    int length;
    ItemMode mode;
    std::vector<std::string> printed;
};

TEST(ReadCharFailures, EachStopsTheRunWithItsLines) {
    const std::string bad_real = "elim = abc";
    const FailureCase cases[] = {
        {"no equal sign", {"lift 3"}, "lift", 'i', 0, ItemMode::read,
         {"Terminated in <READ_CHAR>:", "Compilation error in the line:", "lift 3",
          "of input FILE. An input token does not", "follow the correct format. No sign =!",
          "Correct input FILE."}},
        {"scalar real", {bad_real + " ! c"}, "elim", 'r', 0, ItemMode::read,
         {"Terminated in <READ_CHAR>:", "Compilation error in the line:", "       abc",
          "of input FILE or near it. Real value", "cannot be read. Check for correct format.",
          "Key elim in input FILE: \"abc\" is not a real value."}},
        {"scalar integer", {"lift = 2.5"}, "lift", 'i', 0, ItemMode::read,
         {"Terminated in <READ_CHAR>:", "Compilation error in the line:", "       2.5",
          "of input FILE or near it. Integer value", "cannot be read. Check for correct format.",
          "Key lift in input FILE: \"2.5\" is not an integer value."}},
        {"integer NaN", {"lift = nan"}, "lift", 'i', 0, ItemMode::read,
         {"Terminated in <READ_CHAR>:", "Compilation error in the line:", "       nan",
          "of input FILE or near it. Integer value", "cannot be read. Check for correct format.",
          "Key lift in input FILE: \"nan\" is not an integer value."}},
        {"array past the end", {"nrdiv(:)= 4 4"}, "nrdiv(:)", 'a', 0, ItemMode::read,
         {"Terminated in <READ_CHAR>:", "Infinite looping detected in subroutine",
          "<READ_CHAR> when compiling continuation", "lines in input FILE. Check for correct format.",
          "Key nrdiv(:) of input FILE:", "2 of the 3 values it needs were found."}},
        {"array of NaN", {"ndiv(:) = nan nan nan", "lift = 3"}, "ndiv(:)", 'a', 0, ItemMode::read,
         {"Terminated in <READ_CHAR>:", "Infinite looping detected in subroutine",
          "<READ_CHAR> when compiling continuation", "lines in input FILE. Check for correct format.",
          "Key ndiv(:) of input FILE:", "0 of the 3 values it needs were found."}},
        {"text too long", {std::string(100, ' ') + "title=x"}, "title", 't', 50, ItemMode::read,
         {"Terminated in <READ_CHAR>:", "Subscript out of bounds detected.",
          "Character string to be read by this subroutine", "has a lenght= 50",
          "which exceeds maximum allowed value= 44", "Most probable reason: too long record",
          "in one of the main input files."}},
        {"rebuilt line too long", {std::string(139, ' ') + "zz=x"}, "zz", 't', 12, ItemMode::write,
         {"Terminated in <READ_CHAR>:", "Subscript out of bounds detected.",
          "Modification of character string by", "concatenating another string of the lenght=",
          " 12 exceeds maximum allowed value.", "Most probable reason: too long record",
          "in one of the main input files."}},
    };
    for (const auto& c : cases) {
        std::vector<Record> recs{zivazo::make_record("<section=ctrl>")};
        for (const auto& line : c.lines) recs.push_back(zivazo::make_record(line));
        auto s = zivazo::open_section(recs, "ctrl");
        auto stop = run_until_stop([&] {
            int i = 0;
            double r = 0.0;
            std::vector<int> a(3);
            std::string t = "hello world!";  // 12 characters from column 143 pass column 150
            switch (c.kind) {
                case 'i': READ_CHAR(s, c.key, i, "", c.mode); break;
                case 'r': READ_CHAR(s, c.key, r, "", c.mode); break;
                case 'a': READ_CHAR(s, c.key, std::span<int>(a), "", c.mode); break;
                default: READ_CHAR(s, c.key, t, c.length, "", c.mode); break;
            }
        });
        EXPECT_TRUE(stop.stopped) << c.name;
        EXPECT_EQ(stop.message, " ") << c.name;
        EXPECT_EQ(stop.lines(), c.printed) << c.name;
    }
}

// NaN and infinity read as numbers but are refused with the file, the key
// and the value; a finite value beside them still reads.
TEST(ReadCharFailures, NonFiniteValuesAreRefusedNamingFileKeyAndValue) {
    struct Case {
        std::string line, key;
        char kind;  // r real, a real array, c complex
        bool refused;
    };
    const Case cases[] = {
        {"par0 = inf", "par0", 'r', true},          {"par0 = Infinity", "par0", 'r', true},
        {"admix1 = nan", "admix1", 'r', true},      {"epstot = -NaN", "epstot", 'r', true},
        {"vec(:) = 1 2 inf", "vec(:)", 'a', true},  {"ek(:) = (NaN,0.0)", "ek(:)", 'c', true},
        {"ek(:) = (0.0,-inf)", "ek(:)", 'c', true}, {"par0 = 1e308", "par0", 'r', false},
        {"ek(:) = (-0.1,0.0)", "ek(:)", 'c', false},
    };
    const zivazo::InputFileScope scope("case.ini");
    for (const Case& c : cases) {
        std::vector<Record> recs{zivazo::make_record("<section=ctrl>"), zivazo::make_record(c.line)};
        auto s = zivazo::open_section(recs, "ctrl");
        auto stop = run_until_stop([&] {
            double r = 0.0;
            std::vector<double> a(3);
            std::complex<double> z;
            switch (c.kind) {
                case 'r': READ_CHAR(s, c.key, r, "", ItemMode::update); break;
                case 'a': READ_CHAR(s, c.key, std::span<double>(a), "", ItemMode::update); break;
                default: READ_CHAR(s, c.key, std::span<std::complex<double>>(&z, 1), "", ItemMode::update); break;
            }
        });
        EXPECT_EQ(stop.stopped, c.refused) << c.line;
        if (!c.refused) continue;
        const std::string value = c.line.substr(c.line.find('=') + 2);
        EXPECT_EQ(stop.lines(), (std::vector<std::string>{"Terminated in <READ_CHAR>:",
                                                          "The value " + value + " of key " + c.key,
                                                          "in case.ini is not a finite number.",
                                                          "Correct the value in the file."}))
            << c.line;
        EXPECT_EQ(right_trimmed(recs[1]), c.line) << "the record is left as it was";
    }
}

// A decimal comma in a single real value is refused naming the key, the
// file and the line; a comma in a list, a whole number or a comma with a
// blank after it (two values) is read as list-directed input has it.
TEST(ReadCharFailures, ADecimalCommaInARealValueIsRefused) {
    struct Case {
        std::string line, key;
        char kind;  // r real, i integer, a real array
        bool refused;
    };
    const Case cases[] = {
        {"smts = 2,10", "smts", 'r', true},   {"smts = -0,5", "smts", 'r', true},
        {"smts = 2.10", "smts", 'r', false},  {"smts = 2, 10", "smts", 'r', false},
        {"nkap = 2,1", "nkap", 'i', false},   {"vec(:) = 1,2,3", "vec(:)", 'a', false},
        {"smts = 2,1e2", "smts", 'r', false},
    };
    for (const Case& c : cases) {
        std::vector<Record> recs{zivazo::make_record("<section=sort>"), zivazo::make_record(c.line)};
        zivazo::InputFileScope scope("case.ini");
        scope.set_image(recs);
        auto s = zivazo::open_section(recs, "sort");
        auto stop = run_until_stop([&] {
            double r = 0.0;
            int n = 0;
            std::vector<double> a(3);
            switch (c.kind) {
                case 'r': READ_CHAR(s, c.key, r, "", ItemMode::update); break;
                case 'i': READ_CHAR(s, c.key, n, "", ItemMode::update); break;
                default: READ_CHAR(s, c.key, std::span<double>(a), "", ItemMode::update); break;
            }
        });
        EXPECT_EQ(stop.stopped, c.refused) << c.line;
        if (!c.refused) continue;
        const std::string value = c.line.substr(c.line.find('=') + 2);
        EXPECT_EQ(stop.lines(), (std::vector<std::string>{
                                    "Terminated in <READ_CHAR>:",
                                    "Key " + c.key + " on line 2 of case.ini: \"" + value + "\" has a decimal comma.",
                                    "A real value is written with a decimal point; a comma separates values.",
                                    "Correct the value in the file."}))
            << c.line;
        EXPECT_EQ(right_trimmed(recs[1]), c.line) << "the record is left as it was";
    }
}

// One value asked for and a text that goes on after its number: a slash
// would end the list and a repeat count repeat the value, so "13.644/2" and
// "2*3.411" are refused naming key, file, line and text; a list keeps both
// forms, and a value followed by a bare slash or a comma reads as before.
TEST(ReadCharFailures, AScalarWhoseTextGoesOnAfterItsNumberIsRefused) {
    struct Case {
        std::string line, key;
        char kind;  // r real, i integer, c complex, a real array
        bool refused;
        double value;  // read when not refused (the first value of an array)
    };
    const Case cases[] = {
        {"par0 = 13.644/2", "par0", 'r', true, 0},      {"par0 = 2*3.411", "par0", 'r', true, 0},
        {"par0 = 13.644 / 2", "par0", 'r', true, 0},    {"nkap = 2*1", "nkap", 'i', true, 0},
        {"nkap = 4/2", "nkap", 'i', true, 0},           {"zz = 2*(1.0,0.5)", "zz", 'c', true, 0},
        {"par0 = 6.822", "par0", 'r', false, 6.822},    {"par0 = 6.822 /", "par0", 'r', false, 6.822},
        {"par0 = 6.822,", "par0", 'r', false, 6.822},   {"par0 = -1.5e-2", "par0", 'r', false, -1.5e-2},
        {"vec(:) = 3*0.5", "vec(:)", 'a', false, 0.5},  {"vec(:) = 1.0 2.0/", "vec(:)", 'a', false, 1.0},
    };
    for (const Case& c : cases) {
        std::vector<Record> recs{zivazo::make_record("<section=ctrl>"), zivazo::make_record(c.line)};
        zivazo::InputFileScope scope("case.ini");
        scope.set_image(recs);
        auto s = zivazo::open_section(recs, "ctrl");
        double r = 0.0;
        int n = 0;
        std::complex<double> z{};
        std::vector<double> a(3, 9.0);
        auto stop = run_until_stop([&] {
            switch (c.kind) {
                case 'r': READ_CHAR(s, c.key, r, "", ItemMode::update); break;
                case 'i': READ_CHAR(s, c.key, n, "", ItemMode::update); break;
                case 'c': READ_CHAR(s, c.key, std::span<std::complex<double>>(&z, 1), "", ItemMode::update); break;
                default: READ_CHAR(s, c.key, std::span<double>(a), "", ItemMode::update); break;
            }
        });
        EXPECT_EQ(stop.stopped, c.refused) << c.line << "\n" << stop.printed;
        if (!c.refused) {
            EXPECT_EQ(c.kind == 'a' ? a[0] : r, c.value) << c.line;
            continue;
        }
        const std::string value = c.line.substr(c.line.find('=') + 2);
        EXPECT_EQ(stop.lines(), (std::vector<std::string>{
                                    "Terminated in <READ_CHAR>:",
                                    "Key " + c.key + " on line 2 of case.ini: \"" + value + "\" goes on after its number.",
                                    "The key takes one value: a slash would end the list there and a repeat count",
                                    "n*v repeats a value, so the text would be read as another number (no expression",
                                    "is evaluated here). Write the value itself."}))
            << c.line;
        EXPECT_EQ(right_trimmed(recs[1]), c.line) << "the record is left as it was";
    }
}

// A list that runs into the next key names the key, the file and the line
// of the item in the file's image; a copy of the records has no line.
TEST(ReadCharFailures, AShortListNamesKeyFileAndLine) {
    std::vector<Record> recs{zivazo::make_record("<section=ctrl>"), zivazo::make_record("lift = 3"),
                             zivazo::make_record("vec(:) = 1 2"), zivazo::make_record("nkap = 2")};
    const auto stop_of = [](std::vector<Record>& records) {
        auto s = zivazo::open_section(records, "ctrl");
        return run_until_stop([&] {
            std::vector<double> a(3);
            READ_CHAR(s, "vec(:)", std::span<double>(a), "", ItemMode::read);
        });
    };
    zivazo::InputFileScope scope("case.ini");
    scope.set_image(recs);
    const auto in_file = stop_of(recs);
    ASSERT_TRUE(in_file.stopped);
    ASSERT_GE(in_file.lines().size(), 2u);
    EXPECT_EQ(in_file.lines()[in_file.lines().size() - 2], "Key vec(:) on line 3 of case.ini:");
    EXPECT_EQ(in_file.lines().back(), "2 of the 3 values it needs were found.");
    std::vector<Record> copy = recs;
    const auto in_copy = stop_of(copy);
    ASSERT_GE(in_copy.lines().size(), 2u);
    EXPECT_EQ(in_copy.lines()[in_copy.lines().size() - 2], "Key vec(:) of case.ini:");
}

// An integer item of more than eight digits is rewritten as it reads, not
// stopped by the eight-digit integer form without a word of its key.
TEST(ReadCharNumbers, IntegersBeyondEightDigitsAreRewrittenWhole) {
    for (const std::string value : {"123456789", "-2147483647", "99999999"}) {
        std::vector<Record> recs{zivazo::make_record("<section=ctrl>"), zivazo::make_record("niter1 = " + value)};
        auto s = zivazo::open_section(recs, "ctrl");
        int n = 0;
        const auto stop = run_until_stop([&] { READ_CHAR(s, "niter1", n, "", ItemMode::update); });
        EXPECT_FALSE(stop.stopped) << value << stop.printed;
        EXPECT_EQ(n, std::stoi(value));
        EXPECT_NE(recs[1].find(value), std::string::npos) << recs[1];
    }
}

TEST(ReadErrr, LeftoversAreReportedRecordByRecordThenTheRunStops) {
    auto recs = records_of({"<SECTION=CTRL>   ! control", "lift=3 ! levels", "stray words here",
                            "nit=5", "typo=1", "<subsection=info>", "anything goes here"});
    auto s = zivazo::open_section(recs, "ctrl");
    int lift = 0, nit = 0;
    READ_CHAR(s, "lift", lift, "");
    READ_CHAR(s, "nit", nit, "");
    auto stop = run_until_stop([&] { zivazo::READ_ERRR(s, "CTRL"); });
    EXPECT_TRUE(stop.stopped);
    const std::vector<std::string> block1{std::string(38, '='),
                                          "<READ_ERRR>: Syntax error in input FILE:",
                                          "<SECTION=CTRL>",
                                          "The following line has error(s):",
                                          "stray words here",
                                          "stray words here"};
    const auto printed = stop.lines();
    ASSERT_EQ(printed.size(), 12u);
    EXPECT_EQ(std::vector<std::string>(printed.begin(), printed.begin() + 6), block1);
    EXPECT_EQ(printed[10], "typo=1");  // lines after the subsection header are not examined
    EXPECT_EQ(printed[11], "typo=1");

    auto clean = records_of({"<section=ctrl>", "lift=3", "<subsection=info>", "anything"});
    s = zivazo::open_section(clean, "ctrl");
    READ_CHAR(s, "lift", lift, "");
    EXPECT_NO_THROW(zivazo::READ_ERRR(s, "CTRL"));
}

// Read from a file, the fixed texts that say "input FILE" are followed by
// the line and the file's name.
TEST(ReadErrr, AFileInScopeIsNamedWithTheLine) {
    auto recs = records_of({"<FILE=MDLFILE,INPUT=MODERN>", "<section=iter>", "ndit = 3", "mixng = 0.5"});
    zivazo::InputFileScope scope("case.mdl");
    scope.set_image(recs);
    auto s = zivazo::open_section(recs, "iter");
    int ndit = 0;
    READ_CHAR(s, "ndit", ndit, "");
    const auto leftover = run_until_stop([&] { zivazo::READ_ERRR(s, "ITER"); });
    const auto lines = leftover.lines();
    ASSERT_GE(lines.size(), 7u) << leftover.printed;
    EXPECT_EQ(lines[5], "mixng = 0.5");
    EXPECT_EQ(lines[6], "Line 4 of case.mdl.");
    auto bare = records_of({"<FILE=MDLFILE,INPUT=MODERN>", "<section=iter>", "ndit 3"});
    scope.set_image(bare);
    s = zivazo::open_section(bare, "iter");
    const auto no_sign = run_until_stop([&] { READ_CHAR(s, "ndit", ndit, ""); });
    EXPECT_EQ(no_sign.lines().back(), "Line 3 of case.mdl.") << no_sign.printed;
}

// A fault on the file's last line that a cut leaves (a lone word, a key
// with nothing after its "=", a list that runs into the end) says the file
// ends before its section is complete and what to do; the same faults
// before the end, and faults a cut does not leave (a value without "=", an
// unknown key with its value), keep their plain texts.
TEST(ReadErrr, AFaultOnTheLastLineOfACutFileSaysTheFileEndsThere) {
    const std::string note =
        "case.rat ends at line 4, before its section <mesh> is complete (a file cut short?): restore the file's end "
        "from a copy or complete the section, and rerun.";
    struct Case {
        std::string name;
        std::vector<std::string> tail;  // after "<section=mesh>" "nomg = 100"
        char call;                      // e errr, i integer key wmin... read, a list
        bool noted;
    };
    const Case cases[] = {
        {"leftover word at the end", {"gr"}, 'e', true},
        {"leftover word before the end", {"gr", "temp = 0"}, 'e', false},
        {"leftover key and value at the end", {"mixng = 0.5"}, 'e', false},
        {"key without sign at the end", {"wmin"}, 'r', true},
        {"key and value without sign at the end", {"wmin 3"}, 'r', false},
        {"key without sign before the end", {"wmin", "temp = 0"}, 'r', false},
        {"key and sign at the end", {"wmin = "}, 'r', true},
        {"list run into the end", {"wmin = 1 2"}, 'a', true},
        {"list stopped by a key", {"wmin = 1 2", "temp = 0"}, 'a', false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines{"<FILE=RATFILE, INPUT=MODERN>", "<section=mesh>", "nomg = 100"};
        lines.insert(lines.end(), c.tail.begin(), c.tail.end());
        std::vector<Record> recs;
        for (const std::string& line : lines) recs.push_back(zivazo::make_record(line));
        zivazo::InputFileScope scope("case.rat");
        scope.set_image(recs);
        auto s = zivazo::open_section(recs, "mesh");
        const auto stop = run_until_stop([&] {
            int nomg = 0;
            double wmin = 0.0, temp = 0.0;
            std::vector<double> list(3);
            READ_CHAR(s, "nomg", nomg, "");
            if (c.call == 'r') READ_CHAR(s, "wmin", wmin, "");
            if (c.call == 'a') READ_CHAR(s, "wmin", std::span<double>(list), "");
            if (c.call == 'e') READ_CHAR(s, "temp", temp, "");
            zivazo::READ_ERRR(s, "MESH");
        });
        ASSERT_TRUE(stop.stopped) << c.name;
        const auto printed = stop.lines();
        const bool noted = std::find(printed.begin(), printed.end(), note) != printed.end();
        EXPECT_EQ(noted, c.noted) << c.name << "\n" << stop.printed;
        if (c.noted) {
            EXPECT_EQ(printed.back(), note) << c.name << ": the note ends the stop";
        }
    }
}

}  // namespace

// A list whose last values may be left out: once the required ones are in,
// a record that gives no value (the next key, a blank line, the end) ends
// it and the rest keep their presets; a list that continues is read on, and
// one short of the required values is refused as any short list is.  The
// rebuilt line holds the values the file gave, no more.
TEST(ReadCharAtLeast, TheListMayEndAfterTheRequiredValues) {
    struct Case {
        std::string name;
        std::vector<std::string> lines;  // after "lift = 3"
        std::size_t taken;               // 0: refused
        std::vector<int> values;         // after the call (presets 7 7 7 7)
        std::string rewritten;           // the item's record afterwards
    };
    const Case cases[] = {
        {"ends at the next key", {"mqn(:) = 4 4 3", "bas(:) = 1 1 1"}, 3, {4, 4, 3, 7}, "mqn(:) =4 4 3 ! lab"},
        {"ends at a blank record", {"mqn(:) = 4 4 3", "", "bas(:) = 1 1 1"}, 3, {4, 4, 3, 7}, "mqn(:) =4 4 3 ! lab"},
        {"ends with the records", {"mqn(:) = 4 4 3"}, 3, {4, 4, 3, 7}, "mqn(:) =4 4 3 ! lab"},
        {"whole", {"mqn(:) = 4 4 3 4", "bas(:) = 1 1 1"}, 4, {4, 4, 3, 4}, "mqn(:) =4 4 3 4 ! lab"},
        {"surplus ignored", {"mqn(:) = 4 4 3 4 5"}, 4, {4, 4, 3, 4}, "mqn(:) =4 4 3 4 ! lab"},
        // Continued over records: not rebuilt.
        {"continued to the required", {"mqn(:) = 4 4", "3", "bas(:) = 1"}, 3, {4, 4, 3, 7}, "mqn(:) = 4 4"},
        {"continued past the required", {"mqn(:) = 4 4", "3", "4"}, 4, {4, 4, 3, 4}, "mqn(:) = 4 4"},
        {"short of the required", {"mqn(:) = 4 4", "bas(:) = 1 1 1"}, 0, {}, ""},
    };
    for (const Case& c : cases) {
        std::vector<Record> recs{zivazo::make_record("<section=ctrl>"), zivazo::make_record("lift = 3")};
        for (const auto& line : c.lines) recs.push_back(zivazo::make_record(line));
        zivazo::InputFileScope scope("case.ini");
        scope.set_image(recs);
        auto s = zivazo::open_section(recs, "ctrl");
        std::vector<int> a(4, 7);
        std::size_t taken = 99;
        auto stop = run_until_stop([&] {
            zivazo::READ_CHAR_AT_LEAST(s, "mqn(:)", std::span<int>(a), 3, taken, "! lab", ItemMode::update);
        });
        if (c.taken == 0) {
            ASSERT_TRUE(stop.stopped) << c.name;
            EXPECT_EQ(stop.lines().back(), "2 of the 3 values it needs were found.") << c.name;
            continue;
        }
        ASSERT_FALSE(stop.stopped) << c.name << ": " << stop.message;
        EXPECT_EQ(taken, c.taken) << c.name;
        EXPECT_EQ(a, c.values) << c.name;
        EXPECT_EQ(right_trimmed(recs[2]), c.rewritten) << c.name;
        // The item's record leaves the work copy; the key that ended the
        // list stays there for its own reader.
        ASSERT_GE(s.work.size(), recs.size()) << c.name;
        EXPECT_TRUE(blank(s.work[2])) << c.name;
        for (std::size_t r = 3; r < recs.size(); ++r) {
            if (right_trimmed(recs[r]).starts_with("bas")) {
                EXPECT_FALSE(blank(s.work[r])) << c.name << " record " << r;
            }
        }
    }
    // An absent key or a marker takes nothing and keeps every preset.
    for (const char* line : {"nkap = 2", "mqn(:) = ?", "mqn(:) = #"}) {
        std::vector<Record> recs{zivazo::make_record("<section=ctrl>"), zivazo::make_record(line)};
        auto s = zivazo::open_section(recs, "ctrl");
        std::vector<int> a(4, 7);
        std::size_t taken = 99;
        zivazo::READ_CHAR_AT_LEAST(s, "mqn(:)", std::span<int>(a), 3, taken, "", ItemMode::read);
        EXPECT_EQ(taken, 0u) << line;
        EXPECT_EQ(a, (std::vector<int>{7, 7, 7, 7})) << line;
    }
}
