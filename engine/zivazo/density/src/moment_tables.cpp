/*
 * Tabulates, for each plane wave, the factors that depend on the wave and the geometry but not on
 * the density: |G|, harmonics, atom phases, Bessel values and the auxiliary-charge factor. prepare
 * compares the inputs with the kept key and rebuilds only when they differ; it must run before
 * wave, which relies on the sizes and slot map set there. make_wave computes one wave for both of
 * them: prepare fills the cache with it up to a memory limit, and wave uses it for the waves
 * beyond that limit. Either way the caller gets a Wave of pointers, not copies.
 */
#include "density/moment_tables.h"

#include "density/multipoles.h"
#include "plane_wave_harmonics.h"

#include "engine/run_stop.h"
#include "lattice/envelopes.h"

#include <algorithm>
#include <cmath>

namespace density {

namespace {

constexpr double TWO_PI = 6.283185307179586;
constexpr double FOUR_PI = 12.566370614359172;

// The loop starts at 3, so k = −1 and k = 1 both give the empty product 1, while k = 5 gives 3 · 5
// = 15. make_wave passes 2l − 1, which is −1 at l = 0.
double odd_double_factorial(int k) {  // k!! for odd k >= −1
    double f = 1.0;
    for (int j = 3; j <= k; j += 2) f *= j;
    return f;
}

std::size_t at(int i) { return static_cast<std::size_t>(i); }

}  // namespace

// An input newly used by prepare or make_wave has to enter both this key and made_from, or tables
// built from its old value would be served again.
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
    // The comparison is exact, with no tolerance: a position changed in its last digit already
    // counts as a new geometry.
    return k.natom == lay.NATOM && k.nplw == lay.NPLW && k.is == lay.IS && k.lmaxv == lay.LMAXV &&
           k.comps_lmax == in.comps->lmax && k.lmind == in.comps->LMIND && k.gplw == in.GPLW && k.tau == in.TAU &&
           k.smt == in.SMT && k.rsmh == in.RSMH && k.lmax_rsmh == in.lmax_rsmh && k.par == in.PAR && k.vcell == in.VCELL;
}

void MomentTables::prepare(const MomentInputs& in) {
    const Layout& lay = *in.layout;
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
    // A harmonic gets a slot as soon as one atom keeps it, and the break stops a second atom from
    // giving it another. Slots follow rising lm, and an lm that no atom keeps stays at −1. If only
    // lm = 1, 5 and 7 are kept, lm_of_slot_ is {1, 5, 7} and slot_of_lm_[4] is 1.
    for (int lm = 1; lm <= nlm; ++lm)
        for (int a = 0; a < lay.NATOM; ++a) {
            const int L = lay.lmaxv_of_atom(a);
            if (lm > (L + 1) * (L + 1) || in.comps->component(lm, a) < 0) continue;
            slot_of_lm_[at(lm - 1)] = static_cast<int>(lm_of_slot_.size());
            lm_of_slot_.push_back(lm);
            break;
        }
    nslot_ = static_cast<int>(lm_of_slot_.size());

    nsort_ = 0;
    for (int a = 0; a < lay.NATOM; ++a) nsort_ = std::max(nsort_, key_.is[at(a)] + 1);
    const std::size_t natom = at(lay.NATOM), per_l = at(lmax_ + 1) * at(nsort_);
    // Memory for one wave over all tables. With 9 slots, 4 atoms, per_l = 6 and a 16-byte cplx
    // this is 8 + 144 + 128 + 144 = 424 bytes, so a limit of 42400 bytes would cache the first 100
    // waves.
    const std::size_t bytes =
        sizeof(double) + sizeof(cplx) * at(nslot_) + 2 * sizeof(cplx) * natom + 3 * sizeof(double) * per_l;
    cached_ = static_cast<int>(std::min<std::size_t>(at(lay.NPLW + 1), max_bytes_ / bytes));
    const std::size_t n = at(cached_);
    gl_.assign(n, 0.0);
    y_.assign(n * at(nslot_), cplx{});
    phase_in_.assign(n * natom, cplx{});
    phase_out_.assign(n * natom, cplx{});
    j_up_.assign(n * per_l, 0.0);
    j_down_.assign(n * per_l, 0.0);
    aux_.assign(n * per_l, 0.0);
    Scratch s;
    for (int g = 0; g < cached_; ++g) {
        const std::size_t G = at(g);
        gl_[G] = make_wave(g, &y_[G * at(nslot_)], &phase_in_[G * natom], &phase_out_[G * natom], &j_up_[G * per_l],
                           &j_down_[G * per_l], &aux_[G * per_l], s);
    }
}

