// A pass over the scratch records: the band step writes its k-point
// matrices, the pass reads them back, decomposes the pencil and writes the
// projection records; the levels and occupation steps reading those records
// give what they give when fed the pencil's vectors directly, the pole tables
// hold the identities of a pass without self-energy (L^T S X = 1,
// L^T H X = E), and the self-energy records carry the impurity step.
#include "dmft_pass/pass_records.h"

#include "dmft_pass/local_green.h"
#include "older_matsubara_mesh.h"
#include "sp_atom_settings.h"

#include "engine/memory_book.h"
#include "engine/run_stop.h"
#include "engine/testing/captured_output.h"
#include "engine/testing/run_until_stop.h"
#include "engine/testing/temp_folder.h"
#include "harmonics/lblock.h"
#include "numlib/cfinv.h"
#include "hubfile/hub_state.h"
#include "impurity_model/hubbard1_step.h"
#include "impurity_model/impurity_driver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace devuzu6 {
namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

struct TempDir : engine::testing::TempFolder {
    TempDir() : TempFolder("pass_records_test") {}
};

// One atom with s and p orbitals (nbas 4), the p shell correlated; random
// Hermitian H and positive S per k-point and spin.
PassSettings settings(int nspin, int nkp, int nkp2, int scheme = 3) {
    return dmft_test::sp_atom_settings(nspin, nkp, nkp2, scheme);
}

void band_matrices(int nspin, std::mt19937& rng, std::vector<cplx>& h, std::vector<cplx>& o) {
    const int n = 4 * nspin;
    std::uniform_real_distribution<double> u(-0.5, 0.5);
    h.assign(at(n * n), cplx(0.0));
    o.assign(h.size(), cplx(0.0));
    for (int sp = 0; sp < nspin; ++sp)
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r <= c; ++r) {
                const cplx hv(u(rng), r == c ? 0.0 : u(rng)), ov = r == c ? cplx(1.0) : 0.1 * cplx(u(rng), u(rng));
                const std::size_t x = at(4 * sp + r + n * (4 * sp + c)), y = at(4 * sp + c + n * (4 * sp + r));
                h[x] = hv;
                h[y] = std::conj(hv);
                o[x] = ov;
                o[y] = std::conj(ov);
            }
}

struct Pass {
    PassSettings s;
    PassLayout layout;
    TempDir dir;
    BandRecords slot57;
    ProjectionRecords slot53;
    engine::MemoryBook book;
    PoleTables tables;
    std::vector<PencilPoles> poles;
    std::vector<std::vector<cplx>> hk;
    Pass(int nspin, int nkp, int nkp2, int nmsb)
        : s(settings(nspin, nkp, nkp2)), layout(s), slot57(s, layout, dir.file("s57")), slot53(layout, dir.file("s53")),
          tables(s, layout, nmsb, &book) {}

    // The band step (the weight mesh's records first when it is longer),
    // then the pass at energy index ie.
    void run(int ie, int nmsb) {
        std::mt19937 rng(11u + static_cast<unsigned>(s.nspin));
        std::vector<cplx> h, o;
        if (s.nkp2 > s.nkp)
            for (int k = 1; k <= s.nkp2; ++k) {
                band_matrices(s.nspin, rng, h, o);
                for (auto& x : h) x += 7.0;  // must never be read by the pass
                slot57.put(k, false, h, o);
            }
        std::vector<std::vector<cplx>> ok;
        for (int k = 1; k <= s.nkp; ++k) {
            band_matrices(s.nspin, rng, h, o);
            slot57.put(k, true, h, o);
            hk.push_back(h);
        }
        const KMatrixShape ks{s.nspin, s.norbs, s.nbas, 0};
        const impurity::AtomSlice zero(harmonics::lblock_length(1));
        const AtomTable none = [&](int) -> const impurity::AtomSlice& { return zero; };
        for (int k = 1; k <= s.nkp; ++k) {
            std::vector<cplx> hb, sb;
            slot57.get(k, true, hb, sb);
            poles.push_back(decompose_pencil(ks, build_kpoint_matrices(ks, hb, sb, 0.0, {}, none, none), k, ie));
            VUR_GRFEIG(s, layout, poles.back(), k, ie, nmsb, 0, slot57, tables, slot53);
        }
    }
};

