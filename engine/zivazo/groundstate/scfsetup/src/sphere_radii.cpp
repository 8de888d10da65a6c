/*
 * Chooses a sphere radius for each sort of atoms. For methods 3 and 4 MAKESMT returns early with
 * the Wigner-Seitz radius; otherwise it puts a first radius at the potential maximum between an
 * atom and its nearest neighbour, has BLOWMTS enlarge these radii until they touch, and averages
 * them within a sort. Radii given in the settings take precedence over computed ones. Depending on
 * the method, the results are then scaled for overlap or checked for it. Positions and lattice
 * vectors are in units of par, so distances are multiplied by it to get atomic units.
 */
#include "scfsetup/sphere_radii.h"

#include "scfsetup/atomic_data.h"

#include "atomdata/density_file_reader.h"

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"
#include "kernels/list_directed.h"
#include "lattice/sites.h"
#include "numkernels/muffin_tin.h"
#include "numtext/numtext.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace scfsetup {

using lattice::operator+;
using lattice::operator-;
using lattice::operator*;

namespace {

constexpr double FOUR_PI_3 = 4.1887902047863905;

std::string position_line(const lattice::Vec3& t, const std::string& name) {
    return " Position : (" + kernels::format_G(t[0], 12, 5) + "," + kernels::format_G(t[1], 12, 5) + "," +
           kernels::format_G(t[2], 12, 5) + ") " + kernels::format_A(name, 10);
}

// The full-potential method divides the cell into spheres and the space
// between them: spheres that overlap count the charge of the overlap twice
// and leave the interstitial representation without its region.  A pair
// overlapping by more than 2.5 % of its distance stops the run (at 3 % the
// energy is off by tens of mRy); one by more than a thousandth is reported,
// as a frozen displacement with the radii of the ideal cell gives (2 % for
// an atom moved by 0.1 bohr between touching spheres).
void check_overlapping_spheres(const RadiiInput& in, const std::vector<double>& smt) {
    const int natom = in.natom();
    auto sort_of = [&](int atom) { return static_cast<std::size_t>(in.is[static_cast<std::size_t>(atom - 1)] - 1); };
    auto name = [&](int atom) {
        std::string text = in.name[sort_of(atom)];
        text.erase(text.find_last_not_of(' ') + 1);
        return std::to_string(atom) + " (" + text + ")";
    };
    const double rmax = *std::max_element(smt.begin(), smt.end());
    bool told = false;
    for (int i = 1; i <= natom; ++i) {
        const auto& ti = in.tau[static_cast<std::size_t>(i - 1)];
        std::vector<lattice::Vec3> rel;
        for (const auto& t : in.tau) rel.push_back(t - ti);
        // Reaching out to this sphere's radius plus the largest one is enough to meet every
        // overlapping partner, whatever its sort.
        const auto sites = lattice::SITEGEN((smt[sort_of(i)] + rmax) / in.par, in.tran, rel);
        for (std::size_t k = 0; k < sites.sites.size(); ++k) {
            const int j = sites.isite[k];
            const double d = in.par * lattice::norm(sites.sites[k]);
            // Drops the atom itself and takes each pair of different atoms from one side; j == i
            // stays, so an atom is also tested against its own lattice images.
            if (d < 1e-8 || j < i) continue;
            const double ri = smt[sort_of(i)], rj = smt[sort_of(j)], overlap = ri + rj - d;
            // After the first warning, further small overlaps are skipped but large ones still
            // reach the stop. Two radii of 2.1 at distance 4.1 overlap by 0.1, under the limit of
            // 0.1025, and give a warning; at distance 4.0 the overlap of 0.2 exceeds 0.1 and stops
            // the run.
            if (overlap <= 1e-3 * d || (told && overlap <= 2.5e-2 * d)) continue;
            const std::string first = "The muffin-tin spheres of atom " + name(i) +
                                      (j == i ? " and its lattice image" : " and atom " + name(j)) + " overlap by" +
                                      kernels::format_F(overlap, 8, 4) + " a.u.:";
            const std::string second = "radii" + kernels::format_F(ri, 8, 4) + " and" + kernels::format_F(rj, 8, 4) +
                                       " a.u. at a distance of" + kernels::format_F(d, 8, 4) + " a.u.";
            if (overlap <= 2.5e-2 * d) {
                engine::warning_from("MAKESMT", {first, second});
                told = true;
                continue;
            }
            engine::stop_in("MAKESMT", {first, second, "The full-potential method needs spheres that do not overlap:",
                                        "take smaller radii (key smts of INIFILE, \"MT Sphere\" of the workbench's atoms table)."});
        }
    }
}

// Radius of a sphere holding an equal share of the cell: a volume of 67.02 with two atoms gives
// 33.51 each and a radius of 2.0.
double wigner_seitz_radius(const RadiiInput& in) {
    return std::pow(3.0 * in.vcell / in.natom() * 0.25 / 3.141592653589793, 0.3333333333333);
}

}  // namespace

