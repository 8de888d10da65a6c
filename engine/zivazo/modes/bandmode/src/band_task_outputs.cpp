#include "bandmode/band_task_outputs.h"

#include "bands/dosfile_writer.h"
#include "bands/fatfile_writer.h"
#include "bands/frsfile_writer.h"
#include "engine/run_stop.h"

#include <filesystem>
#include <string_view>
#include <system_error>

namespace bandmode {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

[[noreturn]] void not_available(std::string_view what) {
    engine::TERMINATE(std::string(what) + " is not available in this build.");
}

}  // namespace

void refuse_unwritten_tasks(const BandTaskSettings& t, bool mesh_has_weights) {
    // Integrating a DOS needs the tetrahedra of the run's own mesh: lines and
    // lists of k-points have none.  A drawing cube is integrated where its
    // mesh is the run's (a DOS task alone, or a cube that is the reciprocal
    // cell); a shifted cube of a fat-band or Fermi-surface task carries no
    // weights.
    if (t.tasks.dos != 0 && t.kgrid != KGRID_GBAS && t.kgrid != KGRID_CUBE)
        not_available("The density-of-states output BND_WRIDOS on k-point lines or lists");
    if (t.tasks.dos != 0 && t.kgrid == KGRID_CUBE && !mesh_has_weights)
        engine::TERMINATE("The density-of-states output BND_WRIDOS on a drawing cube that is not a reciprocal cell is not "
                          "available in this build: its mesh carries no tetrahedron weights. Run the DOS task on its own "
                          "or with k-grid = gbas.");
}

bands::WriterStructure writer_structure(const BandModeRun& d) {
    const auto& ini = d.ini;
    bands::WriterStructure s;
    s.natom = ini.natom;
    s.nsort = ini.nsort;
    s.nspin = ini.nspin;
    s.norbs = ini.norbs;
    for (int a = 0; a < ini.natom; ++a) s.is.push_back(ini.sort_of(a) + 1);
    s.natsort.assign(at(ini.nsort), 0);
    for (int a = 0; a < ini.natom; ++a) ++s.natsort[at(ini.sort_of(a))];
    for (const auto& sort : ini.sorts) {
        s.lmaxb.push_back(sort.lmaxb);
        s.sortname.push_back(sort.name);
    }
    s.nkapp1 = ini.nkap.empty() ? 1 : ini.nkap[0];
    s.btoa = d.str.btoa;
    s.ctoa = d.str.ctoa;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) s.strain[at(r)][at(c)] = d.str.strn[at(r)][at(c)];
    std::vector<bands::BasisChannel> channels;
    for (int a = 0; a < ini.natom; ++a) {
        const int t = ini.sort_of(a);
        for (int l = 0; l <= ini.sorts[at(t)].lmaxb; ++l)
            for (int k = 0; k < s.nkapp1; ++k)
                if (ini.orbitals.basatm(l, a, k, 0) != 0)
                    // The valence tables hold the radial nodes n - l - 1 of
                    // every orbital already.
                    channels.push_back({l, a + 1, k + 1, ini.valence.mqn(l, t, k, 0)});
    }
    bands::basis_l_lists(s, channels);
    return s;
}

bands::FatOverlaps valence_overlaps(const potpar::ParameterArrays& a) {
    bands::FatOverlaps o;
    o.vv = [&a](int k1, int k2, int l, int t, int s, int p) { return a.SPJJ(k1 - 1, k2 - 1, l, t - 1, 0, s - 1, p - 1); };
    o.bb = [&a](int k1, int k2, int l, int t, int s, int p) { return a.SPHH(k1 - 1, k2 - 1, l, t - 1, 0, s - 1, p - 1); };
    o.vb = [&a](int k1, int k2, int l, int t, int s, int p) { return a.SPJH(k1 - 1, k2 - 1, l, t - 1, 0, s - 1, p - 1); };
    o.bv = [&a](int k1, int k2, int l, int t, int s, int p) { return a.SPHJ(k1 - 1, k2 - 1, l, t - 1, 0, s - 1, p - 1); };
    return o;
}