TEST(OlderPassRecords, BandRecordsComeBackAndPoleTablesHoldTheIdentitiesOfABarePass) {
    for (const int nspin : {1, 2})
        for (const auto& [nkp, nkp2] : {std::pair{3, 3}, std::pair{2, 5}}) {
            SCOPED_TRACE(::testing::Message() << "nspin " << nspin << " nkp " << nkp << " nkp2 " << nkp2);
            const int nmsb = 2;
            Pass p(nspin, nkp, nkp2, nmsb);
            const double booked = p.book.current();
            // EIGW, EIGG, BHAM over the energy indices, EBNDW, EBNDG, BNORM.
            EXPECT_NEAR(booked, engine::MemoryBook::megabytes(16.0 * 4 * nspin * (nkp2 + 2 * nkp) * (nmsb + 3)), 1e-15);
            p.run(1, nmsb);
            for (int k = 1; k <= nkp; ++k) {
                std::vector<cplx> hb, sb;
                p.slot57.get(k, true, hb, sb);
                EXPECT_EQ(hb, p.hk[at(k - 1)]);  // the band step's own-list matrices, not the weight mesh's
                for (int n = 1; n <= 4 * nspin; ++n) {
                    const cplx e = p.poles[at(k - 1)].e[at(n - 1)];
                    const LatticePoles& lp = p.tables.lattice;
                    EXPECT_EQ(lp.eigg(n, k, 1), e);
                    EXPECT_EQ(lp.eigg(n, k, 0), cplx(0.0));  // other energy indices untouched
                    // The weight mesh gets the poles only when it is the same list.
                    EXPECT_EQ(lp.eigw(n, k, 1), nkp == nkp2 ? e : cplx(0.0));
                    EXPECT_LT(std::abs(lp.bnorm(n, k) - 1.0), 1e-10) << n;
                    EXPECT_LT(std::abs(p.tables.bham(n, k, 1) - e), 1e-10) << n;
                }
            }
        }
}

