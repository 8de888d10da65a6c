// The static response loop of a lrtscf run against the ground state itself.
// fcc aluminium (examples/al on an 8 x 8 x 8 mesh) under the applied
// potential dV = 2 eps * sum over the pairs +-G of the first star of
// cos(G.r) (applied_potential_zivazo.cpp adds it):
//
// - the ground state: self-consistent runs with dV in every iteration's
//   potential at +-eps and +-2 eps, whose converged densities give the
//   central differences drho(G) / eps;
// - the response: one iteration from the converged density of the plain
//   crystal.  Either the band pass sees dV, so that its output minus input
//   density is the bare response chi0 dV (to second order in eps) and the
//   Response step screens it; or the response loop adds dV to its
//   first-order potential in every iteration and makes the bare response
//   with its own band pass.  Either way the converged change solves
//   drho = chi0 dV + chi0 K drho, the self-consistent response.  The
//   difference of the runs at +-eps removes the residual of the start
//   density (and the change of chi0 with dV).
//
// Both sides are the engine's own, but independent: the ground state
// relaxes under the ordinary potential step and mixer, the response loop
// through its own first-order Coulomb and exchange-correlation kernels,
// band pass, core and Fermi-level terms.  A kernel off by a factor, a
// dropped core or radial-function term, or a loop that stopped at the bare
// response moves the screened change by more than the 1 % allowed.

#include "density/data_files.h"
#include "engine_runs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <complex>
#include <fstream>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace zivazo_testing;

const std::string kProgram = APPLIED_POTENTIAL_ZIVAZO;

// The example on the coarse mesh, converged far below the size of the
// density changes compared.
const Edits kCoarse{{"ndiv(:) = 16 16 16", "ndiv(:) = 8 8 8"}, {"niter1 = 30", "niter1 = 60"},
                    {"epsrho = 1.0e-6", "epsrho = 1.0e-11"}};

struct ChildRun {
    std::unique_ptr<Folder> folder;
    std::unique_ptr<EngineRun> child;
};

std::string number_text(double x) {
    std::ostringstream s;
    s.precision(17);
    s << x;
    return s.str();
}

// A ground-state run from free atoms with eps applied (none at 0).
ChildRun ground_state(double eps) {
    ChildRun r{std::make_unique<Folder>("applied_scf"), nullptr};
    copy_example(*r.folder, "al", kCoarse);
    if (eps != 0.0) r.folder->write("applied_potential", number_text(eps) + "\n");
    r.child = std::make_unique<EngineRun>(*r.folder, "al", "al.ctr", kProgram);
    return r;
}

// Where a response run applies dV: to the ground-state potential (the
// Response step screens the band pass's bare change) or to the first-order
// potential of every response iteration (the loop makes the bare change
// itself), or a constant to the first-order potential (which must change
// nothing).
enum class Source { band_pass, response_loop, constant };

const char* source_file(Source s) {
    switch (s) {
    case Source::band_pass: return "applied_potential";
    case Source::response_loop: return "applied_response_potential";
    case Source::constant: return "applied_response_constant";
    }
    return "";
}

// One iteration from the density `start` with eps applied and the Response
// step converged tightly.
ChildRun response(double eps, Source source, const std::string& start, const Edits& extra = {}) {
    ChildRun r{std::make_unique<Folder>("applied_lrt"), nullptr};
    Edits edits{{"ndiv(:) = 16 16 16", "ndiv(:) = 8 8 8"}, {"niter1 = 30", "niter1 = 1"}};
    edits.insert(edits.end(), extra.begin(), extra.end());
    copy_example(*r.folder, "al", edits);
    r.folder->write("al.ctr", "al\nini+str+scs+lrt\nscf\n");
    r.folder->write("al.scs", start);
    // The ground state recomputes its cores in every iteration, so the
    // response takes the core's change too ("delcor" on; its default leaves
    // it out, which here puts the screened change 1.7 % below the ground
    // state's).
    r.folder->write("al.lrt", "<FILE=LRTFILE,INPUT=MODERN>\n<section=ctrl>\n scheme=lrtscf\n plzshl=0\n delcor=on\n"
                              "<section=iter>\n niter1=60\n epsrho=1.0e-12\n");
    r.folder->write(source_file(source), number_text(eps) + "\n");
    r.child = std::make_unique<EngineRun>(*r.folder, "al", "al.ctr", kProgram);
    return r;
}

// The waves of the first star in the density file's list.
std::vector<std::size_t> first_star(const density::DensityFileContent& rho) {
    auto length = [&](std::size_t g) {
        return std::hypot(rho.gplw[3 * g], rho.gplw[3 * g + 1], rho.gplw[3 * g + 2]);
    };
    std::vector<std::size_t> star;
    const double g1 = length(1);
    for (std::size_t g = 1; g <= static_cast<std::size_t>(rho.nplw) && std::abs(length(g) - g1) < 1e-8 * g1; ++g)
        star.push_back(g);
    return star;
}

density::DensityFileContent density_of(const ChildRun& r) {
    const std::string path = r.folder->path("al.scf");
    return density::parse_data_file(read_file(path), path, density::DataFileKind::density);
}

// The star's mean of the interstitial density, with the spread of its
// members (the applied potential keeps the cubic symmetry).
double star_mean(const std::vector<std::complex<double>>& c, const std::vector<std::size_t>& star, double* spread) {
    double sum = 0.0, lo = c[star[0]].real(), hi = lo;
    for (std::size_t g : star) {
        sum += c[g].real();
        lo = std::min(lo, c[g].real());
        hi = std::max(hi, c[g].real());
    }
    if (spread) *spread = hi - lo;
    return sum / static_cast<double>(star.size());
}

// The bare and screened changes of the star's waves a Response step wrote.
struct StepChanges {
    double bare = 0.0, screened = 0.0;
};

