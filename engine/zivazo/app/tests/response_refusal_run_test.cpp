// Ground states and settings the response cannot be made on, and a
// frequency below zero in the runs whose band sums take none (magnon
// density runs, phonon epimat), stop every response run that meets them at
// its set-up: each run kind of the phonon mode (fstart, update, dynmat,
// epimat), of the magnon mode (fstart and eeimat) and the band mode's
// lrtscf Response step, with status 1 and the message naming the file and
// the key, before any timed step (so before any band pass), the refused
// key kept in INIFILE.

#include "engine_runs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace zivazo_testing;

// The kind picks the LRTFILE text in lrtfile() and decides whether INPINFO names pnt; it does not
// set the RUNMODE line, so a row must give a `kind` and a `runmode` that belong together.
enum class Kind { phonons, magnons, lrtscf };

// One row of the table, filled by position: a new field placed between the others would shift the
// values of the rows. `lrt_ctrl` stands last with a default, so that only a row needing extra
// LRTFILE lines gives it.
struct Refusal {
    std::string name;
    Kind kind;
    // Written unchanged as the last line of cu.ctr. Its fields are joined by +, so a negative
    // frequency reads as "+-": epimat+1+-2mry+all holds the field -2mry, which the message quotes
    // back.
    std::string runmode;  // the mode's RUNMODE line; the band mode's is con+scf
    // Applied after the edits common to all rows. The last line of each replacement is looked for
    // in the INIFILE after the run, so it must be the text that stays there: of "fulpot =
    // PLW\novrmat = asas" only "ovrmat = asas" is sought.
    Edits ini;
    std::string hub_scheme;  // a HUBFILE named in INPINFO, when not empty
    // Each text must occur in the listing exactly, line breaks included; their order among each
    // other is not checked.
    std::vector<std::string> said;
    // Goes directly in front of the scheme line, so it must end in a line break, as "
    // pfield=locorb1\n" does.
    std::string lrt_ctrl = {};  // further lines of LRTFILE's ctrl section
};

// The heads (kAsas, kDmft, kRat and the like) join the place of the stop to the file and key on
// the line below, so one search ties all three together. The "Why" texts are whole lines from the
// explanation that follows; several rows that repeat a refusal for another run kind check the head
// alone.
const std::string kAsas = "Terminated in <STORAGE>:\nINIFILE cu.ini, key ovrmat = asas with fulpot = PLW:\n";
const std::string kAsasWhy =
    "the rescaled ground state is not stationary in its bands (copper's energy under a\n"
    "displacement grows as u^1.64, with no curvature at rest), so the response stops here.\n";
const std::string kDmft = "Terminated in <STORAGE>:\nHUBFILE cu.hub, key scheme = ima-dmft:\n";
// Shared by the ima-dmft and rea-dmft refusals, whose heads differ.
const std::string kDmftWhy =
    "(copper under ima-dmft: 9.82 of 11, and an acoustic mode of 1.42 THz at Gamma,\n"
    "where it is zero): the response would converge to a wrong state, so it stops here.\n";
const std::string kRat = "Terminated in <STORAGE>:\nHUBFILE cu.hub, key scheme = rat-dmft:\n";
// Begins and ends in the middle of a sentence, because it copies whole lines of the wrapped
// message; a new line wrap in the message breaks the match even if the words stay.
const std::string kRatWhy =
    "self-energy Sigma(0) - Vdc, which the band states and the Fermi level of the response's\n"
    "band pass must carry as well; the phonon and magnon runs' passes do. This run's band\n"
    "loop is the ground state's DMFT loop, whose band pass holds no self-energy (the DMFT\n";
const std::string kRea = "Terminated in <STORAGE>:\nHUBFILE cu.hub, key scheme = rea-dmft:\n"
                         "the response pass takes the band states without the self-energy of a DMFT scheme,\n";
// Starts with the last line of kDmftWhy, so that a match proves the sentence on the frequency mesh
// comes directly after the shared explanation.
const std::string kMesh = "where it is zero): the response would converge to a wrong state, so it stops here.\n"
                          "No response is made of a self-energy given on the frequency mesh.\n";
