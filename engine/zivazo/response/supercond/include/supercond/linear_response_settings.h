#pragma once
// The linear-response settings file LRTFILE: what every response run (phonons,
// magnons, the self-consistent response of the band mode) and the supra run
// read from it, the shape of the perturbation problem that follows from the
// scheme, and the per-perturbation iteration tables of the response loop.

#include "bands/harmonic_settings.h"

#include <array>
#include <complex>
#include <cstddef>
#include <string>
#include <vector>

namespace zivazo {
struct RunState;
struct IniSettings;
}  // namespace zivazo

namespace supercond {

// Scheme codes; 0 when the run reads no LRTFILE.
inline constexpr int LRT_NO_SCHEME = 0;
inline constexpr int LRT_LRTSCF = 1;
inline constexpr int LRT_PHONONS = 2;
inline constexpr int LRT_MAGNONS = 3;

// The run task of a response mode (set by its control-string parser, 0 when
// none ran): fstart 1, rstart 2, update 3, dynmat 4, epimat/rmtmat/eeimat 5.
inline constexpr int TASK_NONE = 0;
inline constexpr int TASK_FSTART = 1;
inline constexpr int TASK_DYNMAT = 4;
inline constexpr int TASK_EPIMAT = 5;

using cplx = std::complex<double>;
using Basis3 = std::array<cplx, 9>;  // 3 x 3, stored by columns

// Tables of the response loop, one entry per polarization component
// (mymin..mymax) and perturbation (1..nptb); `at` gives the flat position.
struct LrtIterationTables {
    int mymin = 0, ncomp = 0, nptb = 0;
    std::vector<int> niter;        // iteration limit
    std::vector<double> epsrho;    // density accuracy
    std::vector<int> counter1, counter2;
    std::vector<int> lbroy, ibroy; // Broyden low-l limit and switch iteration
    std::vector<std::array<double, 4>> admix, adspin;  // density and magnetization mixing
    std::vector<double> admixb, admixh;
    std::vector<std::array<cplx, 4>> residual;  // the residuals a restart takes from the stored density
    std::size_t at(int component, int perturbation) const {
        return static_cast<std::size_t>(component - mymin) +
               static_cast<std::size_t>(ncomp) * static_cast<std::size_t>(perturbation - 1);
    }
};

struct LinearResponseSettings {
    int scheme = LRT_NO_SCHEME;
    int pfield = 1;     // plwave0..2 1..3, cstate0..2 4..6, locorb0..2 11..13
    int indmax = 2, ptbmax = 1, plzshl = 1, plzmax = 30;
    int delrad = 2;     // off 1, on/auto 2
    int delcor = 1;     // off/auto 1, on 2
    int dynmat = 0;     // the word's code: auto/none/hf 0, oka* 1, oka1 2
    bool dynmat_auto = true;  // the word began with "auto"
    int lwave = 0;      // s 0, p 1, d 2
    int tbharm = 1;     // tbcub 1, tbhex 2, cubic 3, fscub 4, fsvel 5
    int niter1 = 0, nitoff = 2, lastit = 2;
    int lbroy = 0, nbroy = 0, ibroy = 0;
    double admix1 = 0, adrest = 0, adspin = 0, asrest = 0, epsrho = 0, epsmag = 0, admixb = 0, admixh = 0;

    // The shape of the perturbation problem.
    int nptb = 0;
    int mymin = 0, mymax = -1;
    std::array<char, 4> mylabel{' ', ' ', ' ', ' '};  // components -1..2
    char label(int component) const { return mylabel[static_cast<std::size_t>(component + 1)]; }

    // Magnon scheme: scaling per component and the eight basis matrices
    // (2..4 to spherical, 6..8 to cartesian components; 1 and 5 the output
    // basis, filled by the magnon run task).
    std::array<double, 4> scale{1, 1, 1, 1};
    std::array<Basis3, 8> basis{};

    // Section file.
    std::string outfile = "out", enrfile = "none", qupfile = "none", polfile = "none";
    int enr_source = 0, qup_source = 0, pol_source = 0;  // 0 none, 2 a file
    std::string phnfile = "phn", epifile = "epi", eeifile = "eei", wgtfile = "wgt";
    std::vector<std::string> plzfiles, plsfiles;         // plzmax entries, the first read
    std::vector<std::string> dsvfiles, dpvfiles, drofiles, dpsfiles;  // by `iter.at`

    LrtIterationTables iter;
    std::vector<double> pair_table;  // (M x P) x (M x P); lrtscf: the single entry 1
    int screening = 0;               // selector of the screened-potential step

    HarmonicSettings harmonics() const { return {scheme != LRT_NO_SCHEME, lwave, tbharm}; }
};

// READLRT: when INPINFO names the LRTFILE code, reads the file, sets the
// settings and, in `ini`, the run level (2 for run task 0, 4 otherwise) and
// the dynamical-matrix code (frcpul); a lrtscf scheme sets `run_task` to 1.
// The annotated rewrite comes only after the whole read succeeded.  Every
// error stops the run.  Without the code only `scheme` is set (to 0).
void READLRT(const zivazo::RunState& run, zivazo::IniSettings& ini, int& run_task, LinearResponseSettings& lrt);

}  // namespace supercond
