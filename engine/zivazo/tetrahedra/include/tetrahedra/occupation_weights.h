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

// Levels at which TTR_INTSEL's weights are known without working them out:
// at or below every corner nothing is occupied; when every corner lies so
// far below the level that none of the shifts that part coinciding energies
// can lift it there, the tetrahedron is filled: each corner carries vol/4,
// N is vol and no DOS weight remains.
inline bool wholly_empty_at(const Corner4& e, double ef) {
    return e[0] >= ef && e[1] >= ef && e[2] >= ef && e[3] >= ef;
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