StepChanges step_changes(const ChildRun& r, const std::vector<std::size_t>& star, std::size_t nplw) {
    std::ifstream in(r.folder->path("response_densities"));
    std::vector<std::complex<double>> bare(nplw + 1), screened(nplw + 1);
    std::size_t g = 0;
    double br = 0, bi = 0, sr = 0, si = 0;
    std::size_t lines = 0;
    while (in >> g >> br >> bi >> sr >> si) {
        if (g > nplw) break;
        bare[g] = {br, bi};
        screened[g] = {sr, si};
        ++lines;
    }
    EXPECT_EQ(lines, nplw) << r.folder->dir;
    double spread = 0.0;
    StepChanges c;
    c.bare = star_mean(bare, star, nullptr);
    c.screened = star_mean(screened, star, &spread);
    EXPECT_LE(spread, 1e-9 * std::abs(c.screened)) << "the screened change breaks the cubic symmetry";
    return c;
}

// The ground states at +-eps and +-2 eps and the response runs from the
// plain crystal with dV applied at `source`: the screened change of the
// first star against the central difference, at both amplitudes.
const double kEps = 5e-3;  // Ry
const double kAmplitudes[] = {kEps, 2 * kEps};

// The plain crystal, and the ground states at +-eps and +-2 eps: each set
// started by the first test that asks and shared by the tests of the
// program (each test waits for the runs it reads).
ChildRun& plain_crystal() {
    static ChildRun r = ground_state(0.0);
    return r;
}

std::vector<std::pair<ChildRun, ChildRun>>& applied_ground_states() {
    static std::vector<std::pair<ChildRun, ChildRun>> runs = [] {
        std::vector<std::pair<ChildRun, ChildRun>> v;
        for (double e : kAmplitudes) v.emplace_back(ground_state(e), ground_state(-e));
        return v;
    }();
    return runs;
}

void compare_with_ground_state(Source source) {
    const auto& amplitudes = kAmplitudes;
    // The plain crystal and the ground states side by side.
    ChildRun& plain = plain_crystal();
    auto& ground = applied_ground_states();
    ASSERT_EQ(plain.child->wait(), 0) << plain.child->out();
    ASSERT_TRUE(converged(plain.child->out())) << plain.child->out();
    const std::string start = read_file(plain.folder->path("al.scf"));
    const density::DensityFileContent rho0 = density_of(plain);
    const std::vector<std::size_t> star = first_star(rho0);
    ASSERT_EQ(star.size(), 8u);

    std::vector<std::pair<ChildRun, ChildRun>> responses;
    for (double e : amplitudes) responses.emplace_back(response(e, source, start), response(-e, source, start));
    std::vector<ChildRun*> scf_runs, step_runs;
    for (auto& [up, down] : ground) scf_runs.insert(scf_runs.end(), {&up, &down});
    for (auto& [up, down] : responses) step_runs.insert(step_runs.end(), {&up, &down});
    for (ChildRun* r : scf_runs) {
        ASSERT_EQ(r->child->wait(), 0) << r->child->out();
        ASSERT_TRUE(converged(r->child->out())) << r->child->out();
    }
    for (ChildRun* r : step_runs) {
        // One SCF iteration ends unconverged; the Response step must have
        // run and converged within its own limit.
        r->child->wait();
        const std::string out = r->child->out();
        ASSERT_NE(out.find("ITERATION   1"), std::string::npos) << out;
        ASSERT_EQ(out.find("ITERATION  60"), std::string::npos) << "the response loop did not converge\n" << out;
    }

    for (std::size_t a = 0; a < std::size(amplitudes); ++a) {
        const double e = amplitudes[a];
        double spread_plus = 0.0, spread_minus = 0.0;
        const double plus = star_mean(density_of(ground[a].first).c1[0], star, &spread_plus);
        const double minus = star_mean(density_of(ground[a].second).c1[0], star, &spread_minus);
        const double central = (plus - minus) / (2.0 * e);
        EXPECT_LE(spread_plus, 1e-9 * std::abs(plus - minus));
        EXPECT_LE(spread_minus, 1e-9 * std::abs(plus - minus));
        const auto nplw = static_cast<std::size_t>(rho0.nplw);
        const StepChanges up = step_changes(responses[a].first, star, nplw);
        const StepChanges down = step_changes(responses[a].second, star, nplw);
        const double screened = (up.screened - down.screened) / (2.0 * e);
        const double bare = (up.bare - down.bare) / (2.0 * e);
        SCOPED_TRACE("eps = " + number_text(e) + ": central difference " + number_text(central) + ", screened " +
                     number_text(screened) + ", bare " + number_text(bare));
        EXPECT_NEAR(screened, central, 0.01 * std::abs(central));
        if (source == Source::band_pass) {
            // The screening matters at this wave: the bare change is far
            // from the self-consistent one, so a loop that returned it would
            // fail.
            EXPECT_GT(std::abs(bare - central), 0.05 * std::abs(central));
        } else {
            // The loop starts from the converged crystal: nothing but dV is
            // screened.
            EXPECT_LE(std::abs(bare), 1e-6 * std::abs(central * e));
        }
    }
}

// The band pass makes the bare change, the loop screens it.  Measured:
// central difference -0.0472694 (eps) and -0.0472655 (2 eps) per Ry, the
// screened change -0.0473009 and -0.0472968 (0.07 % apart), the bare change
// -0.0515127.  With the core's change left out (delcor off) the screened
// change is 1.7 % off; without the radial functions' change (delrad off) it
// was 18 % off while the loop still kept the constant level.
TEST(StaticResponse, ScreenedChangeOfTheBandPassIsTheCentralDifferenceOfTheGroundState) {
    compare_with_ground_state(Source::band_pass);
}

