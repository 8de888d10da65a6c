// A weights mesh finer than the valence mesh: the lattice pass finds the
// poles at the valence points, the k-sum takes the energies of the finer
// points from QUPFILE (real bands) and POLFILE (poles at every frequency).
// On the one s band of the simple cubic lattice without self-energy the
// poles are the band itself, so the pass on a coarse mesh with the poles of
// a fine mesh must give the counts and the local resolvent of the pass made
// on the fine mesh, and its chemical potential must approach the zone's
// (tests/reference/one_band_level.py) as the weights mesh grows.
#include "one_band_lattice.h"

#include "dmft/green_bands.h"
#include "dmft/green_ksum.h"
#include "dmft/per_k_inputs.h"
#include "dmft/quasiparticle.h"
#include "dmft/step_support.h"
#include "dmft/weights_mesh_files.h"
#include "engine/testing/run_until_stop.h"
#include "tetrahedra/fermi_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <cstdio>
#include <sstream>
#include <unistd.h>

namespace {

using dmft::cplx;
using dmft::testing::OneBandLattice;

// The level of 0.7 electrons in the band at zero temperature, from the
// zone integral of the script beside this test.
constexpr double kZoneLevel = -0.026250998148;

std::size_t at(int i) { return static_cast<std::size_t>(i); }

using Pole = std::function<cplx(const std::array<double, 3>& k, int band, int spin, int slot)>;

// A stored-band file of the fat-band layout for one atom of one sort with
// an s shell, no partial characters.  With `zfrq` it is a pole file: one
// block per frequency, real parts then moduli of the imaginary parts.
struct BandFile {
    std::vector<std::array<double, 3>> points;
    int nband = 1, nspin = 1;
    std::vector<cplx> zfrq;  // empty: no pole blocks
    std::string fatdata = "none";
    Pole value;

