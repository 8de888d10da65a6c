/*
 * Finds the space group of a crystal and reports how its atoms fall into equivalent classes.
 * MAKEGRP runs trial searches in the cubic, hexagonal and, on request, input rotational systems,
 * compares their sizes, and then builds the final group with the full angular cutoff. Trials and
 * final search share one RotationData, which WIGMAT refills, so the final call has to come last.
 * keep_elements cuts a finished group down to chosen elements; both routes end in close_group,
 * which rebuilds the multiplication table.
 */
#include "scfsetup/space_group_setup.h"

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace scfsetup {
namespace {

constexpr double GROUP_TOL = 1e-5;

// ipatom is flat with the atom index running fastest: the image of atom i (from 0) under operation
// g (from 0) is at i + natom * g, and its value is an atom number counted from 1.
struct SearchResult {
    int count = 0;
    std::vector<int> ipatom;  // (natom, count)
};

// Overwrites rot with the rotations of the given system and keeps from the group only its size and
// atom table. The classes argument decides which atoms may map onto each other, which is how one
// routine serves both the charge-based and the sort-based count.
SearchResult search(harmonics::RotationData& rot, const GroupInput& in, char system, std::span<const int> classes,
                    int lmax, const std::vector<double>& axmag, const std::vector<double>& axext) {
    harmonics::WIGMAT(rot, lmax, system, in.kovfile);
    numkernels::SpaceGroup g;
    std::vector<double> tau;
    for (const auto& t : in.tau) tau.insert(tau.end(), t.begin(), t.end());
    const auto a = lattice_columns(in.tran);
    numkernels::GROUPS(rot, g, a, tau, classes, in.natom(), in.nsort, in.norbs, axmag, axext, GROUP_TOL);
    return {g.NGRP, g.IPATOM};
}

// The elements of the group whose rotation is the identity (its l = 1
// block to 1e-10), the identity element among them.
int pure_translations(const harmonics::RotationData& rot, const numkernels::SpaceGroup& g) {
    int n = 0;
    for (int e = 0; e < g.NGRP; ++e) {
        const int h = g.IRGRP[static_cast<std::size_t>(e)];
        if (rot.lrotg < 1 || h < 1 || rot.U.size() < static_cast<std::size_t>(rot.nlmbg()) * static_cast<std::size_t>(h)) continue;
        const auto d = rot.u(h).subspan(static_cast<std::size_t>(harmonics::lblock_offset(1)), 9);
        bool identity = true;
        for (std::size_t i = 0; i < 9 && identity; ++i) identity = std::abs(d[i] - (i % 4 == 0 ? 1.0 : 0.0)) <= 1e-10;
        if (identity) ++n;
    }
    return n;
}

std::string position_text(const lattice::Vec3& t) {
    return "(" + kernels::format_G(t[0], 12, 5) + "," + kernels::format_G(t[1], 12, 5) + "," +
           kernels::format_G(t[2], 12, 5) + ")";
}

void sort_blocks(const GroupInput& in, const std::vector<int>& cls, int ncls) {
    for (int k = 1; k <= ncls; ++k) {
        engine::write_line(" SORT " + kernels::format_I(k, 4) + "; the following atoms are equivalent:");
        for (int i = 0; i < in.natom(); ++i)
            if (cls[static_cast<std::size_t>(i)] == k)
                engine::write_line(" Atom " + kernels::format_I(i + 1, 4) + "; " + position_text(in.tau[static_cast<std::size_t>(i)]) +
                                   " :" + kernels::format_A(in.namein[static_cast<std::size_t>(in.is[static_cast<std::size_t>(i)] - 1)], 10));
    }
}

}  // namespace

// Stores each lattice vector contiguously: component c of vector k goes to 3 * k + c, so component
// 2 of vector 1 is entry 5.
std::array<double, 9> lattice_columns(const lattice::Mat3& tran) {
    std::array<double, 9> a{};
    for (std::size_t k = 0; k < 3; ++k)
        for (std::size_t c = 0; c < 3; ++c) a[3 * k + c] = tran[k][c];
    return a;
}

// A 0 in the multiplication table marks a product with no matching element, and a single one makes
// the result false.
bool close_group(GroupSetup& g) {
    numkernels::MAKEGRP_AUX(g.rot, g.group);
    return std::none_of(g.group.MULTAB.begin(), g.group.MULTAB.end(), [](int k) { return k == 0; });
}

// keep holds element numbers counted from 1, and its order becomes the new element order. Starting
// from a copy carries over the fields that do not depend on the element, such as natom; the
// per-element arrays are emptied and refilled.
void keep_elements(GroupSetup& g, const std::vector<int>& keep) {
    numkernels::SpaceGroup& s = g.group;
    const auto n = static_cast<std::size_t>(s.natom);
    numkernels::SpaceGroup out = s;
    out.NGRP = static_cast<int>(keep.size());
    out.IRGRP.clear();
    out.TAUGRP.clear();
    out.IPATOM.clear();
    out.RDC.clear();
    out.SPHASE.clear();
    out.USPINGRP.clear();
    for (const int e : keep) {
        if (e < 1 || e > s.NGRP) engine::stop_in("MAKEGRP", {"Element " + std::to_string(e) + " is not one of the group's."});
        const auto at = static_cast<std::size_t>(e - 1);
        // per is the count of values one element owns: element 3 has at = 2, so its three
        // translation components are entries 6 to 8 of TAUGRP.
        auto copy = [at](const auto& from, auto& to, std::size_t per) {
            to.insert(to.end(), from.begin() + static_cast<std::ptrdiff_t>(per * at),
                      from.begin() + static_cast<std::ptrdiff_t>(per * (at + 1)));
        };
        copy(s.IRGRP, out.IRGRP, 1);
        copy(s.TAUGRP, out.TAUGRP, 3);
        copy(s.IPATOM, out.IPATOM, n);
        copy(s.RDC, out.RDC, 3 * n);
        copy(s.SPHASE, out.SPHASE, 2);
        copy(s.USPINGRP, out.USPINGRP, 4);
    }
    s = std::move(out);
    g.rot.NROT = s.NGRP;
    // The table copied from the full group uses the old element numbers, so it has to be built
    // again; a selection that lacks one of its own products comes out as not closed.
    g.closed = close_group(g);
}

GroupSetup MAKEGRP(const GroupInput& in) {
    const int natom = in.natom();
    if (natom < 1) engine::stop_in("MAKEGRP", {"The structure has no atoms."});
    for (int i = 0; i < natom; ++i)
        if (in.is[static_cast<std::size_t>(i)] < 1 || in.is[static_cast<std::size_t>(i)] > in.nsort)
            engine::stop_in("MAKEGRP", {"Atom " + std::to_string(i + 1) + " has sort " +
                                        std::to_string(in.is[static_cast<std::size_t>(i)]) + " outside 1 .. " +
                                        std::to_string(in.nsort) + "."});
    GroupSetup out;
    out.rot.lrotg = std::max(in.lgnt, 2);
    out.rot.memory = in.memory;
    out.rot.proper_products = in.proper_products;
    engine::write_line(" Start analyzing crystal group from input data:");
    engine::write_line("");

    auto znuc_of = [&](int atom) { return in.znuc[static_cast<std::size_t>(in.is[static_cast<std::size_t>(atom)] - 1)]; };
    // Classes by nuclear charge alone: each atom still at 0 opens a class and pulls in those of
    // equal charge, so charges 8, 22, 8 give 1, 2, 1 and nz = 2.
    std::vector<int> zclass(static_cast<std::size_t>(natom), 0);
    int nz = 0;
    for (int i = 0; i < natom; ++i) {
        if (zclass[static_cast<std::size_t>(i)] != 0) continue;
        ++nz;
        for (int j = 0; j < natom; ++j)
            if (std::abs(znuc_of(j) - znuc_of(i)) <= 1e-10) zclass[static_cast<std::size_t>(j)] = nz;
    }

    // Works on padded copies so that GROUPS gets three components for each sort; in the
    // LGROUP_PARA case the axes are zeroed and cannot lower the symmetry.
    std::vector<double> axmag = in.axmag, axext = in.axext;
    axmag.resize(3 * static_cast<std::size_t>(in.nsort), 0.0);
    axext.resize(3 * static_cast<std::size_t>(in.nsort), 0.0);
    if (in.lgroup == LGROUP_PARA) {
        std::fill(axmag.begin(), axmag.end(), 0.0);
        std::fill(axext.begin(), axext.end(), 0.0);
    }

    const char systems[3] = {'C', 'H', 'A'};
    std::array<SearchResult, 3> lat, ops;
    for (int s = 0; s < 3; ++s) {
        if (s == 2 && in.rsys != 3) continue;
        // lat ignores the distinction between sorts of equal charge and ops respects it; the gap
        // between the two counts feeds sorts_split below.
        lat[static_cast<std::size_t>(s)] = search(out.rot, in, systems[s], zclass, 2, axmag, axext);
        ops[static_cast<std::size_t>(s)] = search(out.rot, in, systems[s], in.is, 2, axmag, axext);
        out.nlat[static_cast<std::size_t>(s)] = lat[static_cast<std::size_t>(s)].count;
        out.nops[static_cast<std::size_t>(s)] = ops[static_cast<std::size_t>(s)].count;
    }
    engine::write_line(" Rotational systems ---> Cubic   Hexagonal      Input");
    auto counts = [](const std::array<int, 3>& n) {
        return kernels::format_I(n[0], 3) + std::string(9, ' ') + kernels::format_I(n[1], 3) + std::string(9, ' ') +
               kernels::format_I(n[2], 3);
    };
    engine::write_line(" Pure  lattice   group :" + counts(out.nlat));
    engine::write_line(" Operations with atoms :" + counts(out.nops));

    out.sys_in = in.rsys == 3 ? 'A' : in.rsys == 2 ? 'H' : in.rsys == 1 ? 'C' : ' ';
    if (in.rsys == 3)
        out.sys_found = 'A';
    else
        out.sys_found = out.nops[0] < out.nops[1] ? 'H' : 'C';  // a tie goes to the cubic system
    if (in.rsys == 0) out.sys_in = out.sys_found;
    // A mismatch is reported without changing sys_in: the final group follows the input system,
    // while the classification below follows the system found.
    if (out.sys_found != out.sys_in && out.sys_in != 'A') {
        engine::write_line(" CHECK INPUT ROTATIONAL SYSTEM!");
        engine::write_line(std::string(" Found rotational system:") + out.sys_found);
        engine::write_line(std::string(" Input rotational system:") + out.sys_in);
    }

    const std::size_t found = out.sys_found == 'A' ? 2 : out.sys_found == 'H' ? 1 : 0;
    std::vector<int> cls2(static_cast<std::size_t>(natom), 0);
    int n2 = 0;
    for (int i = 0; i < natom; ++i) {
        if (cls2[static_cast<std::size_t>(i)] != 0) continue;
        ++n2;
        // One pass over the operations collects the whole orbit of atom i, since a group contains
        // the products of its operations. With natom = 2, the image of atom 0 under g = 3 is read
        // at index 6.
        for (int g = 0; g < lat[found].count; ++g) {
            const int j = lat[found].ipatom[static_cast<std::size_t>(i + natom * g)] - 1;
            if (zclass[static_cast<std::size_t>(j)] == zclass[static_cast<std::size_t>(i)]) cls2[static_cast<std::size_t>(j)] = n2;
        }
    }
    engine::write_line("");
    engine::write_line(" Classifying atoms over different sorts :");
    engine::write_line("");
    engine::write_line(" PRINTOUT # 1");
    engine::write_line(" # of sorts according to input  nuclear charges:" + kernels::format_I(nz, 4));
    sort_blocks(in, zclass, nz);
    engine::write_line("");
    engine::write_line(" PRINTOUT # 2");
    engine::write_line(" # of sorts according to  lattice  group  found:" + kernels::format_I(n2, 4));
    sort_blocks(in, cls2, n2);
    engine::write_line("");
    engine::write_line(" PRINTOUT # 3");
    engine::write_line(" # of sorts read from input  data  file INIFILE:" + kernels::format_I(in.nsort, 4));
    sort_blocks(in, in.is, in.nsort);
    if (in.nsort != n2)
        for (const char* line :
             {"Warning message from <MAKEGRP>:", "It is not necessarily true that sorting due to",
              "lattice group (printout # 2 above) gives exact", "classification of atoms over different sorts",
              "since sorting was done according to Znuc and", "symmetry operations. This sorting does not",
              "take into account the difference caused by, e.g.", "magnetic structure. However, since sorting read",
              "from INIFILE (printout # 3) is different from", "printout # 2, it is recommended to check input",
              "IS(iatom) array."})
            engine::write_line(std::string(" ") + line);

    // The trial searches left rot at degree 2 and in the last system tried, so it is refilled for
    // the chosen system before GROUPS uses it.
    harmonics::WIGMAT(out.rot, in.lgnt, out.sys_in, in.kovfile);
    // Has to follow WIGMAT, which sets up the rotations, and precede GROUPS, so that the search is
    // limited to the first rotation.
    if (in.lgroup == LGROUP_UNIT) out.rot.NROT = 1;
    out.sorts_split = ops[found].count < lat[found].count || in.nsort > n2;
    out.without_group = in.lgroup == LGROUP_UNIT && lat[found].count > 1;
    out.GRP_KINV = out.rot.IINV;
    std::vector<double> tau;
    for (const auto& t : in.tau) tau.insert(tau.end(), t.begin(), t.end());
    const auto a = lattice_columns(in.tran);
    numkernels::GROUPS(out.rot, out.group, a, tau, in.is, natom, in.nsort, in.norbs, axmag, axext, GROUP_TOL);
    // More than one element with identity rotation means that a fractional translation maps the
    // crystal onto itself, so the cell holds several smaller ones.
    out.folded = pure_translations(out.rot, out.group) > 1;

    engine::write_line("");
    engine::write_line(" Group elements discovered for lattice :" + kernels::format_I(out.group.NGRP, 4));
    const char* chosen = out.sys_in == 'C'   ? " Cubic rotational system  is  selected :"
                         : out.sys_in == 'H' ? " Hexagonal rotational  system is  used :"
                                             : " Input rotational  system will be used :";
    engine::write_line(std::string(chosen) + "   " + out.sys_in);
    engine::write_line("");
    out.closed = close_group(out);
    if (out.group.NGRP <= 0 || (out.group.NGRP <= 48 && out.closed)) {
        engine::write_line("");
        engine::write_line(" # of irreducible representations found:" + kernels::format_I(0, 4));
    }
    return out;
}

}  // namespace scfsetup
