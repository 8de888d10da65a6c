#pragma once
// The band problem of the correlated window at every k-point and frequency
// of the transport mesh: the local self-energy at the frequency, the
// non-Hermitian eigenproblem with its left and right eigenvectors, the
// complex band energies, and the wave-function file that keeps the
// eigenvectors per (frequency, k-point).

#include "transport/transport_task.h"

#include <functional>
#include <memory>
#include <span>
#include <string>

namespace potpar {
class RecordFile;
}

namespace transport {

// The local self-energy on its real-axis mesh (the DMFT cycle's scratch
// file): the mesh and the record of mesh point u, every correlated atom's
// matrices one after another.
struct SelfEnergySource {
    std::vector<double> mesh;
    std::function<std::vector<cplx>(int u)> record;
};

// TRA_READSCR: the self-energy at w, linear between the two mesh points
// around it.  Above the last point the last record stands; below the first
// point the first record stands (a linear extrapolation there could turn
// the imaginary part positive, a non-causal self-energy).
std::vector<cplx> TRA_READSCR(const SelfEnergySource& source, double w);

// The wave-function file: one record per (frequency iw, k-point ik),
// number nkpt iw + ik.
class WaveFunctionFile {
public:
    WaveFunctionFile();
    ~WaveFunctionFile();
    // TRA_SCRFIL: a new file; its records are long enough for both the
    // length the basis asks for and what a record holds.
    void open(const std::string& path, const TransportTask& task, std::int64_t basis_units);
    void write(const TransportTask& task, int ik, int iw);
    // The record into OMAT (right eigenvectors) and HMAT (left ones).
    void read(TransportTask& task, int ik, int iw);
    bool is_open() const { return file_ != nullptr; }

private:
    std::unique_ptr<potpar::RecordFile> file_;
};

struct BandProblem {
    // VUR_GETKVEC: HMAT and OMAT of the window at (ik, iw), order ndimw.
    std::function<void(int ik, int iw, std::span<cplx> h, std::span<cplx> o)> matrices;
    // The band-pass energy of state n (spin fastest) at point ik.
    std::function<double(int n, int ik)> eband;
    std::function<void()> poll;
    engine::MemoryBook* memory = nullptr;
};

// TRA_TRABND (mode 0): solves the window at (ik, iw), stores the complex
// energies of every state and writes the eigenvectors.
void TRA_TRABND(TransportTask& task, const BandProblem& problem, WaveFunctionFile& file, int ik, int iw);

}  // namespace transport
