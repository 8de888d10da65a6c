#pragma once
// The cluster of every atom: the lattice sites within the local radius of
// its sort, sorted by distance and grouped into shells, their images under
// the space group, the representatives of each symmetry class, and for two
// sites of a cluster the site of the second one's own cluster that lies at
// the first (ICENV).

#include <array>
#include <complex>
#include <string>
#include <vector>

#include "lattice/vec3.h"

namespace lattice {

struct ClusterInput {
    Mat3 A{};
    std::vector<Vec3> TAU;
    std::vector<int> IS;                  // sort of each atom, from 1
    std::vector<std::string> labels;      // per sort, 10 characters ("for " + name)
    double btoa = 1.0, ctoa = 1.0;
    double RCLS = 0.0;                    // INIFILE "rcls"
    std::vector<double> RLOC;             // per sort, INIFILE "rloc"
    // The space group: per operation the l = 1 rotation block and the atom
    // each atom is carried to (IGATOM, atoms from 1).
    std::vector<std::array<std::complex<double>, 9>> rotl1;
    std::vector<std::vector<int>> IGATOM;  // [g][atom - 1]

    int natom() const { return static_cast<int>(TAU.size()); }
    int ngroup() const { return static_cast<int>(rotl1.size()); }
};

struct ClusterTables {
    double RCLS = 0.0;
    std::vector<double> RLOC;             // rewritten radii (defaults, + 1e-7)
    std::vector<int> NENV;                // last site index per atom, -1 empty
    int NENVMAX = 0;
    std::vector<std::vector<Vec3>> RENV;  // [atom][site]
    std::vector<std::vector<int>> IATENV; // [atom][site], atoms from 1
    std::vector<std::vector<std::vector<int>>> IGENV;  // [g][atom][site]
    std::vector<std::vector<int>> IRRENV; // [atom][site]: +1 representative, -1 other
    std::vector<std::vector<std::vector<int>>> ICENV;  // [atom][k][l] (site l seen from site k)
    std::vector<int> NSHELL;
    std::vector<std::vector<int>> NSITSH; // [atom][shell]
    std::vector<std::vector<std::vector<int>>> ISHSIT;  // [atom][shell] -> sites

    int icenv(int l, int k, int atom) const {
        return ICENV[static_cast<std::size_t>(atom - 1)][static_cast<std::size_t>(k)][static_cast<std::size_t>(l)];
    }
};

// Builds the tables and prints the cluster and connection tables on the
// engine's output; inconsistencies stop the run.
ClusterTables MAKEENV(const ClusterInput& in);

}  // namespace lattice
