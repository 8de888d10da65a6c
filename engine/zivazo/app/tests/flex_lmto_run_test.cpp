// The flex mode's LMTO pass on converged copper with atomic spheres: the
// pass runs the set-up's file steps, then the band mode's LMTO steps of one
// iteration on the stored density, then the chi step on the LMTO bands.
//
// The check of the chi sums: with the s, p and d shells of the atom all
// correlated, the sum over the shells' orbitals of the vertex between two
// band states is their overlap inside the sphere, which the atomic-sphere
// normalisation of the eigenvectors makes the unit matrix (up to the tails
// of l > 2).  At q = 0 and w = 0 the sum of chi0 over the diagonal channel
// pairs (m1 = m2, m3 = m4) of every shell pair then keeps only the
// intraband term, minus the density of states at the Fermi level that the
// band pass's tetrahedron integration prints (EF,TOS,DOS): a different
// code path from the channel vertices and the pair weights.  The bands at
// the Fermi level keep about 1 % of their norm in the tails of l > 2, which
// the sum counts squared: it lies 2 % short.  At w > 0 the intraband term
// vanishes and so does the sum.  The chi step takes the bands within
// 0.3 Ry of the Fermi level (six of them).

#include "engine_runs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <numbers>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace zivazo_testing;

class FlexLmtoRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = std::make_unique<Folder>("flexlmto");
        copy_example(*folder_, "cu", {{"fulpot = PLW", "fulpot = ASA"}, {"ndiv(:) = 16 16 16", "ndiv(:) = 6 6 6"}});
        EngineRun scf(*folder_, "cu", "cu.ctr");
        ASSERT_EQ(scf.wait(), 0);
        ASSERT_TRUE(converged(scf.out())) << scf.out();
        fs::copy_file(folder_->path("cu.scf"), folder_->path("cu.scs"), fs::copy_options::overwrite_existing);
        folder_->write("cu.ihi", "<FILE=IHIFILE,INPUT=MODERN>\n<SECTION=CTRL>\n nomgchi = 2\n wminchi = 0.0\n"
                                 " wmaxchi = 0.2\n distchi = linear\n bndlow = 0.3\n bndtop = 0.3\n<SECTION=FILE>\n outfile = stdout\n");
        folder_->write("cu.pnt", "<FILE=PNTFILE,INPUT=MODERN>\n<section=ctrl>\nnqdiv(:) = 2 2 2\nnqpnt = 0\n");
    }
    static void TearDownTestSuite() { folder_.reset(); }

    static void write_hub(const std::vector<std::string>& shells) {
        std::string text = "<FILE=HUBFILE,INPUT=MODERN>\n<SECTION=CTRL>\n scheme = lda\n ncrl = " +
                           std::to_string(shells.size()) + "\n";
        for (const std::string& s : shells) text += "<SECTION=CORR>\n cstate = " + s + "\n";
        folder_->write("cu.hub", text);
    }

    // The steps started after the set-up's last one.
    static std::vector<std::string> pass_steps(const std::string& out) {
        std::vector<std::string> started;
        const std::size_t setup_end = out.find("***** MakeUPG  finished");
        if (setup_end == std::string::npos) return started;
        for (std::size_t p = out.find("***** ", setup_end + 1); p != std::string::npos; p = out.find("***** ", p + 1)) {
            const std::string line = out.substr(p, out.find('\n', p) - p);
            if (line.find(" started ") != std::string::npos) {
                std::string name = line.substr(6, 8);
                name.erase(name.find_last_not_of(' ') + 1);
                started.push_back(name);
            }
        }
        return started;
    }

    struct FrequencySum {
        double w = 0.0;
        std::complex<double> sum;
        int count = 0;
    };
    // Per frequency of CHIFILE, the sum of the values whose orbital labels
    // pair as (m, m, m', m').
    static std::vector<FrequencySum> diagonal_sums(const std::string& text) {
        std::istringstream in(text);
        std::vector<FrequencySum> sums;
        for (std::string line; std::getline(in, line);) {
            if (line.find("! Frequency") != std::string::npos) {
                sums.push_back({});
                std::istringstream(line) >> sums.back().w;
                continue;
            }
            const std::size_t bang = line.find('!');
            if (sums.empty() || line.rfind(" (", 0) != 0 || bang == std::string::npos || line.size() < bang + 1 + 43)
                continue;
            const std::string labels = line.substr(bang + 1);
            auto label = [&](int i) { return labels.substr(static_cast<std::size_t>(11 * i), 10); };
            if (label(0) != label(1) || label(2) != label(3)) continue;
            char c;
            double re = 0.0, im = 0.0;
            std::istringstream(line) >> c >> re >> c >> im;
            sums.back().sum += std::complex<double>(re, im);
            ++sums.back().count;
        }
        return sums;
    }

    static inline std::unique_ptr<Folder> folder_;
};

TEST_F(FlexLmtoRun, ChiAtZeroQSummedOverTheWholeBasisIsTheIntrabandTerm) {
    write_hub({"Cu@1::4s", "Cu@1::4p", "Cu@1::3d"});
    folder_->write("chi.ctr", "cu\nini+str+scs+hub+ihi+pnt\ngetchi+1to1from3 flex:\n");
    EngineRun run(*folder_, "cu", "chi.ctr");
    ASSERT_EQ(run.wait(), 0) << run.out();
    const std::string out = run.out();
    EXPECT_EQ(pass_steps(out), (std::vector<std::string>{"SetChi", "SetLoc", "Strmsh", "Scrcon", "FullPOT", "Bands",
                                                          "DMFT", "LmtChi", "FLEX"}))
        << out;
    // One pass on the stored density: no iteration heading.
    EXPECT_EQ(out.find("ITERATION"), std::string::npos) << out;
    EXPECT_NE(out.find(" Stopped"), std::string::npos) << out;
    const double dos = last_number_after(out, " EF,TOS,DOS==", 2);
    ASSERT_GT(dos, 1.0) << out;

    const std::string chi = read_file(folder_->path("chi1"));
    const std::vector<FrequencySum> sums = diagonal_sums(chi);
    ASSERT_EQ(sums.size(), 3u) << chi;
    for (std::size_t j = 0; j < sums.size(); ++j) {
        const FrequencySum& f = sums[j];
        SCOPED_TRACE("w = " + std::to_string(f.w));
        EXPECT_NEAR(f.w, 0.1 * static_cast<double>(j), 1e-6);
        // (1 + 3 + 5)^2 diagonal pairs.
        EXPECT_EQ(f.count, 81);
        EXPECT_NEAR(f.sum.imag(), 0.0, 1e-3 * dos);
        if (j == 0)
            EXPECT_NEAR(-f.sum.real(), dos, 0.03 * dos) << chi;
        else
            EXPECT_NEAR(f.sum.real(), 0.0, 0.005 * dos);
    }
}

