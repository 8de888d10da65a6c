/*
 * Holds complex plane-wave components by spin and channel and moves them to and from record files.
 * DpsLayout keeps three groups spread over several units, some with a header, and can average the
 * spins; DpvLayout keeps two arrays side by side in one file. A header read is checked against the
 * allocated bound before its count sizes anything, and components the file lacks are zeroed up to
 * the run's count. allocate comes before any access to the components.
 */
#include "lrt_chi/interstitial_files.h"

#include "lrt_chi/completion_mark.h"

#include <algorithm>

namespace lrt_chi {
namespace {

std::size_t uz(int i) { return static_cast<std::size_t>(i); }

// translations_first: the polarizability file's order of the two lattice
// matrices.
void write_header(RecordWriter& out, const PlaneWaveSizes& s, bool translations_first = false) {
    out.begin();
    out.put<std::int32_t>(s.nplw);
    // Plane waves count from 0, so nplw + 1 vectors follow the count, and none when it is -1.
    for (int i = 0; i <= s.nplw; ++i) out.put(std::span<const double>(s.gplw[uz(i)]));
    out.put(s.boa);
    out.put(s.coa);
    // Reader and writer must be given the same flag: the two matrices take the same room, so a
    // mismatch would swap them without any read failing.
    const auto& first = translations_first ? s.a : s.b;
    const auto& second = translations_first ? s.b : s.a;
    for (const auto& v : first) out.put(std::span<const double>(v));
    for (const auto& v : second) out.put(std::span<const double>(v));
    out.end();
}

// The header of a file, its count checked against the arrays' bound before
// anything is stored.
PlaneWaveHeader read_header(RecordReader& in, const PlaneWaveSizes& s, const std::string& routine,
                            bool translations_first = false) {
    PlaneWaveHeader h;
    in.begin("header");
    h.nplw0 = in.get<std::int32_t>();
    // A count of -1 is a valid empty set: the resize makes no vectors and the loops from 0 do not
    // run. Anything lower would turn into a huge size, since -2 + 1 is negative.
    if (h.nplw0 > s.nplwmem || h.nplw0 < -1)
        engine::stop_in(routine, {"The file " + in.path().string() + " holds plane waves 0.." + std::to_string(h.nplw0) +
                                  "; the run's bound is " + std::to_string(s.nplwmem) + "."},
                        "<" + routine + ">: NPLW0>NPLWMEM");
    h.gplw0.resize(uz(h.nplw0 + 1));
    for (auto& g : h.gplw0) in.get(std::span<double>(g));
    h.boa = in.get<double>();
    h.coa = in.get<double>();
    auto& first = translations_first ? h.a : h.b;
    auto& second = translations_first ? h.b : h.a;
    for (auto& v : first) in.get(std::span<double>(v));
    for (auto& v : second) in.get(std::span<double>(v));
    in.end();
    return h;
}

std::string where(int ch, int sp) { return "channel " + std::to_string(ch) + ", spin " + std::to_string(sp); }

}  // namespace

DpsLayout::DpsLayout(PlaneWaveSizes sizes, std::map<int, std::filesystem::path> names)
    : s_(std::move(sizes)), names_(std::move(names)) {}

DpsLayout DpsLayout::polarizability(PlaneWaveSizes sizes, std::map<int, std::filesystem::path> names) {
    // Spin averaging is switched off before the sizes are stored. The flag pls_ then selects the
    // other matrix order in the header and keeps write from adding a completion mark.
    sizes.spin_average = false;
    DpsLayout d(std::move(sizes), std::move(names));
    d.pls_ = true;
    return d;
}

std::filesystem::path DpsLayout::name(int unit) const {
    const auto it = names_.find(unit);
    // An empty name is treated like a unit that was never given one.
    if (it == names_.end() || it->second.empty())
        engine::stop_in(routine(), {"No file name for unit " + std::to_string(unit) + "."});
    return it->second;
}

std::size_t DpsLayout::index(int i, int spin, int channel) const {
    // The stride is the bound nplwmem + 1, not the current count. With nplwmem = 9 and nspin = 2,
    // component 3 of spin 2 in channel 2 is at 3 + 10 * (1 + 2) = 33.
    return uz(i) + uz(s_.nplwmem + 1) * (uz(spin - 1) + uz(s_.nspin) * uz(channel - 1));
}
cplx& DpsLayout::at(char g, int i, int spin, int channel) {
    // Letters other than D and T all lead to the third array.
    return v_[g == 'D' ? 0 : g == 'T' ? 1 : 2][index(i, spin, channel)];
}

void DpsLayout::allocate() {
    for (auto& v : v_) v.assign(uz(s_.nplwmem + 1) * uz(s_.nspin) * uz(s_.norbs), 0.0);
}
std::size_t DpsLayout::bytes() const {
    std::size_t n = 0;
    for (const auto& v : v_) n += v.size();
    return n * sizeof(cplx) + sizeof(std::array<double, 3>) * (s_.gplw.size() + header_.gplw0.size());
}
void DpsLayout::release() {
    for (auto& v : v_) v = {};
}

void DpsLayout::zero(int unit, char) {
    // Only the groups that belong to this unit are cleared, and only up to the run's count; the
    // other groups keep their values.
    for (char g : groups(unit))
        for (int ch = 1; ch <= s_.norbs; ++ch)
            for (int sp = 1; sp <= s_.nspin; ++sp)
                for (int i = 0; i <= s_.nplw; ++i) at(g, i, sp, ch) = 0.0;
}

void DpsLayout::average_spins(const std::string& groups) {
    // With a single spin there is nothing to average, so the last channel is left as it is too.
    if (!s_.spin_average || s_.nspin == 1 || s_.nplw < 0) return;
    for (char g : groups)
        for (int i = 0; i <= s_.nplw; ++i) {
            const cplx m = (at(g, i, 1, 1) + at(g, i, s_.nspin, 1)) / 2.0;
            // The last channel must be cleared before the mean is stored: with norbs = 1 it is
            // also the first channel, and the reverse order would wipe the result. Values 3 and 1
            // for the two spins both become 2. Running this twice changes nothing more.
            at(g, i, 1, s_.norbs) = 0.0;
            at(g, i, s_.nspin, s_.norbs) = 0.0;
            at(g, i, 1, 1) = m;
            at(g, i, s_.nspin, 1) = m;
        }
}

void DpsLayout::read(RecordReader& in, int unit, const std::string& wanted) {
    // A unit without a header is taken to hold exactly the run's number of components.
    int n0 = s_.nplw;
    if (has_header(unit)) {
        header_ = read_header(in, s_, routine(), pls_);
        n0 = header_.nplw0;
    }
    std::vector<cplx> buf(uz(n0 + 1));
    const std::string order = groups(unit);
    std::string read_now;
    for (int ch = 1; ch <= s_.norbs; ++ch)
        for (int sp = 1; sp <= s_.nspin; ++sp)
            for (char g : order) {
                const std::string what = std::string(1, g) + " components of " + where(ch, sp);
                if (wanted.find(g) == std::string::npos) {
                    in.skip(what);
                    continue;
                }
                in.record(std::span(buf), what);
                // n0 may exceed s_.nplw; the extra components still fit, because read_header held
                // n0 to nplwmem.
                for (int i = 0; i <= n0; ++i) at(g, i, sp, ch) = buf[uz(i)];
                // With 0..5 in the file and 0..8 in the run, components 6 to 8 are zeroed here.
                for (int i = n0 + 1; i <= s_.nplw; ++i) at(g, i, sp, ch) = 0.0;
                if (read_now.find(g) == std::string::npos) read_now += g;
            }
    // Only groups taken in this call are averaged, so one that was skipped is not altered by it.
    average_spins(read_now);
}

void DpsLayout::write(RecordWriter& out, int unit) {
    if (has_header(unit)) write_header(out, s_, pls_);
    // This changes the arrays in memory, not just the records that go out.
    average_spins(groups(unit));
    std::vector<cplx> buf(uz(s_.nplw + 1));
    for (int ch = 1; ch <= s_.norbs; ++ch)
        for (int sp = 1; sp <= s_.nspin; ++sp)
            for (char g : groups(unit)) {
                for (int i = 0; i <= s_.nplw; ++i) buf[uz(i)] = at(g, i, sp, ch);
                out.record(std::span<const cplx>(buf));
            }
    // The mark goes behind the last data record, and only in the main unit.
    if (!pls_ && unit == kMainUnit) write_completion_mark(out, completed_);
}

DpvLayout::DpvLayout(PlaneWaveSizes sizes, std::filesystem::path name) : s_(std::move(sizes)), name_(std::move(name)) {}

std::size_t DpvLayout::index(int i, int spin, int channel) const {
    return uz(i) + uz(s_.nplwmem + 1) * (uz(spin - 1) + uz(s_.nspin) * uz(channel - 1));
}
void DpvLayout::allocate() {
    v_.assign(uz(s_.nplwmem + 1) * uz(s_.nspin) * uz(s_.norbs), 0.0);
    w_ = v_;
}
std::size_t DpvLayout::bytes() const {
    return (v_.size() + w_.size()) * sizeof(cplx) + sizeof(std::array<double, 3>) * s_.gplw.size();
}
void DpvLayout::release() {
    v_ = {};
    w_ = {};
}
void DpvLayout::zero(int, char) {
    for (int ch = 1; ch <= s_.norbs; ++ch)
        for (int sp = 1; sp <= s_.nspin; ++sp)
            for (int i = 0; i <= s_.nplw; ++i) v(i, sp, ch) = w(i, sp, ch) = 0.0;
}

void DpvLayout::read(RecordReader& in, int, const std::string&) {
    // Every read takes both arrays, whatever part is asked for.
    const int n0 = read_header(in, s_, routine()).nplw0;
    // One record holds both arrays end to end: with n0 = 4, v fills places 0 to 4 and w places 5
    // to 9. The split follows the count of the file, not that of the run.
    std::vector<cplx> buf(uz(2 * (n0 + 1)));
    for (int ch = 1; ch <= s_.norbs; ++ch)
        for (int sp = 1; sp <= s_.nspin; ++sp) {
            in.record(std::span(buf), "potential components of " + where(ch, sp));
            for (int i = 0; i <= n0; ++i) {
                v(i, sp, ch) = buf[uz(i)];
                w(i, sp, ch) = buf[uz(n0 + 1 + i)];
            }
            for (int i = n0 + 1; i <= s_.nplw; ++i) v(i, sp, ch) = w(i, sp, ch) = 0.0;
        }
}

void DpvLayout::write(RecordWriter& out, int) {
    write_header(out, s_);
    std::vector<cplx> buf(uz(2 * (s_.nplw + 1)));
    for (int ch = 1; ch <= s_.norbs; ++ch)
        for (int sp = 1; sp <= s_.nspin; ++sp) {
            for (int i = 0; i <= s_.nplw; ++i) {
                buf[uz(i)] = v(i, sp, ch);
                // The offset of w is the run's count here, which is also the count the header just
                // written gives to a later read.
                buf[uz(s_.nplw + 1 + i)] = w(i, sp, ch);
            }
            out.record(std::span<const cplx>(buf));
        }
}

}  // namespace lrt_chi
