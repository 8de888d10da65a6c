#pragma once
// The structure-constant step: the Bloch-summed structure constants of every
// k-point, tail energy and connecting vector, cached in CONFILE, and the
// Madelung constants (k = 0, E = 0) in the Madelung file.

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/memory_book.h"
#include "lattice/cache_file.h"
#include "lattice/vecgen.h"

namespace lattice {

// CONFILE modes: no file, create, check and reuse.
enum ConfileMode { kConfileNone = 0, kConfileCreate = 1, kConfileCheck = 2 };

struct StrmshSetup {
    const LatticeInput* geometry = nullptr;
    const LatticeLists* lists = nullptr;
    int lmto = 1;                            // LMTO representation code
    std::array<int, 3> NDIV{}, NDIC{};
    std::vector<std::vector<cplx>> EK;       // tail energies per panel, Rydberg
    std::vector<std::vector<Vec3>> XKP;      // k-points per panel
    std::vector<Vec3> KSHIFT;                // offset per panel (empty: none)
    int confile_mode = kConfileNone;
    std::filesystem::path confile;
    std::filesystem::path madelung;
    std::function<void()> check_abort;      // polls the run's abort file (may be empty)
    engine::MemoryBook* memory = nullptr;    // the run's book of large arrays (may be null)
    // The program that keeps the file, when another program than this one
    // (whose files name none) shares the code: its fingerprint then names
    // it, so that neither reads the other's file.
    std::string owner;

    int npan() const { return static_cast<int>(EK.size()); }
    // EKAP = EK * PAR^2, the energies in lattice units the sums take.
    cplx ekap(int panel, int i) const;
    Vec3 kpoint(int panel, int j) const;  // XKP + KSHIFT
};

// Prints, per valence tail energy, how close |k+G|^2 comes to kappa^2, and
// warns for a real positive energy on the free-electron sphere.
void STRMSH_TAILCHK(const StrmshSetup& s);

// Fills CONFILE (modes 1 and 2) and always writes the Madelung file.
// Returns the CONFILE mode after the step (2 becomes 1 when the stored file
// is stale and rebuilt).
int STRMSH(const StrmshSetup& s);

// The fingerprint of everything CONFILE depends on.
Fingerprint confile_fingerprint(const StrmshSetup& s);
Fingerprint madelung_fingerprint(const LatticeInput& g, const LatticeLists& l);

// Read access to CONFILE by (panel, k-point, tail energy, vector), all from 0.
class ConfileReader {
public:
    // Throws CacheFileError when the file is stale or does not fit `s`.
    ConfileReader(const std::filesystem::path& path, const StrmshSetup& s);
    // Copies NLMS(d) values into s and NLMD(d) into sd.
    void read(int panel, int k, int e, int d, std::span<cplx> s, std::span<cplx> sd);
    // Reads every record once, checking its checksum and values.
    void verify();
    // The records of one k-point the reader holds from its last read.
    std::size_t buffer_bytes() const { return in_.buffer_bytes(); }

private:
    CacheReader in_;
    const StrmshSetup& setup_;
    std::int64_t data_start_ = 0, record_ = 0, payload_ = 0;  // record_: payload_ and its checksum
    std::vector<std::int64_t> panel_start_;
};

// Read access to the Madelung file by vector (from 0).
class MadelungReader {
public:
    MadelungReader(const std::filesystem::path& path, const LatticeInput& g, const LatticeLists& l);
    std::vector<cplx> read(int d);

private:
    CacheReader in_;
    const LatticeLists& lists_;
    std::int64_t data_start_ = 0, record_ = 0, payload_ = 0;  // record_: payload_ and its checksum
};

}  // namespace lattice
