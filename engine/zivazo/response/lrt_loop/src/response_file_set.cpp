/*
 * Keeps the response files of each pair of my and iptb and moves densities and potentials between
 * them and the pair's arrays. Handlers are made on first use and then kept, and each owns a layout
 * whose groups, named by letters, are filled by a read and sent out by a write. A transfer
 * therefore takes two steps: read the file and then copy out of the layout, or fill the layout and
 * then write. Densities have a main file for the input and a working file for the output of an
 * iteration, which RecordsBase keeps in step for spheres and interstitial alike.
 */
#include "lrt_loop/response_file_set.h"

#include "lrt_chi/completion_mark.h"

#include "engine/run_stop.h"

#include <algorithm>
#include <system_error>

namespace lrt_chi {

namespace {

std::size_t uz(int i) { return static_cast<std::size_t>(i); }

std::string pair_text(int my, int iptb) {
    return "polarisation " + std::to_string(my) + ", perturbation " + std::to_string(iptb);
}

bool file_exists(const std::filesystem::path& p) {
    // With the error code a failing query does not throw; it counts as a file that is not there.
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec);
}

// The pair's arrays must have the run's counts: a step that sized them by
// another geometry would otherwise have its values filed under other atoms.
void need_counts(const ResponsePair& p, const SphereSizes& s, const char* routine) {
    const density::SphereField& f = p.f.rho_mt;
    if (f.natom() != s.natom || f.nspin() != s.nspin || f.norbs() != s.norbs)
        engine::stop_in(routine, {"The pair's sphere arrays hold " + std::to_string(f.natom()) + " atoms, " +
                                  std::to_string(f.nspin()) + " spins and " + std::to_string(f.norbs()) +
                                  " channels; the response files have " + std::to_string(s.natom) + ", " +
                                  std::to_string(s.nspin) + " and " + std::to_string(s.norbs) + "."});
}

// Visits every radial value (point, lm) a sort's records hold and every
// l-blocked element of its local matrix, with the field's index where it
// has one.
template <class Radial, class Local>
void each_sphere_value(const SphereSizes& s, const density::SphereField& f, Radial&& radial, Local&& local) {
    // The last argument of radial tells whether the field has room for the value. With lmaxv = 3 a
    // sort has 16 harmonics, and a field holding 9 gets false for 10 to 16. The files count
    // harmonics, atoms, spins and channels from 1, the fields from 0.
    for (int a = 1; a <= s.natom; ++a) {
        const std::size_t sort = uz(s.sort_of[uz(a - 1)] - 1);
        const int nlm = (s.lmaxv[sort] + 1) * (s.lmaxv[sort] + 1);
        const int nmat = lblocked_length(s.lmaxb[sort]);
        for (int c = 1; c <= s.norbs; ++c)
            for (int sp = 1; sp <= s.nspin; ++sp) {
                for (int lm = 1; lm <= nlm; ++lm)
                    for (int i = 0; i <= s.nrad[sort]; ++i)
                        radial(i, lm, a, sp, c, lm <= f.nlmc() && i <= f.nradmax());
                for (int e = 1; e <= nmat; ++e) local(e, a, sp, c);
            }
    }
}

void take_spheres(DroLayout& d, char g, const SphereSizes& s, ResponsePair& p, const char* routine) {
    need_counts(p, s, routine);
    // A pair that arrives without local matrices gets them here, sized for the largest sort.
    if (p.dd.empty()) p.dd = zivazo::hub::LocalSet(s.nlbmat(), s.natom, s.nspin, s.norbs);
    // Both arrays are cleared first, since the visit covers only what an atom's sort stores;
    // anything beyond it would otherwise keep the values of an earlier density.
    p.f.rho_mt.data().assign(p.f.rho_mt.size(), {});
    p.dd.zero();
    each_sphere_value(
        s, p.f.rho_mt,
        [&](int i, int lm, int a, int sp, int c, bool held) {
            if (held) p.f.rho_mt(i, lm - 1, a - 1, sp - 1, c - 1) = d.rad(g, i, lm, a, sp, c);
        },
        [&](int e, int a, int sp, int c) {
            if (e <= p.dd.nlm()) p.dd(e - 1, a, sp, c) = d.mat(g, e, a, sp, c);
        });
}

// The reverse of take_spheres. Values the pair has no room for are written as zero, so nothing
// from an earlier read stays in the visited part of the group.
void put_spheres(const ResponsePair& p, const SphereSizes& s, DroLayout& d, char g, const char* routine) {
    need_counts(p, s, routine);
    each_sphere_value(
        s, p.f.rho_mt,
        [&](int i, int lm, int a, int sp, int c, bool held) {
            d.rad(g, i, lm, a, sp, c) = held ? p.f.rho_mt(i, lm - 1, a - 1, sp - 1, c - 1) : cplx{};
        },
        [&](int e, int a, int sp, int c) {
            d.mat(g, e, a, sp, c) = e <= p.dd.nlm() && !p.dd.empty() ? p.dd(e - 1, a, sp, c) : cplx{};
        });
}

template <class Visit>
void each_wave(const PlaneWaveSizes& s, Visit&& visit) {
    for (int c = 1; c <= s.norbs; ++c)
        for (int sp = 1; sp <= s.nspin; ++sp)
            for (int i = 0; i <= s.nplw; ++i) visit(i, sp, c);
}

void need_waves(const density::PlaneWaveField& f, const PlaneWaveSizes& s, const char* routine) {
    // The total size is compared as well, because the plane-wave limit alone says nothing about
    // the spins and channels.
    if (f.nplw() != s.nplw || f.size() != uz(s.nplw + 1) * uz(s.nspin) * uz(s.norbs))
        engine::stop_in(routine, {"The pair's interstitial arrays hold plane waves 0.." + std::to_string(f.nplw()) +
                                  "; the response files hold 0.." + std::to_string(s.nplw) + " for " +
                                  std::to_string(s.nspin) + " spins and " + std::to_string(s.norbs) + " channels."});
}

void take_interstitial(DpsLayout& d, char g, const PlaneWaveSizes& s, ResponsePair& p, const char* routine) {
    // A negative nplw means a run without plane waves; the pair's interstitial arrays are then not
    // even checked.
    if (s.nplw < 0) return;
    need_waves(p.f.rho_pw, s, routine);
    each_wave(s, [&](int i, int sp, int c) { p.f.rho_pw(i, sp - 1, c - 1) = d.at(g, i, sp, c); });
}

void put_interstitial(const ResponsePair& p, const PlaneWaveSizes& s, DpsLayout& d, char g, const char* routine) {
    if (s.nplw < 0) return;
    need_waves(p.f.rho_pw, s, routine);
    each_wave(s, [&](int i, int sp, int c) { d.at(g, i, sp, c) = p.f.rho_pw(i, sp - 1, c - 1); });
}

// Group-wise operations on a handler's arrays over the run's sizes.
template <class Op>
void sphere_groups(DroLayout& d, const SphereSizes& s, Op&& op) {
    // op receives a function from group letter to element, so one call can combine several groups
    // at the same place. The loops run to the limits of the whole run and not to those of each
    // sort, unlike each_sphere_value.
    for (int a = 1; a <= s.natom; ++a) {
        for (int c = 1; c <= s.norbs; ++c)
            for (int sp = 1; sp <= s.nspin; ++sp) {
                for (int lm = 1; lm <= s.nlmvmem(); ++lm)
                    for (int i = 0; i <= s.nradmax; ++i)
                        op([&](char g) -> cplx& { return d.rad(g, i, lm, a, sp, c); });
                for (int e = 1; e <= s.nlbmat(); ++e) op([&](char g) -> cplx& { return d.mat(g, e, a, sp, c); });
            }
    }
}

template <class Op>
void wave_groups(DpsLayout& d, const PlaneWaveSizes& s, Op&& op) {
    each_wave(s, [&](int i, int sp, int c) { op([&](char g) -> cplx& { return d.at(g, i, sp, c); }); });
}

}  // namespace

