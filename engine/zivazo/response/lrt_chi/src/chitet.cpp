/*
 * Builds the file of response weights for one q and frequency, or hands back a kept file that
 * still fits the run. CHITET checks the index tables, then walks the fine tetrahedra in passes and
 * lets CHI_FINETET add each one's terms to the records of its four coarse corners. Each pass fills
 * only the records assigned to it, so few need be in memory at once; a record opens at its first
 * tetrahedron and is scaled, written and its slot freed at its last. The plan supplies the passes,
 * that last tetrahedron and each record's zone share, and the loops rely on the checks having come
 * first.
 */
#include "lrt_chi/chitet.h"

#include "lrt_chi/chi_finetet.h"
#include "lrt_chi/chitet_plan.h"
#include "lrt_chi/fine_kernel_replay.h"

#include "engine/checksum.h"
#include "engine/memory_book.h"
#include "engine/run_stop.h"
#include "engine/size_check.h"
#include "tetrahedra/fine_in_coarse.h"
#include "tetrahedra/tetra_cuts.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

namespace lrt_chi {
namespace {

std::size_t at(std::int64_t i) { return static_cast<std::size_t>(i); }

// Both end planes count, so 4 x 4 x 4 divisions give 125 points. The cast on the first factor
// carries the whole product in 64 bits.
std::int64_t grid_points(const std::array<int, 3>& d) {
    return static_cast<std::int64_t>(d[0] + 1) * (d[1] + 1) * (d[2] + 1);
}

[[noreturn]] void refuse(std::initializer_list<std::string_view> lines) { engine::stop_in("CHITET", lines); }

// Every table is checked against what it indexes before the loops use it.
void check_input(const ChiMeshes& m, const ChiBands& b, const ChiSettings& s) {
    // The tests for values below 1 come first because a zero ndiv would make the remainder
    // undefined. With ndiv 4, an ndiw of 8 passes and 6 is refused (remainder 2).
    for (int d = 0; d < 3; ++d)
        if (m.ndiv[d] < 1 || m.ndiw[d] < 1 || m.ndiw[d] % m.ndiv[d] != 0)
            refuse({"INIFILE ndiw(:) = " + engine::mesh_text(m.ndiw) + " is not a multiple of ndiv(:) = " + engine::mesh_text(m.ndiv),
                    "in every direction: part of the zone would be left out of the weights.",
                    "Correct ndiw(:) or ndiv(:) in INIFILE."});
    if (m.npts < 1 || m.nq < 1) refuse({"No k-points or no star members of q."});
    const std::int64_t nb = grid_points(m.ndiv);
    if (static_cast<std::int64_t>(m.kpoint.size()) != nb || static_cast<std::int64_t>(m.star.size()) != nb)
        refuse({"The band-mesh tables do not fit ndiv(:) = " + engine::mesh_text(m.ndiv) + "."});
    for (std::int64_t p = 0; p < nb; ++p)
        if (m.kpoint[at(p)] < 1 || m.kpoint[at(p)] > m.npts || m.star[at(p)] < 1 || m.star[at(p)] > m.nq)
            refuse({"Band-mesh point " + std::to_string(p + 1) + " has k-point " + std::to_string(m.kpoint[at(p)]) +
                    " and star member " + std::to_string(m.star[at(p)]) + ", outside 1.." + std::to_string(m.npts) +
                    " and 1.." + std::to_string(m.nq) + "."});
    const std::int64_t nw = grid_points(m.ndiw);
    if (static_cast<std::int64_t>(m.energy_index.size()) != nw || static_cast<std::int64_t>(m.operation.size()) != nw)
        refuse({"The weight-mesh tables do not fit ndiw(:) = " + engine::mesh_text(m.ndiw) + "."});
    // The highest row read is last_band * nspin: band 6 with two spins needs a table of at least
    // 12 rows.
    if (s.nspin < 1 || s.nspin > 2 || s.first_band < 1 || s.last_band < s.first_band ||
        s.last_band * s.nspin > b.energies.ld || s.lwave < 0 || s.lwave > 2)
        refuse({"Band window " + std::to_string(s.first_band) + ".." + std::to_string(s.last_band) + " with " +
                std::to_string(s.nspin) + " spins and l-wave " + std::to_string(s.lwave) +
                " does not fit the band table."});
    auto energy_ok = [&](int ik) { return ik >= 1 && ik <= b.points; };
    for (std::int64_t p = 0; p < nw; ++p) {
        const int ik = m.energy_index[at(p)];
        const int op = m.operation[at(p)];
        // Zero-based place in a table with kq_ld entries per operation: ik = 3, op = 2, kq_ld = 10
        // gives 2 + 10 = 12. A bad ik or op can make it negative, so the condition below tests
        // both before it reads kq_index.
        const std::int64_t kq = static_cast<std::int64_t>(ik - 1) + static_cast<std::int64_t>(m.kq_ld) * (op - 1);
        if (!energy_ok(ik) || op < 1 || ik > m.kq_ld || kq >= static_cast<std::int64_t>(m.kq_index.size()) ||
            !energy_ok(m.kq_index[at(kq)]))
            refuse({"Weight-mesh point " + std::to_string(p + 1) + " has energy index " + std::to_string(ik) +
                    " and operation " + std::to_string(op) + " without a band energy at k or at k+q."});
    }
    if (static_cast<std::int64_t>(b.energies.values.size()) < static_cast<std::int64_t>(b.energies.ld) * b.points)
        refuse({"The band table holds fewer energies than its points."});
}

// The checksum runs on from value to value, so the loop order is part of the result: changing it
// would make existing files look unfit. Only bands in the window enter; a change elsewhere in the
// table leaves the digest as it is.
std::uint64_t energy_digest(const ChiBands& b, const ChiSettings& s) {
    std::uint32_t crc = 0;
    for (int ik = 1; ik <= b.points; ++ik)
        for (int n = s.first_band; n <= s.last_band; ++n)
            for (int sp = 1; sp <= s.nspin; ++sp) {
                const double e = b.energies((n - 1) * s.nspin + sp, ik);
                crc = engine::crc32c(&e, sizeof e, crc);
            }
    return crc;
}

// The one window of the double-delta weights for the whole mesh: from the
// mean spread of the window bands' corner energies at k over the weight-mesh
// tetrahedra the Fermi level cuts.
double double_delta_width(const ChiMeshes& m, const ChiBands& b, const ChiSettings& s,
                          const tetrahedra::FineInCoarse& placement) {
    double spread = 0.0;
    std::int64_t cut = 0;
    for (const auto& pair : placement.pairs) {
        std::array<int, 4> ik{};
        for (int u = 0; u < 4; ++u) ik[at(u)] = m.energy_index[at(pair.fine[at(u)] - 1)];
        for (int sp = 1; sp <= s.nspin; ++sp)
            for (int n = s.first_band; n <= s.last_band; ++n) {
                // Starting from the infinities, the first corner sets both bounds.
                double lo = HUGE_VAL, hi = -HUGE_VAL;
                for (int u = 0; u < 4; ++u) {
                    const double e = b.energies((n - 1) * s.nspin + sp, ik[at(u)]);
                    lo = std::min(lo, e);
                    hi = std::max(hi, e);
                }
                // Strict on both sides, so a band that only touches the level at a corner does not
                // count. Corners 0.1, 0.2, 0.3, 0.6 with the level at 0.25 add a spread of 0.5 and
                // one count, for each band and spin separately.
                if (lo < s.ef && hi > s.ef) {
                    spread += hi - lo;
                    ++cut;
                }
            }
    }
    // Without a cut there is no mean to take; the zero avoids 0/0.
    return cut > 0 ? tetrahedra::double_delta_width(spread / static_cast<double>(cut)) : 0.0;
}

}  // namespace

// Four times the values CHI_FINETET spreads: 4 per state, and per pair of states 6 (p), 4 (i), 1
// (s), 27 (v) and 5(q + 1) (h4 and h1), together 5q + 43. Times four that is 16n and 20q + 172.
// One state with q = 1 gives 16 * (16 + 192) = 3328 bytes. New pair terms in the record need these
// numbers changed too. Doubles keep n * n from overflowing an int.
double chitet_slot_bytes(int states, int lwave) {
    const double n = states;
    const double q = harmonic_products(lwave);
    return 16.0 * (16.0 * n + (20.0 * q + 172.0) * n * n);
}

// The same header is written to a new file and compared with a kept one, so both sides follow any
// change made here.
WgtHeader expected_header(const Vec3& q, double w, const ChiMeshes& m, const ChiBands& b, const ChiSettings& s) {
    const int states = (s.last_band - s.first_band + 1) * s.nspin;
    WgtHeader h;
    // The length is counted in units of 4 bytes. The l-wave enters the header only through it.
    h.record_units = static_cast<std::int32_t>(wgt_record_bytes(states, s.lwave) / 4);
    h.ndiv = m.ndiv;
    h.npts = m.npts;
    h.filled = s.last_band;
    h.empty = s.first_band;
    h.bands = b.total;
    h.h_bands = b.h_bands;
    h.nspin = s.nspin;
    h.spin_orbit = s.spin_orbit;
    h.broad = s.broad;
    h.w = w;
    h.q = q;
    h.lattice_constant = m.lattice_constant;
    // A step is one division of the band mesh, so ndiv steps make the whole vector: 8 steps of
    // 0.125 give 1.
    for (int d = 0; d < 3; ++d)
        for (int x = 0; x < 3; ++x) h.reciprocal[at(d)][at(x)] = m.ndiv[at(d)] * m.ndiv_step[at(d)][at(x)];
    h.ndiw = m.ndiw;
    h.ef = s.ef;
    h.energy_digest = energy_digest(b, s);
    return h;
}

std::filesystem::path CHITET(const Vec3& q, double w, const ChiMeshes& m, const ChiBands& b, const ChiSettings& s,
                             engine::MemoryBook* memory, KeptChiTetPlan* kept) {
    check_input(m, b, s);
    const std::filesystem::path path = s.wgtfile_flag != 0 ? s.wgtfile : s.scratch;
    if (path.empty()) refuse({"No name for the weight file."});
    const WgtHeader header = expected_header(q, w, m, b, s);

    // A kept file is used only when it was made for this run; otherwise it
    // is made again, and the output says which field told them apart.
    if (s.wgtfile_flag == 2) {
        // Within this block kept is the header read from the file and hides the plan parameter of
        // the same name.
        bool complete = false;
        const auto kept = read_wgt_header(path, &complete);
        // An unreadable file also leaves field empty, which is why the return below tests kept as
        // well. An incomplete file is reported under the field q.
        std::string field = !kept ? "" : !complete ? "q" : first_difference(*kept, header);
        if (kept && field.empty()) return path;
        engine::write_line(kept ? " <CHITET>:: WGTFILE " + path.string() + " does not fit the run (" + field +
                                      "): it is made again"
                                : " <CHITET>:: WGTFILE " + path.string() + " cannot be read: it is made again");
    }

    const int states = (s.last_band - s.first_band + 1) * s.nspin;
    const WeightRecordLayout layout(states, s.lwave);
    const std::int64_t nrec = static_cast<std::int64_t>(m.nq) * m.npts;
    engine::MemoryCharge slots(memory, engine::MemoryBook::megabytes(chitet_slot_bytes(states, s.lwave)), "CHI_CHITET");

    const std::int64_t record_bytes = 8 * layout.reals;
    // Holds the plan when the caller keeps none. The reference below points into it, so it has to
    // outlive the passes.
    std::optional<ChiTetPlan> own;
    const ChiTetPlan& plan = kept ? kept->of(m, record_bytes, s.record_budget_bytes, memory)
                                  : own.emplace(make_chitet_plan(m, record_bytes, s.record_budget_bytes));
    const tetrahedra::FineInCoarse& placement = plan.placement;
    const std::vector<double>& share = plan.share;
    const std::vector<std::int64_t>& last = plan.last;
    const std::vector<int>& pass_of = plan.pass_of;
    const int passes = plan.passes;
    const std::int64_t held_records = plan.held_records;
    engine::MemoryCharge held(memory, engine::MemoryBook::megabytes(static_cast<double>(held_records * record_bytes)),
                              "CHI_CHITET");

    // Records in hand: the slot of each (-1: none), and slots to reuse.
    std::vector<int> slot_of(at(nrec), -1);
    // Each slot has its own buffer on purpose: when the outer vector grows, the inner ones are
    // moved and their data stays put, so pointers already given to the same tetrahedron's earlier
    // corners remain valid.
    std::vector<std::vector<double>> slot_values;
    std::vector<int> free_slots;
    auto open_record = [&](int r) {
        int& slot = slot_of[at(r - 1)];
        if (slot >= 0) return slot_values[at(slot)].data();
        if (free_slots.empty()) {
            slot = static_cast<int>(slot_values.size());
            slot_values.emplace_back(at(layout.reals), 0.0);
        } else {
            slot = free_slots.back();
            free_slots.pop_back();
            // A reused slot still holds the values of the record last written from it.
            std::fill(slot_values[at(slot)].begin(), slot_values[at(slot)].end(), 0.0);
        }
        slot_values[at(slot)][0] = share[at(r - 1)];
        return slot_values[at(slot)].data();
    };
    // Where the terms of corners outside the pass go.
    std::vector<double> elsewhere(passes > 1 ? at(layout.reals) : 0);

    // Every stored value carries the spin factor.
    const double factor = 2.0 / s.nspin;
    WgtFileWriter out(path, header, layout, nrec);
    auto close_record = [&](int r) {
        int& slot = slot_of[at(r - 1)];
        std::vector<double>& values = slot_values[at(slot)];
        // The factor is applied once, at closing, and covers the zone share put in at opening.
        for (double& v : values) v *= factor;
        out.write(static_cast<std::int64_t>(r) + 1, values);
        free_slots.push_back(slot);
        slot = -1;
    };

    const FineTetContext context{m,
                                 b,
                                 s,
                                 layout,
                                 q,
                                 w,
                                 tetrahedra::fine_tetrahedron_volume(placement.meshes),
                                 double_delta_width(m, b, s, placement)};
    const int n1 = m.ndiw[0] + 1, n2 = m.ndiw[1] + 1;
    // Shared by all tetrahedra to save allocations; CHI_FINETET clears its flags on entry, so no
    // result carries over.
    FineTetScratch scratch;
    for (int pass = 0; pass < passes; ++pass) {
        const ChiTetPlan::Pass& tets = plan.pass[at(pass)];
        // A copy, so that the replay stored in the plan stays unchanged for a later call with the
        // same plan.
        FineKernelReplay replay = *tets.replay;
        FineTetrahedron t;
        t.replay = &replay;
        t.scratch = &scratch;
        // i counts within the pass and is what the replay is given; x is the place among all
        // pairs, which last and plan.order use.
        for (std::size_t i = 0; i < tets.count(placement.pairs.size()); ++i) {
            const std::size_t x = tets(i);
            const auto& pair = placement.pairs[x];
            const FineKernelReplay::Key key = chitet_kernel_key(m, pair);
            t.beta = &placement.interpolation(pair);
            for (int u = 0; u < 4; ++u) t.order[at(u)] = plan.order[x][at(u)];
            for (int u = 0; u < 4; ++u) {
                const int p = pair.fine[at(u)] - 1;
                const int r = pair.coarse[at(u)];
                // Splits the point number into its three mesh coordinates, the first running
                // fastest: with n1 = n2 = 5, p = 37 gives (2, 2, 1), as 2 + 2 * 5 + 1 * 25 = 37.
                t.point[at(u)] = {p % n1, (p / n1) % n2, p / (n1 * n2)};
                // The key holds the energy indices at k in its first four places and those at k +
                // q in the last four.
                t.energy[at(u)] = key[at(u)];
                t.energy_kq[at(u)] = key[at(4 + u)];
                // Terms for another pass's record land in a buffer nobody reads, so CHI_FINETET
                // needs no test of its own. They count only when that other pass runs this
                // tetrahedron.
                t.slot[at(u)] = pass_of[at(r - 1)] == pass ? open_record(r) : elsewhere.data();
            }
            replay.begin(i);
            CHI_FINETET(context, t);
            replay.end(i);
            // Closing waits until all four corners have their terms. Corners of other passes have
            // no slot, and closing resets the slot to -1, so a record named by two corners is
            // written once.
            for (int r : pair.coarse)
                if (slot_of[at(r - 1)] >= 0 && last[at(r - 1)] == static_cast<std::int64_t>(x)) close_record(r);
        }
    }
    // A record no fine tetrahedron reaches holds its zone share alone.
    for (std::int64_t r = 1; r <= nrec; ++r)
        if (last[at(r - 1)] < 0 && share[at(r - 1)] != 0.0) {
            // These records never pass through close_record, so the factor is applied here. Only
            // this single value is written, and an unreached record with zero share is not written
            // at all.
            const double v = share[at(r - 1)] * factor;
            out.write(r + 1, std::span<const double>(&v, 1));
        }
    // Comes after the last write, share-only records included.
    out.commit();
    return path;
}

}  // namespace lrt_chi
