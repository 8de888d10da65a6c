// A run on several threads writes the same files as on one: the k-point
// loops give each thread its own points and sum in k-point order.  Each
// example runs on one thread and on the counts of its case (OMP_NUM_THREADS
// 2 and 4, 2 and 7, 2, 4 and 7, 2, 4, 7 and 16, or 12), on a small mesh whose point count
// the thread counts do not divide; every file of the run folder must be
// byte-identical, the listing too once its CPU times, clock times, folder
// and memory figures (which grow with the threads' work storage) are taken
// out.  The cases of the sums within a point (co, co_forces, co_tasks,
// cu_spin_fields) run their several-thread runs with every loop on the
// threads, however small.  The runs see no OPENBLAS_NUM_THREADS (the test
// runner sets it to one): OpenBLAS then takes its thread count from
// OMP_NUM_THREADS, as in a user's shell, unless the program keeps it on the
// calling thread.

#include "engine_runs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace zivazo_testing;

// The environment a test's runs start with: each variable set, or unset
// when its value is empty; the test's own values return afterwards.
class RunEnvironment {
public:
    explicit RunEnvironment(const std::map<std::string, std::string>& values) {
        for (const auto& [name, value] : values) {
            const char* old = std::getenv(name.c_str());
            before_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            if (value.empty()) ::unsetenv(name.c_str());
            else ::setenv(name.c_str(), value.c_str(), 1);
        }
    }
    ~RunEnvironment() {
        for (const auto& [name, value] : before_) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
    }
    RunEnvironment(const RunEnvironment&) = delete;
    RunEnvironment& operator=(const RunEnvironment&) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> before_;
};

struct ControlRun {
    std::string control;  // the control file of one run
    int status;
};

struct ThreadCase {
    std::string name, folder, project;
    std::map<std::string, Edits> edits;  // of the example's files, by name
    std::vector<ControlRun> runs;        // one after the other in the same folder
    std::map<std::string, std::string> files = {};  // written beside the example's own
    // Set for the runs on several threads: SORVANE_THREAD_MIN_WORK=1 puts
    // loops of any size on the threads, so that the test goes through the
    // threaded branches of the sums that the cell is too small for.
    std::map<std::string, std::string> threaded_environment = {};
    std::string program = "zivazo";  // the staged engine that runs
    std::vector<int> thread_counts = {2, 4};  // of the runs compared with the one-thread run
};

const std::map<std::string, std::string> kEveryLoopThreaded = {{"SORVANE_THREAD_MIN_WORK", "1"}};

void PrintTo(const ThreadCase& c, std::ostream* os) { *os << c.name; }

// The listing without what differs from run to run on any thread count.
std::string comparable_listing(std::string text, const std::string& folder) {
    for (std::size_t at = text.find(folder); at != std::string::npos; at = text.find(folder, at))
        text.replace(at, folder.size(), "FOLDER");
    text = std::regex_replace(text, std::regex("CPU :[^\n]*"), "CPU");
    text = std::regex_replace(text, std::regex("time [0-9]{2}:[0-9]{2}"), "time");
    text = std::regex_replace(text, std::regex("[^\n]*(Maximum memory allocated|Peak memory reached)[^\n]*"), "");
    return text;
}

// Every file the run left, by name; the listing made comparable.
std::map<std::string, std::string> run_files(const ThreadCase& c, int threads) {
    Folder run("threads");
    const fs::path from = fs::path(SORVANE_EXAMPLES_DIR) / c.folder;
    for (const auto& entry : fs::directory_iterator(from)) {
        if (!entry.is_regular_file()) continue;
        const std::string name = entry.path().filename().string();
        const std::string text = read_file(entry.path());
        const auto e = c.edits.find(name);
        run.write(name, e != c.edits.end() ? edited(text, e->second) : text);
    }
    for (const auto& [name, text] : c.files) run.write(name, text);
    {
        std::map<std::string, std::string> environment = {{"OMP_NUM_THREADS", std::to_string(threads)},
                                                           {"OPENBLAS_NUM_THREADS", ""}};
        if (threads > 1) environment.insert(c.threaded_environment.begin(), c.threaded_environment.end());
        RunEnvironment env(environment);
        for (const ControlRun& r : c.runs) {
            EngineRun child(run, c.project, r.control, std::string(SORVANE_STAGE_DIR) + "/bin/" + c.program);
            EXPECT_EQ(child.wait(), r.status) << r.control << " on " << threads << " threads\n" << child.out();
        }
    }
    std::map<std::string, std::string> files;
    for (const std::string& name : run.entries()) {
        const std::string text = read_file(run.dir / name);
        files[name] = name.rfind("listing_of_", 0) == 0 ? comparable_listing(text, run.dir.string()) : text;
    }
    return files;
}