// The handlers of one pair; a null pointer means that this kind of file has not been asked for
// yet.
struct ResponseFileSet::Pair {
    std::unique_ptr<DroFiles> dro;
    std::unique_ptr<DpsFiles> dps;
    std::unique_ptr<DsvFiles> dsv;
    std::unique_ptr<DpvFiles> dpv;
};

// The start-up handling and the updates of one part.  `Files` is DroFiles
// or DpsFiles; `groups` applies an operation to every value of its groups.
template <class Self>
class RecordsBase : public ResponseRecords {
public:
    // Brings the main and working files into the state an iteration starts from. Both files share
    // one handler and hence one set of arrays, so in each case the order of the calls decides
    // which file's values survive in a group.
    void start(int my, int iptb, StartHandling h) override {
        Self& self = static_cast<Self&>(*this);
        auto& f = self.handler(my, iptb);
        const int main = self.main_unit(), work = self.work_unit();
        switch (h) {
            case StartHandling::none: return;
            case StartHandling::copy_working_to_main:
                // Main D = T = the working density; G (and whatever the file
                // holds besides) kept.
                f.call(main, 'R', 'A');
                // Must follow the read of the main file, which fills all groups: the working
                // density then replaces D and leaves G as read.
                f.call(work, 'R', 'D');
                self.each(my, iptb, [](auto&& x) { x('T') = x('D'); });
                f.call(main, 'W', 'A');
                return;
            case StartHandling::clear_both:
                // Both files are initialised by the handler, and nothing is read from either.
                f.call(main, 'I');
                f.call(work, 'I');
                return;
            case StartHandling::clear_working_copy_main:
                f.call(work, 'I');
                // All groups of the main file are read, but only D is passed on to the working
                // file.
                f.call(main, 'R', 'A');
                f.call(work, 'W', 'D');
                return;
            case StartHandling::interpolate: {
                // The values come from a function supplied in the setup; the part letter tells it
                // whether spheres ('S') or interstitial ('I') are wanted.
                const auto& interpolate = self.files().setup().interpolate;
                if (!interpolate)
                    engine::stop_in(self.routine(), {"internal error: the start density of " + pair_text(my, iptb) +
                                                     " from stored q-points was asked for on response files",
                                                     "set up without the interpolation of the epimat run."});
                interpolate(my, iptb, self.part_letter());
                return;
            }
            case StartHandling::clear_working: f.call(work, 'I'); return;
            case StartHandling::move_to_t:
                // T := the first output, D := 0.
                f.call(main, 'R', 'A');
                // D now holds the first output, from the working file. The working file itself is
                // not written in this case.
                f.call(work, 'R', 'D');
                self.each(my, iptb, [](auto&& x) {
                    x('T') = x('D');
                    x('D') = 0.0;
                });
                f.call(main, 'W', 'A');
                return;
            case StartHandling::update_difference: {
                // T := output − T; then the working file takes the input, so
                // that output and input of this iteration are equal.
                f.call(work, 'R', 'D');
                f.call(main, 'R', 'T');
                // With output 5 and stored T = 3 the new T is 2. D still holds the output at this
                // point, which is why only T is written to the main file next.
                self.each(my, iptb, [](auto&& x) { x('T') = x('D') - x('T'); });
                f.call(main, 'W', 'T');
                // This read replaces the output in D by the input. Done before the difference was
                // formed, it would lose the output.
                f.call(main, 'R', 'D');
                f.call(work, 'W', 'D');
                return;
            }
        }
    }
    void read_input(int my, int iptb, ResponsePair& p) override { read(my, iptb, static_cast<Self&>(*this).main_unit(), p); }
    void read_output(int my, int iptb, ResponsePair& p) override { read(my, iptb, static_cast<Self&>(*this).work_unit(), p); }
    // The same density goes to both files, so the working file starts out equal to the new input.
    void write_input(int my, int iptb, const ResponsePair& p) override {
        Self& self = static_cast<Self&>(*this);
        auto& f = self.handler(my, iptb);
        self.put(my, iptb, p);
        f.call(self.main_unit(), 'W', 'D');
        f.call(self.work_unit(), 'W', 'D');
    }

private:
    void read(int my, int iptb, int unit, ResponsePair& p) {
        Self& self = static_cast<Self&>(*this);
        // The read has to come first, because take copies from the layout and not from the file.
        self.handler(my, iptb).call(unit, 'R', 'D');
        self.take(my, iptb, p);
    }
};

