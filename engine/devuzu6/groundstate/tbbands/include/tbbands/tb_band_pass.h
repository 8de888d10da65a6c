#pragma once
// The tight-binding band pass of the older engine: the Bloch matrices HMAT
// and OMAT of one k-point, the eigenproblem, the band-energy tables of the
// two tetrahedron meshes, and the files the later steps read: the
// eigenvector records of the main mesh and the orbital projections of
// every main-mesh point.
//
// Band state j = nspin (b - 1) + s of band b and spin s; the matrices are
// column-major of order N = n nspin, orbital b of spin s at row
// b + n (s - 1) (from 1).

#include "tbbands/hopping_source.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace engine {
class MemoryBook;
}
namespace potpar {
class RecordFile;
}
namespace lrt_chi {
class RecordWriter;
}

namespace devuzu6 {

inline constexpr int MESH_MAIN = 0;
inline constexpr int MESH_WEIGHT = 1;

struct TbBandSettings {
    int nspin = 1;
    int norbs = 1;
    Vec3 kshift{};                     // added to every mesh point (units 2 pi / a)
    std::vector<Vec3> kmain, kweight;  // irreducible points; kweight empty: the main mesh serves both
    // The eigenvector records (the wave-function file when psi is asked for).
    std::filesystem::path vectors;
    // The projection records; empty when neither fat nor dos is asked for.
    std::filesystem::path projections;
    // The band window of the eigenvector records (0: every band).
    int first = 0, last = 0;
    std::function<void()> check_abort;
    engine::MemoryBook* memory = nullptr;
    // The DMFT schemes keep the Bloch matrices of every point: called with
    // HMAT and OMAT of point ik of a mesh before the eigenproblem.
    std::function<void(int ik, int mesh, const std::vector<cplx>& h, const std::vector<cplx>& o)> store_matrices;
};

class TbBandPass {
public:
    TbBandPass(TbBandSettings s, const TbModel& model);
    ~TbBandPass();
    TbBandPass(const TbBandPass&) = delete;
    TbBandPass& operator=(const TbBandPass&) = delete;

    const TbBandSettings& settings() const { return s_; }
    const TbModel& model() const { return *model_; }
    int n() const { return model_->n(); }
    int order() const { return n() * s_.nspin; }
    int states() const { return order(); }
    int points(int mesh) const;
    int first_band() const { return first_; }
    int last_band() const { return last_; }
    // The k-point ik (from 1) of a mesh with the shift.
    Vec3 kpoint(int ik, int mesh) const;

    // HMAT and OMAT (OMAT holds the eigenvectors after FTB_EIGEN).
    std::vector<cplx> H, O;
    cplx& h(int r, int c) { return H[idx(r, c)]; }
    cplx& o(int r, int c) { return O[idx(r, c)]; }
    std::size_t idx(int r, int c) const {
        return static_cast<std::size_t>(r - 1) + static_cast<std::size_t>(order()) * static_cast<std::size_t>(c - 1);
    }
    // Band energies: energy(j, ik, mesh).
    std::vector<double> emain, eweight;
    double energy(int j, int ik, int mesh) const {
        const auto& e = mesh == MESH_MAIN ? emain : eweight;
        return e[static_cast<std::size_t>(j - 1) + static_cast<std::size_t>(states()) * static_cast<std::size_t>(ik - 1)];
    }

    // FTB_ALLOCATE: the band tables, once.
    void allocate();
    // FTB_OPENSCR: the eigenvector file and the projection file, created
    // empty (a leftover of an earlier pass is replaced).
    void open_files();
    // FTBSTR: HMAT, OMAT of point ik of a mesh from TMAT and SMAT.
    void FTBSTR(int ik, int mesh);
    // FTB_ADDPMAT: PMAT added to HMAT.
    void FTB_ADDPMAT(int ik, int mesh);
    // FTB_EIGEN: the eigenpairs, stored in the tables (and the records of a
    // main-mesh point); a failed solve stops the run naming the point.
    void FTB_EIGEN(int ik, int mesh);
    // FTB_FATWGT: the projections of a main-mesh point; the file is saved
    // after the last one.
    void FTB_FATWGT(int ik, int mesh);
    // Frees HMAT and OMAT and gives their memory back.
    void release_matrices();
    // The calling order of the band task: allocate, files, the weight mesh
    // when it has more points, then every main-mesh point.
    void run();

    // The eigenvector record of (ik, block i, spin j, band b), from 1.
    long long vector_record(int ik, int i, int j, int b) const;
    // Components of record (ik, i, j, b), n values.
    std::vector<cplx> read_vector(int ik, int i, int j, int b) const;
    // The eigenvector records as the wave-function file PSIFILE at `target`:
    // direct access, 16 n bytes a record, numbered as vector_record.
    void save_vectors(const std::string& target) const;
    // TMAT and SMAT as the bond sums take them: block 2 by the row spin.
    const hopping::HoppingArrays& row_tables() const { return rows_; }
    // The projection record layout: (2l + 1)^2 elements, band, spin.
    int projection_values(int l) const { return (2 * l + 1) * (2 * l + 1) * n() * s_.nspin; }

private:
    TbBandSettings s_;
    const TbModel* model_;
    int first_ = 1, last_ = 0;
    // TMAT and SMAT indexed as the bond sums take them (block 2 by the row spin).
    hopping::HoppingArrays rows_;
    std::unique_ptr<potpar::RecordFile> vectors_;
    std::unique_ptr<lrt_chi::RecordWriter> projections_;
    bool booked_ = false;
};

}  // namespace devuzu6
