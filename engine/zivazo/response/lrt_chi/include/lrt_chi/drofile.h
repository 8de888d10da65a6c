#pragma once
// DROFILES: the first-order density inside the spheres of one perturbation
// and its files: the DROFILE proper (groups D, T and G, the perturbation's
// iteration state in the header, the polarizability values in the last
// record) and the work files of the iteration and of the symmetrisation
// (group D only).

#include "lrt_chi/drofile_header.h"
#include "lrt_chi/response_files.h"

#include <array>
#include <map>
#include <vector>

namespace lrt_chi {

// The run's sphere set-up the arrays and the files are sized by.
struct SphereSizes {
    int natom = 1, nsort = 1, nspin = 1, norbs = 1;
    std::vector<int> sort_of;           // atom -> sort, 1..nsort
    std::vector<int> lmaxv, lmaxb;      // by sort
    std::vector<int> nrad;              // by sort
    std::vector<std::vector<double>> rmesh;  // by sort, points 0..nrad
    int nradmax = 0, lmaxvmem = 0;
    std::vector<std::array<double, 3>> axmag;  // by sort
    bool spin_average = false;          // "lsd" none, plain LDA and two spins
    int plzmax = 0;

    int nlmvmem() const { return (lmaxvmem + 1) * (lmaxvmem + 1); }
    int nlbmat() const;  // the l-blocked length of the largest lmaxb
};

// The l-blocked length of a matrix of l = 0..lmax.
constexpr int lblocked_length(int lmax) { return (lmax + 1) * (2 * lmax + 1) * (2 * lmax + 3) / 3; }

// The header and mesh records the sphere files share: the counts, the
// meshes, the lmax of each sort and q, checked against the run (and q
// against the call's) in that order, before anything is stored; the
// DROFILE adds the axes and the iteration state.
struct SphereHeader {
    std::vector<std::int32_t> nrad0, ilsv0;
    std::vector<std::vector<double>> rmesh0;
    std::vector<std::array<double, 3>> axmag0;  // the DROFILE's axes (with the state)
};
// `q_message`, when not empty, is the stop's short message for another q.
SphereHeader read_sphere_header(RecordReader& in, const SphereSizes& sizes, const std::string& routine,
                                const std::array<double, 3>& q, bool with_state, const std::string& q_message = "");
void write_sphere_header(RecordWriter& out, const SphereSizes& sizes, const std::array<double, 3>& q,
                         const IterationState* state);

class DroLayout {
public:
    static constexpr int kMainUnit = 32;  // the DROFILE proper
    static constexpr int kPlzUnit = 25;   // the PLZFILE
    DroLayout(SphereSizes sizes, std::map<int, std::filesystem::path> names);
    // PLZFILES: the polarizability of the vector q_plz inside the spheres, in
    // the layout of the DROFILE's work files but without the axes and the
    // iteration state in the header, on every unit; a file of another vector
    // is refused.  No spin averaging.
    static DroLayout polarizability(SphereSizes sizes, std::map<int, std::filesystem::path> names,
                                    const std::array<double, 3>& q_plz);

    const SphereSizes& sizes() const { return s_; }
    std::string routine() const { return polarizability_ ? "PLZFILES" : "DROFILES"; }
    std::filesystem::path name(int unit) const;
    std::string groups(int unit) const { return !polarizability_ && unit == kMainUnit ? "DTG" : "D"; }
    void allocate();
    void release();
    void zero(int unit, char part);
    void read(RecordReader& in, int unit, const std::string& wanted);
    void write(RecordWriter& out, int unit);
    // The polarizability file is written whole: a write makes it anew.
    bool write_reads_first() const { return !polarizability_; }

    // Group g ('D', 'T', 'G'): radial function at (point 0.., lm 1.., atom,
    // spin, channel) and l-blocked matrix element (1.., atom, spin, channel).
    cplx& rad(char g, int point, int lm, int atom, int spin, int channel);
    cplx& mat(char g, int element, int atom, int spin, int channel);
    std::vector<cplx>& plz() { return plz_; }
    IterationState& state() { return state_; }
    // The completed response iterations the main file's closing mark
    // counts (lrt_chi/completion_mark.h).
    std::int32_t& completed() { return completed_; }
    std::array<double, 3>& q() { return q_; }
    bool allocated() const { return !rad_[0].empty(); }
    std::size_t bytes() const;  // what the arrays hold
    // The last header read.
    const std::vector<int>& nrad0() const { return nrad0_; }
    const std::vector<std::vector<double>>& rmesh0() const { return rmesh0_; }
    // The magnetisation axes the last DROFILE read was made under.
    const std::vector<std::array<double, 3>>& axmag0() const { return axmag0_; }

private:
    int gi(char g) const { return g == 'D' ? 0 : g == 'T' ? 1 : 2; }
    std::size_t rad_index(int point, int lm, int atom, int spin, int channel) const;
    std::size_t mat_index(int element, int atom, int spin, int channel) const;
    void average_spins(const std::string& groups);

    bool main_file(int unit) const { return !polarizability_ && unit == kMainUnit; }
    SphereSizes s_;
    std::map<int, std::filesystem::path> names_;
    bool polarizability_ = false;
    std::array<std::vector<cplx>, 3> rad_, mat_;
    std::vector<cplx> plz_;
    IterationState state_;
    std::int32_t completed_ = 0;
    std::array<double, 3> q_{};
    std::vector<int> nrad0_;
    std::vector<std::vector<double>> rmesh0_;
    std::vector<std::array<double, 3>> axmag0_;
};

using DroFiles = ResponseFileHandler<DroLayout>;
using PlzFiles = ResponseFileHandler<DroLayout>;  // with DroLayout::polarizability

}  // namespace lrt_chi
