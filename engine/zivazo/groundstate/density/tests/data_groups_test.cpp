// The data-group parser that the density file, the potential file and the
// stored-density reader share: written content reads back whole for both
// kinds, and faults name the line and use the naming of the reader.

#include "density/data_groups.h"

#include "../src/known_texts.h"
#include "density/density_file.h"

#include "kernels/list_directed.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <streambuf>
#include <unistd.h>

namespace density {
namespace {

// Two atoms of two sorts, two spins, one block, a few plane waves; atom 1
// keeps two harmonics, atom 2 one.
DensityFileContent small_content() {
    DensityFileContent c;
    c.natom = 2;
    c.nsort = 2;
    c.nspin = 2;
    c.norbs = 1;
    c.is = {1, 2};
    c.a = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    c.b = c.a;
    c.par0 = 5.25;
    c.strain = c.a;
    c.strain_inv = c.a;
    c.tau0 = {0, 0, 0, 0.5, 0.5, 0.5};
    c.tau = {0, 0, 0, 0.5, 0.5, 0.123};
    c.znuc = {26, 8};
    c.smt = {2.2, 1.6};
    c.axmag = {0, 0, 1, 0, 0, 1};
    c.nrad = {4, 4};
    c.nlmat = {2, 1};
    c.lmaxv = {1, 0};
    c.r = {{0.01, 0.1, 0.5, 1.2, 2.2}, {0.02, 0.2, 0.6, 1.1, 1.6}};
    c.harmonics = {{1, 3}, {1}};
    for (int i = 0; i < 6; ++i) c.rho_mt.push_back({{1.0 / (i + 3), -0.5}, {2.0, 0}, {3, 1e-9}, {4, 4}, {5, 5}});
    for (int i = 0; i < 4; ++i) {
        c.core.push_back({1.0 / (i + 7), 2, 3, 4, 5});
        c.vsph.push_back({-1, -2, -3, -4, -5.0 / 3.0});
    }
    c.nplw = 2;
    c.nfft = {4, 4, 6};
    c.gplw = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    for (int i = 0; i < 2; ++i) {
        c.c1.push_back({{1, 0}, {0.5, -0.25}, {1.0 / 3.0, 0}});
        c.c2.push_back({{0, 1}, {0.25, 0.5}, {0, 0}});
    }
    c.nkap = 1;
    c.lmaxt = {1, 0};
    c.lmaxb = {1, -1};
    c.enu = {-0.1, -0.2, -0.3, -0.15, -0.25, -0.35};
    c.dnu = {-1, -2, -3, -1.5, -2.5, -3.5};
    c.mnu = {3, 3, 1};
    c.mqn = {4, 3, 2};
    c.chem = 0.4321;
    c.rho_is_scf = true;
    return c;
}

std::size_t first_data_line(DataFileKind kind) { return kind == DataFileKind::potential ? 1 : 8; }

DensityFileContent parse(const std::vector<std::string>& lines, DataFileKind kind,
                         DataFileNaming naming = DataFileNaming::run_file) {
    DensityFileContent c;
    DataGroupParser g(lines, first_data_line(kind), kind, naming);
    g.read_counts(c);
    g.read_sorts(c);
    g.read_rest(c);
    return c;
}

TEST(DataGroups, WrittenContentReadsBackWholeForBothKinds) {
    for (DataFileKind kind : {DataFileKind::density, DataFileKind::potential}) {
        DensityFileContent c = small_content();
        if (kind == DataFileKind::potential)
            for (auto& v : c.vsph) v.clear();  // the potential file keeps only an empty line there
        const DensityFileContent back = parse(data_file_lines(data_file_text(c, kind)), kind);
        EXPECT_EQ(back.is, c.is);
        EXPECT_EQ(back.a, c.a);
        EXPECT_EQ(back.par0, c.par0);
        EXPECT_EQ(back.tau, c.tau);
        EXPECT_EQ(back.axmag, c.axmag);
        EXPECT_EQ(back.r, c.r);
        EXPECT_EQ(back.harmonics, c.harmonics);
        EXPECT_EQ(back.rho_mt, c.rho_mt);
        EXPECT_EQ(back.core, c.core);
        EXPECT_EQ(back.vsph, c.vsph);
        EXPECT_EQ(back.nfft, c.nfft);
        EXPECT_EQ(back.gplw, c.gplw);
        EXPECT_EQ(back.c1, c.c1);
        EXPECT_EQ(back.c2, c.c2);
        EXPECT_EQ(back.lmaxb, c.lmaxb);
        EXPECT_EQ(back.enu, c.enu);
        EXPECT_EQ(back.mqn, c.mqn);
        EXPECT_EQ(back.chem, c.chem);
        EXPECT_TRUE(back.rho_is_scf);
    }
}

// A supercell's density and core tails fall far below 1e-99: the file
// holds them with three-digit exponents, and they read back as the same
// doubles, so a run can start from the file it wrote.
TEST(DataGroups, RadialTailsBelowTheTwoDigitExponentsReadBack) {
    DensityFileContent c = small_content();
    c.rho_mt[0][4] = {0.97040181771939020e-195, -3.5e-250};
    c.rho_mt[5][3] = {1.0e-100, 2.2250738585072014e-308};
    c.core[1][4] = 6.1e-299;
    const std::string text = data_file_text(c, DataFileKind::density);
    EXPECT_NE(text.find("-195"), std::string::npos);
    const DensityFileContent back = parse(data_file_lines(text), DataFileKind::density);
    EXPECT_EQ(back.rho_mt, c.rho_mt);
    EXPECT_EQ(back.core, c.core);
}

// Every field as bits: a negative zero or a last-bit difference shows.
std::vector<std::uint64_t> bits(const DensityFileContent& c) {
    std::vector<std::uint64_t> out;
    auto real = [&](double v) { out.push_back(std::bit_cast<std::uint64_t>(v)); };
    auto reals = [&](const auto& v) {
        out.push_back(v.size());
        for (auto x : v) {
            if constexpr (std::is_same_v<decltype(x), cplx>) {
                real(x.real());
                real(x.imag());
            } else {
                real(x);
            }
        }
    };
    auto ints = [&](const auto& v) {
        out.push_back(v.size());
        for (int x : v) out.push_back(static_cast<std::uint64_t>(static_cast<std::int64_t>(x)));
    };
    auto nested = [&](const auto& vv, auto each) {
        out.push_back(vv.size());
        for (const auto& v : vv) each(v);
    };
    ints(std::vector<int>{c.natom, c.nsort, c.nspin, c.norbs, c.nplw, c.nkap, c.rho_is_scf ? 1 : 0});
    ints(c.is);
    reals(c.a);
    reals(c.b);
    reals(std::vector<double>{c.par0, c.btoa, c.ctoa, c.chem});
    reals(c.strain);
    reals(c.strain_inv);
    reals(c.tau0);
    reals(c.tau);
    reals(c.znuc);
    reals(c.smt);
    reals(c.axmag);
    ints(c.nrad);
    ints(c.nlmat);
    ints(c.lmaxv);
    nested(c.r, reals);
    nested(c.harmonics, ints);
    nested(c.rho_mt, reals);
    nested(c.core, reals);
    nested(c.vsph, reals);
    ints(c.nfft);
    reals(c.gplw);
    nested(c.c1, reals);
    nested(c.c2, reals);
    ints(c.lmaxt);
    ints(c.lmaxb);
    reals(c.enu);
    reals(c.dnu);
    ints(c.mnu);
    ints(c.mqn);
    return out;
}

// The read-back form stands in for a parse of the written text: it must be
// that parse to the bit, over values of every size and the forms the writer
// edits specially (zeros of both signs, whole numbers, trailing zeros).
// Long lists of reals (the plane waves' vectors) are formatted in pieces
// side by side: the statement is the one the values make one by one, four
// a line, whatever the last line holds, and it reads back the same.
TEST(DataGroups, LongPlaneWaveListsAreTheTextOfTheValuesOneByOne) {
    for (const int waves : {1366, 2731, 4096}) {  // last lines of 2, 1 and 4 values, two to three pieces
        DensityFileContent c = small_content();
        c.nplw = waves - 1;
        c.gplw.clear();
        for (int g = 0; g < 3 * waves; ++g) c.gplw.push_back(std::ldexp(std::sin(0.37 * g), g % 7 - 3));
        for (auto& v : c.c1) v.assign(static_cast<std::size_t>(waves), {0.5, -0.25});
        for (auto& v : c.c2) v.assign(static_cast<std::size_t>(waves), {0.0, 1.0});
        std::string expected;
        for (std::size_t k = 0; k < c.gplw.size(); ++k) {
            if (k % 4 == 0 && k > 0) expected += '\n';
            expected += ' ';
            kernels::append_list_directed_real(expected, c.gplw[k]);
        }
        expected += '\n';
        const std::string text = data_file_text(c, DataFileKind::density);
        EXPECT_NE(text.find("\n" + expected), std::string::npos) << waves << " waves";
        const DensityFileContent back = parse(data_file_lines(text), DataFileKind::density);
        EXPECT_EQ(back.gplw, c.gplw) << waves << " waves";
    }
}

TEST(DataGroups, ReadBackFormIsWhatTheParserReads) {
    std::mt19937_64 gen(7);
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0), exponent(-85.0, 85.0);
    auto any = [&] { return mantissa(gen) * std::pow(10.0, exponent(gen)); };
    struct Case {
        const char* what;
        void (*change)(DensityFileContent&);
    };
    const Case cases[] = {
        {"as it is", [](DensityFileContent&) {}},
        {"edited values",
         [](DensityFileContent& c) {
             c.rho_mt[0] = {{-0.0, 0.0}, {0.5, -0.0}, {1e16, 123456789012345678.0}, {1e-89, -9.999999999999999e88}, {1.0 / 3.0, 2e22}};
             c.core[1] = {-0.0, 0.1, 0.7, 1e17, 99.99999999999999};
             c.chem = -0.0;
             c.par0 = 1e-3;
             c.tau[5] = -0.0;  // both copies of the positions are written alike
         }},
        {"no plane waves, arrays left over", [](DensityFileContent& c) { c.nplw = -1; }},
        {"more harmonics listed than kept", [](DensityFileContent& c) { c.harmonics[0].push_back(4); }},
        // Tens of thousands of values of every bit pattern the form admits.
        {"many plane waves",
         [](DensityFileContent& c) {
             std::mt19937_64 bits_gen(11);
             auto value = [&] {
                 for (;;) {
                     const double x = std::bit_cast<double>(bits_gen());
                     if (std::isfinite(x) && std::fabs(x) > 1e-90 && std::fabs(x) < 1e90) return x;
                 }
             };
             c.nplw = 4999;
             c.gplw.resize(3 * 5000);
             for (double& x : c.gplw) x = value();
             for (auto* block : {&c.c1, &c.c2})
                 for (auto& v : *block) {
                     v.resize(5000);
                     for (auto& x : v) x = cplx(value(), value());
                 }
         }},
    };
    for (const Case& k : cases)
        for (DataFileKind kind : {DataFileKind::density, DataFileKind::potential})
            for (int fill = 0; fill < 2; ++fill) {
                DensityFileContent c = small_content();
                if (fill == 1) {
                    for (auto& v : c.rho_mt)
                        for (auto& x : v) x = cplx(any(), any());
                    for (auto& v : c.c1)
                        for (auto& x : v) x = cplx(any(), any());
                    for (auto& v : c.vsph)
                        for (auto& x : v) x = any();
                    for (double& x : c.enu) x = any();
                }
                k.change(c);
                const std::optional<DensityFileContent> form = read_back_form(c, kind);
                ASSERT_TRUE(form.has_value()) << k.what;
                const DensityFileContent back = parse(data_file_lines(data_file_text(c, kind)), kind);
                EXPECT_EQ(bits(*form), bits(back)) << k.what << " kind " << static_cast<int>(kind) << " fill " << fill;
            }
}

// Text the parser would refuse, or values outside what the read-back form
// vouches for, leave it empty: such a file is parsed.
TEST(DataGroups, ReadBackFormIsEmptyWhereItCannotStandInForTheParser) {
    struct Case {
        const char* what;
        void (*change)(DensityFileContent&);
    };
    const Case cases[] = {
        {"too few radial points", [](DensityFileContent& c) { c.nrad[1] = 2; c.r[1].resize(3); c.core[2].resize(3); }},
        {"a mesh that does not increase", [](DensityFileContent& c) { c.r[0][3] = c.r[0][2]; }},
        {"no FFT divisions with plane waves", [](DensityFileContent& c) { c.nfft[1] = 0; }},
        {"a sort number beyond the sorts", [](DensityFileContent& c) { c.is[1] = 3; }},
        {"a harmonic beyond LMAXV", [](DensityFileContent& c) { c.harmonics[1][0] = 2; }},
        {"a radial function of another length", [](DensityFileContent& c) { c.rho_mt[3].pop_back(); }},
        {"fewer positions than atoms", [](DensityFileContent& c) { c.tau.pop_back(); }},
        {"a lattice parameter of zero", [](DensityFileContent& c) { c.par0 = 0.0; }},
        {"a value that is not finite", [](DensityFileContent& c) { c.c2[1][2] = {std::nan(""), 0.0}; }},
        {"a three-digit exponent", [](DensityFileContent& c) { c.vsph[0][0] = 1e-300; }},
        {"too few linearisation energies", [](DensityFileContent& c) { c.enu.pop_back(); }},
    };
    for (const Case& k : cases) {
        DensityFileContent c = small_content();
        k.change(c);
        EXPECT_FALSE(read_back_form(c, DataFileKind::density).has_value()) << k.what;
    }
}

// A density written again unchanged takes the text this process wrote for
// it; any other content, or a content that was read from a text edited
// otherwise, is edited anew: the file always holds this process's text.
TEST(DataGroups, DensityWrittenAgainHoldsItsOwnText) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("sorvane_rewrite_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string path = (dir / "case.scf").string();
    auto file_text = [&] {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    DensityFileContent c = small_content();
    DensityFileContent other = c;
    other.c1[1][2] = {0.3, -0.0};
    DensityFileContent negative_zero = c;
    negative_zero.c2[0][2] = {-0.0, -0.0};  // prints as the plain zero
    const struct {
        const char* what;
        const DensityFileContent* content;
    } writes[] = {{"first", &c}, {"same again", &c}, {"a changed coefficient", &other},
                  {"back to the first", &c}, {"zeros of the other sign", &negative_zero}};
    for (const auto& w : writes) {
        write_density_file(path, *w.content);
        EXPECT_EQ(file_text(), density_file_text(*w.content)) << w.what;
    }
    // The same content known from a text spaced otherwise.
    std::string spaced = density_file_text(c);
    spaced.insert(spaced.find('\n') + 1, " ");
    keep_parsed(DataFileKind::density, spaced, std::make_shared<const DensityFileContent>(*read_back_form(c, DataFileKind::density)));
    write_density_file(path, c);
    EXPECT_EQ(file_text(), density_file_text(c));
    fs::remove_all(dir);
}

TEST(DataGroups, FaultsNameTheLineAndTheReadersNaming) {
    const std::string text = data_file_text(small_content(), DataFileKind::density);
    const std::vector<std::string> good = data_file_lines(text);
    auto line_of = [&](const std::string& piece, bool last) {
        std::size_t found = good.size();
        for (std::size_t i = 0; i < good.size(); ++i)
            if (good[i].find(piece) != std::string::npos) {
                found = i;
                if (!last) break;
            }
        return found;
    };
    auto edited = [&](std::size_t i, const std::string& from, const std::string& to) {
        auto v = good;
        const auto at = v.at(i).find(from);
        v[i].replace(at, from.size(), to);
        return v;
    };
    auto replaced = [&](std::size_t i, const std::string& to) {
        auto v = good;
        v.at(i) = to;
        return v;
    };
    const std::string z = kernels::list_directed_real(0.123);
    const std::size_t radial = line_of("(", false), second_copy = line_of(z, true), last = good.size() - 1;
    ASSERT_LT(radial, good.size());
    ASSERT_GT(second_copy, line_of(z, false));
    const std::string mesh_point = kernels::list_directed_real(1.2);
    const std::size_t mesh = line_of(mesh_point, false);

    struct Case {
        const char* what;
        std::vector<std::string> lines;
        DataFileNaming naming;
        std::size_t line;  // 1-based
        const char* detail;
    };
    const Case cases[] = {
        {"spins, stored copy", replaced(8, " 2 2 3 1"), DataFileNaming::stored_copy, 9, "NSPIN_OLD = 3 is outside 1 .. 2"},
        {"spins, run file", replaced(8, " 2 2 3 1"), DataFileNaming::run_file, 9, "NSPIN = 3 is outside 1 .. 2"},
        {"not finite", edited(radial, "(", "(NaN,0) ("), DataFileNaming::run_file, radial + 1,
         "a radial function holds a value that is not finite"},
        // Ten mesh points, four to a line: the group ends two lines further on.
        {"mesh", edited(mesh, mesh_point, kernels::list_directed_real(0.05)), DataFileNaming::stored_copy, mesh + 3,
         "the radial mesh of stored sort 1 does not increase"},
        {"second copy", edited(second_copy, z, kernels::list_directed_real(0.124)), DataFileNaming::run_file,
         second_copy + 1, "other positions than the structure block"},
        {"logical", edited(last, "T", "x"), DataFileNaming::run_file, last + 1, "cannot read the logical of"},
        {"cut short", std::vector<std::string>(good.begin(), good.begin() + static_cast<long>(radial)),
         DataFileNaming::stored_copy, radial + 1, "the file ends before a radial function"},
    };
    for (const Case& k : cases) {
        try {
            parse(k.lines, DataFileKind::density, k.naming);
            ADD_FAILURE() << k.what << ": read without a fault";
        } catch (const DataFileFault& f) {
            EXPECT_EQ(f.line, k.line) << k.what << ": " << f.detail;
            EXPECT_NE(f.detail.find(k.detail), std::string::npos) << k.what << ": " << f.detail;
        }
    }

    // The last record is list-directed: its logical may follow on the next line.
    auto split = good;
    const auto blank = split[last].find_last_of(' ');
    split.push_back(split[last].substr(blank));
    split[last].erase(blank);
    EXPECT_TRUE(parse(split, DataFileKind::density).rho_is_scf);
}

// A stream that cannot seek (as a pipe) hands out its text in small pieces.
class PipeBuffer : public std::streambuf {
public:
    explicit PipeBuffer(std::string text) : text_(std::move(text)) {}

protected:
    int_type underflow() override {
        if (next_ >= text_.size()) return traits_type::eof();
        const std::size_t n = std::min<std::size_t>(3, text_.size() - next_);
        setg(text_.data() + next_, text_.data() + next_, text_.data() + next_ + n);
        next_ += n;
        return traits_type::to_int_type(*gptr());
    }

private:
    std::string text_;
    std::size_t next_ = 0;
};

// The rest of a stream from where it stands, whether it can seek or not.
TEST(DataGroups, WholeStreamTextIsTheRestOfTheStream) {
    const std::string text = "head line\r\n 1.0 2.0\n\nlast";
    std::istringstream seekable(text);
    EXPECT_EQ(whole_stream_text(seekable), text);
    std::istringstream started(text);
    std::string first;
    std::getline(started, first);
    EXPECT_EQ(whole_stream_text(started), text.substr(first.size() + 1));
    PipeBuffer pipe(text);
    std::istream unseekable(&pipe);
    EXPECT_EQ(whole_stream_text(unseekable), text);
    std::istringstream empty;
    EXPECT_EQ(whole_stream_text(empty), "");
}

}  // namespace
}  // namespace density
