#pragma once
// DPSFILES and DPVFILES: the first-order density and potential of one
// perturbation in the interstitial, as plane-wave components, and their
// files.  The DPSFILE proper holds groups D, T and G after a header with the
// plane-wave vectors and the lattice; its work files hold group D without a
// header.  The DPVFILE holds both potential arrays in one record per
// (channel, spin) and is always written whole.

#include "lrt_chi/response_files.h"

#include <array>
#include <map>
#include <vector>

namespace lrt_chi {

struct PlaneWaveSizes {
    int nplw = -1;     // components 0..nplw; -1: no plane waves
    int nplwmem = -1;  // the arrays' bound
    std::vector<std::array<double, 3>> gplw;  // 0..nplw
    int nspin = 1, norbs = 1;
    double boa = 1.0, coa = 1.0;
    std::array<std::array<double, 3>, 3> b{}, a{};  // reciprocal vectors, primitive translations
    bool spin_average = false;  // "lsd" none, plain LDA
};

// The header both files carry; a read keeps the file's values.
struct PlaneWaveHeader {
    int nplw0 = -1;
    std::vector<std::array<double, 3>> gplw0;
    double boa = 0.0, coa = 0.0;
    std::array<std::array<double, 3>, 3> b{}, a{};
};

class DpsLayout {
public:
    static constexpr int kMainUnit = 34;
    static constexpr int kPlsUnit = 26;  // the PLSFILE
    DpsLayout(PlaneWaveSizes sizes, std::map<int, std::filesystem::path> names);
    // PLSFILES: the polarizability of one vector in the interstitial, group D
    // only; the header (on the PLSFILE's unit only) stores the primitive
    // translations before the reciprocal vectors.  No spin averaging.
    static DpsLayout polarizability(PlaneWaveSizes sizes, std::map<int, std::filesystem::path> names);
    std::string routine() const { return pls_ ? "PLSFILES" : "DPSFILES"; }
    std::filesystem::path name(int unit) const;
    std::string groups(int unit) const { return !pls_ && unit == kMainUnit ? "DTG" : "D"; }
    void allocate();
    void release();
    std::size_t bytes() const;  // what the arrays and the plane-wave lists hold
    void zero(int unit, char part);
    void read(RecordReader& in, int unit, const std::string& wanted);
    void write(RecordWriter& out, int unit);
    bool write_reads_first() const { return !pls_; }  // the polarizability file is written whole

    // Group g at (component 0.., spin, channel).
    cplx& at(char g, int i, int spin, int channel);
    const PlaneWaveHeader& header() const { return header_; }
    // The completed response iterations the main file's closing mark
    // counts (lrt_chi/completion_mark.h).
    std::int32_t& completed() { return completed_; }

private:
    std::size_t index(int i, int spin, int channel) const;
    void average_spins(const std::string& groups);
    bool has_header(int unit) const { return unit == (pls_ ? kPlsUnit : kMainUnit); }
    PlaneWaveSizes s_;
    std::map<int, std::filesystem::path> names_;
    bool pls_ = false;
    std::array<std::vector<cplx>, 3> v_;
    PlaneWaveHeader header_;
    std::int32_t completed_ = 0;
};

class DpvLayout {
public:
    static constexpr int kMainUnit = 37;
    DpvLayout(PlaneWaveSizes sizes, std::filesystem::path name);
    std::string routine() const { return "DPVFILES"; }
    std::filesystem::path name(int) const { return name_; }
    std::string groups(int) const { return "V"; }
    void allocate();
    void release();
    std::size_t bytes() const;  // what the arrays and the plane-wave lists hold
    void zero(int unit, char part);
    void read(RecordReader& in, int unit, const std::string& wanted);
    void write(RecordWriter& out, int unit);
    bool write_reads_first() const { return false; }

    cplx& v(int i, int spin, int channel) { return v_[index(i, spin, channel)]; }
    cplx& w(int i, int spin, int channel) { return w_[index(i, spin, channel)]; }

private:
    std::size_t index(int i, int spin, int channel) const;
    PlaneWaveSizes s_;
    std::filesystem::path name_;
    std::vector<cplx> v_, w_;
};

using DpsFiles = ResponseFileHandler<DpsLayout>;
using PlsFiles = ResponseFileHandler<DpsLayout>;  // with DpsLayout::polarizability
using DpvFiles = ResponseFileHandler<DpvLayout>;

}  // namespace lrt_chi
