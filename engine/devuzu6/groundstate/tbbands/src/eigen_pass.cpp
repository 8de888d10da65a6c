/*
 * Solves the eigenproblem at each k-point and distributes the results to the energy tables, the
 * eigenvector records and the projection records. run shows the order the steps depend on: tables
 * and files first, then for each point the matrices, the optional hook, the solve and, on the main
 * mesh, the projections. H and O are shared by all these steps: FTB_EIGEN replaces the overlap in
 * O by the eigenvectors, which FTB_FATWGT then reads.
 */
#include "engine/run_stop.h"
#include "lrt_chi/record_stream.h"
#include "numlib/eigen_herm.h"
#include "potpar/record_file.h"
#include "tbbands/tb_band_pass.h"

#include <string>

namespace devuzu6 {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

}  // namespace

void TbBandPass::allocate() {
    const std::size_t ns = at(states());
    // Tables that already hold values are kept, so a repeated call does not clear solved energies.
    if (emain.empty()) emain.assign(ns * at(points(MESH_MAIN)), 0.0);
    if (eweight.empty()) eweight.assign(ns * at(points(MESH_WEIGHT)), 0.0);
}

long long TbBandPass::vector_record(int ik, int i, int j, int b) const {
    const long long nb = last_ - first_ + 1;
    const int sc = s_.norbs == 1 ? j : i;
    // Band runs fastest, then spin j, then block i, then the point. With 2 points, norbs = nspin =
    // 2 and a window 1..2, record (2, 2, 2, 2) is (1 + 2) * 2 * 2 + 2 + 2 = 16, exactly the record
    // count open_files reserves. With one block the factor norbs - 1 removes the sc term, as j
    // alone tells the spin.
    return ((s_.norbs - 1) * (sc - 1) + static_cast<long long>(ik - 1) * s_.norbs) * nb * s_.nspin + nb * (j - 1) +
           (b - first_ + 1);
}

void TbBandPass::open_files() {
    if (s_.check_abort) s_.check_abort();
    const long long records = static_cast<long long>(points(MESH_MAIN)) * s_.norbs * s_.nspin * (last_ - first_ + 1);
    // A file of the same name from an earlier pass is removed first.
    vectors_.reset();
    vectors_ = std::make_unique<potpar::RecordFile>(s_.vectors.string(), 16LL * n(), records);
    projections_.reset();
    if (!s_.projections.empty()) projections_ = std::make_unique<lrt_chi::RecordWriter>();
}

void TbBandPass::FTB_EIGEN(int ik, int mesh) {
    if (s_.check_abort) s_.check_abort();
    const int N = order();
    std::vector<double> e(at(N));
    // The solver works on copies, so H still holds the Hamiltonian afterwards; v goes in as the
    // overlap and comes out as the eigenvectors.
    std::vector<cplx> h = H, v = O;
    int fallbk = 0;
    if (numlib::LIB_EIGEN1C(N, h, v, e, s_.nspin, s_.norbs, 1, fallbk, 1, 1e-7, s_.memory) != numlib::kEigOk)
        engine::stop_in("FTB_EIGEN", {"The eigenproblem of the tight-binding Bloch matrices has no solution at",
                                      "k-point " + std::to_string(ik) + " of the " +
                                          (mesh == MESH_MAIN ? "tetrahedron mesh." : "tetrahedron mesh for weights.")});
    // The solver leaves block b's k-th vector in column (b - 1) m + k; state
    // (k - 1) nblocks + b takes it, as the eigenvalues come.
    const int nblocks = s_.nspin - s_.norbs + 1;
    const int m = N / nblocks;
    for (int b = 0; b < nblocks; ++b)
        for (int k = 0; k < m; ++k) {
            // Counting from 0, with N = 4 and two blocks (m = 2), column 2, the first vector of
            // block 1, moves to column 1, so spins alternate within each band.
            const std::size_t from = at(N) * at(b * m + k), to = at(N) * at(k * nblocks + b);
            for (int r = 0; r < N; ++r) O[to + at(r)] = v[from + at(r)];
        }
    const std::size_t ns = at(states());
    auto store = [&](std::vector<double>& table) {
        for (int j = 0; j < N; ++j) table[at(j) + ns * at(ik - 1)] = e[at(j)];
    };
    if (mesh == MESH_MAIN) {
        store(emain);
        // Without a weight mesh run skips the weight loop, since both point counts agree; this
        // copy is what fills eweight.
        if (s_.kweight.empty()) store(eweight);
        const int nn = n();
        std::vector<cplx> record(at(nn));
        for (int i = 1; i <= s_.norbs; ++i)
            for (int j = 1; j <= s_.nspin; ++j)
                for (int b = first_; b <= last_; ++b) {
                    // With one block a state lives in the rows of its own spin j; with two coupled
                    // blocks i selects which spin component of the vector is recorded.
                    const int sc = s_.norbs == 1 ? j : i;
                    const std::size_t col = at(N) * at((b - 1) * s_.nspin + j - 1);
                    for (int r = 0; r < nn; ++r) record[at(r)] = O[col + at(nn * (sc - 1) + r)];
                    vectors_->write(vector_record(ik, i, j, b), record);
                }
    } else {
        store(eweight);
        // Weight-mesh points need no records or projections, so their matrices can go at once;
        // main-mesh points keep O for FTB_FATWGT.
        release_matrices();
    }
}