class ThreadIdentity : public ::testing::TestWithParam<ThreadCase> {};

TEST_P(ThreadIdentity, EveryFileIsTheOneThreadRunsFile) {
    const ThreadCase& c = GetParam();
    const auto one = run_files(c, 1);
    ASSERT_GT(one.size(), 4u);
    for (int threads : c.thread_counts) {
        const auto many = run_files(c, threads);
        for (const auto& [name, text] : one) {
            const auto found = many.find(name);
            ASSERT_NE(found, many.end()) << name << " missing at " << threads << " threads";
            EXPECT_TRUE(found->second == text) << name << " differs at " << threads << " threads";
        }
        EXPECT_EQ(many.size(), one.size()) << threads << " threads";
    }
}

// The Cu example in a supercell of `natom` atoms: the cell's translations
// and atoms in place of the fcc cell's, one iteration on the k-mesh `ndiv`
// and the Fourier mesh `nfft`.
ThreadCase cu_supercell(std::string name, int natom, const std::string& translations, const std::string& atoms,
                        const std::string& ndiv, const std::string& nfft, std::vector<int> thread_counts) {
    const std::string n = std::to_string(natom);
    std::string sorts = "1";
    for (int a = 1; a < natom; ++a) sorts += " 1";
    return ThreadCase{std::move(name),
                      "cu",
                      "cu",
                      {{"cu.ini", {{"niter1 = 30", "niter1 = 1"}, {"natom = 1", "natom = " + n}, {"is(:) = 1", "is(:) = " + sorts},
                                   {"ndiv(:) = 16 16 16", "ndiv(:) = " + ndiv}, {"nfft(:) = 24 24 24", "nfft(:) = " + nfft}}},
                       {"cu.str", {{"natom=1 ", "natom=" + n + " "},
                                   {"  0, 1/2, 1/2\n  1/2, 0, 1/2\n  1/2, 1/2, 0\n", translations},
                                   {"ATOMS :\n  0, 0, 0\n", "ATOMS :\n" + atoms}}}},
                      {{"cu.ctr", 3}},
                      {},
                      {},
                      "zivazo",
                      std::move(thread_counts)};
}

