#pragma once
// The older engine's MDLFILE: the model (Hubbard or periodic Anderson on a
// semicircular band), the impurity solver, the frequency meshes, the DMFT
// loop settings and one corr section per level and spin.  Read through the
// keyword library, checked, and rewritten in annotated form (atomically).
// The reader depends on nothing of a run but the keyword library: the
// correlated-electron workbench's tests read their own files with it.

#include <string>
#include <vector>

namespace devuzu6 {

// Word codes.
inline constexpr int kSolverOther = -1, kSolverNone = 0, kSolverFock = 1, kSolverHub1 = 2, kSolverSbmf = 3,
                     kSolverIrat = 4;
inline constexpr int kModelHub = 1, kModelPam = 2;
inline constexpr int kSymmetSun = 1, kSymmetCrf = 2, kSymmetMat = 3;
inline constexpr int kMixDelta = 1, kMixSigma = 2;

struct OlderMdlSettings {
    // ctrl
    int model = kModelHub, solver = kSolverNone;
    std::string solver_word = "none";  // the value of "solver" as the file has it (blanks trimmed)
    std::string shape = "semi";
    int ndeg = 0, nrep = 1, nspin = 1;
    double upar = 0.0, jpar = 0.0;
    // dmft
    int nmsb = 2, nmsl = 1024, nmse = 100, nitimw = 20, nitrew = 20, nbroy = 15, mixfun = kMixDelta;
    double obnd = 1.0, wmin = -10.0, wmax = 10.0, temp = 0.01, mixing = 0.35, efermi = 0.0, epsmdl = 1e-5;
    bool broy = true;
    // the solver's section (crystal field when absent)
    int symmet = kSymmetCrf;
    // corr: lrep per level; the rest per (level, spin) at (l - 1) + nrep (s - 1)
    std::vector<int> lrep;
    std::vector<double> edop, eps, econ, tpar, vpar;
    int ncnf = 1, ncnf0 = 1;

    std::size_t at(int l, int s) const { return static_cast<std::size_t>((l - 1) + nrep * (s - 1)); }
    double level(int l, int s) const { return eps[at(l, s)]; }  // edop - (ndeg - 1) U / 2
};

// The MDLFILE at `path`: read, checked and rewritten.  Every refusal ends
// the run through TERMINATE naming the file, the section and the key.
OlderMdlSettings read_older_mdlfile(const std::string& path);

// MDL_READMDL: INPINFO must hold the code "mdl"; the file is the project
// string (without trailing blanks) + ".mdl".
OlderMdlSettings MDL_READMDL(const std::string& INPINFO, const std::string& project);

}  // namespace devuzu6
