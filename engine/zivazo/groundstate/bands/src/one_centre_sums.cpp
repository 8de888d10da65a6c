#include "bands/one_centre_sums.h"

#include "bands/column_products.h"

#include "engine/k_point_threads.h"
#include "engine/memory_book.h"
#include "engine/run_stop.h"
#include "potpar/band_lsum.h"
#include "potpar/record_file.h"

#include <cblas.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace bands {
namespace {

// Weight of state (band j, spin s) in a mode; false when the mode skips it.
bool state_weight(int mode, int j, int bprime, int ik, int ipan, const OneCentreSettings& s, const BandPassArrays& a,
                  double& w) {
    const int ibot = s.ibot[static_cast<std::size_t>(ipan - 1)];
    if (mode == 0) {
        if (j >= ibot) return false;
        w = s.wkpt[static_cast<std::size_t>(ipan - 1)][static_cast<std::size_t>(ik - 1)] / a.counts().nspin;
        return true;
    }
    if (j < ibot) return false;
    w = mode == 1 ? a.WBND(bprime, ik) : a.WBNDM(bprime, ik, 0);
    return true;
}

}  // namespace

BandLSum band_lsum(const potpar::OrbitalSetup& setup, const potpar::ParameterArrays& arrays, const BandArray<cplx>& clmb,
                   const BandArray<cplx>& clmv) {
    return [&setup, &arrays, &clmb, &clmv, work = potpar::BandLSumWork{}](BandArray<cplx>& lw, int state, int sigma, int,
                                                                          int ipan) mutable {
        const auto head = [&](int atom, int kappa) { return &clmb(1, atom, kappa, sigma, state); };
        const auto tail = [&](int atom, int kappa) { return &clmv(1, atom, kappa, sigma, state); };
        const auto put = [&lw](int l, int sort, int k1, int k2, cplx w) { lw(l, sort, k1, k2) = w; };
        potpar::band_lsum(setup, arrays, ipan, sigma, head, tail, put, work);
    };
}

BandLSum band_lsum(const potpar::OrbitalSetup& setup, const potpar::ParameterArrays& arrays, const BandPassArrays& a) {
    return band_lsum(setup, arrays, a.CLMB, a.CLMV);
}

std::size_t OneCentreTerms::bytes() const {
    std::size_t b = sizeof(State) * states.capacity();
    for (const Block& k : blocks)
        for (const auto& p : k.products) b += sizeof(cplx) * p.capacity();
    for (const auto& lw : lws) b += sizeof(cplx) * lw.data.capacity();
    return b;
}

