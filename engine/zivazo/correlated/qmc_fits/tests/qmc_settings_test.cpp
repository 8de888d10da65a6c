// QMCFILE read from small files: defaults, accepted spellings, the derived
// shell data, the rewrite, and the values refused at input with their key.

#include "qmc_fits/qmc_settings.h"

#include "engine/run_stop.h"
#include "engine/testing/scratch_folder_test.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>

namespace qmc_fits {
namespace {

// The tests share the scratch folder and the captured log of the base class. A file goes in
// through write and is read by QMC_READQMC, either directly or through refusal when a stop is
// expected. Since write always uses the one name case.qmc, a second call in the same test replaces
// the file of the first.
class QmcSettingsRead : public engine::testing::ScratchFolderTest {
protected:
    QmcSettingsRead() : ScratchFolderTest("qmcfile") {}
    // The stream is a temporary, so the file is flushed and closed at the end of that statement
    // and is complete when the caller passes the path to the reader. A test gives its own first
    // line only to try another format line.
    std::string write(const std::string& body, const std::string& first = "<FILE=QMCFILE,INPUT=MODERN>") {
        const std::string path = (dir / "case.qmc").string();
        std::ofstream(path) << first << "\n" << body;
        return path;
    }
    // The stop of a read: its message and the lines printed before it.
    std::string refusal(const std::string& body) {
        // A read that returns gives "accepted"; a stop gives its message and then the whole log,
        // because some refusals print their reason before stopping. The log is not cleared here,
        // so a caller that tries several bodies has to empty it between calls.
        try {
            QMC_READQMC(write(body));
        } catch (const engine::RunStop& stop) {
            return stop.message() + " | " + log.str();
        }
        return "accepted";
    }
};

// The smallest body the reader accepts: the method has no default, as the first refused case below
// shows. Tests append further sections to it, so that each departs from the defaults only in the
// keys it names.
const std::string kCtrl = "<section=ctrl>\nmethod = qmcjw1\n";

TEST_F(QmcSettingsRead, DefaultsOfAFileWithOnlyTheMethod) {
    const std::string path = write(kCtrl);
    const QmcFile f = QMC_READQMC(path);
    EXPECT_EQ(f.qmc.method, 21);
    EXPECT_EQ(f.qmc.ntau, 8);
    EXPECT_EQ(f.qmc.nwup, 5000);
    EXPECT_EQ(f.qmc.nswp, 10000);
    EXPECT_EQ(f.qmc.nsmp, 1);
    EXPECT_EQ(f.qmc.momt, -1);
    EXPECT_DOUBLE_EQ(f.qmc.omgt, 10.0);
    // The inverse of the default temperature 0.001, the same T that enters the frequencies checked
    // below.
    EXPECT_DOUBLE_EQ(f.qmc.beta, 1000.0);
    EXPECT_EQ(f.mesh.nmsb, 50);
    EXPECT_EQ(f.mesh.nomg, 100);
    EXPECT_EQ(f.mesh.grid, 2);
    EXPECT_EQ(f.mesh.Nmsm, 50);
    // The reader builds the meshes: the Matsubara frequencies (2n + 1) pi T,
    // n = 0..nmsb, as the current grid, and the real axis from -10 to 10.
    ASSERT_EQ(f.meshes.nfrq, 50);
    // The highest index nfrq is itself a mesh point, so 0..50 makes 51 entries. For n = 50 the
    // frequency is 101 pi 0.001, about 0.317.
    ASSERT_EQ(f.meshes.zfrq.size(), 51u);
    for (int n : {0, 1, 50})
        EXPECT_NEAR(f.meshes.zfrq[static_cast<std::size_t>(n)].imag(), (2 * n + 1) * std::numbers::pi * 0.001, 1e-15);
    EXPECT_EQ(f.meshes.zfrq[7].real(), 0.0);
    // Both ends of the real axis are points: nomg = 100 intervals need 101 entries.
    ASSERT_EQ(f.meshes.womg.size(), 101u);
    EXPECT_DOUBLE_EQ(f.meshes.womg.front(), -10.0);
    EXPECT_DOUBLE_EQ(f.meshes.womg.back(), 10.0);
    EXPECT_EQ(f.shel.Lorb, 0);
    // Spin-orbitals of the shell, 2 (2 l + 1): 2 for this s shell, 10 for the d shell of a later
    // test.
    EXPECT_EQ(f.shel.Ndim(), 2);
    EXPECT_EQ(f.shel.NrunSHL, 1);
    // kst takes the state and the run counted from 0, but the state numbers it returns count from
    // 1.
    EXPECT_EQ(f.shel.kst(0, 0), 1);
    EXPECT_EQ(f.shel.kst(1, 0), 2);
    EXPECT_EQ(f.shel.kint, 2);
    EXPECT_EQ(f.shel.npol, 3);
    // One more than npol, a relation the reader insists on: the refused cases include sigint =
    // mom2 with an npol that breaks it.
    EXPECT_EQ(f.shel.Nrat, 4);
    EXPECT_EQ(f.shel.Nmomx, 5);
    EXPECT_EQ(f.shel.kcrd, 2);
    EXPECT_EQ(f.shel.verboc, 1);
    // Rewritten with the section titles behind the headers.
    std::ifstream in(path);
    // The stream-buffer iterators take each character as it stands, blanks and line ends included.
    // The extra parentheses around the first argument keep the line from being parsed as a
    // function declaration.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("! CONTROL PARAMETERS:"), std::string::npos) << text;
}

TEST_F(QmcSettingsRead, OverwriteFalseLeavesTheFile) {
    const std::string path = write(kCtrl, "<FILE=QMCFILE, INPUT = Modern, OVERWRITE = FALSE>");
    // Taken before the read, since equal text alone would not show that the file was left alone: a
    // rewrite could put back the same characters. The time stamp compared at the end covers that
    // case.
    const auto before = std::filesystem::last_write_time(path);
    std::ifstream in0(path);
    const std::string text0((std::istreambuf_iterator<char>(in0)), std::istreambuf_iterator<char>());
    QMC_READQMC(path);
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, text0);
    EXPECT_EQ(std::filesystem::last_write_time(path), before);
}

TEST_F(QmcSettingsRead, AcceptedSpellingsAndDerivedShellData) {
    // A d shell with two runs but a single kstates line of ten entries, one per spin-orbital. The
    // method and the coordinate system are in mixed case, to show that the reader folds them.
    const QmcFile f = QMC_READQMC(write(
        "<section=ctrl>\nmethod = QMCJW2\nverboc = auto\n"
        "<section=mesh>\ntemp = 0.003\n"
        "<section=shel>\ncstate = El@0::3d\nnfill = 3\nnfluc = 1\naxmag = 1, 1, 0\ncrdsys = Cubic\nimprun = 2\n"
        "kstates(:) = 1 2 3 4 0 0 0 0 0 0\nsigint = momn\nnpol = 7\nf0 = 4\nf2 = 8\nf4 = 5\n"
        "<section=sets>\nmomt = -3\n"));
    EXPECT_EQ(f.qmc.method, 22);
    EXPECT_EQ(f.qmc.momt, -3);
    EXPECT_EQ(f.shel.Lorb, 2);
    EXPECT_EQ(f.shel.kcrd, 1);
    // The axis is stored normalised: (1, 1, 0) has length sqrt(2), so its first component becomes
    // 1 / sqrt(2) = sqrt(0.5).
    EXPECT_NEAR(f.shel.axmag[0], std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(f.shel.axmag[2], 0.0, 1e-12);
    EXPECT_EQ(f.shel.Nrat, 8);
    EXPECT_EQ(f.shel.Nmomx, 8);
    // f0, f2 and f4 fill entries 0, 1 and 2 in that order; the integral the file does not give
    // stays 0.
    EXPECT_EQ(f.shel.Slater[2], 5.0);
    EXPECT_EQ(f.shel.Slater[3], 0.0);
    // One flag for each electron count 0..10 of the d shell. With nfill = 3 and nfluc = 1 the
    // counts 3 - 1 to 3 + 1 are admitted, so entries 2, 3 and 4 are set.
    const std::vector<int> window = {0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(f.shel.FillWindow, window);
    EXPECT_EQ(f.shel.kst(3, 0), 4);
    EXPECT_EQ(f.shel.kst(4, 0), 0);
    EXPECT_EQ(f.shel.kst(9, 1), 10);  // run 2 without a line keeps 1..Ndim
    // 1 / 0.003 = 333.33 is not a whole number. That is only noted in the log; the read still
    // returns its settings.
    EXPECT_NE(log.str().find("Inverse temperature not interger"), std::string::npos);
}

TEST_F(QmcSettingsRead, RefusedValuesNameTheirKey) {
    struct Case {
        std::string body, message;
    };
    // Several cases turn on two keys together. The mesh has 2 nmsl + 2 frequencies, and there must
    // be at least ntau of them: nmsl = 6 gives 14, too few for 16 slices, and nmsl = 0 gives 2,
    // too few for the default 8.
    const Case cases[] = {
        {"<section=ctrl>\n", "Syntax error in control line METHOD"},
        {"<section=ctrl>\nmethod = qmcjw3\n", "Syntax error in control line METHOD"},
        {kCtrl + "<section=sets>\nntau = 3\n", "<SECTION=SETS>, ntau = 3"},
        {kCtrl + "<section=mesh>\nnmsl = 0\n", "<SECTION=DMFT>, nmsl = 0: the 2 nmsl + 2 Matsubara frequencies"},
        {kCtrl + "<section=mesh>\nnmsl = 6\n<section=sets>\nntau = 16\n", "<SECTION=DMFT>, nmsl = 6"},
        {kCtrl + "<section=sets>\nnswp = 0\n", "<SECTION=SETS>, nswp = 0"},
        {kCtrl + "<section=sets>\nnsmp = 0\n", "<SECTION=SETS>, nsmp = 0"},
        {kCtrl + "<section=sets>\nnswp = 3\nnsmp = 5\n", "<SECTION=SETS>, nswp = 3"},
        {kCtrl + "<section=sets>\nmomt = 0\n", "<QMC_QMCZUN>:: MomT must be ODD"},
        {kCtrl + "<section=sets>\nmomt = 3\nomgt = -2\n", "<SECTION=SETS>, omgt = "},
        {kCtrl + "<section=mesh>\ngrid = real\nnomg = 20\n", "<SECTION=DMFT>, nmsb = 50"},
        {kCtrl + "<section=mesh>\nkfrm = none\n", "Keyword KFRM not recognized in QMCFILE"},
        {kCtrl + "<section=mesh>\nnomg = 2000000000\n", "nomg = 2000000000 in QMCFILE"},
        // The solver's own arrays: N x N matrices of N = 2 ntau, six 2 x 2
        // blocks on each of the 2 nmsl + 2 mesh points (77 GB here, where the
        // mesh alone takes 0.8 GB).
        {kCtrl + "<section=sets>\nntau = 1000000000\n", "ntau = 1000000000 in QMCFILE"},
        {kCtrl + "<section=mesh>\nnmsl = 100000000\n", "nmsl = 100000000 in QMCFILE"},
        {kCtrl + "<section=mesh>\ntemp = 0\n", "T should not be 0 if grid=IMAG: temp = 0.00000 in QMCFILE "},
        {kCtrl + "<section=mesh>\ntemp = 1e-300\n", "T should not be 0 if grid=IMAG: temp = 1e-300 in QMCFILE "},
        {kCtrl + "<section=shel>\nimprun = 15\n", "<SECTION=SHEL>, imprun = 15"},
        {kCtrl + "<section=shel>\nsigint = mom6\n", "RATMOM6 not ready"},
        {kCtrl + "<section=shel>\nsigint = mom2\nnpol = 3\n", "<QMC_READQMC>::NRAT.NE.NPOL+1"},
        {kCtrl + "<section=shel>\nsigint = momn\nnpol = 4\n", "<SECTION=SHEL>, npol = 4"},
        {kCtrl + "<section=shel>\naxmag = 0, 0, 0\n", "<READMDL> ::AxMag = 0,0,0"},
        {kCtrl + "<section=shel>\ncstate = El@0::2p\nkstates(:) = 1 1 1 0 0 0\n", "Wrong kstates(:) pointer"},
        {kCtrl + "<section=shel>\ncrdsys = cub\n", "Coordinate system not recognized"},
        {kCtrl + "<section=sets>\nntau = 8\nbogus = 1\n", "SETS"},
        // values that ran the sweeps before anything noticed them
        {kCtrl + "<section=mesh>\ntemp = -0.25\n", "<SECTION=DMFT>, temp = -0.25000: a temperature is 0 or more"},
        {kCtrl + "<section=sets>\nnwup = -1\n", "<SECTION=SETS>, nwup = -1: the warm-up takes 0 sweeps or more"},
        {kCtrl + "<section=shel>\nf0 = 1e308\n", "<SECTION=SHEL>, f0 = 0.1+309: a Slater integral beyond 1e10 Ry"},
    };
    for (const Case& c : cases) {
        // refusal returns the log along with the message, so lines left from an earlier case could
        // otherwise satisfy the search for this one.
        log.str("");
        const std::string got = refusal(c.body);
        EXPECT_NE(got.find(c.message), std::string::npos) << c.body << "\n got: " << got;
    }
    // The first family measures nswp times after nsmp sweeps each: nswp < nsmp is fine.
    log.str("");
    EXPECT_EQ(refusal("<section=ctrl>\nmethod = qmcqx1\n<section=sets>\nnswp = 3\nnsmp = 5\n"), "accepted");
    // Zero temperature is refused only on the imaginary grid, the default. Here nomg = 60 also
    // gets past the check that refused nomg = 20 with nmsb = 50.
    EXPECT_EQ(refusal(kCtrl + "<section=mesh>\ngrid = real\ntemp = 0\nnomg = 60\n"), "accepted");
    EXPECT_EQ(refusal(kCtrl + "<section=mesh>\nnmsl = 3\n"), "accepted");  // 8 frequencies for 8 slices
}

// Every setting the four sections carry, as one text, to compare two reads.
std::string settings_text(const QmcFile& f) {
    // Numbers go out with the stream's default six significant digits, so two settings that agree
    // to that precision give the same text. The built meshes and FillWindow are left out, being
    // derived from the settings listed.
    std::ostringstream o;
    const QmcSettings& q = f.qmc;
    o << q.method << ' ' << q.ntau << ' ' << q.nwup << ' ' << q.nsmp << ' ' << q.nswp << ' ' << q.momt << ' ' << q.omgt
      << ' ' << q.beta << ' ' << q.epsdeg << ' ' << q.epszip << " |";
    const FrequencyMeshSettings& m = f.mesh;
    o << m.nmsb << ' ' << m.nmsl << ' ' << m.nomg << ' ' << m.Nmsm << ' ' << m.grid << ' ' << m.temp << ' ' << m.obnd
      << ' ' << m.wmin << ' ' << m.wmax << " |";
    const ShellSettings& h = f.shel;
    o << h.Nrat << ' ' << h.npol << ' ' << h.npld << ' ' << h.Nmomx << ' ' << h.krat << ' ' << h.kint << ' ' << h.kdrat
      << ' ' << h.kdel << ' ' << h.kfrm << ' ' << h.verboc << ' ' << h.chem << ' ' << h.fill << ' ' << h.Nprin << ' '
      << h.Lorb << ' ' << h.kcrd << ' ' << h.nfill << ' ' << h.nfluc << ' ' << h.NrunSHL << ' ' << h.cstate << ' '
      << h.hmag << ' ' << h.horb << ' ' << h.alsc << ' ' << h.damp << " |";
    for (int k : h.KstSHL) o << k << ' ';
    for (double x : h.Slater) o << x << ' ';
    for (double x : h.axmag) o << x << ' ';
    for (double x : h.eloc) o << x << ' ';
    return o.str();
}

std::string file_text(const std::filesystem::path& path) {
    // Reads the file unformatted, so two texts are equal only if blanks and line ends match too. A
    // file that cannot be opened gives an empty string.
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// QMC_WRITEQMC: the QMSFILE (or the QMCFILE rewritten) holds the four
// sections in the order ctrl, sets, mesh, shel under a fresh format line,
// drops other sections and text before them, and reads back through the
// reader to the same settings, with the mesh section under either name.
TEST_F(QmcSettingsRead, WrittenFileReadsBackToTheSameSettings) {
    // The sections go in as shel, sets, mesh, ctrl, so the order of the copy cannot come from the
    // input. Many values differ from the defaults, such as ntau = 24 against 8: a key lost in the
    // copy would read back as its default and change the settings text. With imprun = 2 there is
    // one kstates line per run.
    const std::string shel =
        "<section=shel>\ncstate = El@0::3d\nnfill = 3\nnfluc = 1\nhmag = 0.01\nhorb = 0.02\naxmag = 1, 0, 1\n"
        "alsc = 0.003\ndamp = 0.4\ncrdsys = cubic\neloc(:) = 0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 0.9 1.0\nimprun = 2\n"
        "kstates(:) = 1 2 3 4 0 0 0 0 0 0\nkstates(:) = 0 0 0 0 0 0 1 2 3 4\nsigint = momn\nnpol = 7\n"
        "sigrat = ratint\ndelint = grid\ndelrat = ratint\nnpld = 3\nf0 = 4\nf2 = 8\nf4 = 5    ! the third one\n";
    const std::string sets = "<section=sets>\nntau = 24\nnwup = 300\nnswp = 4000\nnsmp = 2\nmomt = 3\nomgt = 7.5\n"
                             "epsdeg = 1e-5\nepszip = 1e-7\n";
    for (const std::string mesh : {"mesh", "dmft"}) {
        const std::string path = write("* a note before the sections\n<section=notes>\nnothing = 1\n" + shel + sets +
                                           "<section=" + mesh +
                                           ">\nnmsb = 40\nobnd = 2.0\nnmsl = 200\nnomg = 60\nwmin = -3\nwmax = 4\n"
                                           "grid = imag\nfill = 1.5\nchem = 0.25\nkfrm = keep\ntemp = 0.02\n"
                                           "<section=ctrl>\nmethod = qmcqx2\nverboc = none\n",
                                       "<FILE=QMCFILE,INPUT=MODERN>");
        const std::string expected = settings_text(QMC_READQMC(path));
        // Taken after the read, because the reader itself rewrites the QMCFILE under this format
        // line. Text captured earlier would differ from the file even if QMC_WRITEQMC never
        // touched it.
        const std::string qmcfile = file_text(path);
        const std::string qms = (dir / "case.qms").string();
        QMC_WRITEQMC(QmcWriteKind::qmsfile, path, qms);
        EXPECT_EQ(file_text(path), qmcfile) << mesh;  // the QMCFILE stays as it is
        const std::string text = file_text(qms);
        // rfind limited to position 0 tests how the text begins: the format line with its leading
        // blank, a row of 52 asterisks, then the ctrl section with nothing between.
        EXPECT_EQ(text.rfind(" <FILE=QMCFILE,INPUT=MODERN>\n" + std::string(52, '*') + "\n<section=ctrl>", 0), 0u)
            << text;
        const auto at = [&](const std::string& header) { return text.find("<section=" + header + ">"); };
        EXPECT_LT(at("ctrl"), at("sets")) << text;
        // The header is looked up under the name the input used, so a section given as dmft has to
        // be written as dmft and not renamed to mesh.
        EXPECT_LT(at("sets"), at(mesh)) << text;
        EXPECT_LT(at(mesh), at("shel")) << text;
        EXPECT_EQ(text.find("notes"), std::string::npos) << text;
        EXPECT_EQ(text.find("a note before"), std::string::npos) << text;
        EXPECT_EQ(settings_text(QMC_READQMC(qms)), expected) << mesh;
        // Kind 1 writes the same content over the QMCFILE itself.
        QMC_WRITEQMC(QmcWriteKind::qmcfile, path, qms + ".unused");
        // For this kind the third argument is not used as a target, so no file of that name may
        // appear.
        EXPECT_FALSE(std::filesystem::exists(qms + ".unused"));
        EXPECT_EQ(settings_text(QMC_READQMC(path)), expected) << mesh;
        // Each file has by now had one write and one read. As a read can rewrite its file,
        // comparing them before both reads could set a rewritten text against a fresh one.
        EXPECT_EQ(file_text(path), file_text(qms)) << mesh;
    }
    // Nothing to copy from: the run stops and no copy appears.
    const std::string absent = (dir / "absent.qms").string();
    try {
        QMC_WRITEQMC(QmcWriteKind::qmsfile, (dir / "absent.qmc").string(), absent);
        // Reached only if the call returned without a stop. FAIL leaves the test at once.
        FAIL();
    } catch (const engine::RunStop& stop) {
        EXPECT_EQ(stop.message(), "<QMCFILE> not found!");
    }
    EXPECT_FALSE(std::filesystem::exists(absent));
}

TEST_F(QmcSettingsRead, MissingOrForeignFileStops) {
    try {
        QMC_READQMC((dir / "absent.qmc").string());
        FAIL();
    } catch (const engine::RunStop& stop) {
        EXPECT_EQ(stop.message(), "<QMCFILE> not found!");
    }
    try {
        // The body is valid, so the stop can only come from the format line, which lacks
        // INPUT=MODERN.
        QMC_READQMC(write(kCtrl, "<FILE=QMCFILE>"));
        FAIL();
    } catch (const engine::RunStop& stop) {
        EXPECT_EQ(stop.message(), "<QMCFILE> format not recognized!");
    }
}

}  // namespace
}  // namespace qmc_fits
