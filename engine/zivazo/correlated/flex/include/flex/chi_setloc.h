#pragma once
// The SetLoc step of a local run for the susceptibility kinds (chiloc,
// spfloc, intloc, hiiloc): the weighted, phase-corrected q sum of the
// per-q records, frequency by frequency, stored as q index 0.

#include "flex/flex_task.h"
#include "flex/flx_symq.h"
#include "susceptibility/chi_arrays.h"
#include "susceptibility/chi_channels.h"
#include "susceptibility/chi_record_files.h"

#include <array>
#include <complex>
#include <functional>
#include <vector>

namespace flex {

using Vec3 = std::array<double, 3>;

struct LocalSumInputs {
    std::vector<Vec3> q;       // the q list, q-point iq at iq - 1
    std::vector<double> w;     // its weights, as stored
    std::vector<Vec3> tau;     // atom positions, atom a at a - 1
    int nspin = 1;
    int nomgchi = 0;
};

// exp(2 pi i q.tau(a)) of every atom: the local sums weight the element
// between atoms a and b with w(q) conj(phase(a)) phase(b) / NSPIN.
std::vector<std::complex<double>> bloch_phases(const Vec3& q, const std::vector<Vec3>& tau);

// What the step calls around the sum: the text files in and out
// (CHI_READCHI / CHI_WRITECHI of a kind and q index) and the group average
// and record write of q index 0 (CHI_MAKCHI(0, n, kind)), which takes the
// kind's matrix of `arrays` as it stands.
struct LocalSumSteps {
    std::function<void(susceptibility::RecordKind, int iq)> read_text;
    std::function<void(susceptibility::RecordKind, int n)> average_and_store;
    std::function<void(susceptibility::RecordKind, int iq)> write_text;
};

// CHI_SETLOC_CHI.  `arrays` is allocated with the flags of the run (2 for
// each kind read); its matrices are the record buffers.  X_loc(P, P'; n) =
// (1/NSPIN) sum_q w(q) exp(-2 pi i q.(tau(a(P)) - tau(a(P')))) X_q(P, P'; n)
// over every q-point of the list, whatever the run's range (a range other
// than 1..NQPNT is only noted).  chi0, wint or chii (a run reads one of
// them) is summed in one accumulator and spfl in one of its own, so a
// spfloc run stores both sums.
void CHI_SETLOC_CHI(const FlexTask& task, const LocalSumInputs& in, const susceptibility::ChiChannels& channels,
                    susceptibility::ChiArrays& arrays, const susceptibility::ChiRecordFiles& records,
                    const LocalSumSteps& steps);

// CHI_SETLOC_SIGL: the local self-energy of a sigloc run, the same sum over
// the q list of the per-q self-energy records (read_sigfile(iq) makes the
// record file of q-point iq, read_record(iq, n, q_stored, record) reads
// record n, a record image (ncorb, ncorb, nspin, norbs)), kept in
// arrays.sigflx, then averaged over `ops` with q = 0 and handed to
// write_record(n, record); write_local() writes the self-energy output of
// q index 0.  A record stored for another q-vector (more than 1e-7 in a
// component) stops with "<CHI_SETLOC_SIGL> :: Q-POINT MISMATCHES!" before
// anything of q index 0 is written.
struct SelfEnergySteps {
    std::function<void(int iq)> read_sigfile;
    std::function<void(int iq, int n, Vec3& q_stored, std::vector<std::complex<double>>& record)> read_record;
    std::function<void(int n, const std::vector<std::complex<double>>& record)> write_record;
    std::function<void()> write_local;
};
void CHI_SETLOC_SIGL(const LocalSumInputs& in, const CorrelatedOrbitals& orbitals, FlexArrays& arrays,
                     const std::vector<SymOperation>& ops, const SelfEnergySteps& steps);

}  // namespace flex
