// Self-consistent runs of the plane-wave full-potential method from the
// free-atom start (fcc copper, spin-polarised hcp cobalt and bcc iron,
// diamond silicon):
// the staged zivazo as a child process on a temporary copy
// of an example, its listing checked against the all-electron LAPW
// reference (engine/zivazo/modes/bandmode/tests/reference/lapw/), against
// identities of the method, and against the engine's own stored result
// (tests/reference/plane_wave_runs.txt).

#include "engine_runs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace zivazo_testing;

struct Listing {
    int status = -1;
    std::string out;
};

Listing run_engine(const Folder& run, const std::string& name) {
    EngineRun child(run, name, name + ".ctr");
    Listing l;
    l.status = child.wait();
    l.out = child.out() + child.err();  // the two streams, as one listing
    return l;
}

// Named values of a reference table: name, value, then (LAPW table) the
// unit and the tolerance of the full-potential method.
struct Reference {
    double value = std::nan("");
    double tolerance = std::nan("");
};
std::map<std::string, Reference> read_table(const std::string& path) {
    std::map<std::string, Reference> t;
    for (const auto& [name, row] : named_rows(path))
        if (row.fields.size() >= 2) t[name] = {row.value, field_number(row, 1)};
    return t;
}

// The listing from the heading of the last iteration on.
std::string last_iteration(const std::string& out) {
    const std::size_t at = out.rfind("ITERATION");
    return at == std::string::npos ? std::string() : out.substr(at);
}

// The band energies of the Gamma-point print: the one channel ("are") or a
// spin channel ("for spin-up states are", "for spin-dn states are").
std::vector<double> gamma_bands(const std::string& iteration, const std::string& channel = "are") {
    std::vector<double> e;
    const std::string label = " Energy bands at the Gamma-point " + channel + "\n";
    const std::size_t at = iteration.find(label);
    if (at == std::string::npos) return e;
    std::istringstream in(iteration.substr(at + label.size()));
    for (std::string line; std::getline(in, line) && line.rfind("     ", 0) == 0;) {
        std::istringstream numbers(line);
        for (double x; numbers >> x;) e.push_back(x);
    }
    return e;
}

// The chemical potential the last search of an iteration settled on.
double fermi_level(const std::string& iteration) {
    const std::vector<double> trials = numbers_after(iteration, " EF,TOS,DOS==");
    return trials.empty() ? std::nan("") : trials.back();
}

// fcc copper with a frozen core, started from free atoms: the density built
// from the atoms keeps no core density, so the first iteration solves the
// core states once (with one warning) and every later iteration keeps that
// core.  The run converges, and its total energy lies close to the run
// whose core relaxes in every iteration: the core is solved in the
// superposed free-atom potential, which differs from the self-consistent one
// mostly near the sphere boundary, far outside the deep core states.
TEST(ZivazoPlaneWave, CopperFrozenCoreFromFreeAtomsConvergesNearTheRelaxedCore) {
    const Edits small{{"ndiv(:) = 16 16 16", "ndiv(:) = 8 8 8"}};
    auto run_copper = [&](bool frozen) {
        Folder run(frozen ? "cu_frozen" : "cu_soft");
        Edits edits = small;
        if (frozen) edits.push_back({"znuc = 29", "znuc = 29\nicor = frozen"});
        copy_example(run, "cu", edits);
        return run_engine(run, "cu");
    };
    const Listing soft = run_copper(false), frozen = run_copper(true);
    ASSERT_EQ(soft.status, 0) << soft.out;
    ASSERT_EQ(frozen.status, 0) << frozen.out;
    for (const Listing* l : {&soft, &frozen})
        EXPECT_NE(l->out.find(" Charge density convergence reached"), std::string::npos) << l->out;
    const std::string warning = "Warning from <RENCOR>:";
    const std::size_t at = frozen.out.find(warning);
    ASSERT_NE(at, std::string::npos) << frozen.out;
    EXPECT_EQ(frozen.out.find(warning, at + 1), std::string::npos) << "the core is solved once only";
    EXPECT_EQ(soft.out.find(warning), std::string::npos);
    const std::vector<double> es = numbers_after(soft.out, " *       TOTAL ENERGY    =");
    const std::vector<double> ef = numbers_after(frozen.out, " *       TOTAL ENERGY    =");
    ASSERT_FALSE(es.empty());
    ASSERT_FALSE(ef.empty());
    // Measured: 3.4e-4 Ry apart (the frozen run lower).  The energy of the
    // frozen core and the relaxed levels it is taken with are both off by
    // terms of second order in the change of the potential over the core;
    // levels kept from the first iteration would put the whole shift of the
    // potential times Zcor = 18 into the energy, some 3.7 Ry here.
    EXPECT_NEAR(ef.back(), es.back(), 1.0e-3);
}

