/*
 * Adds to the band-pair matrix the terms that come as stored records between basis orbitals and
 * between orbitals and plane waves. LRT_WFPROD loads them into an orbital-orbital table q and two
 * orbital-wave tables x0 and xq. LRT_WFTRANS and LRT_WFTERM replace the orbital indices by band
 * indices, with the rotated sphere coefficients as weights, and the rest is contracted with the
 * plane-wave coefficients. The tables change in place, so loading must be complete before the
 * first transformation.
 */
#include "lrt_kernel/wave_function_products.h"

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

namespace lrt_kernel {
namespace {

std::size_t uz(long long i) { return static_cast<std::size_t>(i); }

}  // namespace

// Lists the position of each basis orbital whose code has bit 0 set. nb_ counts the orbitals per
// spin in a record, while nbs_ adds nb_h and covers all spins, so orbital and band indices fit the
// same tables.
OrbitalProducts::OrbitalProducts(const CoefficientTables& t, const OrbitalProductInputs& in, const CoefficientPair& c,
                                 int ipan)
    : t_(t), in_(in), c_(c), ipan_(ipan), nspin_(t.limits.nspin), nb_(t.nb_total[uz(ipan - 1)]),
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

// A record is an nb by nb orbital block followed by nb (ng + 1) plane-wave entries, the first
// index fastest. Orbitals are numbered in spin blocks: with nb_ = 10, orbital 3 of spin 2 is row
// 13. For j = 2 the second index goes to the opposite spin.
void OrbitalProducts::load(std::span<const cplx> rec, int j, int s, bool into0) {
    const int sa = j == 1 ? s : nspin_ - s + 1;
    if (rec.size() < uz(nb_) * uz(nb_ + ng_ + 1)) throw std::invalid_argument("LRT_WFPROD: record too short");
    // Either kind of record writes q, so of two loads with the same j and s the later block stays.
    for (int i = 1; i <= nb_; ++i)
        for (int ip = 1; ip <= nb_; ++ip) q((s - 1) * nb_ + ip, (sa - 1) * nb_ + i) = rec[uz((ip - 1) + nb_ * (i - 1))];
    const std::size_t off = uz(nb_) * uz(nb_);
    for (int ig = 0; ig <= ng_; ++ig)
        for (int i = 1; i <= nb_; ++i) {
            const cplx r = rec[off + uz((i - 1) + nb_ * ig)];
            (into0 ? x0((s - 1) * nb_ + i, ig, sa) : xq((s - 1) * nb_ + i, ig, sa)) = r;
        }
}

// Here spin runs fastest, unlike in the orbital numbering: for nspin = 2 and bands 4 to 5 the list
// is 7, 9, 8, 10.
std::vector<int> OrbitalProducts::band_spins() const {
    std::vector<int> m;
    for (int s = 1; s <= nspin_; ++s)
        for (int n = lo_; n <= hi_; ++n) m.push_back((n - 1) * nspin_ + s);
    return m;
}

// The k + q coefficient comes back unconjugated; the callers conjugate it, phase included. Without
// spinors an orbital of the other spin weighs exactly zero.
cplx OrbitalProducts::weight(const Orbital& o, int m, bool kq, const Vec3& v) const {
    const int spin = (m - 1) % nspin_ + 1;
    if (t_.limits.norbs == 1 && o.j != spin) return 0.0;
    const Vec3& tau = in_.tau[uz(o.atom - 1)];
    const cplx e = std::polar(1.0, -2.0 * std::numbers::pi * (v[0] * tau[0] + v[1] * tau[1] + v[2] * tau[2]));
    const int ch = t_.limits.norbs == 2 ? o.j : spin;
    return e * (kq ? c_.vkq_basis(o.lm, o.atom, o.kappa, ch, m) : c_.vk_basis(o.lm, o.atom, o.kappa, ch, m));
}

// In the label, 0 or Q before the star picks x0 or xq, and C there conjugates its entries. After
// the star, 0N takes the k weights and QC the conjugated k + q weights.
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
    // Band rows and orbital rows share storage, so a band's new row may overwrite an orbital row
    // that other bands still need. The copy keeps the orbital values readable.
    const std::vector<cplx> old = x;
    const std::vector<int> ms = band_spins();
    for (const int m : ms)
        for (int c = 1; c <= nspin_; ++c)
            for (int ig = 0; ig <= ng_; ++ig) x[xat(m, ig, c)] = 0.0;
    for (const int m : ms)
        for (const Orbital& o : orbitals_) {
            if (only_iptb && o.atom != iptb) continue;
            cplx w = weight(o, m, kq_weight, v);
            if (kq_weight) w = std::conj(w);
            if (w == cplx{}) continue;
            for (int c = 1; c <= nspin_; ++c)
                for (int ig = 0; ig <= ng_; ++ig) {
                    const cplx xv = old[xat(o.pos, ig, c)];
                    x[xat(m, ig, c)] += (conj_x ? std::conj(xv) : xv) * w;
                }
        }
}

