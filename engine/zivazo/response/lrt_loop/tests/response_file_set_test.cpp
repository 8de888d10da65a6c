// The loop's record sets on the scratch-file handlers: a pair's density and
// potential go into the handlers' files and come back unchanged (checked
// through handlers of their own, as a later step reads them), the start-up
// rows leave each group of the two files as the update expects, the update
// writes part D of both files and keeps the rest, files that belong to
// another run are refused naming them, and a band-mode update runs on the
// files as it does in memory.

#include "lrt_loop/response_file_set.h"

#include "response_cell.h"
#include "two_sort_spheres.h"

#include "engine/testing/captured_output.h"
#include "engine/testing/run_until_stop.h"
#include "engine/testing/unique_temp_path.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

namespace lrt_chi {
namespace {

namespace fs = std::filesystem;
using lrt_scf::cplx;

// Two atoms of two sorts; sort 2 has smaller cut-offs and a shorter mesh
// than the arrays' bounds.
SphereSizes spheres(int nspin, int norbs) {
    SphereSizes s = testing::two_sort_spheres(nspin, norbs, {1, 0});
    s.nradmax = 6;
    s.lmaxvmem = 2;
    s.plzmax = 2;
    return s;
}

PlaneWaveSizes waves(int nspin, int norbs) {
    PlaneWaveSizes w;
    w.nplw = 3;
    w.nplwmem = 3;
    w.gplw = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    w.nspin = nspin;
    w.norbs = norbs;
    w.a = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    w.b = w.a;
    return w;
}

// A pair's arrays with values that tell every slot apart; the potential
// side carries other values than the density side.
ResponsePair filled_pair(const SphereSizes& s, const PlaneWaveSizes& w, double base) {
    ResponsePair p;
    const int nlm = (s.lmaxvmem + 1) * (s.lmaxvmem + 1);
    for (auto* f : {&p.f.rho_mt, &p.f.v_mt}) f->allocate(s.nradmax, nlm, s.natom, s.nspin, s.norbs);
    for (auto* f : {&p.f.rho_pw, &p.f.v_pw, &p.dvstp}) f->allocate(w.nplw, w.nspin, w.norbs);
    p.dd = zivazo::hub::LocalSet(s.nlbmat(), s.natom, s.nspin, s.norbs);
    p.dv = p.dd;
    int n = 0;
    for (auto& v : p.f.rho_mt.data()) v = cplx(base + n, -n), ++n;
    for (auto& v : p.f.v_mt.data()) v = cplx(-base - n, n), ++n;
    for (auto* f : {&p.f.rho_pw, &p.f.v_pw, &p.dvstp})
        for (auto& v : f->data()) v = cplx(base - n, 0.5 * n), ++n;
    for (auto* d : {&p.dd, &p.dv})
        for (auto& v : d->data()) v = cplx(0.25 * n, base), ++n;
    return p;
}

struct Files {
    fs::path dir = engine::testing::unique_temp_path("response_file_set");
    SphereSizes s;
    PlaneWaveSizes w;
    Files(int nspin = 1, int norbs = 1) : s(spheres(nspin, norbs)), w(waves(nspin, norbs)) { fs::create_directories(dir); }
    ~Files() { fs::remove_all(dir); }

