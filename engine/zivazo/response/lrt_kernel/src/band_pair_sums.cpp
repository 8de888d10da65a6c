#include "lrt_kernel/band_pair_sums.h"

#include "engine/run_stop.h"
#include "lrt_kernel/held_pair_columns.h"
#include "numkernels/complex_product.h"

#include <cblas.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>
#include <utility>

namespace lrt_kernel {
namespace {

std::size_t uz(long long i) { return static_cast<std::size_t>(i); }

// One partner of an occupied state in DELTOS: its label, the two pair
// weights and the two matrix elements of the perturbation.
struct PairTerm {
    int inb;
    cplx wh, wg, mh, mg;
};

// A coefficient accessor of the input: its array when the caller gave
// one, its function otherwise.
struct Coefficients {
    const SphereCoefficients* array;
    const std::function<cplx(int, int, int, int, int)>* read;
    cplx operator()(int lm, int a, int k, int s, int ibs) const {
        if (!array) return (*read)(lm, a, k, s, ibs);
        return lm <= array->nlm() ? (*array)(lm, a, k + 1, s, ibs) : cplx();
    }
    // The values of lm = first .. first + n - 1 into out: from the array
    // as one run (its harmonics lie one after the other, lm fastest), the
    // heads above its harmonics 0; lm by lm from the function.
    void run(int first, int n, int a, int k, int s, int ibs, cplx* out) const {
        if (n <= 0) return;
        if (!array) {
            for (int i = 0; i < n; ++i) out[i] = (*read)(first + i, a, k, s, ibs);
            return;
        }
        const int held = std::clamp(array->nlm() - first + 1, 0, n);
        if (held > 0) {
            const cplx* from = &(*array)(first, a, k + 1, s, ibs);
            (void)(*array)(first + held - 1, a, k + 1, s, ibs);  // the run's end inside the array
            std::copy_n(from, held, out);
        }
        std::fill(out + held, out + n, cplx());
    }
    void run(int n, int a, int k, int s, int ibs, cplx* out) const { run(1, n, a, k, s, ibs, out); }
};

// The pair's weights of one k-point, the same for the states of each
// degenerate group at k and at k + q.
lrt_setup::BandPairWeights pair_weights(const BandPairSumInput& in, const char* routine) {
    lrt_setup::BandPairWeights w(in.record, *in.layout, in.weights, routine);
    const auto& st = in.weights;
    if (st.panel > 1 || st.nbfs < st.nbfi) return w;
    std::vector<double> at_k, at_kq;
    for (int b = st.nbfi; b <= st.nbfs; ++b)
        for (int s = 1; s <= in.nspin; ++s) {
            const int ibs = (b - 1) * in.nspin + s;
            at_k.push_back(in.eband(ibs, in.ik));
            at_kq.push_back(in.eband(ibs, in.ikq));
        }
    w.average_over_degenerate_states(at_k, at_kq, in.ik == in.ikq);
    return w;
}

// The weights of the pair of state im (band m, spin s) at k and state inb
// (band n, spin s2) at k + q, and its two band-energy matrix elements:
// <inb|dH - e dO|im> at the pair's mean energy, and its partner.
// The band energies of the pair (occupied state im, partner inb) at k and
// at k + q.
struct PairEnergies {
    double ekm, ekqn, ekn, ekqm;
};

PairEnergies pair_energies(const BandPairSumInput& in, int im, int inb) {
    return {in.eband(im, in.ik), in.eband(inb, in.ikq), in.eband(inb, in.ik), in.eband(im, in.ikq)};
}

// The pair's two weights, which depend on the band energies alone.
lrt_setup::BandPairWeights::Weights pair_weights_of(const BandPairSumInput& in, lrt_setup::BandPairWeights& w,
                                                    const PairEnergies& e, int m, int s, int n, int s2,
                                                    double spin_factor) {
    return w.pair(m, s, n, s2, e.ekm + in.omega - e.ekqn, e.ekn + in.omega - e.ekqm, spin_factor);
}

// The perturbation's two matrix elements of the pair, those of the input x.
std::pair<cplx, cplx> pair_elements(const BandPairSumInput& x, const PairEnergies& e, int im, int inb) {
    return {x.bbm1(inb, im) - 0.5 * (e.ekm + e.ekqn) * x.bbm2(inb, im),
            x.bbm1(im, inb) - 0.5 * (e.ekn + e.ekqm) * x.bbm2(im, inb)};
}

PairTerm pair_term(const BandPairSumInput& in, lrt_setup::BandPairWeights& w, int m, int s, int im, int n, int s2, int inb,
                   double spin_factor) {
    const PairEnergies e = pair_energies(in, im, inb);
    const auto pw = pair_weights_of(in, w, e, m, s, n, s2, spin_factor);
    const auto [mh, mg] = pair_elements(in, e, im, inb);
    return {inb, pw.wh, pw.wg, mh, mg};
}

// DELTOS's arrays of one atom, kept by the thread from call to call: a
// pair's call would otherwise allocate and clear some hundred kilobytes.
struct Scratch {
    std::vector<cplx> dlq_t, dlk_t, dlq_b, dlk_b, cq_t, ck_t, cq_b, ck_b, b2_to, b2_from, fq, fk, ckc_t, ckc_b, out_qt,
        out_kt, out_qb, out_kb, own_kt, own_kb, own_qt, own_qb;
    std::vector<std::vector<PairTerm>> pair_terms;
    std::vector<char> terms_kept, b2_made, held_l;
    std::vector<int> kept_at, fast_states;
    std::vector<lrt_setup::BandPairWeights::Weights> fast_diag;
    // At least n elements of v, their values whatever they were: for arrays
    // written whole before they are read.
    static cplx* room(std::vector<cplx>& v, std::size_t n) {
        if (v.size() < n) v.resize(n);
        return v.data();
    }
    // The same with the first n zero: for arrays partly written or summed into.
    static cplx* cleared(std::vector<cplx>& v, std::size_t n) {
        cplx* p = room(v, n);
        std::fill_n(p, n, cplx{});
        return p;
    }
};

// DTOSINT's arrays of one spin pair, kept by the thread from call to call
// as DELTOS's are (through Scratch::room and Scratch::cleared).
struct InterstitialScratch {
    std::vector<cplx> wb, wa, wac, cq, ck, ch, cg, doq, dok, rq, rk, dpq, dpk, ps, qs;
};

}  // namespace

void DELTOS(const BandPairSumInput& in) {
    if (in.lrttask == 5) return;
    if (in.omega < 0.0) engine::TERMINATE("<LRT_DTOSPAR>: Omega<0 not ready");
    lrt_setup::BandPairWeights w = pair_weights(in, "DELTOS");
    const Coefficients cfk_b{in.ck_b_array, &in.cfk_b}, cfk_t{in.ck_t_array, &in.cfk_t};
    const Coefficients cfq_b{in.cq_b_array, &in.cfq_b}, cfq_t{in.cq_t_array, &in.cfq_t};
    const auto& st = in.weights;
    const int ns = in.nspin, nk = in.nkap;
    const bool phonon = in.lrtscheme == 2 && (in.lrttask == 1 || in.lrttask == 3 || in.lrttask == 4);
    auto label = [&](int b, int s) { return (b - 1) * ns + s; };
    for (const lrt_setup::SpinPair& sp : lrt_setup::spin_pairs(ns, in.norbs)) {
        const int spk = sp.spin_k, spq = sp.spin_kq;
        FirstOrderDensityMatrices copy;
        if (!in.held) copy = in.read(sp.ispin, sp.iorbs);
        FirstOrderDensityMatrices& ocr = in.held ? in.held(sp.ispin, sp.iorbs) : copy;
        // Spins of the occupied band and of its partners.
        std::vector<int> sm, sn;
        for (int s = 1; s <= ns; ++s) {
            if (in.norbs == 2 || s == spq) sm.push_back(s);
            if (in.norbs == 2 || s == spk) sn.push_back(s);
        }
        // The columns of this k-point go after those held for the spin pair
        // (all of them summed into ocr at once when no holder is given).
        DensityMatrixColumns own;
        DensityMatrixColumns& columns = in.held && in.held_columns ? in.held_columns(sp.ispin, sp.iorbs) : own;
        const int more = static_cast<int>(2 * sm.size() * uz(std::max(st.nbfs, 0)));
        if (columns.width > 0 && columns.width + more > kHeldColumns) columns.flush(ocr);
        {
            DensityMatrixColumns shape;
            shape.nk = nk;
            shape.atoms.resize(uz(in.natom));
            for (int a = 1; a <= in.natom; ++a) {
                const int sort = in.atom_sort[uz(a - 1)];
                const int lt = in.lmaxt[uz(sort - 1)], lb = in.lmaxb[uz(sort - 1)];
                DensityMatrixColumns::Atom& h = shape.atoms[uz(a - 1)];
                h.nlt = (lt + 1) * (lt + 1);
                h.basis_rows.assign(uz(nk), 0);
                for (int k1 = 0; k1 < nk; ++k1)
                    for (int l1 = 0; l1 <= std::min(lt, lb); ++l1)
                        if (in.in_basis(l1, a, k1)) h.basis_rows[uz(k1)] = (l1 + 1) * (l1 + 1);
            }
            if (columns.width == 0) {
                columns.nk = shape.nk;
                columns.atoms.resize(shape.atoms.size());
                for (std::size_t a = 0; a < shape.atoms.size(); ++a) {
                    columns.atoms[a].nlt = shape.atoms[a].nlt;
                    columns.atoms[a].basis_rows = shape.atoms[a].basis_rows;
                }
            } else if (!columns.same_shape(shape)) {
                engine::TERMINATE("DELTOS: the held columns of the density matrices were gathered for other atoms.");
            }
        }
        columns.grow(more);
        for (int a = 1; a <= in.natom; ++a) {
            const int sort = in.atom_sort[static_cast<std::size_t>(a - 1)];
            const int lt = in.lmaxt[static_cast<std::size_t>(sort - 1)], lb = in.lmaxb[static_cast<std::size_t>(sort - 1)];
            const int nlt = (lt + 1) * (lt + 1);
            const int nbs = ns * st.nbtop;
            // dlq/dlk (lm, k, ibs_m) for the T and B coefficients.
            auto at = [&](int lm, int k, int ibs) {
                return static_cast<std::size_t>((lm - 1) + nlt * (k + nk * (ibs - 1)));
            };
            // Every element of the arrays below that is read is written
            // first in this call, except the basis coefficients outside the
            // basis, which are read as zeros: the arrays are the thread's
            // own, kept from call to call, and only those are cleared.
            thread_local Scratch work;
            const std::size_t nd = static_cast<std::size_t>(nlt * nk * nbs);
            cplx* const dlq_t = Scratch::room(work.dlq_t, nd);
            cplx* const dlk_t = Scratch::room(work.dlk_t, nd);
            cplx* const dlq_b = Scratch::room(work.dlq_b, nd);
            cplx* const dlk_b = Scratch::room(work.dlk_b, nd);
            // Whether the basis holds channel l at radial function k, asked
            // once per atom: the sums below ask it for every state.
            std::vector<char>& held_l = work.held_l;
            held_l.assign(uz(lt + 1) * uz(nk), 0);
            for (int k = 0; k < nk; ++k)
                for (int l = 0; l <= std::min(lt, lb); ++l) held_l[uz(l) + uz(lt + 1) * uz(k)] = in.in_basis(l, a, k) ? 1 : 0;
            auto basis = [&](int l, int k) { return held_l[uz(l) + uz(lt + 1) * uz(k)] != 0; };
            // The pair weights and matrix elements of each occupied state,
            // with its partners in their order.
            std::vector<std::vector<PairTerm>>& pair_terms = work.pair_terms;
            if (pair_terms.size() < uz(nbs)) pair_terms.resize(uz(nbs));
            std::vector<char>& terms_kept = work.terms_kept;
            std::vector<int>& kept_at = work.kept_at;
            terms_kept.assign(uz(nbs), 0);
            kept_at.assign(uz(nbs), 0);
            // The coefficients of every state at this atom, read once per (lm,
            // state, radial function) for all the sums below: the states of
            // the occupied bands are among the partners (their spins are the
            // partners' spins), and the basis coefficients are only used
            // where the basis holds l.
            const std::size_t nc = static_cast<std::size_t>(nlt) * static_cast<std::size_t>(nbs) * static_cast<std::size_t>(nk);
            cplx* const cq_t = Scratch::room(work.cq_t, nc);
            cplx* const ck_t = Scratch::room(work.ck_t, nc);
            cplx* const cq_b = Scratch::cleared(work.cq_b, nc);
            cplx* const ck_b = Scratch::cleared(work.ck_b, nc);
            int kc = 0;  // the radial function of the reads below
            auto cik = [&](int lm, int ibs, int k) { return static_cast<std::size_t>((lm - 1) + nlt * ((ibs - 1) + nbs * k)); };
            auto ci = [&](int lm, int ibs) { return cik(lm, ibs, kc); };
            // bbm2 of each occupied state with every state of the panel.
            cplx* const b2_to = Scratch::room(work.b2_to, uz(nbs) * uz(nbs));
            cplx* const b2_from = Scratch::room(work.b2_from, uz(nbs) * uz(nbs));
            std::vector<char>& b2_made = work.b2_made;
            b2_made.assign(uz(nbs), 0);
            // The pair factors of the states whose sums go through BLAS, by
            // state, and what the products give.
            const std::size_t nstates = static_cast<std::size_t>(std::max(st.nbfs, 0)) * sm.size();
            cplx* const fq = Scratch::room(work.fq, uz(nbs) * nstates);
            cplx* const fk = Scratch::room(work.fk, uz(nbs) * nstates);
            std::vector<int>& fast_states = work.fast_states;
            fast_states.resize(nstates);
            std::vector<lrt_setup::BandPairWeights::Weights>& fast_diag = work.fast_diag;
            fast_diag.resize(nstates);
            cplx* const ckc_t = Scratch::room(work.ckc_t, uz(nlt) * uz(nbs));
            cplx* const ckc_b = Scratch::room(work.ckc_b, uz(nlt) * uz(nbs));
            cplx* const out_qt = Scratch::room(work.out_qt, uz(nlt) * nstates);
            cplx* const out_kt = Scratch::room(work.out_kt, uz(nlt) * nstates);
            cplx* const out_qb = Scratch::room(work.out_qb, uz(nlt) * nstates);
            cplx* const out_kb = Scratch::room(work.out_kb, uz(nlt) * nstates);
            for (int k = 0; k < nk; ++k) {
                kc = k;
                if (st.nbfs >= 1 && !sm.empty())
                    for (int u = 1; u <= st.nbtop; ++u)
                        for (int s3 : sn) {
                            const int iu = label(u, s3);
                            cfq_t.run(nlt, a, k, spq, iu, &cq_t[ci(1, iu)]);
                            cfk_t.run(nlt, a, k, spk, iu, &ck_t[ci(1, iu)]);
                            for (int l = 0; l <= lt; ++l) {
                                if (!basis(l, k)) continue;
                                const int lm = l * l + 1;
                                cfq_b.run(lm, 2 * l + 1, a, k, spq, iu, &cq_b[ci(lm, iu)]);
                                cfk_b.run(lm, 2 * l + 1, a, k, spk, iu, &ck_b[ci(lm, iu)]);
                            }
                        }
                int nfast = 0;
                for (int m = 1; m <= st.nbfs; ++m)
                    for (int s : sm) {
                        const int im = label(m, s);
                        const auto diag = w.diagonal(m, s, sp.factor);
                        cplx* const to = b2_to + uz(nbs) * uz(im - 1);
                        cplx* const from = b2_from + uz(nbs) * uz(im - 1);
                        if (!b2_made[uz(im - 1)]) {
                            b2_made[uz(im - 1)] = 1;
                            for (int u = 1; u <= st.nbtop; ++u)
                                for (int s3 : sn) {
                                    const int iu = label(u, s3);
                                    to[static_cast<std::size_t>(iu - 1)] = in.bbm2(iu, im);
                                    from[static_cast<std::size_t>(iu - 1)] = in.bbm2(im, iu);
                                }
                        }
                        // With the pair terms of the state settled, its sums over
                        // the partners are one column of a product through BLAS:
                        // the coefficients against the pair factors wh mh - wh/2
                        // dO and wg mg + wg/2 dO.  Terms that move while they are
                        // taken go the way below, lm by lm, as the record says.
                        // The pair terms of the state.  The weights of the pairs are
                        // the same for every lm and radial function while the checks
                        // leave the record as it is; once they move, each pass takes
                        // them again, as the record then says, with its warnings.
                        const auto take_terms = [&](std::size_t slot) {
                            const int reported = w.reported(), changed = w.changed();
                            std::vector<PairTerm>& terms = pair_terms[slot];
                            terms.clear();
                            for (int n = st.nbfi; n <= st.nbtop; ++n)
                                for (int s2 : sn) terms.push_back(pair_term(in, w, m, s, im, n, s2, label(n, s2), sp.factor));
                            terms_kept[slot] = w.reported() == reported && w.changed() == changed;
                            kept_at[slot] = changed;
                        };
                        {
                            const std::size_t slot = static_cast<std::size_t>(im - 1);
                            if (!terms_kept[slot] || kept_at[slot] != w.changed()) take_terms(slot);
                            if (terms_kept[slot] && kept_at[slot] == w.changed()) {
                                cplx* aq = fq + uz(nbs) * uz(nfast);
                                cplx* ak = fk + uz(nbs) * uz(nfast);
                                std::fill_n(aq, nbs, cplx{});
                                std::fill_n(ak, nbs, cplx{});
                                for (const PairTerm& t : pair_terms[slot]) {
                                    aq[uz(t.inb - 1)] += t.wh * t.mh;
                                    ak[uz(t.inb - 1)] += t.wg * t.mg;
                                }
                                for (int u = 1; u <= st.nbtop; ++u)
                                    for (int s3 : sn) {
                                        const int iu = label(u, s3);
                                        aq[uz(iu - 1)] -= diag.wh * 0.5 * to[uz(iu - 1)];
                                        ak[uz(iu - 1)] += diag.wg * 0.5 * from[uz(iu - 1)];
                                    }
                                fast_diag[uz(nfast)] = diag;
                                fast_states[uz(nfast++)] = im;
                                continue;
                            }
                        }
                        for (int l = 0; l <= lt; ++l) {
                            const bool f = basis(l, k);
                            for (int ml = -l; ml <= l; ++ml) {
                                const int lm = l * l + l + ml + 1;
                                cplx qt, kt, qb, kb;
                                const std::size_t slot = static_cast<std::size_t>(im - 1);
                                if (!terms_kept[slot] || kept_at[slot] != w.changed()) take_terms(slot);
                                for (const PairTerm& t : pair_terms[slot]) {
                                    const std::size_t c = ci(lm, t.inb);
                                    qt += t.wh * cq_t[c] * t.mh;
                                    kt += t.wg * std::conj(ck_t[c]) * t.mg;
                                    if (f) {
                                        qb += t.wh * cq_b[c] * t.mh;
                                        kb += t.wg * std::conj(ck_b[c]) * t.mg;
                                    }
                                }
                                for (int u = 1; u <= st.nbtop; ++u)
                                    for (int s3 : sn) {
                                        const int iu = label(u, s3);
                                        const std::size_t c = ci(lm, iu);
                                        const cplx b2t = to[static_cast<std::size_t>(iu - 1)];
                                        const cplx b2f = from[static_cast<std::size_t>(iu - 1)];
                                        qt -= diag.wh * 0.5 * cq_t[c] * b2t;
                                        kt += diag.wg * 0.5 * std::conj(ck_t[c]) * b2f;
                                        if (f) {
                                            qb -= diag.wh * 0.5 * cq_b[c] * b2t;
                                            kb += diag.wg * 0.5 * std::conj(ck_b[c]) * b2f;
                                        }
                                    }
                                if (phonon) {
                                    const double sign = in.my % 2 == 0 ? 1.0 : -1.0;
                                    qt += diag.wh * in.dck_t1(lm, a, k, spq, im, in.my);
                                    kt -= sign * diag.wg * std::conj(in.dck_t2(lm, a, k, spk, im, -in.my));
                                }
                                dlq_t[at(lm, k, im)] = qt;
                                dlk_t[at(lm, k, im)] = kt;
                                dlq_b[at(lm, k, im)] = qb;
                                dlk_b[at(lm, k, im)] = kb;
                            }
                        }
                    }
                if (nfast > 0) {
                    // The columns of the settled states: coefficients at k + q
                    // against aq, the conjugated ones at k against ak.
                    for (std::size_t e = 0; e < uz(nlt) * uz(nbs); ++e) {
                        const std::size_t c = e + uz(nlt) * uz(nbs) * uz(k);
                        ckc_t[e] = std::conj(ck_t[c]);
                        ckc_b[e] = std::conj(ck_b[c]);
                    }
                    const std::size_t kofs = uz(nlt) * uz(nbs) * uz(k);
                    const cplx one(1.0), zero{};
                    const auto product = [&](int rows, const cplx* a, const cplx* f, cplx* to) {
                        if (rows <= 0) return;
                        cblas_zgemm(CblasColMajor, CblasNoTrans, CblasNoTrans, rows, nfast, nbs, &one, a, nlt, f, nbs, &zero,
                                    to, nlt);
                    };
                    // The basis coefficients are zero above the last basis
                    // harmonic and those rows are not read: their products
                    // stop there, rounded up to whole tiles of four rows, the
                    // BLAS kernel's, so that each row is summed as in the
                    // product of all the rows.
                    int basis_rows = 0;
                    for (int l = 0; l <= lt; ++l)
                        if (basis(l, k)) basis_rows = (l + 1) * (l + 1);
                    basis_rows = std::min(nlt, (basis_rows + 3) / 4 * 4);
                    product(nlt, cq_t + kofs, fq, out_qt);
                    product(nlt, ckc_t, fk, out_kt);
                    product(basis_rows, cq_b + kofs, fq, out_qb);
                    product(basis_rows, ckc_b, fk, out_kb);
                    for (int i = 0; i < nfast; ++i) {
                        const int im = fast_states[uz(i)];
                        for (int l = 0; l <= lt; ++l) {
                            const bool f = basis(l, k);
                            for (int lm = l * l + 1; lm <= (l + 1) * (l + 1); ++lm) {
                                const std::size_t e = uz(lm - 1) + uz(nlt) * uz(i);
                                cplx qt = out_qt[e], kt = out_kt[e];
                                if (phonon) {
                                    // The moving tails' own terms, as the sums lm by lm add them.
                                    const double sign = in.my % 2 == 0 ? 1.0 : -1.0;
                                    const auto& diag = fast_diag[uz(i)];
                                    qt += diag.wh * in.dck_t1(lm, a, k, spq, im, in.my);
                                    kt -= sign * diag.wg * std::conj(in.dck_t2(lm, a, k, spk, im, -in.my));
                                }
                                dlq_t[at(lm, k, im)] = qt;
                                dlk_t[at(lm, k, im)] = kt;
                                dlq_b[at(lm, k, im)] = f ? out_qb[e] : cplx{};
                                dlk_b[at(lm, k, im)] = f ? out_kb[e] : cplx{};
                            }
                        }
                    }
                }
            }
            const bool read = sm == sn && st.nbfs <= st.nbtop;  // the occupied states among those read
            // Each occupied state adds the rank-2 terms ck (x) dq - dk (x) q
            // to the four blocks of every (kappa, kappa'): its columns x =
            // [ck, dk] and y = [dq, -q], the basis rows then the wave rows of
            // each kappa, go after those held and are summed into the blocks
            // by wide products.  Outside the basis the coefficients and their
            // changes are zero, so those elements take nothing.
            const std::size_t rows = static_cast<std::size_t>(nlt);
            DensityMatrixColumns::Atom& held = columns.atoms[uz(a - 1)];
            const std::size_t ldx = columns.rows(uz(a - 1));
            const std::size_t nocc = sm.size() * static_cast<std::size_t>(std::max(st.nbfs, 0));
            std::size_t col_state = 0;
            for (int s : sm)
                for (int b = 1; b <= st.nbfs; ++b, ++col_state) {
                    const int ib = label(b, s);
                    for (int k = 0; k < nk; ++k) {
                        const std::size_t c0 = uz(columns.width) + col_state, c1 = c0 + nocc;
                        cplx* ckB = held.x.data() + ldx * c0 + 2 * rows * uz(k);
                        cplx* ckT = ckB + rows;
                        cplx* dkBv = held.x.data() + ldx * c1 + 2 * rows * uz(k);
                        cplx* dkTv = dkBv + rows;
                        cplx* dqB = held.y.data() + ldx * c0 + 2 * rows * uz(k);
                        cplx* dqT = dqB + rows;
                        cplx* mqB = held.y.data() + ldx * c1 + 2 * rows * uz(k);
                        cplx* mqT = mqB + rows;
                        // The state's coefficients, each block of rows one run:
                        // those read into ck and cq, or the state's own runs.
                        const cplx *kb, *kt, *qb, *qt;
                        if (read) {
                            const std::size_t from = cik(1, ib, k);
                            kb = ck_b + from;
                            kt = ck_t + from;
                            qb = cq_b + from;
                            qt = cq_t + from;
                        } else {
                            cplx* const okt = Scratch::room(work.own_kt, rows);
                            cplx* const okb = Scratch::room(work.own_kb, rows);
                            cplx* const oqt = Scratch::room(work.own_qt, rows);
                            cplx* const oqb = Scratch::room(work.own_qb, rows);
                            cfk_t.run(nlt, a, k, spk, ib, okt);
                            cfq_t.run(nlt, a, k, spq, ib, oqt);
                            for (int l = 0; l <= lt; ++l) {
                                if (!basis(l, k)) continue;
                                const int lm = l * l + 1;
                                cfk_b.run(lm, 2 * l + 1, a, k, spk, ib, okb + (lm - 1));
                                cfq_b.run(lm, 2 * l + 1, a, k, spq, ib, oqb + (lm - 1));
                            }
                            kb = okb;
                            kt = okt;
                            qb = oqb;
                            qt = oqt;
                        }
                        const std::size_t d0 = at(1, k, ib);
                        const cplx *lkb = dlk_b + d0, *lkt = dlk_t + d0, *lqb = dlq_b + d0, *lqt = dlq_t + d0;
                        for (int l1 = 0; l1 <= lt; ++l1) {
                            const std::size_t i0 = uz(l1 * l1), i1 = uz((l1 + 1) * (l1 + 1));
                            if (basis(l1, k))
                                for (std::size_t i = i0; i < i1; ++i) {
                                    ckB[i] = std::conj(kb[i]);
                                    dkBv[i] = lkb[i];
                                    dqB[i] = lqb[i];
                                    mqB[i] = -qb[i];
                                }
                            else
                                // Rows outside the basis hold no basis coefficient.
                                for (std::size_t i = i0; i < i1; ++i) {
                                    ckB[i] = cplx(0.0);
                                    dkBv[i] = cplx(0.0);
                                    dqB[i] = cplx();
                                    mqB[i] = -cplx();
                                }
                            for (std::size_t i = i0; i < i1; ++i) {
                                ckT[i] = std::conj(kt[i]);
                                dkTv[i] = lkt[i];
                                dqT[i] = lqt[i];
                                mqT[i] = -qt[i];
                            }
                        }
                    }
                }
        }
        columns.width += static_cast<int>(2 * sm.size() * static_cast<std::size_t>(std::max(st.nbfs, 0)));
        if (&columns == &own) columns.flush(ocr);
        if (!in.held) in.write(sp.ispin, sp.iorbs, ocr);
    }
}

namespace {

// Spherical component my of a real vector.
cplx spherical(int my, const std::array<double, 3>& v) {
    constexpr double r = 0.7071067811865475;
    if (my == 1) return -r * cplx(v[0], v[1]);
    if (my == -1) return r * cplx(v[0], -v[1]);
    return v[2];
}

}  // namespace

void DTOSINT(const InterstitialPairSumInput& in, std::vector<cplx>& dps) {
    const InterstitialPairComponent one{&in, &dps};
    DTOSINT(std::span<const InterstitialPairComponent>(&one, 1));
}

void DTOSINT(std::span<const InterstitialPairComponent> components) {
    if (components.empty()) return;
    for (const InterstitialPairComponent& c : components)
        if (!c.in || !c.dps) throw std::invalid_argument("DTOSINT: component inputs missing");
    // The pair's weights, states and waves are the first component's; the
    // others bring their own matrix elements, moving-basis terms and sums.
    const InterstitialPairSumInput& in = *components[0].in;
    for (const InterstitialPairComponent& c : components)
        if (c.in->lrttask != in.lrttask || c.in->lrtscheme != in.lrtscheme || c.in->keyt != in.keyt ||
            c.in->ngrec != in.ngrec || c.in->nball != in.nball || c.in->ncolumn != in.ncolumn)
            throw std::invalid_argument("DTOSINT: components of another pass shape");
    if (in.lrttask == 5) return;
    lrt_setup::BandPairWeights w = pair_weights(in, "DTOSINT");
    const Coefficients cfk_b{in.ck_b_array, &in.cfk_b}, cfq_b{in.cq_b_array, &in.cfq_b};
    const auto& st = in.weights;
    const int ns = in.nspin, nk = in.nkap, ng = in.ngrec, nb = in.nball;
    const bool phonon = in.lrtscheme == 2 && (in.lrttask == 1 || in.lrttask == 3 || in.lrttask == 4);
    const bool keyt = in.keyt >= 1;
    const double pi = std::numbers::pi;
    const std::size_t ncomp = components.size();
    auto label = [&](int b, int s) { return (b - 1) * ns + s; };
    std::vector<cplx> ph(uz(in.natom + 1));
    for (int a = 1; a <= in.natom; ++a) {
        const auto& t = in.tau[uz(a - 1)];
        const double x = -2.0 * pi * (in.xkpt[0] * t[0] + in.xkpt[1] * t[1] + in.xkpt[2] * t[2]);
        ph[uz(a)] = {std::cos(x), std::sin(x)};
    }
    struct Orbital {
        int a, k, lm, o;
    };
    std::vector<Orbital> orbitals;
    for (int a = 1; a <= in.natom; ++a) {
        const int sort = in.atom_sort[uz(a - 1)];
        for (int k = 0; k < nk; ++k)
            for (int l = 0; l <= in.lmaxb[uz(sort - 1)]; ++l) {
                if (!in.in_basis(l, a, k)) continue;
                for (int ml = -l; ml <= l; ++ml) {
                    const int lm = l * l + l + ml + 1;
                    orbitals.push_back({a, k, lm, in.iorb(lm, a, k)});
                }
            }
    }
    auto G = [&](int j, const std::array<double, 3>& shift) {
        return std::array<double, 3>{in.gplw[uz(3 * j)] + shift[0], in.gplw[uz(3 * j + 1)] + shift[1],
                                     in.gplw[uz(3 * j + 2)] + shift[2]};
    };
    const cplx tpa(0.0, 2.0 * pi / in.alat);
    const auto len = uz(std::max(ng + 1, 0));
    // The moving basis's gradient factors of each component on the waves at
    // k + q (component my) and at k (-my), made once for all the states.
    std::vector<cplx> grad_q(phonon ? len * ncomp : 0), grad_k(grad_q.size());
    for (std::size_t c = 0; c < ncomp && phonon; ++c)
        for (int j = 0; j <= ng; ++j) {
            grad_q[uz(j) + len * c] = spherical(components[c].in->my, G(j, in.xkqpt));
            grad_k[uz(j) + len * c] = spherical(-components[c].in->my, G(j, in.xkpt));
        }
    const bool arrays = in.waves_a && in.waves_b && in.waves_a->ngmax() >= ng && in.waves_b->ngmax() >= ng;
    for (const lrt_setup::SpinPair& sp : lrt_setup::spin_pairs(ns, in.norbs)) {
        const int spk = sp.spin_k, spq = sp.spin_kq;
        const int n = (sp.iorbs - 1) * ns + sp.ispin;
        std::vector<int> sm, sn;
        for (int s = 1; s <= ns; ++s) {
            if (in.norbs == 2 || s == spq) sm.push_back(s);
            if (in.norbs == 2 || s == spk) sn.push_back(s);
        }
        // The plane-wave coefficients of every partner state, read once for
        // all the occupied states and components.
        thread_local InterstitialScratch work;
        const std::size_t nwaves = len * uz(ns * st.nbtop);
        cplx* const wb = Scratch::cleared(work.wb, nwaves);
        cplx* const wa = Scratch::cleared(work.wa, nwaves);
        if (st.nbfs >= 1 && !sm.empty())
            for (int u = 1; u <= st.nbtop; ++u)
                for (int s3 : sn) {
                    const int iu = label(u, s3);
                    if (arrays && len > 0) {
                        std::copy_n(&(*in.waves_b)(0, spq, iu), len, wb + len * uz(iu - 1));
                        std::copy_n(&(*in.waves_a)(0, spk, iu), len, wa + len * uz(iu - 1));
                        continue;
                    }
                    for (int j = 0; j <= ng; ++j) {
                        wb[uz(j) + len * uz(iu - 1)] = in.pwk_b(j, spq, iu);
                        wa[uz(j) + len * uz(iu - 1)] = in.pwk_a(j, spk, iu);
                    }
                }
        // The basis coefficients of every partner state by orbital: at k + q
        // as they are, at k with the atom's phase and conjugated.
        const std::size_t no = orbitals.size();
        const std::size_t ncoef = keyt ? no * uz(ns * st.nbtop) : 0;
        cplx* const cq = Scratch::cleared(work.cq, ncoef);
        cplx* const ck = Scratch::cleared(work.ck, ncoef);
        std::vector<char> have(uz(ns * st.nbtop), 0);
        if (keyt && st.nbfs >= 1 && !sm.empty())
            for (int u = 1; u <= st.nbtop; ++u)
                for (int s3 : sn) {
                    const int iu = label(u, s3);
                    have[uz(iu - 1)] = 1;
                    for (std::size_t c = 0; c < no; ++c) {
                        const Orbital& o = orbitals[c];
                        cq[c + no * uz(iu - 1)] = cfq_b(o.lm, o.a, o.k, spq, iu);
                        ck[c + no * uz(iu - 1)] = std::conj(ph[uz(o.a)] * cfk_b(o.lm, o.a, o.k, spk, iu));
                    }
                }
        // The k + q coefficient of orbital c of state i, and the conjugated
        // phased k coefficient.
        const auto q_of = [&](std::size_t c, int i) {
            const Orbital& o = orbitals[c];
            return have[uz(i - 1)] ? cq[c + no * uz(i - 1)] : cfq_b(o.lm, o.a, o.k, spq, i);
        };
        const auto k_of = [&](std::size_t c, int i) {
            const Orbital& o = orbitals[c];
            return have[uz(i - 1)] ? ck[c + no * uz(i - 1)] : std::conj(ph[uz(o.a)] * cfk_b(o.lm, o.a, o.k, spk, i));
        };
        const std::size_t nocc = uz(std::max(st.nbfs, 0)) * sm.size();
        // The changes dpq, dpk of every occupied state of every component:
        // the partners' plane-wave coefficients against the pair terms, one
        // product through BLAS for all states and components (component c's
        // states after those of the components before it).  The pair
        // weights do not depend on the component; its matrix elements do.
        const std::size_t nbs_all = uz(ns * st.nbtop);
        const std::size_t ncol = nocc * ncomp;
        cplx* const ch = Scratch::cleared(work.ch, nbs_all * ncol);
        cplx* const cg = Scratch::cleared(work.cg, nbs_all * ncol);
        cplx* const wac = Scratch::room(work.wac, nwaves);
        for (std::size_t e = 0; e < nwaves; ++e) wac[e] = std::conj(wa[e]);
        // The orbital factors doq, dok of each state and component, nb + 1
        // by position (position 0 unused).
        const std::size_t norb = uz(nb + 1);
        cplx* const doqs = Scratch::cleared(work.doq, ncol * norb);
        cplx* const doks = Scratch::cleared(work.dok, ncol * norb);
        std::vector<lrt_setup::BandPairWeights::Weights> diags;
        diags.reserve(nocc);
        std::size_t state = 0;
        for (int m = 1; m <= st.nbfs; ++m)
            for (int s : sm) {
                const int im = label(m, s);
                const std::size_t at_state = state++;
                for (int nn = st.nbfi; nn <= st.nbtop; ++nn)
                    for (int s2 : sn) {
                        const int inb = label(nn, s2);
                        const PairEnergies e = pair_energies(in, im, inb);
                        const auto pw = pair_weights_of(in, w, e, m, s, nn, s2, sp.factor);
                        for (std::size_t c = 0; c < ncomp; ++c) {
                            const auto [mh, mg] = pair_elements(*components[c].in, e, im, inb);
                            const std::size_t col = nbs_all * (at_state + nocc * c);
                            ch[col + uz(inb - 1)] += pw.wh * mh;
                            cg[col + uz(inb - 1)] += pw.wg * mg;
                        }
                    }
                diags.push_back(w.diagonal(m, s, sp.factor));
                const auto& diag = diags.back();
                for (std::size_t c = 0; c < ncomp; ++c) {
                    const InterstitialPairSumInput& x = *components[c].in;
                    cplx* chs = ch + nbs_all * (at_state + nocc * c);
                    cplx* cgs = cg + nbs_all * (at_state + nocc * c);
                    for (int u = 1; u <= st.nbtop; ++u)
                        for (int s3 : sn) {
                            const int iu = label(u, s3);
                            const cplx oh = 0.5 * diag.wh * x.bbm2(iu, im), og = 0.5 * diag.wg * x.bbm2(im, iu);
                            chs[uz(iu - 1)] -= oh;
                            cgs[uz(iu - 1)] += og;
                        }
                }
            }
        // The orbital factors take the same partner sums as the plane waves:
        // doq = phase x (k + q coefficients against ch), dok = the conjugated
        // phased k coefficients against cg, one product each for all states.
        if (keyt && no > 0 && ncol > 0 && nbs_all > 0) {
            cplx* const rq = Scratch::room(work.rq, no * ncol);
            cplx* const rk = Scratch::room(work.rk, no * ncol);
            const cplx one(1.0), zero{};
            const int n_o = static_cast<int>(no), nn = static_cast<int>(ncol), nk2 = static_cast<int>(nbs_all);
            cblas_zgemm(CblasColMajor, CblasNoTrans, CblasNoTrans, n_o, nn, nk2, &one, cq, n_o, ch, nk2, &zero, rq, n_o);
            cblas_zgemm(CblasColMajor, CblasNoTrans, CblasNoTrans, n_o, nn, nk2, &one, ck, n_o, cg, nk2, &zero, rk, n_o);
            for (std::size_t e = 0; e < ncol; ++e)
                for (std::size_t c = 0; c < no; ++c) {
                    const Orbital& o = orbitals[c];
                    doqs[norb * e + uz(o.o)] += ph[uz(o.a)] * rq[c + no * e];
                    doks[norb * e + uz(o.o)] += rk[c + no * e];
                }
        }
        // The products write every element (beta 0); without them the
        // changes are zero.
        const bool wave_products = len > 0 && ncol > 0 && nbs_all > 0;
        cplx* const dpq_all = wave_products ? Scratch::room(work.dpq, len * ncol)
                                            : Scratch::cleared(work.dpq, len * ncol);
        cplx* const dpk_all = wave_products ? Scratch::room(work.dpk, len * ncol)
                                            : Scratch::cleared(work.dpk, len * ncol);
        if (wave_products) {
            const cplx one(1.0), zero{};
            const int nl = static_cast<int>(len), nn = static_cast<int>(ncol), nk2 = static_cast<int>(nbs_all);
            cblas_zgemm(CblasColMajor, CblasNoTrans, CblasNoTrans, nl, nn, nk2, &one, wb, nl, ch, nk2, &zero, dpq_all, nl);
            cblas_zgemm(CblasColMajor, CblasNoTrans, CblasNoTrans, nl, nn, nk2, &one, wac, nl, cg, nk2, &zero, dpk_all, nl);
        }
        // The occupied states' own waves: conjugated at k, as they are at k + q
        // (every element written below when there are waves).
        cplx* const ps = Scratch::room(work.ps, len * nocc);
        cplx* const qs = Scratch::room(work.qs, len * nocc);
        state = 0;
        for (int m = 1; m <= st.nbfs && ng >= 0; ++m)
            for (int s : sm) {
                const int im = label(m, s);
                cplx* p = ps + len * state;
                cplx* q = qs + len * state;
                ++state;
                if (arrays) {
                    const cplx* a = &(*in.waves_a)(0, spk, im);
                    const cplx* b = &(*in.waves_b)(0, spq, im);
                    for (std::size_t j = 0; j < len; ++j) {
                        p[j] = std::conj(a[j]);
                        q[j] = b[j];
                    }
                } else
                    for (int j = 0; j <= ng; ++j) {
                        p[uz(j)] = std::conj(in.pwk_a(j, spk, im));
                        q[uz(j)] = in.pwk_b(j, spq, im);
                    }
            }
        const int nb_rows = keyt ? nb : 0;
        for (std::size_t comp = 0; comp < ncomp; ++comp) {
            const InterstitialPairSumInput& x = *components[comp].in;
            const double sign = x.my % 2 == 0 ? 1.0 : -1.0;
            OuterProductRecord copy;
            if (keyt && !x.held_products) copy = x.read_products(n);
            OuterProductRecord& rec = keyt && x.held_products ? x.held_products(n) : copy;
            std::vector<cplx>& dps = *components[comp].dps;
            const std::span<cplx> out =
                std::span<cplx>(dps).subspan(uz(x.ncolumn) * uz((sp.ispin - 1) + ns * (sp.iorbs - 1)), uz(x.ncolumn));
            // The interstitial density of the occupied states: the pair
            // products p (x) dpq - dpk (x) q of every state, summed by one
            // product through BLAS (x = [p, dpk], y = [dpq, -q] by state),
            // then put on the differences of the plane waves once.  The
            // columns of this k-point go after those held for record n (all
            // of them summed at once when no holder is given).
            InterstitialColumns own;
            InterstitialColumns& columns = x.held_columns_of && (!keyt || x.held_products) ? x.held_columns_of(n) : own;
            const int more = static_cast<int>(2 * nocc);
            if (columns.width > 0 &&
                (columns.nb != nb_rows || columns.len != static_cast<int>(len) || columns.keyt != keyt))
                engine::TERMINATE("DTOSINT: the held columns of the interstitial sums were gathered for other waves.");
            if (columns.width > 0 && columns.width + more > kHeldColumns) columns.flush(rec, out, x.box);
            columns.nb = nb_rows;
            columns.len = static_cast<int>(len);
            columns.keyt = keyt;
            columns.grow(more);
            cplx* const xs = columns.x.data() + len * uz(columns.width);
            cplx* const ys = columns.y.data() + len * uz(columns.width);
            cplx* const o1s = columns.o1.data() + uz(nb_rows) * uz(columns.width);
            cplx* const o2s = columns.o2.data() + uz(nb_rows) * uz(columns.width);
            std::fill_n(o1s, uz(nb_rows) * 2 * nocc, cplx{});
            std::fill_n(o2s, uz(nb_rows) * 2 * nocc, cplx{});
            const cplx* gq = grad_q.data() + len * comp;
            const cplx* gk = grad_k.data() + len * comp;
            const bool moved = x.moved_waves_a && x.moved_waves_b && x.moved_waves_a->ngmax() >= ng &&
                               x.moved_waves_b->ngmax() >= ng && len > 0;
            state = 0;
            for (int m = 1; m <= st.nbfs; ++m)
                for (int s : sm) {
                    const int im = label(m, s);
                    const std::size_t at_state = state++;
                    const std::size_t e = at_state + nocc * comp;
                    cplx* const doq = doqs + norb * e;
                    cplx* const dok = doks + norb * e;
                    const auto& diag = diags[at_state];
                    const std::span<cplx> dpq(dpq_all + len * e, len), dpk(dpk_all + len * e, len);
                    if (phonon) {
                        // The state's factors before the waves and orbitals,
                        // in the order the terms multiply them.
                        const cplx wq = diag.wh * tpa, wk = sign * diag.wg;
                        if (moved) {
                            const cplx* b = &(*x.moved_waves_b)(0, spq, im);
                            const cplx* a = &(*x.moved_waves_a)(0, spk, im);
                            for (std::size_t j = 0; j < len; ++j) {
                                dpq[j] += wq * gq[j] * b[j];
                                dpk[j] -= wk * std::conj(tpa * gk[j] * a[j]);
                            }
                        } else
                            for (int j = 0; j <= ng; ++j) {
                                dpq[uz(j)] += wq * gq[uz(j)] * x.pwq_b(j, spq, im);
                                dpk[uz(j)] -= wk * std::conj(tpa * gk[uz(j)] * x.pwq_a(j, spk, im));
                            }
                        if (keyt) {
                            const cplx oq = diag.wh * (-tpa) * spherical(x.my, in.xkpt);
                            const cplx ok = diag.wg * std::conj(sign * (-tpa) * spherical(-x.my, in.xkpt));
                            for (const Orbital& o : orbitals) {
                                if (o.a != x.iptb) continue;
                                doq[uz(o.o)] += oq * ph[uz(o.a)] * cfk_b(o.lm, o.a, o.k, spq, im);
                                dok[uz(o.o)] -= ok * std::conj(ph[uz(o.a)] * cfq_b(o.lm, o.a, o.k, spk, im));
                            }
                        }
                    }
                    // The density of band m.
                    if (ng >= 0) {
                        const cplx* p = ps + len * at_state;
                        const cplx* q = qs + len * at_state;
                        for (std::size_t j = 0; j < len; ++j) {
                            xs[j + len * at_state] = p[j];
                            ys[j + len * at_state] = dpq[j];
                            xs[j + len * (nocc + at_state)] = dpk[j];
                            ys[j + len * (nocc + at_state)] = -q[j];
                        }
                    }
                    if (!keyt) continue;
                    // The orbital factors of the state's outer products, by
                    // orbital position: [doq, -pq] and [k, dok].
                    for (std::size_t c = 0; c < no; ++c) {
                        const Orbital& o = orbitals[c];
                        const std::size_t r = uz(o.o - 1);
                        o1s[r + uz(nb) * at_state] = doq[uz(o.o)];
                        o1s[r + uz(nb) * (nocc + at_state)] = -(ph[uz(o.a)] * q_of(c, im));
                        o2s[r + uz(nb) * at_state] = k_of(c, im);
                        o2s[r + uz(nb) * (nocc + at_state)] = dok[uz(o.o)];
                    }
                }
            // The records' outer products x1 += o1 [p, dpk]^T, x2 += o2 [dpq,
            // -q]^T and w += o2 o1^T, and the density's [p, dpk] [dpq, -q]^T on
            // the differences of the plane waves: wide products of the held
            // columns.
            columns.width += more;
            if (&columns == &own) columns.flush(rec, out, x.box);
            if (keyt && !x.held_products) x.write_products(n, rec);
        }
    }
}

}  // namespace lrt_kernel
