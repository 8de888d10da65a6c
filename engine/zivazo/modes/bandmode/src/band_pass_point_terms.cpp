#include "bandmode/band_pass_work.h"

#include "engine/k_point_threads.h"
#include "engine/run_stop.h"

#include <algorithm>
#include <sstream>
#include <utility>

namespace bandmode {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

std::size_t array_bytes(const bands::BandArray<bands::cplx>& a) { return sizeof(bands::cplx) * a.data.capacity(); }

}  // namespace

bool BandPassWork::terms_ahead(int k, int p, int mode) {
    if (terms_count_ > 0 && p == terms_p_ && mode == terms_mode_ && k >= terms_first_ && k < terms_first_ + terms_count_)
        return point_terms_[at(k - terms_first_)].ready;
    terms_count_ = 0;
    // The force sums read the band arrays of each point at its turn; the
    // points of small problems are summed at their turns (steps).
    if (pulay_ || threads_ <= 1 || sum_settings_.run_level <= 2 || small_points_) return false;
    if (mode == 0) {
        // The first point of the batch solved last: k_bands gave its
        // coefficients to the band arrays, the later points' wait in their
        // solutions until their turn.
        if (solved_count_ < 2 || k != solved_first_ || p != solved_p_ || solved_mode_ != 0) return false;
        const int count = solved_count_;
        solved_count_ = 0;
        make_point_terms(k, count, p, mode, [this, k, p](int i) -> std::array<const bands::BandArray<bands::cplx>*, 3> {
            if (i == 0) return {&arrays_->CLMB, &arrays_->CLMBD, &arrays_->CLMV};
            const bands::StagedProblem& s = batch_problems_[at(i)];
            // A point without a solution stops the run at its turn, before its sums.
            if (!s.coefficients || s.failed_block != 0 || s.ik != k + i || s.ipan != p || s.mode != 0) return {};
            return {&s.clmb, &s.clmbd, &s.clmv};
        });
        return point_terms_[0].ready;
    }
    // The re-accumulation of the window bands, whose coefficients are read
    // back from their records: a run of points is read ahead, in k-point
    // order, each point into its own arrays.
    const bool unpacked = mode == 1 && p == 1 && sum_settings_.hub_scheme <= 2;
    // Runs of equal sizes, as the first pass's batches, whose solutions'
    // coefficient arrays they then find enough of.
    const int nk = solver_settings_.nk.at(0);
    const int runs = (nk + sum_batch_ - 1) / std::max(sum_batch_, 1);
    const int size = runs > 1 ? (nk + runs - 1) / runs : sum_batch_;
    const int run = std::min(size, nk - k + 1);
    if (!unpacked || run < 2) return false;
    if (point_terms_.size() < at(run)) point_terms_.resize(at(run));
    // A point whose record cannot be read ends the run there: it is read
    // again at its own turn, after the points before it are summed, and
    // stops the pass then, as the points read one by one do.
    int count = 0;
    for (int i = 0; i < run; ++i, ++count) {
        PointTerms& t = point_terms_[at(i)];
        t.coefficients = point_coefficients(i);
        const auto& mine = t.coefficients;
        const std::array<bands::BandArray<bands::cplx>*, 3> band{&arrays_->CLMB, &arrays_->CLMBD, &arrays_->CLMV};
        const auto swap = [&] {
            for (std::size_t c = 0; c < 3; ++c) mine[c]->data.swap(band[c]->data);
        };
        // Read through the band arrays, as the point's own turn reads it.
        swap();
        try {
            bands::read_coefficients(*window_coefficients_, k + i, *arrays_, basis_, sum_settings_.norbs, sum_settings_.ibot[0],
                                     sum_settings_.itop[0], false);
        } catch (...) {
            swap();
            if (i == 0) throw;
            break;
        }
        swap();
    }
    make_point_terms(k, count, p, mode, [this](int i) -> std::array<const bands::BandArray<bands::cplx>*, 3> {
        const auto& c = point_terms_[at(i)].coefficients;
        return {c[0], c[1], c[2]};
    });
    return point_terms_[0].ready;
}

std::array<bands::BandArray<bands::cplx>*, 3> BandPassWork::point_coefficients(int i) {
    // The coefficient arrays of the batch's solutions are idle between the
    // first passes' batches, and shaped as the band arrays': they serve
    // first.  (What they hold outside the bands read is never read.)
    const std::array<const bands::BandArray<bands::cplx>*, 3> band{&arrays_->CLMB, &arrays_->CLMBD, &arrays_->CLMV};
    const auto fits = [&band](const std::array<bands::BandArray<bands::cplx>*, 3>& c) {
        for (std::size_t j = 0; j < 3; ++j)
            if (c[j]->extent != band[j]->extent) return false;
        return true;
    };
    if (at(i) < batch_problems_.size()) {
        bands::StagedProblem& s = batch_problems_[at(i)];
        const std::array<bands::BandArray<bands::cplx>*, 3> c{&s.clmb, &s.clmbd, &s.clmv};
        if (fits(c)) return c;
    }
    PointTerms& t = point_terms_[at(i)];
    const std::array<bands::BandArray<bands::cplx>*, 3> c{&t.clmb, &t.clmbd, &t.clmv};
    for (std::size_t j = 0; j < 3; ++j)
        c[j]->shape_as(*band[j]);
    return c;
}