    void write(const std::filesystem::path& path) const {
        std::ofstream o(path);
        o.precision(17);
        o << " <SECTION=CTRL>\n FatData= " << fatdata << "\n <SECTION=DATA>\n";
        o << " 1 1 " << nspin << " 1\n 1\n 0\n 1\n 1 " << nband << " 1 " << nband << " " << points.size() << " 0 0 -0.01";
        if (!zfrq.empty()) o << " " << zfrq.size() - 1;
        o << "\nCu        \n\n 1\n 1\n";
        const int blocks = zfrq.empty() ? 1 : static_cast<int>(zfrq.size());
        for (int w = 0; w < blocks; ++w) {
            if (!zfrq.empty()) o << " (" << zfrq[at(w)].real() << "," << zfrq[at(w)].imag() << ")\n";
            for (const auto& k : points) {
                o << ' ' << k[0] << ' ' << k[1] << ' ' << k[2] << '\n';
                for (int part = 0; part < (zfrq.empty() ? 1 : 2); ++part) {
                    for (int s = 1; s <= nspin; ++s)
                        for (int b = 1; b <= nband; ++b) {
                            const cplx e = value(k, b, s, w);
                            o << ' ' << (part == 0 ? e.real() : e.imag());
                        }
                    o << '\n';
                }
            }
        }
    }
};

struct Folder {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("wmesh_" + std::to_string(::getpid()) + "_" +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    Folder() { std::filesystem::create_directories(dir); }
    ~Folder() { std::filesystem::remove_all(dir); }
};

// The fixture's band on a coarse valence mesh with a weights mesh of
// `fine` divisions beside it; the band pass's energies of the weights
// mesh are shifted by `lda_shift`, so that only the files give the band.
void add_weights_mesh(OneBandLattice& m, int fine, double lda_shift) {
    auto& b = m.bands;
    b.meshes = tetrahedra::testing::cubic_meshes(m.n, fine);
    b.nkf = fine * fine * fine;
    b.ebldaf.clear();
    const int nspin = b.integration.nspin;
    for (int p = 1; p <= b.nkf; ++p)
        for (int s = 1; s <= nspin; ++s)
            b.ebldaf.push_back(m.energy(tetrahedra::testing::fractional(p, fine)) + lda_shift +
                               (nspin == 2 ? (s == 1 ? -0.5 : 0.5) * m.split : 0.0));
}

dmft::WeightsMeshFiles files_for(const OneBandLattice& m, const std::filesystem::path& dir, int fine) {
    dmft::WeightsMeshFiles f;
    f.folder = dir;
    f.project = "sc";
    f.natom = f.nsort = 1;
    f.nspin = m.bands.integration.nspin;
    f.is = {1};
    f.lmaxb = {0};
    f.natsort = {1};
    for (int p = 1; p <= fine * fine * fine; ++p) f.kptw.push_back(tetrahedra::testing::fractional(p, fine));
    return f;
}

// The lattice pass of every valence point and slot, the weights-mesh
// energies read first.
void lattice_pass(OneBandLattice& m, const dmft::WeightsMeshFiles& f) {
    auto& c = m.context;
    dmft::set_band_window(c);
    dmft::VUR_ALLOCATE(c, 'A');
    dmft::weights_mesh_energies(c, f);
    dmft::bind_lattice_sums(c);
    dmft::VUR_SCRFTB(c);
    const int nw = c.pass.z.nw;
    for (int k = 1; k <= c.pass.z.nkx; ++k)
        for (int iw = 0; iw <= nw + 1; ++iw) {
            dmft::VUR_FRQSET(c, iw);
            dmft::VUR_GETKVEC(c, k, iw);
            dmft::VUR_GRFBND(c, k, iw, 0, 1);
        }
}

double level(OneBandLattice& m, double target) {
    std::ostringstream log;
    const auto r = tetrahedra::TTR_FINDMU(0.0, target, 100, 1e-11, 0.8,
                                          [&](double x) {
                                              const auto n = dmft::VUR_TTRINT(m.context, x, 0, cplx{}, 1, 0, 0);
                                              return tetrahedra::TrialCount{n.tos, n.dos};
                                          },
                                          log);
    EXPECT_EQ(r.status, tetrahedra::FermiSearchStatus::converged) << log.str();
    return r.ef;
}

// The k-sum of the resolvent weights of slot n: the local Green function
// of the band, the orbital being the band.
cplx local_resolvent(const OneBandLattice& m, int n) {
    cplx g{};
    for (int k = 1; k <= m.pass.z.nkx; ++k) g += m.pass.sums.zttr(1, k, n);
    return g;
}

TEST(WeightsMesh, ThePolesOfAFinerMeshGiveTheFineMeshPassAndConvergeToTheZone) {
    constexpr int coarse = 4;
    double last_error = 1.0;
    for (int fine : {4, 8, 12}) {
        SCOPED_TRACE(fine);
        Folder folder;
        OneBandLattice road(zivazo::hub::SCHEME_IMA, 2, 0.004, coarse);
        road.bands.integration.temp = 0.0;
        dmft::WeightsMeshFiles f = files_for(road, folder.dir, coarse);
        if (fine != coarse) {
            add_weights_mesh(road, fine, 0.01);
            f = files_for(road, folder.dir, fine);
            BandFile file;
            file.points = f.kptw;
            file.value = [&road](const std::array<double, 3>& k, int, int, int) { return cplx(road.energy(k)); };
            file.write(folder.dir / "sc.qup");
            file.zfrq = road.shell.hub.meshes.zfrq;
            file.value = [&road](const std::array<double, 3>& k, int, int, int) { return cplx(road.energy(k), 0.0); };
            // The poles in a series of two files, half of the points each.
            const std::size_t half = f.kptw.size() / 2;
            file.points.assign(f.kptw.begin(), f.kptw.begin() + static_cast<std::ptrdiff_t>(half));
            file.write(folder.dir / "1.pol");
            file.points.assign(f.kptw.begin() + static_cast<std::ptrdiff_t>(half), f.kptw.end());
            file.write(folder.dir / "2.pol");
            f.qup = f.pol = 2;
            f.qupname = "auto";
            f.polname = "1thru2extn:pol";
        }
        lattice_pass(road, f);
        OneBandLattice full(zivazo::hub::SCHEME_IMA, 2, 0.004, fine);
        full.bands.integration.temp = 0.0;
        lattice_pass(full, files_for(full, folder.dir, fine));

        for (double ef : {-0.09, 0.02}) {
            const auto a = dmft::VUR_TTRINT(road.context, ef, 0, cplx{}, 1, 0, 0);
            const auto b = dmft::VUR_TTRINT(full.context, ef, 0, cplx{}, 1, 0, 0);
            EXPECT_NEAR(a.tos, b.tos, 1e-10) << ef;
            EXPECT_NEAR(a.dos, b.dos, 1e-8) << ef;
            for (int n : {0, 2}) EXPECT_NEAR(std::abs(local_resolvent(road, n) - local_resolvent(full, n)), 0.0, 1e-11) << ef << " " << n;
        }
        const double mu = level(road, 0.7);
        EXPECT_NEAR(mu, level(full, 0.7), 1e-9);
        const double error = std::abs(mu - kZoneLevel);
        std::printf("weights mesh %d: level %.10f, off the zone's by %.3e\n", fine, mu, error);
        EXPECT_LT(error, last_error);
        last_error = error;
    }
    EXPECT_LT(last_error, 7e-4);
}

// A two-spin case on a 2-mesh with a 4-mesh of weights: where each number
// of the two files lands, and every refusal of a file that does not belong
// to the run.
struct WeightsMeshReaders : ::testing::Test {
    Folder folder;
    OneBandLattice m{zivazo::hub::SCHEME_IMA, 4, 0.01, 2, 2, 0.06};
    dmft::WeightsMeshFiles f;
    BandFile pol, qup;

