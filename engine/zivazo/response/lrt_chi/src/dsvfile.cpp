/*
 * Keeps complex per-atom data in memory and moves it to and from a record file: radial functions
 * and a matrix for groups D and G, and nhub_ sets of four further matrices. The arrays are sized
 * by the largest dimensions, while a record is only as long as the atom's sort needs. read and
 * write walk atom, channel and spin in the same nesting and must keep the same record order. Both
 * work on storage that allocate has sized beforehand.
 */
#include "lrt_chi/dsvfile.h"

#include <algorithm>

namespace lrt_chi {
namespace {
std::size_t at(int i) { return static_cast<std::size_t>(i); }
std::string where(int a, int ch, int s) {
    return "atom " + std::to_string(a) + ", channel " + std::to_string(ch) + ", spin " + std::to_string(s);
}
}  // namespace

DsvLayout::DsvLayout(SphereSizes sizes, int nhubmax, std::filesystem::path name)
    : s_(std::move(sizes)), nhub_(nhubmax), name_(std::move(name)) {}

// Points count from 0, the other indices from 1; point runs fastest and channel slowest. With
// nradmax = 3 and nlmvmem() = 4, point 2 of lm 3 for the first atom, spin and channel lands at 2 +
// 4 * 2 = 10.
std::size_t DsvLayout::rad_index(int point, int lm, int atom, int spin, int channel) const {
    return at(point) + at(s_.nradmax + 1) * (at(lm - 1) + at(s_.nlmvmem()) *
                                             (at(atom - 1) + at(s_.natom) * (at(spin - 1) + at(s_.nspin) * at(channel - 1))));
}
std::size_t DsvLayout::mat_index(int element, int atom, int spin, int channel) const {
    return at(element - 1) +
           at(s_.nlbmat()) * (at(atom - 1) + at(s_.natom) * (at(spin - 1) + at(s_.nspin) * at(channel - 1)));
}
cplx& DsvLayout::rad(char g, int point, int lm, int atom, int spin, int channel) {
    return rad_[g == 'D' ? 0 : 1][rad_index(point, lm, atom, spin, channel)];
}
cplx& DsvLayout::mat(int element, int atom, int spin, int channel) { return mat_[mat_index(element, atom, spin, channel)]; }
cplx& DsvLayout::hub(int which, int element, int atom, int spin, int channel, int set) {
    // per is the length of one whole set, laid out as mat_ is, so set 2 starts right behind set 1.
    // which picks one of the separate arrays and counts from 1.
    const std::size_t per = at(s_.nlbmat()) * at(s_.natom) * at(s_.nspin) * at(s_.norbs);
    return hub_[at(which - 1)][mat_index(element, atom, spin, channel) + per * at(set - 1)];
}

void DsvLayout::allocate() {
    const std::size_t per = at(s_.natom) * at(s_.nspin) * at(s_.norbs);
    for (auto& r : rad_) r.assign(at(s_.nradmax + 1) * at(s_.nlmvmem()) * per, 0.0);
    mat_.assign(at(s_.nlbmat()) * per, 0.0);
    gmat_ = mat_;
    // A negative nhub_ counts as zero here; converted to size_t unclamped it would ask for a huge
    // array.
    for (auto& h : hub_) h.assign(at(s_.nlbmat()) * per * at(std::max(nhub_, 0)), 0.0);
}
std::size_t DsvLayout::bytes() const {
    std::size_t n = mat_.size() + gmat_.size();
    for (const auto& r : rad_) n += r.size();
    for (const auto& h : hub_) n += h.size();
    return n * sizeof(cplx);
}
void DsvLayout::release() {
    for (auto& r : rad_) r = {};
    mat_ = gmat_ = {};
    for (auto& h : hub_) h = {};
}

void DsvLayout::zero(int, char part) {
    // A blank part clears both groups. The correlated matrices belong to D and are cleared with
    // it.
    if (part == 'D' || part == ' ') {
        std::fill(rad_[0].begin(), rad_[0].end(), 0.0);
        std::fill(mat_.begin(), mat_.end(), 0.0);
        for (auto& h : hub_) std::fill(h.begin(), h.end(), 0.0);
    }
    if (part == 'G' || part == ' ') std::fill(rad_[1].begin(), rad_[1].end(), 0.0);
    // The G matrix records carry only what a read of this call took.
    std::fill(gmat_.begin(), gmat_.end(), 0.0);
}

void DsvLayout::read(RecordReader& in, int, const std::string& wanted) {
    const SphereHeader h = read_sphere_header(in, s_, "DSVFILES", q_, false);
    const bool d = wanted.find('D') != std::string::npos, g = wanted.find('G') != std::string::npos;
    // Without this, G matrices from an earlier read would stay in memory and go out with the next
    // write.
    if (!g) std::fill(gmat_.begin(), gmat_.end(), 0.0);
    std::vector<cplx> buf;
    for (int a = 1; a <= s_.natom; ++a) {
        const int sort = s_.sort_of[at(a - 1)];
        // The record lengths follow the header of the file, not the run. An l cut-off of 2 gives
        // nlm = 9 components of np points.
        const int np = h.nrad0[at(sort - 1)] + 1;
        const int lf = h.ilsv0[at(sort - 1)];
        const int nlm = (lf + 1) * (lf + 1);
        const int lv = s_.lmaxv[at(sort - 1)];
        const int nmat = lblocked_length(s_.lmaxb[at(sort - 1)]);
        for (int ch = 1; ch <= s_.norbs; ++ch)
            for (int sp = 1; sp <= s_.nspin; ++sp) {
                const std::string w = where(a, ch, sp);
                auto radial = [&](char grp, bool take) {
                    const std::string what = std::string(1, grp) + " radial functions of " + w;
                    // An unwanted record still has to be passed over, or the next one would be
                    // read in its place.
                    if (!take) return in.skip(what);
                    buf.resize(at(np) * at(nlm));
                    in.record(std::span(buf), what);
                    // Runs to the larger of the two cut-offs, so components the file lacks are set
                    // to zero instead of keeping old values. With lf = 2 and lv = 3, lm 10 to 16
                    // become zero.
                    for (int lm = 1; lm <= (std::max(lf, lv) + 1) * (std::max(lf, lv) + 1); ++lm)
                        for (int i = 0; i < np; ++i)
                            rad(grp, i, lm, a, sp, ch) = lm <= nlm ? buf[at(i) + at(np) * at(lm - 1)] : cplx(0.0, 0.0);
                };
                // Copies nmat elements to the start of the slot dst points at; nmat comes from the
                // run's lmaxb, as it does in write.
                auto matrix = [&](cplx* dst, const std::string& what, bool take) {
                    if (!take) return in.skip(what);
                    buf.resize(at(nmat));
                    in.record(std::span(buf), what);
                    std::copy(buf.begin(), buf.end(), dst);
                };
                radial('D', d);
                radial('G', g);
                matrix(&mat(1, a, sp, ch), "D matrix (lmaxb) of " + w, d);
                matrix(&gmat_[mat_index(1, a, sp, ch)], "G matrix (lmaxb) of " + w, g);
                for (int set = 1; set <= nhub_; ++set)
                    for (int k = 1; k <= 4; ++k)
                        matrix(&hub(k, 1, a, sp, ch, set), "correlated set " + std::to_string(set) + " matrix " + std::to_string(k) + " of " + w, d);
            }
    }
}

void DsvLayout::write(RecordWriter& out, int) {
    write_sphere_header(out, s_, q_, nullptr);
    std::vector<cplx> buf;
    for (int a = 1; a <= s_.natom; ++a) {
        const int sort = s_.sort_of[at(a - 1)];
        // Lengths come from the run's own sizes here, so a file read with other cut-offs is
        // written back with those of the run.
        const int np = s_.nrad[at(sort - 1)] + 1;
        const int nlm = (s_.lmaxv[at(sort - 1)] + 1) * (s_.lmaxv[at(sort - 1)] + 1);
        const int nmat = lblocked_length(s_.lmaxb[at(sort - 1)]);
        for (int ch = 1; ch <= s_.norbs; ++ch)
            for (int sp = 1; sp <= s_.nspin; ++sp) {
                // The std::string yields just D and G, in the order read expects; looping over the
                // bare literal would also visit its closing null character.
                for (char g : std::string("DG")) {
                    buf.assign(at(np) * at(nlm), 0.0);
                    for (int lm = 1; lm <= nlm; ++lm)
                        for (int i = 0; i < np; ++i) buf[at(i) + at(np) * at(lm - 1)] = rad(g, i, lm, a, sp, ch);
                    out.record(std::span<const cplx>(buf));
                }
                out.record(std::span<const cplx>(&mat(1, a, sp, ch), at(nmat)));
                out.record(std::span<const cplx>(&gmat_[mat_index(1, a, sp, ch)], at(nmat)));
                for (int set = 1; set <= nhub_; ++set)
                    for (int k = 1; k <= 4; ++k) out.record(std::span<const cplx>(&hub(k, 1, a, sp, ch, set), at(nmat)));
            }
    }
}

}  // namespace lrt_chi
