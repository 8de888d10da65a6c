#include "bandmode/setup_lattice.h"

#include "keyinput/records.h"
#include "kmesh/group_ops.h"
#include "engine/run_stop.h"
#include "scfsetup/setup_inputs.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

namespace bandmode {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

lattice::Mat3 vectors(const zivazo::Mat3& m) {
    lattice::Mat3 out{};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) out[at(i)][at(k)] = m[at(i)][at(k)];
    return out;
}

std::vector<lattice::Vec3> positions(const std::vector<zivazo::Vec3>& v) {
    std::vector<lattice::Vec3> out;
    for (const auto& p : v) out.push_back({p[0], p[1], p[2]});
    return out;
}

bool plane_wave_method(const BandModeRun& d) { return d.ini.method == 2; }

}  // namespace

bool envelope_in_basis(const zivazo::IniSettings& ini, int l, int sort, int k, int panel) {
    if (panel == 0) return ini.valence.bas(l, sort, k, 0) != 0;
    const auto& b = ini.orbitals.bassrt;
    return !b.empty() && l < b.extent(0) && b(l, sort, k, panel) != 0;
}

void make_hankel_cutoffs(zivazo::RunState&, BandModeRun& d) {
    if (!plane_wave_method(d)) return;
    const auto& ini = d.ini;
    lattice::MakeHanInput in;
    in.EPSR = ini.epsr;
    in.EPSG = ini.epsg;
    for (int p = 0; p < ini.npanel; ++p) {
        const int nkap = at(p) < ini.nkap.size() ? ini.nkap[at(p)] : 1;
        std::vector<lattice::cplx> ek;
        for (int k = 0; k < nkap; ++k) ek.push_back(ini.ek(k, p));
        in.EK.push_back(std::move(ek));
        std::vector<std::vector<std::vector<bool>>> by_kap;
        for (int k = 0; k < nkap; ++k) {
            std::vector<std::vector<bool>> by_sort;
            for (int s = 0; s < ini.nsort; ++s) {
                std::vector<bool> by_l;
                for (int l = 0; l <= ini.valence.lmax_l; ++l) by_l.push_back(envelope_in_basis(ini, l, s, k, p));
                by_sort.push_back(std::move(by_l));
            }
            by_kap.push_back(std::move(by_sort));
        }
        in.LBASIS.push_back(std::move(by_kap));
    }
    for (int s = 0; s < ini.nsort; ++s) {
        const auto& sort = ini.sorts[at(s)];
        std::string label = sort.name;
        label.resize(10, ' ');
        in.sorts.push_back({sort.lmaxb, sort.lmaxv, d.radii.SMT[at(s)], label});
    }
    in.PAR = ini.par;
    in.strained = d.str.istrn == 1;
    in.STRAIN = vectors(d.str.strn);
    in.GPLW = d.plw.GPLW;
    in.EPLW = d.plw.ECUTPLW;
    in.TAU = positions(d.str.atpos);
    in.IS = ini.is;
    in.no_root_text = d.han_no_root_text;
    d.han = lattice::MAKEHAN(in);
    // The largest Ecut of the table, and the largest of the envelopes whose
    // l a valence shell of the sort's free atom occupies: the heads that
    // carry the bonding (copper's d, silicon's p), against the higher l of
    // the tails that only polarise.
    d.envelope_ecut = 0.0;
    d.head_ecut = {};
    for (std::size_t p = 0; p < d.han.CUT.size(); ++p)
        for (std::size_t k = 0; k < d.han.CUT[p].size(); ++k)
            for (std::size_t s = 0; s < d.han.CUT[p][k].size(); ++s) {
                const zivazo::SortSettings& sort = ini.sorts[s];
                int occupied = 0;
                for (const zivazo::ConfLevel& level : sort.conf)
                    if (level.cls == zivazo::VALENCE_LEVEL && level.occupation > 0.0) occupied = std::max(occupied, level.l);
                for (std::size_t l = 0; l < d.han.CUT[p][k][s].size() && l <= 5; ++l) {
                    if (l >= in.LBASIS[p][k][s].size() || !in.LBASIS[p][k][s][l]) continue;
                    const double ecut = d.han.CUT[p][k][s][l] * d.han.CUT[p][k][s][l];
                    d.envelope_ecut = std::max(d.envelope_ecut, ecut);
                    if (static_cast<int>(l) <= occupied && ecut > d.head_ecut.ecut)
                        d.head_ecut = {ecut, zivazo::trimmed(sort.name), static_cast<int>(l)};
                }
            }
}

// The share of the valence heads' largest Ecut below which the Taylor
// cut-off energy is warned of (measured figures below).
constexpr double kTaylorShareWarned = 0.7;