// The loop applies dV itself, so its own first-order band pass, core and
// Fermi-level terms make the bare change.  Measured: the screened change
// -0.0469700 per Ry at both amplitudes against the central difference
// -0.0472694 (0.63 %).  With the first-order potential's constant level
// kept (the ground state measures its potential from the mean boundary
// value, the loop did not) it was -0.0459707, 2.75 % low; the band-pass
// source then gave 0.19 % instead of its present 0.07 %.
TEST(StaticResponse, ScreenedChangeOfTheLoopIsTheCentralDifferenceOfTheGroundState) {
    compare_with_ground_state(Source::response_loop);
}

// A constant first-order potential at q = 0 moves every level and the
// Fermi level alike: the density must not change.  With the constant level
// left in the loop the test fails: the loop answers the constant with a
// change of the interstitial density of its own.
TEST(StaticResponse, AConstantPotentialChangesNoDensity) {
    const double c = 5e-3;  // Ry
    ChildRun& plain = plain_crystal();
    ASSERT_EQ(plain.child->wait(), 0) << plain.child->out();
    ASSERT_TRUE(converged(plain.child->out())) << plain.child->out();
    const density::DensityFileContent rho0 = density_of(plain);
    ChildRun r = response(c, Source::constant, read_file(plain.folder->path("al.scf")));
    r.child->wait();
    const std::string out = r.child->out();
    ASSERT_NE(out.find("ITERATION   1"), std::string::npos) << out;
    ASSERT_EQ(out.find("ITERATION  60"), std::string::npos) << "the response loop did not converge\n" << out;

    std::ifstream in(r.folder->path("response_densities"));
    std::size_t g = 0, lines = 0;
    double br = 0, bi = 0, sr = 0, si = 0, largest = 0.0;
    while (in >> g >> br >> bi >> sr >> si) {
        largest = std::max(largest, std::hypot(sr, si));
        ++lines;
    }
    EXPECT_EQ(lines, static_cast<std::size_t>(rho0.nplw)) << r.folder->dir;
    EXPECT_LE(largest, 1e-4 * c) << "a constant potential changed the interstitial density";
}

// The values of the first-order density a response run wrote after one of
// its steps (applied_potential_zivazo.cpp): each value's place ("S atom
// spin channel lm point", "M atom spin channel element", "P spin channel
// wave"), the pass's own density d (the working file's part D less the
// source term T its symmetrisation adds) and the Fermi-level density g
// there.
struct PassValue {
    std::string place;
    std::complex<double> d, g;
};

std::vector<PassValue> pass_density(const ChildRun& r, const std::string& step) {
    std::ifstream in(r.folder->path("response_pass_" + step));
    EXPECT_TRUE(in.good()) << "no density after " << step << " in " << r.folder->dir;
    std::vector<PassValue> v;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string kind;
        fields >> kind;
        std::string place = kind;
        const int indices = kind == "S" ? 5 : kind == "M" ? 4 : 3;
        for (int i = 0; i < indices; ++i) {
            std::string n;
            fields >> n;
            place += ' ' + n;
        }
        double x[6] = {};
        for (double& y : x) fields >> y;
        if (!fields) {
            ADD_FAILURE() << "bad line after " << step << ": " << line;
            break;
        }
        v.push_back({place, std::complex<double>{x[0], x[1]} - std::complex<double>{x[4], x[5]}, {x[2], x[3]}});
    }
    return v;
}

// One SCF iteration of `example` from the density `start` with one
// response iteration under the LRTFILE control lines `ctrl`, and the
// applied-potential files `applied` (name, value).
ChildRun one_pass(const std::string& example, const std::string& start, const std::string& ctrl,
                  const std::vector<std::pair<std::string, double>>& applied, const Edits& extra = {}) {
    ChildRun r{std::make_unique<Folder>("applied_pass"), nullptr};
    Edits edits{{"ndiv(:) = 16 16 16", "ndiv(:) = 8 8 8"}, {"niter1 = 30", "niter1 = 1"}};
    edits.insert(edits.end(), extra.begin(), extra.end());
    copy_example(*r.folder, example, edits);
    r.folder->write(example + ".ctr", example + "\nini+str+scs+lrt\nscf\n");
    r.folder->write(example + ".scs", start);
    r.folder->write(example + ".lrt", "<FILE=LRTFILE,INPUT=MODERN>\n<section=ctrl>\n scheme=lrtscf\n plzshl=0\n" + ctrl +
                                          "<section=iter>\n niter1=1\n epsrho=1.0e-12\n");
    for (const auto& [name, value] : applied) r.folder->write(name, number_text(value) + "\n");
    r.child = std::make_unique<EngineRun>(*r.folder, example, example + ".ctr", kProgram);
    return r;
}

// The converged density of `example` on the coarse mesh, with the further
// INIFILE edits `extra`.
std::string converged_density(const std::string& example, const Edits& extra = {}) {
    if (example == "al" && extra.empty()) {
        ChildRun& plain = plain_crystal();
        EXPECT_EQ(plain.child->wait(), 0) << plain.child->out();
        EXPECT_TRUE(converged(plain.child->out())) << plain.child->out();
        return read_file(plain.folder->path("al.scf"));
    }
    Folder folder("converged_" + example);
    Edits edits = kCoarse;
    edits.insert(edits.end(), extra.begin(), extra.end());
    copy_example(folder, example, edits);
    EngineRun run(folder, example, example + ".ctr", kProgram);
    EXPECT_EQ(run.wait(), 0) << run.out();
    EXPECT_TRUE(converged(run.out())) << run.out();
    return read_file(folder.path(example + ".scf"));
}

// How far the pass's density under the constant c everywhere misses -c G
// (after LrtBnd) and how much density the Fermi-level step leaves (after
// LrtFrm), both relative to the largest |c G|, with where.
struct ShiftMisses {
    double pass = 0.0, after_step = 0.0;
    std::string at, at_after;
};

