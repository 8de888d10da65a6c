#include "potpar/mirrored_convolution.h"

#include <cmath>
#include <limits>
#include <unordered_map>

namespace potpar::detail {

namespace {

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

// A column is taken for a multiple of a mirror when every element agrees to
// this fraction of the larger column's largest element.  The coefficients
// of mirrored orbitals agree to a few roundings; anything else misses by far.
constexpr double kMirrorTolerance = 1e-13;

struct Column {
    const cplx* x = nullptr;
    std::size_t count = 0, largest_at = 0;
    double largest = 0.0;  // |x| there
    bool closed = false;   // the inputs j < count hold the mirror of each of theirs
};

// c with b(j) = c conj(a(mirror j)) for every j < count (a and b of one
// count), or 0 when there is none.  The first miss ends the comparison,
// which is where columns that are no mirrors part.
cplx mirror_factor(const Column& a, const Column& b, const std::vector<std::size_t>& mirror) {
    const cplx c = b.x[mirror[a.largest_at]] / std::conj(a.x[a.largest_at]);
    const double scale = std::max(b.largest, std::abs(c) * a.largest);
    const double tol2 = kMirrorTolerance * kMirrorTolerance * scale * scale;
    for (std::size_t j = 0; j < b.count; ++j)
        if (std::norm(b.x[j] - c * std::conj(a.x[mirror[j]])) > tol2) return {};
    return c;
}

}  // namespace

ConvolutionTally convolve_columns(const numkernels::DifferenceConvolution& conv, const ConvolutionColumns& c,
                                  bool hermitian) {
    ConvolutionTally tally;
    const std::size_t ncol = c.counts.size(), nout = c.outputs.size();
    std::size_t widest = 0;
    for (std::size_t n : c.counts) widest = std::max(widest, n);
    const std::vector<std::size_t> in_at = conv.places(c.inputs.first(widest)), out_at = conv.places(c.outputs);
    const auto direct = [&](std::size_t o) {
        conv.apply(std::span(in_at).first(c.counts[o]), c.x + c.ld_x * o, 1, out_at, c.y + c.ld_y * o, 1);
        ++tally.transforms;
    };
    if (!hermitian) {
        for (std::size_t o = 0; o < ncol; ++o)
            if (c.counts[o] > 0) direct(o);
        return tally;
    }

    // The input holding −K of each input (kNone when none does), and the
    // outputs at −K(out_n) beside those at K(out_n).
    std::vector<std::size_t> mirror(widest, kNone);
    std::vector<std::size_t> both(out_at);
    {
        std::vector<numkernels::Triple> negated(std::max(widest, nout));
        const auto negate = [](const numkernels::Triple& k) { return numkernels::Triple{-k[0], -k[1], -k[2]}; };
        for (std::size_t j = 0; j < widest; ++j) negated[j] = negate(c.inputs[j]);
        const std::vector<std::size_t> negated_at = conv.places(std::span(negated).first(widest));
        // Places are codes of a point's components, not offsets on the box.
        std::unordered_map<std::size_t, std::size_t> input_at_place;
        input_at_place.reserve(widest);
        for (std::size_t j = 0; j < widest; ++j) input_at_place.emplace(in_at[j], j);
        for (std::size_t j = 0; j < widest; ++j) {
            const auto found = input_at_place.find(negated_at[j]);
            mirror[j] = found == input_at_place.end() ? kNone : found->second;
        }
        for (std::size_t n = 0; n < nout; ++n) negated[n] = negate(c.outputs[n]);
        const std::vector<std::size_t> out_negated = conv.places(std::span(negated).first(nout));
        both.insert(both.end(), out_negated.begin(), out_negated.end());
    }
    std::vector<Column> cols(ncol);
    for (std::size_t o = 0; o < ncol; ++o) {
        Column& col = cols[o];
        col.x = c.x + c.ld_x * o;
        col.count = c.counts[o];
        col.closed = true;
        for (std::size_t j = 0; j < col.count; ++j) {
            col.closed = col.closed && mirror[j] < col.count;
            const double a = std::abs(col.x[j]);
            if (a > col.largest) col.largest = a, col.largest_at = j;
        }
    }
    std::vector<cplx> w(2 * nout), z(widest);
    // w(n) at K(out_n) and w(nout + n) at −K(out_n).
    const auto two_sided = [&](const cplx* x, std::size_t count) {
        conv.apply(std::span(in_at).first(count), x, 1, both, w.data(), 1);
        ++tally.transforms;
    };
    // Two columns x_k = e_k C x_k (|e_k| = 1): u_k = x_k exp(−i arg(e_k)/2) / |x_k|max
    // is its own mirror, so the sums of z = u_1 + i u_2 split into those of
    // u_1, (z + Cz)/2, and of u_2, (z − Cz)/2i.
    const auto packed = [&](std::size_t o1, cplx e1, std::size_t o2, cplx e2) {
        const Column &a = cols[o1], &b = cols[o2];
        const cplx ha = std::polar(1.0, -0.5 * std::arg(e1)) / a.largest, hb = std::polar(1.0, -0.5 * std::arg(e2)) / b.largest;
        const std::size_t count = std::max(a.count, b.count);
        for (std::size_t j = 0; j < count; ++j)
            z[j] = (j < a.count ? ha * a.x[j] : cplx{}) + cplx(0.0, 1.0) * (j < b.count ? hb * b.x[j] : cplx{});
        two_sided(z.data(), count);
        cplx* ya = c.y + c.ld_y * o1;
        cplx* yb = c.y + c.ld_y * o2;
        for (std::size_t n = 0; n < nout; ++n) {
            const cplx p = w[n], q = std::conj(w[nout + n]);
            ya[n] = 0.5 * (p + q) / ha;
            yb[n] = cplx(0.0, -0.5) * (p - q) / hb;
        }
        tally.packed += 2;
    };

    std::vector<bool> done(ncol, false);
    std::size_t waiting = kNone;  // a column that is its own mirror, not yet packed
    cplx waiting_phase;
    for (std::size_t o = 0; o < ncol; ++o) {
        if (done[o] || c.counts[o] == 0) continue;
        done[o] = true;
        const Column& a = cols[o];
        if (a.largest == 0.0) {
            std::fill_n(c.y + c.ld_y * o, nout, cplx{});
            continue;
        }
        if (!a.closed) {
            direct(o);
            continue;
        }
        std::size_t partner = kNone;
        cplx factor;
        for (std::size_t o2 = o + 1; o2 < ncol && partner == kNone; ++o2) {
            const Column& b = cols[o2];
            if (done[o2] || b.count != a.count || b.largest == 0.0) continue;
            factor = mirror_factor(a, b, mirror);
            if (factor != cplx{}) partner = o2;
        }
        if (partner != kNone) {
            done[partner] = true;
            two_sided(a.x, a.count);
            cplx* ya = c.y + c.ld_y * o;
            cplx* yb = c.y + c.ld_y * partner;
            for (std::size_t n = 0; n < nout; ++n) {
                ya[n] = w[n];
                yb[n] = factor * std::conj(w[nout + n]);
            }
            ++tally.mirrored;
            continue;
        }
        const cplx own = mirror_factor(a, a, mirror);
        if (own == cplx{}) {
            direct(o);
        } else if (waiting == kNone) {
            waiting = o;
            waiting_phase = own;
        } else {
            packed(waiting, waiting_phase, o, own);
            waiting = kNone;
        }
    }
    if (waiting != kNone) direct(waiting);
    return tally;
}

}  // namespace potpar::detail
