#include "gutzwiller/k_records.h"

#include "dmft/per_k_inputs.h"
#include "harmonics/lblock.h"
#include "hubfile/hub_state.h"
#include "potpar/record_file.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace gutzwiller {

namespace {

using dmft::cplx;
using zivazo::hub::LocalSet;

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// The local block that couples orbital spins t1 and t2: (spin t1, kind 1)
// on equal spins, (spin t1, kind 2) otherwise.
std::pair<int, int> local_block(int t1, int t2) { return t1 == t2 ? std::pair{t1, 1} : std::pair{t1, 2}; }

}  // namespace

GuzKRecords::GuzKRecords() = default;
GuzKRecords::~GuzKRecords() { remove(); }

void GuzKRecords::open(const dmft::PassContext& c) {
    const auto& z = c.pass.z;
    nq = 0;
    for (const auto& sh : dmft::correlated_shells(c)) nq += (2 * sh.l + 1) * (2 * sh.l + 1);
    nspin = z.nspin;
    norbs = z.norbs;
    nstates = z.order();
    nk = z.nkx;
    path_ = c.scratch_prefix + ".scr51";
    // A record of no element (no correlated shell) still has a length.
    const auto bytes = std::max<std::int64_t>(16, static_cast<std::int64_t>(size() * sizeof(cplx)));
    file_.reset();
    file_ = std::make_unique<potpar::RecordFile>(path_, bytes, std::max(nk, 1));
}

void GuzKRecords::write(int k, std::span<const cplx> g) { file_->write(k, g); }

void GuzKRecords::read(int k, std::span<cplx> g) { file_->read(k, g); }

void GuzKRecords::remove() {
    if (file_) file_->remove();
    file_.reset();
}

