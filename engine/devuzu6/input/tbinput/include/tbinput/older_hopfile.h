#pragma once
// HOPFILE as the older engine reads and rewrites it: the tight-binding
// basis, the coordinate systems of its shells and the hopping and overlap
// integrals of every atom and cluster neighbour, held in complex spherical
// harmonics in the global frame.
//
// The arrays (hopping::HoppingArrays, indexed at(lm1, lm2, atom, ienv,
// spin, block) with lm = l(l+1) + m + 1, atoms from 1, ienv from 0, spin
// and block from 1):
//   hoppings  TMAT  hopping integrals, orbital lm1 of `atom` to lm2 of its
//                   neighbour ienv; block 1 spin-diagonal, block norbs the
//                   spin-flip hoppings;
//   overlaps  SMAT  overlap integrals (on-site diagonal 1 in block 1);
//   hopaux1   PMAT  the correction the tight-binding loop adds (zero here);
//   hopaux2   DMAT  the density-matrix counterpart (zero here);
//   hopkey    HINF  one record per hopping line: FROM atom, n, l, m, TO
//                   atom, n, l, m, ienv, jenv (the reverse hop), spin,
//                   block (the 13th entry is unused);
//   blockkey  HIND  the hopping blocks the lines name: l1, l2, atom, ienv.

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/memory_book.h"
#include "harmonics/rotation_data.h"
#include "hopping/hopping_arrays.h"
#include "lattice/clusters.h"
#include "settings/hop_model.h"
#include "settings/ini_settings.h"

namespace devuzu6 {

struct OlderShellFrame {
    std::array<double, 3> axis{0.0, 0.0, 1.0};
    double angle = 0.0;
    int inv = 0;
};

struct OlderHopModel {
    bool read = false;
    int scheme = -1;   // 0 "bnd0", 1 "bnd1" (symmetry checks)
    int yharm = 2;     // harmonics of the output: 1 cubic, 2 spherical
    int iharm = 2;     // harmonics of the file read
    int format = 2;    // 1 real, 2 complex values on the hopping lines
    double fill = 0.0;
    int ntbs = 0;
    int source = 0;    // 1 hoppings read, 2 hoppings to be generated
    hopping::HoppingArrays tb;
    zivazo::ShellArray<int> inbasis;          // (l, atom): 1 in the basis
    std::vector<std::vector<bool>> inbasis_sort;  // [sort][l]
    zivazo::ShellArray<int> nqn;              // principal quantum number of the shell
    zivazo::ShellArray<OlderShellFrame> inp, out;
    zivazo::ShellArray<std::string> systext, axistext, angletext, invtext;  // the out* texts as read
    std::vector<std::vector<int>> orbindex;   // [atom - 1][lm - 1]: running number in the basis, 0 outside
    int norb = 0;
};

struct OlderHopContext {
    bool in_use = false;   // "hop" among the INPINFO input files
    std::string path;      // HOPFILE
    const lattice::ClusterTables* clusters = nullptr;
    // The space group: per operation the image of every atom and the index
    // of its rotation in `rotations`.
    std::vector<std::vector<int>> igatom;  // [g][atom - 1], atoms from 1
    std::vector<int> rotation;             // [g]
    const harmonics::RotationData* rotations = nullptr;
    double btoa = 1.0, ctoa = 1.0;
    std::function<void(std::string_view)> print;  // the listing
    engine::MemoryBook* memory = nullptr;  // the run's book: the tables are held for the run
};

// READHOP: nothing unless hop is an input; otherwise the file's ctrl, tbas
// and hopp sections, the hoppings brought to spherical harmonics in the
// global frame and completed over the symmetry-equivalent pairs (T(j, i) of
// the reverse hop = conj T(i, j)), the basis listing, and HOPFILE rewritten
// through WRIHOP.
void older_READHOP(OlderHopModel& m, const zivazo::IniSettings& ini, const OlderHopContext& ctx);

// WRIHOP_HOPP: the section hopp in the output representation (nothing
// without hopping lines).
std::vector<std::string> WRIHOP_HOPP(const OlderHopModel& m, const zivazo::IniSettings& ini, const OlderHopContext& ctx);

// WRIHOP in mode 1: HOPFILE written anew (atomically) from the model.
void WRIHOP(const OlderHopModel& m, const zivazo::IniSettings& ini, const OlderHopContext& ctx, const std::string& target);

// WRIORB: one orbital record, FROM | TO | vector | values, cut after its last
// value.  Spins 0 none, 1 up, 2 down; harmonics 1 cubic, 2 spherical;
// format 1 real, 2 complex.
std::string WRIORB(const zivazo::IniSettings& ini, const lattice::ClusterTables& env, double btoa, double ctoa, int harmonics,
                   int format, std::span<const std::complex<double>> values, int atom1, int spin1, int n1, int l1, int m1,
                   int atom2, int spin2, int n2, int l2, int m2, int ienv, bool exact = false);

}  // namespace devuzu6