void one_centre_terms(int ik, int ipan, int mode, const BandPassArrays& a, const BandArray<cplx>& clmb,
                      const BandArray<cplx>& clmv, const OneCentreInputs& in, const BandLSum& lsum, OneCentreTerms& t,
                      engine::MemoryHold* held, GatheredOneCentreProducts* gathered) {
    t.made = false;
    t.nblocks = 0;
    t.states.clear();
    const OneCentreSettings& s = *in.settings;
    const PanelBasis& basis = *in.basis;
    if (s.run_level <= 2) return;
    if (s.hub_scheme > 2 && ipan == 1) return;
    t.made = true;
    const int nspin = a.counts().nspin;
    const int nkp = basis.nkapp;
    const int itop = s.itop[static_cast<std::size_t>(ipan - 1)];

    // One-centre density matrices.  The buffers are kept from one k-point
    // to the next.
    thread_local std::vector<int> states;
    thread_local std::vector<double> weights;
    // The first factors (conjugated) and the second ones (weighted) of an
    // atom, a column per state.
    thread_local std::vector<cplx> x1, x2;
    thread_local std::vector<int> order;  // the states in the order of the columns
    // Each atom's product is made on the k-point threads, each thread with
    // its own factors, and added to the atom's records afterwards, atom by
    // atom, as one thread adds them.
    const int threads = std::min(engine::k_point_threads(), std::max(basis.natom, 1));
    double held_values = 0.0;  // the products of the blocks made so far
    for (int kind = 1; kind <= s.norbs; ++kind)
        for (int i = 1; i <= nspin; ++i) {
            const int sigma2 = kind == 1 ? i : nspin - i + 1;
            const double d = kind == 1 ? 1.0 : (i == 1 ? std::numbers::sqrt2 : -std::numbers::sqrt2);
            // The weighted states of these blocks; without any, their records
            // stay as they are.
            states.clear();
            weights.clear();
            for (int sp = 1; sp <= nspin; ++sp) {
                if (s.norbs == 1 && sp != i) continue;
                for (int j = 1; j <= itop; ++j) {
                    const int bp = (j - 1) * nspin + sp;
                    double w = 0.0;
                    if (!state_weight(mode, j, bp, ik, ipan, s, a, w)) continue;
                    const double e = d * w;
                    if (std::abs(e) <= 1e-14) continue;
                    states.push_back(bp);
                    weights.push_back(e);
                }
            }
            const int ns = static_cast<int>(states.size());
            if (ns == 0) continue;
            // Held while the sums of this spin are made: every atom's
            // product, and each thread's two factors of the largest atom.
            double values = 0.0, widest = 0.0;
            for (int at = 1; at <= basis.natom; ++at) {
                if (basis.lmaxt_of(at) < 0) continue;
                const double n = static_cast<double>(
                    (in.scratch->layout().head_count(at) + in.scratch->layout().tail_count(at)) * nkp);
                values += n * n;
                widest = std::max(widest, n);
            }
            held_values += values;
            if (held)
                held->hold(engine::MemoryBook::megabytes(sizeof(cplx) * (held_values + 2.0 * threads * widest * ns)), "LMTBND");
            if (t.blocks.size() <= t.nblocks) t.blocks.resize(t.nblocks + 1);
            // Gathered products make no block of the point's own.
            OneCentreTerms::Block& block = t.blocks[gathered ? t.nblocks : t.nblocks++];
            block.kind = kind;
            block.spin = i;
            std::vector<GatheredOneCentreProducts::Slot>* const slots =
                gathered ? &gathered->block(kind, i, basis.natom, ipan, mode) : nullptr;
            // The threads read this thread's states and weights.
            const std::vector<int>& state_list = states;
            const std::vector<double>& state_weights = weights;
            std::vector<std::vector<cplx>>& products = block.products;
            products.resize(static_cast<std::size_t>(basis.natom));
            engine::parallel_tasks(basis.natom, threads, [&](int atom_index, int) {
                const int at = atom_index + 1;
                const int lt = basis.lmaxt_of(at);
                std::vector<cplx>& product = products[static_cast<std::size_t>(atom_index)];
                if (lt < 0) {
                    product.clear();
                    return;
                }
                const int nb = in.scratch->layout().head_count(at), nt = in.scratch->layout().tail_count(at);
                const int lh = std::min(lt, basis.lmaxb_of(at));
                // A state's column: per tail energy the head coefficients (nb
                // rows, zero where the orbital is no head of that tail energy),
                // then the tail ones (nt rows).  The blocks of every pair of
                // tail energies are then one product, X1 X2^T.
                const int nbv = nb + nt, n = nbv * nkp;
                const std::size_t un = static_cast<std::size_t>(n);
                // The columns of `order` (states by number), each the state's
                // coefficients conjugated (first) or times `scale` of its weight.
                auto gather = [&](std::vector<cplx>& y, int spin, bool first, const std::vector<int>& order,
                                  const std::function<double(double)>& scale) {
                    y.resize(un * order.size());  // every element set below
                    for (std::size_t col_no = 0; col_no < order.size(); ++col_no) {
                        const int q = order[col_no];
                        const int st = state_list[static_cast<std::size_t>(q)];
                        const double e = scale(state_weights[static_cast<std::size_t>(q)]);
                        for (int nu = 1; nu <= nkp; ++nu)
                            for (const bool heads : {true, false}) {
                                const int rows = heads ? nb : nt;
                                cplx* col = y.data() + un * col_no + static_cast<std::size_t>(nbv * (nu - 1) + (heads ? 0 : nb));
                                const cplx* c = heads ? &clmb(1, at, nu, spin, st) : &clmv(1, at, nu, spin, st);
                                int L = 0;
                                for (int l = 0; l <= (heads ? lh : lt); ++l) {
                                    const int end = (l + 1) * (l + 1);
                                    if (heads && !basis.in_basis(l, at, nu)) {
                                        for (; L < end; ++L) col[L] = cplx{};
                                    } else if (first) {
                                        for (; L < end; ++L) col[L] = e * std::conj(c[L]);
                                    } else {
                                        for (; L < end; ++L) col[L] = c[L] * e;
                                    }
                                }
                                for (; L < rows; ++L) col[L] = cplx{};
                            }
                    }
                };
                // DEN(L1, L2) += sum over the states of conj(X1(L1)) X2e(L2).
                // Heads that are no orbital of their tail energy add exact zeros.
                const bool hermitian = sigma2 == i;
                // A Hermitian product takes the states of positive weight
                // first (added) and the others after them (subtracted); a
                // product of two spins takes the states in order.
                order.clear();
                int positive = ns;
                if (hermitian) {
                    for (int q = 0; q < ns; ++q)
                        if (state_weights[static_cast<std::size_t>(q)] > 0.0) order.push_back(q);
                    positive = static_cast<int>(order.size());
                    for (int q = 0; q < ns; ++q)
                        if (state_weights[static_cast<std::size_t>(q)] <= 0.0) order.push_back(q);
                    gather(x1, i, true, order, [](double w) { return std::sqrt(std::abs(w)); });
                } else {
                    for (int q = 0; q < ns; ++q) order.push_back(q);
                    gather(x1, i, true, order, [](double) { return 1.0; });
                    gather(x2, sigma2, false, order, [](double w) { return w; });
                }
                if (slots) {
                    product.clear();
                    GatheredOneCentreProducts::Slot& slot = (*slots)[static_cast<std::size_t>(atom_index)];
                    if (hermitian) gathered->add_columns(slot, un, x1.data(), positive, ns);
                    else gathered->add_pairs(slot, un, x1.data(), x2.data(), ns);
                    return;
                }
                product.resize(un * un);
                if (hermitian) {
                    // conj(X) W X^T: its upper triangle from the columns
                    // sqrt|w| conj(X), those of positive weight added, the
                    // others subtracted.
                    if (positive > 0)
                        cblas_zherk(CblasColMajor, CblasUpper, CblasNoTrans, n, positive, 1.0, x1.data(), n, 0.0, product.data(), n);
                    if (positive < ns)
                        cblas_zherk(CblasColMajor, CblasUpper, CblasNoTrans, n, ns - positive, -1.0, x1.data() + un * static_cast<std::size_t>(positive),
                                    n, positive > 0 ? 1.0 : 0.0, product.data(), n);
                } else {
                    const cplx one = 1.0, zero = 0.0;
                    cblas_zgemm(CblasColMajor, CblasNoTrans, CblasTrans, n, n, ns, &one, x1.data(), n, x2.data(), n, &zero,
                                product.data(), n);
                }
                // Of a Hermitian product only the upper triangle was made.
                if (hermitian)
                    for (std::size_t c = 0; c < un; ++c)
                        for (std::size_t r = c + 1; r < un; ++r) product[r + un * c] = std::conj(product[c + un * r]);
            });
        }
    if (held) held->hold(engine::MemoryBook::megabytes(sizeof(cplx) * held_values), "LMTBND");
    if (mode == 2) return;

    // l-resolved band sums.  Each state's sums are made on their own (on
    // the threads, each thread with its own copy of the sum's work), in an
    // array of the state's that starts zero: every element the additions
    // read is written for each state, the rest stays zero.
    for (int kind = 1; kind <= s.norbs; ++kind)
        for (int i = 1; i <= nspin; ++i)
            for (int j = 1; j <= itop; ++j) {
                const int bp = (j - 1) * nspin + i;
                const int sigma = s.norbs == 1 ? i : kind;
                double w = 0.0;
                if (!state_weight(mode, j, bp, ik, ipan, s, a, w)) continue;
                const double wf = mode == 1 ? a.WBNDM(bp, ik, 0) : 0.0;
                // A state without weight adds nothing: most window states
                // lie far above the Fermi level.
                if (w == 0.0 && wf == 0.0) continue;
                t.states.push_back({bp, sigma, w, wf});
            }
    const int nsummed = static_cast<int>(t.states.size());
    // The states' arrays are kept between k-points (made again only for
    // other counts).
    if (t.lws.size() < t.states.size()) t.lws.resize(t.states.size());
    const std::array<long long, 4> ext{a.counts().lmxv() + 1, a.counts().nsort, a.counts().nkap, a.counts().nkap};
    const auto fresh = [&ext](BandArray<cplx>& lw) {
        if (!std::equal(lw.extent.begin(), lw.extent.end(), ext.begin(), ext.end())) {
            lw.release();
            lw.create({ext[0], ext[1], ext[2], ext[3]}, {0, 1, 1, 1});
        } else {
            std::fill(lw.data.begin(), lw.data.end(), cplx{});
        }
    };
    const std::vector<OneCentreTerms::State>& summed = t.states;
    std::vector<BandArray<cplx>>& arrays = t.lws;
    const double products = static_cast<double>(basis.natom) * 64.0 * nkp * nkp * nsummed;
    const int sum_threads = lsum ? engine::threads_for_work(products, nsummed) : 1;
    // Each thread's own copy of the sum (its work is the callable's own).
    std::vector<BandLSum> own(static_cast<std::size_t>(sum_threads > 1 ? sum_threads : 0), lsum);
    engine::parallel_tasks(nsummed, sum_threads, [&](int q, int th) {
        BandArray<cplx>& lw = arrays[static_cast<std::size_t>(q)];
        fresh(lw);
        const OneCentreTerms::State& st = summed[static_cast<std::size_t>(q)];
        if (sum_threads > 1) own[static_cast<std::size_t>(th)](lw, st.bp, st.sigma, ik, ipan);
        else if (lsum) lsum(lw, st.bp, st.sigma, ik, ipan);
    });
}