INSTANTIATE_TEST_SUITE_P(
    Examples, ThreadIdentity,
    ::testing::Values(
        // fcc Cu, plane waves: 29 points of the 8^3 mesh, several a thread
        // in a batch; every loop on the threads however small (its one
        // atom's sphere potential in runs of radial shells, its starting
        // density in chunks of mesh lines).
        ThreadCase{"cu",
                   "cu",
                   "cu",
                   {{"cu.ini", {{"niter1 = 30", "niter1 = 2"}, {"ndiv(:) = 16 16 16", "ndiv(:) = 8 8 8"}}}},
                   {{"cu.ctr", 3}},
                   {},
                   kEveryLoopThreaded,
                   "zivazo",
                   {2, 4, 7, 16}},
        // A weights mesh finer than the band mesh: its 72 points are solved
        // before the 16 of the band list.
        ThreadCase{"cu_weights_mesh",
                   "cu",
                   "cu",
                   {{"cu.ini", {{"niter1 = 30", "niter1 = 1"}, {"ndiv(:) = 16 16 16", "ndiv(:) = 6 6 6\nndiw(:) = 12 12 12"}}}},
                   {{"cu.ctr", 3}}},
        // bcc Fe, two spins.
        ThreadCase{"fe",
                   "fe",
                   "fe",
                   {{"fe.ini", {{"niter1 = 40", "niter1 = 2"}, {"ndiv(:) = 20 20 20", "ndiv(:) = 7 7 7"}}}},
                   {{"fe.ctr", 3}},
                   {},
                   {},
                   "zivazo",
                   {2, 4, 7}},
        // hcp Co, two atoms and two spins, its k-points made side by side;
        // the atoms of the band sums and of their symmetrisation are summed
        // side by side too.
        ThreadCase{"co",
                   "co",
                   "co",
                   {{"co.ini", {{"<section=main>", "<section=iter>\nniter1 = 1\n<section=main>"},
                                {"ndiv(:) = 12 12 7", "ndiv(:) = 6 6 4"}}}},
                   {{"co.ctr", 3}},
                   {},
                   kEveryLoopThreaded},
        // Co with a weights mesh finer than the band mesh: 95 points, then 21.
        ThreadCase{"co_weights_mesh",
                   "co",
                   "co",
                   {{"co.ini", {{"<section=main>", "<section=iter>\nniter1 = 1\n<section=main>"},
                                {"ndiv(:) = 12 12 7", "ndiv(:) = 6 6 4\nndiw(:) = 12 12 8"}}}},
                   {{"co.ctr", 3}}},
        // Co with the Pulay forces: their plane-wave sums are made band by
        // band and row by row on the threads.
        ThreadCase{"co_forces",
                   "co",
                   "co",
                   {{"co.ini", {{"<section=main>", "<section=iter>\nniter1 = 1\n<section=main>"},
                                {"fulpot = PLW", "fulpot = PLW\nfrcpul = full"},
                                {"ndiv(:) = 12 12 7", "ndiv(:) = 4 4 3"}}}},
                   {{"co.ctr", 3}},
                   {},
                   kEveryLoopThreaded},
        // The task passes of Co after one iteration: the density of states
        // with its orbital parts (atom by atom on the threads), the fat
        // bands (state by state) and the Fermi surface.
        ThreadCase{"co_tasks",
                   "co",
                   "co",
                   {{"co.ini", {{"<section=main>", "<section=iter>\nniter1 = 1\n<section=main>"},
                                {"ndiv(:) = 12 12 7", "ndiv(:) = 6 6 4"}}}},
                   {{"co.ctr", 3}, {"tasks.ctr", 0}, {"fat.ctr", 0}},
                   {{"tasks.ctr", "co\nini+str+scs\ndos+frs\n"},
                    {"fat.ctr", "co\nini+str+scs\nfat\n"},
                    {"co.dos", "<FILE=DOSFILE,INPUT=MODERN>\n<section=ctrl>\nnenrdos = 60\nemindos = -0.2\n"
                               "emaxdos = 0.7\nk-grid = gbas\nfatdata = true\n"},
                    {"co.fat", "<FILE=FATFILE,INPUT=MODERN>\n<section=ctrl>\nk-grid = gbas\nfatdata = true\n"},
                    {"co.frs", "<FILE=FRSFILE,INPUT=MODERN>\n<section=ctrl>\nk-grid = gbas\nndiv(:) = 4 4 3\n"
                               "winbot = 0.3\nwintop = 0.3\n"}},
                   kEveryLoopThreaded},
        // The spin fields of spin-orbit Cu on the Fermi-surface mesh, made
        // state by state on the threads.
        ThreadCase{"cu_spin_fields",
                   "cu",
                   "cu",
                   {{"cu.ini", {{"fulpot = PLW", "fulpot = ASA"}, {"nspin = 1", "nspin = 2"}, {"norbs = 1", "norbs = 2"},
                                {"niter1 = 30", "niter1 = 1"}, {"ndiv(:) = 16 16 16", "ndiv(:) = 8 8 8"}}}},
                   {{"cu.ctr", 3}, {"frs.ctr", 0}},
                   {{"frs.ctr", "cu\nini+str+scs\nfrs\n"},
                    {"cu.frs", "<FILE=FRSFILE,INPUT=MODERN>\n<section=ctrl>\nk-grid = gbas\nndiv(:) = 5 5 5\n"
                               "vecdata = spin\nwinbot = 0.3\nwintop = 0.3\n"}},
                   kEveryLoopThreaded},
        // The tight-binding model with the Hubbard-I DMFT loop.
        ThreadCase{"tb_hubbard1", "tb-hubbard1", "hubbard", {{"hubbard.ini", {{"niter1 = 4", "niter1 = 1"}}}}, {{"hubbard.ctr", 3}}},
        // The DMFT pass over (k, i w) on 2 and 7 threads: the window problems
        // of a batch of frequency slots solved side by side in the lattice
        // pass and in the post pass, the resolvent weights of every
        // (frequency, state) integrated side by side, and the chemical
        // potential searched; 35 points of the 5^3 mesh, 42 slots.
        ThreadCase{"tb_hubbard1_dmft",
                   "tb-hubbard1",
                   "hubbard",
                   {{"hubbard.ini", {{"niter1 = 4", "niter1 = 1"}, {"ndiv(:) = 6 6 6", "ndiv(:) = 5 5 5"}}},
                    {"hubbard.hub", {{" f0 = 0.5", " f0 = 0.4"}, {" kfrm = keep", " kfrm = find"}, {" chem = 0.25", " chem = 0.2"},
                                     {" ndit = 40", " ndit = 3"}}}},
                   {{"hubbard.ctr", 3}},
                   {},
                   kEveryLoopThreaded,
                   "zivazo",
                   {2, 7}},
        // The rational scheme: the search of its chemical potential weighs
        // the static slot, state by state on the threads.
        ThreadCase{"tb_hubbard1_rat",
                   "tb-hubbard1",
                   "hubbard",
                   {{"hubbard.ini", {{"niter1 = 4", "niter1 = 1"}, {"ndiv(:) = 6 6 6", "ndiv(:) = 5 5 5"}}},
                    {"hubbard.hub", {{"scheme = ima-dmft", "scheme = rat-dmft"},
                                     {"solver = sunhub1", "solver = sunirat\n npol = 2\n npld = 2"},
                                     {" kfrm = keep", " kfrm = find"}, {" chem = 0.25", " chem = 0.2"},
                                     {" ndit = 40", " ndit = 3"}}}},
                   {{"hubbard.ctr", 3}},
                   {},
                   kEveryLoopThreaded,
                   "zivazo",
                   {2, 7}},
        // The LMTO loop's DMFT pass on NiO from the free atoms (two spins,
        // four atoms, 12 Matsubara points): the post pass adds every slot's
        // states to the one-centre sums in slot order, and the projector
        // weights integrate the static slot.
        ThreadCase{"nio_hubbard1_dmft",
                   "nio-hubbard1",
                   "nio",
                   {{"nio.ini", {{"niter1 = 60", "niter1 = 1"}, {"ndiv(:) = 6 6 6", "ndiv(:) = 3 3 3"}}},
                    {"nio.hub", {{"kfrm = keep", "kfrm = find"}, {"ndit = 30", "ndit = 2"}, {"nmsb = 40", "nmsb = 12"}}}},
                   {{"dmft.ctr", 3}},
                   {{"dmft.ctr", "nio\nini+str+scs+hub\ncon+scf\n"}},
                   kEveryLoopThreaded,
                   "zivazo",
                   {2, 7}},
        // The LMTO loop's DMFT pass on Cu with plane waves (one tail energy,
        // 20 Matsubara points): the post pass's interstitial sums of every
        // slot in slot order as well.
        ThreadCase{"cu_plw_dmft",
                   "cu",
                   "cu",
                   {{"cu.ini", {{"niter1 = 30", "niter1 = 1"},
                                {"nkap = 2", "nkap = 1"},
                                {"ek(:) = (-0.1,0.0) (-1.0,0.0)", "ek(:) = (-0.1,0.0)"},
                                {"lmaxv = 6\nlmaxt = 6", "lmaxv = 4\nlmaxt = 3"},
                                {"mqn(:) = 4 4 3\nbas(:) = 1 1 1\nmqn(:) = 4 4 3\nbas(:) = 1 1 1", "mqn(:) = 4 4 3\nbas(:) = 1 1 1"},
                                {"bzint = Ttrs", "bzint = Ttrs\ntemp = 0.002"},
                                {"ndiv(:) = 16 16 16", "ndiv(:) = 6 6 6"}}}},
                   {{"dmft.ctr", 3}},
                   {{"dmft.ctr", "cu\nini+str+scs+hub\ncon+scf\n"},
                    {"cu.hub", "<FILE=HUBFILE,INPUT=MODERN>\n<SECTION=CTRL>\n scheme = ima-dmft\n ncrl = 1\n<SECTION=MESH>\n"
                               " nmsb = 20\n temp = 0.002\n kfrm = find\n<SECTION=ITER>\n ndit = 2\n<SECTION=CORR>\n"
                               " cstate = Cu@1::3d\n solver = sunhub1\n f0 = 0.1\n implev = sunlev\n sigmai = sunnimp\n"}},
                   kEveryLoopThreaded,
                   "zivazo",
                   {2, 7}},
        // NiO with LDA+U: two spins, four atoms, the band pass's points side
        // by side.
        ThreadCase{"nio_lda_u",
                   "nio",
                   "nio",
                   {{"nio.ini", {{"niter1 = 60", "niter1 = 2"}, {"ndiv(:) = 6 6 6", "ndiv(:) = 4 4 4"}}}},
                   {{"nio.ctr", 3}},
                   {},
                   {},
                   "zivazo",
                   {2, 7}},
        // The same without the structure-constant file: the points' Bloch
        // sums are summed in the first iteration and kept for the second,
        // and the points expand them side by side.
        ThreadCase{"nio_lda_u_summed_constants",
                   "nio",
                   "nio",
                   {{"nio.ini", {{"niter1 = 60", "niter1 = 2"}, {"ndiv(:) = 6 6 6", "ndiv(:) = 4 4 4"}}}},
                   {{"sums.ctr", 3}},
                   {{"sums.ctr", "nio\nini+str+scs+hub\nscf\n"}},
                   {},
                   "zivazo",
                   {2, 7}},
        // Cu in the simple cubic cell of four atoms: its band problems split
        // by the cell's translations, its points made side by side, as many
        // in flight as the memory book allows.  Its 4 points on 7 and 16
        // threads: the threads without a point work inside the points'
        // set-up and sums.
        cu_supercell("cu_four_atom_cell", 4, "  1, 0, 0\n  0, 1, 0\n  0, 0, 1\n",
                     "  0, 0, 0\n  0, 1/2, 1/2\n  1/2, 0, 1/2\n  1/2, 1/2, 0\n", "3 3 3", "36 36 36", {2, 4, 7, 16}),
        // The hopping file of the same cell's screened atomic-sphere bands
        // from the free atoms: it takes each point's matrices before they are
        // solved, which a point of a batch holds apart from the band arrays
        // until its turn.
        ThreadCase{"cu_four_atom_cell_hoppings",
                   "cu",
                   "cu",
                   {{"cu.ini", {{"fulpot = PLW", "fulpot = ASA"}, {"lmto = Bare", "lmto = Screened"}, {"natom = 1", "natom = 4"},
                                {"is(:) = 1", "is(:) = 1 1 1 1"}, {"ndiv(:) = 16 16 16", "ndiv(:) = 3 3 3"}}},
                    {"cu.str", {{"natom=1 ", "natom=4 "},
                                {"  0, 1/2, 1/2\n  1/2, 0, 1/2\n  1/2, 1/2, 0\n", "  1, 0, 0\n  0, 1, 0\n  0, 0, 1\n"},
                                {"ATOMS :\n  0, 0, 0\n", "ATOMS :\n  0, 0, 0\n  0, 1/2, 1/2\n  1/2, 0, 1/2\n  1/2, 1/2, 0\n"}}}},
                   {{"hpp.ctr", 0}},
                   {{"hpp.ctr", "cu\nini+str+scs+hop\nhpp\n"},
                    {"cu.hop", "<FILE=HOPFILE,INPUT=MODERN>\n<section=ctrl>\n ntbs = 1\n<section=tbas>\n hstate = Cu@1:\n"}}},
        // Cu in the face-centred cell of eight atoms (edge 2a), 29 points of
        // the 8^3 mesh.  The memory book lets two points be in flight at a
        // time: the other threads (5 and 14) work inside them.
        cu_supercell("cu_eight_atom_cell", 8, "  0, 1, 1\n  1, 0, 1\n  1, 1, 0\n",
                     "  0, 0, 0\n  0, 1/2, 1/2\n  1/2, 0, 1/2\n  1/2, 1/2, 0\n"
                     "  1/2, 1/2, 1\n  1/2, 1, 1/2\n  1, 1/2, 1/2\n  1, 1, 1\n",
                     "8 8 8", "48 48 48", {2, 7, 16}),
        // The same cell with its first atom moved by a/100 along [001]: no
        // translation splits its band problems (order 144), which go through
        // the blocked eigensolver, two points in flight and the other threads
        // taking the solver's chunks of columns.
        cu_supercell("cu_eight_atom_cell_moved", 8, "  0, 1, 1\n  1, 0, 1\n  1, 1, 0\n",
                     "  0, 0, 1/100\n  0, 1/2, 1/2\n  1/2, 0, 1/2\n  1/2, 1/2, 0\n"
                     "  1/2, 1/2, 1\n  1/2, 1, 1/2\n  1, 1/2, 1/2\n  1, 1, 1\n",
                     "4 4 4", "48 48 48", {2, 7, 16}),
        // Cu in the body-centred cell of sixteen atoms, on more threads than
        // the coefficient cache's 8 MB holds points of: the batch keeps its
        // own copies of the envelope coefficients of the points beyond, while
        // the batch grows.  (On fewer processors the runs take fewer threads.)
        cu_supercell("cu_sixteen_atom_cell", 16, "  -1, 1, 1\n  1, -1, 1\n  1, 1, -1\n",
                     "  -1/2, 1/2, 1\n  -1/2, 1, 1/2\n  0, 0, 0\n  0, 0, 1\n"
                     "  0, 1/2, 1/2\n  0, 1, 0\n  1/2, -1/2, 1\n  1/2, 0, 1/2\n"
                     "  1/2, 1/2, 0\n  1/2, 1/2, 1\n  1/2, 1, -1/2\n  1/2, 1, 1/2\n"
                     "  1, -1/2, 1/2\n  1, 0, 0\n  1, 1/2, -1/2\n  1, 1/2, 1/2\n",
                     "5 5 5", "60 60 60", {12}),
        // The optics task of Cu on the density of one iteration.
        ThreadCase{"cu_optics",
                   "cu",
                   "cu",
                   {{"cu.ini", {{"niter1 = 30", "niter1 = 1"}, {"ndiv(:) = 16 16 16", "ndiv(:) = 8 8 8"}}},
                    {"cu.opt", {{"ndiv(:) = 16 16 16", "ndiv(:) = 8 8 8"}}}},
                   {{"cu.ctr", 3}, {"cu-optics.ctr", 0}}},
        // The density of states of the older engine's copper on the set-up's
        // density: its band pass is the newer one's, and it writes the
        // orbital parts of every state (the DOSFILE's last digits had
        // followed OpenBLAS's thread count there).
        ThreadCase{"devuzu6_cu_dos",
                   "devuzu6-cu",
                   "cu",
                   {{"cu.ini", {{"ndiv(:) = 16 16 16", "ndiv(:) = 8 8 8"}}}},
                   {{"cu.ctr", 0}, {"dos.ctr", 0}},
                   {{"dos.ctr", "cu\nini+str+scs\ndos\n"},
                    {"cu.dos", "<FILE=DOSFILE,INPUT=MODERN>\n<section=ctrl>\nnenrdos = 60\nemindos = -0.2\n"
                               "emaxdos = 0.7\nk-grid = gbas\nfatdata = true\n"}},
                   {},
                   "devuzu6"},
        // The older engine's LMTO DMFT pass on NiO from the free atoms (one
        // iteration of each loop, 12 Matsubara points): the pass keeps each
        // point's Hamiltonian, overlap and structure constants as the band
        // pass made them, before they are solved, and the points of a batch
        // hold theirs apart from the band arrays until their turn.
        ThreadCase{"devuzu6_nio_hubbard1_dmft",
                   "devuzu6-nio-hubbard1",
                   "nio",
                   {{"nio.ini", {{"niter1 = 60", "niter1 = 1"}, {"ndiv(:) = 6 6 6", "ndiv(:) = 3 3 3"}}},
                    {"nio.hub", {{" ndit = 30", " ndit = 1"}, {" nmsb = 40", " nmsb = 12"}, {" kfermi = keep", " kfermi = auto"}}}},
                   {{"nio.ctr", 3}},
                   {},
                   kEveryLoopThreaded,
                   "devuzu6",
                   {2, 7}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
