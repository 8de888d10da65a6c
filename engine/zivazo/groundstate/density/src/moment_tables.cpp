/*
 * Tabulates what is needed to expand plane waves about the sphere centres: radial factors by |G|
 * shell, atom phases and harmonics. prepare() compares its inputs with a kept key and rebuilds
 * when something differs, going from component slots to shells, then to translation phases and −G
 * partners, and last to the cached harmonics. wave() then hands out pointers for one wave, partly
 * into these tables and partly into the caller's Scratch. So prepare() has to run first, and a
 * later rebuild makes earlier Wave pointers stale.
 */
#include "density/moment_tables.h"

#include "density/multipoles.h"
#include "plane_wave_harmonics.h"

#include "engine/k_point_threads.h"
#include "engine/ordered_sort.h"
#include "engine/run_stop.h"
#include "lattice/envelopes.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace density {

namespace {

constexpr double TWO_PI = 6.283185307179586;
constexpr double FOUR_PI = 12.566370614359172;

// The product starts at 3, so k = −1 and k = 1 both give 1, and k = 5 gives 3·5 = 15. The call
// with 2l − 1 relies on the −1 case at l = 0.
double odd_double_factorial(int k) {  // k!! for odd k >= −1
    double f = 1.0;
    for (int j = 3; j <= k; j += 2) f *= j;
    return f;
}

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// |G| in 1/bohr, as plane_wave_harmonics makes it.
double length_of(const lattice::Vec3& g, double par) {
    const double gx = TWO_PI * g[0] / par, gy = TWO_PI * g[1] / par, gz = TWO_PI * g[2] / par;
    return std::sqrt(gx * gx + gy * gy + gz * gz);
}

double dot(const lattice::Vec3& a, const lattice::Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

lattice::Vec3 cross(const lattice::Vec3& a, const lattice::Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

}  // namespace

// The key must hold whatever the tables are computed from. A table that starts to read another
// input needs that input here and in made_from, or old tables would be taken for new inputs.
MomentTables::Key MomentTables::key_of(const MomentInputs& in) {
    const Layout& lay = *in.layout;
    Key k;
    k.natom = lay.NATOM;
    k.nplw = lay.NPLW;
    k.is = lay.IS;
    k.lmaxv = lay.LMAXV;
    k.comps_lmax = in.comps->lmax;
    k.lmind = in.comps->LMIND;
    k.gplw = in.GPLW;
    k.tau = in.TAU;
    k.rbas = in.RBAS;
    k.smt = in.SMT;
    k.rsmh = in.RSMH;
    k.lmax_rsmh = in.lmax_rsmh;
    k.par = in.PAR;
    k.vcell = in.VCELL;
    return k;
}

// The inputs against the kept key, field by field, without copying them.
bool MomentTables::made_from(const MomentInputs& in) const {
    const Layout& lay = *in.layout;
    const Key& k = key_;
    // The numbers are compared exactly, without a tolerance: a position that moves in its last
    // digit already causes a rebuild.
    return k.natom == lay.NATOM && k.nplw == lay.NPLW && k.is == lay.IS && k.lmaxv == lay.LMAXV &&
           k.comps_lmax == in.comps->lmax && k.lmind == in.comps->LMIND && k.gplw == in.GPLW && k.tau == in.TAU &&
           k.rbas == in.RBAS && k.smt == in.SMT && k.rsmh == in.RSMH && k.lmax_rsmh == in.lmax_rsmh &&
           k.par == in.PAR && k.vcell == in.VCELL;
}

void MomentTables::prepare(const MomentInputs& in) {
    const Layout& lay = *in.layout;
    // Waves are numbered 0..NPLW, hence NPLW + 1 vectors. The test comes before the comparison
    // with the key, so it also runs when the tables could be kept.
    if (static_cast<int>(in.GPLW.size()) < lay.NPLW + 1 || static_cast<int>(in.TAU.size()) < lay.NATOM)
        engine::stop_in("RHO_BESEXP", {"The plane-wave set or the positions do not fit the density."});
    if (ready_ && made_from(in)) return;
    key_ = key_of(in);
    ready_ = true;
    ++builds_;

    lmax_ = 0;
    for (int a = 0; a < lay.NATOM; ++a) lmax_ = std::max(lmax_, lay.lmaxv_of_atom(a));
    const int nlm = (lmax_ + 1) * (lmax_ + 1);
    slot_of_lm_.assign(at(nlm), -1);
    lm_of_slot_.clear();
    // An (l, m) gets a slot as soon as one atom uses it, and the break keeps it from getting a
    // second one. Slots follow ascending lm: if only lm = 1 and lm = 7 are in use, they get slots
    // 0 and 1 and the other entries stay −1.
    for (int lm = 1; lm <= nlm; ++lm)
        for (int a = 0; a < lay.NATOM; ++a) {
            const int L = lay.lmaxv_of_atom(a);
            if (lm > (L + 1) * (L + 1) || in.comps->component(lm, a) < 0) continue;
            slot_of_lm_[at(lm - 1)] = static_cast<int>(lm_of_slot_.size());
            lm_of_slot_.push_back(lm);
            break;
        }
    nslot_ = static_cast<int>(lm_of_slot_.size());

    // One more than the highest sort index found on an atom; it sets the row count of the radial
    // tables, so make_shells has to come after it.
    nsort_ = 0;
    for (int a = 0; a < lay.NATOM; ++a) nsort_ = std::max(nsort_, key_.is[at(a)] + 1);
    make_shells();
    by_translations_ = make_translation_phases();
    partner_.clear();
    if (by_translations_) {
        // The waves by their place in the box of steps −reach..reach.
        const std::array<std::size_t, 3> span{at(2 * reach_[0] + 1), at(2 * reach_[1] + 1), at(2 * reach_[2] + 1)};
        // For reach {2, 1, 0} the spans are 5, 3 and 1, so steps (−1, 1, 0) land at 1 + 5·2 = 11
        // and their negatives (1, −1, 0) at 3 + 5·0 = 3. The box is symmetric, so the place of −m
        // is always inside it.
        auto place = [&](int m0, int m1, int m2) {
            return at(m0 + reach_[0]) + span[0] * (at(m1 + reach_[1]) + span[1] * at(m2 + reach_[2]));
        };
        std::vector<int> index(span[0] * span[1] * span[2], -1);
        // Running downwards lets the lowest g win if two waves have the same steps.
        for (int g = lay.NPLW; g >= 0; --g) index[place(steps_[at(g)][0], steps_[at(g)][1], steps_[at(g)][2])] = g;
        partner_.assign(at(lay.NPLW + 1), -1);
        // The partner stays −1 where −G is not in the set; a wave with zero steps finds the zero
        // wave itself.
        for (int g = 0; g <= lay.NPLW; ++g) {
            const std::array<int, 3>& m = steps_[at(g)];
            partner_[at(g)] = index[place(-m[0], -m[1], -m[2])];
        }
    }

    const std::size_t per_wave = sizeof(cplx) * at(nslot_);
    const std::size_t waves = at(lay.NPLW + 1);
    // The byte limit bounds the harmonics alone: with 9 slots of 16 bytes a wave takes 144 bytes,
    // and a limit of 1,000,000 would keep the first 6944 waves. The others get theirs made anew in
    // wave(). Without slots a wave takes no bytes, and the test avoids dividing by zero.
    cached_ = static_cast<int>(per_wave == 0 ? waves : std::min(waves, max_bytes_ / per_wave));
    y_.assign(at(cached_) * at(nslot_), cplx{});
    // Each wave's harmonics are its own: made in fixed chunks on the threads.
    constexpr std::size_t chunk = 512;
    const double products = static_cast<double>(cached_) * static_cast<double>((lmax_ + 1) * (lmax_ + 1)) * 8.0;
    engine::parallel_index_chunks(at(cached_), chunk, products, [this](std::size_t first, std::size_t end) {
        // One Scratch per chunk, because make_harmonics writes its full set of harmonics there and
        // threads must not share it.
        Scratch s;
        for (std::size_t g = first; g < end; ++g) make_harmonics(static_cast<int>(g), &y_[g * at(nslot_)], s);
    });
    // Booked last, when the tables that bytes() adds up have their final sizes.
    held_.hold(engine::MemoryBook::megabytes(static_cast<double>(bytes())), "RHO_BESEXP");
}

std::size_t MomentTables::bytes() const {
    // A new table of this class has to be added to this sum, or the booked memory falls short of
    // it. The key and the slot lists are not counted.
    return sizeof(cplx) * (y_.size() + atom_phases_.size()) + sizeof(int) * shell_of_.size() +
           sizeof(double) * (shell_gl_.size() + j_up_.size() + j_down_.size() + aux_.size()) +
           sizeof(std::array<int, 3>) * steps_.size() + sizeof(int) * partner_.size();
}

// The waves grouped by |G|: waves whose lengths agree to rounding share one
// shell and its radial factors, made from the shortest of them.
void MomentTables::make_shells() {
    const std::size_t n = at(key_.nplw + 1);
    std::vector<double> gl(n);
    for (std::size_t g = 0; g < n; ++g) gl[g] = length_of(key_.gplw[g], key_.par);
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    engine::stable_sort_on_threads(order, [&gl](std::size_t a, std::size_t b) { return gl[a] < gl[b]; });
    shell_of_.assign(n, 0);
    shell_gl_.clear();
    for (std::size_t k = 0; k < n; ++k) {
        const double x = gl[order[k]];
        // The distance is taken from the shell's first and shortest length, not from the wave
        // before, so a chain of nearly equal lengths cannot drift into one wide shell. At x = 5
        // the tolerance is 5e-14: a length 1e-14 longer joins, one 1e-13 longer opens a new shell.
        // Below 1 the tolerance is 1e-14 absolute.
        if (shell_gl_.empty() || x - shell_gl_.back() > 1e-14 * std::max(1.0, x)) shell_gl_.push_back(x);
        shell_of_[order[k]] = static_cast<int>(shell_gl_.size()) - 1;
    }
    // Within a shell l runs fastest, then the sort: entry l + L1·t. wave() and the readers of its
    // pointers rely on this layout.
    const std::size_t per_l = at(lmax_ + 1) * at(nsort_);
    // The zeros matter: make_shell skips sorts without an expansion, l above a sort's own limit,
    // and j_down at G = 0.
    j_up_.assign(shell_gl_.size() * per_l, 0.0);
    j_down_.assign(shell_gl_.size() * per_l, 0.0);
    aux_.assign(shell_gl_.size() * per_l, 0.0);
    for (std::size_t s = 0; s < shell_gl_.size(); ++s) make_shell(s, shell_gl_[s]);
}

// The expressions are those the moments and the auxiliary charge used on
// the fly.
void MomentTables::make_shell(std::size_t shell, double gl) {
    const Key& k = key_;
    const int L1 = lmax_ + 1;
    const std::size_t per_l = at(L1) * at(nsort_);
    double* jup = &j_up_[shell * per_l];
    double* jdown = &j_down_[shell * per_l];
    double* aux = &aux_[shell * per_l];
    // Orders 0..lmax_ + 1 must fit, since j_up needs one order more than the largest l.
    std::vector<double> j(at(lmax_ + 2)), dj(at(lmax_ + 2));
    std::span<double> jl(j);
    for (int t = 0; t < nsort_; ++t) {
        const int L = k.lmaxv[at(t)];
        if (L < 0) continue;
        const double S = k.smt[at(t)];
        lattice::LIB_BESSR(S * gl, jl, dj, L + 1);
        // Entry l holds order l + 1, which is what the integral of r^(l+2) j_l(Gr) over the sphere
        // leaves behind.
        for (int l = 0; l <= L; ++l) jup[l + L1 * t] = jl[at(l + 1)];
        for (int l = 0; l <= L && l <= k.lmax_rsmh; ++l) {
            const double rs = k.rsmh[at(l + (k.lmax_rsmh + 1) * t)];
            const double fac = FOUR_PI * std::pow(S, l + 1) / (k.vcell * odd_double_factorial(2 * l - 1));
            // At gl = 0 the power makes every l > 0 vanish and l = 0 gives fac alone, 4πS over the
            // cell volume. For l = 2 the double factorial in fac is 3!! = 3 and the power of S is
            // 3.
            aux[l + L1 * t] = (l == 0 ? 1.0 : std::pow(gl, l)) * std::exp(-gl * gl / (4.0 * rs * rs)) * fac;
        }
        // cos(x)/x has no finite value at x = 0, so the zero wave keeps its zeros in j_down.
        if (gl < 1e-10) continue;
        const double x = S * gl;
        lattice::LIB_BESSR(x, jl, dj, L);
        // Entry l holds order l − 1. For l = 0 that is order −1, which the array does not have, so
        // its closed form cos(x)/x is used.
        for (int l = 0; l <= L; ++l) jdown[l + L1 * t] = l == 0 ? std::cos(x) / x : jl[at(l - 1)];
    }
}

// Each wave's integer steps along the reciprocal translations and each
// atom's phase per step, when the translations are given, every wave lies
// on their lattice and the steps give G·τ back to rounding; false otherwise.
bool MomentTables::make_translation_phases() {
    const Key& k = key_;
    steps_.clear();
    atom_phases_.clear();
    reach_ = {};
    if (k.rbas.size() != 3) return false;
    const lattice::Vec3 c12 = cross(k.rbas[1], k.rbas[2]), c20 = cross(k.rbas[2], k.rbas[0]),
                        c01 = cross(k.rbas[0], k.rbas[1]);
    const double volume = dot(k.rbas[0], c12);
    // Written as a negated comparison so that a volume that is not a number is refused along with
    // a vanishing one.
    if (!(std::fabs(volume) > 1e-12)) return false;
    // The fractional coordinates of each atom: f_d = b_d·τ with the
    // reciprocal translations b_d, b_d·a_e = δ_de.
    const std::array<lattice::Vec3, 3> b{{{c12[0] / volume, c12[1] / volume, c12[2] / volume},
                                          {c20[0] / volume, c20[1] / volume, c20[2] / volume},
                                          {c01[0] / volume, c01[1] / volume, c01[2] / volume}}};
    const std::size_t n = at(k.nplw + 1), natom = at(k.natom);
    steps_.resize(n);
    std::vector<std::array<double, 3>> f(natom);
    for (std::size_t a = 0; a < natom; ++a)
        for (int d = 0; d < 3; ++d) f[a][at(d)] = dot(b[at(d)], k.tau[a]);
    // Each wave's steps and its test at every atom are its own: the waves go
    // to the threads in fixed chunks, each with its own reach (a largest
    // value, the same however the waves are split) and its own verdict.
    constexpr std::size_t chunk = 2048;
    const std::size_t chunks = (n + chunk - 1) / chunk;
    std::vector<std::array<int, 3>> chunk_reach(chunks, std::array<int, 3>{});
    std::vector<char> chunk_fits(chunks, 1);
    engine::parallel_index_chunks(n, chunk, 4.0 * static_cast<double>(n) * static_cast<double>(natom + 1),
                                  [&](std::size_t first, std::size_t end) {
        std::array<int, 3>& reach = chunk_reach[first / chunk];
        char& fits = chunk_fits[first / chunk];
        for (std::size_t g = first; g < end; ++g) {
            for (int d = 0; d < 3; ++d) {
                // A wave on the reciprocal lattice has a whole-number product with each
                // translation, and that number is its step count along the matching b_d.
                const double x = dot(k.gplw[g], k.rbas[at(d)]);
                const double r = std::nearbyint(x);
                // The return ends this chunk only; the others run on, and the verdicts are
                // combined after the loop. The negated test also turns down a NaN.
                if (!(std::fabs(x - r) <= 1e-8)) {
                    fits = 0;
                    return;
                }
                steps_[g][at(d)] = static_cast<int>(r);
                reach[at(d)] = std::max(reach[at(d)], std::abs(steps_[g][at(d)]));
            }
            const std::array<int, 3>& m = steps_[g];
            for (std::size_t a = 0; a < natom; ++a) {
                const double direct = dot(k.gplw[g], k.tau[a]);
                const double by_steps = m[0] * f[a][0] + m[1] * f[a][1] + m[2] * f[a][2];
                // Steps within 1e-8 of whole numbers may still give a slightly different phase, so
                // G·τ itself is compared too. The bound is relative above 1 and absolute below:
                // for G·τ = 40 a difference of 4e-11 passes.
                if (!(std::fabs(direct - by_steps) <= 1e-12 * std::max(1.0, std::fabs(direct)))) {
                    fits = 0;
                    return;
                }
            }
        }
    });
    if (std::find(chunk_fits.begin(), chunk_fits.end(), 0) != chunk_fits.end()) {
        // Some chunks may have filled their steps already. They are dropped whole, and make_phases
        // then takes the exponential for every wave.
        steps_.clear();
        return false;
    }
    for (const std::array<int, 3>& r : chunk_reach)
        for (int d = 0; d < 3; ++d) reach_[at(d)] = std::max(reach_[at(d)], r[at(d)]);
    // An atom's row is three runs laid end to end, one per direction. Reach {2, 1, 0} needs 5 + 3
    // + 1 = 9 entries instead of the 15 of the full box.
    const std::size_t width = at(2 * reach_[0] + 1) + at(2 * reach_[1] + 1) + at(2 * reach_[2] + 1);
    atom_phases_.assign(natom * width, cplx{});
    for (std::size_t a = 0; a < natom; ++a) {
        cplx* p = &atom_phases_[a * width];
        for (int d = 0; d < 3; ++d) {
            // Step m sits at m + reach, so negative steps have places too. With a fractional
            // coordinate of 0.25, step 1 gives i and step −1 gives −i.
            for (int m = -reach_[at(d)]; m <= reach_[at(d)]; ++m) p[m + reach_[at(d)]] = std::polar(1.0, TWO_PI * m * f[a][at(d)]);
            p += 2 * reach_[at(d)] + 1;
        }
    }
    return true;
}

MomentTables::Wave MomentTables::wave(int g, Scratch& s) const { return wave(g, s, 0, key_.natom); }

// Phases are written for first_atom .. end_atom − 1 only; other places in the scratch keep
// whatever they held, so the caller must read just its own atoms. The pointers into s last until s
// is used for another wave, and threads need a Scratch each.
MomentTables::Wave MomentTables::wave(int g, Scratch& s, int first_atom, int end_atom) const {
    Wave w;
    w.lstride = lmax_ + 1;
    w.sort = key_.is.data();
    const std::size_t natom = at(key_.natom), per_l = at(lmax_ + 1) * at(nsort_);
    w.shell = shell_of_[at(g)];
    const std::size_t shell = at(w.shell);
    w.gl = shell_gl_[shell];
    w.j_up = j_up_.data() + shell * per_l;
    w.j_down = j_down_.data() + shell * per_l;
    w.aux = aux_.data() + shell * per_l;
    s.phase_in.resize(natom);
    s.phase_out.resize(natom);
    make_phases(g, s.phase_in.data(), s.phase_out.data(), first_atom, end_atom);
    w.phase_in = s.phase_in.data();
    w.phase_out = s.phase_out.data();
    // Waves past the cached ones have their harmonics made into the scratch on every call, with
    // the same slot order as the cached rows.
    if (g < cached_) {
        w.y = y_.data() + at(g) * at(nslot_);
    } else {
        s.y.resize(at(nslot_));
        make_harmonics(g, s.y.data(), s);
        w.y = s.y.data();
    }
    return w;
}

void MomentTables::make_harmonics(int g, cplx* y, Scratch& s) const {
    const int L1 = lmax_ + 1;
    // The harmonics come as a full (lmax + 1)² set, from which only the slots in use are copied;
    // lm counts from 1, hence the − 1.
    s.y_full.resize(at(L1 * L1));
    plane_wave_harmonics(key_.gplw[at(g)], key_.par, lmax_, s.y_full);
    for (int i = 0; i < nslot_; ++i) y[i] = s.y_full[at(lm_of_slot_[at(i)] - 1)];
}

// e^(±2πi G·τ) at the atoms first_atom .. end_atom − 1 (0 at atoms without
// a sphere expansion).
void MomentTables::make_phases(int g, cplx* pin, cplx* pout, int first_atom, int end_atom) const {
    const Key& k = key_;
    const std::size_t width = at(2 * reach_[0] + 1) + at(2 * reach_[1] + 1) + at(2 * reach_[2] + 1);
    for (int a = first_atom; a < end_atom; ++a) {
        if (k.lmaxv[at(k.is[at(a)])] < 0) {
            pin[a] = pout[a] = cplx{};
            continue;
        }
        if (by_translations_) {
            const std::array<int, 3>& m = steps_[at(g)];
            const cplx* p0 = &atom_phases_[at(a) * width];
            const cplx* p1 = p0 + 2 * reach_[0] + 1;
            const cplx* p2 = p1 + 2 * reach_[1] + 1;
            // The product of the three entries is e^(2πi(m0·f0 + m1·f1 + m2·f2)), which is e^(2πi
            // G·τ) without an exponential per atom and wave.
            pin[a] = p0[m[0] + reach_[0]] * p1[m[1] + reach_[1]] * p2[m[2] + reach_[2]];
            pout[a] = std::conj(pin[a]);
            continue;
        }
        const lattice::Vec3& gv = k.gplw[at(g)];
        const lattice::Vec3& tau = k.tau[at(a)];
        pin[a] = std::polar(1.0, TWO_PI * (gv[0] * tau[0] + gv[1] * tau[1] + gv[2] * tau[2]));
        pout[a] = std::polar(1.0, -TWO_PI * (gv[0] * tau[0] + gv[1] * tau[1] + gv[2] * tau[2]));
    }
}

}  // namespace density