    fs::path name(int my, int iptb, int unit) const {
        return dir / ("p" + std::to_string(my + 1) + "_" + std::to_string(iptb) + ".u" + std::to_string(unit));
    }
    ResponseFileSetup setup(std::array<double, 3> q = {0.25, 0, 0}) const {
        ResponseFileSetup x;
        x.spheres = s;
        x.waves = w;
        x.nhubmax = 1;
        x.q = q;
        x.name = [this](int my, int iptb, int unit) { return name(my, iptb, unit); };
        return x;
    }
    // Handlers of their own, as another step (or a later run) reads the files.
    DroFiles dro(int my, int iptb, std::array<double, 3> q = {0.25, 0, 0}) const {
        DroLayout d(s, {{32, name(my, iptb, 32)}, {33, name(my, iptb, 33)}});
        d.q() = q;
        DroFiles h(std::move(d));
        h.call(32, ' ', ' ', 'A');
        return h;
    }
    DpsFiles dps(int my, int iptb) const {
        DpsFiles h(DpsLayout(w, {{34, name(my, iptb, 34)}, {35, name(my, iptb, 35)}}));
        h.call(34, ' ', ' ', 'A');
        return h;
    }
};

// Every value the files hold of the pair: sphere records over each sort's
// own ranges, the local matrices, all plane waves.
template <class Check>
void each_held(const SphereSizes& s, const PlaneWaveSizes& w, Check&& check) {
    for (int a = 1; a <= s.natom; ++a) {
        const auto sort = static_cast<std::size_t>(s.sort_of[static_cast<std::size_t>(a - 1)] - 1);
        for (int c = 1; c <= s.norbs; ++c)
            for (int sp = 1; sp <= s.nspin; ++sp) {
                for (int lm = 1; lm <= (s.lmaxv[sort] + 1) * (s.lmaxv[sort] + 1); ++lm)
                    for (int i = 0; i <= s.nrad[sort]; ++i) check('r', i, lm, a, sp, c);
                for (int e = 1; e <= lblocked_length(s.lmaxb[sort]); ++e) check('m', e, 0, a, sp, c);
            }
    }
    for (int c = 1; c <= w.norbs; ++c)
        for (int sp = 1; sp <= w.nspin; ++sp)
            for (int i = 0; i <= w.nplw; ++i) check('w', i, 0, 0, sp, c);
}

TEST(ResponseFileSet, DensityAndPotentialReachTheHandlersFilesAndComeBack) {
    for (auto [nspin, norbs] : {std::pair{1, 1}, std::pair{2, 1}, std::pair{2, 2}}) {
        SCOPED_TRACE(std::to_string(nspin) + " spins, " + std::to_string(norbs) + " channels");
        Files t(nspin, norbs);
        ResponseFileSet set(t.setup());
        const ResponsePair a = filled_pair(t.s, t.w, 1.0), b = filled_pair(t.s, t.w, 500.0);
        // The kernel pass makes the working files before anything replaces their density.
        for (auto [my, iptb] : {std::pair{-1, 1}, std::pair{1, 2}}) {
            set.dro(my, iptb).call(33, 'I');
            set.dps(my, iptb).call(35, 'I');
        }
        set.write_density(-1, 1, a);
        set.write_density(1, 2, b);  // another pair: other files
        set.write_potential(-1, 1, a);

        // What the files hold, read by handlers of their own.
        DroFiles dro = t.dro(-1, 1);
        dro.call(33, 'R', 'D');
        DpsFiles dps = t.dps(-1, 1);
        dps.call(35, 'R', 'D');
        DsvFiles dsv(DsvLayout(t.s, 1, t.name(-1, 1, 36)));
        dsv.layout().q() = {0.25, 0, 0};
        dsv.call(36, 'R', 'A', 'A');
        DpvFiles dpv(DpvLayout(t.w, t.name(-1, 1, 37)));
        dpv.call(37, 'R', 'A', 'A');
        int bad = 0;
        each_held(t.s, t.w, [&](char kind, int i, int lm, int at, int sp, int c) {
            if (kind == 'r') {
                bad += dro.layout().rad('D', i, lm, at, sp, c) != a.f.rho_mt(i, lm - 1, at - 1, sp - 1, c - 1);
                bad += dsv.layout().rad('D', i, lm, at, sp, c) != a.f.v_mt(i, lm - 1, at - 1, sp - 1, c - 1);
            } else if (kind == 'm') {
                bad += dro.layout().mat('D', i, at, sp, c) != a.dd(i - 1, at, sp, c);
                bad += dsv.layout().mat(i, at, sp, c) != a.dv(i - 1, at, sp, c);
                bad += dsv.layout().hub(1, i, at, sp, c, 1) != cplx{};
            } else {
                bad += dps.layout().at('D', i, sp, c) != a.f.rho_pw(i, sp - 1, c - 1);
                bad += dpv.layout().v(i, sp, c) != a.f.v_pw(i, sp - 1, c - 1);
                bad += dpv.layout().w(i, sp, c) != a.dvstp(i, sp - 1, c - 1);
            }
        });
        EXPECT_EQ(bad, 0);

        // Back through the set: the held values return, the slots the
        // files do not hold (above a sort's lmax or mesh) come back zero,
        // and the potential arrays a read does not concern are left alone.
        for (auto [my, iptb, want] : {std::tuple{-1, 1, &a}, std::tuple{1, 2, &b}}) {
            ResponsePair r = filled_pair(t.s, t.w, -7.0);
            const density::SphereField v_before = r.f.v_mt;
            set.read_density(my, iptb, r);
            int diff = 0;
            each_held(t.s, t.w, [&](char kind, int i, int lm, int at, int sp, int c) {
                if (kind == 'r') diff += r.f.rho_mt(i, lm - 1, at - 1, sp - 1, c - 1) != want->f.rho_mt(i, lm - 1, at - 1, sp - 1, c - 1);
                else if (kind == 'm') diff += r.dd(i - 1, at, sp, c) != want->dd(i - 1, at, sp, c);
                else diff += r.f.rho_pw(i, sp - 1, c - 1) != want->f.rho_pw(i, sp - 1, c - 1);
            });
            EXPECT_EQ(diff, 0) << my << " " << iptb;
            EXPECT_EQ(r.f.rho_mt(0, 4, 1, 0, 0), cplx{});  // l = 2 of sort 2 (lmaxv 1)
            EXPECT_EQ(r.f.rho_mt(5, 0, 1, 0, 0), cplx{});  // beyond sort 2's mesh
            EXPECT_EQ(r.dd(3, 2, 1, 1), cplx{});            // beyond sort 2's lmaxb 0
            EXPECT_EQ(r.f.v_mt.data(), v_before.data());
        }
    }
}

// The band pass reads the potential DelPot wrote, pair by pair: the held
// values come back, the slots the files do not hold come back zero (also
// where the reading arrays had values), and the density is left alone.
TEST(ResponseFileSet, ThePotentialComesBackForTheBandPass) {
    for (auto [nspin, norbs] : {std::pair{1, 1}, std::pair{2, 2}}) {
        SCOPED_TRACE(std::to_string(nspin) + " spins, " + std::to_string(norbs) + " channels");
        Files t(nspin, norbs);
        ResponseFileSet set(t.setup());
        const ResponsePair a = filled_pair(t.s, t.w, 1.0), b = filled_pair(t.s, t.w, 500.0);
        set.write_potential(2, 1, a);
        set.write_potential(1, 2, b);
        for (auto [my, iptb, want] : {std::tuple{2, 1, &a}, std::tuple{1, 2, &b}}) {
            ResponseFileSet later(t.setup());  // a fresh set, as the pass opens its own handlers
            ResponsePair r = filled_pair(t.s, t.w, -7.0);
            r.dv = {};  // made by the read
            const density::SphereField rho_before = r.f.rho_mt;
            later.read_potential(my, iptb, r);
            int diff = 0;
            each_held(t.s, t.w, [&](char kind, int i, int lm, int at, int sp, int c) {
                if (kind == 'r')
                    diff += r.f.v_mt(i, lm - 1, at - 1, sp - 1, c - 1) != want->f.v_mt(i, lm - 1, at - 1, sp - 1, c - 1);
                else if (kind == 'm') diff += r.dv(i - 1, at, sp, c) != want->dv(i - 1, at, sp, c);
                else
                    diff += r.f.v_pw(i, sp - 1, c - 1) != want->f.v_pw(i, sp - 1, c - 1) ||
                            r.dvstp(i, sp - 1, c - 1) != want->dvstp(i, sp - 1, c - 1);
            });
            EXPECT_EQ(diff, 0) << my << " " << iptb;
            EXPECT_EQ(r.f.v_mt(0, 4, 1, 0, 0), cplx{});  // l = 2 of sort 2 (lmaxv 1)
            EXPECT_EQ(r.f.v_mt(5, 0, 1, 0, 0), cplx{});  // beyond sort 2's mesh
            EXPECT_EQ(r.dv(3, 2, 1, 1), cplx{});         // beyond sort 2's lmaxb 0
            EXPECT_EQ(r.f.rho_mt.data(), rho_before.data());
        }
        ResponsePair other = filled_pair(t.s, t.w, 0);
        other.f.v_mt.allocate(t.s.nradmax, 9, 1, t.s.nspin, t.s.norbs);  // one atom
        const auto r = engine::testing::run_until_stop([&] { set.read_potential(2, 1, other); });
        EXPECT_TRUE(r.stopped);
        EXPECT_NE((r.message + r.printed).find("polarisation 2, perturbation 1"), std::string::npos)
            << r.message << r.printed;
    }
}

TEST(ResponseFileSet, ThePotentialKeepsGroupGOfAnExistingDsvFile) {
    Files t;
    {
        DsvFiles g(DsvLayout(t.s, 1, t.name(2, 1, 36)));
        g.layout().q() = {0.25, 0, 0};
        g.call(36, ' ', ' ', 'A');
        g.call(36, 'I', ' ');
        g.layout().rad('G', 3, 2, 1, 1, 1) = cplx(4.5, -1);
        g.call(36, 'W', 'A');
    }
    ResponseFileSet set(t.setup());
    const ResponsePair p = filled_pair(t.s, t.w, 3.0);
    set.write_potential(2, 1, p);
    set.write_potential(2, 1, p);
    DsvFiles r(DsvLayout(t.s, 1, t.name(2, 1, 36)));
    r.layout().q() = {0.25, 0, 0};
    r.call(36, 'R', 'A', 'A');
    EXPECT_EQ(r.layout().rad('G', 3, 2, 1, 1, 1), cplx(4.5, -1));
    EXPECT_EQ(r.layout().rad('D', 3, 2, 1, 1, 1), p.f.v_mt(3, 1, 0, 0, 0));
}

// Every group of both files filled with its own constant.
struct GroupValues {
    cplx d, t, g, work;
};
constexpr cplx kD{1, 1}, kT{2, -3}, kG{-5, 0.5}, kW{7, 2};

void fill_constant(const Files& f, int my, int iptb) {
    DroFiles dro = f.dro(my, iptb);
    DpsFiles dps = f.dps(my, iptb);
    for (int u : {32, 33}) dro.call(u, 'I');
    for (int u : {34, 35}) dps.call(u, 'I');
    for (char g : std::string("DTG"))
        each_held(f.s, f.w, [&](char kind, int i, int lm, int a, int sp, int c) {
            const cplx v = g == 'D' ? kD : g == 'T' ? kT : kG;
            if (kind == 'r') dro.layout().rad(g, i, lm, a, sp, c) = v;
            else if (kind == 'm') dro.layout().mat(g, i, a, sp, c) = v;
            else dps.layout().at(g, i, sp, c) = v;
        });
    dro.layout().plz() = {cplx(0.5, 0.25), cplx(-1, 0)};
    dro.call(32, 'W', 'A');
    dps.call(34, 'W', 'A');
    each_held(f.s, f.w, [&](char kind, int i, int lm, int a, int sp, int c) {
        if (kind == 'r') dro.layout().rad('D', i, lm, a, sp, c) = kW;
        else if (kind == 'm') dro.layout().mat('D', i, a, sp, c) = kW;
        else dps.layout().at('D', i, sp, c) = kW;
    });
    dro.call(33, 'W', 'D');
    dps.call(35, 'W', 'D');
}

// The count of values of each file group that differ from `want`.
int differing(const Files& f, int my, int iptb, const GroupValues& want) {
    DroFiles dro = f.dro(my, iptb);
    DpsFiles dps = f.dps(my, iptb);
    dro.call(32, 'R', 'A');
    dps.call(34, 'R', 'A');
    int bad = 0;
    for (char g : std::string("DTG"))
        each_held(f.s, f.w, [&](char kind, int i, int lm, int a, int sp, int c) {
            const cplx v = g == 'D' ? want.d : g == 'T' ? want.t : want.g;
            const cplx x = kind == 'r' ? dro.layout().rad(g, i, lm, a, sp, c)
                           : kind == 'm' ? dro.layout().mat(g, i, a, sp, c)
                                         : dps.layout().at(g, i, sp, c);
            bad += std::abs(x - v) > 1e-15;
        });
    dro.call(33, 'R', 'D');
    dps.call(35, 'R', 'D');
    each_held(f.s, f.w, [&](char kind, int i, int lm, int a, int sp, int c) {
        const cplx x = kind == 'r' ? dro.layout().rad('D', i, lm, a, sp, c)
                       : kind == 'm' ? dro.layout().mat('D', i, a, sp, c)
                                     : dps.layout().at('D', i, sp, c);
        bad += std::abs(x - want.work) > 1e-15;
    });
    return bad;
}

TEST(ResponseFileSet, StartRowsLeaveEachGroupAsTheUpdateExpects) {
    using H = StartHandling;
    const cplx z{};
    struct Row {
        H h;
        GroupValues want;  // main D, T, G; working D
    } rows[] = {
        {H::none, {kD, kT, kG, kW}},
        {H::copy_working_to_main, {kW, kW, kG, kW}},
        {H::clear_both, {z, z, z, z}},
        {H::clear_working_copy_main, {kD, kT, kG, kD}},
        {H::clear_working, {kD, kT, kG, z}},
        {H::move_to_t, {z, kW, kG, kW}},
        {H::update_difference, {kD, kW - kT, kG, kD}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(static_cast<int>(r.h));
        Files t;
        fill_constant(t, 0, 3);
        {
            ResponseFileSet set(t.setup());
            set.spheres().start(0, 3, r.h);
            set.interstitial().start(0, 3, r.h);
        }
        EXPECT_EQ(differing(t, 0, 3, r.want), 0);
        // The rows that rewrite the whole DROFILE keep its polarizability values.
        if (r.h == H::copy_working_to_main || r.h == H::move_to_t) {
            DroFiles dro = t.dro(0, 3);
            dro.call(32, 'R', 'A');
            EXPECT_EQ(dro.layout().plz(), (std::vector<cplx>{cplx(0.5, 0.25), cplx(-1, 0)}));
        }
    }
}

TEST(ResponseFileSet, InterpolatedStartsGoToTheRunsInterpolation) {
    Files t;
    std::vector<std::string> calls;
    ResponseFileSetup x = t.setup();
    x.interpolate = [&](int my, int iptb, char part) {
        calls.push_back(std::to_string(my) + " " + std::to_string(iptb) + " " + part);
    };
    ResponseFileSet set(x);
    set.spheres().start(1, 2, StartHandling::interpolate);
    set.interstitial().start(1, 2, StartHandling::interpolate);
    EXPECT_EQ(calls, (std::vector<std::string>{"1 2 S", "1 2 I"}));

    ResponseFileSet without(t.setup());
    const auto r = engine::testing::run_until_stop([&] { without.spheres().start(1, 2, StartHandling::interpolate); });
    EXPECT_TRUE(r.stopped);
    EXPECT_NE(r.printed.find("polarisation 1, perturbation 2"), std::string::npos) << r.printed;
}

TEST(ResponseFileSet, TheNextInputReplacesPartDOfBothFilesAndKeepsTheRest) {
    Files t;
    fill_constant(t, 0, 1);
    ResponseFileSet set(t.setup());
    ResponsePair p = filled_pair(t.s, t.w, 0.0);
    for (auto& v : p.f.rho_mt.data()) v = kW;
    for (auto& v : p.f.rho_pw.data()) v = kW;
    for (auto& v : p.dd.data()) v = kW;
    set.spheres().write_input(0, 1, p);
    set.interstitial().write_input(0, 1, p);
    EXPECT_EQ(differing(t, 0, 1, {kW, kT, kG, kW}), 0);

    ResponsePair in = filled_pair(t.s, t.w, 9.0), out = in;
    set.spheres().read_input(0, 1, in);
    set.interstitial().read_output(0, 1, out);
    EXPECT_EQ(in.f.rho_mt(2, 3, 0, 0, 0), kW);
    EXPECT_EQ(out.f.rho_pw(3, 0, 0), kW);
}

// Files under a pair's names that another run left, or that are no
// response file at all, stop the run naming the file.
TEST(ResponseFileSet, FilesOfAnotherRunAreRefusedNamingThem) {
    struct Case {
        const char* what;
        std::function<void(const Files&)> plant;
        std::function<void(ResponseFileSet&)> step;
        int unit;
        const char* text;
    } cases[] = {
        {"working DROFILE of another q",
         [](const Files& f) {
             DroFiles d = f.dro(2, 1, {0.5, 0, 0});
             d.call(33, 'I');
         },
         [](ResponseFileSet& s) { ResponsePair p = filled_pair(s.setup().spheres, s.setup().waves, 0); s.read_density(2, 1, p); },
         33, "field \"q\""},
        {"working DROFILE of a one-atom run",
         [](const Files& f) {
             SphereSizes one = f.s;
             one.natom = 1;
             one.sort_of = {1};
             DroLayout d(one, {{33, f.name(2, 1, 33)}});
             d.q() = {0.25, 0, 0};
             DroFiles h(std::move(d));
             h.call(33, 'I', ' ', 'A');
         },
         [](ResponseFileSet& s) { ResponsePair p = filled_pair(s.setup().spheres, s.setup().waves, 0); s.read_density(2, 1, p); },
         33, "# OF ATOMS MISMATCH"},
        {"DROFILE proper with other local-matrix sizes",
         [](const Files& f) {
             SphereSizes other = f.s;
             other.lmaxb = {2, 0};
             DroLayout d(other, {{32, f.name(2, 1, 32)}});
             d.q() = {0.25, 0, 0};
             DroFiles h(std::move(d));
             h.call(32, 'I', ' ', 'A');
         },
         [](ResponseFileSet& s) { ResponsePair p = filled_pair(s.setup().spheres, s.setup().waves, 0); s.spheres().read_input(2, 1, p); },
         32, "matrix (lmaxb)"},
        {"working DPSFILE of more plane waves",
         [](const Files& f) {
             PlaneWaveSizes more = f.w;
             more.nplw = more.nplwmem = 4;
             more.gplw.push_back({1, 1, 0});
             DpsFiles h(DpsLayout(more, {{35, f.name(2, 1, 35)}}));
             h.call(35, 'I', ' ', 'A');
             DroFiles d = f.dro(2, 1);
             d.call(33, 'I');
         },
         [](ResponseFileSet& s) { ResponsePair p = filled_pair(s.setup().spheres, s.setup().waves, 0); s.read_density(2, 1, p); },
         35, "components of channel 1, spin 1"},
        {"no response file at all",
         [](const Files& f) { std::ofstream(f.name(2, 1, 33)) << "density\n"; },
         [](ResponseFileSet& s) { ResponsePair p = filled_pair(s.setup().spheres, s.setup().waves, 0); s.read_density(2, 1, p); },
         33, ""},
        {"a missing working file",
         [](const Files&) {},
         [](ResponseFileSet& s) { ResponsePair p = filled_pair(s.setup().spheres, s.setup().waves, 0); s.read_density(2, 1, p); },
         33, "MUST EXIST"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Files t;
        c.plant(t);
        ResponseFileSet set(t.setup());
        const auto r = engine::testing::run_until_stop([&] { c.step(set); });
        EXPECT_TRUE(r.stopped);
        const std::string all = r.message + r.printed;
        EXPECT_NE(all.find(t.name(2, 1, c.unit).string()), std::string::npos) << all;
        EXPECT_NE(all.find(c.text), std::string::npos) << all;
    }
}

}  // namespace
}  // namespace lrt_chi