namespace {

// An atom's product of block (kind, i) into its records: by the held
// records' spans where given, else read and committed one by one.
void add_atom_product(const std::vector<cplx>& product, int kind, int i, int at, int ipan, int mode, const OneCentreInputs& in,
                      const std::vector<std::span<cplx>>* held) {
    const int nkp = in.basis->nkapp;
    const int nb = in.scratch->layout().head_count(at), nt = in.scratch->layout().tail_count(at);
    const int nbv = nb + nt;
    const std::size_t un = static_cast<std::size_t>(nbv * nkp);
    for (int nu1 = 1; nu1 <= nkp; ++nu1)
        for (int nu2 = 1; nu2 <= nkp; ++nu2) {
            const long long record = in.scratch->denrec(kind, i, at, nu2, nu1, ipan, mode);
            const std::span<cplx> rec =
                held ? (*held)[static_cast<std::size_t>((nu1 - 1) * nkp + (nu2 - 1))] : in.scratch->density_record(record, at);
            // The block (rows from r0 of tail energy nu1, columns from
            // c0 of nu2) into the record's block at `off`, by columns.
            std::size_t off = 0;
            auto add = [&](int r0, int rows, int c0, int cols) {
                const cplx* from = product.data() + static_cast<std::size_t>(nbv * (nu1 - 1) + r0) +
                                   un * static_cast<std::size_t>(nbv * (nu2 - 1) + c0);
                for (int c = 0; c < cols; ++c, from += un)
                    for (int r = 0; r < rows; ++r) rec[off++] += from[r];
            };
            add(0, nb, 0, nb);
            add(nb, nt, 0, nb);
            add(0, nb, nb, nt);
            add(nb, nt, nb, nt);
            if (!held) in.scratch->commit_density_record(record);
        }
}

// Columns of one sign (or pairs) gathered before a batch is multiplied:
// a few hundred states of the points of a one-atom cell, a product wide
// enough for the threads.
constexpr std::size_t kGatheredColumns = 256;
// The narrowest block of columns of the gathered products: an atom's
// product (a hundred rows or so) goes in a dozen blocks, as many threads.
constexpr std::size_t kNarrowestBlock = 8;

}  // namespace

