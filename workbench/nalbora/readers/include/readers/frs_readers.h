// Readers of the Fermi-surface file: its head, the window of bands that meet
// an energy level, and the grid's axes with the energies and vectors of a
// window.
#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

#include "readers/result_file.h"

namespace nalbora::readers {

// The whole cube of a Fermi-surface file, each point's energies ordered
// ascending per spin channel (vectors moved with their energies).
struct FrsGrid {
    double efermi = 0;
    std::array<int, 3> ndiv{};
    int nbnd = 0, nspin = 0, nvec = 0;
    std::vector<std::array<double, 3>> k;           // per point
    std::vector<double> energies;                   // per point, nbnd * nspin, band-spin (b-1)*nspin + s
    std::array<std::vector<double>, 3> vectors;     // the same layout
    std::size_t points() const { return k.size(); }
};

// Reads the head (statement 1) only, or the whole cube.
FrsGrid read_frs(ResultFile& file, bool whole);

// VIZ_FRSINFO: Fermi energy, divisions, bands and spins.
void VIZ_FRSINFO(double& efermi, int& ndiv1, int& ndiv2, int& ndiv3, int& nbnd, int& nspin, int& error,
                 const std::string& path, std::string* why = nullptr);

// VIZ_FRSGRID: the window ib1..ib2 of bands that meet `level` (combined
// band numbers when spinsel is 0).
void VIZ_FRSGRID(double level, int spinsel, int& ib1, int& ib2, int& error, const std::string& path,
                 std::string* why = nullptr);

// VIZ_FRSDATA: axes and the energies and vectors of the window's entries,
// point index fastest.  Arrays too small for the file are refused.
void VIZ_FRSDATA(int ib1, int ib2, int spinsel, int& ndiv1, int& ndiv2, int& ndiv3, std::span<double> axis1,
                 std::span<double> axis2, std::span<double> axis3, std::span<double> energies,
                 std::span<double> vx, std::span<double> vy, std::span<double> vz, int& error,
                 const std::string& path, std::string* why = nullptr);

}  // namespace nalbora::readers