// The FLEX chain on the LMTO bands of copper (getchi, setint, sigmaq) on a
// 4 x 4 x 4 mesh, the q-mesh the band mesh itself, with the d shell
// correlated.  Without an interaction (F0 = 0) W and so the self-energy
// vanish identically; with F0 = 0.2 Ry the imaginary part of the diagonal
// has the sign of the retarded self-energy below the Fermi level (and the
// file's opposite sign above it) and nearly vanishes at the Fermi level.
class FlexLmtoChain : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = std::make_unique<Folder>("flexlmto_chain");
        copy_example(*folder_, "cu", {{"fulpot = PLW", "fulpot = ASA"}, {"ndiv(:) = 16 16 16", "ndiv(:) = 4 4 4"}});
        EngineRun scf(*folder_, "cu", "cu.ctr");
        ASSERT_EQ(scf.wait(), 0);
        fs::copy_file(folder_->path("cu.scf"), folder_->path("cu.scs"), fs::copy_options::overwrite_existing);
        folder_->write("cu.ihi", "<FILE=IHIFILE,INPUT=MODERN>\n<SECTION=CTRL>\n nomgchi = 2\n wminchi = -0.2\n"
                                 " wmaxchi = 0.2\n distchi = linear\n nomgflx = 2\n wminflx = -0.2\n wmaxflx = 0.2\n"
                                 " distflx = linear\n bndlow = 0.3\n bndtop = 0.3\n<SECTION=FILE>\n outfile = stdout\n");
        folder_->write("cu.pnt", "<FILE=PNTFILE,INPUT=MODERN>\n<section=ctrl>\nnqdiv(:) = 4 4 4\nnqpnt = 0\n");
        hub(0.2);
        run_key("getchi+1to8from8");
    }
    static void TearDownTestSuite() { folder_.reset(); }

    static void hub(double f0) {
        folder_->write("cu.hub", "<FILE=HUBFILE,INPUT=MODERN>\n<SECTION=CTRL>\n scheme = lda\n ncrl = 1\n"
                                 "<SECTION=CORR>\n cstate = Cu@1::3d\n f0 = " + std::to_string(f0) + "\n");
    }
    static std::string run_key(const std::string& key) {
        folder_->write("run.ctr", "cu\nini+str+scs+hub+ihi+pnt\n" + key + " flex:\n");
        EngineRun run(*folder_, "cu", "run.ctr");
        EXPECT_EQ(run.wait(), 0) << key << "\n" << run.out();
        return run.out();
    }

    struct Block {
        bool imaginary = false;
        std::vector<std::vector<double>> rows;
    };
    // The 5 x 5 blocks of SIGFILE, real and imaginary, in file order.
    static std::vector<Block> blocks(const std::string& text) {
        std::istringstream in(text);
        std::vector<Block> out;
        for (std::string line; std::getline(in, line);) {
            if (line.find("REAL,") != std::string::npos || line.find("IMAG,") != std::string::npos) {
                out.push_back({line.find("IMAG,") != std::string::npos, {}});
                continue;
            }
            if (out.empty() || out.back().rows.size() == 5 || line.find('!') == std::string::npos) continue;
            std::istringstream l(line.substr(0, line.find('!')));
            std::vector<double> row;
            for (double x; l >> x;) row.push_back(x);
            if (row.size() == 5) out.back().rows.push_back(row);
        }
        return out;
    }

    static inline std::unique_ptr<Folder> folder_;
};

TEST_F(FlexLmtoChain, SelfEnergyVanishesWithoutInteractionAndIsAbsorptiveOnBothSidesWithIt) {
    struct Case {
        double f0;
        bool zero;
    };
    for (const Case c : {Case{0.0, true}, Case{0.2, false}}) {
        SCOPED_TRACE("f0 = " + std::to_string(c.f0));
        hub(c.f0);
        // The runs refuse to overwrite their files.
        for (const std::string& name : folder_->entries())
            if (name.rfind("int", 0) == 0 || name == "sig1" || name == "pai1") fs::remove(folder_->path(name));
        run_key("setint+1to8from8");
        const std::string out = run_key("sigmaq+1to1from8");
        // At run level 2 the FLEX step ends the run once it has done its task.
        EXPECT_NE(out.find(" No SCF loop"), std::string::npos) << out;
        const std::vector<Block> b = blocks(read_file(folder_->path("sig1")));
        // Real and imaginary parts at w = -0.2, 0 and 0.2 Ry.
        ASSERT_EQ(b.size(), 6u);
        double largest = 0.0;
        for (const Block& k : b) {
            ASSERT_EQ(k.rows.size(), 5u);
            for (const auto& row : k.rows)
                for (double x : row) largest = std::max(largest, std::abs(x));
        }
        if (c.zero) {
            EXPECT_EQ(largest, 0.0);
            continue;
        }
        EXPECT_GT(largest, 1e-3);
        // The file holds the retarded Im Sigma of the time-ordered sum:
        // negative on the diagonal below and above E_F, and at E_F (no
        // states between E_F and E_F + w) almost nothing: on the 4^3 mesh
        // below 2 % of the mean of the two sides (measured 0.3 to 1.1 %).
        const Block &below = b[1], &at_ef = b[3], &above = b[5];
        ASSERT_TRUE(below.imaginary && at_ef.imaginary && above.imaginary);
        for (std::size_t m = 0; m < 5; ++m) {
            SCOPED_TRACE("m = " + std::to_string(static_cast<int>(m) - 2));
            EXPECT_LT(below.rows[m][m], 0.0);
            EXPECT_LT(above.rows[m][m], 0.0);
            EXPECT_LT(std::abs(at_ef.rows[m][m]), 0.02 * (-below.rows[m][m] - above.rows[m][m]) / 2.0);
        }
        EXPECT_TRUE(fs::exists(folder_->path("pai1")));
    }
}

}  // namespace