// Supplies RecordsBase with the units, handlers and copy routines of the sphere part. It keeps a
// reference to the set that owns it, so the set must stay at its address.
class ResponseFileSet::Spheres : public RecordsBase<ResponseFileSet::Spheres> {
public:
    explicit Spheres(ResponseFileSet& set) : set_(set) {}
    ResponseFileSet& files() { return set_; }
    DroFiles& handler(int my, int iptb) { return set_.dro(my, iptb); }
    int main_unit() const { return kDro; }
    int work_unit() const { return kDro2; }
    char part_letter() const { return 'S'; }
    const char* routine() const { return "LRT_NEWDRO"; }
    template <class Op>
    void each(int my, int iptb, Op&& op) { sphere_groups(handler(my, iptb).layout(), set_.s_.spheres, op); }
    void take(int my, int iptb, ResponsePair& p) { take_spheres(handler(my, iptb).layout(), 'D', set_.s_.spheres, p, routine()); }
    void put(int my, int iptb, const ResponsePair& p) { put_spheres(p, set_.s_.spheres, handler(my, iptb).layout(), 'D', routine()); }

private:
    ResponseFileSet& set_;
};

// The interstitial counterpart, with the same member names, since RecordsBase reaches them through
// a cast to Self.
class ResponseFileSet::Interstitial : public RecordsBase<ResponseFileSet::Interstitial> {
public:
    explicit Interstitial(ResponseFileSet& set) : set_(set) {}
    ResponseFileSet& files() { return set_; }
    DpsFiles& handler(int my, int iptb) { return set_.dps(my, iptb); }
    int main_unit() const { return kDps; }
    int work_unit() const { return kDps2; }
    char part_letter() const { return 'I'; }
    const char* routine() const { return "LRT_NEWDPS"; }
    template <class Op>
    void each(int my, int iptb, Op&& op) { wave_groups(handler(my, iptb).layout(), set_.s_.waves, op); }
    void take(int my, int iptb, ResponsePair& p) { take_interstitial(handler(my, iptb).layout(), 'D', set_.s_.waves, p, routine()); }
    void put(int my, int iptb, const ResponsePair& p) { put_interstitial(p, set_.s_.waves, handler(my, iptb).layout(), 'D', routine()); }

private:
    ResponseFileSet& set_;
};