TEST(OlderPassRecords, LevelsAndOccupationsFromTheProjectionRecordsEqualTheDirectCalls) {
    for (const int nspin : {1, 2}) {
        SCOPED_TRACE(::testing::Message() << "nspin " << nspin);
        const int nmsb = 2, ie = nmsb + 1;
        Pass p(nspin, 3, 3, nmsb);
        p.run(ie, nmsb);
        EXPECT_EQ(p.tables.lattice.ebndg(1, 2), p.poles[1].e[0]);
        EXPECT_EQ(p.tables.lattice.ebndw(1, 2), p.poles[1].e[0]);  // the static index fills the band energies

        numkernels::LocalMatrixShape shape;
        shape.nlmbg = harmonics::lblock_length(1);
        shape.natd = shape.natom = 1;
        shape.nspd = shape.nspin = nspin;
        shape.atom_sort = {1};
        shape.sort_lmax = {1};
        shape.icorat = {1};
        shape.icorsh = {{0, 1}};
        ProjectionSums sums;
        sums.settings = &p.s;
        sums.layout = &p.layout;
        sums.static_slot = ie;
        sums.wkpt = {0.5, 0.75, 0.75};
        sums.band_energy = [&](int n, int k) { return p.tables.lattice.ebndg(n, k); };
        sums.shell_weight = [&](int n, int k, int, int) { return p.tables.lattice.ebndg(n, k).real() < 0.3 ? 1.0 : 0.0; };
        sums.symmetrise = [](std::span<cplx>, double) {};
        // Through the records, and fed from the pencil directly.
        sums.record = [&](int i, int s, int v, int k, int e) { return p.slot53.get(i, s, v, k, e); };
        std::vector<cplx> eimp(shape.size()), oinv(shape.size());
        VUR_GRFLEV(sums, shape, eimp, oinv);
        sums.record = [&](int i, int s, int v, int k, int e) {
            EXPECT_EQ(e, ie);
            const PencilPoles& pl = p.poles[at(k - 1)];
            const int n = nspin * (i - 1) + s;
            ProjectionRecord r;
            for (int m = -1; m <= 1; ++m) {
                const int row = p.layout.idxbas(1, m, 1, 1, v);
                r.xh.push_back(pl.x[at(row - 1 + pl.m * (n - 1))]);
                r.lh.push_back(pl.l[at(row - 1 + pl.m * (n - 1))]);
            }
            r.xt.assign(3, cplx(0.0));
            r.lt.assign(3, cplx(0.0));
            return r;
        };
        std::vector<cplx> eimp2(shape.size()), oinv2(shape.size());
        VUR_GRFLEV(sums, shape, eimp2, oinv2);
        // The occupation matrix's static term at the same index, through the
        // records and fed directly.
        const dmftmesh::FrequencyMeshes mesh = devuzu6::testing::hubfile_mesh(nmsb, 64);
        GreenWeights w(p.tables.lattice);
        for (int k = 1; k <= 3; ++k)
            for (int n = 1; n <= 4 * nspin; ++n) {
                w.wgrf0(n, k) = cplx(0.1 * n, -0.05 * k);
                w.wocc0(n, k) = 0.3 * k;
            }
        const LocalGreenInput lg{&sums, &w, &mesh, 0.01, nmsb, {}};
        std::vector<cplx> green2(shape.size()), dhub2(shape.size());
        VUR_SIGUPD(lg, shape, ie, green2, dhub2);
        sums.record = [&](int i, int s, int v, int k, int e) { return p.slot53.get(i, s, v, k, e); };
        std::vector<cplx> green(shape.size()), dhub(shape.size());
        VUR_SIGUPD(lg, shape, ie, green, dhub);
        double dnorm = 0.0;
        for (std::size_t x = 0; x < dhub.size(); ++x) {
            EXPECT_EQ(dhub[x], dhub2[x]) << x;
            dnorm += std::abs(dhub[x]);
        }
        EXPECT_GT(dnorm, 0.1);
        double norm = 0.0;
        for (std::size_t x = 0; x < eimp.size(); ++x) {
            EXPECT_EQ(eimp[x], eimp2[x]) << x;
            EXPECT_EQ(oinv[x], oinv2[x]) << x;
            norm += std::abs(oinv[x]);
        }
        EXPECT_GT(norm, 1.0);  // the shell was filled
    }
}

TEST(OlderPassRecords, WeightMeshPointsOfTheirOwnListGetTheirOwnPoles) {
    // Two G-mesh and five weight-mesh points: each weight-mesh point's
    // record is decomposed and stored; the sum of its poles per spin is
    // tr(S^-1 H) of that point's band matrices.
    const int nmsb = 1, ie = 1;
    for (const int nspin : {1, 2}) {
        SCOPED_TRACE(::testing::Message() << "nspin " << nspin);
        Pass p(nspin, 2, 5, nmsb);
        p.run(ie, nmsb);
        const KMatrixShape ks{nspin, 1, 4, 0};
        const impurity::AtomSlice zero(harmonics::lblock_length(1));
        const AtomTable none = [&](int) -> const impurity::AtomSlice& { return zero; };
        for (int k = 1; k <= 5; ++k) {
            std::vector<cplx> hb, sb;
            p.slot57.get(k, false, hb, sb);
            store_weight_mesh_poles(p.s, decompose_pencil(ks, build_kpoint_matrices(ks, hb, sb, 0.0, {}, none, none), k, ie),
                                    k, ie, nmsb, p.tables);
            const int n = 4 * nspin;
            std::vector<int> piv(at(n));
            int info = 0;
            numlib::LIB_CFINV(n, sb, n, piv, info);
            ASSERT_EQ(info, 0);
            for (int sp = 1; sp <= nspin; ++sp) {
                cplx trace = 0.0, sum = 0.0;
                for (int r = 4 * (sp - 1); r < 4 * sp; ++r)
                    for (int c = 0; c < n; ++c) trace += sb[at(r + n * c)] * hb[at(c + n * r)];
                for (int i = 1; i <= 4; ++i) sum += p.tables.lattice.eigw(nspin * (i - 1) + sp, k, ie);
                EXPECT_LT(std::abs(sum - trace), 1e-10) << k << " " << sp;
                EXPECT_EQ(p.tables.lattice.eigw(sp, k, 0), cplx(0.0));
            }
        }
    }
}

