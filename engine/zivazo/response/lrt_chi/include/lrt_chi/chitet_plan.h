#pragma once
// What CHITET's weights rest on besides the band energies: the placement of
// the weight-mesh tetrahedra in the band-mesh ones, the zone share of each
// record, when each record is complete, how the tetrahedra are split into
// passes under the record budget, and which tetrahedra share their kernels'
// results (their corners carry the same energy indices, in some order).
// None of it depends on the energies, the Fermi level or the frequency, so
// a loop that calls CHITET on the same meshes every iteration keeps it.

#include "lrt_chi/chitet.h"
#include "lrt_chi/fine_kernel_replay.h"

#include "engine/memory_book.h"
#include "tetrahedra/fine_in_coarse.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace lrt_chi {

struct ChiTetPlan {
    tetrahedra::FineInCoarse placement;  // its meshes: the records on the band mesh, point numbers on the weight mesh
    std::int64_t records = 0;            // (star member, k-point) records
    std::vector<double> share;           // zone share of record r at r - 1
    std::vector<std::int64_t> last;      // the last tetrahedron with a corner on each record (-1: none)
    std::vector<int> pass_of;            // the pass that completes each record
    int passes = 1;
    std::int64_t held_records = 0;       // the most records in hand at once
    // Each pass's tetrahedra in order (empty for a single pass: all of
    // them) and the sets among them as the replay starts out.
    struct Pass {
        std::vector<std::size_t> tetrahedra;
        std::optional<FineKernelReplay> replay;
        std::size_t count(std::size_t all) const { return tetrahedra.empty() ? all : tetrahedra.size(); }
        std::size_t operator()(std::size_t i) const { return tetrahedra.empty() ? i : tetrahedra[i]; }
    };
    std::vector<Pass> pass;
    // For each tetrahedron, the corner that stands at each place of the
    // kernels' inputs: the corner with the index pair that the first
    // tetrahedron with its shared key has at that place (over the whole
    // mesh, so that the passes do not change it).
    std::vector<std::array<std::uint8_t, 4>> order;
    std::size_t bytes() const;
};

// The energy indices of fine tetrahedron x's corners at k (0..3) and at
// k + q (4..7), corner by corner.
FineKernelReplay::Key chitet_kernel_key(const ChiMeshes& meshes, const tetrahedra::FineInCoarse::Pair& pair);

// The same four index pairs (at k, at k + q) in ascending order.  The
// tetrahedra with one such key carry the same corner energies, though not
// always at the same corners (the group's images of a tetrahedron, many of
// them with their corners in another order), and share their kernels'
// results: each member gives the kernels its corner values in the order of
// the set's first member, so a replayed result is the worked-out one.
FineKernelReplay::Key shared_kernel_key(const FineKernelReplay::Key& corners);

// The plan for the meshes, records of `record_bytes` each, at most
// `budget_bytes` of them in hand.
ChiTetPlan make_chitet_plan(const ChiMeshes& meshes, std::int64_t record_bytes, std::size_t budget_bytes);

// The plan kept from one call to the next: made again whenever any of its
// inputs differs in any bit from what it was made of, and held on the
// memory book meanwhile.
class KeptChiTetPlan {
public:
    const ChiTetPlan& of(const ChiMeshes& meshes, std::int64_t record_bytes, std::size_t budget_bytes,
                         engine::MemoryBook* memory);
    // How many times a plan was made (for tests).
    int made() const { return made_; }

private:
    struct Inputs {
        ChiMeshes meshes;
        std::int64_t record_bytes = 0;
        std::size_t budget_bytes = 0;
    };
    static bool same(const Inputs& a, const ChiMeshes& meshes, std::int64_t record_bytes, std::size_t budget_bytes);

    std::optional<Inputs> inputs_;
    std::optional<ChiTetPlan> plan_;
    engine::MemoryHold hold_;
    int made_ = 0;
};

}  // namespace lrt_chi