// The pointers lead into the tables for g < cached_ and stay good until prepare rebuilds them. For
// later waves they lead into s, so the next such call with the same Scratch overwrites them.
MomentTables::Wave MomentTables::wave(int g, Scratch& s) const {
    Wave w;
    w.lstride = lmax_ + 1;
    w.sort = key_.is.data();
    const std::size_t natom = at(key_.natom), per_l = at(lmax_ + 1) * at(nsort_);
    if (g < cached_) {
        const std::size_t G = at(g);
        w.gl = gl_[G];
        w.y = y_.data() + G * at(nslot_);
        w.phase_in = phase_in_.data() + G * natom;
        w.phase_out = phase_out_.data() + G * natom;
        w.j_up = j_up_.data() + G * per_l;
        w.j_down = j_down_.data() + G * per_l;
        w.aux = aux_.data() + G * per_l;
        return w;
    }
    s.y.resize(at(nslot_));
    s.phase_in.resize(natom);
    s.phase_out.resize(natom);
    s.j_up.resize(per_l);
    s.j_down.resize(per_l);
    s.aux.resize(per_l);
    w.gl = make_wave(g, s.y.data(), s.phase_in.data(), s.phase_out.data(), s.j_up.data(), s.j_down.data(), s.aux.data(), s);
    w.y = s.y.data();
    w.phase_in = s.phase_in.data();
    w.phase_out = s.phase_out.data();
    w.j_up = s.j_up.data();
    w.j_down = s.j_down.data();
    w.aux = s.aux.data();
    return w;
}

// The expressions are those the moments and the auxiliary charge used on
// the fly.  Returns |G|.
double MomentTables::make_wave(int g, cplx* y, cplx* pin, cplx* pout, double* jup, double* jdown, double* aux,
                             Scratch& s) const {
    const Key& k = key_;
    const int L1 = lmax_ + 1;
    s.y_full.resize(at(L1 * L1));
    // One entry more than the orders 0..lmax_, because the j_up values need order L + 1.
    s.jl.assign(at(lmax_ + 2), 0.0);
    s.dj.assign(at(lmax_ + 2), 0.0);
    const lattice::Vec3& gv = k.gplw[at(g)];
    const double gl = plane_wave_harmonics(gv, k.par, lmax_, s.y_full);
    for (int i = 0; i < nslot_; ++i) y[i] = s.y_full[at(lm_of_slot_[at(i)] - 1)];
    std::span<double> jl(s.jl);
    for (int t = 0; t < nsort_; ++t) {
        const int L = k.lmaxv[at(t)];
        for (int l = 0; l <= lmax_; ++l) {
            jup[l + L1 * t] = 0.0;
            jdown[l + L1 * t] = 0.0;
            aux[l + L1 * t] = 0.0;
        }
        if (L < 0) continue;
        const double S = k.smt[at(t)];
        lattice::LIB_BESSR(S * gl, jl, s.dj, L + 1);
        // Entry l holds the Bessel function of order l + 1, which the radial integral of r^(l+2)
        // j_l(|G| r) up to the sphere radius yields.
        for (int l = 0; l <= L; ++l) jup[l + L1 * t] = jl[at(l + 1)];
        for (int l = 0; l <= L && l <= k.lmax_rsmh; ++l) {
            const double rs = k.rsmh[at(l + (k.lmax_rsmh + 1) * t)];
            // For l = 2 the factor is 4π S³ / (3 · vcell), since 3!! = 3. Orders above lmax_rsmh
            // have no smoothing radius and keep the zero set above.
            const double fac = FOUR_PI * std::pow(S, l + 1) / (k.vcell * odd_double_factorial(2 * l - 1));
            aux[l + L1 * t] = (l == 0 ? 1.0 : std::pow(gl, l)) * std::exp(-gl * gl / (4.0 * rs * rs)) * fac;
        }
        // At G = 0 the argument x is zero and cos(x) / x would divide by it, so j_down stays zero
        // there.
        if (gl < 1e-10) continue;
        const double x = S * gl;
        lattice::LIB_BESSR(x, jl, s.dj, L);
        // Entry l holds order l − 1. For l = 0 that is order −1, which is cos(x) / x and has no
        // place in jl.
        for (int l = 0; l <= L; ++l) jdown[l + L1 * t] = l == 0 ? std::cos(x) / x : jl[at(l - 1)];
    }
    for (int a = 0; a < k.natom; ++a) {
        if (k.lmaxv[at(k.is[at(a)])] < 0) {
            pin[a] = pout[a] = cplx{};
            continue;
        }
        const lattice::Vec3& tau = k.tau[at(a)];
        // Incoming and outgoing phases are complex conjugates: G · τ = 1/4 gives i and −i, up to
        // rounding.
        pin[a] = std::polar(1.0, TWO_PI * (gv[0] * tau[0] + gv[1] * tau[1] + gv[2] * tau[2]));
        pout[a] = std::polar(1.0, -TWO_PI * (gv[0] * tau[0] + gv[1] * tau[1] + gv[2] * tau[2]));
    }
    return gl;
}

}  // namespace density
