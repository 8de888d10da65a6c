// The per-q susceptibility text files: records written out and read back
// through a change of harmonics and frame, the spin representations of the
// log against their closed form, and the files the reader refuses.

#include "flex/chi_text_files.h"

#include "engine/testing/read_file.h"
#include "engine/testing/run_until_stop.h"
#include "engine/testing/scratch_folder_test.h"
#include "kernels/list_directed.h"
#include "susceptibility/exchange_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

namespace flex {
namespace {

using engine::testing::run_until_stop;
using susceptibility::ChiArrays;
using susceptibility::ChiChannels;
using susceptibility::ChiDims;
using susceptibility::ChiFlags;
using susceptibility::ChiRecordFiles;
using cplx = std::complex<double>;

// An s shell on atom 1 and a p shell on atom 2.
ChiChannels s_and_p(int nspin) {
    susceptibility::CorrelatedShells s;
    s.nspin = nspin;
    // The inner lists of corrl are indexed by l from 0, so atom 2 leaves its s shell out and takes
    // only l = 1. Each list is one longer than the matching lmaxb.
    s.lmaxb = {0, 1};
    s.corrat = {true, true};
    s.corrl = {{true}, {false, true}};
    return ChiChannels(s);
}

// A frame far from the default one, so that a rotation applied in only one direction would show in
// the values read back. The axis is not a unit vector: its length is 3.
chiq::ShellFrame tilted() {
    chiq::ShellFrame f;
    f.axis = {1.0, 2.0, 2.0};
    f.angle = 0.7;
    f.local = 1.0;
    f.spinor = 1.0;
    return f;
}

class ChiText : public engine::testing::ScratchFolderTest {
protected:
    ChiText() : ScratchFolderTest("flex_chitext") {}

    // Maps a record kind and a q index to a file in the scratch folder, so q 3 and q 4 of one kind
    // are separate files. The lambda holds the fixture's pointer and reads dir when called.
    ChiRecordFiles files{[this](RecordKind k, int iq) {
        return dir / ("rec" + std::to_string(static_cast<int>(k)) + "_" + std::to_string(iq));
    }};

    // The setup keeps the address of ch, so the channels must be a named object that outlives it.
    // Input and output get the same harmonics and frame codes, which lets the reader undo what the
    // writer did.
    ChiTextSetup setup(const ChiChannels& ch, int harm, int sys, int lwave = 0) {
        ChiTextSetup s;
        s.channels = &ch;
        s.rotation = pair_shells(ch, 1, [](int, int) { return std::pair{tilted(), tilted()}; });
        s.inpharm = s.outharm = harm;
        s.inpsys = s.outsys = sys;
        s.lwave = lwave;
        // Three frequencies, matching the record indices 0 to 2 that nomgchi = 2 gives in
        // allocate. The 0.0 is the entry whose line the refusal test edits.
        s.wchi = {-0.25, 0.0, 0.5};
        s.state = [](int atom, int l) { return susceptibility::exchange_label("Fe", atom, 3, l); };
        return s;
    }