void BandPassWork::make_point_terms(
    int first, int count, int p, int mode,
    const std::function<std::array<const bands::BandArray<bands::cplx>*, 3>(int i)>& coefficients) {
    if (point_terms_.size() < at(count)) point_terms_.resize(at(count));
    std::vector<std::array<const bands::BandArray<bands::cplx>*, 3>> sources;
    std::vector<const potpar::EnvelopeCoefficients*> envelopes;
    for (int i = 0; i < count; ++i) {
        const int k = first + i;
        sources.push_back(coefficients(i));
        envelopes.push_back(in_.coefficients ? in_.coefficients->find(p - 1, 0, k, kpoint(k, p, 0), positions_[at(p - 1)].nlmto)
                                             : nullptr);
    }
    terms_first_ = first;
    terms_count_ = count;
    terms_p_ = p;
    terms_mode_ = mode;
    // Nothing on a thread touches the book: the run's terms are held here
    // as a whole once they are made.
    bands::OneCentreInputs inputs = sum_inputs();
    inputs.memory = nullptr;
    engine::sharing_points(count, std::min(threads_, count), [&](int i, int) {
        PointTerms& t = point_terms_[at(i)];
        t.k = first + i;
        t.p = p;
        t.mode = mode;
        t.failed = nullptr;
        t.printed.clear();
        const auto& c = sources[at(i)];
        t.ready = c[0] != nullptr;
        if (!t.ready) return;
        // The engine's output is the thread's own; what the point printed
        // goes to the run's output at its turn.
        std::ostringstream lines;
        std::ostream* const before = &engine::output();
        engine::set_output(&lines);
        try {
            // Each point's own l-sum, with its own work.
            const bands::BandLSum lsum = bands::band_lsum(*in_.setup, *in_.parameters, *c[0], *c[2]);
            bands::one_centre_terms(t.k, p, mode, *arrays_, *c[0], *c[2], inputs, lsum, t.one_centre);
            bands::plane_wave_terms(t.k, p, mode, *arrays_, *c[1], pw_sums_, envelopes[at(i)], t.plane_waves);
        } catch (...) {
            t.failed = std::current_exception();
        }
        engine::set_output(before);
        t.printed = lines.str();
    });
    std::size_t bytes = 0;
    for (const PointTerms& t : point_terms_)
        bytes += t.one_centre.bytes() + t.plane_waves.bytes() + array_bytes(t.clmb) + array_bytes(t.clmbd) + array_bytes(t.clmv);
    terms_held_.set_book(in_.memory);
    terms_held_.hold(engine::MemoryBook::megabytes(static_cast<double>(bytes)), "LMTBND");
}

void BandPassWork::add_point_terms(int k, int p, int mode) {
    PointTerms& t = point_terms_[at(k - terms_first_)];
    if (t.k != k || t.p != p || t.mode != mode)
        engine::TERMINATE("The band pass made the sums of k-point " + std::to_string(t.k) + " where " + std::to_string(k) +
                          " was due.");
    if (k == terms_first_ + terms_count_ - 1) terms_count_ = 0;
    if (!t.printed.empty()) {
        engine::output() << t.printed;
        engine::output().flush();
    }
    if (t.failed) {
        terms_count_ = 0;
        std::rethrow_exception(t.failed);
    }
    // The band arrays hold the point's coefficients, as its own read would
    // have left them.
    if (mode == 1) {
        arrays_->CLMB.data.swap(t.coefficients[0]->data);
        arrays_->CLMBD.data.swap(t.coefficients[1]->data);
        arrays_->CLMV.data.swap(t.coefficients[2]->data);
    }
    bands::add_one_centre_terms(k, p, mode, *arrays_, sum_inputs(), t.one_centre);
    bands::add_plane_wave_terms(p, *arrays_, pw_sums_, pw_kept_, t.plane_waves);
    // Added: the terms go, so that they are not held beside the next
    // batch's matrices.
    t.one_centre = {};
    t.plane_waves = {};
    std::size_t bytes = 0;
    for (const PointTerms& u : point_terms_)
        bytes += u.one_centre.bytes() + u.plane_waves.bytes() + array_bytes(u.clmb) + array_bytes(u.clmbd) + array_bytes(u.clmv);
    terms_held_.hold(engine::MemoryBook::megabytes(static_cast<double>(bytes)), "LMTBND");
}

}  // namespace bandmode
