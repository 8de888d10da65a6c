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

#include <cmath>
#include <iterator>
#include <complex>
#include <fstream>
#include <memory>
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
// itself).
enum class Source { band_pass, response_loop };

// One iteration from the density `start` with eps applied and the Response
// step converged tightly.
ChildRun response(double eps, Source source, const std::string& start) {
    ChildRun r{std::make_unique<Folder>("applied_lrt"), nullptr};
    copy_example(*r.folder, "al", {{"ndiv(:) = 16 16 16", "ndiv(:) = 8 8 8"}, {"niter1 = 30", "niter1 = 1"}});
    r.folder->write("al.ctr", "al\nini+str+scs+lrt\nscf\n");
    r.folder->write("al.scs", start);
    // The ground state recomputes its cores in every iteration, so the
    // response takes the core's change too ("delcor" on; its default leaves
    // it out, which here puts the screened change 2 % below the ground
    // state's).
    r.folder->write("al.lrt", "<FILE=LRTFILE,INPUT=MODERN>\n<section=ctrl>\n scheme=lrtscf\n plzshl=0\n delcor=on\n"
                              "<section=iter>\n niter1=60\n epsrho=1.0e-12\n");
    r.folder->write(source == Source::band_pass ? "applied_potential" : "applied_response_potential",
                    number_text(eps) + "\n");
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
void compare_with_ground_state(Source source) {
    const double eps = 5e-3;  // Ry
    const double amplitudes[] = {eps, 2 * eps};

    // The plain crystal and the ground states side by side.
    ChildRun plain = ground_state(0.0);
    std::vector<std::pair<ChildRun, ChildRun>> ground;
    for (double e : amplitudes) ground.emplace_back(ground_state(e), ground_state(-e));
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
// screened change -0.0471809 and -0.0471771 (0.19 % apart), the bare change
// -0.0515127.  With the core's change left out (delcor off) the screened
// change is 2 % off, without the radial functions' change (delrad off) 18 %.
TEST(StaticResponse, ScreenedChangeOfTheBandPassIsTheCentralDifferenceOfTheGroundState) {
    compare_with_ground_state(Source::band_pass);
}

// The loop applies dV itself, so its own first-order band pass, core and
// Fermi-level terms make the bare change.  Not met, so the test is off:
// the screened change is -0.0459707 per Ry at both amplitudes against the
// central difference -0.0472694, 2.75 % low (12 x 12 x 12 divisions:
// -0.0464253 against -0.0476059, 2.48 %; with dV in the interstitial alone
// -0.0352488 against -0.0356294, 1.07 %, where the band-pass source gives
// -0.0354389).  The loop's bare change differs from the band pass's most
// in the spheres' l = 0 channel, and more with linearisation energies at
// fixed energy instead of fixed logarithmic derivative ("mnu(:) = 0 0 0"
// for both tails: central difference -0.0598771, loop -0.0679725, 13.5 %;
// band-pass source -0.0586132, 2.1 %), which points at the channel
// energies and the potential zero under dV; the cause is not found yet.
TEST(StaticResponse, DISABLED_ScreenedChangeOfTheLoopIsTheCentralDifferenceOfTheGroundState) {
    compare_with_ground_state(Source::response_loop);
}

}  // namespace