namespace {

// A phonon or magnon run is warned whenever the Taylor sphere leaves part of
// an envelope outside, at any share.  The band problem of each state takes
// the envelopes' plane waves beyond the sphere about its own point at G, the
// point dropped; the response's sums take both states of a pair (k, k + q)
// about k's point, so off q = 0 the states at k + q are not those of their
// band problem, and the response is not the derivative of its own ground
// state.  Measured (the split on against off, the same cut):
//   fcc Cu, presets, 8^3      X -2.0 %, the two-atom cell at Gamma +0.6 %
//   fcc Cu, epsg 0.004, 16^3  X -2.5 %, Gamma +0.6 %, its total energies
//                             (radial functions held) -0.3 %
//   fcc Pt by gold's recipe, 24^3: X 4.9 % below its own frozen phonon.
void warn_response_taylor_sphere(const BandModeRun& d, double taylor) {
    if (!d.response_start || d.ini.keyt == 0 || taylor >= d.envelope_ecut) return;
    auto F = [](double v) {
        char b[32];
        std::snprintf(b, sizeof b, "%.1f", v);
        return std::string(b);
    };
    const double holds = std::ceil(10.0 * d.tei.BZM * std::sqrt(d.envelope_ecut / taylor)) / 10.0;
    engine::warning_from(
        "LRT_SETUP",
        {"The Taylor sphere (INIFILE bzm = " + F(d.tei.BZM) + ", " + F(taylor) +
             " Ry) does not hold the envelopes (largest Ecut " + F(d.envelope_ecut) + " Ry): off q = 0 the",
         "response takes the plane waves of the states at k + q beyond it at q + G, where their band problem took",
         "them at G, so it is not the derivative of its own ground state (copper at the presets: D at X 2.0 % low,",
         "with epsg = 0.004 2.5 %; platinum by gold's recipe: 4.9 % below its own frozen phonon). Make the ground",
         "state and the response runs with bzm = " + F(holds) + ", which holds every envelope (docs/response.md)."});
}

}  // namespace

void make_teilor_sphere(zivazo::RunState&, BandModeRun& d) {
    if (!plane_wave_method(d)) return;
    d.tei = lattice::MAKETEI(vectors(d.str.rlat), d.str.istrn == 1, vectors(d.str.strn), d.plw.GPLW, d.ini.bzm, d.ini.keyt,
                             d.ini.par);
    d.ini.bzm = d.tei.BZM;
    // The Taylor sphere is counted in the cell's own zone radii: a supercell
    // at the preset bzm ends its plane-wave sums well below the envelopes'
    // cut-off.  How far the total energy moves follows the share of the
    // valence heads' Ecut that the sphere reaches (per atom, against a
    // sphere that holds the whole table, beyond which the energy does not
    // move in its tenth digit):
    //   0.20  fcc Cu's 8-atom cell (d) 1.6 mRy      0.67  hcp Co (d) 0.51
    //   0.31  NiO (O p) 0.73                        0.74  MgO (O p) 0.018
    //   0.33  Cu 8-atom cell, bzm 6.5 0.26          0.78  fcc Cu (d) 0.010
    //   0.43  Si (p) 2.9                            0.78  Cu 8-atom cell, bzm 10 0.02
    //   0.50  Cu 8-atom cell, bzm 8 0.44            0.81  hcp Co, bzm 5.5 0.08
    //                                               0.93  Al, sharper envelopes 0.02
    // The largest Ecut of the table does not tell these apart (MgO's O d
    // and aluminium's d tails lie far above the sphere at 0.02 mRy).
    const double taylor = std::pow(2.0 * M_PI * d.tei.RTEI / d.ini.par, 2);
    if (taylor < kTaylorShareWarned * d.head_ecut.ecut) {
        const double holds = std::ceil(10.0 * d.tei.BZM * std::sqrt(d.envelope_ecut / taylor)) / 10.0;
        auto F = [](double v) {
            char b[32];
            std::snprintf(b, sizeof b, "%.1f", v);
            return std::string(b);
        };
        const std::string l(1, "spdfgh"[d.head_ecut.l]);
        engine::warning_from(
            "MAKETEI", {"The Taylor cut-off energy " + F(taylor) + " Ry lies below 0.7 of the Ecut " + F(d.head_ecut.ecut) +
                            " Ry of sort " + d.head_ecut.sort + "'s " + l + " envelopes (a valence " + l + " shell),",
                        "so the plane-wave sums stop short of the envelopes (INIFILE bzm = " + F(d.tei.BZM) + "). bzm = " +
                            F(holds) + " holds every envelope of the table (largest Ecut " + F(d.envelope_ecut) + " Ry)."});
    }
    warn_response_taylor_sphere(d, taylor);
}

void make_clusters(zivazo::RunState&, BandModeRun& d) {
    const auto& ini = d.ini;
    lattice::ClusterInput in;
    in.A = vectors(d.str.rbas);
    in.TAU = positions(d.str.atpos);
    in.IS = ini.is;
    for (const auto& s : ini.sorts) {
        in.labels.push_back(s.tag);
        in.RLOC.push_back(s.rloc);
    }
    in.btoa = d.str.btoa;
    in.ctoa = d.str.ctoa;
    in.RCLS = ini.rcls;
    const auto& group = d.group.group;
    in.rotl1 = kmesh::group_ops(d.group.rot, group).rotl1;
    for (int g = 1; g <= group.NGRP; ++g) {
        std::vector<int> images;
        for (int a = 1; a <= ini.natom; ++a) images.push_back(group.ipatom(a, g));
        in.IGATOM.push_back(std::move(images));
    }
    // The radii the clusters were built with (defaults filled in, a hair
    // above the shell they close) stay with the tables: written back into
    // the settings they would grow with every run that saves INIFILE.
    d.env = lattice::MAKEENV(in);
}