BandTaskOutputs::BandTaskOutputs(const BandModeRun& d, BandPassWork& work, const potpar::ParameterArrays& parameters,
                                 const std::string& scratch)
    : run_(d), work_(work), parameters_(parameters) {
    const BandTaskSettings& t = d.task;
    refuse_unwritten_tasks(t, d.kmesh.has_weights);
    if (t.tasks.fat < 1 && t.tasks.dos < 1 && t.tasks.frs < 1) return;
    work.form_all_vectors();
    structure_ = writer_structure(d);
    // The valence panel's points (the task's lines or list where it gave
    // them) and the mesh that indexes them.
    for (const auto& v : d.kmesh.XKP.at(0)) kpoints_.kpt.push_back({v[0], v[1], v[2]});
    kpoints_.mesh = work.meshes().coarse;
    kpoints_.ndiw = d.kmesh.NDIW;
    kpoints_.alat = d.ini.par;
    // A drawing cube that is not the reciprocal cell was reduced as a mesh
    // shifted by its fourth vector (and carries no weights).
    if (t.kgrid == KGRID_CUBE && t.mesh_box_set && !d.kmesh.has_weights)
        for (std::size_t c = 0; c < 3; ++c) kpoints_.origin[c] = -t.mesh_box[3][c];

    if ((t.tasks.fat >= 1 || t.tasks.dos >= 1) && t.fatdata != 0) {
        // The one-centre radial overlaps of the valence panel: the band's
        // sphere part is heads times the basis set minus tails times the
        // one-centre set, so the bra/ket letters V and B pick the tail (J)
        // and head (H) integrals.
        overlaps_ = valence_overlaps(parameters_);
        characters_path_ = scratch + ".fat";
        characters_ = std::make_unique<bands::FatRecordFile>(characters_path_, bands::fat_block_count(structure_),
                                                             structure_.norbs, work.nband(1), structure_.nspin,
                                                             structure_.natom, kpoints_.nk());
    }
}

// The characters are scratch of one pass, gone with it however it ends.
BandTaskOutputs::~BandTaskOutputs() {
    if (!characters_) return;
    characters_.reset();
    std::error_code ignored;
    std::filesystem::remove(characters_path_, ignored);
}

void BandTaskOutputs::k_point(int k, int p) {
    const BandTaskSettings& t = run_.task;
    if (characters_) {
        bands::FatSettings s;
        s.task_on = true;
        s.fatdata = t.fatdata;
        s.norbs = structure_.norbs;
        bands::BND_LMTFAT(k, p, 0, s, work_.arrays(), work_.basis(), structure_, overlaps_, *characters_);
    }
    bands::SpinFieldSettings s;
    s.task_on = t.tasks.frs >= 1;
    s.frsvec = t.frsvec;
    s.norbs = structure_.norbs;
    bands::BND_SPINFLD(k, p, 0, s, work_.arrays(), work_.basis());
}

void BandTaskOutputs::write(double ef) {
    const BandTaskSettings& t = run_.task;
    const bands::TaskFileInputs common{{}, &t, &structure_, &kpoints_, work_.panel1_bands(), ef};
    if (t.tasks.fat >= 1) {
        bands::FatFileInputs f{common};
        f.file = run_.files.path("fat");
        f.fat = characters_.get();
        bands::BND_WRIFAT(f);
    }
    if (t.tasks.dos >= 1) {
        bands::DosFileInputs f{common};
        f.file = run_.files.path("dos");
        // Every band of the panel enters the task sums.
        f.itop1 = work_.nband(1);
        // Silent counts: each mesh energy rebuilds the band weights.
        f.integrate = [this](double e, std::array<double, 2>& toss, std::array<double, 2>& doss) {
            const bands::TtrvelResult r = work_.occupations(e, 1);
            toss = r.toss;
            doss = r.doss;
        };
        f.weights = &work_.weights();
        f.fat = characters_.get();
        f.group = &run_.group.group;
        f.rotations = &run_.group.rot;
        bands::BND_WRIDOS(f);
    }
    if (t.tasks.frs >= 1) {
        bands::FrsFileInputs f{common};
        f.file = run_.files.path("frs");
        if (t.frsvec == 2) {
            const auto& spin = work_.arrays().SPNFLD.data;
            f.spin = {std::span<const bands::cplx>(spin.data(), spin.size()), work_.nband(1) * structure_.nspin};
        }
        // Flat tetrahedra of the velocities report themselves as met.
        bands::BND_WRIFRS(f);
    }
}

}  // namespace bandmode
