#include "lmtopar/sigma_matrices.h"

#include "engine/run_stop.h"
#include "impurity/shell_frames.h"

#include <algorithm>
#include <string>

namespace devuzu6 {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// The non-zero elements of a block, by column (or by row): index and value
// in the order the sums take them.
using Entries = std::vector<std::pair<int, cplx>>;

// The non-zero elements of one record: TT by column, TB by column, BT by
// row.  Only the correlated shells of the correlated atoms carry any, so
// the sums below run over a few terms instead of every tail function.
struct SparseBlocks {
    std::vector<Entries> tt_cols, tb_cols, bt_rows;

    explicit SparseBlocks(const HubbardBlocks& v) : tt_cols(at(v.nt)), tb_cols(at(v.nb)), bt_rows(at(v.nb)) {
        const cplx zero{};
        for (int i = 1; i <= v.nt; ++i)
            for (int j = 1; j <= v.nt; ++j)
                if (v.TT(j, i) != zero) tt_cols[at(i - 1)].push_back({j, v.TT(j, i)});
        for (int c = 1; c <= v.nb; ++c)
            for (int j = 1; j <= v.nt; ++j)
                if (v.TB(j, c) != zero) tb_cols[at(c - 1)].push_back({j, v.TB(j, c)});
        for (int r = 1; r <= v.nb; ++r)
            for (int j = 1; j <= v.nt; ++j)
                if (v.BT(r, j) != zero) bt_rows[at(r - 1)].push_back({j, v.BT(r, j)});
    }
    // Marks the tails whose structure constants the sums read.
    void mark_tails(std::vector<char>& used) const {
        for (std::size_t i = 0; i < tt_cols.size(); ++i)
            for (const auto& [j, t] : tt_cols[i]) used[at(j - 1)] = used[i] = 1;
        for (const Entries& e : tb_cols)
            for (const auto& [j, t] : e) used[at(j - 1)] = 1;
        for (const Entries& e : bt_rows)
            for (const auto& [j, t] : e) used[at(j - 1)] = 1;
    }
};

// The structure constants of one call, read once: the hook is asked for
// the coefficients of the tails the records reach (`used`, per atom), and
// the sums index an array.
class StructureTable {
public:
    StructureTable(const LmtoSites& s, const std::vector<std::vector<char>>& used, const StructureConstants& sscon)
        : natom_(s.natom), nt_(0), mb_(0) {
        for (const auto& u : used) nt_ = std::max(nt_, static_cast<int>(u.size()));
        for (int a = 1; a <= s.natom; ++a) mb_ = std::max(mb_, s.mb(a));
        v_.assign(at(nt_) * at(natom_) * at(mb_) * at(natom_) * at(s.nkap), cplx{});
        for (int kappa = 1; kappa <= s.nkap; ++kappa)
            for (int a = 1; a <= s.natom; ++a)
                for (int lm = 1; lm <= s.mb(a); ++lm)
                    for (int b = 1; b <= s.natom; ++b)
                        for (int j = 1; j <= static_cast<int>(used[at(b - 1)].size()); ++j)
                            if (used[at(b - 1)][at(j - 1)] != 0) v_[index(j, b, lm, a, kappa)] = sscon(j, b, lm, a, kappa);
    }
    cplx operator()(int j, int b, int lm, int a, int kappa) const { return v_[index(j, b, lm, a, kappa)]; }

private:
    std::size_t index(int j, int b, int lm, int a, int kappa) const {
        return at(j - 1) + at(nt_) * (at(b - 1) + at(natom_) * (at(lm - 1) + at(mb_) * (at(a - 1) + at(natom_) * at(kappa - 1))));
    }
    int natom_, nt_, mb_;
    std::vector<cplx> v_;
};

}  // namespace