void TbBandPass::save_vectors(const std::string& target) const {
    if (s_.check_abort) s_.check_abort();
    vectors_->save_as(target);
}

std::vector<cplx> TbBandPass::read_vector(int ik, int i, int j, int b) const {
    std::vector<cplx> record(at(n()));
    vectors_->read(vector_record(ik, i, j, b), record);
    return record;
}

void TbBandPass::FTB_FATWGT(int ik, int mesh) {
    if (s_.check_abort) s_.check_abort();
    if (!projections_ || mesh == MESH_WEIGHT) return;
    const TbModel& md = *model_;
    const int N = order(), nb = n();
    for (int i = 1; i <= s_.norbs; ++i)
        for (int a = 1; a <= md.basis.natom; ++a) {
            const int lmax = md.basis.lmax[at(a - 1)];
            for (int l = 0; l <= lmax; ++l) {
                if (!md.basis.in_basis(l, a)) continue;
                const int d = 2 * l + 1;
                // Bands start at 1 here, whatever first_ is; those above last_ keep their zeros,
                // so the record length does not depend on the window.
                std::vector<cplx> w(at(projection_values(l)));
                for (int s = 1; s <= s_.nspin; ++s)
                    for (int b = 1; b <= last_; ++b) {
                        const int sc = s_.norbs == 1 ? s : i;
                        const std::size_t col = at(N) * at((b - 1) * s_.nspin + s - 1);
                        std::vector<cplx> c(at(d));
                        for (int m = -l; m <= l; ++m) {
                            const int row = md.basis.index(a, l, m, sc);
                            if (row >= 0) c[at(m + l)] = O[col + at(row)];
                        }
                        // Each band and spin owns a d by d block: for l = 1 and nb = 4, band 2 of
                        // spin 2 starts at 9 * (1 + 4) = 45.
                        const std::size_t base = at(d * d) * (at(b - 1) + at(nb) * at(s - 1));
                        for (int m2 = 0; m2 < d; ++m2)
                            for (int m1 = 0; m1 < d; ++m1) w[base + at(m1 + d * m2)] = std::conj(c[at(m1)]) * c[at(m2)];
                    }
                projections_->record(std::span<const cplx>(w));
            }
        }
    // Saving hangs on the last point's number, so the points must come in ascending order; after
    // the reset further calls return early.
    if (ik == points(MESH_MAIN)) {
        projections_->save(s_.projections);
        projections_.reset();
    }
}

void TbBandPass::run() {
    allocate();
    open_files();
    if (points(MESH_WEIGHT) > points(MESH_MAIN))
        for (int ik = 1; ik <= points(MESH_WEIGHT); ++ik) {
            FTBSTR(ik, MESH_WEIGHT);
            FTB_ADDPMAT(ik, MESH_WEIGHT);
            // The hook has to run before FTB_EIGEN, which overwrites O and on this mesh frees both
            // matrices.
            if (s_.store_matrices) s_.store_matrices(ik, MESH_WEIGHT, H, O);
            FTB_EIGEN(ik, MESH_WEIGHT);
        }
    for (int ik = 1; ik <= points(MESH_MAIN); ++ik) {
        FTBSTR(ik, MESH_MAIN);
        FTB_ADDPMAT(ik, MESH_MAIN);
        if (s_.store_matrices) s_.store_matrices(ik, MESH_MAIN, H, O);
        FTB_EIGEN(ik, MESH_MAIN);
        FTB_FATWGT(ik, MESH_MAIN);
        release_matrices();
    }
}

}  // namespace devuzu6