double cut_to_printed_precision(double r) {
    const std::string text = zivazo::RELL_TO_CHAR(r, 1e-5).substr(0, 6) + "D0  ";
    double v = 0.0;
    kernels::read_first_double(text, v);
    return v;
}

SphereRadii MAKESMT(const RadiiInput& in) {
    const int natom = in.natom();
    const auto ns = static_cast<std::size_t>(in.nsort);
    std::vector<int> neqat(ns, 0);
    for (int s : in.is) {
        if (s < 1 || s > in.nsort) engine::stop_in("MAKESMT", {"Sort number " + std::to_string(s) + " outside 1 .. " + std::to_string(in.nsort) + "."});
        ++neqat[static_cast<std::size_t>(s - 1)];
    }
    // A sort without atoms keeps the radius the settings give it (0 without
    // one, which the test of small spheres below refuses when another sort's
    // radius was computed).
    SphereRadii out;
    out.SMTS = in.smts;
    out.SMT.assign(ns, 0.0);
    out.SASA.assign(ns, 0.0);
    out.RWS = wigner_seitz_radius(in);

    // These methods override even the radii from the settings for sorts that have atoms. The
    // spheres together then have the volume of the cell, and RH and RB are not filled on this
    // path.
    if (in.method == 3 || in.method == 4) {
        for (int i = 0; i < natom; ++i) {
            const auto s = static_cast<std::size_t>(in.is[static_cast<std::size_t>(i)] - 1);
            out.SMT[s] = out.SMTS[s] = out.SASA[s] = out.RWS;
            engine::write_line(position_line(in.tau[static_cast<std::size_t>(i)], in.name[s]));
            engine::write_line(" MT-sphere is now set to the  value = " + kernels::format_G(out.RWS, 14, 7));
        }
        engine::write_line(" All MT-spheres are reset to Wigner-Seitz Radius");
        engine::write_line("");
        return out;
    }

    engine::write_line(" Start finding optimal MT spheres:");
    engine::write_line("");
    const auto mesh = MAKESMT_ATMESH();
    std::vector<FreeAtom> atoms;
    for (std::size_t s = 0; s < ns; ++s) {
        const auto path = atomdata::atomic_density_file(in.den_prefix, in.znuc[s], "MAKESMT");
        atoms.push_back(build_free_atom(mesh, atomdata::read_atomic_density(path, "MAKESMT"), in.znuc[s], in.name[s], path));
    }
    auto sort_of = [&](int atom) { return static_cast<std::size_t>(in.is[static_cast<std::size_t>(atom - 1)] - 1); };

    // Nearest non-empty neighbour of every atom.
    std::vector<lattice::Vec3> nn(static_cast<std::size_t>(natom));
    std::vector<int> neighbour(static_cast<std::size_t>(natom), 0);
    for (int i = 0; i < natom; ++i) {
        const auto& ti = in.tau[static_cast<std::size_t>(i)];
        std::vector<lattice::Vec3> rel;
        for (const auto& t : in.tau) rel.push_back(t - ti);
        // The search starts at 10 a.u. and grows by a factor of 1.3 while no neighbour with
        // nonzero charge turns up: 13, 16.9, 21.97, 28.56. The next step, 37.13, passes 30 and is
        // handed to no_nearest_neighbour.
        double rmax = 10.0 / in.par;
        for (;;) {
            const auto sites = lattice::SITEGEN(rmax, in.tran, rel);
            double dmin = rmax + 1.0;
            for (std::size_t k = 0; k < sites.sites.size(); ++k) {
                const double d = lattice::norm(sites.sites[k]);
                if (d > 1e-8 && d < dmin && std::lround(in.znuc[sort_of(sites.isite[k])]) != 0) {
                    dmin = d;
                    nn[static_cast<std::size_t>(i)] = sites.sites[k];
                    neighbour[static_cast<std::size_t>(i)] = sites.isite[k];
                }
            }
            if (neighbour[static_cast<std::size_t>(i)] != 0) break;
            rmax *= 1.3;
            engine::warning_from("MAKESMT", {"Cluster size is too small. Trying to increase...",
                                             "New Rmax =" + kernels::list_directed_real(rmax * in.par)});
            if (in.par * rmax > 30.0) lattice::no_nearest_neighbour(in.par, in.ini_name);
        }
    }

    // First radius: the maximum of the superposed potential on the line.
    out.RH.assign(static_cast<std::size_t>(natom), 1e15);
    for (int i = 0; i < natom; ++i) {
        const auto ui = static_cast<std::size_t>(i);
        const auto& ti = in.tau[ui];
        // The cluster is centred on the middle of the line, so both ends are treated alike, and
        // its radius is at least three times the neighbour distance.
        const double rc = std::max(3.0 * lattice::norm(nn[ui]), 10.0 / in.par);
        const lattice::Vec3 mid = ti + 0.5 * nn[ui];
        std::vector<lattice::Vec3> rel;
        for (const auto& t : in.tau) rel.push_back(t - mid);
        const auto sites = lattice::SITEGEN(rc, in.tran, rel);
        int kmax = 0;
        double vmax = 0.0;
        for (int k = 0; k <= 100; ++k) {
            const lattice::Vec3 p = ti + (0.01 * k) * nn[ui] - mid;
            double v = 0.0;
            for (std::size_t j = 0; j < sites.sites.size(); ++j)
                v += atoms[sort_of(sites.isite[j])].potential(mesh, in.par * lattice::norm(p - sites.sites[j]));
            // k == 0 seeds vmax, so negative potentials work too; with the strict comparison the
            // point nearest atom i wins a tie.
            if (k == 0 || v > vmax) {
                vmax = v;
                kmax = k;
            }
        }
        const double d1 = in.par * lattice::norm((0.01 * kmax) * nn[ui]);
        const double d2 = in.par * lattice::norm((0.01 * kmax) * nn[ui] - nn[ui]);
        out.RH[ui] = std::min(out.RH[ui], d1);
        // The same maximum bounds the neighbour from its side: at kmax = 40 on a line of 5 a.u.,
        // atom i gets 2.0 and the neighbour 3.0.
        auto& rn = out.RH[static_cast<std::size_t>(neighbour[ui] - 1)];
        rn = std::min(rn, d2);
    }
    // A maximum at k = 0 yields a radius of zero, which is lifted here so that BLOWMTS starts from
    // positive radii.
    for (double& r : out.RH) r = std::max(r, 0.01);

    out.RB.assign(static_cast<std::size_t>(natom), 0.0);
    std::vector<double> tau_flat;
    for (const auto& t : in.tau) tau_flat.insert(tau_flat.end(), t.begin(), t.end());
    numkernels::BLOWMTS(out.RH, out.RB, in.tran[0], in.tran[1], in.tran[2], tau_flat, natom);
    for (double& r : out.RB) r *= in.par;

    // Averages the touching radii over the atoms of a sort; a sort without atoms is not visited,
    // so there is no division by its zero count.
    std::vector<double> smtw(ns, 0.0);
    for (int i = 0; i < natom; ++i)
        smtw[sort_of(i + 1)] += out.RB[static_cast<std::size_t>(i)] / neqat[sort_of(i + 1)];
    std::vector<bool> given(ns);
    for (std::size_t s = 0; s < ns; ++s) {
        smtw[s] = cut_to_printed_precision(smtw[s]);
        // A setting within 1e-10 of zero counts as not given, and the cut average takes its place;
        // a given radius is used as it stands.
        given[s] = std::abs(in.smts[s]) > 1e-10;
        if (given[s]) smtw[s] = in.smts[s];
    }

    for (int i = 0; i < natom; ++i) {
        const auto s = sort_of(i + 1);
        engine::write_line(position_line(in.tau[static_cast<std::size_t>(i)], in.name[s]));
        if (given[s]) {
            engine::write_line(" MT-sphere read from input  INIFILE = " + kernels::format_G(in.smts[s], 14, 7));
        } else {
            engine::write_line(" MT-sphere from INIFILE is not known! See below:");
            out.SMT_AUTO = true;
            out.SMTS[s] = smtw[s];
        }
        engine::write_line(" MT-sphere from  Hartree  potential = " + kernels::format_G(out.RH[static_cast<std::size_t>(i)], 14, 7));
        engine::write_line(" MT-sphere blowed   until  touching = " + kernels::format_G(out.RB[static_cast<std::size_t>(i)], 14, 7));
        engine::write_line(" MT-sphere is now set to the  value = " + kernels::format_G(out.SMTS[s], 14, 7));
    }

    double vspheres = 0.0;
    for (int i = 0; i < natom; ++i) vspheres += FOUR_PI_3 * std::pow(out.SMTS[sort_of(i + 1)], 3);
    // x scales the spheres so that their volumes add up to the cell. With a cell of 200 and
    // spheres of 100, x is about 1.26; a limit ovrl of 1.15 then makes y = 1.15, while SASA still
    // uses the full x.
    const double x = std::pow(in.vcell / vspheres, 0.33333333333333);
    const double y = std::min(x, in.ovrl);
    std::vector<double> sovl(ns);
    for (std::size_t s = 0; s < ns; ++s) {
        out.SASA[s] = x * out.SMTS[s];
        sovl[s] = y * out.SMTS[s];
    }
    engine::write_line("");
    engine::write_line(" Maximum overlap allowed from setup = " + kernels::format_G(in.ovrl, 14, 7));
    engine::write_line(" Overlap required  to  fill  volume = " + kernels::format_G(x, 14, 7));
    engine::write_line(" Overlap finally set  to  the value = " + kernels::format_G(y, 14, 7));
    // Method 1 works with the overlapped radii; SMTS keeps the unscaled ones in either case.
    if (in.method == 1) {
        engine::write_line(" All MT-spheres are reset to overlapped spheres!");
        engine::write_line("");
        out.SMT = sovl;
    } else {
        out.SMT = out.SMTS;
    }
    if (in.method == 2) check_overlapping_spheres(in, out.SMT);  // plane waves
    // The flag covers the whole run, so one computed radius puts every sort under this test, given
    // ones included; with all radii given, small ones pass.
    for (std::size_t s = 0; s < ns; ++s)
        if (out.SMT[s] <= 0.5 && out.SMT_AUTO)
            engine::stop_in("MAKESMT", {"MT-sphere is found to be too small (less than 0.5 a.u)",
                                        kernels::list_directed_real(out.SMT[s]) + " " + in.name[s],
                                        "If this is an empty sphere, try to remove it.",
                                        "In another case, the algorithm for finding MT-spheres",
                                        "seems to do not work properly in this situation."});
    return out;
}

}  // namespace scfsetup
