/*
 * Keeps the sphere parts of response densities in memory, by atom, spin and orbital channel, and
 * defines their order on file. Reading checks the header's counts, bounds and q against the run
 * before it fills an array, then takes the records by atom, channel and spin, radial functions
 * before matrices. Writing follows the same order with the run's own sizes, and a main file ends
 * with the polarizability values and the completion mark. The arrays must be allocated before
 * either direction is used, and both pass through the spin averaging.
 */
#include "lrt_chi/drofile.h"

#include "lrt_chi/completion_mark.h"

#include <algorithm>
#include <cmath>

namespace lrt_chi {

namespace {
std::size_t at(int i) { return static_cast<std::size_t>(i); }
std::string atom_text(int a, int ch, int s) {
    return "atom " + std::to_string(a) + ", channel " + std::to_string(ch) + ", spin " + std::to_string(s);
}
}  // namespace

// The order of the get calls is the file format and must stay in step with write_sphere_header.
// with_state has to tell whether the file was written with an iteration state, because the axes
// and the state lie inside the same header record.
SphereHeader read_sphere_header(RecordReader& in, const SphereSizes& s_, const std::string& routine,
                                const std::array<double, 3>& q, bool with_state, const std::string& q_message) {
    const std::string file = in.path().string();
    const std::string tag = "<" + routine + ">";
    in.begin("header");
    // The declarators are initialized from left to right, so the four reads keep the file's order.
    const int natom = in.get<std::int32_t>(), nsort = in.get<std::int32_t>(), nspin = in.get<std::int32_t>(),
              norbs = in.get<std::int32_t>();
    // A file another run left under the name is refused naming the file and
    // the count, not taken apart by the wrong sizes.
    auto count = [&](int have, int want, const char* what, const char* key) {
        if (have != want)
            engine::stop_in(routine, {"The file " + file + " holds " + std::to_string(have) + " " + what + "; the run has " +
                                          std::to_string(want) + "."},
                            tag + ": # OF " + key + " MISMATCH");
    };
    // These checks come before nsort sizes the vectors below, so a foreign count stops the run
    // instead of setting the length of a read.
    count(natom, s_.natom, "atoms", "ATOMS");
    count(nsort, s_.nsort, "sorts", "SORTS");
    count(nspin, s_.nspin, "spins", "SPINS");
    count(norbs, s_.norbs, "orbital channels", "NORBS");
    SphereHeader h;
    h.nrad0.resize(at(nsort));
    h.ilsv0.resize(at(nsort));
    in.get(std::span(h.nrad0));
    in.get(std::span(h.ilsv0));
    for (int s = 0; s < nsort; ++s) {
        const std::string sort = "The file " + file + ", sort " + std::to_string(s + 1) + ": ";
        // The file may hold fewer points than the run's bound, but not more, since the values go
        // into arrays of that bound. A negative number is refused because the last point plus one
        // becomes a length.
        if (h.nrad0[at(s)] > s_.nradmax || h.nrad0[at(s)] < 0)
            engine::stop_in(routine, {sort + "last radial point " + std::to_string(h.nrad0[at(s)]) + ", the run's bound is " +
                                      std::to_string(s_.nradmax) + "."},
                            tag + ":: NRAD0>NRADMAX");
        if (h.ilsv0[at(s)] > s_.lmaxvmem || h.ilsv0[at(s)] < 0)
            engine::stop_in(routine, {sort + "lmax " + std::to_string(h.ilsv0[at(s)]) + ", the run's bound is " +
                                      std::to_string(s_.lmaxvmem) + "."},
                            tag + ":: ILSV0>LMAXV  ");
    }
    std::array<double, 3> q0{};
    in.get(std::span<double>(q0));
    // The comparison is written in the negative so that a NaN in either q stops the run too; a
    // plain "greater than" would let it pass.
    for (int x = 0; x < 3; ++x)
        if (!(std::fabs(q0[at(x)] - q[at(x)]) <= 1e-10))
            engine::stop_in(routine, {"The file " + file + " was written for another q: its field \"q\" differs from the run's."},
                            q_message.empty() ? std::string(" ") : q_message);
    // Only the axes are kept. The values read and dropped after them must match what the writer
    // puts out for the state in number, order and width.
    if (with_state) {
        h.axmag0.assign(at(nsort), {});
        for (auto& v : h.axmag0) in.get(std::span<double>(v));
        // The iteration state is read by the storage checks of a restart.
        in.get<std::int32_t>();
        in.get<double>();
        for (int k = 0; k < 3; ++k) in.get<std::int32_t>();
        for (int k = 0; k < 6; ++k) in.get<double>();
        for (int k = 0; k < 4; ++k) in.get<cplx>();
    }
    in.end();
    h.rmesh0.assign(at(nsort), {});
    in.begin("mesh");
    for (int s = 0; s < nsort; ++s) {
        // Radial points count from 0, so a last point of nrad0 means nrad0 + 1 mesh values.
        h.rmesh0[at(s)].resize(at(h.nrad0[at(s)] + 1));
        in.get(std::span(h.rmesh0[at(s)]));
    }
    in.end();
    return h;
}

// A null state leaves out the axes as well as the iteration state; such a file must be read with
// with_state false.
void write_sphere_header(RecordWriter& out, const SphereSizes& s_, const std::array<double, 3>& q,
                         const IterationState* state) {
    out.begin();
    out.put<std::int32_t>(s_.natom);
    out.put<std::int32_t>(s_.nsort);
    out.put<std::int32_t>(s_.nspin);
    out.put<std::int32_t>(s_.norbs);
    // The two size lists are written whole, while the reader takes nsort entries of each: both
    // must have exactly that length.
    for (int v : s_.nrad) out.put<std::int32_t>(v);
    for (int v : s_.lmaxv) out.put<std::int32_t>(v);
    for (double v : q) out.put(v);
    if (state) {
        for (const auto& a : s_.axmag)
            for (double v : a) out.put(v);
        out.put(state->task);
        out.put(state->r1);
        out.put(state->i1);
        out.put(state->i2);
        out.put(state->i3);
        for (double v : state->r) out.put(v);
        for (const cplx& v : state->err) out.put(v);
    }
    out.end();
    out.begin();
    for (int s = 0; s < s_.nsort; ++s) out.put(std::span<const double>(s_.rmesh[at(s)].data(), at(s_.nrad[at(s)] + 1)));
    out.end();
}

// The largest matrix length among the sorts, used as the common stride of the matrix arrays; 0
// when there are no sorts.
int SphereSizes::nlbmat() const {
    int m = 0;
    for (int l : lmaxb) m = std::max(m, lblocked_length(l));
    return m;
}

DroLayout::DroLayout(SphereSizes sizes, std::map<int, std::filesystem::path> names)
    : s_(std::move(sizes)), names_(std::move(names)) {}

// A layout for polarizability files: its spins are never averaged, its header carries no axes or
// state, and the given q is the one a file must match. The flag in sizes is cleared before sizes
// is moved into the layout.
DroLayout DroLayout::polarizability(SphereSizes sizes, std::map<int, std::filesystem::path> names,
                                    const std::array<double, 3>& q_plz) {
    sizes.spin_average = false;
    DroLayout d(std::move(sizes), std::move(names));
    d.polarizability_ = true;
    d.q_ = q_plz;
    return d;
}

// An empty name stops the run just as an unknown unit does.
std::filesystem::path DroLayout::name(int unit) const {
    const auto it = names_.find(unit);
    if (it == names_.end() || it->second.empty())
        engine::stop_in(routine(), {"No file name for unit " + std::to_string(unit) + "."});
    return it->second;
}

// Each atom gets room for the largest sort, so one stride serves all atoms. Since assign
// overwrites old contents, a repeated call also clears the arrays.
void DroLayout::allocate() {
    const std::size_t per = at(s_.natom) * at(s_.nspin) * at(s_.norbs);
    for (auto& r : rad_) r.assign(at(s_.nradmax + 1) * at(s_.nlmvmem()) * per, 0.0);
    for (auto& m : mat_) m.assign(at(s_.nlbmat()) * per, 0.0);
    plz_.assign(at(s_.plzmax), 0.0);
}

std::size_t DroLayout::bytes() const {
    std::size_t n = plz_.size();
    for (const auto& r : rad_) n += r.size();
    for (const auto& m : mat_) n += m.size();
    return n * sizeof(cplx);
}

void DroLayout::release() {
    for (auto& r : rad_) r = {};
    for (auto& m : mat_) m = {};
    plz_ = {};
}

// The point runs fastest and counts from 0; the other indices count from 1, the channel slowest.
// With nradmax = 2 and nlmvmem = 4, point 1, lm 2, atom 2, spin 1, channel 1 gives 1 + 3·(1 + 4·1)
// = 16. Nothing here checks the ranges.
std::size_t DroLayout::rad_index(int point, int lm, int atom, int spin, int channel) const {
    return at(point) + at(s_.nradmax + 1) * (at(lm - 1) + at(s_.nlmvmem()) *
                                             (at(atom - 1) + at(s_.natom) * (at(spin - 1) + at(s_.nspin) * at(channel - 1))));
}
// The same nesting as rad_index, with an element counted from 1 in place of point and lm.
std::size_t DroLayout::mat_index(int element, int atom, int spin, int channel) const {
    return at(element - 1) +
           at(s_.nlbmat()) * (at(atom - 1) + at(s_.natom) * (at(spin - 1) + at(s_.nspin) * at(channel - 1)));
}
cplx& DroLayout::rad(char g, int point, int lm, int atom, int spin, int channel) {
    return rad_[at(gi(g))][rad_index(point, lm, atom, spin, channel)];
}
cplx& DroLayout::mat(char g, int element, int atom, int spin, int channel) {
    return mat_[at(gi(g))][mat_index(element, atom, spin, channel)];
}

// Clears only the groups that belong to the unit, but resets the errors and the polarizability
// values for any unit. The errors get a large number, so a cleared density does not carry an error
// of zero.
void DroLayout::zero(int unit, char) {
    for (char g : groups(unit)) {
        std::fill(rad_[at(gi(g))].begin(), rad_[at(gi(g))].end(), 0.0);
        std::fill(mat_[at(gi(g))].begin(), mat_[at(gi(g))].end(), 0.0);
    }
    state_.err.fill(cplx(100000.0, 100000.0));
    std::fill(plz_.begin(), plz_.end(), 0.0);
}

// Replaces the two diagonal components by their mean and clears the off-diagonal ones, in place: 3
// and 1 become 2 and 2. Does nothing for one spin or when averaging is off.
void DroLayout::average_spins(const std::string& groups) {
    if (!s_.spin_average || s_.nspin == 1) return;
    const int ns = s_.nspin, no = s_.norbs;
    for (char g : groups)
        for (int a = 1; a <= s_.natom; ++a) {
            const int sort = s_.sort_of[at(a - 1)];
            auto average = [&](cplx& x11, cplx& xs1, cplx& x1o, cplx& xso) {
                const cplx v = (x11 + xs1) / 2.0;
                // The order matters: with one orbital channel, x1o and xso refer to the same
                // elements as x11 and xs1. The mean is taken before the zeros are set and stored
                // after them, otherwise it would be lost.
                x1o = 0.0;
                xso = 0.0;
                x11 = v;
                xs1 = v;
            };
            const int nlm = (s_.lmaxv[at(sort - 1)] + 1) * (s_.lmaxv[at(sort - 1)] + 1);
            for (int lm = 1; lm <= nlm; ++lm)
                for (int i = 0; i <= s_.nrad[at(sort - 1)]; ++i)
                    average(rad(g, i, lm, a, 1, 1), rad(g, i, lm, a, ns, 1), rad(g, i, lm, a, 1, no),
                            rad(g, i, lm, a, ns, no));
            for (int e = 1; e <= lblocked_length(s_.lmaxb[at(sort - 1)]); ++e)
                average(mat(g, e, a, 1, 1), mat(g, e, a, ns, 1), mat(g, e, a, 1, no), mat(g, e, a, ns, no));
        }
}

// Fills only the groups named in wanted; the arrays of the others keep their contents. The records
// carry no group label that is looked at here, so the loops must visit them in exactly the order
// in which write puts them out.
void DroLayout::read(RecordReader& in, int unit, const std::string& wanted) {
    const bool main = main_file(unit);
    const std::string file = in.path().string();
    const SphereHeader h =
        read_sphere_header(in, s_, routine(), q_, !polarizability_, polarizability_ ? "<PLZFILES>: PERTURBATION VECTOR MISMATCHES" : "");
    const std::vector<std::int32_t>& nrad0 = h.nrad0;
    const std::vector<std::int32_t>& ilsv0 = h.ilsv0;
    nrad0_.assign(nrad0.begin(), nrad0.end());
    rmesh0_ = h.rmesh0;
    axmag0_ = h.axmag0;

    const std::string order = main ? "DTG" : "D";
    std::vector<cplx> buf;
    for (int a = 1; a <= s_.natom; ++a) {
        const int sort = s_.sort_of[at(a - 1)];
        // The numbers of points and moments come from the file, so a density made with smaller
        // spheres' settings can be read; the matrix length comes from the run.
        const int np = nrad0[at(sort - 1)] + 1;
        const int lf = ilsv0[at(sort - 1)];
        const int nlm = (lf + 1) * (lf + 1);
        const int nmat = lblocked_length(s_.lmaxb[at(sort - 1)]);
        for (int ch = 1; ch <= s_.norbs; ++ch)
            for (int sp = 1; sp <= s_.nspin; ++sp) {
                const std::string where = atom_text(a, ch, sp);
                for (char g : order) {
                    const std::string what = std::string(1, g) + " radial functions of " + where;
                    // An unwanted record must still be passed over, or the next read would take it
                    // for its own.
                    if (wanted.find(g) == std::string::npos) {
                        in.skip(what);
                        continue;
                    }
                    buf.resize(at(np) * at(nlm));
                    in.record(std::span(buf), what);
                    for (int lm = 1; lm <= nlm; ++lm)
                        for (int i = 0; i < np; ++i) rad(g, i, lm, a, sp, ch) = buf[at(i) + at(np) * at(lm - 1)];
                    // Moments the file does not hold are zero.
                    const int lv = s_.lmaxv[at(sort - 1)];
                    // With lmax 2 in the file and 3 in the run, moments 10 to 16 are cleared. If
                    // the file's lmax is as large as the run's, the loop is empty.
                    for (int lm = nlm + 1; lm <= (lv + 1) * (lv + 1); ++lm)
                        for (int i = 0; i < np; ++i) rad(g, i, lm, a, sp, ch) = 0.0;
                }
                for (char g : order) {
                    // The matrix record is sized by the run's lmaxb: one of
                    // another size stops the read.
                    const std::string what = std::string(1, g) + " matrix (lmaxb) of " + where;
                    if (wanted.find(g) == std::string::npos) {
                        in.skip(what);
                        continue;
                    }
                    buf.resize(at(nmat));
                    in.record(std::span(buf), what);
                    for (int e = 1; e <= nmat; ++e) mat(g, e, a, sp, ch) = buf[at(e - 1)];
                }
            }
    }
    // These values follow all atoms' records and are taken only when wanted is exactly "DTG"; the
    // same letters in another order leave them unread. The array must already have its room, and a
    // file with fewer values leaves the rest of it as it was.
    if (main && wanted == "DTG") {
        in.begin("polarizability values");
        const int nplz = in.get<std::int32_t>();
        if (nplz < 0 || nplz > static_cast<int>(plz_.size()))
            engine::stop_in("DROFILES", {"The file " + file + " holds " + std::to_string(nplz) +
                                             " polarizability values; the run has room for " + std::to_string(plz_.size()) + "."});
        in.get(std::span(plz_).subspan(0, at(nplz)));
        in.end();
    }
    // D and T are averaged if they were read, G at every read of a main file. Averaging values
    // that are already equal does not change them, so a repeat does no harm.
    std::string averaged;
    for (char g : std::string("DT"))
        if (wanted.find(g) != std::string::npos) averaged += g;
    if (main) averaged += 'G';
    average_spins(averaged);
}

// The averaging works on the arrays themselves, so after a write the memory holds the averaged
// densities as well.
void DroLayout::write(RecordWriter& out, int unit) {
    const bool main = main_file(unit);
    average_spins(groups(unit));
    write_sphere_header(out, s_, q_, polarizability_ ? nullptr : &state_);
    std::vector<cplx> buf;
    for (int a = 1; a <= s_.natom; ++a) {
        const int sort = s_.sort_of[at(a - 1)];
        // Records are packed to the sort's own sizes, while the arrays use the common largest
        // strides; hence the copy through buf.
        const int np = s_.nrad[at(sort - 1)] + 1;
        const int nlm = (s_.lmaxv[at(sort - 1)] + 1) * (s_.lmaxv[at(sort - 1)] + 1);
        const int nmat = lblocked_length(s_.lmaxb[at(sort - 1)]);
        for (int ch = 1; ch <= s_.norbs; ++ch)
            for (int sp = 1; sp <= s_.nspin; ++sp) {
                for (char g : groups(unit)) {
                    buf.assign(at(np) * at(nlm), 0.0);
                    for (int lm = 1; lm <= nlm; ++lm)
                        for (int i = 0; i < np; ++i) buf[at(i) + at(np) * at(lm - 1)] = rad(g, i, lm, a, sp, ch);
                    out.record(std::span<const cplx>(buf));
                }
                for (char g : groups(unit)) {
                    buf.assign(at(nmat), 0.0);
                    for (int e = 1; e <= nmat; ++e) buf[at(e - 1)] = mat(g, e, a, sp, ch);
                    out.record(std::span<const cplx>(buf));
                }
            }
    }
    // The whole array is written behind its length, so a later full read needs at least as much
    // room. The completion mark comes last, after all the densities it vouches for.
    if (main) {
        out.begin();
        out.put<std::int32_t>(static_cast<std::int32_t>(plz_.size()));
        out.put(std::span<const cplx>(plz_));
        out.end();
        write_completion_mark(out, completed_);
    }
}

}  // namespace lrt_chi
