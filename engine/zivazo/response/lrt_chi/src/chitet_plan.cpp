#include "lrt_chi/chitet_plan.h"

#include "kernels/same_bits.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>

namespace lrt_chi {
namespace {

std::size_t at(std::int64_t i) { return static_cast<std::size_t>(i); }

std::int64_t grid_points(const std::array<int, 3>& d) {
    return static_cast<std::int64_t>(d[0] + 1) * (d[1] + 1) * (d[2] + 1);
}

}  // namespace

std::size_t ChiTetPlan::bytes() const {
    std::size_t n = placement.bytes() + sizeof(double) * share.size() + sizeof(std::int64_t) * last.size() +
                    sizeof(int) * pass_of.size();
    for (const Pass& p : pass)
        n += sizeof(std::size_t) * p.tetrahedra.size() + (p.replay ? p.replay->bytes() : 0);
    n += sizeof(order[0]) * order.size();
    return n;
}

namespace {

// Tetrahedron x's corners in the order of `lead`'s, a tetrahedron with the
// same shared key: place u takes the corner with the index pair of lead's
// corner u, equal pairs in corner order.
std::array<std::uint8_t, 4> corner_order(const FineKernelReplay::Key& own, const FineKernelReplay::Key& lead) {
    std::array<std::uint8_t, 4> order{0, 1, 2, 3};
    std::array<bool, 4> taken{};
    for (int u = 0; u < 4; ++u)
        for (int v = 0; v < 4; ++v)
            if (!taken[at(v)] && own[at(v)] == lead[at(u)] && own[at(4 + v)] == lead[at(4 + u)]) {
                taken[at(v)] = true;
                order[at(u)] = static_cast<std::uint8_t>(v);
                break;
            }
    return order;
}

}  // namespace

ChiTetPlan make_chitet_plan(const ChiMeshes& m, std::int64_t record_bytes, std::size_t budget_bytes) {
    ChiTetPlan plan;
    const std::int64_t nrec = static_cast<std::int64_t>(m.nq) * m.npts;
    plan.records = nrec;

    // The band mesh's corners carry the (star member, k-point) records, the
    // weight mesh's every grid point its own number.
    tetrahedra::BandPassMeshes bp;
    bp.coarse.div = m.ndiv;
    bp.coarse.step = m.ndiv_step;
    bp.coarse.points = static_cast<int>(nrec);
    bp.coarse.map.resize(m.kpoint.size());
    for (std::size_t p = 0; p < m.kpoint.size(); ++p) bp.coarse.map[p] = (m.star[p] - 1) * m.npts + m.kpoint[p];
    bp.fine.div = m.ndiw;
    bp.fine.step = m.ndiw_step;
    bp.fine.points = static_cast<int>(grid_points(m.ndiw));
    bp.fine.map.resize(at(bp.fine.points));
    for (int p = 0; p < bp.fine.points; ++p) bp.fine.map[at(p)] = p + 1;
    bp.corners = m.corners;
    bp.lattice_constant = m.lattice_constant;

    // The zone share of each band-mesh tetrahedron, a quarter to each corner
    // (record r's share at r - 1).
    plan.share.assign(at(nrec), 0.0);
    const double vc = 1.0 / (6.0 * m.ndiv[0] * m.ndiv[1] * m.ndiv[2]);
    for (int i3 = 0; i3 < m.ndiv[2]; ++i3)
        for (int i2 = 0; i2 < m.ndiv[1]; ++i2)
            for (int i1 = 0; i1 < m.ndiv[0]; ++i1)
                for (const auto& tet : m.corners)
                    for (const auto& o : tet)
                        plan.share[at(bp.coarse.at(i1 + o[0], i2 + o[1], i3 + o[2]) - 1)] += vc / 4.0;

    plan.placement = tetrahedra::fine_in_coarse(bp, "<DELTET>:: INTERNAL ERROR: W=0", "CHITET");
    const auto& pairs = plan.placement.pairs;
    const std::size_t ntet = pairs.size();
    // A record is complete after the last fine tetrahedron with a corner on
    // it: only the records between their first and their last tetrahedron
    // are held, and each goes to the file as soon as it is complete.  At a
    // q of no symmetry that is a few planes of the band mesh; where the
    // group of q joins distant points into one record, the tetrahedra are
    // integrated in passes when the records in hand would pass the budget,
    // each pass completing a share of the records (taken in the order of
    // their first tetrahedron) and sending the other corners' terms nowhere.
    // Every record still takes its terms in the order of the tetrahedra, so
    // its sums are those of a table of all records.
    plan.last.assign(at(nrec), -1);
    std::vector<int> first_order;  // the records in the order of their first tetrahedron
    for (std::size_t x = 0; x < ntet; ++x)
        for (int r : pairs[x].coarse) {
            if (plan.last[at(r - 1)] < 0) first_order.push_back(r);
            plan.last[at(r - 1)] = static_cast<std::int64_t>(x);
        }
    plan.pass_of.assign(at(nrec), 0);
    auto in_pass = [&](std::size_t x, int pass) {
        for (int r : pairs[x].coarse)
            if (plan.pass_of[at(r - 1)] == pass) return true;
        return false;
    };
    // The most records a pass holds at once.
    auto held_in = [&](int pass) {
        std::vector<char> open(at(nrec), 0);
        std::int64_t live = 0, most = 0;
        for (std::size_t x = 0; x < ntet; ++x) {
            if (!in_pass(x, pass)) continue;
            for (int r : pairs[x].coarse)
                if (plan.pass_of[at(r - 1)] == pass && !open[at(r - 1)]) open[at(r - 1)] = 1, ++live;
            most = std::max(most, live);
            for (int r : pairs[x].coarse)
                if (open[at(r - 1)] == 1 && plan.last[at(r - 1)] == static_cast<std::int64_t>(x))
                    open[at(r - 1)] = 2, --live;
        }
        return most;
    };
    const std::int64_t budget_records =
        std::max<std::int64_t>(1, static_cast<std::int64_t>(budget_bytes) / record_bytes);
    plan.held_records = held_in(0);
    if (plan.held_records > budget_records) {
        const auto touched = static_cast<std::int64_t>(first_order.size());
        plan.passes = static_cast<int>((touched + budget_records - 1) / budget_records);
        for (std::int64_t i = 0; i < touched; ++i)
            plan.pass_of[at(first_order[at(i)] - 1)] = static_cast<int>(i / budget_records);
        plan.held_records = 0;
        for (int pass = 0; pass < plan.passes; ++pass) plan.held_records = std::max(plan.held_records, held_in(pass));
    }

    plan.pass.resize(at(plan.passes));
    for (int pass = 0; pass < plan.passes; ++pass) {
        ChiTetPlan::Pass& p = plan.pass[at(pass)];
        if (plan.passes > 1)
            for (std::size_t x = 0; x < ntet; ++x)
                if (in_pass(x, pass)) p.tetrahedra.push_back(x);
        std::vector<FineKernelReplay::Key> keys(p.count(ntet));
        for (std::size_t i = 0; i < keys.size(); ++i) keys[i] = shared_kernel_key(chitet_kernel_key(m, pairs[p(i)]));
        // The kept results hold no more than the records in hand at most
        // (4 MiB at least); past that, sets not yet begun work their weights
        // out.
        p.replay.emplace(keys, std::max(static_cast<std::size_t>(plan.held_records * record_bytes),
                                        std::size_t{4} << 20));
    }
    // The kernels' corner order: the first member's of each set of the
    // whole mesh, so that the passes do not change it.  One pass has those
    // sets; several passes take them from sets made over every tetrahedron
    // (kept nothing, they only find the first members).  A tetrahedron
    // without a partner keeps its own order.
    std::optional<FineKernelReplay> whole;
    if (plan.passes > 1) {
        std::vector<FineKernelReplay::Key> keys(ntet);
        for (std::size_t x = 0; x < ntet; ++x) keys[x] = shared_kernel_key(chitet_kernel_key(m, pairs[x]));
        whole.emplace(keys, 0);
    }
    const FineKernelReplay& sets = whole ? *whole : *plan.pass[0].replay;
    plan.order.assign(ntet, {0, 1, 2, 3});
    for (std::size_t x = 0; x < ntet; ++x)
        if (const std::size_t f = sets.first_of(x); f != x)
            plan.order[x] = corner_order(chitet_kernel_key(m, pairs[x]), chitet_kernel_key(m, pairs[f]));
    return plan;
}

FineKernelReplay::Key chitet_kernel_key(const ChiMeshes& m, const tetrahedra::FineInCoarse::Pair& pair) {
    FineKernelReplay::Key key{};
    for (int u = 0; u < 4; ++u) {
        const int p = pair.fine[at(u)] - 1;
        const int ik = m.energy_index[at(p)];
        key[at(u)] = ik;
        key[at(4 + u)] = m.kq_index[at(static_cast<std::int64_t>(ik - 1) +
                                      static_cast<std::int64_t>(m.kq_ld) * (m.operation[at(p)] - 1))];
    }
    return key;
}

FineKernelReplay::Key shared_kernel_key(const FineKernelReplay::Key& corners) {
    std::array<std::pair<int, int>, 4> pairs{};
    for (int u = 0; u < 4; ++u) pairs[at(u)] = {corners[at(u)], corners[at(4 + u)]};
    std::sort(pairs.begin(), pairs.end());
    FineKernelReplay::Key key{};
    for (int u = 0; u < 4; ++u) {
        key[at(u)] = pairs[at(u)].first;
        key[at(4 + u)] = pairs[at(u)].second;
    }
    return key;
}

bool KeptChiTetPlan::same(const Inputs& a, const ChiMeshes& m, std::int64_t record_bytes, std::size_t budget_bytes) {
    const ChiMeshes& k = a.meshes;
    return a.record_bytes == record_bytes && a.budget_bytes == budget_bytes && k.ndiv == m.ndiv &&
           kernels::same_bits(k.ndiv_step, m.ndiv_step) && k.kpoint == m.kpoint && k.star == m.star &&
           k.npts == m.npts && k.nq == m.nq && k.ndiw == m.ndiw && kernels::same_bits(k.ndiw_step, m.ndiw_step) &&
           k.energy_index == m.energy_index && k.operation == m.operation &&
           k.kq_index == m.kq_index && k.kq_ld == m.kq_ld && k.corners == m.corners &&
           kernels::same_bits(k.lattice_constant, m.lattice_constant);
}

const ChiTetPlan& KeptChiTetPlan::of(const ChiMeshes& meshes, std::int64_t record_bytes, std::size_t budget_bytes,
                                     engine::MemoryBook* memory) {
    if (plan_ && inputs_ && same(*inputs_, meshes, record_bytes, budget_bytes)) return *plan_;
    // Forget the old plan first: a stop in the making leaves none behind.
    plan_.reset();
    inputs_.reset();
    hold_.hold(0.0, "CHI_CHITET");
    plan_.emplace(make_chitet_plan(meshes, record_bytes, budget_bytes));
    inputs_.emplace(Inputs{meshes, record_bytes, budget_bytes});
    ++made_;
    hold_.set_book(memory);
    const double copies = sizeof(int) * static_cast<double>(meshes.kpoint.size() + meshes.star.size() +
                                                            meshes.energy_index.size() + meshes.operation.size() +
                                                            meshes.kq_index.size());
    hold_.hold(engine::MemoryBook::megabytes(static_cast<double>(plan_->bytes()) + copies), "CHI_CHITET");
    return *plan_;
}

}  // namespace lrt_chi