    void SetUp() override {
        add_weights_mesh(m, 4, 0.0);
        f = files_for(m, folder.dir, 4);
        qup.points = pol.points = f.kptw;
        qup.nspin = pol.nspin = 2;
        qup.value = [](const std::array<double, 3>& k, int, int s, int) { return cplx(0.1 * k[0] + 0.01 * k[1] + 0.001 * k[2] + s); };
        pol.zfrq = m.shell.hub.meshes.zfrq;
        pol.value = [](const std::array<double, 3>& k, int, int s, int w) {
            return cplx(k[0] - k[2] + 0.5 * s, (w % 2 == 0 ? 1.0 : -1.0) * (0.01 * w + 0.001 * s));
        };
        f.qup = f.pol = 2;
        f.qupname = "q.qup";
        f.polname = "p.pol";
        auto& c = m.context;
        dmft::set_band_window(c);
        dmft::VUR_ALLOCATE(c, 'A');
    }
    engine::testing::Stopped read() {
        qup.write(folder.dir / "q.qup");
        pol.write(folder.dir / "p.pol");
        return engine::testing::run_until_stop([&] { dmft::weights_mesh_energies(m.context, f); });
    }
};

TEST_F(WeightsMeshReaders, EveryEnergyLandsOnItsPointSpinAndSlot) {
    // The files list the points in reverse order.
    std::reverse(qup.points.begin(), qup.points.end());
    std::reverse(pol.points.begin(), pol.points.end());
    const auto r = read();
    ASSERT_FALSE(r.stopped) << r.printed;
    auto& p = m.pass;
    for (int k = 1; k <= 64; ++k)
        for (int s = 1; s <= 2; ++s) {
            const auto x = f.kptw[at(k - 1)];
            EXPECT_DOUBLE_EQ(p.ebandf(s, k), qup.value(x, 1, s, 0).real());
            for (int w = 0; w <= p.z.nw; ++w) {
                const cplx e = p.ebndf(s, k, w);
                EXPECT_DOUBLE_EQ(e.real(), pol.value(x, 1, s, w).real());
                // Poles are stored below the real axis, whatever the file's sign.
                EXPECT_DOUBLE_EQ(e.imag(), -std::abs(pol.value(x, 1, s, w).imag()));
            }
            // The extra slot of the static problem takes the real bands.
            EXPECT_EQ(p.ebndf(s, k, p.z.nw + 1), cplx(qup.value(x, 1, s, 0).real()));
        }
}

TEST_F(WeightsMeshReaders, FilesThatDoNotBelongToTheRunStopIt) {
    struct Case {
        std::string what;
        std::function<void(WeightsMeshReaders&)> change;
        std::string message;
    };
    const std::vector<Case> cases{
        {"missing QUPFILE", [](WeightsMeshReaders& t) { t.f.qupname = "none.qup"; }, "<VUR_GETQUP>:: QUPFILE SHOULD EXIST!"},
        {"QUPFILE of another band count", [](WeightsMeshReaders& t) { t.qup.nband = 2; }, "<VUR_GETQUP>: BAND DATA MISMATCHES"},
        {"QUPFILE point 2e-7 off", [](WeightsMeshReaders& t) { t.qup.points[5][1] += 2e-7; }, "<VUR_GETQUP>: K-POINT NOT FOUND"},
        {"QUPFILE point twice, one missing", [](WeightsMeshReaders& t) { t.qup.points[7] = t.qup.points[8]; },
         "<VUR_GETQUP>: NOT ALL K-POINTS READ"},
        {"POLFILE of one spin", [](WeightsMeshReaders& t) { t.pol.nspin = 1; }, "<VUR_GETPOL>: ATOMIC DATA MISMATCHES"},
        {"POLFILE frequency off the mesh", [](WeightsMeshReaders& t) { t.pol.zfrq[2] += cplx(0.0, 2e-6); },
         "<VUR_GETPOL>: FREQUENCY NOT FOUND"},
        {"POLFILE without the last frequency", [](WeightsMeshReaders& t) { t.pol.zfrq.pop_back(); }, "<VUR_GETPOL>: NOT ALL POLES READ"},
        {"POLFILE one point short", [](WeightsMeshReaders& t) { t.pol.points.pop_back(); }, "<VUR_GETPOL>: # OF K-POINTS READ MISMATCHES"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WeightsMeshReaders& t = *this;
        const BandFile q0 = qup, p0 = pol;
        const dmft::WeightsMeshFiles f0 = f;
        c.change(t);
        const auto r = read();
        EXPECT_TRUE(r.stopped);
        EXPECT_EQ(r.message, c.message) << r.printed;
        qup = q0;
        pol = p0;
        f = f0;
    }
}

TEST_F(WeightsMeshReaders, AFinerWeightsMeshNeedsThePolesOfPolfile) {
    impurity::StepContext local = m.shell.context();
    dmft::SigmaMixer mixer;
    dmft::DmftStep step(m.context, local, mixer);
    for (int pole_file : {0, 2}) {
        step.tasks.pol = pole_file;
        for (bool reads : {true, false}) {
            const auto r = engine::testing::run_until_stop([&] { dmft::refuse_missing(step, reads); });
            EXPECT_EQ(r.stopped, !(reads && pole_file == 2)) << pole_file << " " << reads << ": " << r.printed;
        }
    }
}

// The rational and Gutzwiller schemes take the static quasiparticle bands
// of a finer weights mesh from QUPFILE (no POLFILE).  Without interaction
// (no poles; unit masses) the quasiparticle bands are the band itself, so
// the pass on the coarse mesh with the band of the fine mesh in QUPFILE
// must give the counts and the chemical potential of the pass made on the
// fine mesh, and the band pass's energies of that mesh (shifted here) must
// not enter.
void static_pass(OneBandLattice& m, const dmft::WeightsMeshFiles& f) {
    auto& c = m.context;
    dmft::set_band_window(c);
    dmft::VUR_ALLOCATE(c, 'A');
    dmft::weights_mesh_energies(c, f);
    dmft::bind_lattice_sums(c);
    dmft::VUR_SCRFTB(c);
    const bool rational = c.hub.ctrl.scheme == zivazo::hub::SCHEME_RAT;
    if (!rational) {
        auto& mats = c.hub.mats;
        mats.alam = mats.bemat = mats.ebmat = zivazo::hub::LocalSet(mats.sigma_w.nlm(), 1, 1, 1);
        mats.local[zivazo::hub::BMAS](0, 1, 1, 1) = 1.0;
        c.hub.mesh.eguz = 0.0;
        dmft::VUR_LMTMAS(c);
    }
    for (int k = 1; k <= c.pass.z.nkx; ++k) {
        if (rational) {
            dmft::VUR_FRQSET(c, c.pass.z.nw + 1);
            dmft::VUR_GETKVEC(c, k, 0);
            dmft::VUR_GETKRAT(c, k, 0.0);
        } else {
            dmft::VUR_GETKMAT(c, k, 0);
        }
        dmft::VUR_GRFBND(c, k, 0, 0, 1);
    }
}

TEST(WeightsMesh, StaticSchemesTakeTheQuasiparticleBandsOfAFinerMeshFromQupfile) {
    constexpr int coarse = 4, fine = 8;
    for (int scheme : {zivazo::hub::SCHEME_RAT, zivazo::hub::SCHEME_GUZ}) {
        SCOPED_TRACE(scheme);
        Folder folder;
        OneBandLattice road(scheme, 2, 0.004, coarse);
        road.bands.integration.temp = 0.0;
        add_weights_mesh(road, fine, 0.01);
        dmft::WeightsMeshFiles f = files_for(road, folder.dir, fine);
        BandFile file;
        file.points = f.kptw;
        file.value = [&road](const std::array<double, 3>& k, int, int, int) { return cplx(road.energy(k)); };
        file.write(folder.dir / "sc.qup");
        f.qup = 2;
        f.qupname = "auto";
        static_pass(road, f);
        OneBandLattice full(scheme, 2, 0.004, fine);
        full.bands.integration.temp = 0.0;
        static_pass(full, files_for(full, folder.dir, fine));
        for (double ef : {-0.09, 0.02}) {
            const auto a = dmft::VUR_TTRINT(road.context, ef, 0, cplx{}, 1, 0, 0);
            const auto b = dmft::VUR_TTRINT(full.context, ef, 0, cplx{}, 1, 0, 0);
            EXPECT_NEAR(a.tos, b.tos, 1e-10) << ef;
            EXPECT_NEAR(a.dos, b.dos, 1e-8) << ef;
        }
        EXPECT_NEAR(level(road, 0.7), level(full, 0.7), 1e-9);
        // The coarse mesh alone is further from the zone's level.
        OneBandLattice alone(scheme, 2, 0.004, coarse);
        alone.bands.integration.temp = 0.0;
        static_pass(alone, files_for(alone, folder.dir, coarse));
        EXPECT_LT(std::abs(level(road, 0.7) - kZoneLevel), std::abs(level(alone, 0.7) - kZoneLevel));
    }
}

}  // namespace
