/*
 * Builds the head and tail coefficients of chosen states by summing band-pass columns with the
 * window's right and left components, and writes the right-hand ones as a record.
 * pole_coefficients sizes the arrays, then fills them state by state in parallel;
 * write_state_record runs it twice, for screened and bare heads. A state is addressed by its
 * position in the list, not by its band-spin index.
 */
#include "state_coefficients.h"

#include "bands/band_arrays.h"
#include "bands/lmto_bands.h"
#include "dmft/paired_sums.h"
#include "dmft/sphere_sums.h"
#include "engine/k_point_threads.h"
#include "engine/run_stop.h"

#include <algorithm>
#include <span>

namespace dmft {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

}  // namespace

// The dimensions and the state list must be set first, since they give the sizes. Two spin blocks
// are laid out whatever nspin is, and at least one state, so the arrays keep room for one even
// when the list is empty.
void StateCoefficients::allocate() {
    const std::size_t blocks = at(natom) * at(nkap) * 2 * at(std::max(static_cast<int>(states.size()), 1));
    head_r.assign(blocks * at(nlmb), cplx{});
    head_l.assign(blocks * at(nlmb), cplx{});
    tail_r.assign(blocks * at(nlmv), cplx{});
    tail_l.assign(blocks * at(nlmv), cplx{});
}

StateCoefficients pole_coefficients(PassContext& c, const SphereSumInputs& in, std::vector<int> states, bool bare) {
    auto& p = c.pass;
    const auto& z = p.z;
    const bands::BandPassArrays& a = *in.arrays;
    const bands::PanelBasis& basis = *in.basis;
    StateCoefficients sc;
    sc.nlmb = static_cast<int>(a.CLMB.extent[0]);
    sc.nlmv = static_cast<int>(a.CLMV.extent[0]);
    sc.natom = basis.natom;
    sc.nkap = basis.nkapp;
    sc.states = std::move(states);
    const int nq = static_cast<int>(sc.states.size());
    sc.allocate();
    const int nb = z.nb();
    // Each state fills its own blocks, so the states are made side by side.
    auto make_state = [&](int q, int) {
        // The terms of one block, in order: at most one per window band and
        // spin.
        const std::size_t most = at(std::max(z.nspin * z.nbwin(), 1));
        std::vector<PairedTerm> heads(most), tails(most);
        std::size_t nterms = 0;
        const int t = sc.states[at(q)];
        // Undoes the band-spin index: with nspin = 2, t = 5 gives s = 1 and i = 3.
        const int s = (t - 1) % z.nspin + 1, i = (t - 1) / z.nspin + 1;
        for (int sigma = 1; sigma <= z.nspin; ++sigma) {
            // The block of the other spin keeps the zeros from allocate().
            if (z.norbs == 1 && sigma != s) continue;
            for (int kappa = 1; kappa <= sc.nkap; ++kappa)
                for (int atom = 1; atom <= sc.natom; ++atom) {
                    cplx* hr = sc.head(sc.head_r, atom, kappa, sigma, q);
                    cplx* hl = sc.head(sc.head_l, atom, kappa, sigma, q);
                    cplx* vr = sc.tail(sc.tail_r, atom, kappa, sigma, q);
                    cplx* vl = sc.tail(sc.tail_l, atom, kappa, sigma, q);
                    nterms = 0;
                    auto add = [&](int col, cplx right, cplx left) {
                        // Only the heads have a bare form; the tails below are the same either
                        // way. The terms hold pointers into the band arrays, which must stay
                        // unchanged until the sums are made.
                        const cplx* b = bare ? &a.CLMBD(1, atom, kappa, sigma, col) : &a.CLMB(1, atom, kappa, sigma, col);
                        if (nterms == most) engine::TERMINATE("<pole_coefficients>: more terms than window states.");
                        heads[nterms] = {b, right, left};
                        tails[nterms] = {&a.CLMV(1, atom, kappa, sigma, col), right, left};
                        ++nterms;
                    };
                    if (!z.in_window(i)) {
                        add((z.band_of(i) - 1) * z.nspin + s, 1.0, 1.0);
                    } else {
                        // Poles are numbered with spin fastest, counted from the window's first
                        // state: iblow = 3, nspin = 2, i = 4 and s = 1 give column 3.
                        const int pole = (i - z.iblow) * z.nspin + s;
                        for (int s2 = 1; s2 <= z.nspin; ++s2) {
                            if (z.norbs == 1 && s2 != sigma) continue;
                            for (int j = 1; j <= z.nbwin(); ++j) {
                                // Rows, unlike poles, are grouped by spin in blocks of nb. The
                                // band column goes back to spin fastest: iblow = 3, j = 1 and s2 =
                                // 1 give 5 for nspin = 2, which is band 3 of spin 1.
                                const int r = (s2 - 1) * nb + j;
                                add((z.iblow + j - 2) * z.nspin + s2, p.o(r, pole), p.h(r, pole));
                            }
                        }
                    }
                    add_paired_terms(hr, hl, std::span<const PairedTerm>(heads.data(), nterms), sc.nlmb);
                    add_paired_terms(vr, vl, std::span<const PairedTerm>(tails.data(), nterms), sc.nlmv);
                }
        }
    };
    // Estimates the multiplications, right and left, to choose the thread count; starting from 2.0
    // keeps the whole product in floating point, clear of integer overflow.
    const double products = 2.0 * nq * (z.norbs == 1 ? 1 : z.nspin) * sc.nkap * sc.natom * z.nspin * z.nbwin() *
                            static_cast<double>(sc.nlmb + sc.nlmv);
    engine::parallel_points(nq, engine::threads_for_work(products, nq), make_state);
    return sc;
}

void write_state_record(PassContext& c, const SphereSumInputs& in, potpar::RecordFile& f, int record, int b1, int b2) {
    const int nspin = c.pass.z.nspin, norbs = c.pass.z.norbs;
    std::vector<int> states;
    for (int b = b1; b <= b2; ++b)
        for (int s = 1; s <= nspin; ++s) states.push_back((b - 1) * nspin + s);
    StateCoefficients sc = pole_coefficients(c, in, states);
    StateCoefficients bc = pole_coefficients(c, in, states, true);
    bands::write_coefficients(f, record, *in.basis, nspin, norbs, b1, b2, [&](int block, int at, int ikap, int sigma, int t) {
        // The states are consecutive, so the position is the distance from the first one: b1 = 3
        // and nspin = 2 make t = 6 position 1.
        const int q = t - ((b1 - 1) * nspin + 1);
        if (block == 0) return static_cast<const cplx*>(sc.head(sc.head_r, at, ikap, sigma, q));
        if (block == 1) return static_cast<const cplx*>(bc.head(bc.head_r, at, ikap, sigma, q));
        return static_cast<const cplx*>(sc.tail(sc.tail_r, at, ikap, sigma, q));
    });
}

}  // namespace dmft
