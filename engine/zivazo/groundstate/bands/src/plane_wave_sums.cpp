#include "bands/plane_wave_sums.h"

#include "bands/translation_blocks.h"

#include "engine/k_point_threads.h"
#include "engine/run_stop.h"
#include "harmonics/lblock.h"
#include "harmonics/rotation_data.h"
#include "lattice/sites.h"
#include "numkernels/plane_wave_convolution.h"
#include "numkernels/plane_wave_envelopes.h"
#include "numkernels/space_group.h"
#include "potpar/column_table.h"
#include "potpar/complex_product.h"
#include "potpar/interstitial.h"
#include "potpar/record_file.h"
#include "potpar/row_block_products.h"

#include <cblas.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <numbers>

namespace bands {
namespace {

constexpr double kPhi = -2.0 * std::numbers::pi;

using potpar::product;

// The envelope factors YLM * RAD of every plane wave at one Bloch vector.
struct EnvelopeTable {
    const numkernels::EnvelopeSetup& s;
    int ngmax;
    int ldyl;
    std::vector<cplx> yl, hk;
    EnvelopeTable(const numkernels::EnvelopeSetup& setup, int ng, int lmax)
        : s(setup), ngmax(ng), ldyl((lmax + 1) * (lmax + 1)),
          yl(static_cast<std::size_t>(ldyl) * static_cast<std::size_t>(ng + 1)),
          hk(numkernels::hk_index(setup, 0, 0, 0, ng + 1)) {}
    bool filled = false;  // a fill has written the factors since they were zero
    // Zeroed again here rather than at every k-point: where the interstitial
    // matrix's coefficients are kept, the table is not read at all.
    void fill(const std::array<double, 3>& q, int mode, int ipan) {
        if (filled) {
            std::fill(yl.begin(), yl.end(), cplx{});
            std::fill(hk.begin(), hk.end(), cplx{});
        }
        filled = true;
        std::array<double, 3> qc{};
        numkernels::LIB_YLMPHSUM(s, std::span<const double, 3>(q), mode, ipan - 1, qc, yl, ldyl, hk, {});
    }
    cplx harmonic(int l, int m, int g) const { return yl[static_cast<std::size_t>(l * l + l + m + ldyl * g)]; }
    cplx radial(int l, int sort, int ikap, int g) const { return hk[numkernels::hk_index(s, l, sort - 1, ikap - 1, g)]; }
    cplx factor(int l, int m, int sort, int ikap, int g) const {
        return product(yl[static_cast<std::size_t>(l * l + l + m + ldyl * g)], hk[numkernels::hk_index(s, l, sort - 1, ikap - 1, g)]);
    }
    int cut(int l, int sort, int ikap, int ipan) const { return s.channel(l, sort - 1, ikap - 1, ipan - 1).count; }
    std::array<double, 3> g(int i) const {
        return {s.gplw[static_cast<std::size_t>(3 * i)], s.gplw[static_cast<std::size_t>(3 * i + 1)],
                s.gplw[static_cast<std::size_t>(3 * i + 2)]};
    }
};

// The envelope table of the per-k sums, one per thread, made again only for
// other sizes; its factors are zeroed when they are filled.
EnvelopeTable& k_point_table(const numkernels::EnvelopeSetup& s, int ng, int lmax) {
    thread_local std::unique_ptr<EnvelopeTable> t;
    const std::size_t nyl = static_cast<std::size_t>((lmax + 1) * (lmax + 1)) * static_cast<std::size_t>(ng + 1);
    if (!t || &t->s != &s || t->ngmax != ng || t->yl.size() != nyl || t->hk.size() != numkernels::hk_index(s, 0, 0, 0, ng + 1))
        t = std::make_unique<EnvelopeTable>(s, ng, lmax);
    return *t;
}

int lmax_of(const PanelBasis& b) {
    int l = 0;
    for (int v : b.lmaxb) l = std::max(l, v);
    return l;
}

std::span<cplx> rho_plane(BandPassArrays& a, int nplw, int s1, int p) {
    const std::size_t n = static_cast<std::size_t>(nplw + 1);
    return std::span<cplx>(a.RHOPLW.data).subspan(n * static_cast<std::size_t>((s1 - 1) + a.counts().nspin * (p - 1)), n);
}

void read_transfer(potpar::RecordFile& f, long long r, BandPassArrays& a, int n, int ngexp, std::vector<cplx>& buf) {
    buf.resize(static_cast<std::size_t>(n) * static_cast<std::size_t>(n + ngexp + 1));
    f.read(r, buf);
    std::size_t i = 0;
    for (int c = 1; c <= n; ++c)
        for (int rr = 1; rr <= n; ++rr) a.AINT(rr, c) = buf[i++];
    for (int g = 0; g <= ngexp; ++g)
        for (int rr = 1; rr <= n; ++rr) a.CPLW(rr, g) = buf[i++];
}

void write_transfer(potpar::RecordFile& f, long long r, const BandPassArrays& a, int n, int ngexp, std::vector<cplx>& buf) {
    buf.clear();
    for (int c = 1; c <= n; ++c)
        for (int rr = 1; rr <= n; ++rr) buf.push_back(a.AINT(rr, c));
    for (int g = 0; g <= ngexp; ++g)
        for (int rr = 1; rr <= n; ++rr) buf.push_back(a.CPLW(rr, g));
    f.write(r, buf);
}

struct Orbital {
    int lm, l, m, atom, ikap, row;
};

// A state of a block of the plane-wave sums and its weight.
struct SummedState {
    int j;
    double w;
};

// The states of a block whose plane-wave terms one thread makes at a time.
constexpr std::size_t kStatesPerRun = 16;

void basis_orbitals(const PanelBasis& b, std::vector<Orbital>& o) {
    o.clear();
    for (int at = 1; at <= b.natom; ++at)
        for (int k = 1; k <= b.nkapp; ++k)
            for (int l = 0; l <= b.lmaxb_of(at); ++l)
                if (b.in_basis(l, at, k))
                    for (int m = -l; m <= l; ++m) {
                        const int lm = l * l + l + m + 1;
                        o.push_back({lm, l, m, at, k, b.row(lm, at, k, 1)});
                    }
}

std::vector<Orbital> basis_orbitals(const PanelBasis& b) {
    std::vector<Orbital> o;
    basis_orbitals(b, o);
    return o;
}

// k + G shifted to the shortest vector of its star, as every plane-wave sum
// of one k-point uses it.
lattice::Vec3 shortest_k(const PlaneWaveSumInputs& in, std::size_t p0, int ik, const EnvelopeTable& env) {
    const auto& kp = in.kpt[p0][static_cast<std::size_t>(ik - 1)];
    const lattice::Vec3 k{kp[0] + in.kshift[p0][0], kp[1] + in.kshift[p0][1], kp[2] + in.kshift[p0][2]};
    thread_local std::vector<lattice::Vec3> gs;  // kept: one list per k-point of every pass
    gs.clear();
    for (int i = 0; i < in.nghan; ++i) gs.push_back(env.g(i));
    lattice::Vec3 shift{};
    return lattice::LIB_SHORTVEC(k, gs, shift);
}

// exp(−2πi k·R) of every atom.
std::vector<cplx> atom_phases(const PlaneWaveSumInputs& in, int natom, const lattice::Vec3& k) {
    std::vector<cplx> pa(static_cast<std::size_t>(natom));
    for (int at = 1; at <= natom; ++at) {
        const auto& r = in.ratom[static_cast<std::size_t>(at - 1)];
        pa[static_cast<std::size_t>(at - 1)] = std::polar(1.0, kPhi * (k[0] * r[0] + k[1] * r[1] + k[2] * r[2]));
    }
    return pa;
}

// exp(−2πi (k+G)·R) of every atom and the first ng plane waves, atom after
// atom: they depend on neither band nor tail energy, so one table serves the
// whole k-point.
std::vector<cplx> plane_wave_phases(const PlaneWaveSumInputs& in, int natom, const lattice::Vec3& k,
                                    const EnvelopeTable& env, std::size_t ng) {
    std::vector<cplx> ph(static_cast<std::size_t>(natom) * ng);
    for (int at = 1; at <= natom; ++at) {
        const auto& r = in.ratom[static_cast<std::size_t>(at - 1)];
        for (std::size_t g = 0; g < ng; ++g) {
            const auto gv = env.g(static_cast<int>(g));
            ph[static_cast<std::size_t>(at - 1) * ng + g] =
                std::polar(1.0, kPhi * ((k[0] + gv[0]) * r[0] + (k[1] + gv[1]) * r[1] + (k[2] + gv[2]) * r[2]));
        }
    }
    return ph;
}

}  // namespace

void prepare_differences(PlaneWaveSumInputs& in) {
    in.differences.clear();
    if (!in.box || in.ngexp() < 0) return;
    const std::size_t n = static_cast<std::size_t>(in.ngexp() + 1);
    in.differences.resize(n * n);
    for (std::size_t g2 = 0; g2 < n; ++g2)
        for (std::size_t g1 = 0; g1 < n; ++g1)
            in.differences[g1 + n * g2] = in.box->difference(static_cast<int>(g2), static_cast<int>(g1));
}

namespace {

// The columns of `kept` (orbitals by atom, tail energy, l, m) of the heads
// in the order of the band sums (tail energy, atom, l, m), if the
// coefficients were made at k for this basis and hold every plane wave the
// sums take of each head; empty otherwise.
void kept_columns(const potpar::EnvelopeCoefficients* kept, const lattice::Vec3& k, const PanelBasis& basis,
                  const EnvelopeTable& env, int ngtei, int ngexp, int ipan, std::vector<std::size_t>& cols) {
    cols.clear();
    if (!kept || kept->kr != k || kept->ipan != ipan - 1) return;
    thread_local std::vector<std::size_t> first;  // column of m = -l of l = 0
    first.assign(static_cast<std::size_t>(basis.natom * basis.nkapp), 0);
    std::size_t j = 0;
    for (int at = 1; at <= basis.natom; ++at)
        for (int ikap = 1; ikap <= basis.nkapp; ++ikap) {
            first[static_cast<std::size_t>((at - 1) + basis.natom * (ikap - 1))] = j;
            for (int l = 0; l <= basis.lmaxb_of(at); ++l)
                if (basis.in_basis(l, at, ikap)) j += static_cast<std::size_t>(2 * l + 1);
        }
    if (j != kept->count.size()) return;
    for (int ikap = 1; ikap <= basis.nkapp; ++ikap)
        for (int at = 1; at <= basis.natom; ++at) {
            std::size_t c = first[static_cast<std::size_t>((at - 1) + basis.natom * (ikap - 1))];
            for (int l = 0; l <= basis.lmaxb_of(at); ++l) {
                if (!basis.in_basis(l, at, ikap)) continue;
                const int ng = std::min({env.cut(l, basis.sort(at), ikap, ipan), ngtei, ngexp});
                if (ng >= kept->nlow) {
                    cols.clear();
                    return;
                }
                for (int m = -l; m <= l; ++m) cols.push_back(c++);
            }
        }
}

// The kept coefficients as the plane-wave factors themselves, without a
// copy: where the heads are consecutive columns of `kept`, its plane-wave
// count is nph and no column holds a coefficient beyond its head's cut (the
// factors are zero there, and so are the kept columns), the matrix of
// factors is a block of `kept`.  Null otherwise.
const cplx* kept_matrix(const potpar::EnvelopeCoefficients* kept, const std::vector<std::size_t>& columns,
                        const std::vector<int>& cut, std::size_t nph) {
    if (columns.empty() || columns.size() != cut.size() || static_cast<std::size_t>(kept->nlow) != nph) return nullptr;
    for (std::size_t h = 0; h < columns.size(); ++h) {
        if (columns[h] != columns[0] + h) return nullptr;
        if (kept->count[columns[h]] > cut[h] + 1) return nullptr;
    }
    if (kept->cmat.size() < nph * (columns[0] + columns.size())) return nullptr;
    return kept->cmat.data() + nph * columns[0];
}

// A head orbital of the plane-wave sums, in the order of their band loop
// (tail energy, atom, l, m).
struct Head {
    int lm, l, m, atom, ikap;
};

// The plane-wave factors of every head orbital at k-point ik of panel ipan,
// which no band changes: envelope times phase, as the columns F(g, h) of a
// matrix in the order of `heads`, each zero beyond its own cut.  psi = F c of
// every summed state is then one product per block of states.  They are the
// coefficients the interstitial matrix of the point takes, formed the same
// way, (phase times harmonic) times radial factor; kept from there when they
// were made at this k.  `fmat` points into per-thread buffers that the next
// call overwrites.
struct HeadFactors {
    lattice::Vec3 k{};       // the shortest k + G of the point
    std::vector<cplx> pa;    // exp(-2 pi i k.R) of every atom
    std::size_t nph = 0;     // plane waves 0..ngexp
    const cplx* fmat = nullptr;
};

HeadFactors head_factors(int ik, int ipan, const PlaneWaveSumInputs& in, const PanelBasis& basis,
                         const potpar::EnvelopeCoefficients* envelope, std::vector<Head>& heads) {
    const int ngexp = in.ngexp();
    const std::size_t p0 = static_cast<std::size_t>(ipan - 1);
    HeadFactors out;
    EnvelopeTable& env = k_point_table(*in.envelopes, std::max(in.nghan, ngexp), lmax_of(basis));
    const lattice::Vec3 k = shortest_k(in, p0, ik, env);
    out.k = k;
    thread_local std::vector<std::size_t> columns;
    kept_columns(envelope, k, basis, env, in.ngtei, ngexp, ipan, columns);
    if (columns.empty()) env.fill(k, 0, ipan);
    out.pa = atom_phases(in, basis.natom, k);
    const std::size_t nph = static_cast<std::size_t>(ngexp + 1);
    out.nph = nph;
    heads.clear();
    // The highest plane wave each head takes.
    thread_local std::vector<int> head_cut;
    head_cut.clear();
    for (int ikap = 1; ikap <= basis.nkapp; ++ikap)
        for (int at = 1; at <= basis.natom; ++at) {
            const int t = basis.sort(at);
            for (int l = 0; l <= basis.lmaxb_of(at); ++l) {
                if (!basis.in_basis(l, at, ikap)) continue;
                const int ng = std::min({env.cut(l, t, ikap, ipan), in.ngtei, ngexp});
                for (int m = -l; m <= l; ++m) {
                    heads.push_back({l * l + l + m + 1, l, m, at, ikap});
                    head_cut.push_back(ng);
                }
            }
        }
    thread_local std::vector<cplx> factors;
    const cplx* fmat = kept_matrix(envelope, columns, head_cut, nph);
    if (!fmat) {
        factors.assign(heads.size() * nph, cplx{});
        const std::vector<cplx> ph = columns.empty() ? plane_wave_phases(in, basis.natom, k, env, nph) : std::vector<cplx>{};
        for (std::size_t h = 0; h < heads.size(); ++h) {
            cplx* f = factors.data() + h * nph;
            const int ng = head_cut[h];
            if (!columns.empty()) {
                const cplx* c = envelope->cmat.data() + static_cast<std::size_t>(envelope->nlow) * columns[h];
                std::copy(c, c + (ng + 1), f);
                continue;
            }
            const Head& x = heads[h];
            const int t = basis.sort(x.atom);
            const cplx* pha = ph.data() + static_cast<std::size_t>(x.atom - 1) * nph;
            for (int g = 0; g <= ng; ++g)
                f[g] = product(product(pha[g], env.harmonic(x.l, x.m, g)), env.radial(x.l, t, x.ikap, g));
        }
        fmat = factors.data();
    }
    out.fmat = fmat;
    return out;
}

}  // namespace

std::size_t PlaneWaveTerms::bytes() const {
    std::size_t n = sizeof(int) * (work.capacity() + rows.capacity());
    for (const Block& b : blocks) {
        for (const auto* v : {&b.coef1, &b.coef2, &b.psis1, &b.psis2, &b.q, &b.cq, &b.orbital, &b.plane_wave}) n += sizeof(cplx) * v->capacity();
        n += sizeof(double) * b.weights.capacity();
    }
    return n;
}

void plane_wave_terms(int ik, int ipan, int mode, const BandPassArrays& a, const BandArray<cplx>& clmbd,
                      const PlaneWaveSumInputs& in, const potpar::EnvelopeCoefficients* envelope, PlaneWaveTerms& t) {
    t.made = false;
    t.work.clear();
    if (in.run_level <= 2 || (in.hub_scheme > 2 && ipan == 1) || in.nplw == -1) return;
    const PanelBasis& basis = *in.panels[static_cast<std::size_t>(ipan - 1)];
    const int nspin = a.counts().nspin;
    const std::size_t p0 = static_cast<std::size_t>(ipan - 1);

    // The summed states of every (p, s1, s2) with their weights.  A first
    // pass that sums no band (none below the window) adds nothing, and its
    // records stay as they are.
    using State = SummedState;
    const auto states_of = [&](int p, int s1, int s2, std::vector<State>& list) {
        const double f = p == 1 ? 1.0 : (s1 == 1 ? std::numbers::sqrt2 : -std::numbers::sqrt2);
        for (int b = 1; b <= in.itop[p0]; ++b) {
            const int j = (b - 1) * nspin + s2;
            double w = 0.0;
            if (mode == 0) {
                if (b >= in.ibot[p0]) continue;
                w = f * in.wkpt[p0][static_cast<std::size_t>(ik - 1)] / nspin;
            } else {
                if (b < in.ibot[p0]) continue;
                w = f * (mode == 1 ? a.WBND(j, ik) : a.WBNDM(j, ik, 0));
            }
            if (std::abs(w) <= 1e-14) continue;
            list.push_back({j, w});
        }
    };
    // The buffers of the k-point are kept from one call to the next.
    thread_local std::vector<std::vector<State>> summed;  // (s2, s1, p), s2 fastest
    const std::size_t nblocks = static_cast<std::size_t>(in.norbs * nspin * nspin);
    if (summed.size() < nblocks) summed.resize(nblocks);
    bool any = false;
    std::size_t next = 0;
    for (int p = 1; p <= in.norbs; ++p)
        for (int s1 = 1; s1 <= nspin; ++s1)
            for (int s2 = 1; s2 <= nspin; ++s2) {
                std::vector<State>& list = summed[next++];
                list.clear();
                if (in.norbs != 1 || s2 == s1) states_of(p, s1, s2, list);
                any = any || !list.empty();
            }
    if (!any && mode == 0) return;
    t.made = true;

    thread_local std::vector<Orbital> orbitals;
    basis_orbitals(basis, orbitals);
    thread_local std::vector<Head> heads;
    const HeadFactors hf = head_factors(ik, ipan, in, basis, envelope, heads);
    const std::vector<cplx>& pa = hf.pa;
    const std::size_t nph = hf.nph;
    t.nph = nph;
    const cplx* fmat = hf.fmat;
    const int nheads = static_cast<int>(heads.size()), nrows = static_cast<int>(nph);
    t.rows.clear();
    for (const Orbital& o : orbitals) t.rows.push_back(o.row - 1);
    // Each block's terms are made on the k-point threads, a run of states
    // at a time, into the block's own slot: the states' plane-wave
    // expansions psi = F C (the coefficients of spin component s gathered as
    // the columns of C) and, for the unit-19 records, the orbital terms
    // q(o) = w conj(c1(o) phase(o)), c(o) = c2(o) phase(o) in the rows of the
    // orbitals.  None of it is a sum over states, and the runs are the same
    // on any number of threads; the sums over blocks and k-points are added
    // afterwards, block by block in the order one thread adds them.
    using BlockTerms = PlaneWaveTerms::Block;
    struct StateRun {
        int block;
        std::size_t first, count;
    };
    if (t.blocks.size() < nblocks) t.blocks.resize(nblocks);
    thread_local std::vector<StateRun> runs;
    runs.clear();
    const std::size_t nh = heads.size(), no = orbitals.size();
    for (int p = 1, b = 0; p <= in.norbs; ++p)
        for (int s1 = 1; s1 <= nspin; ++s1)
            for (int s2 = 1; s2 <= nspin; ++s2, ++b) {
                const std::vector<State>& list = summed[static_cast<std::size_t>(b)];
                if ((in.norbs == 1 && s2 != s1) || list.empty()) continue;
                t.work.push_back(b);
                BlockTerms& bt = t.blocks[static_cast<std::size_t>(b)];
                const std::size_t ns = list.size();
                bt.weights.clear();
                for (const State& st : list) bt.weights.push_back(st.w);
                bt.coef1.resize(nh * ns);
                bt.psis1.resize(nph * ns);
                if ((p == 1 ? s1 : nspin + 1 - s1) != s1) {
                    bt.coef2.resize(nh * ns);
                    bt.psis2.resize(nph * ns);
                }
                if (in.keyt > 0)
                    for (auto* v : {&bt.q, &bt.cq}) v->resize(no * ns);
                for (std::size_t first = 0; first < ns; first += kStatesPerRun)
                    runs.push_back({b, first, std::min(kStatesPerRun, ns - first)});
            }
    const std::vector<Head>& head_list = heads;
    const std::vector<Orbital>& orbital_list = orbitals;
    const std::vector<StateRun>& run_list = runs;
    std::vector<BlockTerms>& slots = t.blocks;
    const std::vector<std::vector<State>>& block_states = summed;
    // psi of states first.. of `list` at spin component s into columns
    // first.. of psi.
    const auto psi_of = [&](const std::vector<State>& list, const StateRun& r, int s, std::vector<cplx>& c,
                            std::vector<cplx>& psi) {
        for (std::size_t b = r.first; b < r.first + r.count; ++b)
            for (std::size_t h = 0; h < nh; ++h)
                c[h + nh * b] = clmbd(head_list[h].lm, head_list[h].atom, head_list[h].ikap, s, list[b].j);
        const cplx one = 1.0, zero = 0.0;
        if (nph == 0) return;
        if (head_list.empty()) {
            std::fill(psi.begin() + static_cast<std::ptrdiff_t>(nph * r.first),
                      psi.begin() + static_cast<std::ptrdiff_t>(nph * (r.first + r.count)), cplx{});
            return;
        }
        cblas_zgemm(CblasColMajor, CblasNoTrans, CblasNoTrans, nrows, static_cast<int>(r.count), nheads, &one, fmat, nrows,
                    c.data() + nh * r.first, nheads, &zero, psi.data() + nph * r.first, nrows);
    };
    const auto make_terms = [&](int index, int) {
        const StateRun& r = run_list[static_cast<std::size_t>(index)];
        const int b = r.block;
        const int p = 1 + b / (nspin * nspin), s1 = 1 + (b / nspin) % nspin;
        const int s1p = p == 1 ? s1 : nspin + 1 - s1;
        const std::vector<State>& list = block_states[static_cast<std::size_t>(b)];
        BlockTerms& bt = slots[static_cast<std::size_t>(b)];
        psi_of(list, r, s1, bt.coef1, bt.psis1);
        if (s1p != s1) psi_of(list, r, s1p, bt.coef2, bt.psis2);
        if (in.keyt <= 0) return;
        for (std::size_t k = r.first; k < r.first + r.count; ++k)
            for (std::size_t o = 0; o < no; ++o) {
                const Orbital& x = orbital_list[o];
                const cplx phase = pa[static_cast<std::size_t>(x.atom - 1)];
                bt.q[o + no * k] = list[k].w * std::conj(product(clmbd(x.lm, x.atom, x.ikap, s1, list[k].j), phase));
                bt.cq[o + no * k] = product(clmbd(x.lm, x.atom, x.ikap, s1p, list[k].j), phase);
            }
    };
    const int count = static_cast<int>(runs.size());
    double products = 0.0;
    for (const int b : t.work) {
        const int p = 1 + b / (nspin * nspin), s1 = 1 + (b / nspin) % nspin;
        const double components = (p == 1 ? s1 : nspin + 1 - s1) != s1 ? 2.0 : 1.0;
        products += static_cast<double>(summed[static_cast<std::size_t>(b)].size()) *
                    (components * static_cast<double>(nph * nh) + (in.keyt > 0 ? 2.0 * static_cast<double>(no) : 0.0));
    }
    engine::parallel_tasks(count, engine::threads_for_work(products, count), make_terms);
    // The orbital block of the unit-19 terms is the point's own as well, and
    // so is its plane-wave block where the orbitals' rows are apart (where
    // they follow each other the product adds into the record itself, in
    // k-point order).
    if (in.keyt <= 0) return;
    // (The record's plane waves, 0..NGEXP, are the expansions' rows.)
    const bool apart = !rows_follow_each_other(t.rows) && nph == static_cast<std::size_t>(in.ngexp() + 1);
    for (const int b : t.work) {
        BlockTerms& bt = t.blocks[static_cast<std::size_t>(b)];
        const std::size_t ns = bt.weights.size();
        const double orbital_products = static_cast<double>(no) * static_cast<double>(no) * static_cast<double>(ns);
        const int blocks = static_cast<int>((no + potpar::kProductRowBlock - 1) / potpar::kProductRowBlock);
        orbital_terms_product(no, ns, bt.q.data(), bt.cq.data(), bt.orbital, engine::threads_for_work(orbital_products, blocks));
        bt.plane_wave.clear();
        if (!apart) continue;
        const int p = 1 + b / (nspin * nspin), s1 = 1 + (b / nspin) % nspin;
        const cplx* partner = (p == 1 ? s1 : nspin + 1 - s1) != s1 ? bt.psis2.data() : bt.psis1.data();
        const double plane_wave_products = static_cast<double>(no) * static_cast<double>(nph) * static_cast<double>(ns);
        plane_wave_terms_product(no, nph, ns, bt.q.data(), partner, bt.plane_wave,
                                 engine::threads_for_work(plane_wave_products, blocks));
    }
}

void add_plane_wave_terms(int ipan, const BandPassArrays& a, const PlaneWaveSumInputs& in, PlaneWaveBandSums& sums,
                          const PlaneWaveTerms& t) {
    if (!t.made) return;
    const int nspin = a.counts().nspin;
    const int nband = a.counts().nband[static_cast<std::size_t>(ipan - 1)];
    const int ngexp = in.ngexp();
    const std::size_t nph = t.nph;
    // The density of the summed bands, D(g1, g2) = sum over states of
    // v(g1) partner(g2) added to the plane wave G(g2) - G(g1), and the
    // orbital records go to the kept sums: the pass's plane-wave list is the
    // same at every k-point, so D is summed over them and scattered once.
    for (const int b : t.work) {
        const int p = 1 + b / (nspin * nspin), s1 = 1 + (b / nspin) % nspin;
        const int s1p = p == 1 ? s1 : nspin + 1 - s1;
        const long long rec = nspin * (p - 1) + s1;
        const std::size_t plane = static_cast<std::size_t>((s1 - 1) + nspin * (p - 1));
        const PlaneWaveTerms::Block& bt = t.blocks[static_cast<std::size_t>(b)];
        const cplx* partner = s1p != s1 ? bt.psis2.data() : bt.psis1.data();
        if (s1p != s1)
            sums.add_pairs(plane, nph, bt.weights, bt.psis1.data(), partner);
        else
            sums.add_states(plane, nph, bt.weights, bt.psis1.data());
        if (in.keyt <= 0) continue;
        sums.add_orbital_terms(*in.scratch->plane_wave_file(), rec, nband, ngexp, t.rows, bt.weights.size(), bt.q.data(),
                               bt.cq.data(), partner, bt.orbital.data(), bt.plane_wave.empty() ? nullptr : bt.plane_wave.data());
    }
}

void BND_TOSINT(int ik, int ipan, int mode, BandPassArrays& a, const PlaneWaveSumInputs& in, PlaneWaveBandSums* kept,
                bool unpacked, const potpar::EnvelopeCoefficients* envelope) {
    // Without a kept sum the k-point's sums go to RHOPLW and unit 19 at once.
    if (in.run_level <= 2 || (in.hub_scheme > 2 && ipan == 1) || in.nplw == -1) return;
    if (mode != 0 && ipan > 1) engine::stop_in("BND_TOSINT", {}, "<BND_TOSINT>: RECORD FOR IPAN.GT.1 NOT ALLOWED");
    if (mode != 0 && !unpacked) {
        const int nband = a.counts().nband[static_cast<std::size_t>(ipan - 1)];
        read_coefficients(*(mode == 1 ? in.window_records : in.all_records), ik, a, *in.panels[static_cast<std::size_t>(ipan - 1)],
                          in.norbs, mode == 1 ? in.ibot[0] : 1, mode == 1 ? in.itop[0] : nband);
    }
    // The terms are kept from one k-point to the next; they are on the book
    // while the point's sums are added.
    thread_local PlaneWaveTerms terms;
    plane_wave_terms(ik, ipan, mode, a, a.CLMBD, in, envelope, terms);
    const engine::MemoryCharge held(in.memory, engine::MemoryBook::megabytes(static_cast<double>(terms.bytes())), "BND_TOSINT");
    PlaneWaveBandSums own;
    PlaneWaveBandSums& sums = kept ? *kept : own;
    add_plane_wave_terms(ipan, a, in, sums, terms);
    if (!kept) own.flush(a, in);
}

void BND_TOSINT_STATES(int ik, BandPassArrays& a, const PlaneWaveSumInputs& in, PlaneWaveBandSums& sums,
                       const WeightedStates& st) {
    if (in.nplw == -1 || st.weight.empty()) return;
    const PanelBasis& basis = *in.panels.at(0);
    const int nspin = a.counts().nspin;
    const int nband = a.counts().nband.at(0);
    const int ngexp = in.ngexp();
    thread_local std::vector<Orbital> orbitals;
    basis_orbitals(basis, orbitals);
    thread_local std::vector<Head> heads;
    const HeadFactors hf = head_factors(ik, 1, in, basis, nullptr, heads);
    const std::size_t nph = hf.nph, nh = heads.size(), no = orbitals.size();
    if (nph == 0) return;
    thread_local std::vector<int> rows;
    rows.clear();
    for (const Orbital& o : orbitals) rows.push_back(o.row - 1);
    thread_local std::vector<std::size_t> kept;
    thread_local std::vector<cplx> tw, cg, cf, psig, psif, partner, q, cq;
    thread_local std::vector<double> ones;
    const cplx one = 1.0, zero = 0.0;
    // The expansions F C of the columns C (heads, n).
    const auto expand = [&](const std::vector<cplx>& c, std::size_t n, std::vector<cplx>& psi) {
        psi.assign(nph * n, cplx{});
        if (nh == 0 || n == 0) return;
        cblas_zgemm(CblasColMajor, CblasNoTrans, CblasNoTrans, static_cast<int>(nph), static_cast<int>(n), static_cast<int>(nh),
                    &one, hf.fmat, static_cast<int>(nph), c.data(), static_cast<int>(nh), &zero, psi.data(),
                    static_cast<int>(nph));
    };
    for (int p = 1; p <= in.norbs; ++p)
        for (int u = 1; u <= nspin; ++u) {
            const int g = u, f = p == 1 ? u : nspin - u + 1;
            const double factor = p == 1 || nspin == 1 ? 1.0 : (u == 1 ? std::numbers::sqrt2 : -std::numbers::sqrt2);
            kept.clear();
            tw.clear();
            for (std::size_t s = 0; s < st.weight.size(); ++s) {
                if (in.norbs == 1 && st.spin[s] != u) continue;
                if (std::abs(st.weight[s]) <= 1e-14) continue;
                kept.push_back(s);
                tw.push_back(factor * st.weight[s]);
            }
            const std::size_t ns = kept.size();
            if (ns == 0) continue;
            // Columns 0..ns-1 and ns..2ns-1: at orbital spin g the left and
            // the right expansions, at f the right and the left ones.
            cg.assign(nh * 2 * ns, cplx{});
            cf.assign(nh * 2 * ns, cplx{});
            for (std::size_t b = 0; b < ns; ++b)
                for (std::size_t h = 0; h < nh; ++h) {
                    const Head& x = heads[h];
                    const std::size_t lm = static_cast<std::size_t>(x.lm - 1);
                    cg[h + nh * b] = std::conj(st.heads(kept[b], x.atom, x.ikap, g, true)[lm]);
                    cg[h + nh * (ns + b)] = st.heads(kept[b], x.atom, x.ikap, g, false)[lm];
                    cf[h + nh * b] = st.heads(kept[b], x.atom, x.ikap, f, false)[lm];
                    cf[h + nh * (ns + b)] = std::conj(st.heads(kept[b], x.atom, x.ikap, f, true)[lm]);
                }
            expand(cg, 2 * ns, psig);
            expand(cf, 2 * ns, psif);
            partner.resize(psif.size());
            for (std::size_t b = 0; b < ns; ++b)
                for (std::size_t gg = 0; gg < nph; ++gg) {
                    partner[gg + nph * b] = tw[b] * psif[gg + nph * b];
                    partner[gg + nph * (ns + b)] = std::conj(tw[b]) * psif[gg + nph * (ns + b)];
                }
            ones.assign(2 * ns, 1.0);
            const std::size_t plane = static_cast<std::size_t>((u - 1) + nspin * (p - 1));
            sums.add_pairs(plane, nph, ones, psig.data(), partner.data());
            if (in.keyt <= 0) continue;
            // The orbital terms: q = t l_g conj(phase), c = r_f phase against
            // R_f, and q = conj(t r_g phase), c = conj(l_f) phase against L_f.
            q.resize(no * 2 * ns);
            cq.resize(q.size());
            for (std::size_t b = 0; b < ns; ++b)
                for (std::size_t o = 0; o < no; ++o) {
                    const Orbital& x = orbitals[o];
                    const std::size_t lm = static_cast<std::size_t>(x.lm - 1);
                    const cplx phase = hf.pa[static_cast<std::size_t>(x.atom - 1)];
                    q[o + no * b] = tw[b] * st.heads(kept[b], x.atom, x.ikap, g, true)[lm] * std::conj(phase);
                    cq[o + no * b] = st.heads(kept[b], x.atom, x.ikap, f, false)[lm] * phase;
                    q[o + no * (ns + b)] = std::conj(tw[b] * st.heads(kept[b], x.atom, x.ikap, g, false)[lm] * phase);
                    cq[o + no * (ns + b)] = std::conj(st.heads(kept[b], x.atom, x.ikap, f, true)[lm]) * phase;
                }
            const long long rec = nspin * (p - 1) + u;
            sums.add_orbital_terms(*in.scratch->plane_wave_file(), rec, nband, ngexp, rows, 2 * ns, q.data(), cq.data(),
                                   psif.data());
        }
}

namespace {

// The plane-wave number of G(i) - G(j), as the box finds it, for the many
// pairs of one closing: the box's bounds and sizes are taken once.
class WaveDifferences {
public:
    explicit WaveDifferences(const numkernels::PlaneWaveBox& box)
        : kvec_(box.kvec.data()), indg_(box.indg.data()), size_(static_cast<long>(box.indg.size())), lo_(box.lo),
          hi_(box.hi), n1_(box.hi[0] - box.lo[0] + 1), n12_(n1_ * (box.hi[1] - box.lo[1] + 1)),
          n123_(n12_ * (box.hi[2] - box.lo[2] + 1)) {}
    int operator()(int i, int j) const {
        const int* a = kvec_ + 3 * static_cast<std::ptrdiff_t>(i);
        const int* b = kvec_ + 3 * static_cast<std::ptrdiff_t>(j);
        const long d1 = a[0] - b[0], d2 = a[1] - b[1], d3 = a[2] - b[2];
        if (d1 < lo_[0] || d1 > hi_[0] || d2 < lo_[1] || d2 > hi_[1] || d3 < lo_[2] || d3 > hi_[2]) return -1;
        const long p = (d1 - lo_[0]) + (d2 - lo_[1]) * n1_ + (d3 - lo_[2]) * n12_;
        if (p < 0 || p >= n123_ || p >= size_) return -1;
        const int n = indg_[p];
        return n >= 0 ? n : -1;
    }

private:
    const int* kvec_;
    const int* indg_;
    long size_;
    std::array<int, 3> lo_, hi_;
    long n1_, n12_, n123_;
};

}  // namespace

std::vector<std::array<double, 3>> pure_translations(const numkernels::SpaceGroup& group, const harmonics::RotationData& rot) {
    std::vector<std::array<double, 3>> t;
    for (int op = 1; op <= group.NGRP; ++op) {
        const int h = group.irgrp(op);
        if (h < 1 || static_cast<std::size_t>(h) * static_cast<std::size_t>(rot.nlmbg()) > rot.U.size()) return {};
        if (!identity_rotation(rot, h)) continue;
        if (!group.USPINGRP.empty() && (std::abs(group.uspingrp(1, 2, op)) != 0.0 || std::abs(group.uspingrp(2, 1, op)) != 0.0))
            continue;
        t.push_back(group.taugrp(op));
    }
    return t;
}

std::vector<int> translation_classes(const std::vector<std::array<double, 3>>& translations, std::span<const double> gplw,
                                     int count) {
    if (translations.size() < 2 || count <= 0 || gplw.size() < 3 * static_cast<std::size_t>(count)) return {};
    // G.t of a translation of the crystal is a fraction of small denominator;
    // rounded on a fine grid, a phase near 1 is the phase 0.
    constexpr double kGrid = 1e6;
    std::map<std::vector<long long>, int> classes;
    std::vector<int> out(static_cast<std::size_t>(count));
    std::vector<long long> key(translations.size());
    for (int i = 0; i < count; ++i) {
        const double* g = gplw.data() + 3 * static_cast<std::size_t>(i);
        for (std::size_t j = 0; j < translations.size(); ++j) {
            const auto& t = translations[j];
            const double x = g[0] * t[0] + g[1] * t[1] + g[2] * t[2];
            key[j] = std::llround((x - std::floor(x)) * kGrid) % static_cast<long long>(kGrid);
        }
        out[static_cast<std::size_t>(i)] = classes.emplace(key, static_cast<int>(classes.size())).first->second;
    }
    if (classes.size() < 2) return {};
    return out;
}

void BND_TOSEND(int ipan, int mode, BandPassArrays& a, const PlaneWaveSumInputs& in) {
    if (in.run_level <= 2 || in.keyt == 0 || in.nplw == -1 || (in.hub_scheme > 2 && ipan == 1 && mode == 0)) return;
    const PanelBasis& basis = *in.panels[static_cast<std::size_t>(ipan - 1)];
    const int nspin = a.counts().nspin;
    const int nband = a.counts().nband[static_cast<std::size_t>(ipan - 1)];
    const int ngexp = in.ngexp();
    const int nghan = in.nghan;
    // With the orbitals as columns: Xh(g, o) the high parts chi_o(G) of every
    // orbital over the plane waves NGTEI+1..NGHAN (zero beyond its cut-off),
    // Cl(g, o) = CPLW(o, g) over 0..NGEXP, A(o, o2) = AINT (Hermitian).  The
    // three cross terms of the density, F(g2, g1) added to the plane wave
    // G(g2) - G(g1), are Xh Cl^H (high, low), its conjugate transpose
    // Cl Xh^H (low, high), and Xh A^T Xh^H (high, high), Hermitian as A is:
    // each is made once for a pair of plane waves and its mirror, and only
    // for pairs of one translation class (wave_class).
    const int hi0 = in.ngtei + 1, nhi = nghan - in.ngtei, nlow = ngexp + 1;
    if (nhi <= 0) return;
    EnvelopeTable env(*in.envelopes, std::max(nghan, ngexp), lmax_of(basis));
    env.fill({0.0, 0.0, 0.0}, 1, ipan);
    const std::vector<Orbital> orbitals = basis_orbitals(basis);
    const std::size_t no = orbitals.size();
    // The high waves ordered by class (each class's rows of Xh one block),
    // the explicit ones listed by class.
    const bool classed = in.wave_class.size() >= static_cast<std::size_t>(std::max(nghan, ngexp) + 1);
    const auto class_of = [&](int g) { return classed ? in.wave_class[static_cast<std::size_t>(g)] : 0; };
    std::vector<int> high(static_cast<std::size_t>(nhi));  // wave of each row of Xh
    for (int r = 0; r < nhi; ++r) high[static_cast<std::size_t>(r)] = hi0 + r;
    std::stable_sort(high.begin(), high.end(), [&](int x, int y) { return class_of(x) < class_of(y); });
    // Xh, Cl, A, the record read and the table of -G (the blocks and the
    // classes' columns of Cl are charged once their sizes are known).
    const double record = static_cast<double>(nband) * static_cast<double>(nband + ngexp + 1);
    const double bytes = static_cast<double>(sizeof(cplx)) *
                             (static_cast<double>((static_cast<std::size_t>(nhi) + static_cast<std::size_t>(nlow) + no) * no) +
                              record) +
                         static_cast<double>(sizeof(int)) * static_cast<double>(in.nplw + 1);
    const engine::MemoryCharge work(in.memory, engine::MemoryBook::megabytes(bytes), "BND_TOSEND");
    // Xh is new memory of megabytes at every call: taken without a fill, and
    // each orbital's column filled whole (its zeros too) on the threads.
    potpar::ColumnTable xh(static_cast<std::size_t>(nhi) * no);
    std::vector<cplx> cl(static_cast<std::size_t>(nlow) * no), am(no * no);
    // Each orbital's column on its own, the orbitals side by side.  An
    // element costs a sine and a cosine besides its factor, counted as 16
    // complex products.
    const int nor = static_cast<int>(no);
    engine::parallel_points(nor, engine::threads_for_work(16.0 * nhi * nor, nor), [&](int column, int) {
        const std::size_t o = static_cast<std::size_t>(column);
        const Orbital& x = orbitals[o];
        const int t = basis.sort(x.atom);
        const int cut = std::min(env.cut(x.l, t, x.ikap, ipan), nghan);
        const auto& r = in.ratom[static_cast<std::size_t>(x.atom - 1)];
        cplx* xo = xh.data() + static_cast<std::size_t>(nhi) * o;
        for (int row = 0; row < nhi; ++row) {
            const int g = high[static_cast<std::size_t>(row)];
            if (g > cut) {
                xo[row] = cplx{};
                continue;
            }
            const auto gv = env.g(g);
            xo[row] = env.factor(x.l, x.m, t, x.ikap, g) * std::polar(1.0, kPhi * (gv[0] * r[0] + gv[1] * r[1] + gv[2] * r[2]));
        }
    });
    // Each class: its rows of Xh and its explicit waves.
    struct Class {
        int first = 0, rows = 0;
        std::vector<int> low;
    };
    std::vector<Class> classes;
    for (int row = 0; row < nhi;) {
        const int c = class_of(high[static_cast<std::size_t>(row)]);
        Class k;
        k.first = row;
        while (row < nhi && class_of(high[static_cast<std::size_t>(row)]) == c) ++row;
        k.rows = row - k.first;
        for (int g = 0; g < nlow; ++g)
            if (class_of(g) == c) k.low.push_back(g);
        classes.push_back(std::move(k));
    }
    const WaveDifferences difference(*in.box);
    // The mirror of a pair's difference is its negative: the number of -G
    // of every plane wave of the density (-1 where the list lacks it).
    std::vector<int> minus(static_cast<std::size_t>(in.nplw + 1), -1);
    for (std::size_t n = 0; n < minus.size() && 3 * n + 2 < in.box->kvec.size(); ++n) {
        const int* k = in.box->kvec.data() + 3 * n;
        minus[n] = in.box->number(-k[0], -k[1], -k[2]);
    }
    const auto mirror = [&](int n, int g2, int g1) { return n >= 0 ? minus[static_cast<std::size_t>(n)] : difference(g1, g2); };
    const cplx one = 1.0, zero = 0.0;
    // F is made a block of columns at a time: the pair table of the plane
    // waves is never held whole (it would be the largest array of the run,
    // the high waves squared).
    const auto columns_per_block = [](int rows, int at_least) {
        return std::max(at_least, static_cast<int>((std::size_t{8} << 20) / (sizeof(cplx) * static_cast<std::size_t>(std::max(rows, 1)))));
    };
    // The blocks in the order their sums are added to the density: per
    // class, Xh Cl^H by blocks of explicit waves, then Xh A^T Xh^H by blocks
    // of high waves.  Each block's product starts from zero, so the blocks
    // are made side by side, a round of them at a time, each into its own
    // slot, and added to the density afterwards in this order, as one
    // thread adds them.
    struct Block {
        std::size_t cls;
        bool low;
        int c0, nc;
    };
    std::vector<Block> blocks;
    double products = 0.0;
    std::size_t slot_values = 0;  // the largest block's F and V
    for (std::size_t ki = 0; ki < classes.size(); ++ki) {
        const Class& k = classes[ki];
        const int nk = k.rows, nl = static_cast<int>(k.low.size());
        const int low_block = columns_per_block(nk, 16);
        for (int c0 = 0; c0 < nl; c0 += low_block) {
            const int nc = std::min(low_block, nl - c0);
            blocks.push_back({ki, true, c0, nc});
            products += static_cast<double>(nk) * nc * nor;
            slot_values = std::max(slot_values, static_cast<std::size_t>(nk) * static_cast<std::size_t>(nc));
        }
        // Xh A^T Xh^H, its upper triangle a block of columns at a time:
        // V = A^T Xh(cols)^H, then the rows down to the block's last column,
        // Xh(rows) V.  Eight blocks at least, so that little of the lower
        // triangle is made.
        const int high_block = std::max(1, std::min((nk + 7) / 8, columns_per_block(nk, 1)));
        for (int c0 = 0; c0 < nk; c0 += high_block) {
            const int nc = std::min(high_block, nk - c0), rows = c0 + nc;
            blocks.push_back({ki, false, c0, nc});
            products += (static_cast<double>(nor) + rows) * nc * nor;
            slot_values = std::max(slot_values, (no + static_cast<std::size_t>(rows)) * static_cast<std::size_t>(nc));
        }
    }
    const int nblocks = static_cast<int>(blocks.size());
    const int threads = std::max(1, engine::threads_for_work(products, nblocks));
    // On several threads a round's blocks are made while one thread adds
    // the round before's to the density: a round is one block fewer than
    // the threads, and two rounds' slots are held.  On one thread the
    // blocks of a round are made and then added, one slot each.
    const int round_blocks = threads > 1 ? threads - 1 : 1;
    const std::size_t nslots = threads > 1 ? 2 * static_cast<std::size_t>(round_blocks) : 1;
    // The slots, and the columns of Cl of every class whose explicit waves
    // are not all of them.
    std::size_t class_values = 0;
    for (const Class& k : classes)
        if (static_cast<int>(k.low.size()) != nlow) class_values += k.low.size() * no;
    const engine::MemoryCharge slots_charge(
        in.memory, engine::MemoryBook::megabytes(static_cast<double>(sizeof(cplx) * (slot_values * nslots + class_values))),
        "BND_TOSEND");
    struct Slot {
        std::vector<cplx> f, v;
    };
    std::vector<Slot> slots(nslots);
    // Each class's columns of Cl when its explicit waves are not all of them.
    std::vector<std::vector<cplx>> class_cl(classes.size());
    std::vector<cplx> buf;
    for (int p = 1; p <= in.norbs; ++p)
        for (int s1 = 1; s1 <= nspin; ++s1) {
            read_transfer(*in.scratch->plane_wave_file(), nspin * (p - 1) + s1, a, nband, ngexp, buf);
            const auto rho = rho_plane(a, in.nplw, s1, p);
            // Orbital by orbital on the threads: row o of A and column o of Cl.
            engine::parallel_points(nor, engine::threads_for_work(static_cast<double>(no + static_cast<std::size_t>(nlow)) * nor, nor),
                                    [&](int column, int) {
                const std::size_t o = static_cast<std::size_t>(column);
                const int i = orbitals[o].row;
                for (int g = 0; g < nlow; ++g) cl[static_cast<std::size_t>(g) + static_cast<std::size_t>(nlow) * o] = a.CPLW(i, g);
                for (std::size_t o2 = 0; o2 < no; ++o2) {
                    const int i2 = orbitals[o2].row;
                    am[o + no * o2] = i2 <= i ? a.AINT(i, i2) : std::conj(a.AINT(i2, i));
                }
            });
            for (std::size_t ki = 0; ki < classes.size(); ++ki) {
                const Class& k = classes[ki];
                const int nl = static_cast<int>(k.low.size());
                if (nl == nlow) continue;
                std::vector<cplx>& cc = class_cl[ki];
                cc.resize(static_cast<std::size_t>(nl) * no);
                for (std::size_t o = 0; o < no; ++o)
                    for (int c = 0; c < nl; ++c)
                        cc[static_cast<std::size_t>(c) + static_cast<std::size_t>(nl) * o] =
                            cl[static_cast<std::size_t>(k.low[static_cast<std::size_t>(c)]) + static_cast<std::size_t>(nlow) * o];
            }
            // The block's product into a slot: F (and V for the high waves).
            const auto make = [&](const Block& b, Slot& s) {
                const Class& k = classes[b.cls];
                const cplx* xk = xh.data() + k.first;  // the class's rows, leading dimension nhi
                const int nk = k.rows;
                if (b.low) {
                    // Xh Cl^H: F(r, c) into G(high r) - G(low c), its
                    // conjugate into G(low c) - G(high r).
                    const bool all = static_cast<int>(k.low.size()) == nlow;
                    const cplx* ck = all ? cl.data() : class_cl[b.cls].data();
                    const int ldc = all ? nlow : std::max(static_cast<int>(k.low.size()), 1);
                    s.f.resize(static_cast<std::size_t>(nk) * static_cast<std::size_t>(b.nc));
                    cblas_zgemm(CblasColMajor, CblasNoTrans, CblasConjTrans, nk, b.nc, nor, &one, xk, nhi, ck + b.c0, ldc, &zero,
                                s.f.data(), nk);
                    return;
                }
                const int rows = b.c0 + b.nc;
                s.v.resize(no * static_cast<std::size_t>(b.nc));
                cblas_zgemm(CblasColMajor, CblasTrans, CblasConjTrans, nor, b.nc, nor, &one, am.data(), nor, xk + b.c0, nhi, &zero,
                            s.v.data(), nor);
                s.f.resize(static_cast<std::size_t>(rows) * static_cast<std::size_t>(b.nc));
                cblas_zgemm(CblasColMajor, CblasNoTrans, CblasNoTrans, rows, b.nc, nor, &one, xk, nhi, s.v.data(), nor, &zero,
                            s.f.data(), rows);
            };
            // The block's product added to the density.
            const auto add = [&](const Block& b, const Slot& s) {
                const Class& k = classes[b.cls];
                const int nk = k.rows;
                if (b.low) {
                    for (int c = 0; c < b.nc; ++c) {
                        const int gl = k.low[static_cast<std::size_t>(b.c0 + c)];
                        const cplx* column = s.f.data() + static_cast<std::size_t>(nk) * static_cast<std::size_t>(c);
                        for (int r = 0; r < nk; ++r) {
                            const int gh = high[static_cast<std::size_t>(k.first + r)];
                            const int n = difference(gh, gl);
                            if (n >= 0) rho[static_cast<std::size_t>(n)] += column[r];
                            const int m = mirror(n, gh, gl);
                            if (m >= 0) rho[static_cast<std::size_t>(m)] += std::conj(column[r]);
                        }
                    }
                    return;
                }
                const int rows = b.c0 + b.nc;
                for (int c = 0; c < b.nc; ++c) {
                    const int g1 = high[static_cast<std::size_t>(k.first + b.c0 + c)];
                    const cplx* column = s.f.data() + static_cast<std::size_t>(rows) * static_cast<std::size_t>(c);
                    for (int r = 0; r < b.c0 + c; ++r) {
                        const int g2 = high[static_cast<std::size_t>(k.first + r)];
                        const int n = difference(g2, g1);
                        if (n >= 0) rho[static_cast<std::size_t>(n)] += column[r];
                        const int m = mirror(n, g2, g1);
                        if (m >= 0) rho[static_cast<std::size_t>(m)] += std::conj(column[r]);
                    }
                    const int d = difference(g1, g1);
                    if (d >= 0) rho[static_cast<std::size_t>(d)] += column[b.c0 + c];
                }
            };
            if (threads == 1) {
                for (const Block& b : blocks) {
                    make(b, slots[0]);
                    add(b, slots[0]);
                }
                continue;
            }
            // Round r's blocks go to the slots of set r mod 2; task 0 of
            // round r + 1 adds them, in block order, while the other tasks
            // make round r + 1's.  Each density element thus receives the
            // blocks in the order one thread adds them.
            int waiting_first = 0, waiting = 0;
            for (int first = 0, round = 0; first < nblocks || waiting > 0; first += round_blocks, ++round) {
                const int count = first < nblocks ? std::min(round_blocks, nblocks - first) : 0;
                Slot* made = slots.data() + static_cast<std::size_t>(round % 2) * static_cast<std::size_t>(round_blocks);
                const Slot* ready = slots.data() + static_cast<std::size_t>((round + 1) % 2) * static_cast<std::size_t>(round_blocks);
                const int adds = waiting > 0 ? 1 : 0, from = waiting_first, n_ready = waiting;
                engine::parallel_points(adds + count, threads, [&](int i, int) {
                    if (i < adds) {
                        for (int j = 0; j < n_ready; ++j)
                            add(blocks[static_cast<std::size_t>(from + j)], ready[static_cast<std::size_t>(j)]);
                        return;
                    }
                    make(blocks[static_cast<std::size_t>(first + i - adds)], made[static_cast<std::size_t>(i - adds)]);
                });
                waiting_first = first;
                waiting = count;
            }
        }
}

void FRC_PULINT(int ik, int ipan, int mode, BandPassArrays& a, const PlaneWaveSumInputs& in, const PulayInputs& pulay) {
    if (in.run_level < 3 || in.nplw == -1 || pulay.dynmat == 0) return;
    const PanelBasis& basis = *in.panels[static_cast<std::size_t>(ipan - 1)];
    const int nspin = a.counts().nspin;
    const int natom = basis.natom;
    const int nband = a.counts().nband[static_cast<std::size_t>(ipan - 1)];
    const std::size_t p0 = static_cast<std::size_t>(ipan - 1);
    const int ibot = in.ibot[p0], itop = in.itop[p0];
    auto weight = [&](int b, int j, double& w) {
        if (mode == 0) {
            if (b >= ibot) return false;
            w = in.wkpt[p0][static_cast<std::size_t>(ik - 1)] / nspin;
            return true;
        }
        if (b < ibot) return false;
        w = a.WBND(j, ik);
        return true;
    };

    // Part A: the band force terms.
    std::vector<cplx> rec(static_cast<std::size_t>(6 * natom));
    const int nw = in.itop[0] - in.ibot[0] + 1;
    for (int c = 1; c <= in.norbs; ++c)
        for (int s = 1; s <= nspin; ++s) {
            const int v = in.norbs == 1 ? s : c;
            for (int b = 1; b <= itop; ++b) {
                const int j = (b - 1) * nspin + s;
                double w = 0.0;
                if (!weight(b, j, w)) continue;
                if (mode == 1) {
                    const long long r = (((ik - 1LL) * in.norbs + (c - 1)) * nspin + (s - 1)) * nw + (b - in.ibot[0]) + 1;
                    pulay.band_forces->read(r, rec);
                    std::size_t i = 0;
                    for (int k = 1; k <= 2; ++k)
                        for (int at = 1; at <= natom; ++at)
                            for (int mu = -1; mu <= 1; ++mu) a.FRCPULK(mu, at, c, j, k) = rec[i++];
                }
                for (int k = 1; k <= 2; ++k)
                    for (int at = 1; at <= natom; ++at)
                        for (int mu = -1; mu <= 1; ++mu) a.FRCPUL(mu, at, ipan, v, k) += w * a.FRCPULK(mu, at, c, j, k);
            }
        }
    if (in.keyt < 1) return;

    // Part B: the k-weighted plane-wave integrals.
    const int ngexp = in.ngexp();
    EnvelopeTable env(*in.envelopes, std::max(in.nghan, ngexp), lmax_of(basis));
    const lattice::Vec3 k = shortest_k(in, p0, ik, env);
    if (mode == 1) {
        if (ipan > 1) engine::stop_in("FRC_PULINT", {}, "<FRC_PULINT>: RECORD FOR IPAN.GT.1 NOT ALLOWED");
        std::vector<cplx> coeff(coefficient_record_length(basis, in.norbs, itop - ibot + 1));
        in.window_records->read(ik, coeff);
        unpack_coefficients(a, basis, in.norbs, ibot, itop, coeff);
    }
    env.fill(k, 0, ipan);
    const double scale = 2.0 * std::numbers::pi / pulay.alat;
    const std::vector<Orbital> orbitals = basis_orbitals(basis);
    std::vector<cplx> buf;
    const std::vector<cplx> pa = atom_phases(in, natom, k);
    const std::size_t nph = static_cast<std::size_t>(ngexp + 1);
    const std::vector<cplx> ph = plane_wave_phases(in, natom, k, env, nph);
    // Each summed band's plane-wave expansion is made on the k-point threads
    // into the band's own slot; then the rows of the records are summed on
    // the threads, each row by one thread over the bands in band order, so
    // that every element takes the same additions in the same order on any
    // number of threads.
    struct Band {
        int j;
        double w;
    };
    std::vector<Band> summed;
    std::vector<std::vector<cplx>> psis;
    constexpr std::size_t kOrbitalsPerRun = 8;  // rows summed by one thread at a time
    const std::size_t runs = (orbitals.size() + kOrbitalsPerRun - 1) / kOrbitalsPerRun;
    for (int ix = 1; ix <= 3; ++ix)
        for (int c = 1; c <= in.norbs; ++c)
            for (int s = 1; s <= nspin; ++s) {
                const int v = in.norbs == 1 ? s : c;
                const long long r = nspin * (ix - 1) + v;
                read_transfer(*in.scratch->force_file(), r, a, nband, ngexp, buf);
                summed.clear();
                for (int b = 1; b <= itop; ++b) {
                    const int j = (b - 1) * nspin + s;
                    double w = 0.0;
                    if (weight(b, j, w)) summed.push_back({j, w});
                }
                if (psis.size() < summed.size()) psis.resize(summed.size());
                const int nsummed = static_cast<int>(summed.size());
                const double no = static_cast<double>(orbitals.size());
                const int band_threads = engine::threads_for_work(nsummed * no * static_cast<double>(nph), nsummed);
                engine::parallel_points(nsummed, band_threads, [&](int index, int) {
                    const int j = summed[static_cast<std::size_t>(index)].j;
                    std::vector<cplx>& psi = psis[static_cast<std::size_t>(index)];
                    psi.assign(static_cast<std::size_t>(std::max(in.nghan, ngexp) + 1), cplx{});
                    for (int ikap = 1; ikap <= basis.nkapp; ++ikap)
                        for (int at = 1; at <= natom; ++at) {
                            const int t = basis.sort(at);
                            const cplx* pha = ph.data() + static_cast<std::size_t>(at - 1) * nph;
                            for (int l = 0; l <= basis.lmaxb_of(at); ++l) {
                                if (!basis.in_basis(l, at, ikap)) continue;
                                const int ng = std::min({env.cut(l, t, ikap, ipan), in.ngtei, ngexp});
                                for (int m = -l; m <= l; ++m)
                                    for (int g = 0; g <= ng; ++g)
                                        psi[static_cast<std::size_t>(g)] += env.factor(l, m, t, ikap, g) * pha[g] *
                                                                            a.CLMB(l * l + l + m + 1, at, ikap, v, j);
                            }
                        }
                });
                const int nruns = nsummed > 0 ? static_cast<int>(runs) : 0;
                const int row_threads = engine::threads_for_work(nsummed * no * (0.5 * no + static_cast<double>(nph)), nruns);
                engine::parallel_points(nruns, row_threads, [&](int run, int) {
                    const std::size_t o0 = static_cast<std::size_t>(run) * kOrbitalsPerRun;
                    const std::size_t o1 = std::min(orbitals.size(), o0 + kOrbitalsPerRun);
                    for (std::size_t n = 0; n < summed.size(); ++n) {
                        const int j = summed[n].j;
                        const double w = summed[n].w;
                        const std::vector<cplx>& psi = psis[n];
                        for (std::size_t oi = o0; oi < o1; ++oi) {
                            const Orbital& o = orbitals[oi];
                            const cplx q = w * scale * k[static_cast<std::size_t>(ix - 1)] *
                                           std::conj(a.CLMB(o.lm, o.atom, o.ikap, v, j) * pa[static_cast<std::size_t>(o.atom - 1)]);
                            for (const Orbital& o2 : orbitals)
                                if (o2.row <= o.row)
                                    a.AINT(o.row, o2.row) +=
                                        q * a.CLMB(o2.lm, o2.atom, o2.ikap, v, j) * pa[static_cast<std::size_t>(o2.atom - 1)];
                            for (int g = 0; g <= ngexp; ++g) a.CPLW(o.row, g) += q * psi[static_cast<std::size_t>(g)];
                        }
                    }
                });
                write_transfer(*in.scratch->force_file(), r, a, nband, ngexp, buf);
            }
}

void PULEND(int ipan, BandPassArrays& a, const PlaneWaveSumInputs& in, const PulayInputs& pulay) {
    if (in.nplw == -1 || in.keyt == 0 || pulay.dynmat == 0) return;
    const PanelBasis& basis = *in.panels[static_cast<std::size_t>(ipan - 1)];
    const int nspin = a.counts().nspin;
    const int natom = basis.natom;
    const int nband = a.counts().nband[static_cast<std::size_t>(ipan - 1)];
    const int ngexp = in.ngexp(), nghan = in.nghan, ngtei = in.ngtei;
    EnvelopeTable env(*in.envelopes, std::max(nghan, ngexp), lmax_of(basis));
    env.fill({0.0, 0.0, 0.0}, 1, ipan);
    const std::vector<Orbital> orbitals = basis_orbitals(basis);
    const std::size_t ng = static_cast<std::size_t>(std::max(nghan, ngexp) + 1);
    // High parts h_q at k = 0.
    std::vector<cplx> high(orbitals.size() * ng, cplx{});
    std::vector<int> cut(orbitals.size());
    for (std::size_t o = 0; o < orbitals.size(); ++o) {
        const Orbital& x = orbitals[o];
        const int t = basis.sort(x.atom);
        cut[o] = std::min(env.cut(x.l, t, x.ikap, ipan), nghan);
        const auto& r = in.ratom[static_cast<std::size_t>(x.atom - 1)];
        for (int g = ngtei + 1; g <= cut[o]; ++g) {
            const auto gv = env.g(g);
            high[o * ng + static_cast<std::size_t>(g)] =
                env.factor(x.l, x.m, t, x.ikap, g) * std::polar(1.0, kPhi * (gv[0] * r[0] + gv[1] * r[1] + gv[2] * r[2]));
        }
    }
    const std::size_t nplw1 = static_cast<std::size_t>(in.nplw + 1);
    const cplx two_pi_i(0.0, 2.0 * std::numbers::pi / pulay.alat);
    std::vector<cplx> tl(ng), pwq(ng), y1(ng), y2(ng), buf;
    std::vector<std::array<cplx, 3>> zv(ng);
    std::vector<std::array<cplx, 3>> fa(static_cast<std::size_t>(natom));
    auto add_forces = [&](int s) {
        const double r2 = std::numbers::sqrt2 / 2.0;
        for (int at = 1; at <= natom; ++at) {
            const auto& f = fa[static_cast<std::size_t>(at - 1)];
            const double fx = 2.0 * f[0].real(), fy = 2.0 * f[1].real(), fz = 2.0 * f[2].real();
            a.FRCPUL(-1, at, ipan, s, 2) += r2 * cplx(fx, -fy);
            a.FRCPUL(0, at, ipan, s, 2) += fz;
            a.FRCPUL(1, at, ipan, s, 2) += -r2 * cplx(fx, fy);
        }
    };
    auto complete = [&](std::size_t o, std::size_t o2) {
        const int i = orbitals[o].row, i2 = orbitals[o2].row;
        if (i2 > i) a.AINT(i, i2) = std::conj(a.AINT(i2, i));
        return a.AINT(i, i2);
    };
    for (int s = 1; s <= nspin; ++s) {
        const std::span<const cplx> v = pulay.vplw.subspan(nplw1 * static_cast<std::size_t>(s - 1), nplw1);
        // First phase: the integrals without k.
        read_transfer(*in.scratch->plane_wave_file(), s, a, nband, ngexp, buf);
        for (auto& f : fa) f = {};
        for (std::size_t o = 0; o < orbitals.size(); ++o) {
            const int i = orbitals[o].row;
            const int at = orbitals[o].atom;
            std::fill(tl.begin(), tl.end(), cplx{});
            for (int g = ngtei + 1; g <= cut[o]; ++g) tl[static_cast<std::size_t>(g)] = std::conj(high[o * ng + static_cast<std::size_t>(g)]);
            for (int g = 0; g <= ngexp; ++g) pwq[static_cast<std::size_t>(g)] = a.CPLW(i, g);
            numkernels::FFT_PLWMAP(*in.box, v, tl, y1, "L", 0, nghan, ngtei + 1, cut[o]);
            numkernels::FFT_PLWMAP(*in.box, v, pwq, y2, "R", ngtei + 1, nghan, 0, ngexp);
            if (cut[o] > ngtei)
                for (int ix = 0; ix < 3; ++ix)
                    for (int g = ngtei + 1; g <= cut[o]; ++g)
                        fa[static_cast<std::size_t>(at - 1)][static_cast<std::size_t>(ix)] +=
                            y2[static_cast<std::size_t>(g)] * tl[static_cast<std::size_t>(g)] * two_pi_i * env.g(g)[static_cast<std::size_t>(ix)];
            for (int a2 = 1; a2 <= natom; ++a2) {
                for (auto& z : zv) z = {};
                for (std::size_t o2 = 0; o2 < orbitals.size(); ++o2) {
                    if (orbitals[o2].atom != a2) continue;
                    const cplx aint = complete(o, o2);
                    for (int g = ngtei + 1; g <= cut[o2]; ++g)
                        for (int b = 0; b < 3; ++b)
                            zv[static_cast<std::size_t>(g)][static_cast<std::size_t>(b)] +=
                                high[o2 * ng + static_cast<std::size_t>(g)] * two_pi_i * env.g(g)[static_cast<std::size_t>(b)] * aint;
                }
                if (ngtei < nghan)
                    for (int b = 0; b < 3; ++b)
                        for (int g = ngtei + 1; g <= nghan; ++g)
                            fa[static_cast<std::size_t>(a2 - 1)][static_cast<std::size_t>(b)] -=
                                zv[static_cast<std::size_t>(g)][static_cast<std::size_t>(b)] * y1[static_cast<std::size_t>(g)];
            }
        }
        add_forces(s);
        // Second phase: the k-weighted integrals.
        for (auto& f : fa) f = {};
        for (int ix = 1; ix <= 3; ++ix) {
            read_transfer(*in.scratch->force_file(), nspin * (ix - 1) + s, a, nband, ngexp, buf);
            for (std::size_t o = 0; o < orbitals.size(); ++o) {
                const int i = orbitals[o].row;
                const int at = orbitals[o].atom;
                std::fill(tl.begin(), tl.end(), cplx{});
                for (int g = ngtei + 1; g <= cut[o]; ++g) tl[static_cast<std::size_t>(g)] = std::conj(high[o * ng + static_cast<std::size_t>(g)]);
                numkernels::FFT_PLWMAP(*in.box, v, tl, y1, "L", 0, nghan, ngtei + 1, cut[o]);
                cplx& f = fa[static_cast<std::size_t>(at - 1)][static_cast<std::size_t>(ix - 1)];
                for (int g = 0; g <= ngexp; ++g) f += a.CPLW(i, g) * cplx(0, 1) * y1[static_cast<std::size_t>(g)];
                for (int a2 = 1; a2 <= natom; ++a2) {
                    std::fill(pwq.begin(), pwq.end(), cplx{});  // ZW
                    for (std::size_t o2 = 0; o2 < orbitals.size(); ++o2) {
                        if (orbitals[o2].atom != a2) continue;
                        const cplx aint = complete(o, o2);
                        for (int g = ngtei + 1; g <= cut[o2]; ++g)
                            pwq[static_cast<std::size_t>(g)] += high[o2 * ng + static_cast<std::size_t>(g)] * cplx(0, 1) * aint;
                    }
                    if (ngtei < nghan)
                        for (int g = ngtei + 1; g <= nghan; ++g)
                            fa[static_cast<std::size_t>(a2 - 1)][static_cast<std::size_t>(ix - 1)] -=
                                pwq[static_cast<std::size_t>(g)] * y1[static_cast<std::size_t>(g)];
                }
            }
        }
        add_forces(s);
    }
}

void INTVAR(int ik, int ipan, int mode, BandPassArrays& a, const PlaneWaveSumInputs& in, const PulayInputs& pulay,
            potpar::RecordFile* intpar) {
    if (pulay.dynmat == 0 || mode == 1 || in.nplw == -1) return;
    const PanelBasis& basis = *in.panels[static_cast<std::size_t>(ipan - 1)];
    const int nspin = a.counts().nspin;
    const int natom = basis.natom;
    const int nband = a.counts().nband[static_cast<std::size_t>(ipan - 1)];
    const std::size_t p0 = static_cast<std::size_t>(ipan - 1);
    const int n_last = in.ngexp();
    EnvelopeTable env(*in.envelopes, std::max(in.nghan, n_last), lmax_of(basis));
    const lattice::Vec3 k = shortest_k(in, p0, ik, env);
    env.fill(k, 0, ipan);
    const std::size_t ng = static_cast<std::size_t>(std::max(in.nghan, n_last) + 1);
    const std::vector<cplx> ph = plane_wave_phases(in, natom, k, env, ng);
    const std::size_t nplw1 = static_cast<std::size_t>(in.nplw + 1);
    const std::vector<Orbital> orbitals = basis_orbitals(basis);
    std::vector<cplx> psi(ng), wk(ng), wpot(ng), dpsi(ng), buf, rec(static_cast<std::size_t>(6 * natom));
    const double r2 = std::numbers::sqrt2 / 2.0;
    const int nw = in.itop[0] - in.ibot[0] + 1;
    // The potential's wave between every pair of the explicit plane waves,
    // the same for every band: looked up once per call.
    const std::size_t nexp = n_last >= 0 ? static_cast<std::size_t>(n_last + 1) : 0;
    std::vector<int> between(nexp * nexp, -1);
    for (std::size_t r = 0; r < nexp; ++r)
        for (std::size_t rp = 0; rp < nexp; ++rp) {
            const int idx = in.box->difference(static_cast<int>(rp), static_cast<int>(r));
            if (idx >= 0 && static_cast<std::size_t>(idx) < nplw1) between[r * nexp + rp] = idx;
        }
    for (int j = 1; j <= in.norbs; ++j)
        for (int isp = 1; isp <= nspin; ++isp) {
            const int d = in.norbs == 1 ? isp : j;
            const std::span<const cplx> v = pulay.vplw.subspan(nplw1 * static_cast<std::size_t>(d - 1), nplw1);
            if (in.keyt >= 1) read_transfer(*intpar, d, a, nband, n_last, buf);
            for (int n = 1; n <= in.itop[p0]; ++n) {
                const int np = (n - 1) * nspin + isp;
                std::fill(psi.begin(), psi.end(), cplx{});
                std::fill(wk.begin(), wk.end(), cplx{});
                for (const Orbital& o : orbitals) {
                    const cplx c = a.CLMB(o.lm, o.atom, o.ikap, d, np);
                    const int t = basis.sort(o.atom);
                    const int top = std::min({env.cut(o.l, t, o.ikap, ipan), in.ngtei, static_cast<int>(ng) - 1});
                    const cplx* pa = ph.data() + static_cast<std::size_t>(o.atom - 1) * ng;
                    for (int r = 0; r <= top; ++r) psi[static_cast<std::size_t>(r)] += c * env.factor(o.l, o.m, t, o.ikap, r) * pa[r];
                    if (in.keyt >= 1 && n_last >= 0)
                        for (int r = 0; r <= n_last; ++r) wk[static_cast<std::size_t>(r)] += std::conj(pa[0] * c) * a.CPLW(o.row, r);
                }
                for (std::size_t r = 0; r < nexp; ++r) {
                    cplx sum = wk[r];
                    const int* row = between.data() + r * nexp;
                    for (std::size_t rp = 0; rp < nexp; ++rp)
                        if (row[rp] >= 0) sum += std::conj(psi[rp]) * v[static_cast<std::size_t>(row[rp])];
                    wpot[r] = sum;
                }
                for (int b = 1; b <= natom; ++b) {
                    double fint[3] = {0, 0, 0};
                    for (int x = 0; x < 3; ++x) {
                        std::fill(dpsi.begin(), dpsi.end(), cplx{});
                        for (const Orbital& o : orbitals) {
                            if (o.atom != b) continue;
                            const cplx c = a.CLMB(o.lm, o.atom, o.ikap, d, np);
                            const int t = basis.sort(b);
                            const int top = std::min({env.cut(o.l, t, o.ikap, ipan), in.ngtei, static_cast<int>(ng) - 1});
                            const cplx* pa = ph.data() + static_cast<std::size_t>(b - 1) * ng;
                            for (int r = 0; r <= top; ++r)
                                dpsi[static_cast<std::size_t>(r)] += (k[static_cast<std::size_t>(x)] + env.g(r)[static_cast<std::size_t>(x)]) *
                                                                     cplx(0.0, -2.0 * std::numbers::pi) * c * env.factor(o.l, o.m, t, o.ikap, r) *
                                                                     pa[r] / pulay.alat;
                        }
                        cplx sum = 0.0;
                        for (int r = 0; r <= n_last; ++r) sum += wpot[static_cast<std::size_t>(r)] * dpsi[static_cast<std::size_t>(r)];
                        fint[x] = 2.0 * sum.real();
                    }
                    a.FRCPULK(-1, b, j, np, 2) = r2 * cplx(fint[0], -fint[1]);
                    a.FRCPULK(0, b, j, np, 2) = fint[2];
                    a.FRCPULK(1, b, j, np, 2) = -r2 * cplx(fint[0], fint[1]);
                }
                if (n < in.ibot[p0]) continue;
                if (ipan >= 2) engine::stop_in("INTVAR", {}, "<INTVAR> ERROR IN WRITE STATEMENT");
                std::size_t i = 0;
                for (int kind = 1; kind <= 2; ++kind)
                    for (int at = 1; at <= natom; ++at)
                        for (int mu = -1; mu <= 1; ++mu) rec[i++] = a.FRCPULK(mu, at, j, np, kind);
                pulay.band_forces->write((((ik - 1LL) * in.norbs + j - 1) * nspin + isp - 1) * nw + n - in.ibot[0] + 1, rec);
            }
        }
}

}  // namespace bands