void make_kmesh(zivazo::RunState&, BandModeRun& d) {
    kmesh::KMeshInput in = scfsetup::kmesh_input(d.ini, d.str, d.group);
    in.older_count_lines = d.older_kpoint_counts;
    in.lines_without_mesh = d.lines_without_mesh;
    // The lines or the list of a task file replace the points of the valence
    // panel (matched onto the mesh where they lie on it); the other k-grid
    // kinds keep the reciprocal cell, all but the drawing cube below.
    const auto& task = d.task;
    if (task.tasks.fat != 0 || task.tasks.dos != 0 || task.tasks.frs != 0 || task.tasks.opt != 0 ||
        task.tasks.img != 0 || task.tasks.tra != 0 || task.tasks.hiq != 0) {
        // A task run's meshes are the task file's (the settings' unless it
        // gives its own divisions).
        in.NDIV = task.ndiv;
        in.NDIW = task.ndiw;
        in.NDIC = task.ndic;
        if (task.kgrid == KGRID_DIRS) {
            in.KGRID = kmesh::kDirs;
            for (const auto& line : task.dirs)
                in.task.DIRK.push_back({kmesh::Vec3{line.start[0], line.start[1], line.start[2]},
                                        kmesh::Vec3{line.end[0], line.end[1], line.end[2]}});
            in.task.NDIVDIR = task.ndivdir;
        } else if (task.kgrid == KGRID_KLST) {
            in.KGRID = kmesh::kKlst;
            for (const auto& v : task.klst) in.task.KLIST.push_back(kmesh::Vec3{v[0], v[1], v[2]});
        }
    }
    // The topology task's own points: tori, plaquettes, the time-reversal
    // invariant momenta or the area box, or the mesh of its divisions.
    if (task.tasks.top != 0) {
        in.NDIV = task.ndiv;
        in.NDIW = task.ndiw;
        in.NDIC = task.ndic;
        const auto& top = task.topology;
        auto k3 = [](const Vec3& v) { return kmesh::Vec3{v[0], v[1], v[2]}; };
        auto surfaces = [&](const std::vector<taskfiles::KSurface>& list) {
            std::vector<std::array<kmesh::Vec3, 3>> out;
            for (const auto& t : list) out.push_back({k3(t.v[0]), k3(t.v[1]), k3(t.v[2])});
            return out;
        };
        switch (task.kgrid) {
        case taskfiles::KGRID_TORI:
            in.KGRID = kmesh::kTori;
            in.task.TORDEF = surfaces(top.tori);
            in.task.NDIVTOR = top.ndivtor;
            break;
        case taskfiles::KGRID_PLAQ:
            in.KGRID = kmesh::kPlaq;
            in.task.PLAQDEF = surfaces(top.plaq);
            in.task.NDIVPLA = top.ndivpla;
            break;
        case taskfiles::KGRID_TRIM:
            in.KGRID = kmesh::kTrim;
            for (const Vec3& v : top.trim) in.task.TRIMK.push_back(k3(v));
            break;
        case taskfiles::KGRID_AREA:
            in.KGRID = kmesh::kArea;
            for (std::size_t i = 0; i < 4; ++i) in.task.AREA[i] = k3(top.area[i]);
            break;
        default: break;
        }
    }
    // The drawing cube of a fat-band or Fermi-surface task is a mesh of its
    // own: the task's divisions along the cube's three edges, starting at
    // minus its fourth vector, as the task files write their points.
    if ((task.tasks.fat != 0 || task.tasks.frs != 0) && task.kgrid == KGRID_CUBE && task.mesh_box_set) {
        in.KGRID = kmesh::kCube;
        for (int i = 0; i < 3; ++i) {
            const auto& e = task.mesh_box[at(i)];
            in.BZVEC[at(i)] = {e[0], e[1], e[2]};
        }
        const auto& o = task.mesh_box[3];
        in.BZSHIFT = {o[0], o[1], o[2]};
    }
    d.kmesh_ops = in.ops;
    d.kmesh = kmesh::MAKETTR(in);
}

void read_qpoints(zivazo::RunState& run, BandModeRun& d) {
    zivazo::PntContext ctx;
    ctx.inpinfo = run.INPINFO;
    ctx.runmode = run.RUNMODE;
    const std::string& path = d.files.path("pnt");
    ctx.project = path.substr(0, path.size() - std::string_view(".pnt").size());
    ctx.str = &d.str;
    ctx.ndiv = d.kmesh.NDIV;
    ctx.ksteps = d.kmesh.DKV;
    ctx.kdual = d.kmesh.DKVINV;
    ctx.ops = &d.kmesh_ops;
    zivazo::READPNT(d.qpoints, ctx);
}

}  // namespace bandmode