TEST(OlderPassRecords, RationalSchemeFillsEveryEnergyIndexAndTheTablesGiveTheirMemoryBack) {
    engine::MemoryBook book;
    {
        PassSettings s = settings(2, 1, 1, 4);
        const PassLayout layout(s);
        ASSERT_EQ(layout.nextra(), 0);  // no poles asked for
        TempDir dir;
        BandRecords slot57(s, layout, dir.file("s57"));
        ProjectionRecords slot53(layout, dir.file("s53"));
        PoleTables tables(s, layout, 3, &book);
        EXPECT_GT(book.current(), 0.0);
        std::mt19937 rng(5u);
        std::vector<cplx> h, o;
        band_matrices(2, rng, h, o);
        slot57.put(1, true, h, o);
        const KMatrixShape ks{2, 1, 4, 0};
        const impurity::AtomSlice zero(harmonics::lblock_length(1));
        const AtomTable none = [&](int) -> const impurity::AtomSlice& { return zero; };
        const PencilPoles pl = decompose_pencil(ks, build_kpoint_matrices(ks, h, o, 0.0, {}, none, none), 1, 0);
        VUR_GRFEIG(s, layout, pl, 1, 0, 3, 0, slot57, tables, slot53);
        for (int j = 0; j <= 4; ++j)
            for (int n = 1; n <= 8; ++n) {
                EXPECT_EQ(tables.lattice.eigg(n, 1, j), pl.e[at(n - 1)]) << j;
                EXPECT_EQ(tables.lattice.eigw(n, 1, j), pl.e[at(n - 1)]) << j;
                EXPECT_EQ(tables.bham(n, 1, j), tables.bham(n, 1, 0)) << j;
            }
        engine::testing::CapturedOutput out;
        // An LMTO method without the k-point's tail expansion.
        EXPECT_THROW(VUR_GRFEIG(s, layout, pl, 1, 0, 3, 1, slot57, tables, slot53), engine::RunStop);
        EXPECT_NE(out.str().find("needs the tail expansion of k-point 1"), std::string::npos);
    }
    EXPECT_NEAR(book.current(), 0.0, 1e-15);
}

// Two atoms with s and p orbitals on two tail energies; the second tail
// lacks the p orbitals of atom 2, so the tail functions of the correlated p
// shell of atom 1 are expanded in a different set of basis orbitals on each
// tail.
PassSettings two_tail_atoms(int nspin, int norbs) {
    PassSettings s = settings(nspin, 1, 1);
    s.norbs = norbs;
    s.natom = 2;
    s.nkap = 2;
    s.nbas = 13;
    s.atom_sort = {1, 2};
    s.sort_lmaxb = {1, 1};
    s.sort_lmaxt = {1, 1};
    s.basis_channel = [](int l, int atom, int tail) { return l <= 1 && !(tail == 2 && atom == 2 && l == 1); };
    s.correlated_atom = {1, 0};
    s.correlated_shell = [](int l, int atom) { return atom == 1 && l == 1; };
    return s;
}

