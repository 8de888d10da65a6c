/*
 * Prints the input and output induced charges by atom, in total and by plane-wave column, and
 * returns the output density on the columns listed in gcol. PRINT4 first takes the cell integrals
 * from coefficient 0, then makes one pass over spins that fills the returned array, prints the
 * atom rows and gathers the totals. The closing summary depends on that pass having finished,
 * since it uses both the summed atom charges and the interstitial value reduced along the way.
 */
#include "lrt_setup/screened_charges.h"

#include "engine/run_stop.h"
#include "kernels/charconv.h"
#include "kernels/fortran_format.h"

#include <array>
#include <complex>

namespace lrt_setup {

namespace {

// The cut comes before formatting, so both parts of the number are printed from the trimmed value.
std::string pair(cplx z, int w, int d) {
    z = kernels::CMP_CUT(z, 1e-7);
    return "(" + kernels::format_F(z.real(), w, d) + "," + kernels::format_F(z.imag(), w, d) + ")";
}

std::string row(const char* label, cplx a, cplx b) { return std::string(" ") + label + "  " + pair(a, 12, 5) + "  " + pair(b, 12, 5); }

std::string heading(const char* in, const char* out, const std::string& name) {
    return " " + std::string(23, ' ') + in + std::string(19, ' ') + out + "   " + kernels::format_A(name, 10);
}

constexpr const char* kLabel[4] = {"l=0,m= 0 :", "l=1,m=-1 :", "l=1,m= 0 :", "l=1,m=+1 :"};

}  // namespace

std::vector<cplx> PRINT4(int mode, const ScreenedCharges& in) {
    // Any other mode prints nothing and returns an empty vector, which callers must not index.
    if (mode != 2) return {};
    const int ns = in.nspin, last = ns - 1, nplz = static_cast<int>(in.gcol.size());
    // Covers one and two spins with one formula. With ns = 1 the first and last spin coincide, so
    // the result is vcell * c(0); with ns = 2 it is vcell * (c(0) + c(1)).
    auto cell = [&](auto&& c) { return static_cast<double>(ns) * in.vcell * (c(0) + c(last)) / 2.0; };

    engine::write_line(" " + in.heading);
    engine::write_line(" Input/output induced charge transfer, dQ_iat-->");
    std::array<cplx, 4> tin{}, tout{};
    cplx zint{}, pcell{};
    // With a negative nplw the density is not read here and both integrals start from zero.
    if (in.nplw >= 0) {
        zint = cell([&](int s) { return in.density(0, s, 0); });
        pcell = zint + cell([&](int s) { return in.w1(0, s); }) + cell([&](int s) { return in.w2(0, s); });
    }
    std::vector<cplx> drout(static_cast<std::size_t>(nplz * ns * in.norbs));
    auto out_at = [&](int j, int s, int b) -> cplx& {
        // Column runs fastest, then spin, then orbital component: with nplz = 5 and ns = 2,
        // element (3, 1, 1) is 3 + 5 * (1 + 2 * 1) = 18. Callers reading the returned vector need
        // this order.
        return drout[static_cast<std::size_t>(j + nplz * (s + ns * b))];
    };
    for (int s = 0; s < ns; ++s) {
        for (int j = 0; j < nplz; ++j) {
            // gcol maps the compact column j to its row g in the full density; the returned array
            // is indexed by j, not g.
            const int g = in.gcol[static_cast<std::size_t>(j)];
            // The w1 and w2 terms are added to component 0 only; the other components are copied
            // from the density unchanged.
            out_at(j, s, 0) = in.density(g, s, 0) + in.w1(g, s) + in.w2(g, s);
            for (int b = 1; b < in.norbs; ++b) out_at(j, s, b) = in.density(g, s, b);
        }
        for (int a = 0; a < in.natom; ++a) {
            engine::write_line(heading("dQ_iat[INP]", "dQ_iat[OUT]", in.sort_label[static_cast<std::size_t>(a)]));
            for (int h = 1; h <= 4; ++h) {
                const cplx x = in.dq_in(h, a, s), y = in.dq_out(h, a, s);
                engine::write_line(row(kLabel[h - 1], x, y));
                tin[static_cast<std::size_t>(h - 1)] += x;
                tout[static_cast<std::size_t>(h - 1)] += y;
            }
            // Both pseudo-charge parts are taken off for each atom and spin, so zint is final only
            // after the spin loop. pcell was formed before it and keeps the unreduced integral.
            zint -= in.pseudo(a, s, 0) + in.pseudo(a, s, 1);
        }
    }
    engine::write_line(heading("dQ_tot[INP]", "dQ_tot[OUT]", "TOTAL"));
    engine::write_line(row(kLabel[0], tin[0], tout[0]));
    engine::write_line(heading("dP_tot[INP]", "dP_tot[OUT]", "TOTAL"));
    for (int h = 2; h <= 4; ++h) engine::write_line(row(kLabel[h - 1], tin[static_cast<std::size_t>(h - 1)], tout[static_cast<std::size_t>(h - 1)]));
    for (int j = 0; j < nplz; ++j)
        engine::write_line(" drho(G" + kernels::format_I(j + 1, 2) + "):  " +
                           pair(cell([&](int s) { return in.drin(j, s, 0); }), 12, 5) + "  " +
                           pair(cell([&](int s) { return out_at(j, s, 0); }), 12, 5));
    // The charges are compared as the cell holds them, NSPIN * VOLCELL / 2
    // times the column coefficient.
    if (in.expected) {
        const double scale = static_cast<double>(ns) * in.vcell / 2.0;
        auto value = [](cplx z) {
            return "(" + kernels::format_E(z.real(), 15, 7) + "," + kernels::format_E(z.imag(), 15, 7) + ")";
        };
        for (int s = 0; s < ns; ++s)
            for (int j = 0; j < nplz; ++j) {
                const cplx want = scale * in.expected(j, s), found = scale * out_at(j, s, 0);
                // The limit applies to the modulus of the scaled complex difference. A mismatch
                // writes a line and the run goes on, with the returned values unaffected.
                if (std::abs(want - found) > 1e-6)
                    engine::write_line(" <PRINT4>:: ERROR IN SCREENED CHARGE :: " + value(want) + " " + value(found));
            }
    }
    // Only the l=0 output total enters the charge summary; the three l=1 totals are printed above
    // as dP_tot.
    const cplx zmts = tout[0];
    auto change = [](const char* what, cplx z) {
        z = kernels::CMP_CUT(z, 1e-7);
        engine::write_line(std::string(" Change in the ") + what + "   = (" + kernels::format_F(z.real(), 14, 7) + "," +
                           kernels::format_F(z.imag(), 14, 7) + ")");
    };
    change("<Z-mts>", zmts);
    change("<Z-int>", zint);
    change("<Zcell>", zmts + zint);
    change("<Pcell>", pcell);
    return drout;
}

}  // namespace lrt_setup
