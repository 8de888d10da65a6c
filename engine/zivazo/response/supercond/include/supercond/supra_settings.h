#pragma once
// SUPFILE: the settings of the supra mode that the phonon run does not give
// (the density of states and Fermi velocities until EPIFILE replaces them,
// mu*, the measured Tc, the coupling threshold and its output unit).

#include <array>
#include <string>

namespace zivazo {
struct RunState;
struct IniSettings;
}  // namespace zivazo

namespace supercond {

struct SuperconductivitySettings {
    double dos = 1.0;
    std::array<double, 3> vel{1.0, 1.0, 1.0};
    double mustar = 0.15;
    double tcexp = 10.0;   // K
    double wthres = 0.1;   // in the output unit `wunits`
    int wunits = 4;        // 1 eV, 2 K, 3 rsm, 4 THz (the file table's output units)
};

// SUP_READSUP: reads SUPFILE (INPINFO must name it), fills `sup`, sets the
// k-grid kind to 0 and all three tetrahedron meshes of `ini` to the q-mesh
// divisions `nqdiv`, and rewrites the file with its labels unless its first
// line says "overwrite=false".  The rewrite follows a fully successful read.
void SUP_READSUP(const zivazo::RunState& run, const std::array<int, 3>& nqdiv, zivazo::IniSettings& ini,
                 int& kgrid_kind, SuperconductivitySettings& sup);

}  // namespace supercond
