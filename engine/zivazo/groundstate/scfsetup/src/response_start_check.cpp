/*
 * Decides whether a response run may start from the stored density, and stops the run with an
 * explanation if it may not. The stored content is first compared with the current structure and
 * grids, and the first mismatch found goes into the message. Only a density that fits is then
 * asked whether it comes from a converged ground state. Nothing is adapted here, so the
 * comparisons of real numbers allow for little more than rounding.
 */
#include "engine/run_stop.h"
#include "scfsetup/stored_density.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>

namespace scfsetup {
namespace {

// A value as its shortest exact text, after one blank.
std::string num(double v) {
    // The shortest exact text of a double takes at most 24 characters, so the buffer is long
    // enough and the error code of to_chars is not looked at.
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return " " + std::string(buf, r.ptr);
}

// The tolerance is absolute for values up to 1 and relative above: with tol = 1e-9, 0 and 5e-10
// agree, and values near 1000 may differ by 1e-6. A NaN on either side agrees with nothing and so
// counts as a difference.
bool near(double x, double y, double tol) { return std::abs(x - y) <= tol * std::max(1.0, std::max(std::abs(x), std::abs(y))); }

// The first thing of the stored density that is not the current run's, as
// one line of text; nothing when all fits.  A ground-state run folds such
// a density onto its own structure and iterates it away; a response run
// linearises about it as it stands, so any difference is a wrong result.
std::optional<std::string> first_difference(const density::DensityFileContent& old, const CurrentStructure& cur,
                                            const CurrentGrids& grids) {
    auto count = [](const char* key, int o, int c) -> std::optional<std::string> {
        if (o == c) return std::nullopt;
        return std::string(key) + " = " + std::to_string(o) + " stored, " + std::to_string(c) + " in this run";
    };
    // The counts go first because the loops below end at the shorter of two arrays and say nothing
    // about surplus entries.
    if (auto d = count("natom", old.natom, cur.natom)) return d;
    if (auto d = count("nsort", old.nsort, cur.nsort)) return d;
    if (auto d = count("nspin", old.nspin, cur.nspin)) return d;
    if (auto d = count("norbs", old.norbs, cur.norbs)) return d;
    for (std::size_t i = 0; i < cur.is.size() && i < old.is.size(); ++i)
        if (old.is[i] != cur.is[i])
            return "atom " + std::to_string(i + 1) + " is of sort " + std::to_string(old.is[i]) + " stored, " +
                   std::to_string(cur.is[i]) + " in this run";
    for (std::size_t s = 0; s < cur.znuc.size() && s < old.znuc.size(); ++s)
        if (!near(old.znuc[s], cur.znuc[s], 1e-9))
            return "sort " + std::to_string(s + 1) + " has the nuclear charge" + num(old.znuc[s]) + " stored," +
                   num(cur.znuc[s]) + " in this run";
    if (!near(old.par0, cur.par, 1e-9))
        return "the lattice parameter par0 is" + num(old.par0) + " stored," + num(cur.par) + " in this run";
    for (std::size_t k = 0; k < 9; ++k)
        if (!near(old.a[k], cur.a[k], 1e-9)) return "the translations of the cell differ";
    // tau0 holds three coordinates per atom in a row, so k = 4 belongs to atom 2.
    for (std::size_t k = 0; k < cur.tau0.size() && k < old.tau0.size(); ++k)
        if (!near(old.tau0[k], cur.tau0[k], 1e-7))
            return "atom " + std::to_string(k / 3 + 1) + " sits elsewhere";
    for (std::size_t s = 0; s < cur.znuc.size() && s < old.r.size(); ++s) {
        const auto r = grids.meshes->radii(static_cast<int>(s));
        // Comparing the lengths first keeps the index of the next loop inside both meshes.
        bool same = r.size() == old.r[s].size();
        for (std::size_t i = 0; same && i < r.size(); ++i) same = near(r[i], old.r[s][i], 1e-9);
        if (!same)
            return "the radial mesh of sort " + std::to_string(s + 1) + " differs (" + std::to_string(old.r[s].size()) +
                   " points to" + num(old.r[s].empty() ? 0.0 : old.r[s].back()) + " bohr stored, " +
                   std::to_string(r.size()) + " to" + num(r.empty() ? 0.0 : r.back()) + " in this run)";
    }
    // nplw is the index of the last plane wave, not their number: an empty list gives -1, and the
    // message adds the 1 back.
    const int nplw = static_cast<int>(grids.gplw.size()) - 1;
    if (old.nplw != nplw)
        return "the interstitial density has " + std::to_string(old.nplw + 1) + " plane waves stored, " +
               std::to_string(nplw + 1) + " in this run";
    // With no plane waves on either side the FFT mesh plays no part in the comparison.
    for (std::size_t k = 0; k < 3; ++k)
        if (nplw >= 0 && old.nfft[k] != grids.nfft[k])
            return "the FFT mesh is " + std::to_string(old.nfft[0]) + " " + std::to_string(old.nfft[1]) + " " +
                   std::to_string(old.nfft[2]) + " stored, " + std::to_string(grids.nfft[0]) + " " +
                   std::to_string(grids.nfft[1]) + " " + std::to_string(grids.nfft[2]) + " in this run";
    // Waves are compared place by place, so the same set in another order is a difference. The
    // stored list is flat, and 3 * g + 2 is the last component of wave g.
    for (std::size_t g = 0; g < grids.gplw.size() && 3 * g + 2 < old.gplw.size(); ++g)
        for (std::size_t k = 0; k < 3; ++k)
            if (!near(old.gplw[3 * g + k], grids.gplw[g][k], 1e-7))
                return "plane wave " + std::to_string(g + 1) + " of the interstitial density differs";
    return std::nullopt;
}

}  // namespace

void check_response_start(const StoredScf& file, const CurrentStructure& cur, const CurrentGrids& grids) {
    const std::string name = "SCSFILE " + file.path;
    // A wrong structure is reported ahead of missing convergence, so a file that fails on both
    // counts gets the message about the structure.
    if (const auto d = first_difference(file.stored, cur, grids))
        engine::stop_in("READSCF", {name + " does not hold the density of this structure:", *d + ".",
                                    "A response run linearises about the stored density as it stands, so it must be",
                                    "the converged ground state of this very structure and set-up: run the ground",
                                    "state (RUNMODE con+scf) on these INIFILE and STRFILE and copy its density file",
                                    "to SCSFILE."});
    const auto& old = file.stored;
    // A free-atom starting density is refused whatever its converged flag says; rho_is_scf also
    // picks the wording of the message.
    if (!old.rho_is_scf || old.converged == 0)
        engine::stop_in("READSCF", {name + (old.rho_is_scf ? " was written by a ground state that had not converged"
                                                           : " holds the free atoms' starting density, not a ground state"),
                                    "(its last record says so). A response run linearises about the stored density, and",
                                    "about an unconverged one its results are wrong: converge the ground state (RUNMODE",
                                    "con+scf, more iterations or another mixing) and copy its density file to SCSFILE."});
}

}  // namespace scfsetup