void GUZ_GETKMAT(dmft::PassContext& c, int k, GuzKRecords& out) {
    c.poll();
    const auto& z = c.pass.z;
    const auto& m = c.hub.mats;
    const double eguz = c.hub.mesh.eguz;
    const int n = z.order(), ns = z.nspin, nc = z.ncororb;
    const auto shells = dmft::correlated_shells(c);
    if (!out.is_open()) out.open(c);
    std::vector<cplx> G(out.size(), cplx{});

    // Projections on the window states: P(j, t, r), r the window row.
    std::vector<cplx> band(at(nc) * at(ns) * at(z.nbnds * ns));
    if (c.bands.projections) c.bands.projections(k, band);
    std::vector<cplx> P(at(nc) * at(ns) * at(n));
    std::vector<double> eps(at(n), 0.0);
    std::vector<int> spin_of(at(n), 0);
    auto row = [&](int b, int s) { return (s - 1) * z.nb() + (b - z.iblow) + 1; };
    auto p = [&](int j, int t, int r) -> cplx& { return P[at((j - 1) + nc * ((t - 1) + ns * (r - 1)))]; };
    for (int s = 1; s <= ns; ++s)
        for (int b = z.iblow; b <= z.ibtop; ++b) {
            const int r = row(b, s), col = s + ns * (b - 1);
            eps[at(r - 1)] = c.bands.energy(col, k) - eguz;
            spin_of[at(r - 1)] = s;
            for (int t = 1; t <= ns; ++t)
                for (int j = 1; j <= nc; ++j) p(j, t, r) = band[at((j - 1) + nc * ((t - 1) + ns * (col - 1)))];
        }
    // The orbital spins two window states couple through: with one channel
    // per spin only their own spins, and only between equal spins.
    auto couples = [&](int r1, int t1, int r2, int t2) {
        if (spin_of[at(r1 - 1)] == 0 || spin_of[at(r2 - 1)] == 0) return false;
        if (z.norbs == 2) return true;
        return t1 == spin_of[at(r1 - 1)] && t2 == spin_of[at(r2 - 1)] && t1 == t2;
    };

    // R_k = 1 + P^H (BMAS - 1) P on the window.
    std::vector<cplx> R(at(n) * at(n));
    for (int r = 1; r <= n; ++r)
        if (spin_of[at(r - 1)] != 0) R[at((r - 1) * (n + 1))] = 1.0;
    const LocalSet& bmas = m.local[zivazo::hub::BMAS];
    for (int r1 = 1; r1 <= n; ++r1)
        for (int r2 = 1; r2 <= n; ++r2)
            for (int t1 = 1; t1 <= ns; ++t1)
                for (int t2 = 1; t2 <= ns; ++t2) {
                    if (!couples(r1, t1, r2, t2)) continue;
                    const auto [u, v] = local_block(t1, t2);
                    for (const auto& sh : shells) {
                        const int l = sh.l, j0 = sh.offset + l + 1;
                        cplx sum{};
                        for (int m1 = -l; m1 <= l; ++m1)
                            for (int m2 = -l; m2 <= l; ++m2) {
                                cplx x = bmas(harmonics::lblock_index(l, m1, m2), sh.atom, u, v);
                                if (m1 == m2 && t1 == t2) x -= 1.0;
                                sum += std::conj(p(j0 + m1, t1, r1)) * x * p(j0 + m2, t2, r2);
                            }
                        R[at((r1 - 1) + n * (r2 - 1))] += sum;
                    }
                }

    // The projection of window state r on orbital j of orbital spin t, zero
    // for a spin the state has no channel in.
    auto pv = [&](int j, int t, int r) -> cplx {
        if (spin_of[at(r - 1)] == 0) return 0.0;
        if (z.norbs == 1 && t != spin_of[at(r - 1)]) return 0.0;
        return p(j, t, r);
    };

    // For every block element (m1, m2) of every shell and spin pair (t1, t2),
    // with a = (t2, m2) and b = (t1, m1) the row and column of the mass
    // factor element the record responds to:
    // D(b1, b2) = sum_c eps_c [P(b, c) R(c, b2) conj P(a, b1) + conj P(a, c) R(b1, c) P(b, b2)]
    //           + P(b, b2) conj X(a, b1) + Y(b, b2) conj P(a, b1),
    // X(a, r) = sum_a' conj BEMAT(a', a) P(a', r), Y(b, r) = sum_b' EBMAT(b, b') P(b', r),
    // the sums over both orbital spins of the shell with spin-orbit coupling;
    // then G(q, e) = sum HMAT(b1, e) D(b1, b2) OMAT(b2, e).  This is the
    // derivative of the window Hamiltonian by that element for a complex R.
    std::vector<cplx> D(at(n) * at(n));
    int q0 = 0;
    for (const auto& sh : shells) {
        const int l = sh.l, d = 2 * l + 1, j0 = sh.offset + l + 1;
        // X and Y over (orbital spin, m) and the window states.
        std::vector<cplx> X(at(ns) * at(d) * at(n)), Y(at(ns) * at(d) * at(n));
        auto xy = [&](std::vector<cplx>& v, int t, int m, int r) -> cplx& { return v[at((m + l) + d * ((t - 1) + ns * (r - 1)))]; };
        for (int r = 1; r <= n; ++r)
            for (int t = 1; t <= ns; ++t)
                for (int m1 = -l; m1 <= l; ++m1) {
                    cplx x{}, y{};
                    for (int t2 = 1; t2 <= ns; ++t2) {
                        if (z.norbs == 1 && t2 != t) continue;
                        const auto [ux, kx] = local_block(t2, t);  // BEMAT row spin t2, column spin t
                        const auto [uy, ky] = local_block(t, t2);  // EBMAT row spin t, column spin t2
                        for (int m2 = -l; m2 <= l; ++m2) {
                            const cplx pr = pv(j0 + m2, t2, r);
                            x += std::conj(m.bemat(harmonics::lblock_index(l, m2, m1), sh.atom, ux, kx)) * pr;
                            y += m.ebmat(harmonics::lblock_index(l, m1, m2), sh.atom, uy, ky) * pr;
                        }
                    }
                    xy(X, t, m1, r) = x;
                    xy(Y, t, m1, r) = y;
                }
        for (int t1 = 1; t1 <= ns; ++t1)
            for (int t2 = 1; t2 <= ns; ++t2) {
                if (z.norbs == 1 && t1 != t2) continue;
                const auto [u, kind] = local_block(t1, t2);
                for (int m2 = -l; m2 <= l; ++m2)
                    for (int m1 = -l; m1 <= l; ++m1) {
                        std::fill(D.begin(), D.end(), cplx{});
                        const int i1 = j0 + m1, i2 = j0 + m2;
                        for (int b2 = 1; b2 <= n; ++b2)
                            for (int b1 = 1; b1 <= n; ++b1) {
                                if (!couples(b1, t2, b2, t1)) continue;
                                cplx sum{};
                                for (int cc = 1; cc <= n; ++cc) {
                                    if (spin_of[at(cc - 1)] == 0) continue;
                                    const double w = eps[at(cc - 1)];
                                    sum += w * (pv(i1, t1, cc) * R[at((cc - 1) + n * (b2 - 1))] * std::conj(p(i2, t2, b1)) +
                                                std::conj(pv(i2, t2, cc)) * R[at((b1 - 1) + n * (cc - 1))] * p(i1, t1, b2));
                                }
                                sum += p(i1, t1, b2) * std::conj(xy(X, t2, m2, b1)) + xy(Y, t1, m1, b2) * std::conj(p(i2, t2, b1));
                                D[at((b1 - 1) + n * (b2 - 1))] = sum;
                            }
                        const int q = q0 + (m1 + l) + d * (m2 + l) + 1;
                        for (int e = 1; e <= n; ++e) {
                            cplx g{};
                            for (int b2 = 1; b2 <= n; ++b2) {
                                const cplx right = c.pass.o(b2, e);
                                if (right == cplx{}) continue;
                                for (int b1 = 1; b1 <= n; ++b1)
                                    g += c.pass.h(b1, e) * D[at((b1 - 1) + n * (b2 - 1))] * right;
                            }
                            G[out.index(q, u, kind, e)] += g;
                        }
                    }
            }
        q0 += d * d;
    }
    out.write(k, G);
}