ShiftMisses shift_everywhere_misses(const std::string& metal, const Edits& extra) {
    const double c = 5e-3;  // Ry
    ShiftMisses m;
    ChildRun r = one_pass(metal, converged_density(metal, extra), " delrad=off\n", {{"applied_pass_constant", c}}, extra);
    r.child->wait();
    const std::string out = r.child->out();
    EXPECT_NE(out.find("ITERATION   1"), std::string::npos) << out;
    const std::vector<PassValue> pass = pass_density(r, "LrtBnd");
    const std::vector<PassValue> corrected = pass_density(r, "LrtFrm");
    EXPECT_EQ(pass.size(), corrected.size());
    if (pass.size() != corrected.size()) return {1.0, 1.0, "", ""};
    double largest = 0.0;
    std::size_t waves = 0;
    for (const PassValue& v : pass) {
        largest = std::max(largest, std::abs(c * v.g));
        if (v.place[0] == 'P') ++waves;
    }
    EXPECT_GT(waves, 1u) << "the pass wrote no interstitial density";
    EXPECT_GT(largest, 0.0) << "no Fermi-level density";
    if (waves <= 1 || largest <= 0.0) return {1.0, 1.0, "", ""};
    for (std::size_t i = 0; i < pass.size(); ++i) {
        if (pass[i].place[0] == 'M') continue;
        if (const double miss = std::abs(pass[i].d + c * pass[i].g) / largest; miss > m.pass) m.pass = miss, m.at = pass[i].place;
        if (const double left = std::abs(corrected[i].d) / largest; left > m.after_step) m.after_step = left, m.at_after = corrected[i].place;
    }
    return m;
}

// At q = 0 a potential change that is the same constant c everywhere, with
// the radial functions kept (delrad off), shifts every band by c and mixes
// none: the pass's band matrices are c times the unit matrix, so only the
// states at the Fermi level answer, and the first-order density of the
// pass, at its fixed Fermi level, is -c times the Fermi-level density of
// the band pass, in every sphere harmonic and plane wave (the weight mesh
// is the k mesh itself, the default; the Fermi-level density holds no
// local matrices, which are left out).  The Fermi-level step then moves the
// Fermi level by c and leaves no density.  Copper and aluminium, each from
// its converged density (where the density renormalisation the pass's
// symmetrisation applies is 1).
//
// That holds only as far as the envelopes' plane-wave expansion is
// converged.  The band matrix of the constant has off-diagonal elements up
// to 6 % of c between the window bands and the bands far above (with those
// set to zero the identity holds to 5e-5 in the spheres and 2e-4 in the
// interstitial, so the Fermi-surface weights are right).  Its sphere part
// and the step product are right (the interstitial matrix equals a double
// sum over the envelopes' plane waves with the analytic step function to
// 1e-15); what is off is the expansion itself, cut at the smaller of the
// Hankel and Taylor counts (180 and 136 waves here, counted by |G|, so that
// at L the truncated sets are not even under inversion).  The band pass's
// interstitial potential matrix is made on the same truncated expansion, so
// the pass is its linear change, and the miss falls as the expansion
// converges: the Taylor tails off and sharper envelopes take more waves.
// Measured (largest miss over the spheres' harmonics and the plane waves,
// of the largest -c G; the Fermi-level step's leftover beside it):
//
//   settings                          Al pass / step        Cu pass / step
//   the example's (keyt on)           0.998 % / 0.911 %     1.129 % / 1.099 %
//   keyt off, epsr/epsg 0.005/0.01    0.170 % / 0.170 %     0.154 % / 0.164 %
//
// and at 0.001/0.002 with keyt off 1.9e-4 and 2.3e-4 (the test below).
// Each row is held to its measured size with a margin and to less than the
// row above: a missing or wrongly normalised term of the pass's sphere or
// interstitial matrix does not fall with the expansion.
TEST(ResponsePass, AShiftEverywhereMissesMinusTheShiftTimesTheFermiLevelDensityByTheEnvelopeExpansion) {
    struct Case {
        const char* what;
        Edits edits;
        double al, cu;  // bounds of the misses
    };
    const Case cases[] = {{"the example's envelopes", {}, 1.3e-2, 1.4e-2},
                          {"keyt off, epsr/epsg 0.005/0.01", {{"keyt = on", "keyt = off\nepsr = 0.005\nepsg = 0.01"}}, 2.5e-3, 2.5e-3}};
    for (const char* metal : {"al", "cu"}) {
        double above = 1.0;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(metal) + ", " + c.what);
            const double bound = std::string(metal) == "al" ? c.al : c.cu;
            const ShiftMisses m = shift_everywhere_misses(metal, c.edits);
            EXPECT_LE(m.pass, bound) << "the pass's density misses -c times the Fermi-level density at " << m.at;
            EXPECT_LE(m.after_step, bound) << "the Fermi-level step left density at " << m.at_after;
            EXPECT_LT(m.pass, above) << "the miss does not fall with the expansion";
            above = m.pass;
        }
    }
}

// The same identity as the envelopes' plane-wave expansion converges: with
// the Taylor tails off (every envelope on its own plane waves up to its
// cut-off) and epsr/epsg 0.001/0.002 (820 waves for the d envelopes
// instead of 180), the band matrix of a constant approaches c times the
// unit matrix and the misses fall from 1.0 % (aluminium) and 1.1 % (copper)
// at the example's settings to 1.9e-4 and 2.3e-4, measured.  A missing or
// wrongly normalised term of the pass's sphere or interstitial matrix, or
// a wrong step product, does not converge away and shows here.
TEST(ResponsePass, AShiftEverywhereGivesMinusTheShiftTimesTheFermiLevelDensityAsTheEnvelopesConverge) {
    const Edits converged_envelopes{{"keyt = on", "keyt = off\nepsr = 0.001\nepsg = 0.002"}};
    for (const char* metal : {"al", "cu"}) {
        SCOPED_TRACE(metal);
        const ShiftMisses m = shift_everywhere_misses(metal, converged_envelopes);
        EXPECT_LE(m.pass, 1e-3) << "the pass's density misses -c times the Fermi-level density at " << m.at;
        EXPECT_LE(m.after_step, 1e-3) << "the Fermi-level step left density at " << m.at_after;
    }
}