const std::string kGuz = "Terminated in <STORAGE>:\nHUBFILE cu.hub, key scheme = guz-dmft:\n"
                         "the response pass takes the band states of the ground state's pass, not the Gutzwiller\n";
const std::string kDmftWhat = "Run the response without HUBFILE in INPINFO, or with scheme = lda, lda+c or lda+u.\n";
const std::string kAsa = "Terminated in <STORAGE>:\nINIFILE cu.ini, key fulpot = ASA:\n";
const std::string kAsaWhy =
    "and no lattice sum of the first-order sphere multipoles at the wave vector takes their place:\n"
    "each sphere would screen its own first-order charge as if alone in the crystal (and\n";
const std::string kScreened =
    "Terminated in <STORAGE>:\nINIFILE cu.ini, key lmto = screened:\n"
    "the response is made on the bare representation's structure constants, and on the\n";
// Only the head is common here: the phonon and the magnon run each give their own reason, which
// their fstart rows add.
const std::string kRspace = "Terminated in <STORAGE>:\nINIFILE cu.ini, key lmto = rspace:\n";
const std::string kGauss = "Terminated in <STORAGE>:\nINIFILE cu.ini, key bzint = Gaus:\n"
                           "the response's band-pair weights are those of the linear tetrahedra, and a ground state\n";

// The ctrl section is still open when `ctrl` is appended, so its lines and the scheme key land in
// the same section. The phonon and magnon texts then open further sections, after which no ctrl
// key could follow.
std::string lrtfile(Kind kind, const std::string& ctrl) {
    const std::string head = "<FILE=LRTFILE,INPUT=MODERN>\n<section=ctrl>\n" + ctrl;
    switch (kind) {
        case Kind::phonons: return head + " scheme=phonons\n<section=file>\n outfile=STDOUT\n";
        case Kind::magnons:
            return head + " scheme=magnons\n<section=pols>\n pol_a=1,0,0\n pol_b=0,1,0\n pol_c=0,0,1\n"
                          "<section=file>\n outfile=STDOUT\n";
        // Leaves the switch for the return below it, which makes the band mode's text.
        case Kind::lrtscf: break;
    }
    return head + " scheme=lrtscf\n plzshl=0\n";
}

