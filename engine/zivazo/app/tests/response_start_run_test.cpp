// A response run linearises about the stored density (SCSFILE) without
// iterating it: each run kind takes only the converged ground state of its
// own structure, stops naming SCSFILE and what differs otherwise, and leaves
// every file of the ground state as that run wrote it, also when it stops.
// A ground-state run still starts from any stored density.

#include "engine_runs.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace zivazo_testing;

// An example set up for a response mode: its folder, project and inputs.
struct Example {
    std::string folder, project;
    std::vector<std::string> inputs;  // copied verbatim besides INIFILE
    std::string inpinfo;              // of the response runs
};

const Example kCopper{"cu-phonons", "cu", {"cu.lrt", "cu.pnt", "cu.str"}, "ini+str+scs+lrt+pnt"};
const Example kIron{"fe-magnons", "fe", {"fe.lrt", "fe.pnt", "fe.str", "fe.hub", "fe.ihi"}, "ini+str+scs+lrt+pnt"};

// Every file the ground state wrote (its density file, the stored copy,
// the potential, the structure-constant caches), by name; the input files,
// which every run writes back in its own layout, are not among them.
std::map<std::string, std::string> ground_state_files(const Folder& run, const Example& e) {
    std::map<std::string, std::string> files;
    for (const std::string& name : run.entries()) {
        bool input = name == e.project + ".ctr" || name == e.project + ".ini";
        for (const std::string& i : e.inputs) input = input || name == i;
        if (name.rfind(e.project + ".", 0) == 0 && !input) files[name] = read_file(run.path(name));
    }
    return files;
}

// The example's INIFILE with the iteration bound and `lift`; the response
// runs stop after their set-up (lift = struc), which is where they read the
// stored density.
void inputs(const Folder& run, const Example& e, int iterations, const std::string& lift) {
    const fs::path dir = fs::path(SORVANE_EXAMPLES_DIR) / e.folder;
    for (const std::string& name : e.inputs) run.write(name, read_file(dir / name));
    std::string ini = read_file(dir / (e.project + ".ini"));
    const auto at = ini.find("niter1 = ");
    EXPECT_NE(at, std::string::npos);
    ini.replace(at, ini.find_first_of(" !\n", at + 9) - at, "niter1 = " + std::to_string(iterations));
    run.write(e.project + ".ini", edited(ini, {{"lift = SCF", "lift = " + lift}}));
}

// The ground state, its density file copied to SCSFILE; returns its status.
int ground_state(const Folder& run, const Example& e, int iterations) {
    inputs(run, e, iterations, "SCF");
    run.write(e.project + ".ctr", e.project + "\nini+str+scs\ncon+scf\n");
    EngineRun child(run, e.project, e.project + ".ctr");
    const int status = child.wait();
    fs::copy_file(run.path(e.project + ".scf"), run.path(e.project + ".scs"), fs::copy_options::overwrite_existing);
    inputs(run, e, iterations, "Struc");
    return status;
}

struct Kind {
    std::string name;
    const Example* example;
    std::string runmode;
};

const std::vector<Kind> kKinds = {
    {"phonon fstart", &kCopper, "phonons: fstart+1+all"},
    {"phonon dynmat", &kCopper, "phonons: dynmat+1+all"},
    {"phonon epimat", &kCopper, "phonons: epimat+1+all"},
    {"magnon fstart", &kIron, "magnons: fstart+1+0+all+nv"},
    {"magnon eeimat", &kIron, "magnons: eeimat+1+0+all+nv"},
};

std::string run_response(const Folder& run, const Kind& k, int& status) {
    const Example& e = *k.example;
    run.write(e.project + ".ctr", e.project + "\n" + e.inpinfo + "\n" + k.runmode + "\n");
    EngineRun child(run, e.project, e.project + ".ctr");
    status = child.wait();
    return child.out();
}

