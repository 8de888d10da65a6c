#pragma once
// The ground-state frames a first-order response is made for.  The phonon
// and magnon modes check them at set-up, before any file is touched, so a
// frame the response does not handle stops the run naming the INIFILE key
// instead of answering with frequencies of no meaning.

namespace zivazo {
struct RunState;
struct IniSettings;
}  // namespace zivazo

namespace supercond {

// Refuses, naming INIFILE and its key: fulpot = ASA (the response's Coulomb
// field between the spheres is carried by the interstitial plane waves) and
// ovrmat = asas with fulpot = PLW (the ground state rescales its density to
// the cell's electrons, which the first-order density does not follow).
void check_response_frame(const zivazo::RunState& run, const zivazo::IniSettings& ini);

// A response run starts from the stored self-consistent density: SCSFILE must
// be named in INPINFO and exist (no atomic start is made in its place).
void require_stored_density(const zivazo::RunState& run);

}  // namespace supercond