// The pass's first-order density at the settings `extra` against the
// central differences of the band pass there at the amplitudes
// `amplitudes`, from the converged density at those settings: the first
// star's mean and every wave within `tolerance` of the central difference
// (of its first star, of its largest wave).  `miss`, when given, takes the
// first star's relative miss at the first amplitude.
void bare_change_is_the_central_difference(const Edits& extra, std::span<const double> amplitudes,
                                           double tolerance = 1e-3, double* miss = nullptr) {
    const std::string start = converged_density("al", extra);
    const std::string path = "al.scf";
    const density::DensityFileContent rho0 = density::parse_data_file(start, path, density::DataFileKind::density);
    const std::vector<std::size_t> star = first_star(rho0);
    const auto nplw = static_cast<std::size_t>(rho0.nplw);

    ChildRun pass = one_pass("al", start, " delcor=on\n", {{"applied_response_potential", kEps}}, extra);
    std::vector<std::pair<ChildRun, ChildRun>> band;
    for (double e : amplitudes)
        band.emplace_back(response(e, Source::band_pass, start, extra), response(-e, Source::band_pass, start, extra));
    pass.child->wait();
    ASSERT_NE(pass.child->out().find("ITERATION   1"), std::string::npos) << pass.child->out();
    std::vector<std::complex<double>> response_pass(nplw + 1);
    std::size_t waves = 0;
    for (const PassValue& v : pass_density(pass, "LrtFrm")) {
        if (v.place[0] != 'P') continue;
        std::istringstream place(v.place.substr(1));
        int spin = 0, channel = 0;
        std::size_t g = 0;
        place >> spin >> channel >> g;
        if (spin != 1 || channel != 1 || g > nplw) continue;
        response_pass[g] = v.d / kEps;
        ++waves;
    }
    ASSERT_EQ(waves, nplw + 1);

    for (std::size_t a = 0; a < amplitudes.size(); ++a) {
        const double e = amplitudes[a];
        for (ChildRun* r : {&band[a].first, &band[a].second}) {
            r->child->wait();
            ASSERT_NE(r->child->out().find("ITERATION   1"), std::string::npos) << r->child->out();
        }
        std::vector<std::complex<double>> central(nplw + 1);
        {
            std::ifstream up(band[a].first.folder->path("response_densities"));
            std::ifstream down(band[a].second.folder->path("response_densities"));
            std::size_t g = 0, h = 0;
            double br = 0, bi = 0, sr = 0, si = 0, cr = 0, ci = 0, tr = 0, ti = 0;
            while (up >> g >> br >> bi >> sr >> si && down >> h >> cr >> ci >> tr >> ti) {
                ASSERT_EQ(g, h);
                if (g <= nplw) central[g] = (std::complex<double>{br, bi} - std::complex<double>{cr, ci}) / (2.0 * e);
            }
        }
        double largest = 0.0, worst = 0.0;
        std::size_t at = 0;
        for (std::size_t g = 1; g <= nplw; ++g) largest = std::max(largest, std::abs(central[g]));
        for (std::size_t g = 1; g <= nplw; ++g)
            if (const double miss = std::abs(response_pass[g] - central[g]); miss > worst) worst = miss, at = g;
        const double mean_pass = star_mean(response_pass, star, nullptr), mean_band = star_mean(central, star, nullptr);
        SCOPED_TRACE("eps = " + number_text(e) + ": first star, pass " + number_text(mean_pass) +
                     ", central difference " + number_text(mean_band));
        EXPECT_NEAR(mean_pass, mean_band, tolerance * std::abs(mean_band));
        EXPECT_LE(worst, tolerance * largest) << "wave " << at << ": pass " << response_pass[at] << ", central difference "
                                              << central[at];
        if (miss && a == 0) *miss = std::abs(mean_pass - mean_band) / std::abs(mean_band);
    }
}

// The bare first-order density of the response pass is the change of the
// band pass's output density under dV, at q = 0 and with the charge kept:
// the pass (LrtBnd, the core's change LrtCor, the move of the Fermi level
// LrtFrm) of the loop's first iteration on the converged crystal, where
// the first-order potential is dV = 2 eps * sum over the pairs +-G of the
// first star of cos(G.r) in the interstitial and the spheres' spherical
// average (less its constant level, as the ground state measures its
// potential), against the central difference of the band pass's output at
// V0 +- eps dV from the same density (the band-pass source above), wave by
// wave.  Unlike the screened change, this one owes nothing to the kernels:
// a wrong interstitial matrix element, step product or Fermi-level move of
// the pass shows here alone.
//
// The two are two quadratures of one zone integral, and meet only as the
// mesh refines: the pass integrates (f - f') / (E - E') over each
// tetrahedron with both bands linear in it (the Lindhard weights), while
// the change of the band pass's sums is the corner form, (w_n(k) - w_m(k))
// / (E_n(k) - E_m(k)) times the matrix elements at the mesh points, plus
// the change of its corner weights with the energies.  At the example's
// envelopes the first star misses by 0.73 % on 8 x 8 x 8 (the pass
// -0.0511358 per Ry, the central difference -0.0515112 at eps, -0.0515071
// at 2 eps), 0.40 % on 12, 0.39 % on 16 and 0.21 % on 24 (measured, eps);
// finer envelopes narrow it only to 0.35 % on 8 x 8 x 8 (at epsr/epsg
// 0.001/0.002), so it is the mesh's, and without the Bloechl correction of
// the band pass's weights it is 0.80 %: it is not that either.  The
// example's 8 and 12 divisions are held to their measured misses with a
// margin (the largest wave is the first star's, 0.73 % and 0.39 % off),
// and the finer to less than the coarser; a term of the pass off
// by a factor does not fall with the mesh.  The converged settings follow.
TEST(ResponsePass, BareChangeMissesTheCentralDifferenceOfTheBandPassByTheZoneQuadrature) {
    struct Case {
        const char* mesh;
        Edits edits;
        double tolerance;
    };
    const Case cases[] = {{"8 x 8 x 8", {}, 1.0e-2}, {"12 x 12 x 12", {{"ndiv(:) = 8 8 8", "ndiv(:) = 12 12 12"}}, 6.0e-3}};
    double above = 1.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mesh);
        double miss = 1.0;
        bare_change_is_the_central_difference(c.edits, kAmplitudes, c.tolerance, &miss);
        EXPECT_LT(miss, above) << "the miss does not fall with the mesh";
        above = miss;
    }
}