TEST(OlderPassRecords, TailProjectionsOfTheLmtoMethodsSumOverThePolesToTheInverseOverlap) {
    // Whatever the k-matrix, the poles of the pencil (K, O) are complete:
    // sum_n X_n L_n^T = O^-1 and sum_n X_n E_n L_n^T = O^-1 K O^-1.  The
    // records' head parts must therefore sum to O^-1 at the correlated rows
    // and their tail parts to Omega O^-1 Omega^H (and Omega O^-1 K O^-1
    // Omega^H with the poles' energies) over the basis of each tail energy,
    // for a k-matrix with a complex self-energy (not Hermitian).  Tight
    // binding writes no tails.
    struct Case {
        int nspin, norbs;
    };
    for (const Case c : {Case{1, 1}, Case{2, 1}, Case{2, 2}}) {
        SCOPED_TRACE(::testing::Message() << "nspin " << c.nspin << " norbs " << c.norbs);
        const PassSettings s = two_tail_atoms(c.nspin, c.norbs);
        const PassLayout layout(s);
        ASSERT_EQ(layout.norb(), 6);
        const int m = layout.order(), nb = s.nbas;
        TempDir dir;
        BandRecords slot57(s, layout, dir.file("s57"));
        ProjectionRecords slot53(layout, dir.file("s53"));
        engine::MemoryBook book;
        PoleTables tables(s, layout, 2, &book);
        std::mt19937 rng(29u + static_cast<unsigned>(c.nspin + c.norbs));
        std::uniform_real_distribution<double> u(-0.5, 0.5);
        // K not Hermitian, O Hermitian and positive; spin blocks coupled only
        // with spin-orbit coupling.
        KPointMatrices km{std::vector<cplx>(at(m * m)), std::vector<cplx>(at(m * m))};
        for (int col = 0; col < m; ++col)
            for (int row = 0; row <= col; ++row) {
                if (c.norbs == 1 && row / nb != col / nb) continue;
                km.k[at(row + m * col)] = cplx(u(rng), u(rng));
                km.k[at(col + m * row)] = cplx(u(rng), u(rng));
                const cplx ov = row == col ? cplx(1.0) : 0.15 * cplx(u(rng), u(rng));
                km.o[at(row + m * col)] = ov;
                km.o[at(col + m * row)] = std::conj(ov);
            }
        std::vector<cplx> hb(at(m * m)), sb = km.o;
        for (auto& x : hb) x = cplx(u(rng), 0.0);
        slot57.put(1, true, hb, sb);
        // Omega(L, atom, L', atom', tail): the correlated orbital's tail row.
        std::vector<cplx> omega(4 * 2 * 4 * 2 * 2);
        for (auto& x : omega) x = cplx(u(rng), u(rng));
        const TailExpansion tails = [&](int L, int atom, int Lp, int ap, int tail) {
            EXPECT_EQ(atom, 1);
            return omega[at((L - 1) + 4 * ((atom - 1) + 2 * ((Lp - 1) + 4 * ((ap - 1) + 2 * (tail - 1)))))];
        };
        const KMatrixShape ks{s.nspin, s.norbs, s.nbas, 0};
        const PencilPoles pl = decompose_pencil(ks, km, 1, 1);

        // The references from O and K alone.
        std::vector<cplx> oinv = km.o;
        std::vector<int> ipiv(at(m));
        int info = 0;
        numlib::LIB_CFINV(m, oinv, m, ipiv, info);
        ASSERT_EQ(info, 0);
        std::vector<cplx> oko(at(m * m)), ko(at(m * m));
        for (int j = 0; j < m; ++j)
            for (int i = 0; i < m; ++i)
                for (int p = 0; p < m; ++p) ko[at(i + m * j)] += km.k[at(i + m * p)] * oinv[at(p + m * j)];
        for (int j = 0; j < m; ++j)
            for (int i = 0; i < m; ++i)
                for (int p = 0; p < m; ++p) oko[at(i + m * j)] += oinv[at(i + m * p)] * ko[at(p + m * j)];
        // The correlated orbitals q in record order (tail, m) and their rows.
        struct Orbital {
            int tail, mm;
        };
        std::vector<Orbital> q;
        for (int t = 1; t <= 2; ++t)
            for (int mm = -1; mm <= 1; ++mm) q.push_back({t, mm});
        // Omega^H as columns over the rows of spin v: the tail row of q.
        auto tail_row = [&](const Orbital& o, int v) {
            std::vector<cplx> w(at(m));
            for (int ap = 1; ap <= 2; ++ap)
                for (int lp = 0; lp <= 1; ++lp) {
                    if (!s.basis_channel(lp, ap, o.tail)) continue;
                    for (int mp = -lp; mp <= lp; ++mp)
                        w[at(layout.idxbas(lp, mp, ap, o.tail, v) - 1)] = tails(3 + o.mm, 1, lp * lp + lp + mp + 1, ap, o.tail);
                }
            return w;
        };
        auto sandwich = [&](const std::vector<cplx>& a, const std::vector<cplx>& mat, const std::vector<cplx>& b) {
            cplx sum = 0.0;
            for (int j = 0; j < m; ++j)
                for (int i = 0; i < m; ++i) sum += a[at(i)] * mat[at(i + m * j)] * std::conj(b[at(j)]);
            return sum;
        };

        for (const int method : {1, 0}) {
            VUR_GRFEIG(s, layout, pl, 1, 1, 2, method, slot57, tables, slot53, tails);
            for (int v = 1; v <= s.nspin; ++v) {
                std::vector<cplx> head(36), tail(36), moment(36), mixed(36);
                double largest_tail = 0.0;
                for (int sp = 1; sp <= s.nspin; ++sp) {
                    if (s.norbs == 1 && sp != v) continue;
                    for (int i = 1; i <= nb; ++i) {
                        const ProjectionRecord r = slot53.get(i, sp, v, 1, 1);
                        const cplx e = pl.e[at(s.nspin * (i - 1) + sp - 1)];
                        for (int a = 0; a < 6; ++a) {
                            largest_tail = std::max({largest_tail, std::abs(r.xt[at(a)]), std::abs(r.lt[at(a)])});
                            for (int b = 0; b < 6; ++b) {
                                head[at(a + 6 * b)] += r.xh[at(a)] * r.lh[at(b)];
                                tail[at(a + 6 * b)] += r.xt[at(a)] * r.lt[at(b)];
                                moment[at(a + 6 * b)] += r.xt[at(a)] * e * r.lt[at(b)];
                                mixed[at(a + 6 * b)] += r.xh[at(a)] * r.lt[at(b)];
                            }
                        }
                    }
                }
                for (int a = 0; a < 6; ++a)
                    for (int b = 0; b < 6; ++b) {
                        const int ra = layout.idxbas(1, q[at(a)].mm, 1, q[at(a)].tail, v);
                        const int rb = layout.idxbas(1, q[at(b)].mm, 1, q[at(b)].tail, v);
                        EXPECT_LT(std::abs(head[at(a + 6 * b)] - oinv[at(ra - 1 + m * (rb - 1))]), 1e-10) << a << b;
                        if (method == 0) continue;
                        const std::vector<cplx> wa = tail_row(q[at(a)], v), wb = tail_row(q[at(b)], v);
                        std::vector<cplx> ea(at(m));
                        ea[at(ra - 1)] = 1.0;
                        EXPECT_LT(std::abs(tail[at(a + 6 * b)] - sandwich(wa, oinv, wb)), 1e-10) << method << a << b;
                        EXPECT_LT(std::abs(moment[at(a + 6 * b)] - sandwich(wa, oko, wb)), 1e-10) << method << a << b;
                        EXPECT_LT(std::abs(mixed[at(a + 6 * b)] - sandwich(ea, oinv, wb)), 1e-10) << method << a << b;
                    }
                if (method == 0) EXPECT_EQ(largest_tail, 0.0) << v;
                else EXPECT_GT(largest_tail, 0.05) << v;
            }
        }
    }
}

