#include "lrt_kernel/wave_function_products.h"

#include "lrt_kernel/gradient_components.h"
#include "numkernels/complex_product.h"

#include <cblas.h>

#include <algorithm>
#include <memory>

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

namespace lrt_kernel {
namespace {

std::size_t uz(long long i) { return static_cast<std::size_t>(i); }

}  // namespace

OrbitalProducts::OrbitalProducts(const CoefficientTables& t, const OrbitalProductInputs& in, const CoefficientPair& c,
                                 int ipan)
    : t_(t), in_(in), c_(c), nspin_(t.limits.nspin), nb_(t.nb_total[uz(ipan - 1)]),
      nbs_((t.nb_total[uz(ipan - 1)] + t.nb_h[uz(ipan - 1)]) * t.limits.nspin), ng_(in.ng) {
    lo_ = 1;
    hi_ = t.nb_total[uz(ipan - 1)] + t.nb_h[uz(ipan - 1)];
    if (t.runtask_state == 5) {
        lo_ = t.nb_empty[uz(ipan - 1)];
        hi_ = t.nb_filled[uz(ipan - 1)];
    }
    const CoefficientLimits& lim = t.limits;
    if (static_cast<int>(in.tau.size()) < lim.natom()) throw std::invalid_argument("LRT_WFPROD: positions missing");
    const int ncomp = lim.norbs == 2 ? 2 : nspin_;
    for (int a = 1; a <= lim.natom(); ++a)
        for (int k = 1; k <= lim.nkap; ++k)
            for (int l = 0; l <= lim.lmaxb[uz(a - 1)]; ++l) {
                if ((in.basis_code(l, a, k, ipan) & 1) == 0) continue;
                for (int mp = 0; mp <= 2 * l; ++mp)
                    for (int j = 1; j <= ncomp; ++j) {
                        const int lm = l * l + 1 + mp;
                        const int pos = in.orbidx(lm, a, k, j, ipan);
                        if (pos < 1 || pos > nbs_)
                            throw std::out_of_range("LRT_WFPROD: orbital position " + std::to_string(pos) +
                                                    " outside the orbital-spin index");
                        orbitals_.push_back({pos, a, lm, k, j});
                    }
            }
    q_.assign(uz(nbs_) * uz(nbs_), cplx{});
    x0_.assign(uz(nbs_) * uz(ng_ + 1) * uz(nspin_), cplx{});
    xq_ = x0_;
}

void OrbitalProducts::load(std::span<const cplx> rec, int j, int s, bool into0) {
    const int sa = j == 1 ? s : nspin_ - s + 1;
    if (rec.size() < uz(nb_) * uz(nb_ + ng_ + 1)) throw std::invalid_argument("LRT_WFPROD: record too short");
    for (int i = 1; i <= nb_; ++i)
        for (int ip = 1; ip <= nb_; ++ip) q((s - 1) * nb_ + ip, (sa - 1) * nb_ + i) = rec[uz((ip - 1) + nb_ * (i - 1))];
    const std::size_t off = uz(nb_) * uz(nb_);
    for (int ig = 0; ig <= ng_; ++ig)
        for (int i = 1; i <= nb_; ++i) {
            const cplx r = rec[off + uz((i - 1) + nb_ * ig)];
            (into0 ? x0((s - 1) * nb_ + i, ig, sa) : xq((s - 1) * nb_ + i, ig, sa)) = r;
        }
}

std::vector<int> OrbitalProducts::band_spins() const {
    std::vector<int> m;
    for (int s = 1; s <= nspin_; ++s)
        for (int n = lo_; n <= hi_; ++n) m.push_back((n - 1) * nspin_ + s);
    return m;
}

std::vector<cplx> OrbitalProducts::phases(const Vec3& v) const {
    std::vector<cplx> e(uz(t_.limits.natom()));
    for (std::size_t a = 0; a < e.size(); ++a) {
        const Vec3& tau = in_.tau[a];
        e[a] = std::polar(1.0, -2.0 * std::numbers::pi * (v[0] * tau[0] + v[1] * tau[1] + v[2] * tau[2]));
    }
    return e;
}

cplx OrbitalProducts::weight(const Orbital& o, int m, bool kq, std::span<const cplx> phase) const {
    const int spin = (m - 1) % nspin_ + 1;
    if (t_.limits.norbs == 1 && o.j != spin) return 0.0;
    const cplx e = phase[uz(o.atom - 1)];
    const int ch = t_.limits.norbs == 2 ? o.j : spin;
    return e * (kq ? c_.vkq_basis(o.lm, o.atom, o.kappa, ch, m) : c_.vk_basis(o.lm, o.atom, o.kappa, ch, m));
}

void OrbitalProducts::weights_at(const Vec3& v) {
    if (have_weights_ && v == weights_v_) return;
    const std::vector<int> ms = band_spins();
    const std::size_t no = orbitals_.size();
    wk_.assign(ms.size() * no, cplx{});
    wq_conj_.assign(wk_.size(), cplx{});
    const std::vector<cplx> phase = phases(v);
    for (std::size_t i = 0; i < ms.size(); ++i)
        for (std::size_t c = 0; c < no; ++c) {
            wk_[c + no * i] = weight(orbitals_[c], ms[i], false, phase);
            wq_conj_[c + no * i] = std::conj(weight(orbitals_[c], ms[i], true, phase));
        }
    weights_v_ = v;
    have_weights_ = true;
}

void OrbitalProducts::take_weights(const OrbitalProducts& other, const Vec3& v) {
    bool same = other.have_weights_ && other.weights_v_ == v && other.orbitals_.size() == orbitals_.size() &&
                other.lo_ == lo_ && other.hi_ == hi_ && other.nbs_ == nbs_ && &other.c_ == &c_;
    for (std::size_t i = 0; same && i < orbitals_.size(); ++i) {
        const Orbital &a = orbitals_[i], &b = other.orbitals_[i];
        same = a.pos == b.pos && a.atom == b.atom && a.lm == b.lm && a.kappa == b.kappa && a.j == b.j;
    }
    if (!same) {
        weights_at(v);
        return;
    }
    wk_ = other.wk_;
    wq_conj_ = other.wq_conj_;
    weights_v_ = v;
    have_weights_ = true;
}

void OrbitalProducts::LRT_WFTERM(const Vec3& v, std::string_view label, bool only_iptb, int iptb) {
    bool on_q, conj_x, kq_weight;
    if (label == "0N*0N") on_q = false, conj_x = false, kq_weight = false;
    else if (label == "0C*0N") on_q = false, conj_x = true, kq_weight = false;
    else if (label == "0N*QC") on_q = false, conj_x = false, kq_weight = true;
    else if (label == "QN*0N") on_q = true, conj_x = false, kq_weight = false;
    else if (label == "QN*QC") on_q = true, conj_x = false, kq_weight = true;
    else if (label == "QC*QC") on_q = true, conj_x = true, kq_weight = true;
    else throw std::invalid_argument("LRT_WFTERM: unknown selector");
    std::vector<cplx>& x = on_q ? xq_ : x0_;
    const std::vector<int> ms = band_spins();
    // X(m, ig) <- sum over the orbitals of w(o, m) X(pos(o), ig), for each
    // channel one product through BLAS: the weights by (orbital, band-spin)
    // against the orbitals' rows of X.
    // The work arrays are the thread's, kept from call to call: the weights
    // and rows are written whole below and the product overwrites out, so
    // nothing of an earlier call is read.
    const std::size_t no = orbitals_.size(), nm = ms.size(), len = uz(ng_ + 1);
    // Orbitals at consecutive positions are one block of X's rows, which the
    // product reads in place unless they are to be conjugated; band-spins
    // at consecutive positions take the result as one run per wave.
    bool block = no > 0 && !conj_x;
    for (std::size_t c = 0; c < no && block; ++c) block = orbitals_[c].pos == orbitals_[0].pos + static_cast<int>(c);
    bool runs = nm > 0;
    for (std::size_t i = 0; i < nm && runs; ++i) runs = ms[i] == ms[0] + static_cast<int>(i);
    thread_local std::vector<cplx> w, rows, out;
    w.resize(no * nm);
    if (!block) rows.resize(no * len);
    out.resize(nm * len);
    weights_at(v);
    const std::vector<cplx>& all = kq_weight ? wq_conj_ : wk_;
    for (std::size_t i = 0; i < nm; ++i)
        for (std::size_t c = 0; c < no; ++c)
            w[c + no * i] = only_iptb && orbitals_[c].atom != iptb ? cplx{} : all[c + no * i];
    const cplx one(1.0), zero{};
    for (int ch = 1; ch <= nspin_; ++ch) {
        if (!block)
            for (int ig = 0; ig <= ng_; ++ig)
                for (std::size_t c = 0; c < no; ++c) {
                    const cplx xv = x[xat(orbitals_[c].pos, ig, ch)];
                    rows[c + no * uz(ig)] = conj_x ? std::conj(xv) : xv;
                }
        const cplx* b = block ? &x[xat(orbitals_[0].pos, 0, ch)] : rows.data();
        const int ldb = block ? nbs_ : static_cast<int>(no);
        if (nm > 0 && len > 0 && no > 0)
            cblas_zgemm(CblasColMajor, CblasTrans, CblasNoTrans, static_cast<int>(nm), static_cast<int>(len),
                        static_cast<int>(no), &one, w.data(), static_cast<int>(no), b, ldb, &zero, out.data(),
                        static_cast<int>(nm));
        else
            std::fill(out.begin(), out.end(), cplx{});
        for (int ig = 0; ig <= ng_; ++ig) {
            const cplx* from = out.data() + nm * uz(ig);
            if (runs)
                std::copy_n(from, nm, &x[xat(ms[0], ig, ch)]);
            else
                for (std::size_t i = 0; i < nm; ++i) x[xat(ms[i], ig, ch)] = from[i];
        }
    }
}

void OrbitalProducts::LRT_WFTRANS(const Vec3& v, bool kq_only_iptb, bool k_only_iptb, int iptb) {
    const std::vector<int> ms = band_spins();
    // The weights of every (band-spin, orbital), the same for each row and
    // column below: at k, and conjugated at k + q.
    const std::size_t no = orbitals_.size();
    weights_at(v);
    const std::vector<cplx>& wk = wk_;
    const std::vector<cplx>& wq = wq_conj_;
    // The orbitals each side sums over, in their order.
    std::vector<std::size_t> k_side, kq_side;
    for (std::size_t c = 0; c < no; ++c) {
        if (!k_only_iptb || orbitals_[c].atom == iptb) k_side.push_back(c);
        if (!kq_only_iptb || orbitals_[c].atom == iptb) kq_side.push_back(c);
    }
    // k side: every orbital-spin row, summed over the k orbitals into the
    // band-spin columns: the orbitals' columns of Q times their weights.
    const std::size_t nm = ms.size(), nr = uz(nbs_);
    const cplx one(1.0), zero{};
    std::vector<cplx> a, w, r;
    auto weights_of = [&](const std::vector<std::size_t>& side, const std::vector<cplx>& all) {
        w.resize(side.size() * nm);
        for (std::size_t i = 0; i < nm; ++i)
            for (std::size_t e = 0; e < side.size(); ++e) w[e + side.size() * i] = all[side[e] + no * i];
    };
    if (nm > 0 && nr > 0) {
        const std::size_t nk = k_side.size();
        r.assign(nr * nm, cplx{});
        if (nk > 0) {
            a.resize(nr * nk);
            for (std::size_t e = 0; e < nk; ++e)
                std::copy_n(&q(1, orbitals_[k_side[e]].pos), nr, a.data() + nr * e);
            weights_of(k_side, wk);
            cblas_zgemm(CblasColMajor, CblasNoTrans, CblasNoTrans, nbs_, static_cast<int>(nm), static_cast<int>(nk), &one,
                        a.data(), nbs_, w.data(), static_cast<int>(nk), &zero, r.data(), nbs_);
        }
        for (std::size_t i = 0; i < nm; ++i) std::copy_n(r.data() + nr * i, nr, &q(1, ms[i]));
    }
    // k + q side: every band-spin column, over the k + q orbitals into the
    // band-spin rows: the conjugated weights against the orbitals' rows.
    if (nm > 0) {
        const std::size_t nq = kq_side.size();
        r.assign(nm * nm, cplx{});
        if (nq > 0) {
            a.resize(nq * nm);
            for (std::size_t j = 0; j < nm; ++j)
                for (std::size_t e = 0; e < nq; ++e) a[e + nq * j] = q(orbitals_[kq_side[e]].pos, ms[j]);
            weights_of(kq_side, wq);
            cblas_zgemm(CblasColMajor, CblasTrans, CblasNoTrans, static_cast<int>(nm), static_cast<int>(nm),
                        static_cast<int>(nq), &one, w.data(), static_cast<int>(nq), a.data(), static_cast<int>(nq), &zero,
                        r.data(), static_cast<int>(nm));
        }
        for (std::size_t j = 0; j < nm; ++j)
            for (std::size_t i = 0; i < nm; ++i) q(ms[i], ms[j]) = r[i + nm * j];
    }
}

void LRT_WFPROD(const CoefficientTables& t, const OrbitalProductInputs& in, const CoefficientPair& c,
                const PlaneWaveImages& pw, int my, int iptb, int ipan, PairMatrix& dv, PairMatrix& dv_bas) {
    const ProductComponent one{my, &in, &dv, &dv_bas};
    LRT_WFPROD(t, std::span<const ProductComponent>(&one, 1), c, pw, iptb, ipan);
}

namespace {

// The moving-basis blocks of component my of the displaced atom iptb, on
// the product set w of the component's records.
// The moving-basis blocks of component my of the displaced atom iptb on the
// product set w: block 1 or 2 (`block`), or blocks 3 and 4 (`block` 3).
// Blocks 1 and 2 read only the displaced atom's records, the same for every
// component: with `load` false w holds them already (loaded and brought to
// band representation for that block by an earlier call), and only the
// component's own factors are made.
void moving_basis_blocks(const CoefficientTables& t, const OrbitalProductInputs& in, const PlaneWaveImages& pw,
                         OrbitalProducts& w, int my, int iptb, int ipan, PairMatrix& dv, PairMatrix& dv_bas, int block,
                         bool load);

}  // namespace

void LRT_WFPROD(const CoefficientTables& t, std::span<const ProductComponent> components, const CoefficientPair& c,
                const PlaneWaveImages& pw, int iptb, int ipan) {
    if (components.empty()) return;
    const CoefficientLimits& lim = t.limits;
    const int nspin = lim.nspin;
    const int nbs = nspin * (t.nb_total[uz(ipan - 1)] + t.nb_h[uz(ipan - 1)]);
    std::vector<std::size_t> on;  // the components with the Taylor key
    for (std::size_t m = 0; m < components.size(); ++m) {
        const ProductComponent& x = components[m];
        if (!x.in || !x.dv || !x.dv_bas) throw std::invalid_argument("LRT_WFPROD: component inputs missing");
        if (!x.in->taylor) continue;
        if (!x.in->read_bloch || !x.in->orbidx || !x.in->basis_code) throw std::invalid_argument("LRT_WFPROD: inputs missing");
        if (x.in->ng != components[0].in->ng) throw std::invalid_argument("LRT_WFPROD: components on other plane waves");
        if (x.dv->size() < nbs) throw std::invalid_argument("LRT_WFPROD: band-pair matrix smaller than the bands");
        on.push_back(m);
    }
    if (on.empty()) return;
    const int ng = components[on[0]].in->ng;
    // Each component's product set on its records, the pair's orbital
    // weights made by the first and taken by the others.
    std::vector<std::unique_ptr<OrbitalProducts>> sets;
    int nb = 0;
    std::vector<cplx> rec;  // one record at a time, read whole
    for (const std::size_t m : on) {
        const OrbitalProductInputs& in = *components[m].in;
        sets.push_back(std::make_unique<OrbitalProducts>(t, in, c, ipan));
        OrbitalProducts& w = *sets.back();
        nb = w.nb();
        rec.resize(uz(nb) * uz(nb + ng + 1));
        for (int j = 1; j <= lim.norbs; ++j)
            for (int s = 1; s <= nspin; ++s) {
                const long long n = (j - 1) * nspin + s;
                in.read_bloch(2 * n - 1, rec);
                w.load(rec, j, s, true);
                in.read_bloch(2 * n, rec);
                w.load(rec, j, s, false);
            }
        if (sets.size() > 1) w.take_weights(*sets.front(), pw.xk);
        w.LRT_WFTRANS(pw.xk, false, false, 0);
        w.LRT_WFTERM(pw.xk, "0N*0N", false, 0);
        w.LRT_WFTERM(pw.xk, "QN*QC", false, 0);
    }
    auto channels = [&](int row) {
        const int s = (row - 1) % nspin + 1;
        return std::pair{lim.norbs == 1 ? s : 1, lim.norbs == 1 ? s : nspin};
    };
    const OrbitalProducts& w0 = *sets.front();
    const int lo = w0.lo(), hi = w0.hi();
    {
        // The rows' and columns' plane-wave coefficients by (band-spin,
        // channel), each wave after the other, read once for all the pairs
        // and components they meet in.
        const std::size_t len = uz(ng + 1);
        auto slot = [&](int m, int ch) { return len * (uz(m - 1) + uz(nbs) * uz(ch - 1)); };
        std::vector<cplx> a(len * uz(nbs) * uz(nspin)), bk(a.size());
        for (int m = 1; m <= nbs; ++m) {
            const int band = (m - 1) / nspin + 1;
            if (band < lo || band > hi) continue;
            const auto [c1, c2] = channels(m);
            for (int ch = c1; ch <= c2; ++ch)
                for (int ig = 0; ig <= ng; ++ig) {
                    const std::size_t e = slot(m, ch) + uz(ig);
                    a[e] = std::conj(pw.pwkq(ig, ch, m));
                    bk[e] = pw.pwk(ig, ch, m);
                }
        }
        // The sums over the waves of every (row, col) pair of one spin pair
        // and every component at once: A^T [X0 ...] and [XQ ...]^T B through
        // BLAS, the rows (columns) of one spin a stride of nspin band-spins
        // apart in A and B, each component's records' vectors side by side.
        const int nrange = std::max(hi - lo + 1, 0);
        const std::size_t ns = sets.size(), nr = uz(nrange);
        std::vector<cplx> left(nr * ns * nr), right(left.size()), x0s(len * nr * ns), xqs(x0s.size());
        const int ld = static_cast<int>(len) * nspin;
        const int wide = nrange * static_cast<int>(ns);
        const cplx one(1.0);
        for (int s = 1; s <= nspin && nrange > 0 && len > 0; ++s)
            for (int sp = 1; sp <= nspin; ++sp) {
                if (lim.norbs == 1 && sp != s) continue;
                const int row0 = (lo - 1) * nspin + s, col0 = (lo - 1) * nspin + sp;
                std::fill(left.begin(), left.end(), cplx{});
                std::fill(right.begin(), right.end(), cplx{});
                const auto [c1, c2] = channels(row0);
                for (int ch = c1; ch <= c2; ++ch) {
                    for (std::size_t m = 0; m < ns; ++m)
                        for (int b = lo; b <= hi; ++b) {
                            cplx* x0 = x0s.data() + len * (uz(b - lo) + nr * m);
                            cplx* xq = xqs.data() + len * (uz(b - lo) + nr * m);
                            for (int ig = 0; ig <= ng; ++ig) {
                                x0[uz(ig)] = sets[m]->x0((b - 1) * nspin + sp, ig, ch);
                                xq[uz(ig)] = sets[m]->xq((b - 1) * nspin + s, ig, ch);
                            }
                        }
                    cblas_zgemm(CblasColMajor, CblasTrans, CblasNoTrans, nrange, wide, static_cast<int>(len), &one,
                                a.data() + slot(row0, ch), ld, x0s.data(), static_cast<int>(len), &one, left.data(), nrange);
                    cblas_zgemm(CblasColMajor, CblasTrans, CblasNoTrans, wide, nrange, static_cast<int>(len), &one,
                                xqs.data(), static_cast<int>(len), bk.data() + slot(col0, ch), ld, &one, right.data(), wide);
                }
                for (std::size_t m = 0; m < ns; ++m) {
                    PairMatrix& dv = *components[on[m]].dv;
                    for (int b = lo; b <= hi; ++b)
                        for (int bp = lo; bp <= hi; ++bp) {
                            const int row = (bp - 1) * nspin + s, col = (b - 1) * nspin + sp;
                            const std::size_t i = uz(bp - lo), j = uz(b - lo);
                            dv(row, col) += sets[m]->q(row, col) + (left[i + nr * (j + nr * m)] + right[(i + nr * m) + nr * ns * j]);
                        }
                }
            }
    }
    // The moving-basis blocks: blocks 1 and 2 on the first component's set
    // (their records and transforms made once, each component's factors on
    // them), then each component's blocks 3 and 4 on its own records.
    for (const int block : {1, 2})
        for (std::size_t m = 0; m < sets.size(); ++m) {
            const ProductComponent& x = components[on[m]];
            moving_basis_blocks(t, *x.in, pw, *sets.front(), x.my, iptb, ipan, *x.dv, *x.dv_bas, block, m == 0);
        }
    for (std::size_t m = 0; m < sets.size(); ++m) {
        const ProductComponent& x = components[on[m]];
        moving_basis_blocks(t, *x.in, pw, *sets[m], x.my, iptb, ipan, *x.dv, *x.dv_bas, 3, true);
    }
}

namespace {

void moving_basis_blocks(const CoefficientTables& t, const OrbitalProductInputs& in, const PlaneWaveImages& pw,
                         OrbitalProducts& w, int my, int iptb, int ipan, PairMatrix& dv, PairMatrix& dv_bas, int block_set,
                         bool load_records) {
    // Outside the phonon scheme and in the rstart state there are no
    // moving-basis blocks: return before any of their scratch is made.
    if (in.lrt_scheme != 2 || t.runtask_state == 2) return;
    const CoefficientLimits& lim = t.limits;
    const int nspin = lim.nspin, nb = w.nb(), ng = in.ng;
    const int nbs = nspin * (t.nb_total[uz(ipan - 1)] + t.nb_h[uz(ipan - 1)]);
    std::vector<cplx> rec(uz(nb) * uz(nb + ng + 1));
    auto channels = [&](int row) {
        const int s = (row - 1) % nspin + 1;
        return std::pair{lim.norbs == 1 ? s : 1, lim.norbs == 1 ? s : nspin};
    };

    // The moving-basis blocks of the displaced atom.
    if (!in.read_phonon || my < -1 || my > 1 || in.gplw.size() < uz(3) * uz(ng + 1))
        throw std::invalid_argument("LRT_WFPROD: phonon records, component or plane waves missing");
    if (dv_bas.size() < nbs) throw std::invalid_argument("LRT_WFPROD: moving-basis matrix smaller than the bands");
    const cplx two_pi_i(0.0, 2.0 * std::numbers::pi / in.alat);
    const cplx f = two_pi_i * detail::h_component(my, pw.xk);
    const long long pairs = 2LL * lim.norbs * nspin;
    auto load = [&](long long first, bool first_into0, long long second) {
        // Record 2n - 1 (first 1) or 2n: its matrix into Q and its vectors into
        // X0 (first_into0) or XQ; then the component record 2 norbs nspin + 6n + 2 my
        // + second (second 0: none), its matrix replacing and its vectors
        // into the other array.
        for (int j = 1; j <= lim.norbs; ++j)
            for (int s = 1; s <= nspin; ++s) {
                const long long n = (j - 1) * nspin + s;
                const long long r1 = first == 1 ? 2 * n - 1 : 2 * n;
                in.read_phonon(r1, rec);
                w.load(rec, j, s, first_into0);
                if (second != 0) {
                    in.read_phonon(pairs + 6 * n + 2 * my + second, rec);
                    w.load(rec, j, s, !first_into0);
                }
            }
    };
    auto gradient = [&](const Vec3& x, int ig, bool bra) {
        Vec3 p{};
        for (int i = 0; i < 3; ++i) p[uz(i)] = x[uz(i)] + in.gplw[uz(3 * ig + i)];
        const cplx h = detail::h_component(my, p);
        return two_pi_i * (bra ? std::conj(h) : h);
    };
    auto add = [&](int row, int col, cplx term) {
        dv(row, col) += term;
        dv_bas(row, col) += term;
    };
    // Each block's sum over the waves pairs a factor of the row with one of
    // the column; both are laid out by (band-spin, channel) with the waves
    // running, made once per block instead of once per pair.
    const std::size_t len = uz(ng + 1);
    auto slot = [&](int m, int ch) { return len * (uz(m - 1) + uz(nbs) * uz(ch - 1)); };
    std::vector<cplx> left(len * uz(nbs) * uz(nspin)), right(left.size());
    auto fill = [&](std::vector<cplx>& table, auto&& value) {
        for (int m = 1; m <= nbs; ++m) {
            const int band = (m - 1) / nspin + 1;
            if (band < w.lo() || band > w.hi()) continue;
            const auto [c1, c2] = channels(m);
            for (int ch = c1; ch <= c2; ++ch)
                for (int ig = 0; ig <= ng; ++ig) table[slot(m, ch) + uz(ig)] = value(m, ig, ch);
        }
    };
    // term(row, col) = first(row, col) + sum over channels and waves of
    // left(row) right(col): the sums of one spin pair at once through BLAS,
    // as for the plain products above.
    const int nrange = std::max(w.hi() - w.lo() + 1, 0);
    std::vector<cplx> sums(uz(nrange) * uz(nrange));
    const int ld = static_cast<int>(len) * nspin;
    auto block = [&](auto&& first) {
        const cplx one(1.0);
        for (int s = 1; s <= nspin && nrange > 0; ++s)
            for (int sp = 1; sp <= nspin; ++sp) {
                if (lim.norbs == 1 && sp != s) continue;
                const int row0 = (w.lo() - 1) * nspin + s, col0 = (w.lo() - 1) * nspin + sp;
                std::fill(sums.begin(), sums.end(), cplx{});
                const auto [c1, c2] = channels(row0);
                for (int ch = c1; ch <= c2 && len > 0; ++ch)
                    cblas_zgemm(CblasColMajor, CblasTrans, CblasNoTrans, nrange, nrange, static_cast<int>(len), &one,
                                left.data() + slot(row0, ch), ld, right.data() + slot(col0, ch), ld, &one, sums.data(),
                                nrange);
                for (int bp = w.lo(); bp <= w.hi(); ++bp)
                    for (int b = w.lo(); b <= w.hi(); ++b) {
                        const int row = (bp - 1) * nspin + s, col = (b - 1) * nspin + sp;
                        add(row, col, first(row, col) + sums[uz(bp - w.lo()) + uz(nrange) * uz(b - w.lo())]);
                    }
            }
    };
    // The gradient factors of the waves at k' (bra) and at k' + q.
    std::vector<cplx> grad_k(len), grad_kq(len);
    for (int ig = 0; ig <= ng; ++ig) {
        grad_k[uz(ig)] = gradient(pw.xk, ig, true);
        grad_kq[uz(ig)] = gradient(pw.xkq, ig, false);
    }
    // Block 1: the k'+q side of the matrix on the displaced atom.
    if (block_set == 1) {
        if (load_records) {
            load(1, true, 0);
            w.LRT_WFTRANS(pw.xk, true, false, iptb);
            w.LRT_WFTERM(pw.xk, "0C*0N", false, iptb);
        }
        fill(left, [&](int m, int ig, int ch) { return std::conj(grad_k[uz(ig)] * pw.dpwk(ig, ch, m)); });
        fill(right, [&](int m, int ig, int ch) { return w.x0(m, ig, ch); });
        block([&](int row, int col) { return f * w.q(row, col); });
        return;
    }
    // Block 2: the k' side on the displaced atom.
    if (block_set == 2) {
        if (load_records) {
            load(2, false, 0);
            w.LRT_WFTRANS(pw.xk, false, true, iptb);
            w.LRT_WFTERM(pw.xk, "QC*QC", false, iptb);
        }
        fill(left, [&](int m, int ig, int ch) { return w.xq(m, ig, ch) * grad_kq[uz(ig)]; });
        fill(right, [&](int m, int ig, int ch) { return pw.dpwkq(ig, ch, m); });
        block([&](int row, int col) { return -f * w.q(row, col); });
        return;
    }
    // Block 3: the gradient records of the component, k'+q side.
    load(1, false, -3);
    w.LRT_WFTRANS(pw.xk, true, false, iptb);
    w.LRT_WFTERM(pw.xk, "QN*QC", true, iptb);
    w.LRT_WFTERM(pw.xk, "0N*QC", true, iptb);
    fill(left, [&](int m, int ig, int ch) { return f * w.xq(m, ig, ch) + w.x0(m, ig, ch); });
    fill(right, [&](int m, int ig, int ch) { return pw.pwk(ig, ch, m); });
    block([&](int row, int col) { return w.q(row, col); });
    // Block 4: the gradient records of the component, k' side.
    load(2, true, -2);
    w.LRT_WFTRANS(pw.xk, false, true, iptb);
    w.LRT_WFTERM(pw.xk, "0N*0N", true, iptb);
    w.LRT_WFTERM(pw.xk, "QN*0N", true, iptb);
    fill(left, [&](int m, int ig, int ch) { return std::conj(pw.pwkq(ig, ch, m)); });
    fill(right, [&](int m, int ig, int ch) { return -f * w.x0(m, ig, ch) + w.xq(m, ig, ch); });
    block([&](int row, int col) { return w.q(row, col); });
}

}  // namespace

void PLZ_WFPROD(const CoefficientTables& t, const OrbitalProductInputs& in, const CoefficientPair& c,
                const PlaneWaveImages& pw, int nplw, int ipan, responsesums::PairMatrix& m) {
    if (!in.taylor || nplw == -1) return;
    OrbitalProductInputs plain = in;
    plain.lrt_scheme = 1;
    PairMatrix add(m.n), unused;
    LRT_WFPROD(t, plain, c, pw, 0, 0, ipan, add, unused);
    for (int col = 1; col <= m.n; ++col)
        for (int row = 1; row <= m.n; ++row) m(row, col) += add(row, col);
}

}  // namespace lrt_kernel

