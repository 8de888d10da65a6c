#include "scfsetup/fft_mesh.h"

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"
#include "lattice/sites.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace scfsetup {

// The vector operators live beside lattice::Vec3, a std::array, where
// argument lookup cannot find them.
using lattice::operator+;
using lattice::operator-;
using lattice::operator*;
namespace {

constexpr double FOUR_PI_3 = 4.1887902047863905;

std::string divisions_text(const std::array<int, 3>& n) {
    std::string s;
    for (int v : n) s += " " + kernels::format_I(v, 4);
    return s;
}

}  // namespace

lattice::Vec3 LIB_VECPROD(const lattice::Vec3& u, const lattice::Vec3& v) { return lattice::cross(u, v); }

std::array<int, 3> optimal_fft_divisions(const FftMeshInput& in) {
    double vspheres = 0.0;
    for (double s : in.smt_of_atom) vspheres += FOUR_PI_3 * s * s * s;
    const double f = in.igga <= 0 ? 3000.0 : 6000.0;
    const double target = static_cast<double>(in.tau.size()) * f * in.vcell / vspheres;
    std::array<double, 3> len{};
    for (int d = 0; d < 3; ++d) len[static_cast<std::size_t>(d)] = lattice::norm(in.tran[static_cast<std::size_t>(d)]);
    const double c = std::cbrt(target / (len[0] * len[1] * len[2]));
    std::array<int, 3> m{};
    for (std::size_t d = 0; d < 3; ++d) {
        int v = static_cast<int>(std::round(len[d] * c));
        if (v % 2 != 0) ++v;
        if (v == 0) v = 1;
        m[d] = v;
    }
    return m;
}