// The same at converged settings: the envelopes on their own plane waves
// (the Taylor tails off, epsr/epsg 0.001/0.002) and the 24 x 24 x 24 mesh,
// where the two quadratures of the zone integral meet to 1e-3, at the
// amplitude eps (the first star -0.081415 per Ry against -0.081467, 0.064 %
// apart; at 2 eps the central difference's own error, of order
// eps^2, puts the first star 0.105 % and one wave of the second 0.25 % of
// the largest off).  A term of the pass off by a factor, or a Fermi-level
// move that does not keep the charge, stays off here.
TEST(ResponsePass, BareChangeIsTheCentralDifferenceOfTheBandPassAtConvergedSettings) {
    const double amplitude[] = {kEps};
    bare_change_is_the_central_difference(
        {{"ndiv(:) = 8 8 8", "ndiv(:) = 24 24 24"}, {"keyt = on", "keyt = off\nepsr = 0.001\nepsg = 0.002"}}, amplitude);
}

// Copper with correlated 3d shells under the same applied potential: the
// ground states at +-eps relax their density and their occupation matrices
// together; the Response step from the plain crystal screens the band
// pass's change of both, the occupations through the first-order potential
// of their change.  Three HUBFILEs: lda+u with U = 4 eV, J = 0.95 eV (that
// of bench/phonon_fold_al), lda+u with every Slater integral zero (the
// plain LDA response of the same run), and lda+c with a constraining
// potential of -0.1 Ry on the shell (which does not change with the
// occupations).  On the example's 16 x 16 x 16 mesh: on 8 x 8 x 8 the
// response of the d occupations, U = 0 as U = 4 eV alike, lies 4 % below
// the ground state's (the Fermi level's shift, which carries most of it,
// is not converged there), 1.1 to 1.4 % on 16 x 16 x 16.
std::string copper_hub(const std::string& scheme, const std::string& shell) {
    return "<FILE=HUBFILE,INPUT=MODERN>\n<section=ctrl>\nscheme = " + scheme +
           "\nncrl = 1\n<section=corr>\ncstate = Cu@1::3d\n" + shell;
}

const std::string kCopperU = copper_hub("lda+u", "f0 = 0.294\nf2 = 0.60155\nf4 = 0.37597\nsigmai = matnscf\n"
                                        "dcount = u(ns-a)\naconst = 0.5\n");
const std::string kCopperU0 = copper_hub("lda+u", "f0 = 0.0\nf2 = 0.0\nf4 = 0.0\nsigmai = matnscf\ndcount = u(ns-a)\naconst = 0.5\n");
std::string constrained_copper() {
    std::string rows, zeros;
    for (int i = 0; i < 5; ++i) {
        for (int j = 0; j < 5; ++j) {
            rows += i == j ? " -0.1" : " 0.0";
            zeros += " 0.0";
        }
        rows += '\n';
        zeros += '\n';
    }
    return copper_hub("lda+c", "f0 = 0.0\n<section=vcns>\ncState=Cu@1::3d\n! REAL,Up-Up\n" + rows + "! IMAG,Up-Up\n" + zeros);
}

// The real parts of the spin-up d block of HUBFILE section dhub (row m,
// column m' from -2), as a run's result copy (HBRFILE) holds them.
std::vector<std::vector<double>> d_occupations(const std::string& hbr) {
    std::vector<std::vector<double>> n(5, std::vector<double>(5));
    const auto at = hbr.find("<SECTION=DHUB>");
    EXPECT_NE(at, std::string::npos) << hbr;
    if (at == std::string::npos) return n;
    std::istringstream in(hbr.substr(at));
    std::string line;
    for (int skip = 0; skip < 3; ++skip) std::getline(in, line);
    for (auto& row : n) {
        std::getline(in, line);
        std::istringstream values(line);
        for (double& x : row) values >> x;
    }
    return n;
}

// The bare and screened changes of the d block's element (m, m), m from -2,
// a Response step wrote (applied_potential_zivazo).
std::pair<double, double> step_occupation(const ChildRun& r, int m) {
    std::ifstream in(r.folder->path("response_occupations"));
    const int wanted = 10 + 6 * (m + 2);  // after the s and p blocks
    int e = 0;
    double br = 0, bi = 0, sr = 0, si = 0;
    while (in >> e >> br >> bi >> sr >> si)
        if (e == wanted) return {br, sr};
    ADD_FAILURE() << "no element " << wanted << " in " << r.folder->dir;
    return {0.0, 0.0};
}

const Edits kCopperConverged{{"niter1 = 30", "niter1 = 60"}, {"epsrho = 1.0e-6", "epsrho = 1.0e-11"}};

