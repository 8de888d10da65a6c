#include "lmtopar/sigma_matrices.h"

#include "engine/run_stop.h"
#include "impurity/shell_frames.h"

#include <string>

namespace devuzu6 {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// v(x) -= w S(x) or v(x) += w S(x) over the orbitals x of a row, the complex
// product written out as std::complex forms it (for finite values the same
// bits), so the row's elements are summed side by side.
void add_row(double* vr, double* vi, std::size_t n, cplx w, const double* sr, const double* si, bool subtract) {
    const double wr = w.real(), wi = w.imag();
    if (subtract)
        for (std::size_t x = 0; x < n; ++x) {
            vr[x] -= wr * sr[x] - wi * si[x];
            vi[x] -= wr * si[x] + wi * sr[x];
        }
    else
        for (std::size_t x = 0; x < n; ++x) {
            vr[x] += wr * sr[x] - wi * si[x];
            vi[x] += wr * si[x] + wi * sr[x];
        }
}

[[noreturn]] void no_row(int lm, int atom) {
    engine::stop_in("SGMMAT", {" Orbital " + std::to_string(lm) + " of atom " + std::to_string(atom) + " has no row of the k-matrix."});
}

}  // namespace

SigmaRecordTerms::SigmaRecordTerms(const LmtoSites& s, const HubbardRecords& records)
    : nspin_(s.nspin), natom_(s.natom), nkap_(s.nkap), slots_(at(s.natom)) {
    const cplx zero{};
    std::vector<std::vector<char>> used(at(s.natom));
    // One list per column (or row) i = 1..n, filled by value(i).
    const auto add = [this](int n, auto&& value) {
        for (int i = 1; i <= n; ++i) {
            const std::size_t begin = entries_.size();
            value(i);
            spans_.push_back({begin, entries_.size()});
        }
    };
    for (int o = 1; o <= s.norbs; ++o)
        for (int sigma = 1; sigma <= s.nspin; ++sigma)
            for (int b = 1; b <= s.natom; ++b)
                for (int kc = 1; kc <= s.nkap; ++kc)
                    for (int kr = 1; kr <= s.nkap; ++kr) {
                        const HubbardBlocks& v = records.at(o, sigma, b, kr, kc);
                        std::vector<char>& u = used[at(b - 1)];
                        if (u.size() < at(v.nt)) u.resize(at(v.nt), 0);
                        records_.push_back({spans_.size(), v.nt, v.nb});
                        add(v.nt, [&](int i) {
                            for (int j = 1; j <= v.nt; ++j)
                                if (v.TT(j, i) != zero) {
                                    entries_.push_back({j, v.TT(j, i)});
                                    u[at(j - 1)] = u[at(i - 1)] = 1;
                                }
                        });
                        add(v.nb, [&](int c) {
                            for (int j = 1; j <= v.nt; ++j)
                                if (v.TB(j, c) != zero) {
                                    entries_.push_back({j, v.TB(j, c)});
                                    u[at(j - 1)] = 1;
                                }
                        });
                        add(v.nb, [&](int r) {
                            for (int j = 1; j <= v.nt; ++j)
                                if (v.BT(r, j) != zero) {
                                    entries_.push_back({j, v.BT(r, j)});
                                    u[at(j - 1)] = 1;
                                }
                        });
                    }
    // The lists are in place now: the TT columns that hold elements.
    for (Record& r : records_) {
        r.tt_first = tt_columns_.size();
        for (int i = 1; i <= r.nt; ++i) {
            const std::size_t l = r.first + at(i - 1);
            if (spans_[l].second > spans_[l].first) tt_columns_.push_back({i, l});
        }
        r.tt_count = tt_columns_.size() - r.tt_first;
    }
    for (int b = 1; b <= s.natom; ++b)
        for (const char u : used[at(b - 1)]) slots_[at(b - 1)].push_back(u != 0 ? nslot_++ : -1);
}

std::size_t SigmaRecordTerms::record(int o, int sigma, int atom, int kr, int kc) const {
    return at(((((o - 1) * nspin_ + sigma - 1) * natom_ + atom - 1) * nkap_ + kc - 1) * nkap_ + kr - 1);
}

KPointTails::KPointTails(const LmtoSites& s, const SigmaRecordTerms& terms, const StructureConstants& sscon)
    : slots_(terms.slots()), kappas_(at(s.nkap)) {
    for (int kappa = 1; kappa <= s.nkap; ++kappa) {
        Kappa& k = kappas_[at(kappa - 1)];
        for (int a = 1; a <= s.natom; ++a)
            for (int l = 0; l <= s.lmaxb(a); ++l) {
                if (!s.basis(l, a, kappa)) continue;
                for (int m = -l; m <= l; ++m) k.orbitals.push_back({a, l * l + l + m + 1});
            }
        const std::size_t n = k.orbitals.size();
        k.re.assign(at(terms.nslot()) * n, 0.0);
        k.im.assign(k.re.size(), 0.0);
        for (int b = 1; b <= s.natom; ++b)
            for (std::size_t j = 0; j < slots_[at(b - 1)].size(); ++j) {
                const int t = slots_[at(b - 1)][j];
                if (t < 0) continue;
                for (std::size_t x = 0; x < n; ++x) {
                    const cplx v = sscon(static_cast<int>(j) + 1, b, k.orbitals[x].lm, k.orbitals[x].atom, kappa);
                    k.re[at(t) * n + x] = v.real();
                    k.im[at(t) * n + x] = v.imag();
                }
            }
    }
}

