#include "dmft_pass/local_green.h"

#include "dmftmesh/frequency_mesh.h"
#include "projection_walk.h"

#include <cblas.h>

#include <algorithm>
#include <array>

namespace devuzu6 {

using detail::at;

namespace {

// One (spin pair, tail pair, shell) block of the local matrices.  Per band
// state with the weights wG and wN (the storage factor included) its element
// (m1, m2) receives
//   G += wG [U1(p1) A(p2) + U3(p1) B(p2)],
//   N += wN [U1(p1) A(p2) + U3(p1) B(p2)] + conj(wN) [conj U2(p1) A'(p2) + conj U4(p1) B'(p2)],
// with A = c4 U2 - c2 U4, B = c1 U4 - c3 U2, A' = c4 conj U1 - c2 conj U3
// and B' = c1 conj U3 - c3 conj U1 (c_q = conj O_q): the four overlap terms
// of the head and tail parts, and their conjugate partners, grouped by the
// row orbital's vector.  The tight-binding form keeps the head parts with
// c4 = 1.  Over the band states of a k-point these are the products
// G += Lg Rg^T and N += Ln Rn^T of the gathered columns: Lg = (wG U1,
// wG U3), Rg = (A, B), Ln = (wN U1, wN U3, conj(wN U2), conj(wN U4)),
// Rn = (A, B, A', B'), each a column per band state, rows m = -l..l.
struct Block {
    detail::ShellElements el;
    int nm = 0;
    std::vector<std::size_t> p1, p2;  // band rows (from 0) of the row and the column orbitals
    std::vector<std::size_t> x;       // place of element (m1, m2) in the set, m1 fastest
    std::array<cplx, 4> c{};
    std::vector<cplx> lg, rg, ln, rn;
    int ng = 0, nn = 0;  // columns gathered
    std::vector<cplx> g, n;

