/*
 * Gathers what the flex mode's q-resolved susceptibility steps share: channels, group tables,
 * eigenvector carry, record file names and text settings. Control runs in a fixed order:
 * make_chi_context fills the context from the run's input, attach_band_step adds the eigenvector
 * reader, bands and tetrahedron mesh, and prepare_q_point then sets up one q-point at a time. Each
 * prepare_q_point call overwrites the q-dependent part of the context, so the context matches only
 * the q prepared last. The two mesh builders need the attached band step as well. Several members
 * point at other members or at the run's data, so the context must keep its address and the run
 * must outlive it.
 */
#include "flexmode/chi_context.h"

#include "bandmode/chi_task.h"
#include "bandmode/ftb_tasks.h"
#include "engine/run_stop.h"
#include "harmonics/lblock.h"
#include "hubfile/hub_state.h"
#include "keyinput/records.h"
#include "runcontrol/file_table.h"
#include "tbmodel/band_scratch.h"
#include "tbmodel/model_basis.h"

#include <algorithm>
#include <span>

namespace flexmode {

namespace {

// The atom, sort and orbital numbers here count from 1, so callers subtract 1 before the cast; a
// negative value would wrap to a huge index.
std::size_t at(int i) { return static_cast<std::size_t>(i); }

// The spin rotation of element g: the group's spinor matrix with spin-orbit
// coupling; without it the spin axis stays where it is.
std::array<susceptibility::cplx, 4> spin_rotation(const numkernels::SpaceGroup& G, int g, int norbs) {
    // A spinor table too short for NGRP elements of four values also gives the identity. The
    // result is in column order: (1,1), (2,1), (1,2), (2,2).
    if (norbs != 2 || G.USPINGRP.size() < 4 * at(G.NGRP)) return {1.0, 0.0, 0.0, 1.0};
    return {G.uspingrp(1, 1, g), G.uspingrp(2, 1, g), G.uspingrp(1, 2, g), G.uspingrp(2, 2, g)};
}

// The table entry that turns axial vectors as entry h does: the proper part
// of an improper entry (the entries after the inversion are the inversion
// times the proper ones, in order).
int axial_entry(const harmonics::RotationData& rot, int h) {
    // With IINV = 25, entry 27 gives 27 - 25 + 1 = 3 and the inversion itself gives 1. IINV = 0
    // means no inversion in the table, and h passes unchanged.
    return rot.IINV > 0 && h >= rot.IINV ? h - rot.IINV + 1 : h;
}

chiq::ShellFrame shell_frame(const zivazo::hub::Frame& f) {
    chiq::ShellFrame s;
    s.axis = {f.axis[0], f.axis[1], f.axis[2]};
    s.angle = f.angle;
    s.inversion = f.inv;
    s.local = f.sys;
    s.spinor = f.spn;
    return s;
}

}  // namespace

// Valid once make_chi_context has run. nsort is the length of the carry's sort table, which is the
// highest sort number in use and not a count of distinct sorts.
susceptibility::ChiDims ChiRunContext::dims(int nbw, int nomgchi) const {
    susceptibility::ChiDims d;
    d.natom = carry_group.natom;
    d.nsort = static_cast<int>(vectors.carry.lmaxb.size());
    d.nspin = channels.shells().nspin;
    d.norbs = text.rotation.norbs;
    d.nkap = 1;
    d.lmxb = d.lmxt = basis.lmxb;
    d.nlbk = harmonics::lblock_length(basis.lmxb);
    d.lwave = text.lwave;
    d.ncrl = static_cast<int>(channels.shell_list().size());
    d.ncsite = channels.ncsite();
    d.nchi = channels.nchi();
    d.nbas = vectors.carry.nbrec;
    d.nbw = nbw;
    d.nomgchi = nomgchi;
    d.method = susceptibility::ChiMethod::ftb;
    return d;
}

// Returns the context on the heap because its closures and the carry's group pointer hold
// addresses of its own members: the unique_ptr may be moved, but a copied context would still
// point into the old one.
std::unique_ptr<ChiRunContext> make_chi_context(zivazo::RunState& run, const FlexRun& f,
                                                const flex::SetchiResult& setchi, const char* routine) {
    const bandmode::BandModeRun& d = f.d;
    if (!d.hop.read) engine::TERMINATE("The flex mode's susceptibility channels need the hopping file: add hop to INPINFO.");
    auto c = std::make_unique<ChiRunContext>();
    c->model = tbmodel::model_basis(d.hop, d.ini);
    const tbmodel::ModelBasis& mb = c->model;
    const int natom = mb.natom;
    std::vector<int> sort_of_atom;
    for (int a = 0; a < d.ini.natom; ++a) sort_of_atom.push_back(d.ini.sort_of(a) + 1);

    // The channels: the correlated shells of HUBFILE that lie in the basis.
    susceptibility::CorrelatedShells shells;
    shells.nspin = d.ini.nspin;
    int lmxb = 0;
    for (int a = 1; a <= natom; ++a) {
        const int lmax = mb.lmax[at(a - 1)];
        lmxb = std::max(lmxb, lmax);
        shells.lmaxb.push_back(lmax);
        shells.corrat.push_back(false);
        // One flag per l from 0 to lmax; an atom with lmax = -1 gets an empty row, so rows differ
        // in length.
        shells.corrl.emplace_back(at(std::max(lmax, -1) + 1), false);
    }
    for (const zivazo::hub::Shell& sh : zivazo::hub::correlated_shells(d.hub_in, d.hub.corr)) {
        // The order of the tests matters: the atom range is checked before lmax is indexed, and l
        // <= lmax keeps the write to corrl below inside its row.
        if (sh.atom < 1 || sh.atom > natom || sh.l > mb.lmax[at(sh.atom - 1)] || !mb.in_basis(sh.l, sh.atom)) continue;
        shells.corrat[at(sh.atom - 1)] = true;
        shells.corrl[at(sh.atom - 1)][at(sh.l)] = true;
    }
    c->channels = susceptibility::ChiChannels(shells);
    if (c->channels.nchi() == 0)
        engine::stop_in(routine, {"HUBFILE names no correlated shell of the tight-binding basis:",
                                       "the susceptibility matrices would have no channel."});

    const flex::FlexTask& t = f.task;
    c->flags = {t.ICHI, t.ISPF, t.IINT, t.IHII, t.IJEY};

    c->basis.lmxb = lmxb;
    for (int a = 1; a <= natom; ++a) c->basis.sort.push_back(sort_of_atom[at(a - 1)]);
    // l runs fastest with lmxb + 1 flags for every atom, also those with a smaller lmax: for lmxb
    // = 2, atom 2 and l = 1 sit at index 3 + 1 = 4.
    for (int a = 1; a <= natom; ++a)
        for (int l = 0; l <= lmxb; ++l) c->basis.flags.push_back(l <= mb.lmax[at(a - 1)] && mb.in_basis(l, a));

    // The group tables: one element g maps atom k onto IPATOM(k, g), whose
    // position is M(TAU(k) - t) = TAU(IPATOM) + RDC; the averages take the
    // difference of two such phases, in which the translation cancels.
    const numkernels::SpaceGroup& G = d.group.group;
    const harmonics::RotationData& rot = d.group.rot;
    susceptibility::ChiGroup& g = c->group;
    g.ngrp = G.NGRP;
    g.natom = natom;
    g.nlbk = rot.nlmbg();
    g.rotl = rot.U;
    // Runs over the entries of the rotation table, not over the group's NGRP elements; rotidx
    // leads from an element to its entry.
    for (int h = 1; h <= harmonics::MAX_GROUP_ELEMENTS; ++h) g.rotax.push_back(axial_entry(rot, h));
    susceptibility::CoefficientGroup& cg = c->carry_group;
    cg.natom = natom;
    cg.nlbk = rot.nlmbg();
    cg.rotl = rot.U;
    for (int e = 1; e <= G.NGRP; ++e) {
        g.rotidx.push_back(G.irgrp(e));
        g.trans.push_back(G.taugrp(e));
        g.rots.push_back(spin_rotation(G, e, d.ini.norbs));
        // Atoms run fastest, so atom k under element e lies at (k - 1) + natom (e - 1) in atmap,
        // pos and rdc. An image at 0.25 with a lattice shift of 1 is stored at 1.25.
        for (int k = 1; k <= natom; ++k) {
            const int image = G.ipatom(k, e);
            const std::array<double, 3> r = G.rdc(k, e);
            const auto& tau = d.str.atpos[at(image - 1)];
            g.atmap.push_back(image);
            g.pos.push_back({tau[0] + r[0], tau[1] + r[1], tau[2] + r[2]});
            cg.atmap.push_back(image);
            cg.rdc.push_back(r);
        }
    }
    // These copies have to follow the loop above, which fills both lists.
    cg.rotidx = g.rotidx;
    cg.spinrot = g.rots;

    // The carry of the band step's eigenvectors: all bands, the orbital rows
    // of the basis, the correlated shells only.
    flex::FtbvecInput& v = c->vectors;
    susceptibility::LmtvecInput& ci = v.carry;
    ci.atom_sort = c->basis.sort;
    const int nsort = *std::max_element(ci.atom_sort.begin(), ci.atom_sort.end());
    // Sorts that no atom uses keep -1. Atoms sharing a sort take the largest lmax, so 1 and 2 give
    // 2; in_basis below still cuts each atom at its own lmax.
    ci.lmaxb.assign(at(nsort), -1);
    for (int a = 1; a <= natom; ++a) {
        int& l = ci.lmaxb[at(ci.atom_sort[at(a - 1)] - 1)];
        l = std::max(l, mb.lmax[at(a - 1)]);
    }
    ci.lmaxt = ci.lmaxb;
    ci.nlmh = (lmxb + 1) * (lmxb + 1);
    ci.nlmj = 0;
    ci.nbrec = mb.ntbs;
    const tbmodel::ModelBasis* model = &c->model;
    ci.in_basis = [model](int l, int atom, int) { return l <= model->lmax[at(atom - 1)] && model->in_basis(l, atom); };
    const susceptibility::ChiChannels* channels = &c->channels;
    ci.carried = [channels](int l, int atom) { return channels->shells().correlated(atom, l); };
    for (const auto& k : d.kmesh.XKP.at(0)) ci.kpt.push_back({k[0], k[1], k[2]});
    ci.group = &c->carry_group;
    v.norbtb = mb.ntbs;
    for (int a = 1; a <= natom; ++a) {
        const std::vector<int>& states = mb.state[at(a - 1)];
        // Every atom gets nlmh slots, and 0 marks a missing orbital: with lmxb = 2 an atom of 4
        // states fills slots 1 to 4 and has 0 in slots 5 to 9.
        for (int lm = 1; lm <= ci.nlmh; ++lm) v.orbidx.push_back(at(lm) <= states.size() ? states[at(lm - 1)] : 0);
    }

    // The record files of the four kinds on consecutive scratch units; the
    // orderly stop deletes them.
    const flex::ScratchNameTable table = setchi.scratch;
    // Registers four names for each q including 0. The record closure below forms its unit from
    // the kind's integer value, so only values 0 to 3 reach a registered name.
    for (int q = 0; q <= table.nq; ++q)
        for (int u = CHI_RECORD_UNIT; u < CHI_RECORD_UNIT + 4; ++u) run.scratch.add(1, table.at(u, q));
    // The name table is captured by value, so the closure does not depend on the caller's setchi
    // result.
    c->records = std::make_unique<susceptibility::ChiRecordFiles>([table](susceptibility::RecordKind kind, int q) {
        return std::filesystem::path(table.at(CHI_RECORD_UNIT + static_cast<int>(kind), q));
    });

    // The text files in the representations of IHIFILE.
    const flex::IhiSettings& ihi = f.ihi;
    flex::ChiTextSetup& text = c->text;
    text.channels = &c->channels;
    const zivazo::hub::CorrTables& corr = d.hub.corr;
    text.rotation = flex::pair_shells(c->channels, d.ini.norbs, [&corr](int atom, int l) {
        return std::pair{shell_frame(corr.inp(l, atom)), shell_frame(corr.out(l, atom))};
    });
    text.inpharm = ihi.INPHARM;
    text.outharm = ihi.OUTHARM;
    text.inpsys = ihi.INPSYS;
    text.outsys = ihi.OUTSYS;
    text.filters = ihi.FILTERS;
    text.lwave = ihi.LWAVE;
    // Takes NOMGCHI + 1 frequencies, indices 0 to NOMGCHI, so the mesh must hold at least that
    // many; NOMGCHI = 8 copies nine.
    text.wchi.assign(ihi.chi.omega.begin(), ihi.chi.omega.begin() + ihi.NOMGCHI + 1);
    std::vector<std::string> labels;
    for (int a = 1; a <= natom; ++a)
        for (int l = 0; l <= lmxb; ++l) {
            std::string label = l <= mb.lmax[at(a - 1)] ? zivazo::trimmed(corr.state_label(l, a)) : std::string();
            // Pads or cuts each label to 15 characters. Channels above an atom's lmax get blanks,
            // which keeps the index (atom - 1)(lmxb + 1) + l free of gaps.
            label.resize(15, ' ');
            labels.push_back(label);
        }
    text.state = [labels, lmxb](int atom, int l) { return labels[at((atom - 1) * (lmxb + 1) + l)]; };

    c->kin = scfsetup::kmesh_input(d.ini, d.str, d.group);
    for (int a = 1; a <= natom; ++a) c->sort_names.push_back(d.ini.sorts[at(sort_of_atom[at(a - 1)] - 1)].name);
    c->nkirr = static_cast<int>(ci.kpt.size());
    return c;
}

// The reader set here keeps a plain pointer to the step's eigenvector records, so the step must
// live as long as vectors are read through the context.
void attach_band_step(ChiRunContext& c, const FlexRun& f, bandmode::FtbBandStep& step, const char* routine) {
    if (!step.ftb.window_vectors)
        engine::TERMINATE("The flex mode's q-resolved steps found no eigenvector records of the band step.");
    // The carry's row count and orbital index were laid out for the model's ntbs orbitals; records
    // of another size would be read with the wrong rows.
    if (step.ftb.basis.ntbs != c.model.ntbs)
        engine::TERMINATE("The band step's basis is not the basis of the susceptibility channels.");
    const tbmodel::EigenvectorRecords* records = step.ftb.window_vectors.get();
    c.vectors.read = [records](int k, std::vector<susceptibility::cplx>& items) {
        items.resize(at(records->values()));
        records->read(k, tbmodel::LIST_BAND, items);
    };
    c.bands = bandmode::model_task_bands(f.d, step.ftb);
    // Built from the bands assigned just above, so the two lines cannot be swapped.
    c.mesh = bandmode::tetrahedron_mesh(f.d, routine, "susceptibility", c.bands);
}

// c counts the star members from 1, and the first operation listed for that member stands for it.
int ChiQPoint::partner(int c, int j) const { return t.ikq(j, star_ops[at(c - 1)]); }

// Call it after attach_band_step, whose mesh it reads, and again before work on another q. iq
// counts from 1 in the q list; 0 reads no entry and leaves p.q at its initial value.
ChiQPoint prepare_q_point(const FlexRun& f, ChiRunContext& c, int iq) {
    const bandmode::BandModeRun& d = f.d;
    ChiQPoint p;
    p.iq = iq;
    if (iq > 0) {
        const auto& qv = d.qpoints.qpnt.at(at(iq - 1));
        p.q = {qv[0], qv[1], qv[2]};
    }
    p.t = kmesh::BZMESH(d.kmesh, c.kin.B, c.kin.BZSHIFT, d.kmesh_ops, p.q, 1);
    // Works on the tables BZMESH has just made, and comes before the star and the partner tables
    // are read from them.
    kmesh::DELMSW(p.t, d.kmesh, c.kin.B, c.kin.BZSHIFT, d.kmesh_ops, 1);
    for (const auto& member : p.t.ISTAR) p.star_ops.push_back(member.front());
    p.meshes = bandmode::chi_meshes(d.kmesh, c.mesh.meshes, p.t);
    susceptibility::LmtvecInput& ci = c.vectors.carry;
    ci.star_ops = p.star_ops;
    ci.kq_kpt = p.t.IKQ;
    ci.kq_op = p.t.IOPKQ;
    ci.kpntq = p.t.IQIRR;
    // The average runs over the operations that keep q: all of them at q = 0.
    c.group.kclsop.clear();
    // The list was cleared first because the context is reused: at q = 0 the elements are
    // appended, and leftovers of the last q would stay in the average.
    if (iq == 0)
        for (int e = 1; e <= c.group.ngrp; ++e) c.group.kclsop.push_back(e);
    else
        c.group.kclsop = p.t.ISTAR.front();
    return p;
}

std::unique_ptr<FlexMeshes> make_flex_meshes(const FlexRun& f, const ChiRunContext& c) {
    const kmesh::KMesh& km = f.d.kmesh;
    auto m = std::make_unique<FlexMeshes>();
    m->geometry = tetrahedra::fine_in_coarse(c.mesh.meshes, "<FLX_TTRINT>:: INTERNAL ERROR: W=0", "FLX_FLXTET");
    // The nodes of the periodic band mesh (the closed grid without its far
    // faces), first index fastest.
    const kmesh::Divisions& n = km.NDIV;
    // The loops below index both tables by NDIV, so tables of another size would give wrong nodes.
    if (km.IKV.n != n || km.IOPV.n != n)
        engine::stop_in("FLX_FLXINT", {"The k-mesh tables do not belong to the band mesh of the run."});
    for (int i3 = 0; i3 < n[2]; ++i3)
        for (int i2 = 0; i2 < n[1]; ++i2)
            for (int i1 = 0; i1 < n[0]; ++i1) {
                // Node (i1, i2, i3) lands at i1 + n1 (i2 + n2 i3), with n1 and n2 the first two
                // divisions; on a 4 x 4 x 4 mesh (3, 1, 2) is entry 3 + 4 (1 + 8) = 39. The
                // transfer lookup relies on this order.
                m->point.push_back(km.IKV(i1, i2, i3));
                m->element.push_back(km.IOPV(i1, i2, i3));
            }
    for (const auto& k : km.XKP.at(0)) m->kpoints.push_back({k[0], k[1], k[2]});
    flex::TransferMesh& t = m->transfer;
    t.ndiv = n;
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col) t.to_grid[at(r)][at(col)] = km.DKVINV[at(r)][at(col)];
    // The transfer mesh refers to these vectors instead of owning them, so they must be complete
    // here and not grow later.
    t.point = m->point;
    t.element = m->element;
    t.kpoints = m->kpoints;
    // Grid point (i1, i2, i3) is its irreducible point turned by the inverse
    // rotation of its element.
    const kmesh::GroupOps* ops = &f.d.kmesh_ops;
    // Holds a pointer into the run's k-mesh operations, so f must outlive the returned meshes.
    t.rotate_inverse = [ops](const flex::Vec3& k, int g) {
        const kmesh::Vec3 v = ops->inverse_image(g, kmesh::Vec3{k[0], k[1], k[2]});
        return flex::Vec3{v[0], v[1], v[2]};
    };
    return m;
}

// Joins the fixed geometry and bands with the k-point grid of one q, so it has to be built anew
// for each q-point. Weights and band values go in with the same leading dimension.
flex::FlexTetMesh flex_tet_mesh(const ChiRunContext& c, const FlexMeshes& m, const ChiQPoint& p) {
    const int ld = c.bands.table.ld;
    return flex::FlexTetMesh{c.mesh.meshes, m.geometry, p.t.KSTGRID.v, {c.bands.weights_mesh, ld},
                             {c.bands.table.values, ld}};
}

}  // namespace flexmode
