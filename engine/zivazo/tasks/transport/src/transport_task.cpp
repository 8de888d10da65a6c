/*
 * Sizes and fills the work arrays of the transport task on 'A' and frees them on 'D'; any other
 * letter does nothing. The megabytes booked on 'A' are kept in the task so that 'D' returns the
 * same amount, which is why each 'A' needs its 'D' before the next 'A'.
 */
#include "transport/transport_task.h"

#include "engine/memory_book.h"

namespace transport {

namespace {
// A negative dimension gives an empty array instead of wrapping to a huge size.
std::size_t at(int i) { return static_cast<std::size_t>(i < 0 ? 0 : i); }
}  // namespace

void TRA_ALLOCATE(TransportTask& t, char action) {
    if (action == 'A') {
        const std::size_t nb = at(t.ndimb()), nw = at(t.nomgtra + 2);
        t.ebndk.assign(nb * at(t.nkpt) * nw, cplx{});
        t.ebndw.assign(nb * at(t.nkpt) * nw, cplx{});
        t.sbndk.assign(nb * at(t.nkpt) * nw, cplx{});
        t.wbndk.assign(nb * at(t.nkpt) * nw, cplx{});
        t.zbndk.assign(nb * at(t.nkpt), cplx(1.0));
        t.hmat.assign(at(t.ndimw()) * at(t.ndimw()), cplx{});
        t.omat.assign(at(t.ndimw()) * at(t.ndimw()), cplx{});
        // Counts the band arrays and the two matrices at 16 bytes per element; the arrays sized
        // below are not in the booking.
        const double counted = 4.0 * static_cast<double>(nb * at(t.nkpt) * nw) * 16.0 +
                               static_cast<double>(nb * at(t.nkpt)) * 16.0 + 2.0 * static_cast<double>(t.hmat.size()) * 16.0;
        t.booked_mb = engine::MemoryBook::megabytes(counted);
        if (t.memory) t.memory->add(t.booked_mb, "TRA_ALLOCATE");
        t.traacc.assign(at(t.nomgtra + 1) * at(t.nomgpair + 1) * 18, cplx{});
        t.wpairk.assign(at(t.ndimt()) * at(t.ndimt()) * 4 * at(t.nkpt), cplx{});
        const std::size_t nf = at(t.ndimf());
        for (auto* a : {&t.vlr, &t.vll, &t.vrl, &t.vrr}) a->assign(nf * nf * at(t.nfrq()) * 3, cplx{});
    } else if (action == 'D') {
        for (auto* a : {&t.ebndk, &t.ebndw, &t.sbndk, &t.wbndk, &t.zbndk, &t.hmat, &t.omat, &t.traacc, &t.wpairk, &t.vlr,
                        &t.vll, &t.vrl, &t.vrr}) {
            a->clear();
            a->shrink_to_fit();
        }
        if (t.memory) t.memory->release(t.booked_mb);
        // A repeated 'D' then releases zero.
        t.booked_mb = 0.0;
    }
}

}  // namespace transport
