#include "supercond/response_frame.h"

#include "engine/run_stop.h"
#include "keyinput/records.h"
#include "runcontrol/file_table.h"
#include "runcontrol/run_state.h"
#include "settings/ini_settings.h"
#include "supercond/control_codes.h"
#include "supercond/file_plan.h"

#include <string>

namespace supercond {

namespace {

constexpr int kMethodAsa = 1, kMethodPlw = 2, kOverlapAsas = 1, kLmtoScreened = 2, kBzintGauss = 2;

}  // namespace

void check_response_frame(const zivazo::RunState& run, const zivazo::IniSettings& ini) {
    const std::string ini_file = "INIFILE " + zivazo::without_blanks(zivazo::file_name(run.project, "ini"));
    // The response solves the Coulomb problem of a first-order density by
    // plane waves: the spheres' multipoles reach the other spheres only
    // through the auxiliary charge of the interstitial.  Atomic spheres have
    // no plane waves, and nothing sums the first-order multipoles over the
    // lattice with the Bloch phase of q in their place (the ground state's
    // Madelung sum is the q = 0 one of the sphere charges), so every sphere
    // would feel the field of its own first-order charge only, as if alone
    // in the crystal.  Nor is there a check to hold the phonons to: the
    // ground state on atomic spheres gives no forces, and copper's energy
    // at X falls as the atoms move (bench/phonon_fold_al).  Every response
    // set-up (phonons, magnons, the band mode's lrtscf) stops on it.
    if (ini.method == kMethodAsa)
        engine::stop_in("STORAGE", {ini_file + ", key fulpot = ASA:",
                                    "the response carries the Coulomb field of the first-order density from sphere to sphere",
                                    "through the plane waves of the interstitial, which atomic spheres have none of,",
                                    "and no lattice sum of the first-order sphere multipoles at the wave vector takes their place:",
                                    "each sphere would screen its own first-order charge as if alone in the crystal (and",
                                    "copper's energy on atomic spheres falls under a displacement at X), so the response stops here.",
                                    "Make the ground state and the response with fulpot = PLW."});
    // With the overlap of the spheres alone the bands' norm leaves out the
    // interstitial that the density keeps: the band sums give more electrons
    // than the cell holds (copper: 11.618 of 11) and the density is rescaled
    // to the cell's count.  The response's first-order density is the
    // bands' own, and its dynamical matrix rests on an energy stationary in
    // the bands, which the rescaled ground state's is not: copper's energy
    // under a displacement at X grows as u^1.64, with no curvature at rest
    // to converge to, and the response gave -10.6 THz there.  Every response
    // set-up (phonons, magnons, the band mode's lrtscf) stops on it.
    if (ini.method == kMethodPlw && ini.ovrmat == kOverlapAsas)
        engine::stop_in("STORAGE", {ini_file + ", key ovrmat = asas with fulpot = PLW:",
                                    "that overlap leaves the interstitial out of the bands' norm, which the density keeps:",
                                    "the ground state rescales its density to the cell's electrons, the response does not;",
                                    "the rescaled ground state is not stationary in its bands (copper's energy under a",
                                    "displacement grows as u^1.64, with no curvature at rest), so the response stops here.",
                                    "Set ovrmat = auto (or leave the key out) for the ground state and the response."});
    // The response is made on the bare representation's structure constants
    // and their Bloch sums.  On the screened bands it goes wrong with every
    // scheme, with no stop of its own: copper (8^3) at L, phonons from the
    // stored density, -7.48 / 6.16 / 6.16 THz against 3.29 / 3.29 / 7.05
    // with lmto = bare; the magnon run's charge susceptibility at L -7.005
    // against -1.395; the lrtscf run diverges to 1e161 Ry and stops in
    // BND_LMTBND.
    if (ini.lmto == kLmtoScreened)
        engine::stop_in("STORAGE", {ini_file + ", key lmto = screened:",
                                    "the response is made on the bare representation's structure constants, and on the",
                                    "screened bands it comes out wrong (copper at L: a mode of -7.5 THz where lmto = bare",
                                    "gives 7.05 THz; the lrtscf run diverges), so the response stops here.",
                                    "Make the ground state and the response with lmto = bare."});
    // The response's band-pair weights are the linear tetrahedra's, sharp
    // at the Fermi level; with bzint = Gaus only the ground state's
    // occupations and Fermi level are Gaussian, so the response is not that
    // of its own ground state.  bcc Fe (8^3) in a field B along its moment:
    // the uniform transverse field must turn the moment rigidly, chi = M/B;
    // tetrahedra give 1.003 of it, Gaussians of 0.015 / 0.005 Ry 0.900 /
    // 0.883.  Every response set-up stops on it.
    if (ini.bzint == kBzintGauss)
        engine::stop_in("STORAGE", {ini_file + ", key bzint = Gaus:",
                                    "the response's band-pair weights are those of the linear tetrahedra, and a ground state",
                                    "of Gaussian weights is not theirs: bcc iron in a field B along its moment, which a uniform",
                                    "transverse field turns rigidly (chi = M/B), gives 0.88-0.90 of M/B, so the response stops here.",
                                    "Make the ground state and the response with bzint = Ttrs (or Sttr)."});
}

void require_stored_density(const zivazo::RunState& run) {
    const std::string name = zivazo::without_blanks(zivazo::file_name(run.project, "scs"));
    if (!names_code(run.INPINFO, "scs"))
        engine::stop_in("STORAGE", {"SCSFILE " + name + " is not named in INPINFO \"" + zivazo::trimmed(run.INPINFO) + "\":",
                                    "a response run starts from the stored self-consistent density."});
    if (!file_exists(name))
        engine::stop_in("STORAGE", {"SCSFILE " + name, "should exist for this mode: a response run starts from the stored",
                                    "self-consistent density (copy the converged SCFFILE to it)."});
}

}  // namespace supercond