TEST(ResponseRefusals, EveryResponseSetUpStopsNamingTheKeyBeforeAnyStep) {
    // Keeps fulpot = PLW and adds ovrmat below it, since the refusal is of the two keys together.
    const Edits asas{{"fulpot = PLW", "fulpot = PLW\novrmat = asas"}};
    const Edits rspace{{"lmto = Bare", "lmto = rspace"}}, screened{{"lmto = Bare", "lmto = screened"}};
    const Edits asa{{"fulpot = PLW", "fulpot = ASA"}};
    const Edits gauss{{"bzint = Ttrs", "bzint = Gaus"}};
    // An empty scheme means no HUBFILE, and empty edits mean that the fault lies in the HUBFILE,
    // the LRTFILE or the RUNMODE line. The rat-dmft rows for phonons and magnons also set norbs =
    // 2: those runs take the scheme itself, and it is the spin-orbit orbitals that are refused.
    const std::vector<Refusal> cases = {
        {"asas, phonon fstart", Kind::phonons, "phonons: fstart+1+all", asas, "", {kAsas, kAsasWhy}},
        {"asas, phonon update", Kind::phonons, "phonons: update+1+all", asas, "", {kAsas}},
        {"asas, phonon dynmat", Kind::phonons, "phonons: dynmat+1+all", asas, "", {kAsas}},
        {"asas, phonon epimat", Kind::phonons, "phonons: epimat+1+all", asas, "", {kAsas}},
        {"asas, magnon fstart", Kind::magnons, "magnons: fstart+1+0+all+v", asas, "", {kAsas}},
        {"asas, magnon eeimat", Kind::magnons, "magnons: eeimat+1+0+all+v", asas, "", {kAsas}},
        {"asas, band-mode lrtscf", Kind::lrtscf, "con+scf", asas, "", {kAsas, kAsasWhy}},
        {"atomic spheres, phonon fstart", Kind::phonons, "phonons: fstart+1+all", asa, "", {kAsa, kAsaWhy}},
        {"atomic spheres, phonon dynmat", Kind::phonons, "phonons: dynmat+1+all", asa, "", {kAsa}},
        {"atomic spheres, phonon epimat", Kind::phonons, "phonons: epimat+1+all", asa, "", {kAsa}},
        {"atomic spheres, magnon fstart", Kind::magnons, "magnons: fstart+1+0+all+v", asa, "", {kAsa, kAsaWhy}},
        {"atomic spheres, band-mode lrtscf", Kind::lrtscf, "con+scf", asa, "", {kAsa, kAsaWhy}},
        {"DMFT, phonon fstart", Kind::phonons, "phonons: fstart+1+all", {}, "ima-dmft", {kDmft, kDmftWhy}},
        {"DMFT, phonon epimat", Kind::phonons, "phonons: epimat+1+all", {}, "ima-dmft", {kDmft}},
        {"DMFT, magnon fstart", Kind::magnons, "magnons: fstart+1+0+all+v", {}, "ima-dmft", {kDmft}},
        {"DMFT, band-mode lrtscf", Kind::lrtscf, "con+scf", {}, "ima-dmft", {kDmft, kDmftWhy, kDmftWhat}},
        {"rational DMFT, band-mode lrtscf", Kind::lrtscf, "con+scf", {}, "rat-dmft",
         {kRat, kRatWhy, "Run the rat-dmft ground state without LRTFILE in INPINFO (the plain mixing).\n", kDmftWhat}},
        {"real-axis DMFT, phonon dynmat", Kind::phonons, "phonons: dynmat+1+all", {}, "rea-dmft", {kRea, kDmftWhy, kMesh}},
        {"rational DMFT with spin-orbit orbitals, phonon fstart", Kind::phonons, "phonons: fstart+1+all",
         {{"nspin = 1", "nspin = 2"}, {"norbs = 1", "norbs = 2"}}, "rat-dmft",
         {"Terminated in <STORAGE>:\nINIFILE norbs = 2 with HUBFILE cu.hub, key scheme = rat-dmft:\n",
          "Run the rat-dmft phonons with norbs = 1.\n"}},
        {"rational DMFT with spin-orbit orbitals, magnon fstart", Kind::magnons, "magnons: fstart+1+0+all+v",
         {{"nspin = 1", "nspin = 2"}, {"norbs = 1", "norbs = 2"}}, "rat-dmft",
         {"Terminated in <STORAGE>:\nINIFILE norbs = 2 with HUBFILE cu.hub, key scheme = rat-dmft:\n",
          "the magnon response takes the static self-energy", "Run the rat-dmft magnons with norbs = 1.\n"}},
        {"Gutzwiller, phonon fstart", Kind::phonons, "phonons: fstart+1+all", {}, "guz-dmft", {kGuz, kDmftWhat}},
        {"rspace, phonon fstart", Kind::phonons, "phonons: fstart+1+all", rspace, "",
         {kRspace, "and the phonon run reads no FTRFILE: the phonon pass cannot be made on them.\n"}},
        {"rspace, phonon epimat", Kind::phonons, "phonons: epimat+1+all", rspace, "", {kRspace}},
        {"rspace, magnon fstart", Kind::magnons, "magnons: fstart+1+0+all+v", rspace, "",
         {kRspace, "run does not read: the magnon pass cannot be made on them.\n"}},
        {"screened, phonon fstart", Kind::phonons, "phonons: fstart+1+all", screened, "", {kScreened}},
        {"screened, phonon epimat", Kind::phonons, "phonons: epimat+1+all", screened, "", {kScreened}},
        {"screened, magnon fstart", Kind::magnons, "magnons: fstart+1+0+all+v", screened, "", {kScreened}},
        {"screened, band-mode lrtscf", Kind::lrtscf, "con+scf", screened, "", {kScreened}},
        {"Gaussian weights, phonon fstart", Kind::phonons, "phonons: fstart+1+all", gauss, "", {kGauss}},
        {"Gaussian weights, phonon dynmat", Kind::phonons, "phonons: dynmat+1+all", gauss, "", {kGauss}},
        {"Gaussian weights, magnon fstart", Kind::magnons, "magnons: fstart+1+0+all+v", gauss, "", {kGauss}},
        {"Gaussian weights, band-mode lrtscf", Kind::lrtscf, "con+scf", gauss, "", {kGauss}},
        {"negative frequency, phonon epimat", Kind::phonons, "phonons: epimat+1+-2mry+all", {}, "",
         {"Terminated in <PHN_SETUP>:\nRUNMODE field OmegaHi = -2mry is below frequency zero",
          "epimat run (LRT_EPIBND) do not take; give 0 or more in control file cu.ctr.",
          "<LRT_EPIBND> : Negative frequency not assumed !"}},
        {"frequency without a unit, phonon dynmat", Kind::phonons, "phonons: dynmat+1+2+all", {}, "",
         {"<PHONONS>:: OmegaHi \"2\" names no frequency unit"}},
        {"local-orbital field, magnon fstart", Kind::magnons, "magnons: fstart+1+0+all+v", {}, "",
         {"Terminated in <STORAGE>:\nLRTFILE key pfield = locorb1: the local-orbital fields apply no field"},
         " pfield=locorb1\n"},
        {"negative frequency, magnon fstart", Kind::magnons, "magnons: fstart+1+-5+all+v", {}, "",
         {"Terminated in <MAG_SETUP>:\nRUNMODE field OmegaHi = -5 meV is below frequency zero",
          "<LRT_DTOSPAR>: Omega<0 not ready"}},
    };
    // Spans the lists of both tail energies, so one edit lengthens both. With lmaxb = 3 each list
    // needs four values (l = 0 to 3); left at three, the run would stop on the short list and not
    // on the key under test.
    const std::string panels = "mqn(:) = 4 4 3\nbas(:) = 1 1 1\nmqn(:) = 4 4 3\nbas(:) = 1 1 1";
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        Folder run("refused_response");
        Edits edits{{"lift = SCF", "lift = Struc"}, {"lmaxt = 6", "lmaxt = 6\nlmaxb = 3"},
                    {panels, "mqn(:) = 4 4 3 4\nbas(:) = 1 1 1 0\nmqn(:) = 4 4 3 4\nbas(:) = 1 1 1 0"}};
        // The common edits touch lift, lmaxt and the mqn/bas lists, none of which a row's edits
        // search for, so the two sets do not disturb each other.
        edits.insert(edits.end(), c.ini.begin(), c.ini.end());
        copy_example(run, "cu", edits);
        // A line of plain text in place of a density: no ground state is computed for these cases,
        // so the stop must come before a real density is needed.
        run.write("cu.scs", "a stored density\n");
        run.write("cu.lrt", lrtfile(c.kind, c.lrt_ctrl));
        std::string inpinfo = c.kind == Kind::magnons ? "ini+str+scs+lrt+pnt" : "ini+str+scs+lrt";
        if (!c.hub_scheme.empty()) {
            inpinfo += "+hub";
            // Holds the scheme key alone, with no correlated shell, so the refusal has to follow
            // from the scheme.
            run.write("cu.hub", "<FILE=HUBFILE, INPUT=MODERN>\n<section=ctrl>\nscheme = " + c.hub_scheme + "\n");
        }
        run.write("cu.ctr", "cu\n" + inpinfo + "\n" + c.runmode + "\n");
        EngineRun child(run, "cu", "cu.ctr");
        // A failed check does not end the case, so the listing is still searched; the trace above
        // supplies the row's name.
        EXPECT_EQ(child.wait(), 1);
        const std::string out = child.out();
        for (const std::string& text : c.said) EXPECT_NE(out.find(text), std::string::npos) << text << "\n" << out;
        EXPECT_EQ(out.find("***** "), std::string::npos) << out;
        // A stop for a missing feature would be a different refusal from the one the row expects.
        EXPECT_EQ(out.find("not available in this build"), std::string::npos) << out;
        // The INIFILE is read (and written back in its own layout) with the
        // refused key as the user gave it.
        for (const auto& [from, to] : c.ini)
            EXPECT_NE(read_file(run.path("cu.ini")).find(to.substr(to.rfind('\n') + 1)), std::string::npos);
    }
}

}  // namespace