    void flush() {
        const cplx one = 1.0;
        if (ng > 0)
            cblas_zgemm(CblasColMajor, CblasNoTrans, CblasTrans, nm, nm, ng, &one, lg.data(), nm, rg.data(), nm, &one, g.data(), nm);
        if (nn > 0)
            cblas_zgemm(CblasColMajor, CblasNoTrans, CblasTrans, nm, nm, nn, &one, ln.data(), nm, rn.data(), nm, &one, n.data(), nm);
        ng = nn = 0;
    }
};

std::vector<Block> shell_blocks(const ProjectionSums& in, const numkernels::LocalMatrixShape& shape, int bands) {
    const PassSettings& s = *in.settings;
    const PassLayout& lay = *in.layout;
    const int parts = in.method > 0 ? 2 : 1;
    std::vector<Block> out;
    for (int o = 1; o <= s.norbs; ++o)
        for (int c = 1; c <= s.nspin; ++c) {
            const detail::SpinPair pr = detail::spin_pair(s.nspin, c, o);
            for (int k1 = 1; k1 <= s.nkap; ++k1)
                for (int k2 = 1; k2 <= s.nkap; ++k2)
                    for (int a = 1; a <= s.natom; ++a) {
                        if (!detail::correlated_atom(s, a)) continue;
                        for (int l = 0; l <= detail::lmaxb_of(s, a); ++l) {
                            if (!s.correlated_shell(l, a) || !s.basis_channel(l, a, k1) || !s.basis_channel(l, a, k2)) continue;
                            Block b;
                            b.el = detail::ShellElements{0, 0, pr, a, l, detail::sort_of(s, a), k1, k2};
                            b.nm = 2 * l + 1;
                            for (int m = -l; m <= l; ++m) {
                                b.p1.push_back(at(lay.idxbas(l, m, a, k1, pr.row) - 1));
                                b.p2.push_back(at(lay.idxbas(l, m, a, k2, pr.col) - 1));
                            }
                            for (int m2 = -l; m2 <= l; ++m2)
                                for (int m1 = -l; m1 <= l; ++m1) b.x.push_back(shape.index(harmonics::lblock_index(l, m1, m2), a, c, o));
                            if (in.method > 0)
                                for (int q = 1; q <= 4; ++q) b.c[at(q - 1)] = std::conj(in.overlap(q, k1, k2, l, b.el.sort, c, o));
                            const std::size_t columns = at(b.nm) * at(bands);
                            b.lg.resize(at(parts) * columns);
                            b.rg.resize(b.lg.size());
                            b.ln.resize(2 * b.lg.size());
                            b.rn.resize(b.ln.size());
                            b.g.assign(at(b.nm * b.nm), cplx{});
                            b.n = b.g;
                            out.push_back(std::move(b));
                        }
                    }
        }
    return out;
}

// Appends band state u with the weights wg, wn to the block's columns; at
// the static index (with_g false) G takes nothing.
void gather(Block& b, const detail::BandRows& u, int method, cplx wg, cplx wn, bool with_g) {
    const std::size_t nm = at(b.nm);
    if (method > 0) {
        cplx* l = b.ln.data() + nm * at(b.nn);
        cplx* r = b.rn.data() + nm * at(b.nn);
        b.nn += 4;
        const auto [c1, c2, c3, c4] = b.c;
        for (std::size_t m = 0; m < nm; ++m) {
            const std::size_t p = b.p1[m], q = b.p2[m];
            l[m] = wn * u.u1[p];
            l[nm + m] = wn * u.u3[p];
            l[2 * nm + m] = std::conj(wn * u.u2[p]);
            l[3 * nm + m] = std::conj(wn * u.u4[p]);
            r[m] = c4 * u.u2[q] - c2 * u.u4[q];
            r[nm + m] = c1 * u.u4[q] - c3 * u.u2[q];
            r[2 * nm + m] = c4 * std::conj(u.u1[q]) - c2 * std::conj(u.u3[q]);
            r[3 * nm + m] = c1 * std::conj(u.u3[q]) - c3 * std::conj(u.u1[q]);
        }
        if (with_g) {
            cplx* lg = b.lg.data() + nm * at(b.ng);
            cplx* rg = b.rg.data() + nm * at(b.ng);
            b.ng += 2;
            for (std::size_t m = 0; m < 2 * nm; ++m) rg[m] = r[m];
            for (std::size_t m = 0; m < nm; ++m) {
                lg[m] = wg * u.u1[b.p1[m]];
                lg[nm + m] = wg * u.u3[b.p1[m]];
            }
        }
    } else {
        cplx* l = b.ln.data() + nm * at(b.nn);
        cplx* r = b.rn.data() + nm * at(b.nn);
        b.nn += 2;
        for (std::size_t m = 0; m < nm; ++m) {
            const std::size_t p = b.p1[m], q = b.p2[m];
            l[m] = wn * u.u1[p];
            l[nm + m] = std::conj(wn * u.u2[p]);
            r[m] = u.u2[q];
            r[nm + m] = std::conj(u.u1[q]);
        }
        if (with_g) {
            cplx* lg = b.lg.data() + nm * at(b.ng);
            cplx* rg = b.rg.data() + nm * at(b.ng);
            b.ng += 1;
            for (std::size_t m = 0; m < nm; ++m) {
                lg[m] = wg * u.u1[b.p1[m]];
                rg[m] = r[m];
            }
        }
    }
}

}  // namespace

void VUR_SIGUPD(const LocalGreenInput& in, const numkernels::LocalMatrixShape& shape, int e, std::span<cplx> green,
                std::span<cplx> dhub) {
    const ProjectionSums& ps = *in.sums;
    if (ps.check_abort) ps.check_abort();
    if (e < 0 || e > in.nmsb + 1)
        engine::stop_in("VUR_SIGUPD", {" Energy index " + std::to_string(e) + " outside 0.." + std::to_string(in.nmsb + 1) + "."});
    const GreenWeights& w = *in.weights;
    const bool matsubara = e <= in.nmsb;
    const double T = in.temp, ce = matsubara ? in.mesh->smsb[at(e)] : 0.0;
    std::fill(green.begin(), green.end(), cplx{});
    if (e == 0) std::fill(dhub.begin(), dhub.end(), cplx{});
    const int ie = ps.settings->scheme == 4 ? 0 : e;

    const PassSettings& s = *ps.settings;
    const int nspin = s.nspin, norbs = s.norbs, order = ps.layout->order(), mb = order / nspin;
    // Every band state of a k-point, both spins with spin-orbit blocks.
    std::vector<Block> blocks = shell_blocks(ps, shape, norbs == 1 ? mb : nspin * mb);
    detail::BandRows u(order);
    for (int k = 1; k <= static_cast<int>(ps.wkpt.size()); ++k) {
        for (int sp = 1; sp <= nspin; ++sp)
            for (int i = 1; i <= mb; ++i) {
                // The positions a block reads are written for every band
                // state of their spin, so the rows are reused.
                for (int vv = 1; vv <= norbs; ++vv) {
                    const int v = norbs == 1 ? sp : vv;
                    detail::unpack("VUR_SIGUPD", ps, ps.record(i, sp, v, k, ie), v, u);
                }
                const int n = nspin * (i - 1) + sp;
                for (Block& b : blocks) {
                    if (norbs == 1 && b.el.pair.c != sp) continue;
                    const double shl = ps.shell_weight(n, k, b.el.l, b.el.atom);
                    cplx wg{}, wn{};
                    if (matsubara) {
                        wg = w.wgrf(n, k, e) * shl;
                        wn = T * ce * wg;
                    } else {
                        wn = shl * (0.5 * w.wocc0(n, k) - T * w.wgrf0(n, k));
                    }
                    wg *= b.el.pair.phi;
                    wn *= b.el.pair.phi;
                    if (wg == cplx{} && wn == cplx{}) continue;
                    gather(b, u, ps.method, wg, wn, matsubara);
                }
            }
        for (Block& b : blocks) b.flush();
    }
    for (const Block& b : blocks)
        for (std::size_t j = 0; j < b.x.size(); ++j) {
            green[b.x[j]] += b.g[j];
            dhub[b.x[j]] += b.n[j];
        }

    ps.symmetrise(green, 0.5 * ps.settings->nspin);
    if (!matsubara) {
        ps.symmetrise(dhub, 1.0);
        if (in.print_dhub) in.print_dhub(dhub);
    }
}

}  // namespace devuzu6