ChildRun copper_ground_state(double eps, const std::string& hub) {
    ChildRun r{std::make_unique<Folder>("applied_cu_scf"), nullptr};
    copy_example(*r.folder, "cu", kCopperConverged);
    r.folder->write("cu.ctr", "cu\nini+str+scs+hub\ncon+scf+hbr\n");
    r.folder->write("cu.hub", hub);
    if (eps != 0.0) r.folder->write("applied_potential", number_text(eps) + "\n");
    r.child = std::make_unique<EngineRun>(*r.folder, "cu", "cu.ctr", kProgram);
    return r;
}

// One iteration from the plain crystal's density and occupations (its
// HBRFILE as HUBFILE).
ChildRun copper_response(double eps, const ChildRun& plain) {
    ChildRun r{std::make_unique<Folder>("applied_cu_lrt"), nullptr};
    copy_example(*r.folder, "cu", {{"niter1 = 30", "niter1 = 1"}});
    r.folder->write("cu.ctr", "cu\nini+str+scs+lrt+hub\nscf\n");
    r.folder->write("cu.scs", read_file(plain.folder->path("cu.scf")));
    r.folder->write("cu.hub", read_file(plain.folder->path("cu.hbr")));
    r.folder->write("cu.lrt", "<FILE=LRTFILE,INPUT=MODERN>\n<section=ctrl>\n scheme=lrtscf\n plzshl=0\n delcor=on\n"
                              "<section=iter>\n niter1=60\n epsrho=1.0e-12\n");
    r.folder->write("applied_potential", number_text(eps) + "\n");
    r.child = std::make_unique<EngineRun>(*r.folder, "cu", "cu.ctr", kProgram);
    return r;
}

struct CopperChange {
    std::string what;
    double central = 0.0, screened = 0.0, bare = 0.0;
};

// The changes per Ry of eps of the first star's interstitial density and
// of the d occupations (the t2g element (-1,-1), the eg element (0,0) and
// the d charge): the central difference of the ground states, the screened
// and the bare change of the Response step.
std::vector<CopperChange> copper_changes(const std::string& hub) {
    const double e = kEps;
    ChildRun plain = copper_ground_state(0.0, hub);
    ChildRun up = copper_ground_state(e, hub), down = copper_ground_state(-e, hub);
    for (ChildRun* r : {&plain, &up, &down}) {
        EXPECT_EQ(r->child->wait(), 0) << r->child->out();
        EXPECT_TRUE(converged(r->child->out())) << r->child->out();
    }
    if (::testing::Test::HasFailure()) return {};
    ChildRun step_up = copper_response(e, plain), step_down = copper_response(-e, plain);
    for (ChildRun* r : {&step_up, &step_down}) {
        r->child->wait();
        const std::string out = r->child->out();
        EXPECT_NE(out.find("ITERATION   1"), std::string::npos) << out;
        EXPECT_EQ(out.find("ITERATION  60"), std::string::npos) << "the response loop did not converge\n" << out;
    }
    if (::testing::Test::HasFailure()) return {};
    const auto density = [](const ChildRun& r) {
        const std::string path = r.folder->path("cu.scf");
        return density::parse_data_file(read_file(path), path, density::DataFileKind::density);
    };
    const density::DensityFileContent rho0 = density(plain);
    const std::vector<std::size_t> star = first_star(rho0);
    const auto nplw = static_cast<std::size_t>(rho0.nplw);
    const StepChanges wp = step_changes(step_up, star, nplw), wm = step_changes(step_down, star, nplw);
    std::vector<CopperChange> c{{"first star's density",
                                 (star_mean(density(up).c1[0], star, nullptr) - star_mean(density(down).c1[0], star, nullptr)) /
                                     (2 * e),
                                 (wp.screened - wm.screened) / (2 * e), (wp.bare - wm.bare) / (2 * e)}};
    const auto np = d_occupations(read_file(up.folder->path("cu.hbr")));
    const auto nm = d_occupations(read_file(down.folder->path("cu.hbr")));
    CopperChange charge{"d charge"};
    for (int m = -2; m <= 2; ++m) {
        const auto [bp, sp] = step_occupation(step_up, m);
        const auto [bm, sm] = step_occupation(step_down, m);
        const std::size_t i = static_cast<std::size_t>(m + 2);
        const CopperChange d{"d(" + std::to_string(m) + "," + std::to_string(m) + ")", (np[i][i] - nm[i][i]) / (2 * e),
                             (sp - sm) / (2 * e), (bp - bm) / (2 * e)};
        if (m == -1 || m == 0) c.push_back(d);
        charge.central += d.central;
        charge.screened += d.screened;
        charge.bare += d.bare;
    }
    c.push_back(charge);
    return c;
}

// Measured (central, screened per Ry): U = 4 eV: first star -0.02953 /
// -0.02932, d(-1,-1) -0.6079 / -0.6003, d(0,0) -0.5905 / -0.5857, d charge
// -3.0045 / -2.9723; U = 0: d charge -3.2033 / -3.1582; the constraining
// potential: d charge -2.9504 / -2.9186 (at most 1.5 % apart on the d
// occupations, 0.7 % on the density).  With the first-order LDA+U potential
// of the occupations left out, U = 4 eV gave -0.02911 on the first star
// (1.6 % off) and -2.9239 on the d charge (2.7 % off); without the
// occupations' Fermi-level part the d charge changed sign; handing back
// the unscreened occupations is the bare change, three times too large.
TEST(StaticResponse, CopperWithCorrelatedShellsScreensItsDOccupationsAsTheGroundStateDoes) {
    const std::pair<const char*, std::string> hubs[] = {
        {"lda+u, U = 4 eV", kCopperU}, {"lda+u, U = 0", kCopperU0}, {"lda+c", constrained_copper()}};
    std::vector<double> d_charge;
    for (const auto& [name, hub] : hubs) {
        const std::vector<CopperChange> c = copper_changes(hub);
        ASSERT_EQ(c.size(), 4u) << name;
        for (const CopperChange& x : c) {
            SCOPED_TRACE(std::string(name) + ", " + x.what + ": central " + number_text(x.central) + ", screened " +
                         number_text(x.screened) + ", bare " + number_text(x.bare));
            EXPECT_NEAR(x.screened, x.central, (x.what[0] == 'f' ? 0.01 : 0.0175) * std::abs(x.central));
            // The screening matters: the bare change is far off.
            EXPECT_GT(std::abs(x.bare - x.central), 0.1 * std::abs(x.central));
        }
        d_charge.push_back(c.back().central);
    }
    // U moves the ground state's own change by 6 %.
    EXPECT_GT(std::abs(d_charge[0] - d_charge[1]), 0.04 * std::abs(d_charge[1]));
}