    void allocate(ChiArrays& a, const ChiChannels& ch, const ChiFlags& f, int lwave = 0) {
        ChiDims d;
        d.natom = 2;
        d.nspin = ch.shells().nspin;
        d.nchi = ch.nchi();
        d.lwave = lwave;
        d.nomgchi = 2;
        a.CHI_ALLOCATE('A', d, f, nullptr);
    }
};

// The fixed seed makes a run repeatable, but the standard leaves the distribution's algorithm
// open, so no test may rely on particular values. Both parts stay below 1 in size, which gives the
// absolute tolerances a meaning.
std::vector<cplx> random_values(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-0.9, 0.9);
    std::vector<cplx> v(n);
    for (cplx& z : v) z = {u(gen), u(gen)};
    return v;
}

TEST_F(ChiText, RecordsComeBackThroughTheFile) {
    // The writer turns the matrices out of our representation (cubic
    // harmonics, or the local frames) and the reader back into it.  (Cubic
    // harmonics in local frames are no round trip: each direction turns the
    // frame first.)
    struct Case {
        RecordKind kind;
        int nspin, harm, sys, lwave;
    };
    // Fields are kind, nspin, harm, sys and lwave. Of the four pairings of harm and sys only 1
    // with 2 is absent, the one ruled out above.
    for (const Case& c : {Case{RecordKind::chi0, 2, 1, 1, 0}, Case{RecordKind::chi0, 1, 2, 1, 0},
                          Case{RecordKind::wint, 2, 2, 2, 0}, Case{RecordKind::spfl, 2, 1, 1, 1}}) {
        SCOPED_TRACE(std::string(task_word(c.kind)) + " nspin " + std::to_string(c.nspin));
        const ChiChannels ch = s_and_p(c.nspin);
        const ChiTextSetup s = setup(ch, c.harm, c.sys, c.lwave);
        ChiFlags f;
        (c.kind == RecordKind::chi0 ? f.tchi0 : c.kind == RecordKind::wint ? f.twint : f.tspfl) = 2;
        ChiArrays a;
        allocate(a, ch, f, c.lwave);
        // M refers to the array inside a, so filling it sets what the next 'W' transfer stores,
        // and an 'R' transfer replaces its contents.
        std::vector<cplx>& M = c.kind == RecordKind::chi0 ? a.chi0q : c.kind == RecordKind::wint ? a.wintq : a.spflq;
        std::vector<std::vector<cplx>> stored;
        for (int j = 0; j <= 2; ++j) {
            // The seeds 11, 12 and 13 give each frequency its own matrix, so records stored or
            // read in the wrong order would fail the comparison.
            M = random_values(M.size(), 11u + static_cast<unsigned>(j));
            stored.push_back(M);
            files.transfer(c.kind, 3, j, 'W', a);
        }
        // These values are exact in binary and short in decimal, so they can be compared for
        // equality after passing through text.
        const std::vector<double> eta{1.5, 0.25, 0.125, 2.0, 3.0};
        const auto path = dir / "case.chi03";
        // By now a holds only the matrix of frequency 2; those of 0 and 1 have to come from the
        // record files of q 3.
        CHI_WRITECHI(c.kind, 3, {0.5, 0.0, 0.25}, path, s, a, files, eta);
        EXPECT_FALSE(std::filesystem::exists(path.string() + ".tmp"));
        std::vector<double> eta_read;
        // The text is read into q 4 although it was written from q 3. The records compared below
        // can therefore only have come from the text file, not from those stored above.
        const auto rr = run_until_stop([&] { CHI_READCHI(c.kind, 4, path, s, a, files, &eta_read); });
        ASSERT_FALSE(rr.stopped) << rr.printed;
        for (int j = 0; j <= 2; ++j) {
            files.transfer(c.kind, 4, j, 'R', a);
            double worst = 0.0;
            for (std::size_t i = 0; i < M.size(); ++i) worst = std::max(worst, std::abs(M[i] - stored[static_cast<std::size_t>(j)][i]));
            // The text carries rounded numbers. Where harm and sys ask for a turn out and back,
            // the rounding errors of several entries mix, hence the doubled bound.
            EXPECT_LT(worst, c.harm == 2 && c.sys == 1 ? 1e-7 : 2e-7) << j;
        }
        if (c.kind == RecordKind::spfl) {
            EXPECT_EQ(eta_read, eta);
        }
    }
}

TEST_F(ChiText, OneSpinTraceGivesTheClosedFormRepresentations) {
    // One s shell, one spin, chi0 = t: L(n,n) = L(v,v) = t, L(m,p) = L(p,m) = -t.
    susceptibility::CorrelatedShells sh;
    sh.nspin = 1;
    sh.lmaxb = {0};
    sh.corrat = {true};
    sh.corrl = {{true}};
    const ChiChannels ch(sh);
    ChiTextSetup s = setup(ch, 2, 1);
    s.wchi = {0.0};
    // Default frames replace the tilted pair from setup, because the closed form contains no
    // rotation.
    s.rotation = pair_shells(ch, 1, [](int, int) { return std::pair{chiq::ShellFrame{}, chiq::ShellFrame{}}; });
    ChiArrays a;
    allocate(a, ch, ChiFlags{2, 0, 0, 0, 0});
    const double t = 0.375;
    // The assignment also sets the vector's length to 1, the size of the matrix for a single s
    // channel with one spin.
    a.chi0q = {t};
    files.transfer(RecordKind::chi0, 1, 0, 'W', a);
    CHI_WRITECHI(RecordKind::chi0, 1, {0, 0, 0}, dir / "c", s, a, files);
    // The four rows after the title, each four entries "re im" split by "|".
    std::istringstream in(log.str());
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    // Collects the rows under a title by exact match, skipping the one line between title and
    // numbers. A missing title gives no rows and a repeated one gives eight, so the size checks of
    // 4 catch both before any indexing.
    auto rows_after = [&](const std::string& title) {
        std::vector<std::vector<cplx>> rows;
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i] == title)
                for (std::size_t r = i + 2; r < i + 6; ++r) {
                    std::vector<cplx> row;
                    // Text from '!' on is dropped; without a '!' find returns npos and substr
                    // keeps the whole line.
                    std::string body = lines[r].substr(0, lines[r].find('!'));
                    std::replace(body.begin(), body.end(), '|', ' ');
                    std::vector<double> v(8);
                    EXPECT_EQ(kernels::read_values(body, std::span<double>(v)), kernels::ListStatus::ok) << lines[r];
                    for (int k = 0; k < 4; ++k) row.emplace_back(v[static_cast<std::size_t>(2 * k)], v[static_cast<std::size_t>(2 * k + 1)]);
                    rows.push_back(row);
                }
        return rows;
    };
    const auto L = rows_after("! Longitudinal/Transverse Representation:");
    ASSERT_EQ(L.size(), 4u);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            // Rows 1 and 3 belong to n and v and have t on the diagonal. Rows 0 and 2 belong to m
            // and p, which couple to each other, so their -t sits at (0,2) and (2,0).
            const double expect = (r == c && (r == 1 || r == 3)) ? t : ((r == 0 && c == 2) || (r == 2 && c == 0)) ? -t : 0.0;
            EXPECT_NEAR(std::abs(L[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] - expect), 0.0, 1e-4) << r << c;
        }
    // Double spinor rows Up-Up, Up-Dn, Dn-Up, Dn-Dn against columns
    // Up-Up, Dn-Up, Up-Dn, Dn-Dn: t/2 where the spin pairs are each other's.
    const auto D = rows_after("! Double Spinor Representation:");
    ASSERT_EQ(D.size(), 4u);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            // The columns list the mixed pairs in the opposite order to the rows. Entry (1,1) is
            // thus Up-Dn against Dn-Up, and the reversed pairs land on the diagonal with 0.375 / 2
            // = 0.1875.
            const bool on = (r == 0 && c == 0) || (r == 1 && c == 1) || (r == 2 && c == 2) || (r == 3 && c == 3);
            EXPECT_NEAR(std::abs(D[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] - (on ? t / 2 : 0.0)), 0.0, 1e-4) << r << c;
        }
}