// Forms the sum over o' and o of conj(w_kq(o')) q(o', o) w_k(o), one side at a time. The k side
// covers all nbs_ rows because the second pass reads the orbital rows of the band columns.
void OrbitalProducts::LRT_WFTRANS(const Vec3& v, bool kq_only_iptb, bool k_only_iptb, int iptb) {
    const std::vector<int> ms = band_spins();
    std::vector<cplx> scratch(uz(nbs_));
    // k side: every orbital-spin row, summed over the k orbitals into the band-spin columns.
    for (int row = 1; row <= nbs_; ++row) {
        // The new row is completed in scratch first, since each band reads the old orbital
        // columns.
        std::fill(scratch.begin(), scratch.end(), cplx{});
        for (const int m : ms)
            for (const Orbital& o : orbitals_) {
                if (k_only_iptb && o.atom != iptb) continue;
                scratch[uz(m - 1)] += q(row, o.pos) * weight(o, m, false, v);
            }
        for (const int m : ms) q(row, m) = scratch[uz(m - 1)];
    }
    // k + q side: every band-spin column, over the k + q orbitals into the band-spin rows.
    for (const int col : ms) {
        std::fill(scratch.begin(), scratch.end(), cplx{});
        for (const int m : ms)
            for (const Orbital& o : orbitals_) {
                if (kq_only_iptb && o.atom != iptb) continue;
                scratch[uz(m - 1)] += std::conj(weight(o, m, true, v)) * q(o.pos, col);
            }
        for (const int m : ms) q(m, col) = scratch[uz(m - 1)];
    }
}

// Without the taylor flag dv is left unchanged. Unlike LRT_DELMAT, no pairs in lo..hi are dropped
// by their band numbers.
void LRT_WFPROD(const CoefficientTables& t, const OrbitalProductInputs& in, const CoefficientPair& c,
                const PlaneWaveImages& pw, int ipan, PairMatrix& dv) {
    if (!in.taylor) return;
    if (!in.read_bloch || !in.orbidx || !in.basis_code) throw std::invalid_argument("LRT_WFPROD: inputs missing");
    OrbitalProducts w(t, in, c, ipan);
    const CoefficientLimits& lim = t.limits;
    const int nspin = lim.nspin, nb = w.nb(), ng = in.ng;
    if (dv.size() < nspin * (t.nb_total[uz(ipan - 1)] + t.nb_h[uz(ipan - 1)]))
        throw std::invalid_argument("LRT_WFPROD: band-pair matrix smaller than the bands");
    std::vector<cplx> rec(uz(nb) * uz(nb + ng + 1));
    for (int j = 1; j <= lim.norbs; ++j)
        for (int s = 1; s <= nspin; ++s) {
            // Each (j, s) has two consecutive records, the odd one for x0 and the even one for xq:
            // nspin = 2, j = 2, s = 1 gives n = 3 and records 5 and 6.
            const long long n = (j - 1) * nspin + s;
            in.read_bloch(2 * n - 1, rec);
            w.load(rec, j, s, true);
            in.read_bloch(2 * n, rec);
            w.load(rec, j, s, false);
        }
    w.LRT_WFTRANS(pw.xk, false, false, 0);
    w.LRT_WFTERM(pw.xk, "0N*0N", false, 0);
    w.LRT_WFTERM(pw.xk, "QN*QC", false, 0);
    for (int s = 1; s <= nspin; ++s)
        for (int bp = w.lo(); bp <= w.hi(); ++bp)
            for (int sp = 1; sp <= nspin; ++sp) {
                if (lim.norbs == 1 && sp != s) continue;
                for (int b = w.lo(); b <= w.hi(); ++b) {
                    const int row = (bp - 1) * nspin + s, col = (b - 1) * nspin + sp;
                    // x0 was taken to the k bands and xq to the k + q bands, so x0 is indexed by
                    // col and meets the row's waves, while xq is indexed by row and meets the
                    // column's.
                    cplx sum = w.q(row, col);
                    for (int ch = 1; ch <= nspin; ++ch) {
                        if (lim.norbs == 1 && ch != s) continue;
                        for (int ig = 0; ig <= ng; ++ig)
                            sum += std::conj(pw.pwkq(ig, ch, row)) * w.x0(col, ig, ch) +
                                   pw.pwk(ig, ch, col) * w.xq(row, ig, ch);
                    }
                    dv(row, col) += sum;
                }
            }
}

}  // namespace lrt_kernel
