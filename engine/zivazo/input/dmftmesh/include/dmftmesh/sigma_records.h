#pragma once
// The per-point self-energy scratch files: one direct-access file per k- or
// q-point, record 1 the point's three Cartesian coordinates, record n + 2 the
// self-energy matrix over all correlated orbitals at frequency n,
// SIGK(row, column, spin, spin block) with the first index fastest.  Every
// call opens the file, moves one header and at most one matrix, and closes
// it again, so nothing of a point is held in memory between calls.

#include <array>
#include <complex>
#include <span>
#include <string>
#include <vector>

namespace dmftmesh {

using cplx = std::complex<double>;
using Vec3 = std::array<double, 3>;

class SigmaRecords {
public:
    SigmaRecords() = default;
    // names[i] is the file of point first + i; ncorb is the number of
    // correlated orbitals.
    SigmaRecords(std::vector<std::string> names, int first, int ncorb, int nspin, int norbs);

    int ncorb() const { return ncorb_; }
    int nspin() const { return nspin_; }
    int norbs() const { return norbs_; }
    // Elements of one matrix record: ncorb^2 nspin norbs.
    std::size_t matrix_size() const;
    // The record length in bytes: the matrix, or the header when larger.
    std::size_t record_bytes() const;
    int points() const { return static_cast<int>(names_.size()); }
    // The file of a point; a point outside the table stops the run.
    const std::string& name(int point) const;
    // The element of SIGK for orbitals row, column (from 1), spin s and spin block p.
    std::size_t index(int row, int column, int s, int p) const;

    // Mode "W": the header and the matrix of frequency n.
    void write(int point, int n, const Vec3& header, std::span<const cplx> sigk) const;
    // Mode "R": the header, and the matrix of frequency n into sigk.  A record
    // that was never written stops the run naming the file and the record.
    Vec3 read(int point, int n, std::span<cplx> sigk) const;
    // Mode "P": the header only.
    Vec3 read_header(int point) const;
    // Mode "D": the file is removed (nothing happens when there is none).
    void remove(int point) const;

private:
    std::vector<std::string> names_;
    int first_ = 1, ncorb_ = 0, nspin_ = 1, norbs_ = 1;
};

}  // namespace dmftmesh