TEST_F(ChiText, FilesThatDoNotFitAreRefused) {
    const ChiChannels ch = s_and_p(2);
    const ChiTextSetup s = setup(ch, 2, 1);
    ChiArrays a;
    allocate(a, ch, ChiFlags{2, 0, 0, 0, 0});
    for (int j = 0; j <= 2; ++j) {
        a.chi0q = random_values(a.chi0q.size(), 5u);
        files.transfer(RecordKind::chi0, 1, j, 'W', a);
    }
    const auto good = dir / "good";
    CHI_WRITECHI(RecordKind::chi0, 1, {0, 0, 0}, good, s, a, files);
    const std::string text = engine::testing::read_file(good);
    int copies = 0;
    // Changes the first match only, in a fresh copy of the good text, so each case differs from an
    // accepted file in one place. The temporary stream closes at the end of its statement, so the
    // file is complete before its path is returned.
    auto edited = [&](const std::string& from, const std::string& to) {
        std::string t = text;
        const std::size_t p = t.find(from);
        EXPECT_NE(p, std::string::npos) << from;
        t.replace(p, from.size(), to);
        const auto path = dir / ("edited" + std::to_string(++copies));
        std::ofstream(path) << t;
        return path;
    };
    // Joins the stop message and the printed text, since the wanted words may be in either. An
    // accepted file gives a string that contains none of the expected messages.
    auto refusal = [&](const std::filesystem::path& p, const ChiTextSetup& set) {
        const auto r = run_until_stop([&] { CHI_READCHI(RecordKind::chi0, 2, p, set, a, files); });
        return r.stopped ? r.message + r.printed : "(accepted)";
    };
    const std::string w1 = susceptibility::frequency_line(0.0);
    struct Case {
        std::filesystem::path path;
        const char* message;
    };
    // The NaN edit supplies a whole complex value and puts '!' before the old one. The line still
    // counts as one value and so reaches the check for finite numbers.
    const Case cases[] = {
        {dir / "missing", "<CHI_READCHI> :: FILE MUST EXIST!"},
        {edited("<SECTION=CHI0>", "<SECTION=SPFL>"), "<READCHI_CHIQ> :: SECTION=chi0 MUST EXIST!"},
        {edited(w1, susceptibility::frequency_line(0.001)), "FREQUENCIES MISMATCH :: the file has w ="},
        {edited("Up-Dn Dn-Up", "Up-Dn Up-Dn"), "the block header does not fit"},
        {edited(" (", " (x"), "does not hold 1 complex value(s)"},
        {edited(" ( ", " ( NaN, 0) ! "), "holds a value that is not a finite number."},
    };
    for (const Case& c : cases) EXPECT_NE(refusal(c.path, s).find(c.message), std::string::npos) << c.message;
    // A shift of 4e-6 in the frequency is let through, while 0.001 was refused above.
    EXPECT_EQ(refusal(edited(w1, susceptibility::frequency_line(4e-6)), s), "(accepted)");
    // The same file read by a run of one spin: its blocks do not fit.
    const ChiChannels one = s_and_p(1);
    // Only the setup changes here; the arrays in a keep their two-spin sizes.
    EXPECT_NE(refusal(good, setup(one, 2, 1)).find("the block header does not fit"), std::string::npos);
    // A file written with a printing threshold lacks lines.
    ChiTextSetup filtered = s;
    // The threshold is set for writing only. The reader gets the unfiltered setup s and has to
    // recognise the gaps from the file itself.
    filtered.filters = 0.5;
    CHI_WRITECHI(RecordKind::chi0, 1, {0, 0, 0}, dir / "filtered", filtered, a, files);
    EXPECT_LT(engine::testing::read_file(dir / "filtered").size(), text.size());
    EXPECT_NE(refusal(dir / "filtered", s).find("filters > 0"), std::string::npos);
    // Flag 0: nothing is read or written.
    ChiArrays none;
    allocate(none, ch, ChiFlags{});
    CHI_WRITECHI(RecordKind::chi0, 1, {0, 0, 0}, dir / "none", s, none, files);
    EXPECT_FALSE(std::filesystem::exists(dir / "none"));
    // A missing file stops the reader when the flag is 2, as in the first case above. With flag 0
    // it must return before it asks for the file.
    EXPECT_FALSE(run_until_stop([&] { CHI_READCHI(RecordKind::chi0, 1, dir / "none", s, none, files); }).stopped);
}

}  // namespace
}  // namespace flex