std::vector<GatheredOneCentreProducts::Slot>& GatheredOneCentreProducts::block(int kind, int spin, int natom, int ipan,
                                                                               int mode) {
    if (blocks_.empty()) {
        ipan_ = ipan;
        mode_ = mode;
    } else if (ipan != ipan_ || mode != mode_) {
        engine::TERMINATE("internal error: <LMTBND>: the gathered sums of panel " + std::to_string(ipan_) + " (mode " +
                          std::to_string(mode_) + ") were not added to their records before those of panel " +
                          std::to_string(ipan) + " (mode " + std::to_string(mode) + ").");
    }
    for (Block& b : blocks_)
        if (b.kind == kind && b.spin == spin) return b.atoms;
    Block& b = blocks_.emplace_back();
    b.kind = kind;
    b.spin = spin;
    b.atoms.resize(static_cast<std::size_t>(natom));
    return b.atoms;
}

void GatheredOneCentreProducts::multiply(Slot& slot, int side) {
    std::vector<cplx>& cols = slot.pending[side];
    if (cols.empty() || slot.n == 0) return;
    if (slot.d.size() != slot.n * slot.n) slot.d.assign(slot.n * slot.n, cplx{});
    if (slot.hermitian) {
        add_upper_products(cols.data(), slot.n, static_cast<int>(cols.size() / slot.n), side == 0 ? 1.0 : -1.0, slot.made,
                           slot.d.data(), column_blocks(slot.n, kNarrowestBlock));
        cols.clear();
    } else {
        std::vector<cplx>& second = slot.pending[1];
        add_pair_products(cols.data(), second.data(), slot.n, static_cast<int>(cols.size() / slot.n), slot.made, slot.d.data(),
                          column_blocks(slot.n, kNarrowestBlock));
        cols.clear();
        second.clear();
    }
    slot.made = true;
}

