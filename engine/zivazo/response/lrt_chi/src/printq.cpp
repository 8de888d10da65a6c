/*
 * Checks a file of integration weights against the run and the ground state, then prints the
 * susceptibilities summed from it. PRINTQ compares the header and the table sizes first and stops
 * on a mismatch. It then goes over the (iq, ip) records several times: for band sums, for the
 * band-pair table set against a direct Lorentzian sum, and for the imaginary parts. The passes
 * share one buffer r, which holds the record read last. Sums that disagree are reported in a line
 * of output and do not stop the run.
 */
#include "lrt_chi/printq.h"

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"

#include <array>
#include <cmath>

namespace lrt_chi {
namespace {

std::size_t at(std::int64_t i) { return static_cast<std::size_t>(i); }
std::string f14(double v) { return " " + kernels::format_F(v, 14, 7); }

void check_header(const WgtHeader& f, const WgtHeader& r, double omega) {
    if (f.ndiv != r.ndiv) engine::TERMINATE("<CHI_PRINTQ> # of divisions mismatches");
    if (f.npts != r.npts) engine::TERMINATE("<CHI_PRINTQ> # of points mismatches");
    if (f.filled != r.filled) engine::TERMINATE("<CHI_PRINTQ> # of filled bands mismatches");
    if (f.empty != r.empty) engine::TERMINATE("<CHI_PRINTQ> # of empty bands mismatches");
    if (f.bands != r.bands) engine::TERMINATE("<CHI_PRINTQ> # of total bands mismatches");
    if (f.h_bands != r.h_bands) engine::TERMINATE("<CHI_PRINTQ> # of H bands mismatches");
    if (f.nspin != r.nspin) engine::TERMINATE("<CHI_PRINTQ> # of spins mismatches");
    if (f.spin_orbit != r.spin_orbit) engine::TERMINATE("<CHI_PRINTQ> SO-coupling mismatches");
    // Written as a negated "less than" so that a NaN on either side also stops; a plain >= test
    // would let it through.
    if (!(std::fabs(r.broad - f.broad) < 1e-10)) engine::TERMINATE("<CHI_PRINTQ>:: Poles mismatch");
    if (!(std::fabs(omega - f.w) < 1e-10)) engine::TERMINATE("<CHI_PRINTQ>:: Frequencies mismatch");
}

}  // namespace

void PRINTQ(const PrintqInput& in, double omega) {
    const WgtFileReader file(in.wgtfile);
    const WgtHeader& h = file.header();
    check_header(h, in.run, omega);
    // The window runs from band h.empty to band h.filled, both included: empty = 9 and filled = 12
    // give nb = 4, and n = 8 with two spins. Band and spin share one index j = s + (b - 1) * ns,
    // spin running fastest.
    const int ns = h.nspin, nb = h.filled - h.empty + 1, n = ns * nb, npts = h.npts, nq = in.nq;
    if (nb < 1 || ns < 1 || ns > 2)
        engine::stop_in("PRINTQ", {"The weight file " + in.wgtfile.string() + " has no band window."});
    const WeightRecordLayout L(n, in.lwave);
    // Record units are 4 bytes and reals 8, so 100 reals need at least 200 units. The product is
    // taken in 64 bits.
    if (static_cast<std::int64_t>(h.record_units) * 4 < L.reals * 8)
        engine::stop_in("PRINTQ", {"The records of the weight file " + in.wgtfile.string() + " are shorter than " +
                                       std::to_string(L.reals) + " values."});
    const std::size_t pairs = at(nq) * at(npts);
    if (in.flag.size() < pairs || in.kq.size() < pairs || in.kpoint_weight.size() < at(npts) || !in.ground)
        engine::stop_in("PRINTQ", {"The k-point tables do not cover the weight file " + in.wgtfile.string() + "."});
    std::vector<double> r(at(L.reals));
    // Fills r and returns the position of the pair in the k-point tables. The orders differ: ip
    // runs fastest in the file, iq in the tables. With nq = 3 and npts = 10, the pair iq = 2, ip =
    // 4 is record 15 and table entry 10. The pair (1, 1) is record 2.
    auto record = [&](int iq, int ip) {
        file.read(static_cast<std::int64_t>(iq - 1) * npts + ip + 1, r);
        return at((iq - 1) + static_cast<std::int64_t>(nq) * (ip - 1));
    };
    // Turns a window band and spin into the state number over the whole band range. With empty = 9
    // and ns = 2, band 1 of spin 1 is state 17, behind the 16 states of the eight lower bands.
    auto state = [&](int b, int s) { return (h.empty + b - 2) * ns + s; };

    // Pass 1: the band table against the ground-state band integration.
    std::array<bool, 6> ierr{};
    std::array<std::array<double, 5>, 2> T{};  // TEST, TOSK, DOSK, TOSQ, DOSQ
    for (int s = 1; s <= ns; ++s)
        for (int ip = 1; ip <= npts; ++ip) {
            double total1 = 0.0, total2 = 0.0;
            std::vector<double> tos(at(nb)), dos(at(nb)), skt(at(nb)), skd(at(nb));
            for (int iq = 1; iq <= nq; ++iq) {
                // The call to record must come first in this loop, as the lines below read r. A
                // negative flag marks a pair that the second pass leaves out.
                const bool skipped = in.flag[record(iq, ip)] < 0;
                T[at(s - 1)][0] += r[0];
                total1 += r[0];
                if (skipped) total2 += r[0];
                for (int b = 1; b <= nb; ++b) {
                    const int j = s + (b - 1) * ns;
                    tos[at(b - 1)] += r[at(L.b(j, 1))];
                    dos[at(b - 1)] += r[at(L.b(j, 3))];
                    // Sums over the left-out pairs alone; they should vanish, otherwise the second
                    // pass would lose weight by skipping them.
                    if (skipped) {
                        skt[at(b - 1)] += r[at(L.b(j, 1))];
                        skd[at(b - 1)] += r[at(L.b(j, 3))];
                    }
                    T[at(s - 1)][1] += r[at(L.b(j, 1))] / ns;
                    T[at(s - 1)][2] += r[at(L.b(j, 3))] / ns;
                    T[at(s - 1)][3] += r[at(L.b(j, 2))] / ns;
                    T[at(s - 1)][4] += r[at(L.b(j, 4))] / ns;
                }
            }
            // An error flag stays set once raised, so a check is reported once however many points
            // fail it.
            ierr[0] = ierr[0] || std::fabs(total1 - in.kpoint_weight[at(ip - 1)]) >= 1e-7;
            ierr[1] = ierr[1] || std::fabs(total2) >= 1e-7;
            for (int b = 1; b <= nb; ++b) {
                const int g = state(b, s);
                ierr[2] = ierr[2] || std::fabs(tos[at(b - 1)] - in.ground->tos(g, ip)) >= 1e-7;
                ierr[3] = ierr[3] || std::fabs(skt[at(b - 1)]) >= 1e-7;
                ierr[4] = ierr[4] || std::fabs(dos[at(b - 1)] - in.ground->dos(g, ip)) >= 1e-7;
                ierr[5] = ierr[5] || std::fabs(skd[at(b - 1)]) >= 1e-7;
            }
        }
    for (int e = 0; e < 6; ++e)
        if (ierr[at(e)]) engine::write_line("<DELTET>: IERR" + std::to_string(e + 1) + ".NE.0");

    // Spin totals.
    auto totals = [&](const std::string& label, const std::array<double, 5>& t) {
        engine::write_line(" " + label + "TEST,TOSK,DOSK==" + f14(t[0]) + f14(t[1]) + f14(t[2]));
        engine::write_line(" " + label + "TEST,TOSQ,DOSQ==" + f14(t[0]) + f14(t[3]) + f14(t[4]));
    };
    if (ns == 2 && h.spin_orbit == 1) {
        totals("UP-states: ", T[0]);
        totals("DN-states: ", T[1]);
    }
    std::array<double, 5> all{};
    // With one spin both terms are T[0] and the factor 0.5 undoes the doubling; with two the
    // factor is 1 and the spins add up.
    for (int x = 0; x < 5; ++x) all[at(x)] = 0.5 * ns * (T[0][at(x)] + T[at(ns - 1)][at(x)]);
    totals("AL-states: ", all);

    // Pass 2: band-pair susceptibility from the weights and from the direct
    // Lorentzian sum.
    std::vector<double> U(at(n) * at(n) * 8, 0.0);
    auto u = [&](int j, int jq, int c) -> double& { return U[at((j - 1) + n * ((jq - 1) + static_cast<std::int64_t>(n) * (c - 1)))]; };
    const double br2 = h.broad * h.broad;
    for (int iq = 1; iq <= nq; ++iq)
        for (int ip = 1; ip <= npts; ++ip) {
            const std::size_t k = at((iq - 1) + static_cast<std::int64_t>(nq) * (ip - 1));
            if (in.flag[k] < 0) continue;
            record(iq, ip);
            const int kq = in.kq[k];
            for (int j = 1; j <= n; ++j)
                for (int jq = 1; jq <= n; ++jq) {
                    for (int c = 1; c <= 6; ++c) u(j, jq, c) += r[at(L.p(j, jq, c))];
                    // Splits the combined index again: with ns = 2, j = 6 is band 3, spin 2.
                    const int gj = state((j - 1) / ns + 1, (j - 1) % ns + 1);
                    const int gq = state((jq - 1) / ns + 1, (jq - 1) % ns + 1);
                    // The second state is taken at point kq, the partner the table gives for this
                    // pair.
                    const double d = in.energies(gj, ip) - in.energies(gq, kq);
                    // The broadening keeps the quotient finite near d = 0: d = 0.3 with a
                    // broadening of 0.1 gives 0.3 / 0.10 = 3. Column 7 weighs it with the first
                    // state, column 8 with the second.
                    u(j, jq, 7) += r[at(L.b(j, 1))] * d / (d * d + br2);
                    u(j, jq, 8) += r[at(L.b(jq, 2))] * d / (d * d + br2);
                }
        }
    // The label names the spin of the second state first: s = 1 with sq = 2 prints DN-UP.
    static const char* const kBlocks[2][2] = {{"UP-UP", "DN-UP"}, {"UP-DN", "DN-DN"}};
    for (int s = 1; s <= ns; ++s)
        for (int sq = 1; sq <= ns; ++sq) {
            engine::write_line(std::string(" Susceptibility calculation, states ") + kBlocks[s - 1][sq - 1] + ":");
            engine::write_line(" ibnd  ibnd1    chi(V)         chi(F)         chi1(d)        chi2(d)");
            std::array<double, 4> R{};
            for (int b = 1; b <= nb; ++b)
                for (int bq = 1; bq <= nb; ++bq) {
                    const int j = s + (b - 1) * ns, jq = sq + (bq - 1) * ns;
                    const std::array<double, 4> v{u(j, jq, 1) - u(j, jq, 2), u(j, jq, 3) - u(j, jq, 4),
                                                  u(j, jq, 5) - u(j, jq, 6), u(j, jq, 7) - u(j, jq, 8)};
                    std::string line = "  " + kernels::format_I(b, 2) + "    " + kernels::format_I(bq, 2);
                    for (int c = 0; c < 4; ++c) {
                        line += f14(v[at(c)]);
                        R[at(c)] += v[at(c)];
                    }
                    engine::write_line(line);
                }
            engine::write_line(" Sum over band index and TOS,DOS numbers ::");
            engine::write_line(" CHIT,CHID,CHIS==" + f14(R[0]) + f14(R[1]) + f14(R[0] + R[1]));
            // DIFF is the gap between the sum from the weights and the direct sum over the same
            // pairs.
            engine::write_line(" CHIF,CHIW,DIFF==" + f14(R[2]) + f14(R[3]) + f14(R[2] - R[3]));
        }

    // Passes 3 and 4: imaginary parts and their static limits.
    std::array<double, 4> A{};
    double Y0 = 0.0;
    std::array<double, 3> Y{};
    for (int iq = 1; iq <= nq; ++iq)
        for (int ip = 1; ip <= npts; ++ip) {
            // No flag is tested here, so pairs left out of the second pass do count in these sums.
            record(iq, ip);
            for (int j = 1; j <= n; ++j)
                for (int jq = 1; jq <= n; ++jq) {
                    for (int c = 1; c <= 4; ++c) A[at(c - 1)] += r[at(L.i(j, jq, c))];
                    for (int m = 0; m <= L.q; ++m) {
                        // The same quantity is stored in two places of the record; a gap above
                        // 1e-10 is printed for each occurrence and the summing goes on.
                        const double diff = std::fabs(r[at(L.h4(j, jq, 3, m))] - r[at(L.h1(j, jq, m))]);
                        if (diff > 1e-10) engine::write_line(" Error in electron-phonon weights " + kernels::format_E(diff, 14, 6));
                    }
                    Y0 += r[at(L.s(j, jq))];
                    // Only the diagonal c, c is added, which makes Y the trace for each a.
                    for (int a = 1; a <= 3; ++a)
                        for (int c = 1; c <= 3; ++c) Y[at(a - 1)] += r[at(L.v(j, jq, a, c, c))];
                }
        }
    auto frequency = [&] {
        engine::write_line(" Frequency       = " + kernels::format_F(omega, 14, 7) + " Ry ");
        // omega is in Ry, so 0.01 prints as 0.136058 eV and 136.058 meV.
        engine::write_line(" Frequency       = " + kernels::format_F(omega * 13.6058, 14, 7) + " eV ");
        engine::write_line(" Frequency       = " + kernels::format_F(omega * 13605.8, 14, 7) + " meV");
    };
    auto value = [](const std::string& label, double v) { engine::write_line(" " + label + kernels::format_F(v, 14, 7)); };
    engine::write_line(" Imaginary susceptibility Im[chi(q,w)] -->");
    frequency();
    value("Im[chi(q,w)]    = ", A[0]);
    // Multiplied back by omega, the static limit can be compared with the value printed just above
    // it.
    value("Im[chi(q,w)]/w*w= ", omega * A[2]);
    value("Im[chi(q,w)]/w  = ", A[2]);
    engine::write_line(" Transport susceptibility Im[chi(q,w)]<v2> ");
    frequency();
    value("Im[vel(q,w)]    = ", A[1]);
    value("Im[vel(q,w)]/w*w= ", omega * A[3]);
    value("Im[vel(q,w)]/w  = ", A[3]);
    // The third trace is taken off twice: traces of 3, 2 and 1 give 3.
    const double yv = Y[0] + Y[1] - 2.0 * Y[2];
    engine::write_line(" Imaginary susceptibility Im[chi(q,w)] -->");
    value("Im[chi(q,w)]/w  = ", Y0);
    value("Im[vel(q,w)]/w  =", yv);
    // A[2] and Y0 reach the same limit from different parts of the record, so they must agree to
    // 1e-7; the next line does the same for the velocity sums.
    if (std::fabs(A[2] - Y0) >= 1e-7) engine::write_line("<PRINTQ>: Im[chi(q,w)/w].ne.Im[chi(q,omega)]/omega");
    if (std::fabs(A[3] - yv) >= 1e-7) engine::write_line("<PRINTQ>: Im[vel(q,w)/w].ne.Im[vel(q,omega)]/omega");
}

}  // namespace lrt_chi
