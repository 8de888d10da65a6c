/*
 * Runs STRMSH on small crystals and judges it by the mode it returns, the text it prints and the
 * files it leaves. The fixture owns the geometry, the lists and a private directory; its setups
 * point at the first two, so a test may edit the geometry after setup() and the run sees the edit.
 * The reuse tests first create a file, then disturb the setup or the bytes and run in check mode:
 * kConfileCheck coming back means the file was reused, kConfileCreate that it was rebuilt. Readers
 * opened on the same paths confirm the contents.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <unistd.h>
#include <fstream>
#include <vector>

#include "engine/checksum.h"
#include "engine/testing/captured_output.h"
#include "engine/testing/run_until_stop.h"
#include "lattice/ewald.h"
#include "lattice/strmsh.h"
#include "lattice_fixture.h"

namespace {

using namespace lattice;
using engine::testing::CapturedOutput;
using engine::testing::run_until_stop;
namespace fs = std::filesystem;

std::string file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class Strmsh : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name together keep test processes running side by side out
        // of each other's files, which matters because TearDown removes the whole directory.
        dir = fs::temp_directory_path() / ("strmsh_test_" + std::to_string(::getpid()) + "_" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        geometry = fixture::cell(fixture::fcc(), {{0, 0, 0}, {0.25, 0.25, 0.25}}, 1, 1, 1);
        geometry.PAR = 2.0;
        rebuild_lists();
    }
    void TearDown() override { fs::remove_all(dir); }

    // Must follow any edit of the atom positions or lattice, since the lists are derived from
    // them. It assigns into the same member, so setups that already point at lists stay valid;
    // what VECGEN prints is captured and dropped.
    void rebuild_lists() {
        CapturedOutput quiet;
        lists = VECGEN(geometry);
    }
    // The baseline the tests vary: three k-points and two energies, one of them complex. The
    // result holds pointers into the fixture, so it must not outlive the test.
    StrmshSetup setup(int mode) {
        StrmshSetup s;
        s.geometry = &geometry;
        s.lists = &lists;
        s.NDIV = {2, 2, 2};
        s.NDIC = {2, 2, 2};
        s.EK = {{{-0.3, 0.0}, {0.2, 0.01}}};
        s.XKP = {{{0, 0, 0}, {0.25, 0.25, 0.25}, {0.5, 0, 0}}};
        s.confile_mode = mode;
        s.confile = dir / "case.con";
        s.madelung = dir / "case.mad";
        return s;
    }
    int run(const StrmshSetup& s, std::string* printed = nullptr) {
        // Stays -1 if the run stops before STRMSH returns, so a caller's comparison with an
        // expected mode fails as well.
        int mode = -1;
        const auto r = run_until_stop([&] { mode = STRMSH(s); });
        EXPECT_FALSE(r.stopped) << r.message;
        if (printed) *printed = r.printed;
        return mode;
    }

    fs::path dir;
    LatticeInput geometry;
    LatticeLists lists;
};

TEST_F(Strmsh, CreatedRecordsHoldTheSumsOfEachKPointAndEnergy) {
    const StrmshSetup s = setup(kConfileCreate);
    EXPECT_EQ(run(s), kConfileCreate);
    ConfileReader reader(s.confile, s);
    // Record (k-point 2, energy 2, vector 1) against a direct evaluation.
    const int ns = lists.NLMS[1], nd = lists.NLMD[1];
    // Lengths differ from vector to vector, so the buffers are sized with the entries of vector 1,
    // the one read below.
    std::vector<cplx> got(static_cast<std::size_t>(ns)), gotd(static_cast<std::size_t>(nd));
    reader.read(0, 1, 1, 1, got, gotd);
    // The direct evaluation returns both energies at once: l runs fastest, then the vector, then
    // the energy. With 3 vectors, vector 1 of energy 1 is block 1 + 3 = 4 of the 6, hence the
    // offset ns * (1 + NDVEC) in the comparison.
    std::vector<cplx> sig(static_cast<std::size_t>(ns * lists.NDVEC * 2)), sigd(static_cast<std::size_t>(nd * lists.NDVEC * 2));
    const std::vector<cplx> ekap = {s.ekap(0, 0), s.ekap(0, 1)};
    // PAR is 2, so 0.2 + 0.01i becomes 0.8 + 0.04i; multiplying by 4 is exact in binary, which is
    // why plain equality holds.
    EXPECT_EQ(ekap[1], cplx(0.8, 0.04));  // Rydberg times PAR^2
    EwaldSums sums(lists, geometry.A, geometry.natom());
    sums.DSTR({s.XKP[0][1], lists.LMXS, lists.LMXD, ekap, true, true, ns, nd, 2, sig, sigd});
    // Compared without a tolerance: the file has to give back the very bits of the direct sum.
    for (int L = 0; L < ns; ++L) EXPECT_EQ(got[static_cast<std::size_t>(L)], sig[static_cast<std::size_t>(L + ns * (1 + lists.NDVEC))]);
    for (int L = 0; L < nd; ++L) EXPECT_EQ(gotd[static_cast<std::size_t>(L)], sigd[static_cast<std::size_t>(L + nd * (1 + lists.NDVEC))]);
    // Indices count from 0, so k-point 3 lies just past the three stored ones.
    EXPECT_THROW(reader.read(0, 3, 0, 0, got, gotd), CacheFileError);
}

// A file of the same sums is reused, also when only the LMTO
// representation or a mesh division that leaves the k-points as they are
// changed; any change of what the sums depend on rebuilds it.
TEST_F(Strmsh, MatchingFileIsReusedAndAnyChangeOfTheSumsRebuildsIt) {
    run(setup(kConfileCreate));
    std::string printed;
    EXPECT_EQ(run(setup(kConfileCheck), &printed), kConfileCheck);
    EXPECT_EQ(printed.find("Warning"), std::string::npos);
    for (const auto& same : std::vector<std::function<void(StrmshSetup&)>>{[](StrmshSetup& s) { s.NDIV[1] = 4; },
                                                                           [](StrmshSetup& s) { s.lmto = 2; }}) {
        StrmshSetup s = setup(kConfileCheck);
        same(s);
        EXPECT_EQ(run(s, &printed), kConfileCheck);
        EXPECT_EQ(printed.find("Warning"), std::string::npos);
    }

    // Each change alone makes the stored file stale.
    const std::vector<std::function<void(StrmshSetup&)>> changes = {
        [&](StrmshSetup&) { geometry.PAR = 2.1; },
        [&](StrmshSetup&) { geometry.TAU[1][2] = 0.3; rebuild_lists(); },
        [](StrmshSetup& s) { s.XKP[0][1][2] += 0.01; },
        [](StrmshSetup& s) { s.KSHIFT = {{0.01, 0, 0}}; },
        [](StrmshSetup& s) { s.EK[0][1] += cplx(1e-12, 0.0); },
    };
    for (std::size_t c = 0; c < changes.size(); ++c) {
        // Two of the changes edit the shared geometry rather than the setup, so it is saved here
        // and put back at the end of the pass.
        const LatticeInput kept = geometry;
        // Made before the change is applied; changes to geometry and lists still reach it through
        // its pointers.
        StrmshSetup s = setup(kConfileCheck);
        changes[c](s);
        EXPECT_EQ(run(s, &printed), kConfileCreate) << c;
        EXPECT_NE(printed.find("Warning from <STRMSH>:\nStructure constants CONFILE " + s.confile.string() +
                               "\ndoes not match current setup. It will\nbe recalculated."),
                  std::string::npos)
            << c;
        // The rebuilt file fits the changed setup.
        EXPECT_NO_THROW(ConfileReader(s.confile, s)) << c;
        geometry = kept;
        rebuild_lists();
        // Lays down a file of the unchanged setup again. Without it the next pass would meet the
        // file rebuilt for this change and could be stale for the wrong reason.
        run(setup(kConfileCreate));
    }
}

// The step's arrays go on the run's book while they live: the peak names
// the step, and the book is back where it was afterwards.
TEST_F(Strmsh, ArraysAreBookedWhileTheStepHoldsThem) {
    engine::MemoryBook book;
    StrmshSetup s = setup(kConfileCreate);
    s.memory = &book;
    run(s);
    EXPECT_EQ(book.peak_routine(), "<STRMSH> Subroutine");
    EXPECT_GT(book.peak(), 0.0);
    // Exact zero is expected, so what is booked has to be released in the same amounts.
    EXPECT_EQ(book.current(), 0.0);
}

TEST_F(Strmsh, TruncatedFilesAreNeverRead) {
    const StrmshSetup s = setup(kConfileCreate);
    run(s);
    const std::string whole = file_bytes(s.confile);
    // Guards the loop below, which would pass without testing anything on an empty file.
    ASSERT_GT(whole.size(), 100u);
    const fs::path cut = dir / "cut.con";
    // Tries each proper prefix, from the empty file to one byte short, so a cut at a record
    // boundary is covered too.
    for (std::size_t n = 0; n < whole.size(); ++n) {
        // The stream is a temporary, closed at the end of this statement, so the bytes are in the
        // file before the reader opens it.
        std::ofstream(cut, std::ios::binary | std::ios::trunc).write(whole.data(), static_cast<std::streamsize>(n));
        EXPECT_THROW(ConfileReader(cut, s), CacheFileError) << n;
    }
    // And a check run rebuilds such a file.
    std::ofstream(s.confile, std::ios::binary | std::ios::trunc).write(whole.data(), static_cast<std::streamsize>(whole.size() / 2));
    EXPECT_EQ(run(setup(kConfileCheck)), kConfileCreate);
    EXPECT_EQ(fs::file_size(s.confile), whole.size());
}

// Damage inside the records, which neither the fingerprint nor the size
// sees: the value of the first record scaled (the fault that gave a
// converged run with another energy), 16 bytes flipped, a NaN with its
// record's checksum made to fit.  Each is found and the file rebuilt.
TEST_F(Strmsh, DamagedRecordsAreFoundAndTheFileRebuilt) {
    const StrmshSetup s = setup(kConfileCreate);
    run(s);
    const std::string whole = file_bytes(s.confile);
    const std::size_t payload = static_cast<std::size_t>(record_bytes(lists.RECLCON));
    const std::size_t stride = static_cast<std::size_t>(sealed_bytes(static_cast<std::int64_t>(payload)));
    // One record per k-point, energy and connecting vector: 3 * 2 * 3 = 18 for this cell, whose
    // vectors are 0, +d and -d.
    const std::size_t records = static_cast<std::size_t>(3 * 2 * lists.NDVEC);
    // Counted from the end, so the length of whatever precedes the records need not be known: 16
    // bytes close the file and the records stand directly before them.
    const std::size_t first = whole.size() - 16 - records * stride;  // the first record
    // Copies through memcpy because a byte offset in a string need not be aligned for a double.
    auto value_at = [&](std::string& bytes, std::size_t at) -> double {
        double v = 0.0;
        std::memcpy(&v, bytes.data() + at, sizeof v);
        return v;
    };
    auto put = [](std::string& bytes, std::size_t at, double v) { std::memcpy(bytes.data() + at, &v, sizeof v); };
    // Recomputes the CRC-32C over the payload and stores it in the four bytes right after it, so
    // that altered contents pass the checksum test.
    auto reseal = [&](std::string& bytes, std::size_t record) {
        const std::uint32_t sum = engine::crc32c(bytes.data() + record, payload);
        std::memcpy(bytes.data() + record + payload, &sum, sizeof sum);
    };
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
        const char* reason;
    };
    const Case cases[] = {
        {"first value times 1.05", [&](std::string& b) { put(b, first + 8, 1.05 * value_at(b, first + 8)); },
         "has a damaged record (its checksum does not match)"},
        {"16 bytes flipped", [&](std::string& b) { for (std::size_t i = 0; i < 16; ++i) b[first + 24 + i] ^= 0x5A; },
         "has a damaged record (its checksum does not match)"},
        {"checksum flipped", [&](std::string& b) { b[first + payload] ^= 1; },
         "has a damaged record (its checksum does not match)"},
        {"NaN with a fitting checksum",
         [&](std::string& b) {
             // Placed in the second record, one stride on, and resealed there; with a matching
             // checksum only the test for finite values can find it.
             put(b, first + 8 + stride, std::nan(""));
             reseal(b, first + stride);
         },
         "holds a value that is not a finite number"},
    };
    for (const Case& c : cases) {
        // Each case starts from the intact bytes, so damage does not add up.
        std::string damaged = whole;
        c.damage(damaged);
        std::ofstream(s.confile, std::ios::binary | std::ios::trunc).write(damaged.data(), static_cast<std::streamsize>(damaged.size()));
        std::string printed;
        EXPECT_EQ(run(setup(kConfileCheck), &printed), kConfileCreate) << c.what;
        EXPECT_NE(printed.find("does not match current setup. It will\nbe recalculated.\n(The file " + std::string(c.reason) + ".)"),
                  std::string::npos)
            << c.what << "\n" << printed;
        // The rebuilt file must equal the first one byte for byte, which also requires that
        // writing the same setup twice gives the same bytes.
        EXPECT_EQ(file_bytes(s.confile), whole) << c.what;
    }
    // The Madelung file's records are checked on every read.
    MadelungReader intact(s.madelung, geometry, lists);
    EXPECT_NO_THROW(intact.read(0));
    {
        // The inner scope closes the stream, and so flushes the changed byte, before the next
        // reader opens the file.
        std::fstream f(s.madelung, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(static_cast<std::streamoff>(fs::file_size(s.madelung) - 16 - 8));
        f.put('\x7f');
    }
    // Constructed outside any expectation: opening must still succeed, and the damage in the last
    // record shows only when that record is read.
    MadelungReader damaged(s.madelung, geometry, lists);
    EXPECT_THROW(damaged.read(lists.NDVEC - 1), CacheFileError);
}

TEST_F(Strmsh, MadelungFileIsWrittenInEveryModeOverALeftover) {
    geometry = fixture::cell(fixture::fcc(), {{0, 0, 0}}, 1, 1, 1);
    rebuild_lists();
    StrmshSetup s = setup(kConfileNone);
    std::ofstream(s.madelung) << "left over by a killed run";
    run(s);
    EXPECT_FALSE(fs::exists(s.confile));
    MadelungReader mad(s.madelung, geometry, lists);
    const std::vector<cplx> v = mad.read(0);
    // LMXV is 4 here, giving (4 + 1)^2 = 25 values; the assertion also protects the access to v[0]
    // below.
    ASSERT_EQ(v.size(), 25u);  // LMXV = 1 + 1 + 2
    EXPECT_NEAR(v[0].real(), -1.7917472, 2e-7);
    // A single atom has only the zero connecting vector, so index 1 is out of range.
    EXPECT_THROW(mad.read(1), CacheFileError);
    // A Madelung file of another cell is refused.
    geometry.PAR = 3.0;
    EXPECT_THROW(MadelungReader(s.madelung, geometry, lists), CacheFileError);
}

TEST_F(Strmsh, TailCheck) {
    StrmshSetup s = setup(kConfileNone);
    // kappa^2 / (4 pi^2) = 1 = |k + G|^2 for k = 0 and |G| = 1 (PAR = 1 here).
    geometry.PAR = 1.0;
    geometry.A = fixture::sc();
    geometry.B = fixture::sc();
    geometry.TAU = {{0, 0, 0}};
    geometry.IS = {1};
    rebuild_lists();
    // The first energy hits the singularity exactly. The second is moved off the real axis by 1e-3
    // and gets no warning, which makes six lines: one minimum and four warning lines, then the
    // other minimum.
    s.EK = {{cplx(4 * M_PI * M_PI, 0.0), cplx(4 * M_PI * M_PI, 1e-3)}};
    s.XKP = {{{0, 0, 0}}};
    const auto r = run_until_stop([&] { STRMSH_TAILCHK(s); });
    const auto lines = r.lines();
    ASSERT_EQ(lines.size(), 6u);
    // Only the fixed 52-character label is compared, leaving the printed number out.
    EXPECT_EQ(lines[0].substr(0, 52), " Minimum difference between |k+G|^2 and kappa1^2 is ");
    EXPECT_EQ(lines[1], "Warning from <STRMSH>:");
    EXPECT_EQ(lines[4], "constants singular.");
    EXPECT_EQ(lines[5].substr(0, 52), " Minimum difference between |k+G|^2 and kappa2^2 is ");
}

}  // namespace