FftMesh MAKEFFT(const FftMeshInput& in) {
    FftMesh mesh;
    engine::write_line(" Start building fast Fourier transform grid:   ");
    engine::write_line("");
    if (in.tau.empty() || in.smt_of_atom.size() != in.tau.size())
        engine::stop_in("MAKEFFT", {"The cell has no atoms or their muffin-tin radii are missing."});
    for (std::size_t a = 0; a < in.smt_of_atom.size(); ++a)
        if (!(in.smt_of_atom[a] > 0.0))
            engine::stop_in("MAKEFFT", {"Muffin-tin radius of atom " + std::to_string(a + 1) + " is not positive."});
    auto m = optimal_fft_divisions(in);
    // The plane-wave set is the sphere in an inner box around G = 0, which
    // needs at least four divisions, kept even; the other methods only
    // print the divisions.
    const bool plane_waves = in.method == METHOD_PLW;
    if (plane_waves)
        for (int& v : m) v = std::max(v, 4);
    engine::write_line(std::string(in.igga == 0 ? " Optimal FFT divsions nfftg(:) for LDA ="
                                                : " Optimal FFT divsions nfftg(:) for GGA =") +
                       divisions_text(m));
    const auto& given = in.nfft_setting;
    if (given[0] + given[1] + given[2] != 0) {
        engine::write_line(" FFT divisions read from the INIFILE   =" + divisions_text(given));
        for (int d = 0; d < 3 && plane_waves; ++d)
            if (given[static_cast<std::size_t>(d)] < 4 || given[static_cast<std::size_t>(d)] % 2 != 0)
                engine::stop_in("MAKEFFT", {"INIFILE key nfft(:) holds " + divisions_text(given),
                                            "the plane-wave method needs every division even and at least 4."});
        mesh.NFFTG = given;
    } else {
        mesh.NFFTG = m;
    }
    if (in.method != METHOD_PLW) {
        mesh.NFFTBOX = -1;
        return mesh;
    }
    const auto& n = mesh.NFFTG;
    for (std::size_t d = 0; d < 3; ++d) mesh.FFTSTEP[d] = (1.0 / n[d]) * in.tran[d];
    mesh.NFFTBOX = (n[0] + 1) * (n[1] + 1) * (n[2] + 1);
    mesh.FFTATOM.assign(static_cast<std::size_t>(mesh.NFFTBOX), 0);

    double rsph = 0.0;
    for (double s : in.smt_of_atom) rsph = std::max(rsph, s / in.par);
    double lmax = 0.0;
    for (int c1 = -1; c1 <= 1; ++c1)
        for (int c2 = -1; c2 <= 1; ++c2)
            for (int c3 = -1; c3 <= 1; ++c3)
                lmax = std::max(lmax, lattice::norm(static_cast<double>(c1) * in.tran[0] +
                                                    static_cast<double>(c2) * in.tran[1] +
                                                    static_cast<double>(c3) * in.tran[2]));
    const auto cluster = lattice::SITEGEN(0.1 + 2.0 * rsph + lmax, in.tran, in.tau);

    // Each site's radius in lattice units, and a square distance beyond
    // which the point is out of the sphere whatever the rounding of its root.
    std::vector<double> radius(cluster.sites.size()), out_of_reach(cluster.sites.size());
    for (std::size_t k = 0; k < cluster.sites.size(); ++k) {
        radius[k] = in.smt_of_atom[static_cast<std::size_t>(cluster.isite[k] - 1)] / in.par;
        out_of_reach[k] = (radius[k] + 1e-6) * (radius[k] + 1e-6);
    }
    // A mesh point lies in the cell, no farther from the origin than its
    // farthest corner (lmax): a site farther out than that by more than the
    // largest radius holds none of them.  The sites come shortest first.
    const double reach = lmax + rsph + 1e-5;
    std::size_t within_reach = 0;
    while (within_reach < cluster.sites.size() && lattice::norm(cluster.sites[within_reach]) <= reach) ++within_reach;
    // A point belongs to the first site of the list whose sphere holds it.
    // Site by site, in that order, only the points of the box of mesh
    // indices around its sphere are tested (a point already given to an
    // earlier site is passed over): the box reaches one index beyond the
    // sphere's extent in each fractional coordinate, far beyond rounding.
    const int total = n[0] * n[1] * n[2];
    std::vector<int> first_site(static_cast<std::size_t>(total), -1);
    const double volume = lattice::triple(in.tran);
    const std::array<lattice::Vec3, 3> dual{(1.0 / volume) * lattice::cross(in.tran[1], in.tran[2]),
                                            (1.0 / volume) * lattice::cross(in.tran[2], in.tran[0]),
                                            (1.0 / volume) * lattice::cross(in.tran[0], in.tran[1])};
    for (std::size_t k = 0; k < within_reach; ++k) {
        const lattice::Vec3& site = cluster.sites[k];
        std::array<int, 3> lo{}, hi{};
        bool empty = false;
        for (std::size_t d = 0; d < 3; ++d) {
            const double f = lattice::dot(dual[d], site), w = radius[k] * lattice::norm(dual[d]);
            const double from = std::floor((f - w) * n[d]) - 1.0, to = std::ceil((f + w) * n[d]) + 1.0;
            lo[d] = from < 0.0 ? 0 : static_cast<int>(std::min(from, static_cast<double>(n[d])));
            hi[d] = to > n[d] - 1.0 ? n[d] - 1 : static_cast<int>(std::max(to, -1.0));
            empty = empty || lo[d] > hi[d];
        }
        if (empty) continue;
        for (int j3 = lo[2]; j3 <= hi[2]; ++j3)
            for (int j2 = lo[1]; j2 <= hi[1]; ++j2)
                for (int j1 = lo[0]; j1 <= hi[0]; ++j1) {
                    int& owner_site = first_site[static_cast<std::size_t>(mesh.point(j1, j2, j3))];
                    if (owner_site >= 0) continue;
                    const lattice::Vec3 p = static_cast<double>(j1) * mesh.FFTSTEP[0] +
                                            static_cast<double>(j2) * mesh.FFTSTEP[1] +
                                            static_cast<double>(j3) * mesh.FFTSTEP[2];
                    const lattice::Vec3 d = site - p;
                    const double d2 = lattice::dot(d, d);
                    if (d2 <= out_of_reach[k] && std::sqrt(d2) <= radius[k]) owner_site = static_cast<int>(k);
                }
    }
    int nmt = 0, nint = 0;
    for (int j3 = 0; j3 < n[2]; ++j3)
        for (int j2 = 0; j2 < n[1]; ++j2)
            for (int j1 = 0; j1 < n[0]; ++j1) {
                const auto pt = static_cast<std::size_t>(mesh.point(j1, j2, j3));
                const int owner = first_site[pt] < 0 ? 0 : cluster.isite[static_cast<std::size_t>(first_site[pt])];
                mesh.FFTATOM[pt] = owner;
                (owner != 0 ? nmt : nint) += 1;
            }
    mesh.points_in_spheres = nmt;
    mesh.points_in_interstitial = nint;
    engine::write_line(" # of points of the FFT grid within MTS=" + kernels::format_I(nmt, 7));
    engine::write_line(" # of points of the FFT grid in the INT=" + kernels::format_I(nint, 7));
    engine::write_line(" Total # of FFT points generated       =" + kernels::format_I(total, 7));
    engine::write_line("                          Sum (MTS+INT)=" + kernels::format_I(nmt + nint, 7));
    engine::write_line("");
    if (nmt + nint != total)
        for (const char* line : {" Message from <MAKEFFT>:", " Sorting of points to those belonging to ",
                                 " MT spheres and interstitials mismatch.", " Probably MT spheres overlap."})
            engine::write_line(line);
    return mesh;
}

}  // namespace scfsetup
