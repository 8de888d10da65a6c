#pragma once
// DSVFILES: the first-order potential inside the spheres of one
// perturbation and its file: group D (radial functions, the matrices of the
// Hubbard potential's response and the correlated matrix sets), group G
// (radial functions and matrix records that are carried through rewrites
// but never reach the run's arrays).  No spin averaging.

#include "lrt_chi/drofile.h"

namespace lrt_chi {

class DsvLayout {
public:
    static constexpr int kMainUnit = 36;
    DsvLayout(SphereSizes sizes, int nhubmax, std::filesystem::path name);

    std::string routine() const { return "DSVFILES"; }
    std::filesystem::path name(int) const { return name_; }
    std::string groups(int) const { return "DG"; }
    void allocate();
    void release();
    bool allocated() const { return !rad_[0].empty(); }
    std::size_t bytes() const;  // what the arrays hold
    // Part 'D' clears group D, 'G' group G, ' ' both, anything else nothing.
    void zero(int unit, char part);
    void read(RecordReader& in, int unit, const std::string& wanted);
    void write(RecordWriter& out, int unit);
    bool write_reads_first() const { return true; }

    cplx& rad(char g, int point, int lm, int atom, int spin, int channel);
    cplx& mat(int element, int atom, int spin, int channel);
    // Correlated set `set` (1..nhubmax), matrix `which` (1..4).
    cplx& hub(int which, int element, int atom, int spin, int channel, int set);
    std::array<double, 3>& q() { return q_; }

private:
    std::size_t rad_index(int point, int lm, int atom, int spin, int channel) const;
    std::size_t mat_index(int element, int atom, int spin, int channel) const;
    SphereSizes s_;
    int nhub_;
    std::filesystem::path name_;
    std::array<std::vector<cplx>, 2> rad_;
    std::vector<cplx> mat_, gmat_;
    std::array<std::vector<cplx>, 4> hub_;
    std::array<double, 3> q_{};
};

using DsvFiles = ResponseFileHandler<DsvLayout>;

}  // namespace lrt_chi