ResponseFileSet::ResponseFileSet(ResponseFileSetup setup)
    : s_(std::move(setup)), spheres_(std::make_unique<Spheres>(*this)), interstitial_(std::make_unique<Interstitial>(*this)) {
    // The path function is needed as soon as a handler is made, so its absence stops the run here
    // and not at the first file.
    if (!s_.name) engine::stop_in("ResponseFileSet", {"The response files were given no names."});
}

// Defined here and not in the class, because deleting the owned objects needs the complete types
// of Pair, Spheres and Interstitial.
ResponseFileSet::~ResponseFileSet() = default;

ResponseRecords& ResponseFileSet::spheres() { return *spheres_; }
ResponseRecords& ResponseFileSet::interstitial() { return *interstitial_; }

// Each Pair sits behind its own pointer, so a reference returned here stays valid when further
// pairs are added.
ResponseFileSet::Pair& ResponseFileSet::pair(int my, int iptb) {
    auto& slot = pairs_[{my, iptb}];
    if (!slot) slot = std::make_unique<Pair>();
    return *slot;
}

// Makes the sphere handler on first use. The main and working files share its layout, which lets a
// group read from one be written to the other without a copy.
DroFiles& ResponseFileSet::dro(int my, int iptb) {
    Pair& p = pair(my, iptb);
    if (!p.dro) {
        std::map<int, std::filesystem::path> names;
        for (int u : {kRsym, kDro, kDro2}) names[u] = s_.name(my, iptb, u);
        p.dro = std::make_unique<DroFiles>(DroLayout(s_.spheres, names));
        p.dro->layout().q() = s_.q;
        p.dro->call(kDro, ' ', ' ', 'A');
        // A restart keeps the iteration state and the count of completed
        // iterations its DROFILE was written with.
        if (file_exists(names[kDro])) {
            p.dro->layout().state() = read_drofile_state(
                names[kDro], {s_.spheres.natom, s_.spheres.nsort, s_.spheres.nspin, s_.spheres.norbs}, "DROFILES");
            // A negative completion mark is counted as no completed iteration.
            p.dro->layout().completed() = std::max(read_completion_mark(names[kDro], "DROFILES"), 0);
        }
    }
    return *p.dro;
}