// Atoms 1 (d, correlated), 2 (not correlated) and 3 (s, correlated).
PassSettings three_atoms() {
    PassSettings s = settings(2, 1, 1);
    s.natom = 3;
    s.nbas = 14;
    s.atom_sort = {1, 2, 3};
    s.sort_lmaxb = {2, 1, 0};
    s.basis_channel = [](int l, int atom, int) { return l <= 3 - atom || (atom == 2 && l <= 1); };
    s.sort_lmaxt = {2, 1, 0};
    s.correlated_atom = {1, 0, 1};
    s.correlated_shell = [](int l, int atom) { return atom != 2 && l == (atom == 1 ? 2 : 0); };
    return s;
}

impurity::AtomSlice marked(int nl, double mark) {
    impurity::AtomSlice x(nl);
    for (int sp = 1; sp <= 2; ++sp)
        for (int e = 0; e < nl; ++e) x(e, sp, 1) = cplx(mark + e, 100.0 * sp);
    return x;
}

TEST(OlderSigmaRecords, SectionsOfEveryIndexAndCorrelatedAtomComeBackApart) {
    const PassSettings s = three_atoms();
    const PassLayout layout(s);
    ASSERT_EQ(layout.ncorr(), 2);
    TempDir dir;
    SigmaRecords rec(s, layout, 3, dir.file("s54"));
    EXPECT_EQ(rec.slice_length(1), 35);
    EXPECT_EQ(rec.slice_length(3), 1);
    // Written in an order that is not the record order, every section.
    for (int section : {2, 0, 1})
        for (int atom : {3, 1})
            for (int ie = 3; ie >= 0; --ie)
                rec.put(ie, atom, section, marked(rec.slice_length(atom), 1000.0 * ie + 100.0 * atom + 10.0 * section));
    for (int ie = 0; ie <= 3; ++ie)
        for (int atom : {1, 3})
            for (int section = 0; section < 3; ++section) {
                const auto x = rec.get(ie, atom, section);
                const auto want = marked(rec.slice_length(atom), 1000.0 * ie + 100.0 * atom + 10.0 * section);
                ASSERT_EQ(x.nlm(), want.nlm());
                for (int sp = 1; sp <= 2; ++sp)
                    for (int e = 0; e < x.nlm(); ++e) EXPECT_EQ(x(e, sp, 1), want(e, sp, 1)) << ie << atom << section;
            }
    struct Bad {
        const char* what;
        std::function<void()> call;
    };
    const std::vector<Bad> bad = {
        {"uncorrelated atom", [&] { (void)rec.get(0, 2, 0); }},
        {"atom out of range", [&] { (void)rec.get(0, 4, 0); }},
        {"never written", [&] { (void)rec.get(4, 1, 0); }},
        {"section out of range", [&] { rec.put(0, 1, 3, marked(35, 0.0)); }},
        {"slice too short", [&] { rec.put(0, 1, 0, marked(1, 0.0)); }},
    };
    for (const Bad& b : bad) {
        engine::testing::CapturedOutput out;
        EXPECT_THROW(b.call(), engine::RunStop) << b.what;
    }
}

