#include "potpar/mirrored_convolution.h"

#include "engine/k_point_threads.h"

#include <algorithm>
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

// The sums of one or two columns: a column alone (direct), a column and
// its partner from the same transform (mirrored, factor e1), two columns
// packed into one transform (phases e1, e2), or a zero column.
struct Task {
    enum Kind { zero, direct, mirrored, packed } kind;
    std::size_t first, second;
    cplx e1, e2;
};

}  // namespace

ConvolutionTally convolve_columns(const numkernels::DifferenceConvolution& conv, const ConvolutionColumns& c,
                                  bool hermitian, int threads) {
    ConvolutionTally tally;
    const std::size_t ncol = c.counts.size(), nout = c.outputs.size();
    std::size_t widest = 0;
    for (std::size_t n : c.counts) widest = std::max(widest, n);
    const std::vector<std::size_t> in_at = conv.places(c.inputs.first(widest)), out_at = conv.places(c.outputs);
    // The columns' sums are first laid out as tasks, in column order, each
    // writing its own columns of y; the tasks then run on the threads, each
    // thread on meshes of its own.  A task's sums are the same on any
    // thread, so the columns are too.
    std::vector<Task> tasks;
    std::vector<std::size_t> mirror(widest, kNone);
    std::vector<std::size_t> both(out_at);
    std::vector<Column> cols(ncol);
    if (!hermitian) {
        for (std::size_t o = 0; o < ncol; ++o)
            if (c.counts[o] > 0) tasks.push_back({Task::direct, o, 0, {}, {}});
    } else {
        // The input holding −K of each input (kNone when none does), and the
        // outputs at −K(out_n) beside those at K(out_n).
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
        std::vector<bool> done(ncol, false);
        std::size_t waiting = kNone;  // a column that is its own mirror, not yet packed
        cplx waiting_phase;
        for (std::size_t o = 0; o < ncol; ++o) {
            if (done[o] || c.counts[o] == 0) continue;
            done[o] = true;
            const Column& a = cols[o];
            if (a.largest == 0.0) {
                tasks.push_back({Task::zero, o, 0, {}, {}});
                continue;
            }
            if (!a.closed) {
                tasks.push_back({Task::direct, o, 0, {}, {}});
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
                tasks.push_back({Task::mirrored, o, partner, factor, {}});
                continue;
            }
            const cplx own = mirror_factor(a, a, mirror);
            if (own == cplx{}) {
                tasks.push_back({Task::direct, o, 0, {}, {}});
            } else if (waiting == kNone) {
                waiting = o;
                waiting_phase = own;
            } else {
                tasks.push_back({Task::packed, waiting, o, waiting_phase, own});
                waiting = kNone;
            }
        }
        if (waiting != kNone) tasks.push_back({Task::direct, waiting, 0, {}, {}});
    }
    for (const Task& t : tasks) {
        if (t.kind != Task::zero) ++tally.transforms;
        if (t.kind == Task::mirrored) ++tally.mirrored;
        if (t.kind == Task::packed) tally.packed += 2;
    }

    // Each thread's meshes, and its w(n) at K(out_n) and w(nout + n) at
    // −K(out_n), and z, made at its first task.
    struct ThreadWork {
        numkernels::DifferenceConvolution::Meshes meshes;
        std::vector<cplx> w, z;
    };
    const int count = static_cast<int>(tasks.size());
    threads = std::max(1, std::min(threads, count));
    std::vector<ThreadWork> work(static_cast<std::size_t>(threads));
    engine::parallel_points(count, threads, [&](int i, int thread) {
        const Task& t = tasks[static_cast<std::size_t>(i)];
        ThreadWork& my = work[static_cast<std::size_t>(thread)];
        if (t.kind == Task::zero) {
            std::fill_n(c.y + c.ld_y * t.first, nout, cplx{});
            return;
        }
        // Alone, the convolution's own meshes serve.
        const auto apply = [&](std::span<const std::size_t> at, const cplx* x, std::size_t count_in,
                               std::span<const std::size_t> outs, cplx* y) {
            if (threads == 1) {
                conv.apply(at.first(count_in), x, 1, outs, y, 1);
                return;
            }
            if (my.meshes.bytes() == 0) my.meshes = conv.meshes();
            conv.apply(at.first(count_in), x, 1, outs, y, 1, my.meshes);
        };
        if (t.kind == Task::direct) {
            apply(in_at, c.x + c.ld_x * t.first, c.counts[t.first], out_at, c.y + c.ld_y * t.first);
            return;
        }
        my.w.resize(2 * nout);
        cplx* const w = my.w.data();
        // w(n) at K(out_n) and w(nout + n) at −K(out_n).
        const auto two_sided = [&](const cplx* x, std::size_t n) { apply(in_at, x, n, both, w); };
        if (t.kind == Task::mirrored) {
            const Column& a = cols[t.first];
            two_sided(a.x, a.count);
            cplx* ya = c.y + c.ld_y * t.first;
            cplx* yb = c.y + c.ld_y * t.second;
            for (std::size_t n = 0; n < nout; ++n) {
                ya[n] = w[n];
                yb[n] = t.e1 * std::conj(w[nout + n]);
            }
            return;
        }
        // Two columns x_k = e_k C x_k (|e_k| = 1): u_k = x_k exp(−i arg(e_k)/2) / |x_k|max
        // is its own mirror, so the sums of z = u_1 + i u_2 split into those of
        // u_1, (z + Cz)/2, and of u_2, (z − Cz)/2i.
        const Column &a = cols[t.first], &b = cols[t.second];
        const cplx ha = std::polar(1.0, -0.5 * std::arg(t.e1)) / a.largest, hb = std::polar(1.0, -0.5 * std::arg(t.e2)) / b.largest;
        const std::size_t n_in = std::max(a.count, b.count);
        my.z.resize(widest);
        cplx* const z = my.z.data();
        for (std::size_t j = 0; j < n_in; ++j)
            z[j] = (j < a.count ? ha * a.x[j] : cplx{}) + cplx(0.0, 1.0) * (j < b.count ? hb * b.x[j] : cplx{});
        two_sided(z, n_in);
        cplx* ya = c.y + c.ld_y * t.first;
        cplx* yb = c.y + c.ld_y * t.second;
        for (std::size_t n = 0; n < nout; ++n) {
            const cplx p = w[n], q = std::conj(w[nout + n]);
            ya[n] = 0.5 * (p + q) / ha;
            yb[n] = cplx(0.0, -0.5) * (p - q) / hb;
        }
    });
    return tally;
}

}  // namespace potpar::detail