DpsFiles& ResponseFileSet::dps(int my, int iptb) {
    Pair& p = pair(my, iptb);
    if (!p.dps) {
        std::map<int, std::filesystem::path> names;
        for (int u : {kDps, kDps2}) names[u] = s_.name(my, iptb, u);
        p.dps = std::make_unique<DpsFiles>(DpsLayout(s_.waves, names));
        p.dps->call(kDps, ' ', ' ', 'A');
        // The interstitial file restores only the count of completed iterations; no iteration
        // state is read as it is for the spheres.
        if (file_exists(names[kDps])) p.dps->layout().completed() = std::max(read_completion_mark(names[kDps], "DPSFILES"), 0);
    }
    return *p.dps;
}

// The potential handlers serve one file each and take over no completion count from an existing
// file.
DsvFiles& ResponseFileSet::dsv(int my, int iptb) {
    Pair& p = pair(my, iptb);
    if (!p.dsv) {
        p.dsv = std::make_unique<DsvFiles>(DsvLayout(s_.spheres, s_.nhubmax, s_.name(my, iptb, kDsv)));
        p.dsv->layout().q() = s_.q;
        p.dsv->call(kDsv, ' ', ' ', 'A');
    }
    return *p.dsv;
}

DpvFiles& ResponseFileSet::dpv(int my, int iptb) {
    Pair& p = pair(my, iptb);
    if (!p.dpv) {
        p.dpv = std::make_unique<DpvFiles>(DpvLayout(s_.waves, s_.name(my, iptb, kDpv)));
        p.dpv->call(kDpv, ' ', ' ', 'A');
    }
    return *p.dpv;
}

// Counts the arrays of handlers made so far; asking for the size does not create any.
std::size_t ResponseFileSet::array_bytes() const {
    std::size_t n = 0;
    for (const auto& [key, p] : pairs_) {
        if (p->dro) n += p->dro->layout().bytes();
        if (p->dps) n += p->dps->layout().bytes();
        if (p->dsv) n += p->dsv->layout().bytes();
        if (p->dpv) n += p->dpv->layout().bytes();
    }
    return n;
}

// Reads the working files, not the main ones. The pair's sphere arrays must already have the run's
// counts, or take_spheres stops the run.
void ResponseFileSet::read_density(int my, int iptb, ResponsePair& p) {
    DroFiles& d = dro(my, iptb);
    d.call(kDro2, 'R', 'D');
    // The potential the applied field put into the pair stays: only the
    // density arrays are replaced.
    take_spheres(d.layout(), 'D', s_.spheres, p, "DROFILES");
    DpsFiles& w = dps(my, iptb);
    w.call(kDps2, 'R', 'D');
    take_interstitial(w.layout(), 'D', s_.waves, p, "DPSFILES");
}

// Only the working files are written, so the input kept in the main files stays as it is;
// write_input is the call that sets both.
void ResponseFileSet::write_density(int my, int iptb, const ResponsePair& p) {
    DroFiles& d = dro(my, iptb);
    put_spheres(p, s_.spheres, d.layout(), 'D', "DROFILES");
    d.call(kDro2, 'W', 'D');
    DpsFiles& w = dps(my, iptb);
    put_interstitial(p, s_.waves, w.layout(), 'D', "DPSFILES");
    w.call(kDps2, 'W', 'D');
}

void ResponseFileSet::write_potential(int my, int iptb, const ResponsePair& p) {
    const SphereSizes& s = s_.spheres;
    const density::SphereField& v = p.f.v_mt;
    // Checked here because each_sphere_value takes its atoms, spins and channels from the run's
    // sizes and would index the field beyond its own.
    if (v.natom() != s.natom || v.nspin() != s.nspin || v.norbs() != s.norbs)
        engine::stop_in("DSVFILES", {"The potential of " + pair_text(my, iptb) + " was made for other counts."});
    DsvFiles& h = dsv(my, iptb);
    // A first write makes the file; later ones keep its group G.
    if (!file_exists(h.layout().name(kDsv))) h.call(kDsv, 'I', 'D');
    DsvLayout& d = h.layout();
    // The hub arrays are set to zero for each set before the write. The radial visitor is empty,
    // as only the matrix elements matter in this loop.
    for (int set = 1; set <= s_.nhubmax; ++set)
        for (int k = 1; k <= 4; ++k)
            each_sphere_value(
                s, v, [](int, int, int, int, int, bool) {},
                [&](int e, int a, int sp, int c) { d.hub(k, e, a, sp, c, set) = 0.0; });
    each_sphere_value(
        s, v,
        [&](int i, int lm, int a, int sp, int c, bool held) {
            d.rad('D', i, lm, a, sp, c) = held ? v(i, lm - 1, a - 1, sp - 1, c - 1) : cplx{};
        },
        [&](int e, int a, int sp, int c) {
            // A pair without local potential matrices writes zeros for them.
            d.mat(e, a, sp, c) = !p.dv.empty() && e <= p.dv.nlm() ? p.dv(e - 1, a, sp, c) : cplx{};
        });
    h.call(kDsv, 'W', 'D');

    const PlaneWaveSizes& w = s_.waves;
    DpvFiles& g = dpv(my, iptb);
    if (w.nplw >= 0) {
        need_waves(p.f.v_pw, w, "DPVFILES");
        need_waves(p.dvstp, w, "DPVFILES");
        each_wave(w, [&](int i, int sp, int c) {
            g.layout().v(i, sp, c) = p.f.v_pw(i, sp - 1, c - 1);
            g.layout().w(i, sp, c) = p.dvstp(i, sp - 1, c - 1);
        });
    }
    // This write takes place without plane waves too, whereas read_potential returns before
    // touching the file in that case.
    g.call(kDpv, 'W', 'D');
}

