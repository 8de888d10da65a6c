#pragma once
// CHITET: the Brillouin-zone weights of the response band sums for one q
// and one frequency, written to the WGTFILE (wgtfile.h).  The band mesh
// gives the tetrahedra whose corners are the stored (star member, k-point)
// pairs; the finer weight mesh gives the band energies.  Each weight-mesh
// tetrahedron inside a band-mesh tetrahedron is integrated by CHI_FINETET
// and its corner results go to the band-mesh corners by linear
// interpolation.

#include "lrt_chi/wgtfile.h"

#include "tetrahedra/band_pass.h"

#include <array>
#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace engine {
class MemoryBook;
}

namespace lrt_chi {

using Vec3 = std::array<double, 3>;

// What the weights are taken over: the two meshes and the bands on the
// weight mesh.  Tables on mesh points run over (0..div1, 0..div2, 0..div3),
// first index fastest.
struct ChiMeshes {
    std::array<int, 3> ndiv{};                  // band mesh
    std::array<Vec3, 3> ndiv_step{};            // its step vectors, units 2 pi / A
    std::vector<int> kpoint;                    // irreducible k-point of each band-mesh point, 1..npts
    std::vector<int> star;                      // star member of q reducing each point, 1..nq
    int npts = 0;
    int nq = 1;
    std::array<int, 3> ndiw{};                  // weight mesh
    std::array<Vec3, 3> ndiw_step{};
    std::vector<int> energy_index;              // ik(p) of each weight-mesh point
    std::vector<int> operation;                 // iop(p)
    // ikq(ik, iop) at (ik - 1) + kq_ld (iop - 1): the energy index of the
    // partner point at k + q.
    std::vector<int> kq_index;
    int kq_ld = 0;
    tetrahedra::CellCorners corners{};
    double lattice_constant = 1.0;  // A, bohr
};

struct ChiBands {
    // e(g, ik), g = (n - 1) nspin + s from 1, points 1..points.
    tetrahedra::BandTable energies;
    int points = 0;
    int total = 0;    // band count of the main panel (header only)
    int h_bands = 0;  // its "H bands" value (header only)
};

struct ChiSettings {
    int nspin = 1;
    int spin_orbit = 1;   // 1 without, 2 with (header only)
    int first_band = 1;   // E
    int last_band = 1;    // F
    double broad = 0.0;   // Ry
    double ef = 0.0;      // Ry
    int lwave = 0;        // L
    int harmonics = 3;    // kind of Fermi-surface harmonics
    double harmonics_parameter = 0.0;
    // 0: the scratch file `scratch`; 1: make `wgtfile`; 2: keep `wgtfile`
    // when it was made for this run, else make it again.
    int wgtfile_flag = 0;
    // The weight records held at once, at most (bytes): past it the
    // tetrahedra are integrated in passes, each completing a share of the
    // records.  The file does not depend on it.
    std::size_t record_budget_bytes = std::size_t{256} << 20;
    std::filesystem::path wgtfile;
    std::filesystem::path scratch;
};

// The 4-slot estimate the memory book carries for the call, in bytes.
double chitet_slot_bytes(int states, int lwave);

// CHITET(IQ, W): q in units 2 pi / A (the zero vector for IQ = 0), W in Ry.
// Returns the path written or kept.
// With `kept`, what the weights rest on besides the energies is taken from
// (or made into) it.
class KeptChiTetPlan;
std::filesystem::path CHITET(const Vec3& q, double w, const ChiMeshes& meshes, const ChiBands& bands,
                             const ChiSettings& settings, engine::MemoryBook* memory = nullptr,
                             KeptChiTetPlan* kept = nullptr);

// The header a run expects of its file.
WgtHeader expected_header(const Vec3& q, double w, const ChiMeshes& meshes, const ChiBands& bands,
                          const ChiSettings& settings);

}  // namespace lrt_chi