TEST(OlderSigmaRecords, ImpurityStepThroughTheRecordsStoresTheHubbardOneSelfEnergy) {
    // The half-filled s shell of atom 3 (two spins, eimp = mu, u(ns-n)):
    // the Hubbard-I step gives U/2 + U^2/(4 i w_n) aligned to its last
    // point; through the window the records of every index get it, the
    // hybridisation sections and atom 1 keep theirs, and the memory of the
    // window is given back.
    constexpr double kMu = 0.1, kT = 0.01, kU = 0.8;
    const int nmsb = 6;
    const PassSettings s = three_atoms();
    const PassLayout layout(s);
    TempDir dir;
    SigmaRecords rec(s, layout, 2, dir.file("s54"));
    for (int ie = 0; ie <= nmsb; ++ie)
        for (int atom : {1, 3}) {
            rec.put(ie, atom, 0, impurity::AtomSlice(rec.slice_length(atom)));
            rec.put(ie, atom, 1, marked(rec.slice_length(atom), 7.0 * ie + atom));
        }
    const int nlm = 1;
    ImpurityAtomTables tables;
    for (AtomSlice* x : {&tables.dhub, &tables.vdbc, &tables.eimp, &tables.eloc, &tables.oinv, &tables.bmas, &tables.sinf,
                         &tables.sig0, &tables.dinf})
        *x = AtomSlice(nlm);
    for (auto* v : {&tables.p1, &tables.p2, &tables.p3, &tables.p4}) v->assign(1, AtomSlice(nlm));
    for (int sp = 1; sp <= 2; ++sp) {
        tables.dhub(0, sp, 1) = 0.5;
        tables.eimp(0, sp, 1) = kMu;
        tables.oinv(0, sp, 1) = 1.0;
    }
    ImpurityModelInput in;
    in.scheme = 3;
    in.nspin = 2;
    in.run.efermi = kMu;
    in.run.nmsb = nmsb;
    in.run.temp = kT;
    in.run.nspin = 2;
    for (int n = 0; n <= nmsb; ++n) {
        in.run.omsb.push_back((2 * n + 1) * M_PI * kT);
        in.run.wmsb.push_back(1.0);
    }
    in.tables = [&](int atom) -> ImpurityAtomTables& {
        EXPECT_EQ(atom, 3);
        return tables;
    };
    ImpurityModelShell sh;
    sh.atom = 3;
    sh.l = 0;
    sh.solver = 21;
    sh.crdsys = kCrdSpherical;
    sh.settings.kstates = {{1, 1}};
    sh.settings.dcount = 21;
    sh.settings.npol = 1;
    zivazo::hub::Frame f;
    sh.frame = impurity::build_frame(0, f, nlm, 2, 1);
    sh.uorb.assign(1, kU);
    sh.uavg = kU;
    std::vector<std::string> info;
    in.solvers.hubbard1 = [&](int l, impurity::ShellProblem& p) { return IMP_IMPHUB1(21, l, p, sh.settings, in.run, info); };
    engine::MemoryBook book;
    {
        SigmaWindow window(rec, s, nmsb, &book);
        EXPECT_GT(book.current(), 0.0);
        in.record = [&](int i, int atom, int which) -> AtomSlice& { return window.slice(i, atom, which); };
        engine::testing::CapturedOutput quiet;
        const auto r = engine::testing::run_until_stop([&] { VUR_IMPMOD(in, {sh}); });
        ASSERT_FALSE(r.stopped) << r.message;
        window.store();
    }
    EXPECT_NEAR(book.current(), 0.0, 1e-15);
    const cplx last = kU * kU / 4.0 / cplx(0.0, in.run.omsb[at(nmsb)]);
    for (int ie = 0; ie <= nmsb; ++ie) {
        const auto sigma = rec.get(ie, 3, 0), hyb = rec.get(ie, 3, 1), other = rec.get(ie, 1, 1);
        const auto hyb_want = marked(1, 7.0 * ie + 3), other_want = marked(35, 7.0 * ie + 1);
        for (int sp = 1; sp <= 2; ++sp) {
            const cplx want = kU / 2 + kU * kU / 4.0 / cplx(0.0, in.run.omsb[at(ie)]) - last;
            EXPECT_LT(std::abs(sigma(0, sp, 1) - want), 1e-12) << sp << " " << ie;
            EXPECT_EQ(hyb(0, sp, 1), hyb_want(0, sp, 1));
            for (int e = 0; e < 35; ++e) EXPECT_EQ(other(e, sp, 1), other_want(e, sp, 1));
        }
        EXPECT_EQ(rec.get(ie, 1, 0)(4, 1, 1), cplx(0.0));  // atom 1's self-energy untouched
    }
}

}  // namespace
}  // namespace devuzu6
