#pragma once
// The exchange output of one q-point: JEYFILE (sections JNOT and JMAT, the
// exchange tensors between the spin, orbital and third-kind moments of
// every ordered pair of correlated shells) and JHIFILE (section JCHI, chi0
// projected onto the moments), and the rewrite of a section from the input
// to the output frames of the shells.
//
// A tensor T(i, j, a, b) holds the components i of the moment on the first
// shell and j on the second (spherical m = -1, 0, 1 or Cartesian x, y, z)
// of the moment kinds a, b = 1 spin, 2 orbital, 3 the third kind ("lsd" in
// the files' block tags, the total moment in the moment products).
//
// Both files are results that later runs read: they are written to a
// temporary in the same folder and renamed over the old one, so a run that
// dies leaves the old file whole; a rewrite that meets a record it cannot
// read stops naming the file and the line, the file as it was.

#include "susceptibility/chi_arrays.h"
#include "susceptibility/chi_channels.h"
#include "susceptibility/chi_record_files.h"

#include <array>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace susceptibility {

using Tensor = std::array<cplx, 81>;
constexpr std::size_t tensor_at(int i, int j, int a, int b) {
    return std::size_t((i - 1) + 3 * (j - 1) + 9 * (a - 1) + 27 * (b - 1));
}

// A shell's frame as the correlated-electron input gives it: rotation axis
// and angle, inversion flag (0 or 1) and local flag (1 local, 0 global).
struct ShellFrame {
    std::array<double, 3> axis{0.0, 0.0, 1.0};
    double angle = 0.0, inversion = 0.0, local = 0.0;
    // The l = 1 block R(m, m') at (m + 1) + 3 (m' + 1).
    std::array<cplx, 9> rotation() const;
};

struct ExchangeShell {
    int atom = 0, l = 0;
    std::string label;  // 15 characters: sort "@" atom "::" n letter
    ShellFrame in, out;
};

// The shell label of the exchange files.
std::string exchange_label(const std::string& sort_name, int atom, int n, int l);

// The q-vector and frequency lines of the per-q text files: 1X, three
// G14.7, 10X, "! q-vector"; 1X, G14.7, 40X, "! Frequency".
std::string q_line(const std::array<double, 3>& q);
std::string frequency_line(double w);

struct ExchangeSetup {
    int nspin = 2;
    int norbs = 1;
    std::vector<ExchangeShell> shells;  // atom by atom, l rising
    bool inpsys_local = true, outsys_local = true;
    int tjey = 0, tjhi = 0;
    int nomgchi = 0;
    std::vector<double> wchi;                       // 0..nomgchi
    std::vector<std::array<double, 3>> qpnt;        // q index 1, 2, ...
    std::function<std::filesystem::path(bool jhi, int iq)> names;  // JEYFILE (false) or JHIFILE (true)
    // The local density matrices (dhub) for the on-site tensors: element
    // e = slot - 1, atom, spin, spin block, as the local matrices' shape.
    std::function<cplx(int e, int atom, int s, int block)> local_density;
};

// Exchange tasks need two spin channels: a run that asks for one with a
// single spin is refused at set-up, naming its run keyword.
void check_exchange_spins(const std::string& keyword, int nspin);

// The moment tensors of a shell pair: the spherical tensor TS of each source
// and its Cartesian form TC = P TS P^T, with TS first carried into the
// output frames (R1^T TS R2) when those are local.
struct MomentTensors {
    Tensor TS{}, TC{};
};
// From the exchange sums of frequency j.
MomentTensors CHI_JEYJMAT(const ExchangeShell& s1, const ExchangeShell& s2, int j, const ChiArrays& arrays,
                          const ExchangeSetup& setup);
// On-site: the local density matrix times the moment products (Smag), the
// same shell only.
MomentTensors CHI_JEYLOC(const ExchangeShell& s1, const ExchangeShell& s2, ChiArrays& arrays, const ExchangeSetup& setup);
// chi0 between the moment matrix elements (Dmag) of the two shells.
MomentTensors CHI_JEYCHI(const ExchangeShell& s1, const ExchangeShell& s2, ChiArrays& arrays, const ChiChannels& channels,
                         const ExchangeSetup& setup);

// CHI_WRITEJEY("jmat" or "jchi", iq).  The JMAT blocks of every frequency
// come from that frequency's exchange sums; JCHI reads the chi0 record of
// each frequency.
void CHI_WRITEJEY(const std::string& task, int iq, const ExchangeSetup& setup, ChiArrays& arrays,
                  const ChiChannels& channels, const ChiRecordFiles& files);

// CHI_READJEY("jnot", "jmat" or "jchi", iq): the section's tensors carried
// from the input to the output frames, the rest of the file as it was.
void CHI_READJEY(const std::string& task, int iq, const ExchangeSetup& setup);

}  // namespace susceptibility