// With spin-orbit coupling the response records carry the change of xi L.S,
// from the functions' changes and from xi's (the slope of the spherical
// first-order potential).  fcc Pt (spinor orbitals, lsco auto; from the
// copper example with Pt's nucleus, lattice constant and 6s 6p 5d) on
// 8 x 8 x 8: the screened change of the first star's density against the
// central difference of the ground states under +-eps.  Measured: central
// -0.0228222 per Ry, screened -0.0228035 (0.08 %), bare -0.0365683.
TEST(StaticResponse, PlatinumWithSpinOrbitCouplingScreensAsTheGroundStateDoes) {
    const Edits platinum{{"par0 = 6.822", "par0 = 7.41"},
                         {"znuc = 29", "znuc = 78"},
                         {"mqn(:) = 4 4 3\nbas(:) = 1 1 1\nmqn(:) = 4 4 3", "mqn(:) = 6 6 5\nbas(:) = 1 1 1\nmqn(:) = 6 6 5"},
                         {"nspin = 1\nnorbs = 1", "nspin = 2\nnorbs = 2"},
                         {"name = Cu", "name = Pt\nsplit = 0.0"},
                         {"ndiv(:) = 16 16 16", "ndiv(:) = 8 8 8"}};
    const auto run = [&](const std::string& tag, const Edits& more, const std::string& ctr) {
        ChildRun r{std::make_unique<Folder>("applied_pt_" + tag), nullptr};
        Edits edits = platinum;
        edits.insert(edits.end(), more.begin(), more.end());
        copy_example(*r.folder, "cu", edits);
        r.folder->write("cu.ctr", ctr);
        return r;
    };
    const Edits converged_edits{{"niter1 = 30", "niter1 = 60"}, {"epsrho = 1.0e-6", "epsrho = 1.0e-11"}};
    const double e = kEps;
    ChildRun ground[3] = {run("scf0", converged_edits, "cu\nini+str+scs\ncon+scf\n"),
                          run("scf_up", converged_edits, "cu\nini+str+scs\ncon+scf\n"),
                          run("scf_down", converged_edits, "cu\nini+str+scs\ncon+scf\n")};
    ground[1].folder->write("applied_potential", number_text(e) + "\n");
    ground[2].folder->write("applied_potential", number_text(-e) + "\n");
    for (ChildRun& g : ground) g.child = std::make_unique<EngineRun>(*g.folder, "cu", "cu.ctr", kProgram);
    for (ChildRun& g : ground) {
        ASSERT_EQ(g.child->wait(), 0) << g.child->out();
        ASSERT_TRUE(converged(g.child->out())) << g.child->out();
        ASSERT_NE(g.child->out().find(" SO-energy = ("), std::string::npos) << g.child->out();
    }
    const auto density = [](const ChildRun& r) {
        const std::string path = r.folder->path("cu.scf");
        return density::parse_data_file(read_file(path), path, density::DataFileKind::density);
    };
    const density::DensityFileContent rho0 = density(ground[0]);
    const std::vector<std::size_t> star = first_star(rho0);
    ASSERT_EQ(star.size(), 8u);
    ChildRun steps[2] = {run("lrt_up", {{"niter1 = 30", "niter1 = 1"}}, "cu\nini+str+scs+lrt\nscf\n"),
                         run("lrt_down", {{"niter1 = 30", "niter1 = 1"}}, "cu\nini+str+scs+lrt\nscf\n")};
    for (int i = 0; i < 2; ++i) {
        ChildRun& r = steps[i];
        r.folder->write("cu.scs", read_file(ground[0].folder->path("cu.scf")));
        r.folder->write("cu.lrt", "<FILE=LRTFILE,INPUT=MODERN>\n<section=ctrl>\n scheme=lrtscf\n plzshl=0\n delcor=on\n"
                                  "<section=iter>\n niter1=60\n epsrho=1.0e-12\n");
        r.folder->write("applied_potential", number_text(i == 0 ? e : -e) + "\n");
        r.child = std::make_unique<EngineRun>(*r.folder, "cu", "cu.ctr", kProgram);
    }
    for (ChildRun& r : steps) {
        r.child->wait();
        const std::string out = r.child->out();
        ASSERT_NE(out.find("ITERATION   1"), std::string::npos) << out;
        ASSERT_EQ(out.find("ITERATION  60"), std::string::npos) << "the response loop did not converge\n" << out;
    }
    const double central =
        (star_mean(density(ground[1]).c1[0], star, nullptr) - star_mean(density(ground[2]).c1[0], star, nullptr)) / (2 * e);
    const auto nplw = static_cast<std::size_t>(rho0.nplw);
    const StepChanges up = step_changes(steps[0], star, nplw), down = step_changes(steps[1], star, nplw);
    const double screened = (up.screened - down.screened) / (2 * e), bare = (up.bare - down.bare) / (2 * e);
    SCOPED_TRACE("central " + number_text(central) + ", screened " + number_text(screened) + ", bare " +
                 number_text(bare));
    EXPECT_NEAR(screened, central, 0.005 * std::abs(central));
    EXPECT_GT(std::abs(bare - central), 0.2 * std::abs(central));
}

}  // namespace