// fcc copper with the plane-wave method, the example as it is.  It converges
// in its iteration bound; the band energies at Gamma relative to the Fermi
// level lie within the full-potential tolerance of the all-electron values
// (the same holds at X and L, which the listing does not print); the band
// sums hold the valence charge before it is renormalised; the density and
// the potential of the spheres and of the plane waves meet at the sphere
// boundary; and a run restarted from the converged density finds the same
// total energy, twice the same.
TEST(ZivazoPlaneWave, CopperConvergesToTheAllElectronBands) {
    Folder run("cu");
    copy_example(run, "cu", {});
    const Listing l = run_engine(run, "cu");
    ASSERT_EQ(l.status, 0) << l.out;
    const std::string& out = l.out;
    EXPECT_NE(out.find(" Charge density convergence reached"), std::string::npos) << out;
    EXPECT_EQ(out.find("is not available in this build."), std::string::npos) << out;
    EXPECT_FALSE(std::regex_search(out.substr(out.find("ITERATION")), std::regex(R"(\b(nan|NaN|inf|Inf)\b)")));

    const auto lapw = read_table(SORVANE_LAPW_REFERENCE);
    const auto own = read_table(SORVANE_PLANE_WAVE_REFERENCE);
    const std::vector<double> totals = numbers_after(out, " *       TOTAL ENERGY    =");
    ASSERT_FALSE(totals.empty());
    const double total = totals.back();
    EXPECT_NEAR(total, own.at("cu.total_energy").value, own.at("cu.total_energy").tolerance);
    // Different methods and bases give different absolute energies; for the
    // same functional they stay within a few hundredths of a Rydberg.
    EXPECT_NEAR(total, lapw.at("cu.total_energy").value, 0.03);

    // The eigenvectors are normalised in the full overlap, so the band sums
    // (one-centre parts plus the smooth density integrated over the
    // interstitial) hold the eleven electrons in every iteration, to the
    // accuracy of the pseudo-envelopes' plane-wave expansion.
    const std::vector<double> found = numbers_after(out, " Valence charge  found  via fourier  transform  is");
    ASSERT_EQ(found.size(), totals.size());
    for (double q : found) EXPECT_NEAR(q, 11.0, 1e-3);
    // The band check of every iteration compares with the window the INIFILE
    // echo shows: the example leaves nfull out, and the reader derives it
    // from the electron count.
    const double nfull = first_number_after(out, "Nfull =");
    const double natef = first_number_after(out, "NatEF =");
    const std::vector<double> input = numbers_after(out, "; input # =");
    ASSERT_EQ(input.size(), 2 * totals.size()) << out;
    for (std::size_t i = 0; i < totals.size(); ++i) {
        EXPECT_EQ(input[2 * i], nfull) << "iteration " << i + 1;
        EXPECT_EQ(input[2 * i + 1], natef) << "iteration " << i + 1;
    }
    // Kinetic energy = band + core - potential.
    const std::vector<double> band = numbers_after(out, " *       BAND ENERGY     =");
    const std::vector<double> core = numbers_after(out, " *       CORE ENERGY     =");
    const std::vector<double> potential = numbers_after(out, " *       POTENTIAL ENERGY=");
    const std::vector<double> kinetic = numbers_after(out, " *       KINETIC ENERGY  =");
    ASSERT_EQ(kinetic.size(), totals.size());
    for (std::size_t i = 0; i < kinetic.size(); ++i) EXPECT_NEAR(kinetic[i], band[i] + core[i] - potential[i], 1e-8);

    // Whatever an iteration holds it gives back: the memory book stands at
    // the same figure at the end of every iteration (it grew by 1 MB per
    // iteration while each band pass booked a new set of arrays and the
    // density read back for the mixing stayed on the book).
    const std::regex energy_end(R"(\*\*\*\*\* Energy   finished; CPU : +\S+; CUR/MAX mem\.\(Mb\): +(\S+)/)");
    std::vector<std::string> held;
    for (std::sregex_iterator m(out.begin(), out.end(), energy_end), end; m != end; ++m) held.push_back((*m)[1]);
    ASSERT_EQ(held.size(), totals.size()) << out;
    for (const std::string& h : held) EXPECT_EQ(h, held.front());

    // Band energies at Gamma relative to E_F: s level and the threefold and
    // twofold d levels.
    const std::string last = last_iteration(out);
    const double ef = fermi_level(last);
    ASSERT_TRUE(std::isfinite(ef)) << last;
    const std::vector<double> gamma = gamma_bands(last);
    ASSERT_GE(gamma.size(), 6u) << last;
    for (int i = 1; i <= 6; ++i) {
        const Reference& r = lapw.at("cu.band.G.0" + std::to_string(i));
        EXPECT_NEAR(gamma[static_cast<std::size_t>(i - 1)] - ef, r.value, r.tolerance) << "Gamma level " << i;
    }

    // Continuity at the sphere boundary: the spherical density and potential
    // of the sphere and those of the plane waves (the smooth density of the
    // pseudo-envelopes) agree to the accuracy of the envelope smoothing.
    const double ro = numbers_after(last, "RO(S)=").back(), pd = numbers_after(last, "PD(S)=").back();
    const double vs = numbers_after(last, "    V(S)=").back(), ps = numbers_after(last, "    P(S)=").back();
    EXPECT_NEAR(pd / ro, 1.0, 0.02);
    EXPECT_NEAR(ps, vs, 0.005);

    // The density file holds the mixed density of the last iteration (the
    // density test ends the run after the mixing).  Stored as the run's
    // starting density, one iteration from it, run twice, gives the
    // converged total energy, digit for digit the same both times.
    const std::string converged = read_file(run.path("cu.scf"));
    std::vector<std::string> restarted;
    for (int pass = 0; pass < 2; ++pass) {
        {
            std::ofstream restore(run.path("cu.scs"), std::ios::binary | std::ios::trunc);
            restore << converged;
        }
        copy_example(run, "cu", {{"niter1 = 30", "niter1 = 1"}});
        const Listing again = run_engine(run, "cu");
        // One iteration never passes the energy test (its previous energy is
        // 0); the converged density passes the density test at once.
        EXPECT_EQ(again.status, 0) << again.out;
        EXPECT_NE(again.out.find(" Charge density convergence reached"), std::string::npos) << again.out;
        const std::vector<double> e = numbers_after(again.out, " *       TOTAL ENERGY    =");
        ASSERT_EQ(e.size(), 1u) << again.out;
        EXPECT_NEAR(e[0], total, 1e-5);
        const std::size_t at = again.out.find(" *       TOTAL ENERGY    =");
        restarted.push_back(again.out.substr(at, again.out.find('\n', at) - at));
    }
    EXPECT_EQ(restarted[0], restarted[1]);
}

