#pragma once
// Occupation and density-of-states weights of the four corners of one
// tetrahedron at a level: the linear tetrahedron method (with or without
// Bloechl's correction), its finite-temperature correction from the
// Fermi-function moments of the corners, and Gaussian-broadened sampling.
//
// Every kernel returns, per corner, the occupation weight W and its
// derivative DW with respect to the level, and their sums N and DOS; all are
// multiplied by the tetrahedron's share VOL of the zone.

#include <array>
#include <cmath>

namespace tetrahedra {

using Corner4 = std::array<double, 4>;
using CornerMoments = std::array<std::array<double, 5>, 4>;  // M0..M4 of corner 1..4

struct CornerWeights {
    Corner4 w{};
    Corner4 dw{};
    double n = 0.0;
    double dos = 0.0;
};

// TTR_INTSEL: linear-tetrahedron weights of level ef.  scheme 'B' adds
// Bloechl's correction to W (any other letter leaves it out); what 'I' stops
// the run with "INTEGRALS NOT AVAIABLE" after computing, any other returns.
CornerWeights TTR_INTSEL(const Corner4& e, double ef, double vol, char scheme, char what = 'W');

// A level this close to a corner energy counts as lying on it.
inline constexpr double kLevelTouch = 1e-6;
inline bool touches_level(const Corner4& e, double ef) {
    return std::fabs(e[0] - ef) < kLevelTouch || std::fabs(e[1] - ef) < kLevelTouch ||
           std::fabs(e[2] - ef) < kLevelTouch || std::fabs(e[3] - ef) < kLevelTouch;
}

// level_weights: TTR_INTSEL's weights of a level, except that on a corner
// energy (touches_level) the DOS weights are the mean of those 2 kLevelTouch
// below and above it.  On a mesh energy the shifts that part coinciding
// corners put some of them just above and some just below the level, and
// the density of states of the tetrahedra on both sides of that energy
// comes out as neither one-sided value; the mean is the density of states
// where it is continuous and the mean of the two limits where it jumps.
// The occupations are those at the level, with Bloechl's correction
// ('B') made from the mean.
CornerWeights level_weights(const Corner4& e, double ef, double vol, char scheme);

// Levels at which level_weights are known without working them out: when
// every corner lies above the level and off it, nothing is occupied; when
// every corner lies so far below the level that none of the shifts that
// part coinciding energies can lift it there, the tetrahedron is filled:
// each corner carries vol/4, N is vol and no DOS weight remains.
inline bool wholly_empty_at(const Corner4& e, double ef) {
    const double off = ef + kLevelTouch;
    return e[0] >= off && e[1] >= off && e[2] >= off && e[3] >= off;
}
inline bool wholly_filled_at(const Corner4& e, double ef) {
    return e[0] + 1e-6 < ef && e[1] + 1e-6 < ef && e[2] + 1e-6 < ef && e[3] + 1e-6 < ef;
}

// TTR_CORNWGT: the change of the linear-tetrahedron weights when the step is
// replaced by the Fermi function of width t (t != 0).  mom holds the
// difference-form moments (q = 0) of corner m at (e[m] - ef) / t.
CornerWeights TTR_CORNWGT(const Corner4& e, double ef, double t, const CornerMoments& mom, double vol);

// TTR_GAUSWGT: every corner carries vol/4 with a Gaussian-broadened step of
// width sigma.
CornerWeights TTR_GAUSWGT(const Corner4& e, double ef, double sigma, double vol);

}  // namespace tetrahedra
