/*
 * Builds and refreshes the shared state from which the flex mode's q-resolved steps take their
 * sums. make_chi_context fixes what no band pass changes: the channels, the group tables, the
 * record files and the text set-up. Then attach_band_step (tight binding) or attach_lmto_pass
 * (LMTO) adds the bands, the tetrahedron mesh and the reader of the eigenvectors. After that,
 * prepare_q_point is called per q-point and writes the star and k + q tables into the same
 * context, so one q-point is current at a time. make_flex_meshes and flex_tet_mesh add the mesh
 * data of the FLEX sums and likewise need an attached context.
 */
#include "flexmode/chi_context.h"

#include "chiq/magpar.h"

#include "bandmode/chi_task.h"
#include "bandmode/ftb_tasks.h"
#include "bandmode/band_pass_work.h"
#include "bandmode/response_records.h"
#include "bands/band_arrays.h"
#include "potpar/parameter_stage.h"
#include "potpar/search_report.h"
#include "radial/radial_solutions.h"
#include "runcontrol/step_gate.h"
#include "engine/run_stop.h"
#include "harmonics/lblock.h"
#include "hubfile/hub_state.h"
#include "keyinput/records.h"
#include "runcontrol/file_table.h"
#include "tbmodel/band_scratch.h"
#include "tbmodel/model_basis.h"

#include <algorithm>
#include <functional>
#include <span>

