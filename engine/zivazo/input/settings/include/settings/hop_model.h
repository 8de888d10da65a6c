#pragma once
// HOPFILE, the tight-binding model: control settings, the tight-binding
// states with their local fields and coordinate systems, and the basis
// numbering.  Shell arrays run over l = 0..lmaxb_max (first index) and atoms
// 1..natom (stored from 0).

#include <array>
#include <string>
#include <vector>

#include "harmonics/rotation_data.h"
#include "hopping/hopping_arrays.h"
#include "lattice/clusters.h"
#include "settings/ini_settings.h"

namespace zivazo {

template <class T>
struct ShellArray {
    int lmax = 0;
    std::vector<T> v;
    void reset(int lmaxb_max, int natom, T value) {
        lmax = lmaxb_max;
        v.assign(static_cast<std::size_t>((lmaxb_max + 1) * std::max(natom, 0)), value);
    }
    T& operator()(int l, int atom) { return v[static_cast<std::size_t>(l + (lmax + 1) * (atom - 1))]; }
    const T& operator()(int l, int atom) const { return v[static_cast<std::size_t>(l + (lmax + 1) * (atom - 1))]; }
};

struct HopModel {
    bool read = false;
    int scheme = 1;               // electrons 1, phonons 2, magnons 3
    int hopmod = 0;               // hopp 0, sign 1, mult 2, kint 3, dump 4, funk 5
    std::string hopsym = "check";
    double hscale = 1.0;
    int yharm = 2, iharm = 2;     // cubic 1, spherical 2, spinor 3, relcub 4
    int format = 2;               // real 1, complex 2
    int ntbs = 0, ntb = 0;

    ShellArray<int> inbasis;  // logical: -1 true, 0 false
    std::vector<std::vector<bool>> sortbasis;  // [sort][l]
    ShellArray<int> mq;
    std::vector<std::vector<int>> tbindex;     // [atom][l*l+m-1]
    ShellArray<double> alsc, bmag, borb, prls;
    ShellArray<std::array<double, 3>> axext;
    std::vector<std::array<double, 3>> aspin;
    ShellArray<std::string> systext, invtext, spntext, axistext, angletext;
    ShellArray<std::array<double, 3>> inpaxisv, outaxisv;
    ShellArray<double> inpanglev, outanglev, inpinvv, outinvv, inpsysv, outsysv, inpspnv, outspnv;

    // The hopp section: hopping lines, blocks and the hopping arrays.
    hopping::HoppingArrays hop;

    // The funk section (hopmod "funk"): Bloch matrix elements as texts in k.
    // funkenergy / funkoverlap at funk_index(...), 50 characters, blank when
    // not given.
    std::vector<std::string> funkenergy, funkoverlap;
    int funk_nlm = 0, funk_natom = 0, funk_nspin = 1, funk_norbs = 1;
    std::size_t funk_index(int lm1, int atom1, int lm2, int atom2, int spin, int block, int part) const {
        std::size_t i = static_cast<std::size_t>(part - 1);
        i = i * static_cast<std::size_t>(funk_norbs) + static_cast<std::size_t>(block - 1);
        i = i * static_cast<std::size_t>(funk_nspin) + static_cast<std::size_t>(spin - 1);
        i = i * static_cast<std::size_t>(funk_natom) + static_cast<std::size_t>(atom2 - 1);
        i = i * static_cast<std::size_t>(funk_nlm) + static_cast<std::size_t>(lm2 - 1);
        i = i * static_cast<std::size_t>(funk_natom) + static_cast<std::size_t>(atom1 - 1);
        return i * static_cast<std::size_t>(funk_nlm) + static_cast<std::size_t>(lm1 - 1);
    }
    int nfunvar = 0;
    std::vector<std::string> funknames;  // 10 characters
    std::vector<int> funklengths;
    std::vector<double> funkvalues;
    int kunits = 1;                      // 1 auto/unit, 2 real

    // Set when the output representation differs from the input one: the
    // hopping blocks must be analysed again in the output frames.
    bool representation_changes = false;
};

struct HopContext {
    bool in_use = false;          // "hop" among the INPINFO files
    std::string path;             // HOPFILE
    int nenvmax = -1;             // largest cluster index of MakeENV
    // The environment of MakeENV and the space group, for the hopp section.
    const lattice::ClusterTables* clusters = nullptr;
    std::vector<std::vector<int>> igatom;          // [g][atom - 1]
    std::vector<int> rotation;                     // [g]: element of `rotations`
    const harmonics::RotationData* rotations = nullptr;
    double btoa = 1.0, ctoa = 1.0;
};

// HOP_READHOP: the frame, the ctrl and tbas sections, the write-back with
// aligned comments and the basis listing.  `ini.fill` takes HOPFILE's "fill".
void HOP_READHOP(HopModel& model, IniSettings& ini, const HopContext& ctx);

}  // namespace zivazo