// The reverse of write_potential for the radial values, the local matrices and both plane-wave
// arrays. The hub arrays are not copied back.
void ResponseFileSet::read_potential(int my, int iptb, ResponsePair& p) {
    const SphereSizes& s = s_.spheres;
    density::SphereField& v = p.f.v_mt;
    if (v.natom() != s.natom || v.nspin() != s.nspin || v.norbs() != s.norbs)
        engine::stop_in("DSVFILES", {"The potential of " + pair_text(my, iptb) + " is read into arrays of other counts."});
    DsvFiles& h = dsv(my, iptb);
    h.call(kDsv, 'R', 'D');
    DsvLayout& d = h.layout();
    if (p.dv.empty()) p.dv = zivazo::hub::LocalSet(s.nlbmat(), s.natom, s.nspin, s.norbs);
    // As with the densities, the arrays are cleared before the visit, which skips places the file
    // or the field does not have.
    v.data().assign(v.size(), {});
    p.dv.zero();
    each_sphere_value(
        s, v,
        [&](int i, int lm, int a, int sp, int c, bool held) {
            if (held) v(i, lm - 1, a - 1, sp - 1, c - 1) = d.rad('D', i, lm, a, sp, c);
        },
        [&](int e, int a, int sp, int c) {
            if (e <= p.dv.nlm()) p.dv(e - 1, a, sp, c) = d.mat(e, a, sp, c);
        });

    const PlaneWaveSizes& w = s_.waves;
    if (w.nplw < 0) return;
    need_waves(p.f.v_pw, w, "DPVFILES");
    need_waves(p.dvstp, w, "DPVFILES");
    DpvFiles& g = dpv(my, iptb);
    g.call(kDpv, 'R', 'D');
    each_wave(w, [&](int i, int sp, int c) {
        p.f.v_pw(i, sp - 1, c - 1) = g.layout().v(i, sp, c);
        p.dvstp(i, sp - 1, c - 1) = g.layout().w(i, sp, c);
    });
}

// Loads one polarizability member into the density arrays of p, local matrices included. The
// handlers are local, so they and their arrays are gone when the function returns, and the files
// are only read.
void read_polarizability_member(const ResponseFileSetup& setup, const std::filesystem::path& plzfile,
                                const std::filesystem::path& plsfile, const std::array<double, 3>& qg,
                                ResponsePair& p) {
    PlzFiles plz(DroLayout::polarizability(setup.spheres, {{DroLayout::kPlzUnit, plzfile}}, qg));
    // The first call on a new handler carries 'A' as its last argument, here combined with the
    // read; in dro() and dps() it is a call of its own.
    plz.call(DroLayout::kPlzUnit, 'R', 'D', 'A');
    take_spheres(plz.layout(), 'D', setup.spheres, p, "PLZFILES");
    PlsFiles pls(DpsLayout::polarizability(setup.waves, {{DpsLayout::kPlsUnit, plsfile}}));
    pls.call(DpsLayout::kPlsUnit, 'R', 'D', 'A');
    take_interstitial(pls.layout(), 'D', setup.waves, p, "PLSFILES");
}

}  // namespace lrt_chi