// hcp cobalt, spin-polarised, with the plane-wave method: the example with
// room for more iterations than its preset bound of 15.  From the free atoms
// with an initial splitting it converges to the ferromagnetic state: the
// moment of the cell and the band energies at Gamma of both spin channels
// relative to the Fermi level agree with the all-electron reference.
TEST(ZivazoPlaneWave, CobaltConvergesToTheAllElectronMomentAndBands) {
    Folder run("co");
    copy_example(run, "co", {{"<section=main>", "<section=iter>\nniter1 = 30\n<section=main>"}});
    const Listing l = run_engine(run, "co");
    ASSERT_EQ(l.status, 0) << l.out;
    const std::string& out = l.out;
    EXPECT_NE(out.find(" Total energy convergence reached"), std::string::npos) << out;
    EXPECT_FALSE(std::regex_search(out.substr(out.find("ITERATION")), std::regex(R"(\b(nan|NaN|inf|Inf)\b)")));

    const auto lapw = read_table(SORVANE_LAPW_REFERENCE);
    const auto own = read_table(SORVANE_PLANE_WAVE_REFERENCE);
    const std::vector<double> totals = numbers_after(out, " *       TOTAL ENERGY    =");
    ASSERT_FALSE(totals.empty());
    EXPECT_NEAR(totals.back(), own.at("co.total_energy").value, own.at("co.total_energy").tolerance);
    EXPECT_NEAR(totals.back(), lapw.at("co.total_energy").value, 0.05);
    // Eighteen valence electrons in the cell: the band sums hold them to the
    // convergence of the one-centre expansion of the neighbours' tails.  The
    // first pass sums the bands of the example's preset window (five
    // crossing bands where nine cross) and misses part of the charge; the
    // band check widens the window for every later pass.
    const std::vector<double> found = numbers_after(out, " Valence charge  found  via fourier  transform  is");
    ASSERT_GE(found.size(), 2u);
    for (std::size_t i = 1; i < found.size(); ++i) EXPECT_NEAR(found[i], 18.0, 0.02) << "iteration " << i + 1;

    const std::string last = last_iteration(out);
    const Reference& moment = lapw.at("co.spin_moment_cell");
    EXPECT_NEAR(numbers_after(last, " Total magnetization found in elementary cell is").back(), moment.value, moment.tolerance);
    const double ef = fermi_level(last);
    ASSERT_TRUE(std::isfinite(ef)) << last;
    for (const auto& [channel, spin] : {std::pair<std::string, std::string>{"for spin-up states are", "up"},
                                        std::pair<std::string, std::string>{"for spin-dn states are", "down"}}) {
        const std::vector<double> gamma = gamma_bands(last, channel);
        ASSERT_GE(gamma.size(), 12u) << last;
        for (int i = 1; i <= 12; ++i) {
            const std::string name = "co.band." + spin + ".G." + (i < 10 ? "0" : "") + std::to_string(i);
            const Reference& r = lapw.at(name);
            EXPECT_NEAR(gamma[static_cast<std::size_t>(i - 1)] - ef, r.value, r.tolerance) << name;
        }
    }
}