void GatheredOneCentreProducts::add_columns(Slot& slot, std::size_t n, const cplx* x, int positive, int count) const {
    if ((slot.n != 0 && slot.n != n) || !slot.hermitian)
        engine::TERMINATE("internal error: <LMTBND>: the gathered columns of an atom changed their shape.");
    slot.n = n;
    for (int side = 0; side < 2; ++side) {
        std::vector<cplx>& cols = slot.pending[side];
        if (cols.capacity() < kGatheredColumns * n) cols.reserve(kGatheredColumns * n);
        const int first = side == 0 ? 0 : positive, last = side == 0 ? positive : count;
        for (int c = first; c < last; ++c) {
            cols.insert(cols.end(), x + n * static_cast<std::size_t>(c), x + n * static_cast<std::size_t>(c + 1));
            if (cols.size() >= kGatheredColumns * n) multiply(slot, side);
        }
    }
}

void GatheredOneCentreProducts::add_pairs(Slot& slot, std::size_t n, const cplx* x1, const cplx* x2, int count) const {
    if ((slot.n != 0 && slot.n != n) || (slot.n != 0 && slot.hermitian && (slot.made || !slot.pending[0].empty())))
        engine::TERMINATE("internal error: <LMTBND>: the gathered columns of an atom changed their shape.");
    slot.n = n;
    slot.hermitian = false;
    for (std::vector<cplx>& cols : slot.pending)
        if (cols.capacity() < kGatheredColumns * n) cols.reserve(kGatheredColumns * n);
    for (int c = 0; c < count; ++c) {
        const std::size_t from = n * static_cast<std::size_t>(c), to = from + n;
        slot.pending[0].insert(slot.pending[0].end(), x1 + from, x1 + to);
        slot.pending[1].insert(slot.pending[1].end(), x2 + from, x2 + to);
        if (slot.pending[0].size() >= kGatheredColumns * n) multiply(slot, 0);
    }
}

