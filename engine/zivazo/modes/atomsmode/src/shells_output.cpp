/*
 * Turns a solved shell into two results: energies written to the log, and a file with the
 * broadened level spectrum of each admitted filling. Both parts read the levels in r.states.sector
 * and measure them as E - N*mu, so r.mu and the levels must be final by then. The energies also
 * need the order-0 removal moment in r.g; the spectrum uses no Green function. Its text is built
 * in memory and reaches the target path through a temporary file and a rename.
 */
#include "atomsmode/shells_output.h"

#include "engine/run_stop.h"
#include "harmonics/coulomb.h"
#include "harmonics/gaunt.h"
#include "kernels/fortran_format.h"
#include "keyinput/records.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>

namespace atoms_mode {

namespace {

std::size_t z(int i) { return static_cast<std::size_t>(i); }

// The lowest level of filling n, if it was solved.
std::optional<double> lowest(const SolverResult& r, int n) {
    // A sector with negative n was not admitted and counts as unsolved, like an index outside the
    // table, so callers may ask for N0 - 1 even at N0 = 0.
    if (n < 0 || z(n) >= r.states.sector.size()) return std::nullopt;
    const ClusterSector& s = r.states.sector[z(n)];
    if (s.n < 0 || s.e.empty()) return std::nullopt;
    // The minimum is searched, so the levels may come in any order.
    double e = s.e[0];
    for (double x : s.e) e = std::min(e, x);
    return e;
}

std::string g14(double x) { return kernels::format_G(x, 14, 7); }

}  // namespace

// ekin comes from the density matrix, etot from the lowest level of the rounded filling, and epot
// is their difference. dedn and vdc stay unset when a neighbouring filling has no level.
ShellEnergies RAT_SHELLS_ETOT(const clustersolver::RatFile& f, const SolverResult& r, std::ostream& log) {
    ShellEnergies out;
    const int l = f.shel.Lorb, n = f.shel.Ndim(), w = 2 * l + 1;
    const double chem = r.mu;
    std::vector<double> umat;
    double ubar = 0.0, jbar = 0.0;
    // Of the results only the averages ubar and jbar are used below. The span passes the first l +
    // 1 Slater values, three for l = 2.
    harmonics::HUB_UMATRIX(l, std::span<const double>(f.shel.Slater.data(), z(l + 1)), umat, ubar, jbar,
                           harmonics::make_gaunt_table(l));
    auto lsm = [l](int m, int s1, int s2) {
        if (s1 == 0 && s2 == 0) return m / 2.0;
        if (s1 == 1 && s2 == 1) return -m / 2.0;
        if (s1 == 0) return std::sqrt(static_cast<double>((l + m) * (l - m + 1))) / 2.0;
        return std::sqrt(static_cast<double>((l - m) * (l + m + 1))) / 2.0;
    };
    // lround takes halves away from zero: fill = 2.5 selects filling 3.
    const long n0 = std::lround(f.shel.fill);
    const std::optional<double> e0 = lowest(r, static_cast<int>(n0));
    auto shifted = [&](long k) -> std::optional<double> {
        const std::optional<double> e = lowest(r, static_cast<int>(k));
        if (!e) return std::nullopt;
        return *e - static_cast<double>(k) * chem;
    };
    const std::size_t nx = z(r.g.nx);
    // n(a, b) = <c+_a c_b>: the removal moment of order 0 holds <c+_j c_i> at (i, j).
    auto dens = [&](int a, int b) { return r.g.momB[z(b) + nx * z(a) + nx * nx * z(r.g.mrat)]; };
    double ntot = 0.0, trh = 0.0;
    for (int a = 0; a < n; ++a) {
        // Orbitals of spin index 0 come first, then those of spin index 1: for l = 2, w = 5 and a
        // = 7 gives s1 = 1, m1 = 0.
        const int s1 = a / w, m1 = a % w - l;
        ntot += dens(a, a).real();
        trh += f.shel.ImpLev[z(a) + z(n) * z(a)].real();
        for (int b = 0; b < n; ++b) {
            const int s2 = b / w, m2 = b % w - l;
            const cplx nab = dens(a, b);
            // mu is taken off the diagonal because etot has n0*mu taken off; otherwise their
            // difference epot would keep a term in mu.
            const cplx h = f.shel.ImpLev[z(a) + z(n) * z(b)] - (a == b ? chem : 0.0);
            out.ekin += (h * nab).real();
            out.ekin += f.shel.alsc * lsm(m2, s1, s2) * nab.real();
            if (s1 == s2) out.ekin += (s1 == 0 ? 1.0 : -1.0) * f.shel.hmag * nab.real();
            if (m1 == m2) out.ekin += f.shel.horb * m2 * nab.real();
        }
    }
    out.etot = e0 ? *e0 - static_cast<double>(n0) * chem : 0.0;
    out.epot = out.etot - out.ekin;
    const std::optional<double> up = shifted(n0 + 1), down = shifted(n0 - 1);
    const double ebar = trh / n - chem;
    // Central difference over two electrons: shifted levels 0.9 at N0 + 1 and 0.1 at N0 - 1 give
    // 0.4. Taking off the mean level ebar leaves vdc.
    if (e0 && up && down) {
        out.dedn = (*up - *down) / 2.0;
        out.vdc = *out.dedn - ebar;
    }
    // Equals ubar*(ntot - 1/2) - jbar*(ntot - 1)/2: for ubar = 1, jbar = 0.2, ntot = 2 it is 1.5 -
    // 0.1 = 1.4.
    out.vsun = ((2.0 * ubar - jbar) * ntot - (ubar - jbar)) / 2.0;
    out.dednSun = ebar + out.vsun;
    const std::string undefined = "     undefined (filling N0 - 1 or N0 + 1 not solved)";
    log << " Kinetic   Energy =" << g14(out.ekin) << "\n"
        << " Potential Energy =" << g14(out.epot) << "\n"
        << " Total     Energy =" << g14(out.etot) << "\n"
        << " dEtot/dn         =" << (out.dedn ? g14(*out.dedn) : undefined) << "\n"
        << " dEtot/dn SU(N)   =" << g14(out.dednSun) << "\n"
        << " DC Potential     =" << (out.vdc ? g14(*out.vdc) : undefined) << "\n"
        << " DC Pot   SU(N)   =" << g14(out.vsun) << "\n";
    return out;
}

// ads is a copy, so a mesh chosen here does not reach the caller.
void RAT_SHELLS_GRID(const std::string& path, taskfiles::AdsSettings ads, const clustersolver::RatFile& f,
                     const SolverResult& r) {
    const double damp = f.shel.damp, chem = r.mu;
    // Every sample divides by damp: a zero width gives 0/0 on a level.
    if (!(damp > 0.0))
        engine::TERMINATE("<RATFILE> " + f.path + ", <SECTION=SHEL>, damp = " + zivazo::trimmed(kernels::format_G(damp, 14, 7)) +
                          ": the atomic density of states needs a Lorentzian width damp > 0");
    // Level range over the admitted fillings.
    bool any = false;
    double emin = 0.0, emax = 0.0;
    for (const ClusterSector& s : r.states.sector) {
        if (s.n < 0) continue;
        for (double e : s.e) {
            const double x = e - s.n * chem;
            // The first level seeds both ends; starting from 0 would stretch the range to 0 when
            // all levels lie on one side of it.
            if (!any) emin = emax = x;
            emin = std::min(emin, x);
            emax = std::max(emax, x);
            any = true;
        }
    }
    // A mesh of the wrong length is replaced by zeros, whose equal ends make the next test choose
    // a new one. With n <= 0 a single point remains, so the run stops there before the division by
    // n.
    if (ads.energy.size() != z(std::max(ads.n, 0)) + 1) ads.energy.assign(z(std::max(ads.n, 0)) + 1, 0.0);
    if (std::fabs(ads.energy.back() - ads.energy.front()) <= 1e-10) {
        if (ads.n <= 0)
            engine::TERMINATE("<ADSFILE> " + path + ", <SECTION=CTRL>, nenrads = " + std::to_string(ads.n) +
                              ": a mesh spread over the levels needs at least one interval");
        // Levels from 0 to 20 give lower = -1 and span = 21, and the last point is -1 + 22.05 =
        // 21.05, so both end levels lie inside the mesh.
        const double lower = emin - (emax - emin) / 20.0, span = emax - lower;
        const double step = (span + span / 20.0) / ads.n;
        for (int j = 0; j <= ads.n; ++j) ads.energy[z(j)] = lower + j * step;
        ads.kind = taskfiles::MESH_LINEAR;
    }
    auto label = [](const std::string& text) { return zivazo::padded(text, 40); };
    std::string body;
    auto line = [&body](const std::string& t) { body += t + "\n"; };
    line(" <FILE=ADSFILE,INPUT=MODERN>");
    line(std::string(52, '*'));
    line(" <SECTION=CTRL>               ! CONTROL PARAMETERS:");
    // Value and blanks fill 21 columns in each of these lines (5 + 16 here, 14 + 7 for the reals),
    // which aligns the labels.
    line(" nEnrADS=" + kernels::format_I(ads.n, 5) + std::string(16, ' ') + label("! Energy grid"));
    line(" EminADS=" + g14(ads.energy.front()) + std::string(7, ' ') + label("! Min.Energy (Ry)"));
    line(" EmaxADS=" + g14(ads.energy.back()) + std::string(7, ' ') + label("! Max.Energy (Ry)"));
    line(" WbndADS=" + g14(ads.wbnd) + std::string(7, ' ') + label("! Effective bandwidth for the mesh"));
    if (ads.kind == taskfiles::MESH_LINEAR) line(" MeshADS= Linear" + std::string(14, ' ') + label("! Frequency mesh: linear/log"));
    else line(" MeshADS= Log" + std::string(17, ' ') + label("! Frequency mesh: linear/log"));
    line(" <SECTION=DATA>               ! DOS DATA:");
    line("!    Nel            Omega               DOS");
    for (const ClusterSector& s : r.states.sector) {
        if (s.n < 0) continue;
        const std::string nel = " " + g14(static_cast<double>(s.n)) + " ";
        auto row = [&](double w, double v) { line(nel + g14(w) + "   " + g14(v)); };
        // The extra zero rows close each filling's curve along the axis and lead back to its
        // start, so n intervals give n + 4 rows.
        row(ads.energy.front(), 0.0);
        for (double w : ads.energy) {
            double d = 0.0;
            for (double e : s.e) {
                // x vanishes at w = e - N*mu, the same shift as in the level range. After the
                // division by pi each level contributes unit area and a peak of 1/(pi*damp).
                const double x = w + s.n * chem - e;
                d += damp / (x * x + damp * damp);
            }
            row(w, d / std::numbers::pi);
        }
        row(ads.energy.back(), 0.0);
        row(ads.energy.front(), 0.0);
    }
    const std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::out | std::ios::trunc);
        out << body;
        // Closing before the test flushes the buffer, so a write that fails late still stops the
        // run before the rename replaces an earlier file.
        out.close();
        if (!out) engine::TERMINATE("<RAT_SHELLS_GRID>:: the ADSFILE " + path + " cannot be written");
    }
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    if (ec) engine::TERMINATE("<RAT_SHELLS_GRID>:: the ADSFILE " + path + " cannot be written: " + ec.message());
}

}  // namespace atoms_mode
