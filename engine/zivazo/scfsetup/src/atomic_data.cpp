/*
 * Turns the tabulated density of a free atom into its potential. A logarithmic radial mesh comes
 * first; the density file named after the nuclear charge is read onto it, build_free_atom
 * integrates it to a charge and a potential, and FreeAtom::potential evaluates the spline of that
 * potential. The arrays have NRADAT + 1 entries, with index 0 for r = 0, and a charge out of range
 * or an unreadable file ends through engine::stop_in.
 */
#include "scfsetup/atomic_data.h"

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"
#include "kernels/list_directed.h"
#include "numkernels/cubic_spline.h"
#include "radial/quadrature.h"
#include "runcontrol/file_table.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace scfsetup {
namespace {

constexpr double FOUR_PI = 12.566370614359172;
constexpr double LN60 = 4.0943445622221;

std::string trim_right(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.pop_back();
    return s;
}

}  // namespace

AtomicMesh MAKESMT_ATMESH() {
    AtomicMesh m;
    // The last point is r = exp(LN60) = 60 and the logarithmic step is 1/32, so 32 points further
    // in r is 60/e, about 22.07.
    const double x1 = LN60 - 0.03125 * (NRADAT - 1);
    m.HATOM = (LN60 - x1) / (NRADAT - 1);
    m.RATOM.assign(NRADAT + 1, 0.0);
    m.DRATOM.assign(NRADAT + 1, 0.0);
    for (int i = 1; i <= NRADAT; ++i) {
        m.RATOM[static_cast<std::size_t>(i)] = std::exp(x1 + (i - 1) * m.HATOM);
        // r = exp(x) gives dr/dx = r, the factor that lets integrals over r run on the even steps
        // in x.
        m.DRATOM[static_cast<std::size_t>(i)] = m.RATOM[static_cast<std::size_t>(i)];
    }
    return m;
}

std::string atomic_density_file(const std::string& den_prefix, double znuc) {
    // A charge of 25.6 is taken as 26. The negated range test also rejects NaN, for which each
    // comparison is false.
    const double z = std::round(znuc);
    if (!(z >= 0.0 && z <= 104.0))
        engine::stop_in("MAKESMT", {"Nuclear charge " + kernels::list_directed_real(znuc) +
                                    " has no element in the atomic-data library."});
    return trim_right(den_prefix) + trim_right(std::string(zivazo::element_symbol(static_cast<int>(z))));
}

std::vector<double> read_atomic_density(const std::string& path) {
    std::ifstream in(path);
    if (!in || std::filesystem::is_directory(path))
        engine::stop_in("MAKESMT", {"Atomic density file " + path, "cannot be found. Check path to the atomic data",
                                    "library specified in <SETUP> subroutine."});
    std::string line;
    std::getline(in, line);  // title record
    // The counts are one list-directed read: it may run over lines.
    std::ostringstream rest;
    rest << in.rdbuf();
    const std::string text = rest.str();
    kernels::ListDirectedReader reader(text);
    int counts[3] = {0, 0, 0};
    for (int& c : counts)
        if (reader.next_int(c) != kernels::ListStatus::ok)
            engine::stop_in("MAKESMT", {"Atomic density file " + path, "has no readable point count in its second record."});
    if (counts[2] != NRADAT)
        engine::stop_in("MAKESMT", {"# of radial points in atomic density file " + path,
                                    "does not coincide with array declaration.",
                                    "Declared # =" + kernels::list_directed_int(NRADAT) +
                                        "; # read =" + kernels::list_directed_int(counts[2])});
    // The densities start on the record after the counts.
    const std::size_t after_counts = text.find('\n', reader.position() == 0 ? 0 : reader.position() - 1);
    // The search for the line end begins one character before the reader's position, so a line end
    // just passed still counts. Without one the text is empty and the first value stops the run.
    kernels::ListDirectedReader values(after_counts == std::string::npos ? std::string_view{}
                                                                         : std::string_view(text).substr(after_counts));
    std::vector<double> rho(NRADAT + 1, 0.0);
    for (int i = 1; i <= NRADAT; ++i) {
        double v = 0.0;
        if (values.next_double(v) != kernels::ListStatus::ok || !std::isfinite(v))
            engine::stop_in("MAKESMT", {"Atomic density file " + path,
                                        "holds fewer than " + std::to_string(NRADAT) +
                                            " readable density values (value " + std::to_string(i) + ")."});
        rho[static_cast<std::size_t>(i)] = v;
    }
    // The values read start at index 1, so the origin repeats the first point.
    rho[0] = rho[1];
    return rho;
}

double FreeAtom::potential(const AtomicMesh& mesh, double r) const {
    return numkernels::LIB_SPLVAL(NRADAT + 1, r, mesh.RATOM, VAT, b, c, d);
}

FreeAtom build_free_atom(const AtomicMesh& mesh, std::vector<double> rhoat, double znuc, const std::string& name,
                         const std::string& path) {
    FreeAtom a;
    a.RHOAT = std::move(rhoat);
    const auto n = static_cast<std::size_t>(NRADAT + 1);
    std::vector<double> f(n), g(n, 0.0), q(NRADAT), gi(NRADAT);
    for (std::size_t i = 0; i < n; ++i) {
        const double r = mesh.RATOM[i];
        f[i] = FOUR_PI * r * r * a.RHOAT[i] * mesh.DRATOM[i];
        if (i > 0) g[i] = FOUR_PI * r * a.RHOAT[i] * mesh.DRATOM[i];
    }
    // The point at 60 a.u. stays out of both integrals.
    radial::LIB_SIMPSON(mesh.HATOM, std::span<const double>(f.data(), NRADAT), q);
    radial::LIB_SIMPSON(mesh.HATOM, std::span<const double>(g.data(), NRADAT), gi);
    a.charge = q[NRADAT - 1];
    const double gtot = gi[NRADAT - 1];
    engine::write_line(" Charge checking: " + kernels::format_G(znuc, 12, 5) + " " + kernels::format_G(a.charge, 12, 5) +
                       " " + kernels::format_A(name, 10) + ";" + path);

    a.VAT.assign(n, 0.0);
    // In Rydberg units: the charge inside r acts as if at the centre, 2 q / r, and the shells
    // outside add 2 times the rest of the integral of 4 pi r rho. Index 0 is left out because it
    // would divide by r = 0.
    for (int i = 1; i < NRADAT; ++i) {
        const auto u = static_cast<std::size_t>(i);
        a.VAT[u] = 2.0 * q[u] / mesh.RATOM[u] + 2.0 * (gtot - gi[u]);
    }
    for (int i = 1; i <= NRADAT; ++i) a.VAT[static_cast<std::size_t>(i)] -= 2.0 * znuc / mesh.RATOM[static_cast<std::size_t>(i)];
    // The end points are copied after the nuclear term is in and before the spline is built, which
    // runs over all NRADAT + 1 points. Index NRADAT held only the nuclear part, as the integrals
    // stop one point earlier.
    a.VAT[0] = a.VAT[1];
    a.VAT[NRADAT] = a.VAT[NRADAT - 1];
    a.b.assign(n, 0.0);
    a.c.assign(n, 0.0);
    a.d.assign(n, 0.0);
    numkernels::LIB_SPLINE(NRADAT + 1, mesh.RATOM, a.VAT, a.b, a.c, a.d);
    return a;
}

}  // namespace scfsetup
