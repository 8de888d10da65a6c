// IHIFILE: the meshes against their defining figures, the key words and
// their codes, the refusals, and the rewrite of a file set-up run.

#include "flex/ihi_file.h"

#include "engine/testing/read_file.h"
#include "engine/testing/run_until_stop.h"
#include "engine/testing/scratch_folder_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numeric>

namespace flex {
namespace {

using engine::testing::run_until_stop;

// Small IHIFILE texts are written, read with read_ihifile, and the resulting meshes, codes and
// file names compared with figures worked out by hand. The task handed to the reader matters as
// much as the text: a TASK_FLEX run gets a sum mesh joined from the chi and FLEX meshes and faces
// stricter checks, while getchi gets the single point 0. The fixture's helpers write to one path,
// case.ihi, so a new write replaces the file before it, and a test must finish with one text
// before it writes the next. The last test passes settings to CHI_WRITEIHI and reads the rewritten
// file again.
FlexTask task(const char* keyword, int code, int sigmai = 0) {
    FlexTask t;
    t.keyword = keyword;
    t.TASK_CODE = code;
    t.ISIGMAI = sigmai;
    t.IQMIN = 1;
    t.IQMAX = 1;
    t.NQTOT = 1;
    return t;
}
// The tasks live at namespace scope because the refusal table keeps pointers to them. kSigmai has
// the same task code as kSigmaq and differs in ISIGMAI, which decides whether an odd nomgflx is
// refused.
const FlexTask kChi = task("getchi", TASK_CHI);
const FlexTask kSigmaq = task("sigmaq", TASK_FLEX);
const FlexTask kSigmai = task("sigmai", TASK_FLEX, 1);

class IhiFile : public engine::testing::ScratchFolderTest {
protected:
    IhiFile() : ScratchFolderTest("flex_ihi") {}
    // Both `ctrl` and `file` must bring their own line ends: without a final newline in `ctrl`,
    // the heading of the FILE section would be glued to the last key. The stream is a temporary,
    // closed at the end of its statement, so the file is complete when the path is returned.
    std::string write(const std::string& ctrl, const std::string& file = "", const std::string& first =
                                                                                 " <FILE=IHIFILE,INPUT=MODERN>\n") {
        const std::string path = (dir / "case.ihi").string();
        std::ofstream(path) << first << "<SECTION=CTRL>\n" << ctrl << "<SECTION=FILE>\n" << file;
        return path;
    }
    IhiSettings read(const std::string& ctrl, const FlexTask& t = kChi, const std::string& file = "") {
        return read_ihifile(write(ctrl, file), t);
    }
    // Joins the stop message and the printed text, so a case may look for words from either. A run
    // that does not stop gives "(accepted)", which no expected message contains.
    std::string refusal(const std::string& ctrl, const FlexTask& t, const std::string& file = "",
                        const std::string& first = " <FILE=IHIFILE,INPUT=MODERN>\n") {
        const std::string path = write(ctrl, file, first);
        const auto r = run_until_stop([&] { read_ihifile(path, t); });
        return r.stopped ? r.message + "\n" + r.printed : "(accepted)";
    }
};

TEST_F(IhiFile, LinearAndSinglePointMeshes) {
    // The nomg keys count steps, not points: nomgchi=4 gives the five points 0..4. With nomgflx=0
    // the mesh shrinks to wminflx, although wmaxflx is set to 2.
    const IhiSettings s = read("nomgchi=4\nwminchi=-1\nwmaxchi=1\nnomgflx=0\nwminflx=0.3\nwmaxflx=2\n");
    const std::vector<double> points{-1.0, -0.5, 0.0, 0.5, 1.0};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_DOUBLE_EQ(s.chi.omega[i], points[i]);
        // Equal weights over the width: 2 / 5 points = 0.4, so that the five add up to 2. The step
        // is 2 / 4 = 0.5 instead, as it counts the intervals.
        EXPECT_DOUBLE_EQ(s.chi.weight[i], 0.4);
        EXPECT_EQ(s.chi.factor[i], 1.0);
    }
    EXPECT_DOUBLE_EQ(s.chi.step, 0.5);
    // One point: wmin, weight and derivative 0, step 0.
    EXPECT_EQ(s.flx.omega[0], 0.3);
    EXPECT_EQ(s.flx.weight[0], 0.0);
    EXPECT_EQ(s.flx.factor[0], 0.0);
    EXPECT_EQ(s.flx.step, 0.0);
    // Any run but a self-energy run has the sum mesh of the one point 0.
    EXPECT_EQ(s.OMGSUM, std::vector<double>{0.0});
    // Like the other counts this is the index of the last point, so one point gives 0.
    EXPECT_EQ(s.NOMGSUM, 0);
}

TEST_F(IhiFile, LogarithmicMeshesIntegrateTheirRange) {
    // One-sided, dense at wmin, ends exact, spacing growing; two-sided around
    // zero, ends exact and the middle point 0.  The weights sum to the
    // width of the mesh to Simpson's accuracy.
    struct Case {
        const char* ctrl;
        double wmin, wmax;
        int mid;  // index of the zero point, -1 for none
    };
    // The first case starts above zero and is dense at one end only; the second spans zero, whose
    // point must be at index 400 / 2 = 200 even though the two sides have different widths, 1 and
    // 2. The pair also covers both spellings of the key, distflx and meshflx.
    for (const Case& c : {Case{"nomgflx=400\nwminflx=0.1\nwmaxflx=2.1\nwbndflx=0.05\ndistflx=log\n", 0.1, 2.1, -1},
                          Case{"nomgflx=400\nwminflx=-1\nwmaxflx=2\nwbndflx=0.05\nmeshflx=log\n", -1.0, 2.0, 200}}) {
        SCOPED_TRACE(c.ctrl);
        const IhiSettings s = read(c.ctrl);
        const auto& m = s.flx;
        EXPECT_EQ(m.omega[0], c.wmin);
        EXPECT_EQ(m.omega[400], c.wmax);
        // The sum stops after index 400, the last mesh point, whatever the length of the weight
        // vector. The expected widths are 2.0 and 3.0.
        EXPECT_NEAR(std::accumulate(m.weight.begin(), m.weight.begin() + 401, 0.0), c.wmax - c.wmin, 2e-6);
        if (c.mid < 0) {
            // Compares each interval with the one before it, so it starts at the first inner
            // point. The two-sided case does the same from the middle outwards, on the positive
            // side.
            for (std::size_t i = 1; i < 400; ++i) EXPECT_GT(m.omega[i + 1] - m.omega[i], m.omega[i] - m.omega[i - 1]);
        } else {
            EXPECT_EQ(m.omega[200], 0.0);
            for (std::size_t i = 1; i < 200; ++i) EXPECT_GT(m.omega[200 + i + 1] - m.omega[200 + i], m.omega[200 + i] - m.omega[199 + i]);
        }
    }
    // On a symmetric mesh both sides share their scale: the middle
    // derivative is the neighbour's divided by one exponent step.
    const IhiSettings sym = read("nomgchi=8\nwminchi=-1\nwmaxchi=1\nwbndchi=0.1\ndistchi=log\nmeshchi=linear\n");
    EXPECT_EQ(sym.MESHCHI, 1);  // distchi hides meshchi
    EXPECT_EQ(sym.chi.omega[4], 0.0);
    EXPECT_NEAR(sym.chi.factor[4], sym.chi.factor[5] / std::exp(sym.chi.step), 1e-14);
    // Points at equal distance from the middle index 4 must mirror each other: 5 with 3, up to 8
    // with 0.
    for (std::size_t i = 1; i <= 4; ++i) EXPECT_NEAR(sym.chi.omega[4 + i], -sym.chi.omega[4 - i], 1e-14);
}

TEST_F(IhiFile, SumMeshOfASelfEnergyRun) {
    // The steps agree, 2 / 4 = 4 / 8 = 0.5, so every sum of a chi and a FLEX point falls on one
    // even mesh. It runs from -1 - 2 = -3 to 3, which makes 6 / 0.5 = 12 steps.
    const IhiSettings even = read("nomgchi=4\nwminchi=-1\nwmaxchi=1\nnomgflx=8\nwminflx=-2\nwmaxflx=2\n", kSigmaq);
    EXPECT_EQ(even.KSUMLIST, 0);
    ASSERT_EQ(even.NOMGSUM, 12);
    for (int k = 0; k <= 12; ++k) EXPECT_NEAR(even.OMGSUM[static_cast<std::size_t>(k)], -3.0 + 0.5 * k, 1e-14);
    // -2.5 is no point of the even mesh of 8 steps of 0.75: every sum listed.
    const IhiSettings list = read("nomgchi=4\nwminchi=-1\nwmaxchi=1\nnomgflx=4\nwminflx=-2\nwmaxflx=2\n", kSigmaq);
    EXPECT_EQ(list.KSUMLIST, 1);
    // Five FLEX points times five chi points are 25 sums, the last at index 24.
    ASSERT_EQ(list.NOMGSUM, 24);
    // One block of five per FLEX point, with the chi point running fastest. The list is neither
    // sorted nor free of repeats: index 4 holds -2 + 1 = -1, index 5 steps back to -1 - 1 = -2,
    // and -1 comes again at index 7. Code that looks up a sum must go by 5 * i + j, not by value.
    for (int i = 0; i <= 4; ++i)
        for (int j = 0; j <= 4; ++j)
            EXPECT_DOUBLE_EQ(list.OMGSUM[static_cast<std::size_t>(5 * i + j)], (-2.0 + i) + (-1.0 + 0.5 * j));
}

TEST_F(IhiFile, WordsAndTheirCodes) {
    const IhiSettings s = read(
        "inpharm=cubic\noutharm=RelCub\ninpsys=global\nsoptkey=find\ndcbuble=true\nl-wave=sxyz\ntbharm=fsvel\n"
        "retadv=xyz\nbndlow=5.0\nbndtop=-3.0\nnumlow=2\nnumtop=7\nfilters=1e-3\n",
        kChi,
        "enrfile=nonesuch\nqupfile=bands\nchifile=my chi\npaifile=pp\noutfile=STDOUT\n");
    EXPECT_EQ(s.INPHARM, 1);
    EXPECT_EQ(s.OUTHARM, 4);
    EXPECT_EQ(s.INPSYS, 1);
    EXPECT_EQ(s.OUTSYS, 1);  // outsys absent takes inpsys
    EXPECT_EQ(s.SOPTKEY, 1);
    EXPECT_EQ(s.DCBUBLE, 1);
    EXPECT_EQ(s.INTQMAT, 0);
    EXPECT_EQ(s.LWAVE, 0);
    EXPECT_EQ(s.TBHARM, 5);
    EXPECT_EQ(s.RETADV, -1);
    // The sign typed by the user does not count: the lower bound comes out negative and the upper
    // one positive, so 5.0 becomes -5.0 and -3.0 becomes 3.0.
    EXPECT_EQ(s.BNDLOW, -5.0);
    EXPECT_EQ(s.BNDTOP, 3.0);
    EXPECT_EQ(s.NUMLOW, 2);
    EXPECT_EQ(s.NUMTOP, 7);
    EXPECT_EQ(s.FILTERS, 1e-3);
    EXPECT_EQ(s.enr_state, 0);
    EXPECT_EQ(s.qup_state, 2);
    EXPECT_EQ(s.pol_state, 0);
    // Blanks inside a file name are dropped.
    EXPECT_EQ(s.qfile[CHIFILE], "mychi");
    EXPECT_EQ(s.qfile[PAIFILE], "pp");
    EXPECT_EQ(s.qfile[SPFFILE], "spf");
    EXPECT_EQ(s.outfile, "STDOUT");
    // Defaults with no ctrl section at all.
    const IhiSettings d = read_ihifile(write("", ""), kChi);
    // Both section headings are present with no keys below them, so these are the defaults.
    // INPHARM and RETADV differ here from the codes checked above, which shows that those came
    // from the words and not from a default.
    EXPECT_EQ(d.INPHARM, 2);
    EXPECT_EQ(d.OUTSYS, 2);
    EXPECT_EQ(d.RETADV, 2);
    EXPECT_EQ(d.TBHARM, 1);
    EXPECT_EQ(d.chi.omega[0], 0.0);
}

TEST_F(IhiFile, EveryLineOfALongFileIsRead) {
    std::string padding;
    for (int i = 0; i < 150; ++i) padding += "! comment line " + std::to_string(i) + "\n";
    const IhiSettings s = read(padding + "nomgchi=2\nwmaxchi=1\n", kChi, padding + "sigfile=late\n");
    EXPECT_EQ(s.NOMGCHI, 2);
    EXPECT_EQ(s.chi.omega[2], 1.0);
    EXPECT_EQ(s.qfile[SIGFILE], "late");
}

TEST_F(IhiFile, Refusals) {
    struct Case {
        const char* ctrl;
        const FlexTask* task;
        const char* file;
        const char* message;
    };
    // Apart from the fault under test, a text must get past the checks that run earlier, or
    // another message would come first. A bad distchi is reported as MESHCHI, since both keys set
    // the same code. The limits on wbnd refuse equality: a one-sided mesh from 0 to 1 does not
    // take 1, and a two-sided one takes neither its wmax nor the size of its wmin. A self-energy
    // run also needs chi points on both sides of zero, so wminchi=0 is refused there.
    const Case cases[] = {
        {"distchi=cubic\n", &kChi, "", "Keyword MESHCHI is not recognized in <IHIFILE>"},
        {"meshflx=logx\n", &kChi, "", "Keyword MESHFLX is not recognized in <IHIFILE>"},
        {"inpharm=sph\n", &kChi, "", "Keyword INPHARM is not recognized in <IHIFILE>"},
        {"outharm=x\n", &kChi, "", "Keyword OUTHARM is not recognized in <IHIFILE>"},
        {"inpsys=polar\n", &kChi, "", "Keyword INPSYS is not recognized in <IHIFILE>"},
        {"outsys=polar\n", &kChi, "", "Keyword OUTSYS is not recognized in <IHIFILE>"},
        {"soptkey=yes\n", &kChi, "", "Keyword SOPTKEY is not recognized in <IHIFILE>"},
        {"dcbuble=yes\n", &kChi, "", "Keyword DCBUBLE is not recognized in <IHIFILE>"},
        {"intqmat=yes\n", &kChi, "", "Keyword INTQMAT is not recognized in <IHIFILE>"},
        {"l-wave=f\n", &kChi, "", "L-WAVE=3 NOT READY"},
        {"l-wave=x\n", &kChi, "", "Keyword L-WAVE is not recognized in <IHIFILE>"},
        {"tbharm=sph\n", &kChi, "", "<READIHI>: TBHarm keyword not recognized!"},
        {"nomgchi=7\nwminchi=-1\nwmaxchi=1\nwbndchi=0.1\ndistchi=log\n", &kChi, "", "<READCHI>:: NOMGCHI MUST BE EVEN"},
        {"nomgflx=7\nwminflx=-1\nwmaxflx=1\nwbndflx=0.1\ndistflx=log\n", &kChi, "", "<READCHI>:: NOMGFLX MUST BE EVEN"},
        {"nomgflx=4\nwminflx=1\nwmaxflx=0.5\nwbndflx=0.1\ndistflx=log\n", &kChi, "", "<READCHI> :: Set WmaxFLX>WminFLX"},
        {"nomgflx=4\nwminflx=0\nwmaxflx=1\nwbndflx=1\ndistflx=log\n", &kChi, "", "<READCHI> :: Set WbndFLX<WmaxFLX-WminFLX"},
        {"nomgchi=4\nwminchi=-1\nwmaxchi=1\nwbndchi=1\ndistchi=log\n", &kChi, "", "<READCHI>:: Grid failure: Wmax<Wbnd"},
        {"nomgchi=4\nwminchi=-0.5\nwmaxchi=1\nwbndchi=0.5\ndistchi=log\n", &kChi, "", "<READCHI>:: Grid failure: Wmin<Wbnd"},
        {"nomgchi=4\nwminchi=0\nwmaxchi=1\nwbndchi=0\ndistchi=log\n", &kChi, "", "needs a positive WbndChi in <IHIFILE>"},
        {"nomgchi=-2\n", &kChi, "", "The key nomgchi = -2 in <IHIFILE>"},
        {"nomgchi=2000000000\n", &kChi, "", "nomgchi = 2000000000 in <IHIFILE>"},
        {"wminchi=1e300\n", &kChi, "", "The key wminchi = "},
        {"wmaxflx=-1e11\n", &kChi, "", "The key wmaxflx = "},
        {"nomgflx=2000000000\n", &kChi, "", "nomgflx = 2000000000 in <IHIFILE>"},
        // A self-energy run: the chi mesh straddles zero, and what the FLEX
        // step cannot do is refused before the run starts.
        {"nomgchi=4\nwminchi=0\nwmaxchi=1\n", &kSigmaq, "", "<READIHI> Wrong frequency grid for FLEX calculation"},
        {"nomgchi=0\nwminchi=-1\nwmaxchi=1\n", &kSigmaq, "", "<READIHI> Wrong frequency grid for FLEX calculation"},
        {"nomgchi=4\nwminchi=-1\nwmaxchi=1\ntbharm=fscub\n", &kSigmaq, "", "tbharm = fscub"},
        {"nomgchi=4\nwminchi=-1\nwmaxchi=1\nnomgflx=5\nwmaxflx=1\n", &kSigmai, "", "nomgflx = 5 in <IHIFILE>"},
        {"", &kChi, "chifile=../elsewhere/chi\n", "key chifile in <IHIFILE>"},
        {"", &kChi, "outfile=/tmp/out\n", "key outfile in <IHIFILE>"},
    };
    for (const Case& c : cases) EXPECT_NE(refusal(c.ctrl, *c.task, c.file).find(c.message), std::string::npos) << c.ctrl << c.file;
    // Accepted as they stand: fscub outside a self-energy run, an odd Sigma
    // mesh for sigmaq, a first line without a dialect.
    EXPECT_EQ(refusal("tbharm=fscub\n", kChi), "(accepted)");
    EXPECT_EQ(refusal("nomgchi=4\nwminchi=-1\nwmaxchi=1\nnomgflx=5\nwmaxflx=1\n", kSigmaq), "(accepted)");
    EXPECT_EQ(refusal("", kChi, "", "IHIFILE input = modern\n"), "(accepted)");
    // Leaving out the dialect is accepted, as just shown, but naming the classic one is not.
    EXPECT_NE(refusal("", kChi, "", " <FILE=IHIFILE,INPUT=CLASSIC>\n").find("Classic input not supported in IHIFILE"),
              std::string::npos);
    const auto missing = run_until_stop([&] { READIHI("ini+str+ihi", (dir / "nothere").string(), kChi); });
    EXPECT_EQ(missing.message, "IhiFile not found!");
    // The first argument lacks ihi, and the stop is then about that argument, not about a file.
    const auto no_code = run_until_stop([&] { READIHI("ini+str", (dir / "case").string(), kChi); });
    EXPECT_EQ(no_code.message, "<READIHI> :: Wrong INPINFO.");
}

TEST_F(IhiFile, RewriteCarriesTheOutputHarmonicsAndFrame) {
    // Input and output differ in both harmonics and frame, so the rewrite has something to carry
    // over: cubic (1) to spherical (2), and global (1) to local (2).
    const std::string path = write("! kept comment\ninpharm=cubic\noutharm=spherical\ninpsys=global\noutsys=local\n",
                                   "chifile=mine\n", " <FILE=IHIFILE,INPUT=MODERN>\nline before the sections\n");
    IhiSettings s = read_ihifile(path, kChi);
    CHI_WRITEIHI(path, s);
    const std::string text = engine::testing::read_file(path);
    // Text between the first line and the first section is not carried over, whereas a comment
    // inside a section is kept.
    EXPECT_EQ(text.find("line before the sections"), std::string::npos);
    // Searching backwards from position 0 can only match at the very start, so the dialect line
    // and the row of 52 stars must open the file.
    EXPECT_EQ(text.rfind(" <FILE=IHIFILE,INPUT=MODERN>\n" + std::string(52, '*') + "\n", 0), 0u) << text;
    const IhiSettings again = read_ihifile(path, kChi);
    EXPECT_EQ(again.INPHARM, 2);
    EXPECT_EQ(again.INPSYS, 2);
    EXPECT_EQ(again.qfile[CHIFILE], "mine");
    EXPECT_NE(text.find("! kept comment"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

    // Equal codes: the ctrl lines stay as they were.
    const std::string same = write("inpharm=cubic\noutharm=cubic\n", "chifile=mine\n");
    // The argument is evaluated before the call, so the file is read in full before it is
    // rewritten in place.
    CHI_WRITEIHI(same, read_ihifile(same, kChi));
    EXPECT_EQ(read_ihifile(same, kChi).INPHARM, 1);

    // overwrite=false keeps a hand-made file; a first line of no dialect is refused.
    const std::string kept = write("inpharm=cubic\n", "", " <FILE=IHIFILE,INPUT=MODERN, overwrite = false>\n");
    const std::string before = engine::testing::read_file(kept);
    IhiSettings k = read_ihifile(kept, kChi);
    // Makes the output code differ from the cubic input (1). Without overwrite=false this would
    // change the inpharm line, so an unchanged text proves that the key was obeyed.
    k.OUTHARM = 2;
    CHI_WRITEIHI(kept, k);
    EXPECT_EQ(engine::testing::read_file(kept), before);
    // The reader takes this first line, as the refusal test shows; only the rewrite insists on a
    // recognized one.
    const std::string plain = write("", "", "IHIFILE input = modern\n");
    const auto r = run_until_stop([&] { CHI_WRITEIHI(plain, read_ihifile(plain, kChi)); });
    EXPECT_EQ(r.message, "<IHIFILE> format not recognized!");
}

}  // namespace
}  // namespace flex