namespace {

// getjey on the LMTO bands of ferromagnetic bcc iron (atomic spheres, the
// d shell as the exchange site) on a 6 x 6 x 6 mesh, at q index 0 (q = 0)
// and two points of one star, (1/6, 1/6, 1/3) and (-1/3, 1/6, -1/6) in
// units of 2 pi / a.  The exchange sum of the "lsd" kind is the transverse
// correlation of the torque T = i[S, V_mag] of the sphere's spin-dependent
// potential.  Its q = 0 value obeys the torque sum rule K(0) = (1/2) int
// (V_up - V_dn) m: the field times the moment, about -Delta m / 2 with the
// exchange splitting Delta of iron's d band (about 2 eV) and m = 2.15: the
// check takes Delta between 1.6 and 2.7 eV from K(0) / m (a sum that kept
// only the aspherical part of the field, or lost the spin-flip vertices, is
// orders of magnitude off).  The collinear moment leaves xx = yy real and
// no zz (xy, nothing but for the asymmetry of the tetrahedra between the
// two spin orders: under 1e-3 of xx on this mesh); the ferromagnet is
// stable, K(q) above K(0), and the two points of the star agree but for
// the tetrahedra's orientation in the mesh (measured: 0.4 % of K(q) -
// K(0)); scheme lda has no local field, so the spin and orbital kinds are
// zero.
class FlexLmtoExchange : public ::testing::Test {
protected:
    static std::vector<std::complex<double>> block(const std::string& text, const std::string& section,
                                                   const std::string& tag) {
        std::vector<std::complex<double>> out;
        const std::size_t at = text.find(section);
        if (at == std::string::npos) return out;
        std::istringstream in(text.substr(at));
        for (std::string line; std::getline(in, line);) {
            if (line.size() < tag.size() || line.compare(line.size() - tag.size(), tag.size(), tag) != 0) continue;
            std::getline(in, line);
            for (int row = 0; row < 3 && std::getline(in, line); ++row) {
                std::istringstream l(line);
                for (int col = 0; col < 3; ++col) {
                    char c;
                    double re = 0.0, im = 0.0;
                    l >> c >> re >> c >> im >> c;
                    out.emplace_back(re, im);
                }
            }
            break;
        }
        return out;
    }
};

TEST_F(FlexLmtoExchange, GetjeyGivesTheTorqueSumOfIronsExchangeField) {
    Folder folder("flexlmto_jey");
    copy_example(folder, "fe", {{"ndiv(:) = 20 20 20", "ndiv(:) = 6 6 6"}});
    EngineRun scf(folder, "fe", "fe.ctr");
    ASSERT_EQ(scf.wait(), 0);
    ASSERT_TRUE(converged(scf.out())) << scf.out();
    fs::copy_file(folder.path("fe.scf"), folder.path("fe.scs"), fs::copy_options::overwrite_existing);
    folder.write("fe.hub", "<FILE=HUBFILE,INPUT=MODERN>\n<SECTION=CTRL>\n scheme = lda\n ncrl = 1\n"
                           "<SECTION=CORR>\n cstate = Fe@1::3d\n");
    folder.write("fe.ihi", "<FILE=IHIFILE,INPUT=MODERN>\n<SECTION=CTRL>\n nomgchi = 0\n wminchi = 0.0\n"
                           " wmaxchi = 0.0\n distchi = linear\n bndlow = 1.0\n bndtop = 1.0\n<SECTION=FILE>\n outfile = stdout\n");
    folder.write("fe.pnt", "<FILE=PNTFILE,INPUT=MODERN>\n<SECTION=CTRL>\n nqdiv(:) =1 1 1\n nqpnt =2\n<SECTION=QPNT>\n"
                           " iqpnt=1 ; qpnt(:)= 0.1666666666666667 0.1666666666666667 0.3333333333333333\n"
                           " iqpnt=2 ; qpnt(:)= -0.3333333333333333 0.1666666666666667 -0.1666666666666667\n");
    folder.write("jey.ctr", "fe\nini+str+scs+hub+ihi+pnt\ngetjey+0to2from2 flex:\n");
    EngineRun run(folder, "fe", "jey.ctr");
    ASSERT_EQ(run.wait(), 0) << run.out();
    const std::string out = run.out();
    EXPECT_NE(out.find("***** LmtChi   finished"), std::string::npos) << out;
    double k0 = 0.0;
    std::vector<double> star;
    for (int iq = 0; iq <= 2; ++iq) {
        SCOPED_TRACE("q index " + std::to_string(iq));
        const std::string text = read_file(folder.path("jey" + std::to_string(iq)));
        EXPECT_EQ(text.find("<SECTION=JNOT>") != std::string::npos, iq == 1);
        const auto K = block(text, "<SECTION=JMAT>", "!lsd-lsd");
        ASSERT_EQ(K.size(), 9u) << text;
        EXPECT_EQ(K[0], K[4]);
        EXPECT_EQ(K[0].imag(), 0.0);
        EXPECT_EQ(K[8], std::complex<double>{});
        EXPECT_LT(std::abs(K[1]), 1e-3 * std::abs(K[0]));
        for (const char* tag : {"!spn-spn", "!orb-orb"}) {
            const auto Z = block(text, "<SECTION=JMAT>", tag);
            ASSERT_EQ(Z.size(), 9u);
            for (const auto& z : Z) EXPECT_EQ(z, std::complex<double>{}) << tag;
        }
        if (iq == 0) {
            k0 = K[0].real();
            const double ry = 13.605693, m = 2.15;
            EXPECT_GT(-2.0 * k0 / m * ry, 1.6) << text;
            EXPECT_LT(-2.0 * k0 / m * ry, 2.7) << text;
        } else {
            EXPECT_GT(K[0].real(), k0);
            star.push_back(K[0].real());
        }
    }
    ASSERT_EQ(star.size(), 2u);
    EXPECT_LT(std::abs(star[0] - star[1]), 0.02 * (star[0] - k0));
}

// The spherical component of a one-atom POTFILE or SCFFILE: the radial mesh
// and the spin-up and spin-down blocks of the component (the files hold it
// times sqrt(4 pi)).  After the line of the mesh's top index and two flags
// come the mesh's points, then per spin a line with the component's count
// and its complex values, two to a line.
struct SphericalBlocks {
    std::vector<double> r, up, dn;
};

bool all_digits(const std::string& w) {
    return !w.empty() && std::all_of(w.begin(), w.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

SphericalBlocks spherical_blocks(const std::string& text) {
    SphericalBlocks b;
    std::istringstream in(text);
    std::string line;
    int top = -1;
    while (top < 0 && std::getline(in, line)) {
        std::istringstream l(line);
        std::string a, c, d, e;
        if ((l >> a >> c >> d) && !(l >> e) && all_digits(a) && all_digits(c) && all_digits(d)) top = std::stoi(a);
    }
    std::vector<double> values;
    while (std::getline(in, line)) {
        if (line.find('(') != std::string::npos) {
            for (std::size_t at = line.find('('); at != std::string::npos; at = line.find('(', at + 1))
                values.push_back(std::stod(line.substr(at + 1)));
            continue;
        }
        std::istringstream l(line);
        std::vector<std::string> t;
        for (std::string w; l >> w;) t.push_back(w);
        if (t.size() == 1 && all_digits(t[0])) continue;
        if (!values.empty()) break;
        for (const auto& w : t) b.r.push_back(std::stod(w));
    }
    const std::size_t n = b.r.size();
    EXPECT_EQ(static_cast<int>(n), top + 1);
    EXPECT_EQ(values.size(), 2 * n);
    if (values.size() == 2 * n) {
        b.up.assign(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(n));
        b.dn.assign(values.begin() + static_cast<std::ptrdiff_t>(n), values.end());
    }
    return b;
}

double radial_integral(const std::vector<double>& r, const std::vector<double>& f) {
    double s = 0.0;
    for (std::size_t i = 1; i < r.size() && i < f.size(); ++i) s += 0.5 * (f[i] + f[i - 1]) * (r[i] - r[i - 1]);
    return s;
}

// The q = 0 sum of the exchange task is the torque sum rule: a rigid
// rotation of the exchange field changes no band energy, so K(0) =
// <[S_x, [S_x, V_mag]]> = int B(r) m(r) d3r with B = (V_up - V_dn) / 2 and
// the magnetisation density m.  The sum rule is evaluated here from the
// self-consistent run's sphere potential (POTFILE) and density (SCFFILE),
// which never pass through the band pairs, their tetrahedron weights or the
// spin-flip vertices: iron of examples/fe-exchange (spherical sphere
// potential, its core in the spin-averaged potential) on a 6 x 6 x 6 mesh.
// Measured -0.19611 Ry against -0.20029 Ry (2.1 % short; 1.8 % on
// 18 x 18 x 18 and 20 x 20 x 20 points: the spin-dependent radial functions
// of the band basis are not closed under the rotation).  A vertex off by 4 %
// either way (K goes with its square) fails the 5 %; the window of the
// exchange splitting in the test above lets K be 25 % off.
TEST_F(FlexLmtoExchange, TheZeroWavevectorSumIsTheFieldTimesTheMagnetisation) {
    Folder folder("flexlmto_jey_rule");
    const fs::path example = fs::path(SORVANE_EXAMPLES_DIR) / "fe-exchange";
    folder.write("fe.ini", edited(read_file(example / "fe.ini"), {{"ndiv(:) = 18 18 18", "ndiv(:) = 6 6 6"}}));
    copy_example_files(folder, "fe-exchange", {"fe.str", "fe.hub", "fe.ihi", "fe-scf.ctr"});
    folder.write("fe.pnt", "<FILE=PNTFILE,INPUT=MODERN>\n<SECTION=CTRL>\n nqdiv(:) = 2 2 2\n nqpnt = 0\n");
    EngineRun scf(folder, "fe", "fe-scf.ctr");
    ASSERT_EQ(scf.wait(), 0);
    ASSERT_TRUE(converged(scf.out())) << scf.out();
    fs::copy_file(folder.path("fe.scf"), folder.path("fe.scs"), fs::copy_options::overwrite_existing);
    folder.write("jey.ctr", "fe\nini+str+scs+hub+ihi+pnt\ngetjey+1to1from3 flex:\n");
    EngineRun run(folder, "fe", "jey.ctr");
    ASSERT_EQ(run.wait(), 0) << run.out();
    const auto K = block(read_file(folder.path("jey1")), "<SECTION=JMAT>", "!lsd-lsd");
    ASSERT_EQ(K.size(), 9u);
    const SphericalBlocks v = spherical_blocks(read_file(folder.path("fe.pot")));
    const SphericalBlocks n = spherical_blocks(read_file(folder.path("fe.scf")));
    ASSERT_EQ(v.r, n.r);
    ASSERT_EQ(v.up.size(), v.r.size());
    ASSERT_EQ(n.up.size(), n.r.size());
    std::vector<double> charge(n.r.size()), field(n.r.size());
    for (std::size_t i = 0; i < n.r.size(); ++i) {
        const double r2 = n.r[i] * n.r[i];
        charge[i] = (n.up[i] + n.dn[i]) * r2;
        field[i] = 0.5 * (v.up[i] - v.dn[i]) * (n.up[i] - n.dn[i]) * r2;
    }
    // The parse itself: the sphere holds the atom's 26 electrons.
    EXPECT_NEAR(radial_integral(n.r, charge) * std::sqrt(4.0 * std::numbers::pi), 26.0, 0.01);
    const double rule = radial_integral(n.r, field);
    EXPECT_LT(rule, -0.15);
    EXPECT_NEAR(K[0].real(), rule, 0.05 * std::abs(rule)) << "K(0) " << K[0].real() << " sum rule " << rule;
}

// The LMTO pass under the DMFT schemes, on copper's stored density (atomic
// spheres, 4 x 4 x 4, T = 0.002) with the 3d shell correlated: the chi
// files of the whole q list, their interaction (f0 = 0.2) and the FLEX step
// at the first point under the static scheme lda are the reference.  The
// chi and FLEX steps read the band pass the DMFT step leaves kept, and take
// the level, the Fermi-surface sums and the moment factors from the DMFT
// step's lattice Green function on IHIFILE's Sigma mesh.
class FlexLmtoDmft : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        lda_ = std::make_unique<Folder>("flexlmto_dmft_lda");
        copy_example(*lda_, "cu",
                     {{"fulpot = PLW", "fulpot = ASA"}, {"ndiv(:) = 16 16 16", "ndiv(:) = 4 4 4"}, {"bzint = Ttrs", "bzint = Ttrs\ntemp = 0.002"}});
        {
            EngineRun scf(*lda_, "cu", "cu.ctr");
            ASSERT_EQ(scf.wait(), 0) << scf.out();
        }
        fs::copy_file(lda_->path("cu.scf"), lda_->path("cu.scs"), fs::copy_options::overwrite_existing);
        lda_->write("cu.ihi", "<FILE=IHIFILE,INPUT=MODERN>\n<SECTION=CTRL>\n nomgchi = 2\n wminchi = -0.2\n wmaxchi = 0.2\n"
                              " distchi = linear\n nomgflx = 2\n wminflx = -0.2\n wmaxflx = 0.2\n distflx = linear\n"
                              " bndlow = 0.3\n bndtop = 0.3\n<SECTION=FILE>\n outfile = stdout\n");
        lda_->write("cu.pnt", "<FILE=PNTFILE,INPUT=MODERN>\n<section=ctrl>\nnqdiv(:) = 4 4 4\nnqpnt = 0\n");
        lda_->write("cu.hub", "<FILE=HUBFILE,INPUT=MODERN>\n<SECTION=CTRL>\n scheme = lda\n ncrl = 1\n"
                              "<SECTION=CORR>\n cstate = Cu@1::3d\n f0 = 0.2\n");
        lda_chi_ = run_key(*lda_, "getchi+1to8from8");
        run_key(*lda_, "setint+1to8from8");
        run_key(*lda_, "sigmaq+1to1from8");
        // A point at the Fermi surface, whose moment factors give pairing sums.
        run_key(*lda_, "sigmaq+5to5from8");
    }
    static void TearDownTestSuite() { lda_.reset(); }

    static std::string run_key(const Folder& folder, const std::string& key) {
        folder.write("run.ctr", "cu\nini+str+scs+hub+ihi+pnt\n" + key + " flex:\n");
        EngineRun run(folder, "cu", "run.ctr");
        EXPECT_EQ(run.wait(), 0) << key << "\n" << run.out();
        return run.out();
    }
    // The reference run's settings and stored density, with `ini_edits` of
    // its INIFILE, and its interaction of every point.
    static void copy_inputs(const Folder& to, const Edits& ini_edits = {}) {
        to.write("cu.ini", edited(read_file(lda_->path("cu.ini")), ini_edits));
        for (const char* name : {"cu.str", "cu.scs", "cu.ihi", "cu.pnt"}) to.write(name, read_file(lda_->path(name)));
        for (int q = 1; q <= 8; ++q) to.write("int" + std::to_string(q), read_file(lda_->path("int" + std::to_string(q))));
    }
    // The band pass's Fermi level of the stored density, as SCFFILE's last
    // line holds it, written to full precision.
    static std::string stored_level() {
        std::istringstream in(read_file(lda_->path("cu.scs")));
        std::string line, last;
        while (std::getline(in, line))
            if (line.find_first_not_of(' ') != std::string::npos) last = line;
        double level = 0.0;
        std::istringstream(last) >> level;
        std::ostringstream text;
        text.precision(17);
        text << level;
        return text.str();
    }
    // Every real number of a file, in order.
    static std::vector<double> numbers(const fs::path& path) {
        std::vector<double> v;
        std::istringstream in(read_file(path));
        for (std::string word; in >> word;) {
            for (char& ch : word)
                if (ch == '(' || ch == ')' || ch == ',') ch = ' ';
            std::istringstream w(word);
            for (std::string item; w >> item;)
                if (item.find('.') != std::string::npos) {
                    char* end = nullptr;
                    const double x = std::strtod(item.c_str(), &end);
                    if (end && *end == '\0') v.push_back(x);
                }
        }
        return v;
    }
    // The files `names` of `folder` are the reference's within `tolerance`
    // of the largest value of each.
    static void expect_reference_files(const Folder& folder, const std::vector<std::string>& names, double tolerance) {
        for (const std::string& name : names) {
            SCOPED_TRACE(name);
            const std::vector<double> a = numbers(lda_->path(name)), b = numbers(folder.path(name));
            ASSERT_EQ(a.size(), b.size());
            ASSERT_GT(a.size(), 10u);
            double largest = 0.0;
            for (double x : a) largest = std::max(largest, std::abs(x));
            for (std::size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(b[i], a[i], tolerance * largest) << i;
        }
    }
    static std::vector<std::string> chi_files() {
        std::vector<std::string> files;
        for (int q = 1; q <= 8; ++q) files.push_back("chi" + std::to_string(q));
        return files;
    }

    // The diagonal 5 x 5 matrix c, one row a line.
    static std::string diagonal(double c) {
        std::ostringstream text;
        for (int i = 0; i < 5; ++i) {
            for (int j = 0; j < 5; ++j) text << ' ' << (i == j ? c : 0.0);
            text << '\n';
        }
        return text.str();
    }
    // The static scheme lda+c with the constrained potential c on the 3d
    // shell.
    static std::string constrained_hub(double c) {
        return "<FILE=HUBFILE,INPUT=MODERN>\n<SECTION=CTRL>\n scheme = lda+c\n ncrl = 1\n<SECTION=CORR>\n"
               " cstate = Cu@1::3d\n f0 = 0.0\n<SECTION=VCNS>\n cState=Cu@1::3d\n! REAL,Up-Up\n" +
               diagonal(c) + "! IMAG,Up-Up\n" + diagonal(0.0);
    }
    // The local projection on the partial wave alone, which the DMFT step's
    // self-energy takes.
    static inline const Edits kPartialWaveProjection = {{"radpot = RelaxP", "radpot = RelaxP\nlocpro = Phis"}};

    static inline std::unique_ptr<Folder> lda_;
    static inline std::string lda_chi_;
};

// Under the Matsubara scheme without interaction (Hubbard-I, f0 = 0 on the
// 3d shell) the DMFT step's lattice Green function is the band pass's, so
// the level its count finds (tolerance 1e-5 on the count, DOS 6.7
// states/Ry) is the band pass's Fermi level within 1e-5 Ry, and the chi
// files, the self-energy and the pairing file of the same interaction are
// those of the static scheme within what that level shift moves them (3e-7
// of the largest value found; 2e-6 allowed).
TEST_F(FlexLmtoDmft, WithoutInteractionTheMatsubaraSchemeGivesTheFilesOfTheStaticScheme) {
    Folder ima("flexlmto_dmft_ima");
    copy_inputs(ima);
    ima.write("cu.hub", "<FILE=HUBFILE,INPUT=MODERN>\n<SECTION=CTRL>\n scheme = ima-dmft\n ncrl = 1\n"
                        "<SECTION=MESH>\n nmsb = 20\n temp = 0.002\n kfrm = find\n<SECTION=ITER>\n ndit = 1\n"
                        "<SECTION=CORR>\n cstate = Cu@1::3d\n solver = sunhub1\n f0 = 0.0\n implev = sunlev\n"
                        " sigmai = sunnimp\n");
    const std::string ima_chi = run_key(ima, "getchi+1to8from8");
    EXPECT_NE(ima_chi.find(" Dmft Iteration   1"), std::string::npos) << ima_chi;
    EXPECT_NEAR(last_number_after(ima_chi, " EF,TOS,DOS=="), last_number_after(lda_chi_, " EF,TOS,DOS=="), 1e-5);
    run_key(ima, "sigmaq+1to1from8");
    std::vector<std::string> files = chi_files();
    files.insert(files.begin(), {"sig1", "pai1"});
    expect_reference_files(ima, files, 2e-6);
}

// The real-axis scheme at the band pass's level (kfrm keep; its count on
// the Sigma mesh -0.2 .. 0.2 Ry holds only the states on the mesh, so a
// search would stop) and the Gutzwiller scheme (R = 1 and no level shift at
// U = 0; its own search to 1e-5 electrons, which at DOS 6.7 is some 1e-6 Ry)
// without interaction: the lattice Green function is the band pass's, and
// the chi files, the self-energy and the pairing file are those of the
// static scheme (measured: within the files' last digit, 1e-7 of the
// largest value; 2e-6 allowed).
TEST_F(FlexLmtoDmft, WithoutInteractionTheRealAxisAndGutzwillerSchemesGiveTheFilesOfTheStaticScheme) {
    struct Scheme {
        const char* word;
        std::string lines;  // the mesh and shell lines of HUBFILE
        bool guzfile;
    };
    const Scheme schemes[] = {
        {"rea-dmft",
         "<SECTION=MESH>\n temp = 0.002\n chem = " + stored_level() +
             "\n kfrm = keep\n<SECTION=ITER>\n ndit = 1\n<SECTION=CORR>\n cstate = Cu@1::3d\n solver = sunhub1\n"
             " f0 = 0.0\n implev = sunlev\n sigmai = sunnimp\n",
         false},
        {"guz-dmft",
         "<SECTION=MESH>\n temp = 0.002\n kfrm = find\n<SECTION=ITER>\n ndit = 1\n<SECTION=CORR>\n cstate = Cu@1::3d\n"
         " solver = guz_sun\n f0 = 0.0\n dcount = u(ns-a)\n aconst = 0.5\n kstates(:) = 1 1 1 1 1 1 1 1 1 1\n"
         " <SUBSECTION=INFO>\n guzfile=cu.guz\n",
         true},
    };
    for (const Scheme& s : schemes) {
        SCOPED_TRACE(s.word);
        Folder dmft(std::string("flexlmto_dmft_") + s.word);
        copy_inputs(dmft);
        dmft.write("cu.hub",
                   std::string("<FILE=HUBFILE,INPUT=MODERN>\n<SECTION=CTRL>\n scheme = ") + s.word + "\n ncrl = 1\n" + s.lines);
        if (s.guzfile) dmft.write("cu.guz", "200\n4\n0\n10\n0\n10\n1e-12\n0.5\n1e-5\n0\n0\n0\n0\n0\n");
        const std::string chi = run_key(dmft, "getchi+1to8from8");
        EXPECT_NE(chi.find(" Dmft Iteration   1"), std::string::npos) << chi;
        run_key(dmft, "sigmaq+1to1from8");
        std::vector<std::string> files = chi_files();
        files.insert(files.begin(), {"sig1", "pai1"});
        expect_reference_files(dmft, files, 2e-6);
    }
}

// A constant real self-energy c on the 3d shell adds c times the shell's
// projector to the band Hamiltonian, as the constrained potential VCNS = c
// of the static scheme lda+c does in the band problem itself.  With the
// local projection on the partial wave alone (INIFILE locpro = Phis, the
// projection the DMFT step's self-energy takes) the two are one
// Hamiltonian: the real-axis scheme's lattice Green function with a SIGR
// table of Sigma = c at lda+c's Fermi level must give the density of
// states, the velocity averages and the harmonics norms of lda+c's band
// pass at that level, which the FLEX step writes to PAIFILE (measured:
// within the file's seven digits; 2e-6 relative allowed).  The shift c =
// +-0.1 Ry moves them by 5 % to 25 % from the lda values, and lda+c's level
// by 0.05 Ry.
TEST_F(FlexLmtoDmft, AConstantRealSelfEnergyOfTheShellActsAsTheConstrainedPotentialOfTheShell) {
    const std::vector<double> lda = pairing_normalisers(lda_->path("pai1"));
    ASSERT_EQ(lda.size(), 6u);
    for (const double c : {0.1, -0.1}) {
        SCOPED_TRACE("c = " + std::to_string(c));
        Folder constrained("flexlmto_dmft_ldac"), real_axis("flexlmto_dmft_reac");
        copy_inputs(constrained, kPartialWaveProjection);
        copy_inputs(real_axis, kPartialWaveProjection);
        constrained.write("cu.hub", constrained_hub(c));
        const std::string out = run_key(constrained, "sigmaq+1to1from8");
        const double level = last_number_after(out, " EF,TOS,DOS==");
        EXPECT_GT(std::abs(level - last_number_after(lda_chi_, " EF,TOS,DOS==")), 0.03);
        std::ostringstream chem;
        chem.precision(10);
        chem << level;
        std::string hub = "<FILE=HUBFILE,INPUT=MODERN>\n<SECTION=CTRL>\n scheme = rea-dmft\n ncrl = 1\n<SECTION=MESH>\n"
                          " temp = 0.002\n chem = " + chem.str() + "\n kfrm = keep\n<SECTION=ITER>\n ndit = 1\n"
                          "<SECTION=CORR>\n cstate = Cu@1::3d\n solver = sunhub1\n f0 = 0.0\n implev = sunlev\n"
                          " sigmai = sunnimp\n<SECTION=SIGR>\n nMsi = 1\n";
        for (const char* w : {"0 ; wOmg = -2.0", "1 ; wOmg = 2.0"})
            hub += std::string(" cState=Cu@1::3d ; iOmg = ") + w + "\n! REAL,Up-Up\n" + diagonal(c) + "! IMAG,Up-Up\n" +
                   diagonal(0.0);
        real_axis.write("cu.hub", hub);
        run_key(real_axis, "sigmaq+1to1from8");
        const std::vector<double> expected = pairing_normalisers(constrained.path("pai1"));
        const std::vector<double> found = pairing_normalisers(real_axis.path("pai1"));
        ASSERT_EQ(expected.size(), 6u);
        ASSERT_EQ(found.size(), 6u);
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_NEAR(found[i], expected[i], 2e-6 * std::abs(expected[i])) << i;
            EXPECT_GT(std::abs(expected[i] - lda[i]), 0.04 * lda[i]) << i;
        }
    }
}

// The rational scheme's DMFT step on the LMTO bands: one pole per d
// orbital, Sigma(z) = v^2 / (z - e_p) (HUBFILE section srat with unit
// overlap and no constant part), joined to the window problem as five pole
// states; the impurity solver is off (solver none), so the step keeps it.
// - Without residues (v = 0, the pole states 100 Ry above the level, empty;
//   within the bands' range they would take band indices of the assembled
//   spectrum where they cross them, which the tetrahedra interpolate) the
//   lattice Green function is the band pass's: at the band pass's level
//   the chi files are the static scheme's (2e-6 of the largest value), and
//   the count of the extended spectrum (tolerance 1e-5, DOS 6.7) finds the
//   band pass's Fermi level within 1e-5 Ry (measured 5e-7).
// - With v^2 = 0.1 e_p the self-energy at the level is -0.1 Ry, and varies
//   across the occupied band by 0.1 (E - mu) / e_p; the quasiparticle poles
//   carry the weight 1 - v^2 / e_p^2.  Both corrections go as 1 / e_p, so
//   the level found at e_p = 100 and 1000 Ry lies 1 / e_p from its static
//   limit (measured: the two distances agree within 0.7 %; 2 % allowed), and
//   that limit, extrapolated from the two, is the level of the constrained
//   potential -0.1 Ry of lda+c with the same projection (measured 1.1e-6
//   Ry; 1e-5 allowed), 0.035 Ry from the lda level.
// Without residues the FLEX step too gives the static scheme's self-energy
// and pairing file (2e-6 of the largest value) at a point of the Fermi
// surface, whose moment factors make the pairing sums: the factors of the
// extended spectrum reach the band rows through the band shares of the
// window states, the pole states' own parts left out; so they do with the
// poles inside the window bands, close to the level.
TEST_F(FlexLmtoDmft, TheRationalSchemeWithoutResiduesIsTheStaticSchemeAndItsFarPoleActsAsItsValueAtTheLevel) {
    auto rational_hub = [](double v, double ep, const std::string& chem, const char* kfrm) {
        return d_shell_pole_hub("Cu@1::3d", v, ep, chem, kfrm);
    };
    const double lda_level = last_number_after(lda_chi_, " EF,TOS,DOS==");
    {
        Folder rat("flexlmto_dmft_rat");
        copy_inputs(rat);
        rat.write("cu.hub", rational_hub(0.0, 100.0, stored_level(), "keep"));
        const std::string chi = run_key(rat, "getchi+1to8from8");
        EXPECT_NE(chi.find(" Dmft Iteration   1"), std::string::npos) << chi;
        expect_reference_files(rat, chi_files(), 2e-6);

        rat.write("cu.hub", rational_hub(0.0, 100.0, "0.6", "find"));
        fs::remove(rat.path("chi1"));
        EXPECT_NEAR(last_number_after(run_key(rat, "getchi+1to1from8"), " EF,TOS,DOS=="), lda_level, 1e-5);

        rat.write("cu.hub", rational_hub(0.0, 100.0, stored_level(), "keep"));
        run_key(rat, "sigmaq+5to5from8");
        expect_reference_files(rat, {"sig5", "pai5"}, 2e-6);
    }
    {
        // Five uncoupled poles 0.02 Ry off the level, inside the window
        // bands: their states cross the bands next to the Fermi surface.
        // Numbered by energy, the tetrahedra there would interpolate bands
        // into pole states (measured: pai5's density of states 4.914
        // against lda's 6.717); numbered by character the files are lda's.
        Folder rat("flexlmto_dmft_ratin");
        copy_inputs(rat);
        rat.write("cu.hub", rational_hub(0.0, 0.02, stored_level(), "keep"));
        run_key(rat, "sigmaq+5to5from8");
        expect_reference_files(rat, {"sig5", "pai5"}, 2e-6);
    }
    Folder constrained("flexlmto_dmft_ldac");
    copy_inputs(constrained, kPartialWaveProjection);
    constrained.write("cu.hub", constrained_hub(-0.1));
    const double static_level = last_number_after(run_key(constrained, "getchi+1to1from8"), " EF,TOS,DOS==");
    EXPECT_GT(std::abs(static_level - lda_level), 0.03);
    run_key(constrained, "sigmaq+5to5from8");
    const std::vector<double> static_pairing = pairing_normalisers(constrained.path("pai5"));
    ASSERT_EQ(static_pairing.size(), 6u);
    double level[2] = {};
    std::vector<double> pairing[2];
    const double poles[2] = {100.0, 1000.0};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE("e_p = " + std::to_string(poles[i]));
        Folder rat("flexlmto_dmft_ratpole");
        copy_inputs(rat, kPartialWaveProjection);
        rat.write("cu.hub", rational_hub(std::sqrt(0.1 * poles[i]), poles[i], stored_level(), "find"));
        level[i] = last_number_after(run_key(rat, "getchi+1to1from8"), " EF,TOS,DOS==");
        run_key(rat, "sigmaq+5to5from8");
        pairing[i] = pairing_normalisers(rat.path("pai5"));
        ASSERT_EQ(pairing[i].size(), 6u);
    }
    const double limit = (10.0 * level[1] - level[0]) / 9.0;
    EXPECT_NEAR(limit, static_level, 1e-5);
    EXPECT_NEAR((level[0] - limit) / (level[1] - limit), 10.0, 0.2);
    // The FLEX step at the level it finds, at a point of the Fermi surface:
    // the pairing file's density of states, velocity averages and harmonics
    // norms of the quasiparticle bands go to those of lda+c as 1 / e_p too
    // (measured: 1.3 % off at e_p = 100, ten times less at 1000, the limit
    // within 3.3e-5 of lda+c's; 1e-4 allowed).
    for (std::size_t j = 0; j < static_pairing.size(); ++j) {
        const double far = (10.0 * pairing[1][j] - pairing[0][j]) / 9.0;
        EXPECT_NEAR(far, static_pairing[j], 1e-4 * std::abs(static_pairing[j])) << j;
    }
}

