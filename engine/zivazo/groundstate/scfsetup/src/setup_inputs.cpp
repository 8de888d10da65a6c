/*
 * Translates parsed settings and a structure record into the argument structures of other setup
 * steps, computing little itself. The k-mesh input can be built only once the GroupSetup exists,
 * because its operations are derived from the rotations and elements held there.
 */
#include "scfsetup/setup_inputs.h"

#include "kmesh/group_ops.h"

#include <algorithm>
#include <cstddef>

namespace scfsetup {

// Takes the largest of the three l limits over the sorts and adds one: limits 2, 3 and 6 give 7,
// and an empty sort list gives 1.
int angular_cutoff(const zivazo::IniSettings& ini) {
    int l = 0;
    for (const auto& s : ini.sorts) l = std::max({l, s.lmaxb, s.lmaxt, s.lmaxv});
    return l + 1;
}

GroupInput group_input(const zivazo::IniSettings& ini, const zivazo::StructureRecord& str) {
    GroupInput in;
    in.nsort = ini.nsort;
    in.nspin = ini.nspin;
    in.norbs = ini.norbs;
    in.is = ini.is;
    // Sorts are appended in order, so the axis components of one sort follow those of the sort
    // before it; MAKEGRP brings both axis lists to three numbers per sort.
    for (const auto& s : ini.sorts) {
        in.znuc.push_back(s.znuc);
        in.namein.push_back(s.name);
        in.axmag.insert(in.axmag.end(), s.axmag.begin(), s.axmag.end());
        in.axext.insert(in.axext.end(), s.axext.begin(), s.axext.end());
    }
    for (const auto& p : str.atpos) in.tau.push_back({p[0], p[1], p[2]});
    in.tran = str.rbas;
    in.lgroup = ini.lgroup;
    in.rsys = str.isys;
    in.kovfile = str.kovfile;
    in.lgnt = angular_cutoff(ini);
    return in;
}

kmesh::KMeshInput kmesh_input(const zivazo::IniSettings& ini, const zivazo::StructureRecord& str, const GroupSetup& group) {
    kmesh::KMeshInput in;
    in.NDIV = ini.ndiv;
    in.NDIW = ini.weight_mesh;
    in.NDIC = ini.semicore_mesh;
    in.KGRID = kmesh::kGbas;
    in.BZVEC = str.kbas;
    in.B = str.rlat;
    in.NPAN = ini.npanel;
    for (int p = 0; p < ini.npanel; ++p) {
        // A panel without an entry in nbwin gets 0, so NBNDWIN has one number for each panel.
        const auto at = static_cast<std::size_t>(p);
        in.NBNDWIN.push_back(at < ini.orbitals.nbwin.size() ? ini.orbitals.nbwin[at] : 0);
    }
    in.ops = kmesh::group_ops(group.rot, group.group);
    return in;
}

taskfiles::TaskReadContext task_read_context(const zivazo::IniSettings& ini, const zivazo::StructureRecord& str) {
    taskfiles::TaskReadContext c;
    c.method = ini.method;
    c.window = ini.window;
    c.lmto = ini.lmto;
    c.ndiv = ini.ndiv;
    c.ndiw = ini.weight_mesh;
    c.ndivdir = ini.ndivdir;
    c.norbs = ini.norbs;
    c.btoa = str.btoa;
    c.ctoa = str.ctoa;
    c.strninv = str.strninv;
    c.rlat = str.rlat;
    return c;
}

std::vector<taskfiles::SymmetryLine> structure_lines(const zivazo::StructureRecord& str) {
    std::vector<taskfiles::SymmetryLine> lines;
    for (const auto& d : str.dirs) lines.push_back({d.points[0], d.points[1], d.labels[0], d.labels[1]});
    return lines;
}

}  // namespace scfsetup