void GatheredOneCentreProducts::flush(const OneCentreInputs& in) {
    for (Block& b : blocks_)
        for (std::size_t a = 0; a < b.atoms.size(); ++a) {
            Slot& slot = b.atoms[a];
            multiply(slot, 0);
            if (slot.hermitian) multiply(slot, 1);
            if (!slot.made) continue;
            if (slot.hermitian) {
                // Only the upper triangle was made; its diagonal is real.
                const std::size_t n = slot.n;
                for (std::size_t c = 0; c < n; ++c) {
                    slot.d[c + n * c].imag(0.0);
                    for (std::size_t r = c + 1; r < n; ++r) slot.d[r + n * c] = std::conj(slot.d[c + n * r]);
                }
            }
            add_atom_product(slot.d, b.kind, b.spin, static_cast<int>(a) + 1, ipan_, mode_, in, nullptr);
        }
    blocks_.clear();
}

std::size_t GatheredOneCentreProducts::bytes() const {
    std::size_t b = 0;
    for (const Block& block : blocks_)
        for (const Slot& s : block.atoms) b += sizeof(cplx) * (s.d.capacity() + s.pending[0].capacity() + s.pending[1].capacity());
    return b;
}

void add_one_centre_terms(int ik, int ipan, int mode, BandPassArrays& a, const OneCentreInputs& in, const OneCentreTerms& t) {
    if (!t.made) return;
    const OneCentreSettings& s = *in.settings;
    const PanelBasis& basis = *in.basis;
    const int nspin = a.counts().nspin;
    const int nkp = basis.nkapp;
    const int itop = s.itop[static_cast<std::size_t>(ipan - 1)];
    const int threads = std::min(engine::k_point_threads(), std::max(basis.natom, 1));
    for (std::size_t b = 0; b < t.nblocks; ++b) {
        const OneCentreTerms::Block& block = t.blocks[b];
        const int kind = block.kind, i = block.spin;
        const std::vector<std::vector<cplx>>& products = block.products;
        // Each atom's product into its records.  Records held in memory
        // are apart: the atoms go side by side then, each record still
        // receiving this point's one addition.
        const auto add_atom = [&](int at, const std::vector<std::span<cplx>>* held) {
            add_atom_product(products[static_cast<std::size_t>(at - 1)], kind, i, at, ipan, mode, in, held);
        };
        thread_local std::vector<std::vector<std::span<cplx>>> held;
        held.resize(static_cast<std::size_t>(basis.natom));
        bool all_held = threads > 1;
        for (int at = 1; at <= basis.natom && all_held; ++at) {
            std::vector<std::span<cplx>>& spans = held[static_cast<std::size_t>(at - 1)];
            spans.clear();
            if (basis.lmaxt_of(at) < 0) continue;
            for (int nu1 = 1; nu1 <= nkp && all_held; ++nu1)
                for (int nu2 = 1; nu2 <= nkp && all_held; ++nu2) {
                    spans.push_back(in.scratch->held_density_record(in.scratch->denrec(kind, i, at, nu2, nu1, ipan, mode), at));
                    all_held = !spans.back().empty();
                }
        }
        if (all_held) {
            const std::vector<std::vector<std::span<cplx>>>& spans = held;
            engine::parallel_points(basis.natom, threads, [&](int atom_index, int) {
                if (basis.lmaxt_of(atom_index + 1) >= 0) add_atom(atom_index + 1, &spans[static_cast<std::size_t>(atom_index)]);
            });
            for (int at = 1; at <= basis.natom; ++at) {
                if (basis.lmaxt_of(at) < 0) continue;
                for (int nu1 = 1; nu1 <= nkp; ++nu1)
                    for (int nu2 = 1; nu2 <= nkp; ++nu2)
                        in.scratch->commit_density_record(in.scratch->denrec(kind, i, at, nu2, nu1, ipan, mode));
            }
        } else {
            for (int at = 1; at <= basis.natom; ++at)
                if (basis.lmaxt_of(at) >= 0) add_atom(at, nullptr);
        }
    }
    if (mode == 2) return;

    // The l-resolved sums and the panel totals, added in the order of the
    // states.
    for (std::size_t q = 0; q < t.states.size(); ++q) {
        const OneCentreTerms::State& st = t.states[q];
        const BandArray<cplx>& lw = t.lws[q];
        const int sigma = st.sigma;
        const double w = st.w, wf = st.wf;
        const double eps = a.EBND(st.bp, ik, ipan);
        const std::size_t step = a.TOSMOM.stride(6);
        for (int sort = 1; sort <= a.counts().nsort; ++sort) {
            const int lt = a.counts().lmaxt[static_cast<std::size_t>(sort - 1)];
            for (int k1 = 1; k1 <= nkp; ++k1)
                for (int k2 = 1; k2 <= nkp; ++k2) {
                    // l runs along the first index of all three.
                    const cplx* v = &lw(0, sort, k1, k2);
                    cplx* mat = &a.TOSMAT(0, sort, k1, k2, ipan, sigma);
                    cplx* mom = &a.TOSMOM(0, sort, k1, k2, ipan, sigma, 0);
                    for (int l = 0; l <= lt; ++l) {
                        mat[l] += wf * v[l];
                        double en = 1.0;
                        for (int n = 0; n <= 5; ++n, en *= eps)
                            mom[static_cast<std::size_t>(n) * step + static_cast<std::size_t>(l)] += w * en * v[l];
                    }
                }
        }
    }
    for (int i = 1; i <= nspin; ++i)
        for (int j = 1; j <= itop; ++j) {
            const int bp = (j - 1) * nspin + i;
            double w = 0.0;
            if (!state_weight(mode, j, bp, ik, ipan, s, a, w)) continue;
            a.TOSPAN(ipan, 0, i) += w;
            a.TOSPAN(ipan, 1, i) += w * a.EBND(bp, ik, ipan);
        }
}

void LMTBND(int ik, int ipan, int mode, BandPassArrays& a, const OneCentreInputs& in, bool unpacked,
            GatheredOneCentreProducts* gathered) {
    const OneCentreSettings& s = *in.settings;
    if (s.run_level <= 2) return;
    if (s.hub_scheme > 2 && ipan == 1) return;
    if (mode == 1 || mode == 2) {
        if (ipan > 1) engine::stop_in("LMTBND", {}, "<LMTBND>: RECORD FOR IPAN.GT.1 NOT ALLOWED");
        if (!unpacked)
            read_coefficients(*(mode == 1 ? in.window_records : in.all_records), ik, a, *in.basis, s.norbs,
                              mode == 1 ? s.ibot[0] : 1,
                              mode == 1 ? s.itop[static_cast<std::size_t>(ipan - 1)] : a.counts().nband[0]);
    }
    // The terms are kept from one k-point to the next.
    thread_local OneCentreTerms terms;
    engine::MemoryHold held(in.memory);
    one_centre_terms(ik, ipan, mode, a, a.CLMB, a.CLMV, in, in.lsum, terms, &held, gathered);
    add_one_centre_terms(ik, ipan, mode, a, in, terms);
}

}  // namespace bands