// The sums leave out the terms whose record element is exactly zero (the
// uncorrelated atoms and orbital moments, most of every record): each sum
// starts at +0 or at a record element that is not -0, so leaving out a
// product that is a signed zero changes no bit of the result, and the
// other terms keep their order.
KPointMatrices SGMMAT(const LmtoSites& s, const KMatrixShape& shape, const std::vector<cplx>& hb, const std::vector<cplx>& sb,
                      double brd, const HubbardRecords& records, const StructureConstants& sscon, const OrbitalRow& row) {
    const impurity::AtomSlice none;
    const AtomTable unused = [&none](int) -> const impurity::AtomSlice& { return none; };
    KPointMatrices km = build_kpoint_matrices(shape, hb, sb, brd, {}, unused, unused);
    const int m = shape.order();
    const auto el = [m](int r, int c) { return static_cast<std::size_t>(r - 1) + static_cast<std::size_t>(m) * (c - 1); };
    const cplx zero{};

    // The records' non-zero elements and the tails they reach.
    const auto rec = [&s](int o, int sigma, int atom, int kr, int kc) {
        return at(((((o - 1) * s.nspin + sigma - 1) * s.natom + atom - 1) * s.nkap + kc - 1) * s.nkap + kr - 1);
    };
    std::vector<SparseBlocks> sparse;
    sparse.reserve(at(s.norbs * s.nspin * s.natom * s.nkap * s.nkap));
    std::vector<std::vector<char>> used(at(s.natom));
    for (int o = 1; o <= s.norbs; ++o)
        for (int sigma = 1; sigma <= s.nspin; ++sigma)
            for (int b = 1; b <= s.natom; ++b)
                for (int kc = 1; kc <= s.nkap; ++kc)
                    for (int kr = 1; kr <= s.nkap; ++kr) {
                        const HubbardBlocks& v = records.at(o, sigma, b, kr, kc);
                        auto& u = used[at(b - 1)];
                        if (u.size() < at(v.nt)) u.resize(at(v.nt), 0);
                        sparse.emplace_back(v);
                        sparse.back().mark_tails(u);
                    }
    const StructureTable sk(s, used, sscon);

    // The columns of a column tail and spin: atom, orbital and k-matrix
    // row in the order the sums take them, found at their first use.
    struct Column {
        int atom, lm, row;
    };
    std::vector<std::vector<Column>> column_lists(at(s.nkap * s.nspin));
    std::vector<char> listed(column_lists.size(), 0);
    const auto columns = [&](int k2, int sc) -> const std::vector<Column>& {
        const std::size_t i = at((k2 - 1) * s.nspin + sc - 1);
        if (listed[i] == 0) {
            for (int a = 1; a <= s.natom; ++a)
                for (int lp = 0; lp <= s.lmaxb(a); ++lp) {
                    if (!s.basis(lp, a, k2)) continue;
                    for (int mp = -lp; mp <= lp; ++mp) {
                        const int lmp = lp * lp + lp + mp + 1, c = row(lmp, a, k2, sc);
                        if (c < 1 || c > m)
                            engine::stop_in("SGMMAT", {" Orbital " + std::to_string(lmp) + " of atom " + std::to_string(a) +
                                                           " has no row of the k-matrix."});
                        column_lists[i].push_back({a, lmp, c});
                    }
                }
            listed[i] = 1;
        }
        return column_lists[i];
    };

    // Per atom the bra's tails contracted with its tail-tail block: the
    // tails with a non-zero value and the values.
    std::vector<Entries> contracted(at(s.natom));
    for (int o = 1; o <= s.norbs; ++o)
        for (int sigma = 1; sigma <= s.nspin; ++sigma) {
            const int sr = sigma, sc = o == 1 ? sigma : s.nspin + 1 - sigma;
            for (int k1 = 1; k1 <= s.nkap; ++k1)
                for (int k2 = 1; k2 <= s.nkap; ++k2)
                    for (int y = 1; y <= s.natom; ++y)
                        for (int l = 0; l <= s.lmaxb(y); ++l) {
                            if (!s.basis(l, y, k1)) continue;
                            for (int mm = -l; mm <= l; ++mm) {
                                const int lm = l * l + l + mm + 1, r = row(lm, y, k1, sr);
                                if (r < 1 || r > m)
                                    engine::stop_in("SGMMAT", {" Orbital " + std::to_string(lm) + " of atom " + std::to_string(y) +
                                                                   " has no row of the k-matrix."});
                                // The bra's tails contracted with the tail-tail
                                // block of every atom, once per row orbital.
                                for (int b = 1; b <= s.natom; ++b) {
                                    const SparseBlocks& v = sparse[rec(o, sigma, b, k1, k2)];
                                    Entries& tb = contracted[at(b - 1)];
                                    tb.clear();
                                    for (std::size_t i = 0; i < v.tt_cols.size(); ++i) {
                                        cplx sum{};
                                        for (const auto& [j, t] : v.tt_cols[i]) sum += t * std::conj(sk(j, b, lm, y, k1));
                                        if (sum != zero) tb.push_back({static_cast<int>(i) + 1, sum});
                                    }
                                }
                                const HubbardBlocks& vy = records.at(o, sigma, y, k1, k2);
                                const Entries& bt = sparse[rec(o, sigma, y, k1, k2)].bt_rows[at(lm - 1)];
                                for (const Column& col : columns(k2, sc)) {
                                    const int a = col.atom, lmp = col.lm;
                                    cplx v = y == a ? vy.BB(lm, lmp) : cplx{};
                                    for (const auto& [j, t] : sparse[rec(o, sigma, a, k1, k2)].tb_cols[at(lmp - 1)])
                                        v -= std::conj(sk(j, a, lm, y, k1)) * t;
                                    for (const auto& [j, t] : bt) v -= t * sk(j, y, lmp, a, k2);
                                    for (int b = 1; b <= s.natom; ++b)
                                        for (const auto& [i, t] : contracted[at(b - 1)]) v += t * sk(i, b, lmp, a, k2);
                                    km.k[el(r, col.row)] += v;
                                }
                            }
                        }
        }
    return km;
}

}  // namespace devuzu6