TEST(ResponseStart, EveryResponseKindLeavesTheGroundStatesFilesAsTheyWere) {
    for (const Example* e : {&kCopper, &kIron}) {
        Folder run("response_files");
        ASSERT_EQ(ground_state(run, *e, 80), 0) << e->folder;
        ASSERT_NE(read_file(run.path(e->project + ".scs")).find(" T T\n"), std::string::npos) << "converged, and says so";
        ASSERT_TRUE(ground_state_files(run, *e).count(e->project + ".scf"));
        for (const Kind& k : kKinds) {
            if (k.example != e) continue;
            SCOPED_TRACE(k.name);
            const auto before = ground_state_files(run, *e);
            int status = 0;
            const std::string out = run_response(run, k, status);
            const auto after = ground_state_files(run, *e);
            EXPECT_EQ(before.size(), after.size());
            for (const auto& [name, text] : before) {
                const auto it = after.find(name);
                ASSERT_NE(it, after.end()) << name;
                EXPECT_TRUE(it->second == text) << name << " was rewritten";
            }
            EXPECT_EQ(out.find("Terminated in <READSCF>"), std::string::npos) << out;
        }
    }
}

TEST(ResponseStart, AForeignOrUnconvergedDensityStopsTheResponseNamingSCSFILE) {
    // Each example's converged density, for the other to start from.
    std::map<const Example*, std::unique_ptr<Folder>> converged;
    for (const Example* e : {&kCopper, &kIron}) {
        converged[e] = std::make_unique<Folder>("response_converged");
        ASSERT_EQ(ground_state(*converged[e], *e, 80), 0) << e->folder;
    }
    struct Case {
        std::string name;
        const Example* example;
        const Example* stored_from;  // nullptr: the example's own after two iterations
        std::string runmode, said;
    };
    const std::string cu = "SCSFILE cu.scs ", fe = "SCSFILE fe.scs ";
    const std::string foreign = "does not hold the density of this structure:\n";
    const std::string unconverged = "was written by a ground state that had not converged";
    const std::vector<Case> cases = {
        {"iron's density, phonon fstart", &kCopper, &kIron, "phonons: fstart+1+all", cu + foreign + "nspin = 2 stored, 1 in this run."},
        {"iron's density, phonon epimat", &kCopper, &kIron, "phonons: epimat+1+all", cu + foreign + "nspin = 2 stored, 1 in this run."},
        {"two iterations, phonon fstart", &kCopper, nullptr, "phonons: fstart+1+all", cu + unconverged},
        {"copper's density, magnon fstart", &kIron, &kCopper, "magnons: fstart+1+0+all+nv", fe + foreign + "nspin = 1 stored, 2 in this run."},
        {"two iterations, magnon fstart", &kIron, nullptr, "magnons: fstart+1+0+all+nv", fe + unconverged},
        {"two iterations, magnon eeimat", &kIron, nullptr, "magnons: eeimat+1+0+all+nv", fe + unconverged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Example& e = *c.example;
        Folder run("response_stored");
        ASSERT_EQ(ground_state(run, e, 2), 3);
        ASSERT_NE(read_file(run.path(e.project + ".scs")).find(" T F\n"), std::string::npos);
        if (c.stored_from)
            fs::copy_file(converged[c.stored_from]->path(c.stored_from->project + ".scf"), run.path(e.project + ".scs"),
                          fs::copy_options::overwrite_existing);
        const auto before = ground_state_files(run, e);
        int status = 0;
        const std::string out = run_response(run, {c.name, &e, c.runmode}, status);
        EXPECT_EQ(status, 1);
        EXPECT_NE(out.find("Terminated in <READSCF>:\n" + c.said), std::string::npos) << out;
        EXPECT_TRUE(ground_state_files(run, e) == before);
        // A ground-state run starts from it (and folds it onto its structure).
        run.write(e.project + ".ctr", e.project + "\nini+str+scs\ncon+scf\n");
        EngineRun child(run, e.project, e.project + ".ctr");
        EXPECT_EQ(child.wait(), 0) << child.out();
        EXPECT_EQ(child.out().find("Terminated in <READSCF>"), std::string::npos) << child.out();
    }
}

}  // namespace
