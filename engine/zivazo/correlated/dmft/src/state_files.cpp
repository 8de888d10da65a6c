/*
 * Keeps files of state records on scratch until they are saved under their final paths, and lays
 * out the records for the LMTO and tight-binding bases. StateFiles opens one file per kept range
 * of states, hands each to a writing callback, and either saves it or removes it. The functions
 * that count a record's values and those that write it must agree, because the count fixes the
 * record length when the file is opened. In both bases the right side comes first, then the left.
 */
#include "dmft/state_files.h"

#include "bands/lmto_bands.h"
#include "dmft/sphere_sums.h"
#include "potpar/record_file.h"
#include "state_coefficients.h"

#include <span>

namespace dmft {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// The band-spin indices of states first..last, state after state.
std::vector<int> band_spins(int nspin, int first, int last) {
    std::vector<int> t;
    for (int n = first; n <= last; ++n)
        for (int s = 1; s <= nspin; ++s) t.push_back((n - 1) * nspin + s);
    return t;
}

// The right (OMAT) or conjugate-left (HMAT) components of the states on the
// extra states of their own spin block: zero outside the window.
std::vector<cplx> extra_components(PassContext& c, const std::vector<int>& states, bool right) {
    auto& p = c.pass;
    const auto& z = p.z;
    std::vector<cplx> x(states.size() * at(z.nbxtra));
    for (std::size_t q = 0; q < states.size(); ++q) {
        const int t = states[q], s = (t - 1) % z.nspin + 1, i = (t - 1) / z.nspin + 1;
        // Leaves the zeros from the construction of x in place for this state.
        if (!z.in_window(i)) continue;
        const int pole = (i - z.iblow) * z.nspin + s;
        for (int e = 1; e <= z.nbxtra; ++e) {
            // The extra states follow the window rows inside each spin block: with nb() = 6 and
            // nbwin() = 4, s = 2 and e = 1 give row 11.
            const int r = (s - 1) * z.nb() + z.nbwin() + e;
            x[q * at(z.nbxtra) + at(e - 1)] = right ? p.o(r, pole) : p.h(r, pole);
        }
    }
    return x;
}

}  // namespace

StateFiles::StateFiles(const std::string& scratch_prefix, std::vector<Kept> kept,
                       const std::function<std::int64_t(int, int)>& record_values, std::int64_t records) {
    for (Kept& k : kept) {
        // A value is a double-precision complex number of 16 bytes.
        const std::int64_t bytes = 16 * record_values(k.first, k.last);
        auto f = std::make_unique<potpar::RecordFile>(scratch_prefix + k.scratch_suffix, bytes, records);
        // The file is opened before k is moved from, since its name needs the suffix that goes
        // with k.
        files_.push_back({std::move(k), std::move(f)});
    }
}

// Removes the scratch files that were not saved. The null check covers a save() that stopped
// partway, with some entries already released.
StateFiles::~StateFiles() {
    for (auto& f : files_)
        if (f.records) f.records->remove();
}

std::vector<std::string> StateFiles::scratch_paths() const {
    std::vector<std::string> paths;
    for (const auto& f : files_) paths.push_back(f.records->path());
    return paths;
}

void StateFiles::write(const std::function<void(potpar::RecordFile&, int, int)>& write) {
    for (auto& f : files_) write(*f.records, f.kept.first, f.kept.last);
}

// Each scratch file is removed only after its copy under the final path is made. Afterwards the
// list is empty, so write() does nothing and scratch_paths() returns no names.
void StateFiles::save() {
    for (auto& f : files_) {
        f.records->save_as(f.kept.path);
        f.records->remove();
        f.records.reset();
    }
    files_.clear();
}

std::int64_t lmto_state_record_values(const bands::PanelBasis& basis, const PassSizes& z, int first, int last) {
    const int n = std::max(last - first + 1, 0);
    // The cast comes before the multiplications, so the count of extra components is formed in 64
    // bits. A range with last below first counts as no states.
    const auto one_side = static_cast<std::int64_t>(bands::coefficient_record_length(basis, z.norbs, n)) +
                          static_cast<std::int64_t>(n) * z.nspin * z.nbxtra;
    return 2 * one_side;
}

void write_lmto_state_record(PassContext& c, const SphereSumInputs& in, potpar::RecordFile& f, std::int64_t record,
                             int first, int last) {
    const int nspin = c.pass.z.nspin, norbs = c.pass.z.norbs;
    const std::vector<int> states = band_spins(nspin, first, last);
    StateCoefficients screened = pole_coefficients(c, in, states);
    StateCoefficients bare = pole_coefficients(c, in, states, true);
    const std::vector<cplx> extra_r = extra_components(c, states, true), extra_l = extra_components(c, states, false);
    // Band-spin index of the first state; subtracting it turns t into a position in the
    // coefficient arrays.
    const int t0 = (first - 1) * nspin + 1;
    // The pieces are views, not copies: the coefficient sets and extra components they point into
    // must live until f.write has run.
    std::vector<std::span<const cplx>> pieces;
    for (const bool right : {true, false}) {
        bands::append_coefficient_pieces(*in.basis, nspin, norbs, first, last, [&](int block, int atom, int ikap, int sigma, int t) {
            const int q = t - t0;
            if (block == 0) return static_cast<const cplx*>(screened.head(right ? screened.head_r : screened.head_l, atom, ikap, sigma, q));
            if (block == 1) return static_cast<const cplx*>(bare.head(right ? bare.head_r : bare.head_l, atom, ikap, sigma, q));
            return static_cast<const cplx*>(screened.tail(right ? screened.tail_r : screened.tail_l, atom, ikap, sigma, q));
        }, pieces);
        const auto& x = right ? extra_r : extra_l;
        // Without extra states the vectors are empty and add no piece, which matches the zero that
        // nbxtra gives in the record length.
        if (!x.empty()) pieces.emplace_back(x.data(), x.size());
    }
    f.write(record, pieces);
}

std::int64_t tight_binding_state_record_values(const PassSizes& z, int first, int last) {
    // Right and left vectors of norbs * ntborb values per band-spin state: two states with nspin =
    // 2, norbs = 1 and ntborb = 3 take 24.
    return 2 * static_cast<std::int64_t>(std::max(last - first + 1, 0)) * z.nspin * z.norbs * z.ntborb;
}

void write_tight_binding_state_record(const PassContext& c, potpar::RecordFile& f, std::int64_t record, int first,
                                      int last) {
    const auto& p = c.pass;
    const auto& z = p.z;
    // Column length of the coefficient arrays, which hold both spin blocks even when only one is
    // written.
    const std::size_t rows = at(z.nspin * z.ntborb);
    std::vector<std::span<const cplx>> pieces;
    for (const auto* v : {&p.tbcof_r, &p.tbcof_l})
        for (int n = first; n <= last; ++n)
            for (int s = 1; s <= z.nspin; ++s) {
                const int t = (n - 1) * z.nspin + s;
                // With spin-orbit coupling both orbital spins, else the state's own.
                const int s1 = z.norbs == 2 ? 1 : s, count = z.norbs * z.ntborb;
                // For nspin = 2, norbs = 1 and ntborb = 3, state t = 4 of spin 2 starts at 3 + 6 *
                // 3 = 21 and gives 3 values; with norbs = 2 it starts at 18 and gives 6.
                pieces.emplace_back(v->data() + at(s1 - 1) * at(z.ntborb) + rows * at(t - 1), at(count));
            }
    f.write(record, pieces);
}

}  // namespace dmft
