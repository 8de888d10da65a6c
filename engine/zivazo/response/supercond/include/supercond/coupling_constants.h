#pragma once
// SUP_WIDTH's computation and report: the phonon linewidth and the
// electron-phonon coupling constant of every mode, q-point and symmetry
// channel, the channel totals symmetrised over the point group, the
// frequency moments and the Allen-Dynes estimates.

#include "runcontrol/file_table.h"
#include "supercond/phonon_frequencies.h"
#include "supercond/spectral_sums.h"
#include "supercond/supra_settings.h"

#include <complex>
#include <functional>
#include <string>
#include <vector>

namespace supercond {

struct CouplingInput {
    int L = 0;                           // highest orbital moment of the channels
    std::vector<double> mass;            // per atom (amu)
    std::vector<int> sort;               // per atom, from 1
    std::vector<std::string> sort_names; // per sort
    std::vector<double> weight;          // w(q), q = 1..nq
    std::vector<Vec3d> qpoint;
    // W(a, i, b, j, c, q): pair_index + npairs (c + (K+1)(q-1)), c = 0..K.
    std::vector<std::complex<double>> W;
    std::vector<double> harmnorm;        // P(0..(L+1)^2)
    // The cubic rotation table column of every operation of the group, K+1
    // entries each (channel layout); empty for no symmetrisation.
    std::vector<std::vector<std::complex<double>>> ct;
};

struct CouplingResult {
    int K = 0;
    std::vector<std::complex<double>> gamma, lambda;  // (mode, q, c), mode fastest
    std::vector<std::complex<double>> LAM, ETA;       // per channel
    CouplingEstimates estimates;
    double lam = 0;
};

// The number of channels after channel 0: (L+1)(2L+1)(2L+3)/3.
inline int channel_count(int L) { return (L + 1) * (2 * L + 1) * (2 * L + 3) / 3; }

// The coupling of mode l (from 1) at q-point q (from 0) in channel c:
// sum over atoms and directions of conj(e) W e F / sqrt(M_i M_j), F = 1/911.14494.
std::complex<double> mode_coupling_sum(const PhononSpectrum& spectrum, const CouplingInput& in, int l, std::size_t q, int c);

// `omega_unit` is the output unit of <omega> (the LWDFILE unit, THz at first).
CouplingResult SUP_WIDTH(const PhononSpectrum& spectrum, const CouplingInput& in, const SuperconductivitySettings& sup,
                         const std::vector<zivazo::OutputUnit>& units, int omega_unit,
                         const std::function<void(const std::string&)>& print);

}  // namespace supercond

namespace supercond {

// LWDFILE: the linewidths (twice gamma, in the unit `unit`) and coupling
// constants of every mode and q-point per harmonic, with the Hopfield trace
// and the q-point total.  `unit` is SUP_WIDTH's unit choice, which an old
// file's control section replaces.
void write_linewidth_file(const PhononSpectrum& spectrum, const CouplingInput& in, const CouplingResult& r,
                          const SupraResultFile& file, const std::vector<zivazo::OutputUnit>& units, int& unit);

}  // namespace supercond