void GUZ_LOCMAT(dmft::PassContext& c, GuzKRecords& records, const std::function<double(int e, int k)>& weight,
                const std::function<void(zivazo::hub::LocalSet&, double)>& symmetrise) {
    c.poll();
    const auto& z = c.pass.z;
    LocalSet& ekin = c.hub.mats.ekin;
    const auto shells = dmft::correlated_shells(c);
    for (int t = 1; t <= c.run.norbs; ++t)
        for (int s = 1; s <= c.run.nspin; ++s)
            for (const auto& sh : shells)
                for (int m1 = -sh.l; m1 <= sh.l; ++m1)
                    for (int m2 = -sh.l; m2 <= sh.l; ++m2) ekin(harmonics::lblock_index(sh.l, m1, m2), sh.atom, s, t) = 0.0;
    std::vector<cplx> G(records.size());
    for (int k = 1; records.is_open() && k <= z.nkx; ++k) {
        records.read(k, G);
        for (int se = 1; se <= z.nspin; ++se)
            for (int b = z.iblow; b <= z.ibtop; ++b) {
                const int state = (b - 1) * z.nspin + se, e = (b - z.iblow) * z.nspin + se;
                const double w = weight(state, k);
                for (int s = 1; s <= z.nspin; ++s)
                    for (int kind = 1; kind <= z.norbs; ++kind) {
                        if (z.norbs == 1 && s != se) continue;
                        int q0 = 0;
                        for (const auto& sh : shells) {
                            const int d = 2 * sh.l + 1;
                            for (int m2 = -sh.l; m2 <= sh.l; ++m2)
                                for (int m1 = -sh.l; m1 <= sh.l; ++m1) {
                                    const int q = q0 + (m1 + sh.l) + d * (m2 + sh.l) + 1;
                                    ekin(harmonics::lblock_index(sh.l, m1, m2), sh.atom, s, kind) +=
                                        w * G[records.index(q, s, kind, e)];
                                }
                            q0 += d * d;
                        }
                    }
            }
    }
    const double factor = c.run.nspin * 0.5;
    if (symmetrise) {
        symmetrise(ekin, factor);
    } else {
        for (int t = 1; t <= c.run.norbs; ++t)
            for (int s = 1; s <= c.run.nspin; ++s)
                for (const auto& sh : shells)
                    for (int m1 = -sh.l; m1 <= sh.l; ++m1)
                        for (int m2 = -sh.l; m2 <= sh.l; ++m2) ekin(harmonics::lblock_index(sh.l, m1, m2), sh.atom, s, t) *= factor;
    }
}

}  // namespace gutzwiller
