#pragma once
// A one-atom fcc cell with its real band pass: the parameter stage of a
// copper-like sphere, Bloch sums, k-point matrices and the band problem at
// the irreducible points of a cubic mesh (or at points a test lists).

#include "bandmode/band_pass_work.h"

#include "engine/testing/captured_output.h"
#include "harmonics/gaunt.h"
#include "harmonics/rotation_data.h"
#include "radial/radial_solutions.h"
#include "scfsetup/space_group_setup.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <unistd.h>

namespace bandmode::testing {

using lattice::Vec3;

constexpr double kPar = 6.8;

// One atom with an s, p, d basis (up to lmaxb) and tails up to lmaxt in a
// sphere of a transition metal, -rV = 2Z exp(-r/1.5) + 2 with Z = 29, on an
// n x n x n mesh reduced by the cubic group; the lattice constant `par`
// (bohr) sets the cell, the sphere (0.35 par) and the atomic sphere.
struct FccCell {
    potpar::OrbitalSetup setup;
    potpar::SphericalPotentialInput potential;
    potpar::ParameterArrays parameters;
    lattice::LatticeInput geometry;
    lattice::LatticeLists lists;
    harmonics::GauntTable gnt;
    kmesh::KMesh mesh;
    std::string scratch;
    // The full cubic point group about the one atom: the symmetrisation of
    // the band sums works with every operation.
    scfsetup::GroupSetup group;
    BandSums sums;

    explicit FccCell(int n, int nspin = 1, int nw = 0, int lmaxt = 3, double z = 29.0, int lmaxb = 2, double range = 1.5,
                     double par = kPar) {
        gnt = harmonics::make_gaunt_table(std::max(8, lmaxt + lmaxb + 2));
        const double smt = 0.35 * par;
        setup.nspin = nspin;
        setup.npan = 1;
        setup.nkapmax = 1;
        setup.alat = par;
        setup.sorts.push_back({lmaxb, lmaxt, 0, std::cbrt(3.0 / (16.0 * std::numbers::pi)) * par, 1, z, 1.0, lmaxt});
        setup.lmaxtmax = lmaxt;
        setup.lmaxbmax = lmaxb;
        setup.atom_sort = {0};
        setup.nkap = {1};
        setup.ek.resize({1, 1});
        setup.ek(0, 0) = -0.3;
        setup.allocate_tables();
        setup.sortpan(0, 0) = 1;
        for (int l = 0; l <= lmaxt; ++l) {
            setup.sbasis(l, 0, 0, 0) = l <= lmaxb;
            setup.orbclass(l, 0, 0, 0) = 1;
        }
        potpar::SortSphere sphere{radial::make_radial_mesh(smt, 800, 12.0 / 800), {}};
        std::vector<double> rv;
        for (double r : sphere.mesh.r) rv.push_back(2.0 * z * std::exp(-r / range) + 2.0);
        for (int s = 0; s < nspin; ++s) sphere.rv.push_back(rv);
        potential.sorts.push_back(sphere);
        potpar::AtomPotential v;
        v.allocate(sphere.mesh.nrad, 1, nspin, 1, 0);
        v.harmonic_of[0] = 0;
        for (int s = 0; s < nspin; ++s)
            for (int i = 1; i <= sphere.mesh.nrad; ++i)
                v.at(i, 0, s, 0) = -std::sqrt(4.0 * std::numbers::pi) * rv[static_cast<std::size_t>(i)] /
                                   sphere.mesh.r[static_cast<std::size_t>(i)];
        potential.atoms = {v};
        potpar::ensure_orbital_tables(parameters, setup);
        const double enu[] = {-0.2, -0.1, 0.0, 0.0};
        for (int l = 0; l <= lmaxt; ++l) {
            for (int s = 0; s < nspin; ++s) parameters.ENU(l, 0, 0, 0, s) = enu[std::min(l, lmaxb)];
            const radial::Phase ph = radial::RAD_PHASE(parameters.ENU(l, 0, 0, 0, 0), l, rv, sphere.view(), 0);
            setup.mqn(l, 0, 0, 0) = static_cast<int>(std::floor(ph.phase));
        }

        geometry.PAR = par;
        geometry.A = {Vec3{0, 0.5, 0.5}, Vec3{0.5, 0, 0.5}, Vec3{0.5, 0.5, 0}};
        geometry.B = lattice::reciprocal(geometry.A);
        geometry.TAU = {Vec3{0, 0, 0}};
        geometry.IS = {1};
        geometry.LMAXB = {lmaxb};
        geometry.LMAXT = {lmaxt};
        geometry.LMAXV = {lmaxt};
        geometry.NKAP = {1};

        harmonics::RotationData rot;
        rot.lrotg = 1;
        harmonics::WIGMAT(rot, 1, 'C');
        kmesh::KMeshInput k;
        k.NDIV = k.NDIC = {n, n, n};
        k.NDIW = nw > 0 ? kmesh::Divisions{nw, nw, nw} : k.NDIV;
        k.BZVEC = k.B = geometry.B;
        k.ops = kmesh::group_ops(rot);
        group.rot.lrotg = lmaxt;
        harmonics::WIGMAT(group.rot, lmaxt, 'C');
        group.group.natom = 1;
        for (int g = 1; g <= 48; ++g) {
            group.group.IRGRP.push_back(g);
            group.group.IPATOM.push_back(1);
            group.group.TAUGRP.insert(group.group.TAUGRP.end(), {0.0, 0.0, 0.0});
            group.group.USPINGRP.insert(group.group.USPINGRP.end(), {1.0, 0.0, 0.0, 1.0});
        }
        group.group.NGRP = 48;
        engine::testing::CapturedOutput quiet;
        mesh = kmesh::MAKETTR(k);
        geometry.XKP = mesh.XKP;
        lists = lattice::VECGEN(geometry);
        setup.avw = lattice::EwaldSums(lists, geometry.A, 1).w() * par;
        scratch = (std::filesystem::temp_directory_path() / ("bpwork_" + std::to_string(::getpid()))).string();
    }

    BandPassWorkInput input() {
        BandPassWorkInput in;
        in.setup = &setup;
        in.potential = &potential;
        in.parameters = &parameters;
        in.geometry = &geometry;
        in.lists = &lists;
        in.gaunt = &gnt;
        in.kmesh = &mesh;
        in.scratch = scratch;
        in.sums = &sums;
        in.group = &group;
        return in;
    }
};

inline BandPassInput pass_input(BandPassWork& work, double nelec) {
    BandPassInput in;
    in.nk = work.points_per_panel();
    in.nk_tetra = work.weights_mesh_points();
    in.nelec = nelec;
    in.input_first = 6;
    in.input_last = 6;
    in.panel1_bands = [&work] { return work.panel1_bands(); };
    in.panel1_kpoints = work.panel1_kpoints();
    return in;
}

}  // namespace bandmode::testing