KPointMatrices SGMMAT(const LmtoSites& s, const KMatrixShape& shape, const std::vector<cplx>& hb, const std::vector<cplx>& sb,
                      double brd, const HubbardRecords& records, const StructureConstants& sscon, const OrbitalRow& row) {
    const SigmaRecordTerms terms(s, records);
    return SGMMAT(s, shape, hb, sb, brd, records, terms, KPointTails(s, terms, sscon), row);
}

// The sums leave out the terms whose record element is exactly zero (the
// uncorrelated atoms and orbital moments, most of every record): each sum
// starts at +0 or at a record element that is not -0, so leaving out a
// product that is a signed zero changes no bit of the result, and the
// other terms keep their order.  Every element of a row takes its terms in
// the same order (the head-head element, the tail-head terms, the head-tail
// terms, the tail-tail terms atom by atom), so summing a row's elements side
// by side changes no bit either.
KPointMatrices SGMMAT(const LmtoSites& s, const KMatrixShape& shape, const std::vector<cplx>& hb, const std::vector<cplx>& sb,
                      double brd, const HubbardRecords& records, const SigmaRecordTerms& terms, const KPointTails& tails,
                      const OrbitalRow& row) {
    if (!tails.serves(terms))
        engine::stop_in("SGMMAT", {" The structure constants of the k-point were taken for other Hubbard records."});
    const impurity::AtomSlice none;
    const AtomTable unused = [&none](int) -> const impurity::AtomSlice& { return none; };
    KPointMatrices km = build_kpoint_matrices(shape, hb, sb, brd, {}, unused, unused);
    const int m = shape.order();
    const auto el = [m](int r, int c) { return static_cast<std::size_t>(r - 1) + static_cast<std::size_t>(m) * (c - 1); };
    const cplx zero{};

    // The k-matrix rows of the orbitals of a tail and spin, found at their
    // first use.
    std::vector<std::vector<int>> row_lists(at(s.nkap * s.nspin));
    const auto rows_of = [&](int kappa, int spin) -> const std::vector<int>& {
        std::vector<int>& out = row_lists[at((kappa - 1) * s.nspin + spin - 1)];
        if (out.empty())
            for (const KPointTails::Orbital& x : tails.orbitals(kappa)) {
                const int r = row(x.lm, x.atom, kappa, spin);
                if (r < 1 || r > m) no_row(x.lm, x.atom);
                out.push_back(r);
            }
        return out;
    };

    struct Contracted {
        int slot;
        cplx value;
    };
    std::vector<Contracted> contracted;
    std::vector<double> vr, vi;
    for (int o = 1; o <= s.norbs; ++o)
        for (int sigma = 1; sigma <= s.nspin; ++sigma) {
            const int sr = sigma, sc = o == 1 ? sigma : s.nspin + 1 - sigma;
            for (int k1 = 1; k1 <= s.nkap; ++k1)
                for (int k2 = 1; k2 <= s.nkap; ++k2) {
                    const std::vector<KPointTails::Orbital>& bra = tails.orbitals(k1);
                    const std::vector<KPointTails::Orbital>& ket = tails.orbitals(k2);
                    const std::size_t ncol = ket.size();
                    vr.resize(ncol);
                    vi.resize(ncol);
                    for (std::size_t ir = 0; ir < bra.size(); ++ir) {
                        const int y = bra[ir].atom, lm = bra[ir].lm;
                        const int r = row(lm, y, k1, sr);
                        if (r < 1 || r > m) no_row(lm, y);
                        const std::vector<int>& cols = rows_of(k2, sc);
                        // The bra's tails contracted with the tail-tail block
                        // of every atom, once per row orbital.
                        contracted.clear();
                        for (int b = 1; b <= s.natom; ++b) {
                            const std::size_t rb = terms.record(o, sigma, b, k1, k2);
                            for (const SigmaRecordTerms::Column& col : terms.tt_columns(rb)) {
                                cplx sum{};
                                for (const auto& e : terms.entries(col)) sum += e.value * std::conj(tails(k1, terms.slot(b, e.tail), ir));
                                if (sum != zero) contracted.push_back({terms.slot(b, col.i), sum});
                            }
                        }
                        // The head-head element and the tail-head terms.
                        const HubbardBlocks& vy = records.at(o, sigma, y, k1, k2);
                        for (std::size_t ic = 0; ic < ncol; ++ic) {
                            const int a = ket[ic].atom, lmp = ket[ic].lm;
                            cplx v = y == a ? vy.BB(lm, lmp) : cplx{};
                            for (const auto& e : terms.tb_col(terms.record(o, sigma, a, k1, k2), lmp))
                                v -= std::conj(tails(k1, terms.slot(a, e.tail), ir)) * e.value;
                            vr[ic] = v.real();
                            vi[ic] = v.imag();
                        }
                        // The head-tail terms, then the tail-tail terms.
                        for (const auto& e : terms.bt_row(terms.record(o, sigma, y, k1, k2), lm)) {
                            const int t = terms.slot(y, e.tail);
                            add_row(vr.data(), vi.data(), ncol, e.value, tails.re(k2, t), tails.im(k2, t), true);
                        }
                        for (const Contracted& c : contracted)
                            add_row(vr.data(), vi.data(), ncol, c.value, tails.re(k2, c.slot), tails.im(k2, c.slot), false);
                        for (std::size_t ic = 0; ic < ncol; ++ic) km.k[el(r, cols[ic])] += cplx(vr[ic], vi[ic]);
                    }
                }
        }
    return km;
}

}  // namespace devuzu6
