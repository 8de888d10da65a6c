#pragma once
// CHITET: the zone weights of the susceptibility of one q and one frequency
// for every band pair (n at k, n' at k+q) of the energy window, per
// irreducible point of the tetrahedron mesh and class of the star of q.
// The weights are taken on the tetrahedra of the weight mesh and handed to
// the corners of the enclosing tetrahedron of the tetrahedron mesh by
// linear interpolation, so that they sit where the eigenvectors are known.
// On the way the density of states at E_F and the Fermi-surface velocity
// sums are collected and checked against TTRVEL.

#include "kmesh/qpoint_tables.h"
#include "chi_tb/chi_bands.h"

#include <array>
#include <vector>

namespace devuzu6 {

// The bands nfirst..nlast of both spins; window index (b - nfirst) nspin + s.
struct ChiWindow {
    int nfirst = 1, nlast = 0;
    int nspin = 1, norbs = 1;
    int nwin() const { return nlast >= nfirst ? nlast - nfirst + 1 : 0; }
    int N() const { return nwin() * nspin; }
    int index(int b, int s) const { return (b - nfirst) * nspin + s; }
};

// The weights of one (irreducible point, class).  Layers from 1, window
// indices from 1, first index fastest.
struct ChiWeightRecord {
    int N = 0;
    double w = 0.0;
    std::vector<double> x6, wb, x4;  // N x N x 6, N x 4, N x N x 4
    explicit ChiWeightRecord(int n = 0)
        : N(n), x6(static_cast<std::size_t>(6 * n * n)), wb(static_cast<std::size_t>(4 * n)),
          x4(static_cast<std::size_t>(4 * n * n)) {}
    double& X6(int n, int np, int layer) { return x6[pair(n, np, layer)]; }
    double X6(int n, int np, int layer) const { return x6[pair(n, np, layer)]; }
    double& WB(int n, int c) { return wb[static_cast<std::size_t>((n - 1) + N * (c - 1))]; }
    double WB(int n, int c) const { return wb[static_cast<std::size_t>((n - 1) + N * (c - 1))]; }
    double& X4(int n, int np, int layer) { return x4[pair(n, np, layer)]; }
    double X4(int n, int np, int layer) const { return x4[pair(n, np, layer)]; }

private:
    std::size_t pair(int n, int np, int layer) const {
        return static_cast<std::size_t>((n - 1) + N * ((np - 1) + N * (layer - 1)));
    }
};

struct ChiWeights {
    int N = 0, nk = 0, nstar = 0;
    double delta = 0.0, omega = 0.0;
    // Record of (ik, class j) at (j - 1) nk + ik - 1.
    std::vector<ChiWeightRecord> records;
    // The density of states at E_F and the velocity sums <v_a^2> of the
    // weight mesh (with 2 / nspin), and the bare plasma frequencies (eV).
    double dos_f = 0.0;
    std::array<double, 3> v2{}, plasma{};
    ChiWeightRecord& at(int ik, int j) { return records[static_cast<std::size_t>((j - 1) * nk + ik - 1)]; }
    const ChiWeightRecord& at(int ik, int j) const { return records[static_cast<std::size_t>((j - 1) * nk + ik - 1)]; }
};

struct ChiWeightInput {
    const ChiBands* bands = nullptr;
    const TbIntegration* integration = nullptr;
    const kmesh::QTables* q = nullptr;
    // The operation that carries each weight-mesh point's irreducible point
    // onto it (the convention of IKQW).
    const kmesh::GridIndex* weight_operations = nullptr;
    ChiWindow window;
    double broad = 0.1;  // Ry
    double efermi = 0.0;
};

// TTR_RESWGT: the corner weights of delta(e1 - e2 + omega) over the part of
// the tetrahedron where e1 < EF < e2.
std::array<double, 4> TTR_RESWGT(const std::array<double, 4>& e1, const std::array<double, 4>& e2, double ef,
                                 double omega, double v);

// CHITET for q (units 2 pi / a) and omega (Ry); prints the velocity lines.
ChiWeights CHITET(const ChiWeightInput& in, const Vec3& q, double omega);

}  // namespace devuzu6