// bcc iron, spin-polarised, with the plane-wave method: the atomic-sphere
// example switched to the full potential (and the overlap the method
// chooses).  From the free atoms with the first iteration's splitting it
// converges to the ferromagnetic state: the moment of the cell and the band
// energies relative to the Fermi level of both spin channels at Gamma (the
// loop's print) and at H, N and P (a fat-band task on the converged
// density) agree with the all-electron reference.
TEST(ZivazoPlaneWave, IronConvergesToTheAllElectronMomentAndBands) {
    Folder run("fe");
    const Edits plane_wave = {
        {"fulpot = ASA", "fulpot = PLW"}, {"ovrmat = asas", "ovrmat = auto"}};
    copy_example(run, "fe", plane_wave);
    const Listing l = run_engine(run, "fe");
    ASSERT_EQ(l.status, 0) << l.out;
    const std::string& out = l.out;
    EXPECT_NE(out.find(" Total energy convergence reached"), std::string::npos) << out;
    EXPECT_FALSE(std::regex_search(out.substr(out.find("ITERATION")), std::regex(R"(\b(nan|NaN|inf|Inf)\b)")));

    const auto lapw = read_table(SORVANE_LAPW_REFERENCE);
    const auto own = read_table(SORVANE_PLANE_WAVE_REFERENCE);
    const std::vector<double> totals = numbers_after(out, " *       TOTAL ENERGY    =");
    ASSERT_FALSE(totals.empty());
    EXPECT_NEAR(totals.back(), own.at("fe.total_energy").value, own.at("fe.total_energy").tolerance);
    EXPECT_NEAR(totals.back(), lapw.at("fe.total_energy").value, 0.05);
    // Eight valence electrons: the band sums over the full overlap hold them
    // in every iteration, to the accuracy of the pseudo-envelopes' plane-wave
    // expansion; kinetic energy = band + core - potential.
    const std::vector<double> found = numbers_after(out, " Valence charge  found  via fourier  transform  is");
    ASSERT_EQ(found.size(), totals.size());
    for (std::size_t i = 0; i < found.size(); ++i) EXPECT_NEAR(found[i], 8.0, 2e-3) << "iteration " << i + 1;
    const std::vector<double> band = numbers_after(out, " *       BAND ENERGY     =");
    const std::vector<double> core = numbers_after(out, " *       CORE ENERGY     =");
    const std::vector<double> potential = numbers_after(out, " *       POTENTIAL ENERGY=");
    const std::vector<double> kinetic = numbers_after(out, " *       KINETIC ENERGY  =");
    ASSERT_EQ(kinetic.size(), totals.size());
    for (std::size_t i = 0; i < kinetic.size(); ++i) EXPECT_NEAR(kinetic[i], band[i] + core[i] - potential[i], 1e-8);

    // The moment of the cell, from the densities and from the band count.
    const std::string last = last_iteration(out);
    const Reference& moment = lapw.at("fe.spin_moment_cell");
    EXPECT_NEAR(numbers_after(last, " Total magnetization found in elementary cell is").back(), moment.value, moment.tolerance);
    EXPECT_NEAR(numbers_after(last, " MM=TUP-TDN==").back(), moment.value, moment.tolerance);
    const double ef = fermi_level(last);
    ASSERT_TRUE(std::isfinite(ef)) << last;

    // The reference levels of one point and spin channel, lowest first.
    const auto reference_levels = [&](const std::string& prefix) {
        std::vector<std::pair<std::string, Reference>> levels;
        for (int i = 1; lapw.count(prefix + (i < 10 ? ".0" : ".") + std::to_string(i)); ++i) {
            const std::string name = prefix + (i < 10 ? ".0" : ".") + std::to_string(i);
            levels.emplace_back(name, lapw.at(name));
        }
        EXPECT_FALSE(levels.empty()) << prefix;
        return levels;
    };
    const std::pair<std::string, std::string> channels[] = {{"for spin-up states are", "up"},
                                                            {"for spin-dn states are", "down"}};
    std::vector<std::vector<double>> gamma;
    for (const auto& [heading, spin] : channels) {
        gamma.push_back(gamma_bands(last, heading));
        const auto reference = reference_levels("fe.band." + spin + ".G");
        ASSERT_GE(gamma.back().size(), reference.size()) << last;
        for (std::size_t i = 0; i < reference.size(); ++i)
            EXPECT_NEAR(gamma.back()[i] - ef, reference[i].second.value, reference[i].second.tolerance)
                << reference[i].first;
    }

    // The fat-band task on the converged density (no splitting is added to a
    // self-consistent start): at Gamma the loop's levels again, and at H, N
    // and P the reference's.
    fs::copy_file(run.path("fe.scf"), run.path("fe.scs"), fs::copy_options::overwrite_existing);
    run.write("fe.fat", fat_task({"0 0 0", "0 0 1", "0.5 0.5 0", "0.5 0.5 0.5"}));
    run.write("bands.ctr", "fe\nini+str+scs\nfat\n");
    {
        EngineRun bands(run, "fe", "bands.ctr");
        EXPECT_EQ(bands.wait(), 0) << bands.out() << bands.err();
    }
    const auto e = fat_band_energies(read_file(run.path("fe.fat")), 2);
    ASSERT_EQ(e.size(), 4u);
    for (std::size_t s = 0; s < 2; ++s) {
        ASSERT_GE(e[0][s].size(), 6u);
        ASSERT_GE(gamma[s].size(), 6u);
        for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(e[0][s][i], gamma[s][i], 1e-5) << "spin " << s + 1 << " level " << i + 1;
    }
    const char* points[] = {"G", "H", "N", "P"};
    for (std::size_t k = 1; k < 4; ++k)
        for (std::size_t s = 0; s < 2; ++s) {
            const auto reference = reference_levels("fe.band." + channels[s].second + "." + points[k]);
            ASSERT_GE(e[k][s].size(), reference.size()) << points[k];
            for (std::size_t i = 0; i < reference.size(); ++i)
                EXPECT_NEAR(e[k][s][i] - ef, reference[i].second.value, reference[i].second.tolerance)
                    << reference[i].first;
        }
}

