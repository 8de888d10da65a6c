/*
 * Tests the tetrahedron weights of one q and one frequency against sums they must reproduce, and
 * lists what they give. DELTET first adds the records over the star classes of each k-point and
 * compares them with the point weights and the weights at the Fermi level. It then collects
 * band-pair layers that give the susceptibility by two routes side by side, and last adds up the
 * imaginary and transport parts. A failed comparison sets a flag and writes a line, and the
 * listings still follow. The weights themselves are read and not changed.
 */
#include "chi_tb/chi_checks.h"

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"

#include <cmath>
#include <string>

namespace devuzu6 {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

std::string e14(double v) { return " " + kernels::format_E(v, 14, 7); }

}  // namespace

ChiCheckResult DELTET(const ChiCheckInput& in, const ChiWeights& w) {
    const ChiBands& pass = *in.bands;
    const kmesh::QTables& t = *in.q;
    const ChiWindow& win = in.window;
    const int nspin = win.nspin, N = win.N(), nk = w.nk;
    const tetrahedra::BandWeights& bw = *in.at_fermi_level;
    ChiCheckResult out;
    // The tolerance is absolute, so it suits weights of order one or less; a difference of exactly
    // 1e-7 or more counts as a failure.
    auto differs = [](double a, double b) { return std::fabs(a - b) >= 1e-7; };

    // Sum rules per spin.
    std::array<double, 2> TEST{}, TOSK{}, DOSK{}, TOSQ{}, DOSQ{};
    for (int s = 1; s <= nspin; ++s)
        for (int ik = 1; ik <= nk; ++ik) {
            double A1 = 0.0, A2 = 0.0;
            // Window states are numbered from 1, hence N + 1 entries with entry 0 unused. The sums
            // start afresh for each spin and k-point, because each comparison below is made per
            // point.
            std::vector<double> A3(at(N + 1)), A4(A3.size()), A5(A3.size()), A6(A3.size());
            for (int j = 1; j <= w.nstar; ++j) {
                const ChiWeightRecord& r = w.at(ik, j);
                // A negative kstar marks a class whose point is already covered by another class.
                // Its weights have to vanish, since the layers below and the band sums of INTCHI
                // leave such classes out.
                const bool dup = t.kstar(j, ik) < 0;
                // r.w carries no spin, so TEST comes out the same for both spins.
                TEST[at(s - 1)] += r.w;
                A1 += r.w;
                if (dup) A2 += r.w;
                for (int b = win.nfirst; b <= win.nlast; ++b) {
                    const int n = win.index(b, s);
                    // Columns 1 and 3 of WB belong to the state at k and columns 2 and 4 to the
                    // state at k+q. The k columns are compared with reference weights further
                    // down, while the k+q columns are just summed and printed.
                    A3[at(n)] += r.WB(n, 1);
                    A5[at(n)] += r.WB(n, 3);
                    if (dup) {
                        A4[at(n)] += r.WB(n, 1);
                        A6[at(n)] += r.WB(n, 3);
                    }
                    TOSK[at(s - 1)] += r.WB(n, 1) / nspin;
                    TOSQ[at(s - 1)] += r.WB(n, 2) / nspin;
                    DOSK[at(s - 1)] += r.WB(n, 3) / nspin;
                    DOSQ[at(s - 1)] += r.WB(n, 4) / nspin;
                }
            }
            // Flags are set and not cleared again here, so one bad point among many is enough to
            // leave its flag raised at the end.
            if (differs(A1, in.point_weights[at(ik - 1)])) out.flags[0] = true;
            if (differs(A2, 0.0)) out.flags[1] = true;
            for (int b = win.nfirst; b <= win.nlast; ++b) {
                // n counts from the first window band, whereas m counts from band 1 because the
                // reference weights cover the lower bands too. For nspin = 2, band 3 and spin 1
                // give m = 2 * 2 + 1 = 5.
                const int n = win.index(b, s), m = (b - 1) * nspin + s;
                if (differs(A3[at(n)], bw.tos(m, ik))) out.flags[2] = true;
                if (differs(A4[at(n)], 0.0)) out.flags[3] = true;
                if (differs(A5[at(n)], bw.dos(m, ik))) out.flags[4] = true;
                if (differs(A6[at(n)], 0.0)) out.flags[5] = true;
            }
        }
    for (int f = 0; f < 6; ++f)
        if (out.flags[at(f)]) engine::write_line("<DELTET>: IERR" + std::to_string(f + 1) + ".NE.0");

    if (nspin == 2 && win.norbs == 1) {
        const char* name[2] = {" UP-states: ", " DN-states: "};
        for (int s = 0; s < 2; ++s) {
            engine::write_line(std::string(name[s]) + "TEST,TOSK,DOSK==" + e14(TEST[at(s)]) + e14(TOSK[at(s)]) + e14(DOSK[at(s)]));
            engine::write_line(std::string(name[s]) + "TEST,TOSQ,DOSQ==" + e14(TEST[at(s)]) + e14(TOSQ[at(s)]) + e14(DOSQ[at(s)]));
        }
    }
    // The formula serves both spin counts: nspin = 1 gives 0.5 * (x0 + x0) = x0, and nspin = 2
    // gives x0 + x1.
    auto al = [nspin](const std::array<double, 2>& x) { return nspin * 0.5 * (x[0] + x[at(nspin - 1)]); };
    engine::write_line(" AL-states: TEST,TOSK,DOSK==" + e14(al(TEST)) + e14(al(TOSK)) + e14(al(DOSK)));
    engine::write_line(" AL-states: TEST,TOSQ,DOSQ==" + e14(al(TEST)) + e14(al(TOSQ)) + e14(al(DOSQ)));

    // Band-pair layers over the classes that own their points.
    const int NN = N * N;
    std::vector<double> L(at(8 * NN));
    // The state at k runs fastest, then the state at k+q, then the layer. With N = 2, layer 3 of
    // the pair (2, 1) sits at 1 + 0 + 4 * 2 = 9.
    auto lay = [&](int k, int n, int np) -> double& { return L[at((n - 1) + N * (np - 1) + NN * (k - 1))]; };
    const double d2 = in.broad * in.broad;
    for (int j = 1; j <= w.nstar; ++j)
        for (int ik = 1; ik <= nk; ++ik) {
            if (t.kstar(j, ik) < 0) continue;
            // The first operation of the class represents it, and kq is the mesh point that k+q
            // falls on under that operation. INTCHI picks its point in the same way.
            const int kq = t.ikq(ik, t.ISTAR[at(j - 1)].front());
            const ChiWeightRecord& r = w.at(ik, j);
            for (int s = 1; s <= nspin; ++s)
                for (int b = win.nfirst; b <= win.nlast; ++b)
                    for (int sp = 1; sp <= nspin; ++sp)
                        for (int bp = win.nfirst; bp <= win.nlast; ++bp) {
                            const int n = win.index(b, s), np = win.index(bp, sp);
                            for (int k = 1; k <= 6; ++k) lay(k, n, np) += r.X6(n, np, k);
                            // The energy rows count from band 1, as m does above, and not from the
                            // window.
                            const double d = pass.energy((b - 1) * nspin + s, ik, MESH_MAIN) -
                                             pass.energy((bp - 1) * nspin + sp, kq, MESH_MAIN);
                            // Layers 7 and 8 weigh d / (d * d + d2) with the occupations at k and
                            // at k+q. The broadening keeps the term finite for degenerate pairs: d
                            // = 0 contributes 0 as long as broad is not zero.
                            lay(7, n, np) += r.WB(n, 1) * d / (d * d + d2);
                            lay(8, n, np) += r.WB(np, 2) * d / (d * d + d2);
                        }
        }
    const char* title[2][2] = {{"UP-UP", "DN-UP"}, {"UP-DN", "DN-DN"}};
    for (int s = 1; s <= nspin; ++s)
        for (int sp = 1; sp <= nspin; ++sp) {
            engine::write_line(std::string(" Susceptibility calculation, states ") + title[s - 1][sp - 1] + ":");
            engine::write_line(" ibnd  ibnd1    chi(V)         chi(F)         chi1(d)        chi2(d)");
            double sv = 0.0, sf = 0.0, s1 = 0.0, s2 = 0.0;
            for (int p = 1; p <= win.nwin(); ++p)
                for (int pp = 1; pp <= win.nwin(); ++pp) {
                    const int n = (p - 1) * nspin + s, np = (pp - 1) * nspin + sp;
                    // Odd layers carry the filled state at k and even layers the one at k+q, so
                    // each difference is an occupation difference over an energy difference. c1
                    // takes it from the stored weights and c2 from layers 7 and 8; DIFF below
                    // shows how far the two routes part.
                    const double cv = lay(1, n, np) - lay(2, n, np), cf = lay(3, n, np) - lay(4, n, np);
                    const double c1 = lay(5, n, np) - lay(6, n, np), c2 = lay(7, n, np) - lay(8, n, np);
                    sv += cv;
                    sf += cf;
                    s1 += c1;
                    s2 += c2;
                    engine::write_line("  " + kernels::format_I(p, 2) + "    " + kernels::format_I(pp, 2) + e14(cv) + e14(cf) +
                                       e14(c1) + e14(c2));
                }
            engine::write_line(" Sum over band index and TOS,DOS numbers ::");
            engine::write_line(" CHIT,CHID,CHIS==" + e14(sv) + e14(sf) + e14(sv + sf));
            engine::write_line(" CHIF,CHIW,DIFF==" + e14(s1) + e14(s2) + e14(s1 - s2));
        }

    // Imaginary and transport parts over every record.
    for (const ChiWeightRecord& r : w.records)
        for (int n = 1; n <= N; ++n)
            for (int np = 1; np <= N; ++np) {
                // There is no kstar test here, so the records of the duplicate classes are added
                // as well.
                out.S1 += r.X4(n, np, 1);
                out.S2 += r.X4(n, np, 2);
                out.S3 += r.X4(n, np, 3);
                out.S4 += r.X4(n, np, 4);
            }
    // The factor turns Ry into meV: 0.01 Ry prints as 136.058 meV.
    const double w_mev = in.omega * 13605.8;
    engine::write_line(" Imaginary susceptibility Im[chi(q,w)] -->");
    engine::write_line(" Frequency       = " + e14(w_mev) + " meV");
    engine::write_line(" Im[chi(q,w)]    = " + e14(out.S1));
    // S3 is the part already divided by the frequency. Multiplied back by omega it stands next to
    // S1 as a cross-check; S4 and S2 are paired in the same way below.
    engine::write_line(" Im[chi(q,w)]/w*w= " + e14(out.S3 * in.omega));
    engine::write_line(" Im[chi(q,w)]/w  = " + e14(out.S3));
    engine::write_line(" Transport susceptibility Im[chi(q,w)]<v2> ");
    engine::write_line(" Frequency       = " + e14(w_mev) + " meV");
    engine::write_line(" Tr[chi(q,w)]    = " + e14(out.S2));
    engine::write_line(" Tr[chi(q,w)]/w*w= " + e14(out.S4 * in.omega));
    engine::write_line(" Tr[chi(q,w)]/w  = " + e14(out.S4));
    return out;
}

}  // namespace devuzu6