namespace flexmode {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// The spin rotation of element g: the group's spinor matrix with spin-orbit
// coupling; without it the spin axis stays where it is.
std::array<susceptibility::cplx, 4> spin_rotation(const numkernels::SpaceGroup& G, int g, int norbs) {
    // The identity is also returned when the spinor table holds fewer than four numbers per group
    // element, which keeps the lookups below inside the table. The four numbers go out column by
    // column: (1,1), (2,1), (1,2), (2,2).
    if (norbs != 2 || G.USPINGRP.size() < 4 * at(G.NGRP)) return {1.0, 0.0, 0.0, 1.0};
    return {G.uspingrp(1, 1, g), G.uspingrp(2, 1, g), G.uspingrp(1, 2, g), G.uspingrp(2, 2, g)};
}

// The table entry that turns axial vectors as entry h does: the proper part
// of an improper entry (the entries after the inversion are the inversion
// times the proper ones, in order).
int axial_entry(const harmonics::RotationData& rot, int h) {
    // With IINV = 25, entry 25 turns axial vectors as entry 1 does and entry 30 as entry 6, while
    // entries below 25 keep their own number. Without an inversion (IINV = 0) every entry stands
    // for itself.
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

// Collects the array sizes from the context as it stands. On the LMTO path lmxt and nbrec get
// their values in attach_lmto_pass, so the sizes hold only after that call; the tight-binding path
// has no tails and uses lmxb for lmxt.
susceptibility::ChiDims ChiRunContext::dims(int nbw, int nomgchi) const {
    susceptibility::ChiDims d;
    d.natom = carry_group.natom;
    d.nsort = static_cast<int>(vectors.carry.lmaxb.size());
    d.nspin = channels.shells().nspin;
    d.norbs = text.rotation.norbs;
    d.nkap = nkap;
    d.lmxb = basis.lmxb;
    d.lmxt = tight_binding ? basis.lmxb : lmxt;
    d.nlbk = harmonics::lblock_length(basis.lmxb);
    d.lwave = text.lwave;
    d.ncrl = static_cast<int>(channels.shell_list().size());
    d.ncsite = channels.ncsite();
    d.nchi = channels.nchi();
    d.nbas = vectors.carry.nbrec;
    d.nbw = nbw;
    d.nomgchi = nomgchi;
    d.method = tight_binding ? susceptibility::ChiMethod::ftb : susceptibility::ChiMethod::asa;
    return d;
}

namespace {

// The shells of the run's basis the channels are taken from: per atom the
// highest orbital moment and which (l, atom) orbitals the basis holds.  The
// tight-binding basis is HOPFILE's model; the LMTO basis is that of the
// valence panel of INIFILE (an orbital counts when any of its tail
// energies holds it).
struct ShellBasis {
    int natom = 0, nkap = 1;
    std::vector<int> lmax;  // per atom
    std::function<bool(int l, int atom, int kappa)> in_basis_k;
    // Atoms and tail energies count from 1 here, l from 0. One tail energy that holds the orbital
    // is enough.
    bool in_basis(int l, int atom) const {
        for (int k = 1; k <= nkap; ++k)
            if (in_basis_k(l, atom, k)) return true;
        return false;
    }
};

// Takes the number of tail energies from the first entry of the nkap list, or 1 when the list is
// empty. The highest l of an atom is that of its sort.
ShellBasis lmto_shell_basis(const zivazo::IniSettings& ini) {
    ShellBasis b;
    b.natom = ini.natom;
    b.nkap = ini.nkap.empty() ? 1 : ini.nkap.front();
    for (int a = 0; a < ini.natom; ++a) b.lmax.push_back(ini.sorts[at(ini.sort_of(a))].lmaxb);
    const zivazo::IniSettings* s = &ini;
    const std::vector<int> lmax = b.lmax;
    // The bounds on l come first, so basatm is not asked for an l beyond the atom's or the panel's
    // range. The function keeps a pointer to the settings and is copied into the context's carry,
    // so the settings must live on until attach_lmto_pass puts its own function there.
    b.in_basis_k = [s, lmax](int l, int atom, int k) {
        if (l < 0 || l > lmax[at(atom - 1)] || l > s->valence.lmax_l) return false;
        return s->orbitals.basatm(l, atom - 1, k - 1, 0) != 0;
    };
    return b;
}

}  // namespace

// Takes the shells from the model or from INIFILE, keeps the correlated ones as channels, and
// builds every later table from the same natom and lmxb. Several callbacks and the carry hold
// pointers to members of the context (model, channels, carry_group). They stay valid because the
// object lives on the heap: handing on the unique_ptr is fine, but copying or moving the object
// itself would leave them pointing at the old one.
std::unique_ptr<ChiRunContext> make_chi_context(zivazo::RunState& run, const FlexRun& f,
                                                const flex::SetchiResult& setchi, const char* routine) {
    const bandmode::BandModeRun& d = f.d;
    auto c = std::make_unique<ChiRunContext>();
    c->tight_binding = d.ini.method == 4;
    ShellBasis sb;
    if (c->tight_binding) {
        if (!d.hop.read)
            engine::TERMINATE("The flex mode's susceptibility channels need the hopping file: add hop to INPINFO.");
        c->model = tbmodel::model_basis(d.hop, d.ini);
        const tbmodel::ModelBasis* model = &c->model;
        sb.natom = model->natom;
        sb.lmax = model->lmax;
        // The test of l against the atom's own highest l stands first, because the loops below run
        // l up to lmxb, the highest of all atoms.
        sb.in_basis_k = [model](int l, int atom, int) {
            return l <= model->lmax[at(atom - 1)] && model->in_basis(l, atom);
        };
    } else {
        sb = lmto_shell_basis(d.ini);
    }
    const int natom = sb.natom;
    std::vector<int> sort_of_atom;
    // sort_of counts from 0, while this list and the tables made from it count sorts from 1.
    for (int a = 0; a < d.ini.natom; ++a) sort_of_atom.push_back(d.ini.sort_of(a) + 1);

    // The channels: the correlated shells of HUBFILE that lie in the basis.
    susceptibility::CorrelatedShells shells;
    shells.nspin = d.ini.nspin;
    int lmxb = 0;
    for (int a = 1; a <= natom; ++a) {
        const int lmax = sb.lmax[at(a - 1)];
        lmxb = std::max(lmxb, lmax);
        shells.lmaxb.push_back(lmax);
        shells.corrat.push_back(false);
        // One flag per l from 0 to lmax: lmax = 2 gives three flags, and an atom without orbitals
        // (lmax = -1) gets an empty list.
        shells.corrl.emplace_back(at(std::max(lmax, -1) + 1), false);
    }
    for (const zivazo::hub::Shell& sh : zivazo::hub::correlated_shells(d.hub_in, d.hub.corr)) {
        // The atom's range is tested first because the next tests index by it. A correlated shell
        // of HUBFILE outside the basis is passed over without a message; the run stops below only
        // when no channel at all is left.
        if (sh.atom < 1 || sh.atom > natom || sh.l > sb.lmax[at(sh.atom - 1)] || !sb.in_basis(sh.l, sh.atom)) continue;
        shells.corrat[at(sh.atom - 1)] = true;
        shells.corrl[at(sh.atom - 1)][at(sh.l)] = true;
    }
    c->channels = susceptibility::ChiChannels(shells);
    if (c->channels.nchi() == 0)
        engine::stop_in(routine, {c->tight_binding ? "HUBFILE names no correlated shell of the tight-binding basis:"
                                                   : "HUBFILE names no correlated shell of the LMTO basis:",
                                       "the susceptibility matrices would have no channel."});

    const flex::FlexTask& t = f.task;
    c->flags = {t.ICHI, t.ISPF, t.IINT, t.IHII, t.IJEY};

    c->basis.lmxb = lmxb;
    for (int a = 1; a <= natom; ++a) c->basis.sort.push_back(sort_of_atom[at(a - 1)]);
    c->nkap = sb.nkap;
    // l runs fastest, then the atom, then the tail energy. With lmxb = 2 and two atoms, l = 1 of
    // atom 2 at the first tail energy is entry 1 + 3 * 1 = 4, counted from 0. attach_lmto_pass
    // refills the list in this same order.
    for (int k = 1; k <= sb.nkap; ++k)
        for (int a = 1; a <= natom; ++a)
            for (int l = 0; l <= lmxb; ++l)
                c->basis.flags.push_back(l <= sb.lmax[at(a - 1)] && sb.in_basis_k(l, a, k));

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
    for (int h = 1; h <= harmonics::MAX_GROUP_ELEMENTS; ++h) g.rotax.push_back(axial_entry(rot, h));
    susceptibility::CoefficientGroup& cg = c->carry_group;
    cg.natom = natom;
    cg.nlbk = rot.nlmbg();
    cg.rotl = rot.U;
    // The per-atom tables are flat with the atom fastest: atom k under element e sits at (e - 1) *
    // natom + k - 1. atmap, pos and rdc must be filled in the same loop to keep this numbering.
    for (int e = 1; e <= G.NGRP; ++e) {
        g.rotidx.push_back(G.irgrp(e));
        g.trans.push_back(G.taugrp(e));
        g.rots.push_back(spin_rotation(G, e, d.ini.norbs));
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
    cg.rotidx = g.rotidx;
    cg.spinrot = g.rots;

    // The carry of the band step's eigenvectors: all bands, the correlated
    // shells only; in the tight-binding basis through its orbital rows.
    flex::FtbvecInput& v = c->vectors;
    susceptibility::LmtvecInput& ci = v.carry;
    ci.atom_sort = c->basis.sort;
    const int nsort = *std::max_element(ci.atom_sort.begin(), ci.atom_sort.end());
    ci.lmaxb.assign(at(nsort), -1);
    for (int a = 1; a <= natom; ++a) {
        int& l = ci.lmaxb[at(ci.atom_sort[at(a - 1)] - 1)];
        // A sort gets the highest l of its atoms: two atoms of one sort with l up to 1 and 2 give
        // 2. A sort number with no atom in the basis stays at -1.
        l = std::max(l, sb.lmax[at(a - 1)]);
    }
    ci.lmaxt = ci.lmaxb;
    ci.nlmh = (lmxb + 1) * (lmxb + 1);
    // No tail rows in the tight-binding basis. For the LMTO methods this and the copied lmaxt are
    // only starting values, which attach_lmto_pass replaces.
    ci.nlmj = 0;
    ci.in_basis = sb.in_basis_k;
    const susceptibility::ChiChannels* channels = &c->channels;
    ci.carried = [channels](int l, int atom) { return channels->shells().correlated(atom, l); };
    for (const auto& k : d.kmesh.XKP.at(0)) ci.kpt.push_back({k[0], k[1], k[2]});
    ci.group = &c->carry_group;
    if (c->tight_binding) {
        const tbmodel::ModelBasis& mb = c->model;
        ci.nbrec = mb.ntbs;
        v.norbtb = mb.ntbs;
        for (int a = 1; a <= natom; ++a) {
            const std::vector<int>& states = mb.state[at(a - 1)];
            // Maps harmonic lm of an atom to its row in the model, with 0 for no row. With nlmh =
            // 9, an atom of four states gets its rows for lm 1 to 4 and zeros for 5 to 9, so that
            // every atom fills the same number of entries.
            for (int lm = 1; lm <= ci.nlmh; ++lm) v.orbidx.push_back(at(lm) <= states.size() ? states[at(lm - 1)] : 0);
        }
    }

    // The record files of the four kinds on consecutive scratch units; the
    // orderly stop deletes them.
    const flex::ScratchNameTable table = setchi.scratch;
    // Index 0 is included beside the q list, so a list of 3 points registers 4 * 4 = 16 names.
    for (int q = 0; q <= table.nq; ++q)
        for (int u = CHI_RECORD_UNIT; u < CHI_RECORD_UNIT + 4; ++u) run.scratch.add(1, table.at(u, q));
    // The callback owns a copy of the name table, so it does not depend on setchi staying alive.
    // The kind's number is added to the first unit and has to lie in 0 to 3, the units registered
    // above.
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
    // The mesh runs from index 0 to NOMGCHI inclusive, hence the + 1: NOMGCHI = 10 copies 11
    // frequencies, and NOMGCHI = 0 still copies one.
    text.wchi.assign(ihi.chi.omega.begin(), ihi.chi.omega.begin() + ihi.NOMGCHI + 1);
    std::vector<std::string> labels;
    for (int a = 1; a <= natom; ++a)
        for (int l = 0; l <= lmxb; ++l) {
            // Each label is brought to exactly 15 characters, by blanks or by cutting. An l above
            // the atom's own highest gets a blank label rather than none, since the lookup below
            // counts lmxb + 1 labels per atom.
            std::string label = l <= sb.lmax[at(a - 1)] ? zivazo::trimmed(corr.state_label(l, a)) : std::string();
            label.resize(15, ' ');
            labels.push_back(label);
        }
    text.state = [labels, lmxb](int atom, int l) { return labels[at((atom - 1) * (lmxb + 1) + l)]; };

    c->kin = scfsetup::kmesh_input(d.ini, d.str, d.group);
    // One name per atom, not per sort: two atoms of the same sort repeat the name.
    for (int a = 1; a <= natom; ++a) c->sort_names.push_back(d.ini.sorts[at(sort_of_atom[at(a - 1)] - 1)].name);
    c->nkirr = static_cast<int>(ci.kpt.size());
    return c;
}

// Connects the tight-binding bands to a context from make_chi_context. The reader keeps a bare
// pointer to the step's records, so the step has to outlive every use of the context.
void attach_band_step(ChiRunContext& c, const FlexRun& f, bandmode::FtbBandStep& step, const char* routine) {
    if (!step.ftb.window_vectors)
        engine::TERMINATE("The flex mode's q-resolved steps found no eigenvector records of the band step.");
    // orbidx holds row numbers of the context's model, and they are applied to records written in
    // the step's basis. A different number of states would make those rows point at the wrong
    // coefficients.
    if (step.ftb.basis.ntbs != c.model.ntbs)
        engine::TERMINATE("The band step's basis is not the basis of the susceptibility channels.");
    const tbmodel::EigenvectorRecords* records = step.ftb.window_vectors.get();
    c.vectors.read = [records](int k, std::vector<susceptibility::cplx>& items) {
        items.resize(at(records->values()));
        records->read(k, tbmodel::LIST_BAND, items);
    };
    // The bands come first because the tetrahedron mesh is built on them.
    c.bands = bandmode::model_task_bands(f.d, step.ftb);
    c.mesh = bandmode::tetrahedron_mesh(f.d, routine, "susceptibility", c.bands);
}

// Replaces the LMTO starting values of make_chi_context by those of the kept band pass: sizes,
// basis flags, reader, head and tail overlaps and, for the exchange tasks, the magnetic
// parameters. The basis test keeps a pointer to the pass's set-up, which must therefore stay alive
// while the context is used.
void attach_lmto_pass(ChiRunContext& c, zivazo::RunState& run, const FlexRun& f, const bandmode::LmtoOpticsInput& in,
                      const char* routine) {
    if (c.tight_binding) engine::TERMINATE("The LMTO band pass does not belong to the tight-binding channels.");
    if (!in.work || !in.vectors || !in.bands || !in.setup || !in.parameters || !in.potential || !in.ef)
        engine::stop_in(routine, {"The Bands step kept no band pass with the coefficients of every band."});
    bandmode::BandPassWork& work = *in.work;
    const potpar::OrbitalSetup& s = *in.setup;
    const bandmode::BandModeRun& d = f.d;
    c.bands = bandmode::lmto_pass_bands(d, *in.bands, *in.ef);
    c.mesh = bandmode::tetrahedron_mesh(d, routine, "susceptibility", c.bands);
    // lmaxt is indexed below by the pass's sorts but was sized from the context's, so the two
    // counts must agree before the loop.
    if (s.natom() != c.carry_group.natom || s.nsort() != static_cast<int>(c.vectors.carry.lmaxb.size()))
        engine::stop_in(routine, {"The band pass's atoms and sorts are not those of the susceptibility channels."});

    // The carry of the heads (l up to the basis l) and the tails (l up to
    // the one-centre l) of every band.
    susceptibility::LmtvecInput& ci = c.vectors.carry;
    c.nkap = s.nkap.at(0);
    c.lmxt = 0;
    for (int t = 0; t < s.nsort(); ++t) {
        ci.lmaxt[at(t)] = s.sorts[at(t)].lmaxt;
        c.lmxt = std::max(c.lmxt, s.sorts[at(t)].lmaxt);
    }
    ci.nlmh = (c.basis.lmxb + 1) * (c.basis.lmxb + 1);
    // The tails get one l more than lmxt: lmxt = 3 gives 25 rows, up to l = 4, whereas heads with
    // lmxb = 2 get 9.
    ci.nlmj = (c.lmxt + 2) * (c.lmxt + 2);
    ci.nbrec = work.nband(1);
    const potpar::OrbitalSetup* sp = &s;
    ci.in_basis = [sp](int l, int atom, int kappa) { return sp->is_atom_basis(l, atom - 1, kappa - 1, 0); };
    // make_chi_context has already filled the flags; without the clearing, the new ones would be
    // appended behind the old.
    c.basis.flags.clear();
    for (int k = 1; k <= c.nkap; ++k)
        for (int a = 1; a <= s.natom(); ++a)
            for (int l = 0; l <= c.basis.lmxb; ++l) c.basis.flags.push_back(s.is_atom_basis(l, a - 1, k - 1, 0));
    const lrt_kernel::BandRecordReader reader = bandmode::band_record_reader(work, in.vectors);
    const int nband = ci.nbrec, nlmh = ci.nlmh, nlmj = ci.nlmj;
    ci.read = [reader, nband, nlmh, nlmj](int k, susceptibility::EigenvectorRecord& rec) {
        lrt_kernel::SphereCoefficients heads, tails;
        reader(11, k, 1, nband, heads, tails);
        const int na = heads.natom(), nk = heads.nkap(), nc = heads.nchannel(), nj = heads.njb();
        const std::size_t n = std::size_t(na) * std::size_t(nk) * std::size_t(nc) * std::size_t(nj);
        // Rows are zeroed first because the copies below stop at the shorter of the two harmonic
        // counts; harmonics the pass does not hold then count as zero.
        rec.H.assign(std::size_t(nlmh) * n, susceptibility::cplx{});
        rec.J.assign(std::size_t(nlmj) * n, susceptibility::cplx{});
        std::size_t col = 0;
        // col advances with the atom fastest, then the tail energy, the channel and the band. With
        // 2 atoms, 1 tail energy and 2 channels, the first column of band 2 is col = 4.
        for (int j = 1; j <= nj; ++j)
            for (int ch = 1; ch <= nc; ++ch)
                for (int kap = 1; kap <= nk; ++kap)
                    for (int a = 1; a <= na; ++a, ++col) {
                        for (int lm = 1; lm <= std::min(nlmh, heads.nlm()); ++lm)
                            rec.H[at(lm - 1) + std::size_t(nlmh) * col] = heads(lm, a, kap, ch, j);
                        for (int lm = 1; lm <= std::min(nlmj, tails.nlm()); ++lm)
                            rec.J[at(lm - 1) + std::size_t(nlmj) * col] = tails(lm, a, kap, ch, j);
                    }
    };

    // The overlaps of the heads and tails on the potential of the pass,
    // with the parameters of the valence panel.
    potpar::ParameterArrays left = *in.parameters;
    potpar::SearchReport report;
    const potpar::StageContext ctx{s, *in.potential, *in.parameters, report, [&run] { zivazo::CHECK_ABORT(run); },
                                   &run.files.memory};
    potpar::BND_POTPAR(ctx, 0);
    potpar::BND_PARALLOC(ctx, 0);
    // A reference, not a copy: the callbacks below read the valence parameters through it. Both
    // CHI_OVRPAR and MAGPAR therefore have to run before the last line of this method puts the
    // pass's own values back from the saved copy.
    const potpar::ParameterArrays& P = *in.parameters;
    chiq::OvrparInput oi;
    oi.nspin = s.nspin;
    oi.norbs = s.norbs;
    oi.nkap = c.nkap;
    oi.locpro = s.locpro;
    for (int t = 0; t < s.nsort(); ++t) {
        const potpar::SortOrbitals& so = s.sorts[at(t)];
        const potpar::SortSphere& sph = in.potential->sorts.at(at(t));
        chiq::OvrparSort o;
        o.lmaxb = so.lmaxb;
        o.lmaxt = so.lmaxt;
        o.znuc = so.znuc;
        o.smt = sph.smt();
        o.nrad = sph.mesh.nrad;
        o.h = sph.mesh.h;
        o.r = sph.mesh.r;
        o.drdx = sph.mesh.dr;
        for (int k = 1; k <= c.nkap; ++k)
            for (int l = 0; l <= so.lmaxt; ++l) o.basis.push_back(s.is_basis(l, t, k - 1, 0));
        // Every tail function carries the weight (a / S) / (2l + 1) of the
        // band pass's parameters; inside the sphere a state is its heads
        // less its one-centre tails, a sign the chi vertex takes itself.
        for (int l = 0; l <= so.lmaxt; ++l) o.tail_scale.push_back(P.QALP(l, t));
        oi.sorts.push_back(std::move(o));
    }
    for (int a = 0; a < s.natom(); ++a) oi.atom_sort.push_back(s.atom_sort[at(a)] + 1);
    // Shells are passed in the order of the channel list, so shell numbers mean the same in the
    // overlaps and in the channels.
    for (const susceptibility::Channel& sh : c.channels.shell_list()) oi.shells.push_back({sh.atom, sh.l});
    // Solves the radial functions of one sort, spin and tail energy for every l up to lmaxt at
    // once. Each l takes a column of nrad + 1 points: nrad = 400 and lmaxt = 3 give 401 * 4 = 1604
    // values. The derivatives are needed only for the call and are dropped.
    oi.radsol = [&](int t, int spin, int k, std::vector<double>& phi, std::vector<double>& phidot) {
        const potpar::SortOrbitals& so = s.sorts[at(t - 1)];
        const potpar::SortSphere& sph = in.potential->sorts.at(at(t - 1));
        const int n = sph.mesh.nrad, lmax = so.lmaxt;
        const std::size_t cols = at(n + 1) * at(lmax + 1);
        phi.assign(cols, 0.0);
        phidot.assign(cols, 0.0);
        std::vector<double> dphi(cols), dphid(cols), enu(at(lmax + 1));
        for (int l = 0; l <= lmax; ++l) enu[at(l)] = P.ENU(l, t - 1, k - 1, 0, spin - 1);
        radial::RADSOL(enu, phi, phidot, dphi, dphid, sph.rv.at(at(spin - 1)), lmax, n, sph.view(), so.lrtv);
    };
    // Sort, tail energy and spin arrive counted from 1 and are lowered to the parameter arrays'
    // count from 0; l already starts at 0.
    oi.coefficients = [&P](int l, int t, int k, int spin) {
        return radial::HeadTailCoefficients{P.AHK(l, t - 1, k - 1, 0, spin - 1), P.BHK(l, t - 1, k - 1, 0, spin - 1),
                                            P.AJK(l, t - 1, k - 1, 0, spin - 1), P.BJK(l, t - 1, k - 1, 0, spin - 1)};
    };
    oi.book = &run.files.memory;
    c.overlaps = chiq::CHI_OVRPAR(oi);
    if (c.flags.tjey > 0) {
        // The magnetic parameters of every atom on the same radial
        // functions: the file is the run's scratch file of unit 41.
        susceptibility::MagparInput& mi = c.magpar_in;
        mi.atom_sort = oi.atom_sort;
        mi.lmaxb.clear();
        mi.lmaxt.clear();
        for (const potpar::SortOrbitals& so : s.sorts) {
            mi.lmaxb.push_back(so.lmaxb);
            mi.lmaxt.push_back(so.lmaxt);
        }
        mi.in_basis = ci.in_basis;
        chiq::MagparSizes sizes;
        sizes.nspin = s.nspin;
        sizes.nkap = c.nkap;
        // These limits are listed per atom, unlike the per-sort lists of the two MagparInput
        // structures around them.
        for (int a = 0; a < s.natom(); ++a) {
            sizes.lmaxb.push_back(s.sort_of_atom(a).lmaxb);
            sizes.lmaxt.push_back(s.sort_of_atom(a).lmaxt);
        }
        const std::string path = zivazo::scratch_file_name(run.files.SCRATCH_DIR, run.project, ".mag");
        run.scratch.add(1, path);
        c.magpar = std::make_unique<chiq::MagparFile>(path, sizes);
        const potpar::SphericalPotentialInput* pot = in.potential;
        // The potential callbacks below index the atom list directly, so it must have one entry
        // for each atom of the set-up.
        if (static_cast<int>(pot->atoms.size()) != s.natom())
            engine::stop_in("MAGPAR", {"The band pass holds no sphere potential of every atom."});
        chiq::MagparInput m;
        m.nspin = s.nspin;
        m.norbs = s.norbs;
        m.nkap = c.nkap;
        m.atomic_spheres = s.method == 1;
        m.atom_sort = oi.atom_sort;
        m.sorts = oi.sorts;
        for (const potpar::SortOrbitals& so : s.sorts) {
            m.lmaxv.push_back(so.lmaxv);
            m.sasa.push_back(so.sasa);
        }
        m.in_basis = ci.in_basis;
        m.radsol = oi.radsol;
        m.coefficients = oi.coefficients;
        // Component p (from 1, 1 the spherical one) of harmonic LM of the
        // atom's potential, V itself in Ry.
        m.lm_pos = [pot](int LM, int atom) { return pot->atoms[at(atom - 1)].harmonic(LM - 1) + 1; };
        // Returns a view of nrad + 1 points in the pass's own potential, not a copy, so the
        // potential must stay in place while MAGPAR runs.
        m.vlm = [pot](int atom, int p, int spin, int o) {
            const potpar::AtomPotential& v = pot->atoms[at(atom - 1)];
            return std::span<const susceptibility::cplx>(v.points(p - 1, spin - 1, o - 1), at(v.nrad + 1));
        };
        m.book = &run.files.memory;
        chiq::MAGPAR(*c.magpar, m);
    }
    *in.parameters = left;
}

// Star members count from 1. The first operation of a member stands for all of its operations.
int ChiQPoint::partner(int c, int j) const { return t.ikq(j, star_ops[at(c - 1)]); }

// Makes the tables of one q-point and also overwrites the star, k + q and group lists of the
// shared context. Work on one q-point must be finished before the next is prepared, or its sums
// would mix the tables of two points. The meshes need c.mesh, so a band pass has to be attached
// first.
ChiQPoint prepare_q_point(const FlexRun& f, ChiRunContext& c, int iq) {
    const bandmode::BandModeRun& d = f.d;
    ChiQPoint p;
    p.iq = iq;
    if (iq > 0) {
        const auto& qv = d.qpoints.qpnt.at(at(iq - 1));
        p.q = {qv[0], qv[1], qv[2]};
    }
    p.t = kmesh::BZMESH(d.kmesh, c.kin.B, c.kin.BZSHIFT, d.kmesh_ops, p.q, 1);
    kmesh::DELMSW(p.t, d.kmesh, c.kin.B, c.kin.BZSHIFT, d.kmesh_ops, 1);
    // Keeps the first operation of each star member; a star of three members gives three entries,
    // which partner() looks up by member number.
    for (const auto& member : p.t.ISTAR) p.star_ops.push_back(member.front());
    p.meshes = bandmode::chi_meshes(d.kmesh, c.mesh.meshes, p.t);
    susceptibility::LmtvecInput& ci = c.vectors.carry;
    ci.star_ops = p.star_ops;
    ci.kq_kpt = p.t.IKQ;
    ci.kq_op = p.t.IOPKQ;
    ci.kpntq = p.t.IQIRR;
    // The average runs over the operations that keep q: all of them at q = 0.
    c.group.kclsop.clear();
    // Index 0 lists all elements, 1 to ngrp; any other index takes the operations of the star's
    // first member.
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
    // The loops below read both tables by the divisions of the band mesh, so tables of another
    // size would give wrong nodes.
    if (km.IKV.n != n || km.IOPV.n != n)
        engine::stop_in("FLX_FLXINT", {"The k-mesh tables do not belong to the band mesh of the run."});
    // With divisions (4, 4, 2), node (1, 2, 1) has index 1 + 4 * (2 + 4 * 1) = 25. point and
    // element are filled together and share this index.
    for (int i3 = 0; i3 < n[2]; ++i3)
        for (int i2 = 0; i2 < n[1]; ++i2)
            for (int i1 = 0; i1 < n[0]; ++i1) {
                m->point.push_back(km.IKV(i1, i2, i3));
                m->element.push_back(km.IOPV(i1, i2, i3));
            }
    for (const auto& k : km.XKP.at(0)) m->kpoints.push_back({k[0], k[1], k[2]});
    flex::TransferMesh& t = m->transfer;
    t.ndiv = n;
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col) t.to_grid[at(r)][at(col)] = km.DKVINV[at(r)][at(col)];
    t.point = m->point;
    t.element = m->element;
    t.kpoints = m->kpoints;
    // Grid point (i1, i2, i3) is its irreducible point turned by the inverse
    // rotation of its element.
    const kmesh::GroupOps* ops = &f.d.kmesh_ops;
    // Only the vector type changes around the call. The pointer refers to the operations inside f,
    // so f must outlive the transfer mesh.
    t.rotate_inverse = [ops](const flex::Vec3& k, int g) {
        const kmesh::Vec3 v = ops->inverse_image(g, kmesh::Vec3{k[0], k[1], k[2]});
        return flex::Vec3{v[0], v[1], v[2]};
    };
    return m;
}

flex::FlexTetMesh flex_tet_mesh(const ChiRunContext& c, const FlexMeshes& m, const ChiQPoint& p) {
    // Both band arrays are passed with the table's leading dimension, so weights_mesh has to be
    // laid out with the same ld as the table's values.
    const int ld = c.bands.table.ld;
    return flex::FlexTetMesh{c.mesh.meshes, m.geometry, p.t.KSTGRID.v, {c.bands.weights_mesh, ld},
                             {c.bands.table.values, ld}};
}

}  // namespace flexmode