// Diamond silicon with the plane-wave method and the PBE functional: an
// insulator, whose chemical potential the band pass puts in the middle of
// the gap.  The levels at Gamma relative to the top of the valence band, the
// gap on the k-mesh and the direct gap at Gamma agree with the all-electron
// reference.
TEST(ZivazoPlaneWave, SiliconConvergesToTheAllElectronGap) {
    Folder run("si");
    copy_example(run, "si", {});
    const Listing l = run_engine(run, "si");
    ASSERT_EQ(l.status, 0) << l.out;
    const std::string& out = l.out;
    EXPECT_NE(out.find(" Total energy convergence reached"), std::string::npos) << out;
    EXPECT_FALSE(std::regex_search(out.substr(out.find("ITERATION")), std::regex(R"(\b(nan|NaN|inf|Inf)\b)")));

    const auto lapw = read_table(SORVANE_LAPW_REFERENCE);
    const auto own = read_table(SORVANE_PLANE_WAVE_REFERENCE);
    const std::vector<double> totals = numbers_after(out, " *       TOTAL ENERGY    =");
    ASSERT_FALSE(totals.empty());
    EXPECT_NEAR(totals.back(), own.at("si.total_energy").value, own.at("si.total_energy").tolerance);
    EXPECT_NEAR(totals.back(), lapw.at("si.total_energy").value, 0.05);
    for (double q : numbers_after(out, " Valence charge  found  via fourier  transform  is")) EXPECT_NEAR(q, 8.0, 0.01);

    // Eight electrons fill four bands; the gap the band pass finds is that of
    // the k-mesh, the reference's estimate on the same 8x8x8 mesh.
    const std::string last = last_iteration(out);
    const double gap_ev = numbers_after(last, " dielectric gap value is").back() * 13.6058;
    const Reference& mesh_gap = lapw.at("si.gap_kmesh");
    EXPECT_NEAR(gap_ev, mesh_gap.value, mesh_gap.tolerance);
    const std::vector<double> gamma = gamma_bands(last);
    ASSERT_GE(gamma.size(), 8u) << last;
    const double vbm = gamma[3];
    const Reference& direct = lapw.at("si.gap_direct_G");
    EXPECT_NEAR((gamma[4] - vbm) * 13.6058, direct.value, direct.tolerance);
    for (int i = 1; i <= 8; ++i) {
        const std::string name = "si.band_vbm.G.0" + std::to_string(i);
        const Reference& r = lapw.at(name);
        EXPECT_NEAR(gamma[static_cast<std::size_t>(i - 1)] - vbm, r.value, r.tolerance) << name;
    }

    // At X every level of the diamond structure is (at least) twofold: the
    // glide and screw operations require it.  The plane-wave parts, cut by
    // |G| and, with the Taylor key on, taken at k = 0 above the Taylor
    // sphere, split X1 by 0.9 mRy until the little group was imposed on the
    // k-point matrices.  X = (0 0 1) and its image (1 0 0) give the same
    // levels.
    fs::copy_file(run.path("si.scf"), run.path("si.scs"), fs::copy_options::overwrite_existing);
    run.write("si.fat", fat_task({"0 0 1", "1 0 0"}));
    run.write("bands.ctr", "si\nini+str+scs\nfat\n");
    {
        EngineRun bands(run, "si", "bands.ctr");
        EXPECT_EQ(bands.wait(), 0) << bands.out() << bands.err();
    }
    const auto x = fat_band_energies(read_file(run.path("si.fat")), 1);
    ASSERT_EQ(x.size(), 2u);
    ASSERT_GE(x[0][0].size(), 12u);
    ASSERT_EQ(x[1][0].size(), x[0][0].size());
    for (std::size_t i = 0; i + 1 < 12; i += 2) {
        EXPECT_NEAR(x[0][0][i], x[0][0][i + 1], 1e-8) << "X level pair " << i / 2 + 1;
        EXPECT_NEAR(x[1][0][i], x[0][0][i], 1e-8) << "X level " << i + 1 << " at (1 0 0)";
    }
}

}  // namespace