// Every run keyword of the flex mode on the LMTO bands, each on the files
// the runs before it left: copper (atomic spheres, 4 x 4 x 4, its eight
// q-points, the d shell with f0 = 0.2 Ry) for the chi, file, local and
// self-energy keywords, ferromagnetic iron (6 x 6 x 6 bands, 2 x 2 x 2
// q-mesh, three points) for the exchange keywords.  Each run ends with exit
// status 0 and its closing line and leaves its files; copper's one spin
// channel refuses the exchange keywords by name.  Two roads to one file
// give it byte for byte: chi0 of q index 0 from chiloc and from spfloc,
// JHIFILE of chijey and of setjhi (chi0 of the CHIFILE records between the
// moment vertices), JEYFILE of chijey and of getjey.
TEST(FlexLmtoKeys, EveryRunKeywordRunsOnTheLmtoBands) {
    struct Step {
        const char* key;
        const char* closing;                 // a line of the run output
        std::vector<std::string> made;       // per-q kinds made for every q of the range
        std::vector<std::string> also = {};  // other files made
    };
    auto run_key = [](const Folder& folder, const std::string& project, const std::string& key) {
        folder.write("run.ctr", project + "\nini+str+scs+hub+ihi+pnt\n" + key + " flex:\n");
        EngineRun run(folder, project, "run.ctr");
        const int status = run.wait();
        return std::make_pair(status, run.out());
    };
    auto range = [](const std::string& key) {
        const std::size_t plus = key.find('+'), to = key.find("to"), from = key.find("from");
        return std::make_pair(std::stoi(key.substr(plus + 1, to - plus - 1)), std::stoi(key.substr(to + 2, from - to - 2)));
    };
    auto check = [&](const Folder& folder, const std::string& project, const Step& s) {
        SCOPED_TRACE(s.key);
        const auto [status, out] = run_key(folder, project, s.key);
        ASSERT_EQ(status, 0) << out;
        EXPECT_NE(out.find(s.closing), std::string::npos) << out;
        const auto [first, last] = range(s.key);
        for (const std::string& kind : s.made)
            for (int iq = first; iq <= last; ++iq)
                EXPECT_TRUE(fs::exists(folder.path(kind + std::to_string(iq)))) << kind << iq;
        for (const std::string& name : s.also) EXPECT_TRUE(fs::exists(folder.path(name))) << name;
    };

    Folder cu("flexlmto_keys_cu");
    copy_example(cu, "cu", {{"fulpot = PLW", "fulpot = ASA"}, {"ndiv(:) = 16 16 16", "ndiv(:) = 4 4 4"}});
    {
        EngineRun scf(cu, "cu", "cu.ctr");
        ASSERT_EQ(scf.wait(), 0) << scf.out();
    }
    fs::copy_file(cu.path("cu.scf"), cu.path("cu.scs"), fs::copy_options::overwrite_existing);
    cu.write("cu.ihi", "<FILE=IHIFILE,INPUT=MODERN>\n<SECTION=CTRL>\n nomgchi = 2\n wminchi = -0.2\n wmaxchi = 0.2\n"
                       " distchi = linear\n nomgflx = 2\n wminflx = -0.2\n wmaxflx = 0.2\n distflx = linear\n"
                       " bndlow = 0.3\n bndtop = 0.3\n<SECTION=FILE>\n outfile = stdout\n");
    cu.write("cu.pnt", "<FILE=PNTFILE,INPUT=MODERN>\n<section=ctrl>\nnqdiv(:) = 4 4 4\nnqpnt = 0\n");
    cu.write("cu.hub", "<FILE=HUBFILE,INPUT=MODERN>\n<SECTION=CTRL>\n scheme = lda\n ncrl = 1\n<SECTION=CORR>\n"
                       " cstate = Cu@1::3d\n f0 = 0.2\n");
    const std::vector<Step> chain = {
        {"getspf+1to8from8", " Stopped", {"chi", "spf"}},
        {"setint+1to8from8", " Stopped", {"int"}},
        {"sethii+1to8from8", " Stopped", {"hii"}},
        {"spflam+1to8from8", " Spin Fluctuational Lambdas ; Symmetry=", {}},
        {"rotchi+1to8from8", " Stopped", {}},
        {"rotspf+1to8from8", " Stopped", {}},
        {"rotint+1to8from8", " Stopped", {}},
        {"rothii+1to8from8", " Stopped", {}},
        {"chiloc+1to8from8", " Stopped", {}, {"chi0"}},
        {"spfloc+1to8from8", " Stopped", {}, {"chi0", "spf0"}},
        {"intloc+1to8from8", " Stopped", {}, {"int0"}},
        {"hiiloc+1to8from8", " Stopped", {}, {"hii0"}},
        {"sigmaq+1to1from8", " No SCF loop", {"sig", "pai"}},
        {"sigmai+2to8from8", " No SCF loop", {"sig", "pai"}},
        {"sigloc+1to8from8", " Stopped", {}, {"sig0"}},
        {"pailoc+1to8from8", " Superconducting    Lambda=", {}, {"pai0", "cu.lsf", "cu.ltr"}},
    };
    std::string chiloc_chi0;
    for (const Step& s : chain) {
        // A local run refuses an existing file of q index 0: chiloc's is set
        // aside, and spfloc must give it again beside spfl.
        if (std::string(s.key).rfind("spfloc", 0) == 0) {
            chiloc_chi0 = read_file(cu.path("chi0"));
            fs::remove(cu.path("chi0"));
        }
        check(cu, "cu", s);
    }
    EXPECT_EQ(read_file(cu.path("chi0")), chiloc_chi0);
    for (const char* key : {"getjey", "chijey", "setjhi", "rotjey", "rotjhi"}) {
        SCOPED_TRACE(key);
        const auto [status, out] = run_key(cu, "cu", std::string(key) + "+1to8from8");
        EXPECT_NE(status, 0) << out;
        EXPECT_NE(out.find("The exchange task of the run keyword " + std::string(key) + " needs two spin channels (nspin = 1)."),
                  std::string::npos)
            << out;
    }

    Folder fe("flexlmto_keys_fe");
    const fs::path example = fs::path(SORVANE_EXAMPLES_DIR) / "fe-exchange";
    fe.write("fe.ini", edited(read_file(example / "fe.ini"), {{"ndiv(:) = 18 18 18", "ndiv(:) = 6 6 6"}}));
    copy_example_files(fe, "fe-exchange", {"fe.str", "fe.hub", "fe.ihi", "fe-scf.ctr"});
    fe.write("fe.pnt", "<FILE=PNTFILE,INPUT=MODERN>\n<SECTION=CTRL>\n nqdiv(:) = 2 2 2\n nqpnt = 0\n");
    {
        EngineRun scf(fe, "fe", "fe-scf.ctr");
        ASSERT_EQ(scf.wait(), 0) << scf.out();
        ASSERT_TRUE(converged(scf.out())) << scf.out();
    }
    fs::copy_file(fe.path("fe.scf"), fe.path("fe.scs"), fs::copy_options::overwrite_existing);
    check(fe, "fe", {"chijey+1to3from3", " Stopped", {"chi", "jey", "jhi"}});
    std::vector<std::string> jhi, jey;
    for (int iq = 1; iq <= 3; ++iq) {
        jhi.push_back(read_file(fe.path("jhi" + std::to_string(iq))));
        jey.push_back(read_file(fe.path("jey" + std::to_string(iq))));
        fs::remove(fe.path("jhi" + std::to_string(iq)));
    }
    check(fe, "fe", {"setjhi+1to3from3", " Stopped", {"jhi"}});
    check(fe, "fe", {"rotjey+1to3from3", " Stopped", {}});
    check(fe, "fe", {"rotjhi+1to3from3", " Stopped", {}});
    for (int iq = 1; iq <= 3; ++iq) fs::remove(fe.path("jey" + std::to_string(iq)));
    check(fe, "fe", {"getjey+1to3from3", " Stopped", {"jey"}});
    for (int iq = 1; iq <= 3; ++iq) {
        SCOPED_TRACE("q index " + std::to_string(iq));
        EXPECT_EQ(read_file(fe.path("jhi" + std::to_string(iq))), jhi[std::size_t(iq - 1)]);
        EXPECT_EQ(read_file(fe.path("jey" + std::to_string(iq))), jey[std::size_t(iq - 1)]);
    }
}

}  // namespace
