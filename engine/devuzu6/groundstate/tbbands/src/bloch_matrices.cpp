/*
 * Builds the dense Bloch matrices of one k-point from the bond tables and keeps the account of
 * their memory. The constructor fixes the band window and prepares its own copy of the tables.
 * FTBSTR then sizes, zeroes and fills both matrices, and FTB_ADDPMAT adds to the same H, so it has
 * to follow FTBSTR. After release_matrices the next point starts again with FTBSTR.
 */
#include "engine/memory_book.h"
#include "engine/run_stop.h"
#include "lrt_chi/record_stream.h"
#include "potpar/record_file.h"
#include "tbbands/tb_band_pass.h"

#include <new>
#include <string>

namespace devuzu6 {

namespace {

// A complex element takes 16 bytes; the product is formed in double because order * order
// overflows an int from 46341 on.
double matrix_megabytes(int order) {
    return engine::MemoryBook::megabytes(static_cast<double>(order) * order * 16.0);
}

}  // namespace

TbBandPass::TbBandPass(TbBandSettings s, const TbModel& model) : s_(std::move(s)), model_(&model) {
    // An unset end falls back to the model's own limit: with 4 bands, first = 3 and last = 0 give
    // the window 3..4.
    first_ = s_.first > 0 ? s_.first : 1;
    last_ = s_.last > 0 ? s_.last : model.n();
    if (first_ > last_ || last_ > model.n())
        engine::stop_in("FTB_OPENSCR", {"The band window " + std::to_string(first_) + ".." + std::to_string(last_) +
                                        " does not lie within the " + std::to_string(model.n()) +
                                        " bands of the tight-binding model."});
    // The tables are copied, so later changes to the model's hoppings do not reach this pass; the
    // model itself is kept by pointer and must outlive it.
    rows_ = model.tables;
    rows_.hoppings = swap_block2_spins(model.tables, model.tables.hoppings);
    rows_.overlaps = swap_block2_spins(model.tables, model.tables.overlaps);
}

// Defined here because the header only forward-declares the record classes that the unique_ptr
// members delete.
TbBandPass::~TbBandPass() = default;

int TbBandPass::points(int mesh) const {
    const auto& k = mesh == MESH_MAIN || s_.kweight.empty() ? s_.kmain : s_.kweight;
    return static_cast<int>(k.size());
}

Vec3 TbBandPass::kpoint(int ik, int mesh) const {
    const auto& list = mesh == MESH_MAIN || s_.kweight.empty() ? s_.kmain : s_.kweight;
    // at() throws for an ik of 0 or beyond the list.
    const Vec3& k = list.at(static_cast<std::size_t>(ik - 1));
    return {s_.kshift[0] + k[0], s_.kshift[1] + k[1], s_.kshift[2] + k[2]};
}

void TbBandPass::FTBSTR(int ik, int mesh) {
    if (s_.check_abort) s_.check_abort();
    const std::size_t size = static_cast<std::size_t>(order()) * static_cast<std::size_t>(order());
    const double mb = matrix_megabytes(order());
    auto allocate_one = [&](std::vector<cplx>& m, const char* name) {
        try {
            m.assign(size, cplx{});
        } catch (const std::bad_alloc&) {
            engine::stop_in("FTBSTR", {"Memory allocation problem detected from",
                                       std::string("the system. Complex array ") + name + " of the size:",
                                       std::to_string(mb) + " Mbyte", "cannot be allocated."});
        }
    };
    allocate_one(H, "HMAT");
    allocate_one(O, "OMAT");
    // FTBSTR runs once per point, but the pair of matrices is booked only once until it is
    // released.
    if (s_.memory && !booked_) s_.memory->add(2.0 * mb, "FTBSTR");
    booked_ = true;
    model_->bonds.bloch_sum(kpoint(ik, mesh), rows_, H, O);
}

void TbBandPass::FTB_ADDPMAT(int ik, int mesh) {
    if (s_.check_abort) s_.check_abort();
    if (model_->pmat.empty()) return;
    model_->bonds.bloch_sum(kpoint(ik, mesh), model_->pmat, H);
}

void TbBandPass::release_matrices() {
    H.clear();
    H.shrink_to_fit();
    O.clear();
    O.shrink_to_fit();
    if (s_.memory && booked_) s_.memory->release(2.0 * matrix_megabytes(order()));
    booked_ = false;
}

}  // namespace devuzu6
