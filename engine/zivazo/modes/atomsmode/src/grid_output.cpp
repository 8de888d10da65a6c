/*
 * Writes the impurity Green's function to a grid output file, with the shell and, if the solver
 * included them, the bath levels as separate states. The bath is checked first, because a level
 * fits the format only if its degeneracy belongs to a whole l shell. A list of states is then
 * built that records where each one starts in the solver's matrix. A callback uses that list to
 * write the header, the state tables and one record per frequency, and is handed over to the
 * shared grid writer.
 */
#include "atomsmode/grid_output.h"

#include "engine/run_stop.h"
#include "keyinput/records.h"
#include "qmc_fits/grid_output.h"

#include <sstream>

namespace atoms_mode {

namespace {

std::size_t z(int i) { return static_cast<std::size_t>(i); }

// A state of the file: the shell or one bath level, with the position of
// its first spin-orbital in the solver's extended space.
struct State {
    std::string label;
    int l = 0, first = 0, nprin = 1;
};

}  // namespace

// Inverts ndeg = 2(2l+1): 10 gives l = 2, while 8 fits no l and gives -1.
int bath_block_moment(int ndeg) {
    for (int l = 0; l <= 3; ++l)
        if (ndeg == 2 * (2 * l + 1)) return l;
    return -1;
}

// Stops the run at the first level that does not fit, naming it by its number counted from 1.
void check_bath_for_grid_output(const clustersolver::RatFile& f) {
    for (std::size_t b = 0; b < f.bath.blocks.size(); ++b) {
        const int ndeg = f.bath.blocks[b].ndeg;
        if (bath_block_moment(ndeg) < 0)
            engine::TERMINATE("<RAT_SETGRF>:: RATFILE " + f.path + ", <SECTION=BLEV> number " + std::to_string(b + 1) +
                              ", ndeg = " + std::to_string(ndeg) +
                              ": the GRFFILE holds a bath level as 2(2l+1) spin-orbitals, l = 0..3 (ndeg 2, 6, 10 or 14)");
    }
}

void RAT_SETGRF(const std::string& path, const taskfiles::GreenOutputSettings& out, int nomggrf,
                const clustersolver::RatFile& f, const dmftmesh::FrequencyMeshes& meshes, const SolverResult& r,
                const qmc_fits::QmcFile& qf, const qmc_fits::ImpurityWorkArrays& w) {
    // The bath levels are states of the file when the solver had them (the
    // shells method solves the shell alone).
    const bool with_bath = r.g.nx >= f.shel.Ndim() + f.bath.Nhyb && f.bath.Nhyb > 0;
    // Must come before the states are built: an l of -1 would make the block size 2l+1 negative in
    // the loops below.
    if (with_bath) check_bath_for_grid_output(f);
    std::vector<State> states{{zivazo::trimmed(f.ctrl.rtitle), f.shel.Lorb, 0, f.shel.Nprin}};
    // Bath levels follow the shell without gaps, in file order. A shell of 10 with levels of 6 and
    // 10 puts their first orbitals at 10 and 16.
    int first = f.shel.Ndim();
    for (std::size_t b = 0; with_bath && b < f.bath.blocks.size(); ++b) {
        const int ndeg = f.bath.blocks[b].ndeg;
        states.push_back({"H" + std::to_string(b + 1), bath_block_moment(ndeg), first, 1});
        first += ndeg;
    }
    const int K = static_cast<int>(states.size()), nx = r.g.nx, nfreq = w.nmsm;
    const bool real = f.mesh.grid == 1;
    const auto freq = [&](int i) { return real ? meshes.zfrq[z(i)].real() : meshes.zfrq[z(i)].imag(); };
    // The first orbital index runs fastest and the frequency slowest.
    const auto green = [&](int i, int j, int k) { return r.g.green[z(i) + z(nx) * z(j) + z(nx) * z(nx) * z(k)]; };

    qmc_fits::GridOutputData d = qmc_fits::grid_output_data(qf, meshes, w);
    d.routine = "RAT_SETGRF";
    // The callback captures local variables by reference, so it may only run while this function
    // is active; it is passed on in the last statement.
    d.data = [&](std::ostream& o) {
        std::ostringstream head;
        head.precision(15);
        head << ' ' << K << ' ' << K << " 2 2";
        for (int k = 1; k <= K; ++k) head << ' ' << k;
        for (const State& s : states) head << ' ' << s.l;
        for (int k = 0; k < K; ++k) head << " 1";
        head << ' ' << 0.0 << ' ' << freq(0) << ' ' << freq(nfreq) << ' ' << nfreq;
        o << head.str() << '\n';
        // Five labels to a row, and the last row is closed even when short: seven states break
        // after the fifth and the seventh.
        for (int k = 0; k < K; ++k) o << zivazo::padded(states[z(k)].label, 10) << (k % 5 == 4 || k == K - 1 ? "\n" : "");
        std::string moments, principal;
        // One entry per l' from 0 to l, set only at l' = l. A state with l = 2 and nprin = 3 adds
        // 0 0 1 to the first list and 0 0 3 to the second.
        for (const State& s : states)
            for (int lp = 0; lp <= s.l; ++lp) {
                moments += lp == s.l ? " 1" : " 0";
                principal += lp == s.l ? " " + std::to_string(s.nprin) : " 0";
            }
        o << moments << '\n' << principal << '\n';
        // Both ends are included, so nfreq + 1 records are written, matching the freq(0) and
        // freq(nfreq) in the header.
        for (int i = 0; i <= nfreq; ++i) {
            // Sums -Im G/pi over the diagonal of all states for each spin. The two spins are then
            // averaged, and the same mean fills both columns.
            double a[2] = {0.0, 0.0};
            for (const State& s : states) {
                const int n = 2 * s.l + 1;
                for (int sp = 0; sp < 2; ++sp)
                    for (int m = 0; m < n; ++m) {
                        // Within a state, spin sp comes before m: for l = 2, sp = 1, m = 3 the
                        // offset is 5 + 3 = 8.
                        const int q = s.first + sp * n + m;
                        a[sp] -= green(q, q, i).imag() / 3.141592653589793;
                    }
            }
            const double mean = (a[0] + a[1]) / 2;
            std::ostringstream line;
            line.precision(15);
            line << ' ' << freq(i) << ' ' << 0.0 << ' ' << 0.0 << ' ' << mean << ' ' << mean;
            o << line.str() << '\n';
            // Pass b = 0 writes the blocks diagonal in spin, pass b = 1 those that couple a spin
            // to the opposite one.
            for (int b = 0; b < 2; ++b)
                for (int sp = 0; sp < 2; ++sp)
                    for (const State& s : states) {
                        const int n = 2 * s.l + 1, sc = b == 0 ? sp : 1 - sp;
                        std::ostringstream blk;
                        blk.precision(15);
                        // The row index m1 runs fastest, and a block takes one line: nine pairs
                        // for l = 1.
                        for (int m2 = 0; m2 < n; ++m2)
                            for (int m1 = 0; m1 < n; ++m1) {
                                const cplx v = green(s.first + sp * n + m1, s.first + sc * n + m2, i);
                                blk << " (" << v.real() << ',' << v.imag() << ')';
                            }
                        o << blk.str() << '\n';
                    }
        }
    };
    qmc_fits::write_grid_output(path, out, nomggrf, 0.0, d);
}

}  // namespace atoms_mode
