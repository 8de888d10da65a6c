#pragma once
// Impurity-solver runs of a correlated shell.  A run takes the spin-orbitals
// its states pointer marks (kstates(j) != 0), numbered 1..m in increasing
// shell position; a run's routine gathers their rows and columns from the
// shell's matrices, works on the m x m blocks and scatters them back.
// Elements that couple an orbital of the run to one outside it, and the
// orbitals of no run, are never touched.

#include "impurity/shell_arrays.h"

#include <span>
#include <vector>

namespace impurity {

class RunOrbitals {
public:
    RunOrbitals() = default;
    // The positions (from 1) with a nonzero pointer.
    explicit RunOrbitals(std::span<const int> kstates);
    int size() const { return static_cast<int>(pos_.size()); }
    bool empty() const { return pos_.empty(); }
    // Shell position of run orbital r (both from 1).
    int position(int r) const { return pos_[static_cast<std::size_t>(r - 1)]; }
    const std::vector<int>& positions() const { return pos_; }

    ShellMatrix gather(const ShellMatrix& shell) const;
    void scatter(const ShellMatrix& run, ShellMatrix& shell) const;
    // Points 0..last of the mesh; the extra slot is left alone (zero in the
    // gathered copy, untouched in the shell's matrix).
    MeshMatrix gather(const MeshMatrix& shell) const;
    void scatter(const MeshMatrix& run, MeshMatrix& shell) const;
    // Poles 1..count of the set (count <= the shell array's pole count); the
    // gathered copy holds `capacity` poles (at least count).
    PoleMatrices gather(const PoleMatrices& shell, int count, int capacity) const;
    void scatter(const PoleMatrices& run, PoleMatrices& shell, int count) const;

private:
    std::vector<int> pos_;
};

}  // namespace impurity
