#pragma once
// One step of weighted modified Broyden mixing on a complex vector, with the
// vector history on a scratch file so that only a few vectors of length N are
// held in memory whatever the history depth.  Besides the mixed vector each
// step leaves the coefficients with which the mixed vector is composed of the
// starting vector and the output vectors of all steps, so that other
// quantities can follow the same linear combination.

#include <complex>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

namespace scfsetup {

using cplx = std::complex<double>;

// What a mixer keeps between steps: the history file and depth, the step
// weights and the coefficient history, and the coefficients of the last step.
struct BroydenHistory {
    std::filesystem::path file;
    int NB = 0;
    std::vector<double> w;       // 0..NB
    std::vector<double> h;       // 1..NB (index 0 unused)
    std::vector<cplx> gamma;     // (NB, NB) by columns, 1-based (m, n) at (m-1) + NB (n-1)
    std::vector<cplx> CINI;      // 1..NB at index m-1
    std::vector<cplx> COUT;      // (NB, NB) by columns: COUT(m, k)

    BroydenHistory() = default;
    BroydenHistory(std::filesystem::path path, int nb);
    cplx& gam(int m, int n) { return gamma[static_cast<std::size_t>((m - 1) + NB * (n - 1))]; }
    cplx gam(int m, int n) const { return gamma[static_cast<std::size_t>((m - 1) + NB * (n - 1))]; }
    cplx& cout(int m, int k) { return COUT[static_cast<std::size_t>((m - 1) + NB * (k - 1))]; }
    cplx cout(int m, int k) const { return COUT[static_cast<std::size_t>((m - 1) + NB * (k - 1))]; }
    cplx& cini(int m) { return CINI[static_cast<std::size_t>(m - 1)]; }
};

// The Broyden cycle of a run: one object shared by the mixers that follow
// it.  The density mixer (MIXROB, or MIXDEN of the tight-binding density
// matrix) advances MTER, starts new cycles and leaves the step coefficients
// CFIN and CFOUT in the history; the local-matrix mixers read them and so
// must run after the density mixer of the same phase, which the mixer
// records here.
struct BroydenCycle {
    BroydenHistory history;
    int MTER = 0;            // step of the current cycle; 0: its start is stored
    int lbroy = -1;          // as the density mixer left it: -1 while Broyden mixing is off
    int lbroy0 = 0;          // the INIFILE value, saved at the first call
    bool restart = true;     // the next call starts a new cycle
    bool started = false;    // the first call has been made
    int iteration = 0;       // the density mixer's last call
    int mode = 0;

    cplx CFIN(int m) const { return history.CINI[static_cast<std::size_t>(m - 1)]; }
    cplx CFOUT(int m, int k) const { return history.cout(m, k); }
};

// The step protocol of the band-loop density mixer (MIXROB) on its cycle,
// written to be shared by the density mixers of the engine, at a call of
// iteration `iteration` (from 1) and mode 1 (new input) or 2 (output):
// the first call creates the history (depth nbroy) and keeps lbroy; in the
// first ibroy iterations lbroy reads -1 and nothing is mixed; afterwards
// lbroy is restored (a negative one keeps Broyden mixing off); a cycle whose
// step reaches nbroy - 1 restarts, printing `restart_line`; a restart
// stores the vector as a new start (MTER 0) at either mode, since a step
// taken without one would read a history that was never written or belongs
// to the old cycle; otherwise a mode-1 call inside a cycle does nothing and
// a mode-2 call advances MTER.  True when the caller packs its vector and
// calls the kernel with MTER.
bool advance_cycle(BroydenCycle& c, int iteration, int mode, int& lbroy, int ibroy, int nbroy,
                   const std::filesystem::path& history, std::string_view restart_line);

enum class BroydenStatus : int {
    ok = 0,
    vanishing_residual = -1,   // a residual or a residual difference is zero or at rounding level
    singular_overlap = 1,      // the overlap matrix could not be inverted
};

// MIX_BROYKERN.  y: the output vector of step m; x: on return the input of
// the next step (from step 1 on its contents on entry are not used); c: the
// metric weights.  m = 0 starts a new history (any old file is deleted); a
// step m needs 1 <= m <= NB - 1.  On a failed step x holds the input of that
// step and the coefficients are left as they were.  A step m >= 1 without a
// history file, or one whose file is too short, stops the run naming it.
BroydenStatus MIX_BROYKERN(std::span<const cplx> y, std::span<cplx> x, std::span<const double> c, int m, double alpha,
                           BroydenHistory& hist);

// MIX_BROYCOEF: CINI(m) and row m of COUT from alpha, h, w and gamma alone.
void MIX_BROYCOEF(int m, double alpha, BroydenHistory& hist);

}  // namespace scfsetup
