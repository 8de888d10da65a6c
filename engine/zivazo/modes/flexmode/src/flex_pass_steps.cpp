#include "flexmode/flex_pass_steps.h"

#include "bandmode/chi_task.h"
#include "bandmode/correlated_shells.h"
#include "bandmode/loop_steps.h"
#include "chiq/chi_invchii.h"
#include "susceptibility/chi_lmtvec.h"
#include "hubfile/hub_state.h"
#include "susceptibility/exchange_files.h"
#include "susceptibility/chi_magpar_field.h"
#include "susceptibility/chi_spflam.h"
#include "bands/dos_velocities.h"
#include "dmft/band_rows.h"
#include "dmft/green_ksum.h"
#include "dmft/velocity_sums.h"
#include "flex/chi_ftbchi.h"
#include "flex/chi_setloc.h"
#include "flex/chi_setloc_pair.h"
#include "flex/flx_qsum.h"
#include "flex/ftb_frame.h"
#include "dmftmesh/self_energy_file.h"
#include "hubfile/read_hub.h"
#include "runcontrol/print_heading.h"
#include "harmonics/fs_harmonics.h"
#include "lrt_chi/printq.h"
#include "lrt_chi/wgtfile.h"
#include "bands/harmonic_settings.h"
#include "tetrahedra/band_pass.h"
#include "tetrahedra/fine_in_coarse.h"
#include "bandmode/setup_structure_constants.h"
#include "runcontrol/step_gate.h"
#include "engine/run_stop.h"
#include "flex/flex_files.h"
#include "keyinput/records.h"
#include "runcontrol/file_table.h"

#include "kernels/fortran_format.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <optional>
#include <tuple>
#include <string>

namespace flexmode {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// Under a DMFT scheme (HUBFILE's scheme above lda+u, the comparison
// signed), the lattice Green function the pass's DMFT step left; none for
// the static schemes.
bool dmft_frame(const bandmode::BandModeRun& d) { return d.hub.ctrl.scheme > zivazo::hub::SCHEME_LDAU; }

// The DMFT step of the pass.  The pass's eigenvector scratch (psk) carries
// the band-pass states to the chi and FLEX steps; the DMFT step writes no
// eigenvector files of its own bands, which it would otherwise refuse.
void dmft_step_of_pass(bandmode::BandModeRun& d, const std::function<void()>& step) {
    bandmode::BandFile* psk = nullptr;
    if (auto it = d.files.kinds.find("psk"); it != d.files.kinds.end() && it->second.status == 1) psk = &it->second;
    if (psk) psk->status = 0;
    struct Restore {
        bandmode::BandFile* f;
        ~Restore() {
            if (f) f->status = 1;
        }
    } restore{psk};
    step();
}

std::unique_ptr<bandmode::DmftPassView> dmft_pass(zivazo::RunState& run, FlexRun& f, FlexPassState& state,
                                                  const char* routine) {
    if (!dmft_frame(f.d)) return nullptr;
    if (!bandmode::dmft_scheme_built(f.d.hub.ctrl.scheme))
        engine::stop_in(routine, {"HUBFILE's scheme code " + std::to_string(f.d.hub.ctrl.scheme) + " names no DMFT scheme."});
    return std::make_unique<bandmode::DmftPassView>(run, f.d, state.bands->ftb, state.dmft, routine);
}

std::unique_ptr<bandmode::DmftPassView> dmft_pass(zivazo::RunState& run, FlexRun& f, const bandmode::LmtoOpticsInput& in,
                                                  const char* routine) {
    if (!dmft_frame(f.d)) return nullptr;
    if (!in.work || !in.dmft)
        engine::stop_in(routine, {"The DMFT scheme's lattice Green function needs the band pass the Bands step kept."});
    return std::make_unique<bandmode::DmftPassView>(run, f.d, *in.work, *in.dmft, routine);
}

// The frame of the pass's q-resolved steps: the Fermi level by the
// correlation scheme, the densities of states, velocities and harmonic norms
// at it (BND_TTRVEL, whose weights carry the moment factors of every state),
// and the window of the joined band set.  The callables refer to the
// object, which therefore stays where it was made.
struct QStepFrame {
    tetrahedra::BandWeights ground, velocity_weights;
    // The character rows `velocity_weights` were summed by (a spectrum with
    // pole states on the tetrahedron mesh), for the check of the rows.
    std::optional<dmft::CharacterRows> rows;
    supercond::HarmonicSettings hs;
    std::vector<int> irgrp;
    bands::TtrvelResult vel;
    flex::BandWindow window;
    flex::FtbFrame frame;
    QStepFrame() = default;
    QStepFrame(const QStepFrame&) = delete;
    QStepFrame& operator=(const QStepFrame&) = delete;

    // Runs `step` inside the frame at the Fermi level `chem` (searched and
    // updated), the lattice window put back afterwards.
    void run(bandmode::BandModeRun& d, const char* routine, double& chem, const std::function<void()>& step) {
        flex::BandWindow lattice{d.window.nbfirst, d.window.nblast, d.window.nbcross};
        flex::run_in_ftb_frame(frame, routine, chem, lattice, step);
        d.window.nbfirst = lattice.first;
        d.window.nblast = lattice.last;
        d.window.nbcross = lattice.count;
    }
};

// The real-axis count of the rea scheme integrates the window states'
// spectral weight over the mesh points alone: window states below the
// mesh's first point are left out, and a level searched with that count
// runs off (on the square's Sigma mesh -0.2 .. 0.2 Ry to 40 Ry).  Where the
// mesh holds every window state below the level found, the count there is
// the whole count and the level is right; a level that leaves window bands
// below the mesh stops the step.
void require_real_axis_cover(const dmft::PassContext& pc, double mu, const char* routine) {
    const auto& z = pc.pass.z;
    double lowest = std::numeric_limits<double>::infinity();
    for (int b = z.iblow; b <= z.ibtop; ++b)
        for (int sp = 1; sp <= z.nspin; ++sp)
            for (int kf = 1; kf <= z.nkf; ++kf) lowest = std::min(lowest, pc.pass.ebandf(sp + z.nspin * (b - 1), kf));
    const double first = pc.hub.meshes.zfrq.at(0).real();
    if (lowest - mu < first - 1.0e-10)
        engine::stop_in(routine,
                        {"The real-axis count of the scheme rea-dmft at the level " +
                             zivazo::trimmed(kernels::format_F(mu, 14, 7)) + " Ry leaves out the window bands' states",
                         "below the first point of the mesh: the lowest window band lies " +
                             zivazo::trimmed(kernels::format_F(lowest - mu, 14, 7)) + " Ry from the level, the mesh of " +
                             "IHIFILE (wminflx) starts at " + zivazo::trimmed(kernels::format_F(first, 14, 7)) + " Ry.",
                         "The level searched (HUBFILE kfrm = find or band) would be wrong: lower wminflx, or keep the "
                         "level (kfrm = keep)."});
}

// The rational scheme's lattice spectrum numbers its states by energy, the
// pole states among the band states.  Where a pole state crosses a band,
// the state of one index is a band state at some points and a pole state
// at others, and a tetrahedron across the crossing would interpolate
// between the two.  Where the weights mesh is the tetrahedron mesh the
// Fermi-surface sums take the states by character rows
// (dmft::rows_by_band_character), which follow a band through such a
// crossing; what is left is a row whose band share still changes by more
// than half across a tetrahedron reaching the level (within ten times the
// temperature, beyond which the Fermi function's tail is below 5e-5): a
// mixing too abrupt for either numbering, which stops the FLEX step.  On
// another weights mesh the shares are not known at the tetrahedra's
// corners, and any pole state (less than half of it in band space) within
// the window bands' energies stops it.  `rows` are those the Fermi-surface
// sums at `ef` took (none on another weights mesh).
void require_poles_off_the_bands(const dmft::PassContext& pc, double ef, const std::optional<dmft::CharacterRows>& rows,
                                 const char* routine) {
    const auto& p = pc.pass;
    const auto& z = p.z;
    auto ry = [](double x) { return zivazo::trimmed(kernels::format_F(x, 14, 7)); };
    auto refuse = [&](const std::string& where) {
        engine::stop_in(routine, {"The FLEX step on the spectrum of the rational scheme rat-dmft is not available where a "
                                  "pole state lies within the window bands' energies:",
                                  where, "The Fermi-surface sums of the pairing file would mix the pole states with the bands."});
    };
    auto share = [&](int t, int k) { return p.sums.zbndwt(t, k).real(); };
    if (rows) {
        const tetrahedra::FineInCoarse* geometry = pc.bands.geometry;
        std::optional<tetrahedra::FineInCoarse> own;
        if (!geometry || !geometry->built_for(pc.bands.meshes))
            geometry = &own.emplace(tetrahedra::fine_in_coarse(pc.bands.meshes, "<TTRINT1>:: INTERNAL ERROR: W=0", routine));
        const double width = 10.0 * pc.bands.integration.temp;
        for (const auto& pair : geometry->pairs)
            for (int i = z.iblow; i <= z.ibtop + z.nbxtra; ++i)
                for (int sp = 1; sp <= z.nspin; ++sp) {
                    const int row = (i - 1) * z.nspin + sp;
                    double low = std::numeric_limits<double>::infinity(), high = -low;
                    for (int kf : pair.fine) {
                        low = std::min(low, p.ebandf(rows->state(row, kf), kf));
                        high = std::max(high, p.ebandf(rows->state(row, kf), kf));
                    }
                    if (high < ef - width || low > ef + width) continue;
                    double least = 1.0, most = 0.0;
                    for (int k : pair.coarse)
                        if (k != 0) {
                            least = std::min(least, share(rows->state(row, k), k));
                            most = std::max(most, share(rows->state(row, k), k));
                        }
                    if (most - least > 0.5)
                        refuse("the states of row " + std::to_string(row) + " hold band shares from " + ry(least) + " to " +
                               ry(most) + " on a tetrahedron across the level " + ry(ef) + " Ry.");
                }
        return;
    }
    double lowest = std::numeric_limits<double>::infinity(), highest = -lowest;
    for (int k = 1; k <= z.nkx; ++k)
        for (int b = z.iblow; b <= z.ibtop; ++b)
            for (int sp = 1; sp <= z.nspin; ++sp) {
                const double e = pc.bands.energy((b - 1) * z.nspin + sp, k);
                lowest = std::min(lowest, e);
                highest = std::max(highest, e);
            }
    for (int k = 1; k <= z.nkx; ++k)
        for (int i = z.iblow; i <= z.ibtop + z.nbxtra; ++i)
            for (int sp = 1; sp <= z.nspin; ++sp) {
                const int t = (i - 1) * z.nspin + sp;
                const double e = p.sums.ebndv(t, k);
                if (share(t, k) >= 0.5 || e < lowest || e > highest) continue;
                refuse("state " + std::to_string(t) + " of point " + std::to_string(k) + " at " + ry(e) +
                       " Ry holds a band share of " + ry(share(t, k)) + ", the window bands span " + ry(lowest) + " .. " +
                       ry(highest) + " Ry.");
            }
}

// `frequency`: the argument of the count (1 in the FLEX step, the HUBFILE
// mesh count + 1 in the chi step).  Under a DMFT scheme `dmft_pass` is the
// lattice Green function the pass's DMFT step left: the count at a trial
// level is its k-sum from that frequency slot on, and the Fermi-surface
// sums and moment factors are those of its spectrum.
void set_up_frame(QStepFrame& fr, zivazo::RunState& run, FlexRun& f, ChiRunContext& c, const char* routine,
                  int frequency, bandmode::DmftPassView* dmft_pass = nullptr) {
    bandmode::BandModeRun& d = f.d;
    const flex::IhiSettings& ihi = f.ihi;
    fr.hs.active = true;
    fr.hs.lwav = ihi.LWAVE;
    fr.hs.kharm = ihi.TBHARM;
    for (int g = 1; g <= d.group.group.NGRP; ++g) fr.irgrp.push_back(d.group.group.irgrp(g));
    flex::FtbFrame& frame = fr.frame;
    frame.hub_scheme = d.hub.ctrl.scheme;
    frame.kfrm = d.hub.mesh.kfrm;
    frame.electrons = d.ini.fill;
    frame.fill = d.hub.mesh.fill;
    frame.frequency = frequency;
    frame.count = [&fr, &run, &c](double mu, int) {
        const tetrahedra::LevelCount n =
            tetrahedra::BND_TTRINT(mu, 0, c.mesh.meshes, c.mesh.settings, c.mesh.bands, fr.ground, &run.files.memory);
        return tetrahedra::TrialCount{n.tos, n.dos};
    };
    frame.lattice_velocities = [&fr, &d, &c](double chem) {
        bands::TtrvelInputs vin;
        vin.meshes = &c.mesh.meshes;
        vin.settings = &c.mesh.settings;
        vin.bands = c.mesh.bands;
        vin.volume = d.str.volume;
        vin.harmonics = &fr.hs;
        vin.rotations = &d.group.rot;
        vin.irgrp = fr.irgrp;
        fr.vel = bands::BND_TTRVEL(chem, 1, vin, fr.velocity_weights);
    };
    if (dmft_pass) {
        dmft_pass->set_harmonics(fr.hs);
        const bool searched = d.hub.ctrl.scheme == zivazo::hub::SCHEME_REA && d.hub.mesh.kfrm != 2;
        frame.count = [dmft_pass, routine](double mu, int slot) { return dmft_pass->count(mu, slot, routine); };
        frame.dmft_velocities = [&fr, &run, &f, &c, dmft_pass, routine, searched](double chem) {
            if (searched) require_real_axis_cover(dmft_pass->context(), chem, routine);
            // The band pass's occupation weights at the level, for the
            // q-point listing, as the lattice count leaves them.
            tetrahedra::BND_TTRINT(chem, 0, c.mesh.meshes, c.mesh.settings, c.mesh.bands, fr.ground, &run.files.memory);
            fr.vel = dmft_pass->fermi_surface_sums(chem, f.d.ini.nspin, &fr.velocity_weights, &fr.rows);
        };
    }
    frame.joined_window = [&fr, &c, &ihi, routine](double chem) {
        const auto [first, last] = c.bands.band_window(chem, ihi.BNDLOW, ihi.BNDTOP);
        fr.window = {first, last, std::max(0, last - first + 1)};
        if (fr.window.count == 0)
            engine::stop_in(routine, {"No band lies within the window bndlow .. bndtop of IHIFILE around the Fermi level."});
        return fr.window;
    };
}

susceptibility::MagFieldInput magnetic_field(const bandmode::BandModeRun& d);
susceptibility::ExchangeSetup exchange_setup(const bandmode::BandModeRun& d, const ChiRunContext& c,
                                             const flex::FlexTask& task, const flex::IhiSettings& ihi,
                                             const flex::QFileNames& names);

}  // namespace

flex::SetchiResult set_chi(zivazo::RunState& run, FlexRun& f) {
    const bandmode::BandModeRun& d = f.d;
    const int nqpnt = d.qpoints.nqpnt;
    const int nkirr = d.kmesh.XKP.empty() ? 0 : d.kmesh.NKP(1);
    flex::check_storage(f.task, nqpnt, nkirr, d.ini.nspin);
    // The record work of a file set-up run on the run's channels.
    std::unique_ptr<ChiRunContext> c;
    std::vector<double> etanorm;
    int derived = 0, derived_q = 0;  // the frequency and q index of the next derived record
    const flex::QFileNames* names = nullptr;
    auto q_vector = [&d](int q) {
        if (q < 1) return std::array<double, 3>{};
        const auto& v = d.qpoints.qpnt.at(at(q - 1));
        return std::array<double, 3>{v[0], v[1], v[2]};
    };
    flex::FileSetupSteps steps;
    steps.tables = [&](const flex::SetchiResult& r) {
        names = &r.names;
        c = make_chi_context(run, f, r, "SETCHI");
        c->arrays.CHI_ALLOCATE('A', c->dims(0, f.ihi.NOMGCHI), c->flags, &run.files.memory);
        // The moment vertices of the shells, which JHIFILE contracts with
        // the chi0 records.
        if (f.task.exchange()) susceptibility::CHI_MAGPAR_FIELD(c->arrays, c->channels, magnetic_field(d));
        // wint and chii of the run from the chi0 records: the random-phase
        // form with the local Coulomb vertex of HUBFILE's shells.
        c->text.derive = [&, ctx = c.get()](flex::RecordKind kind, susceptibility::ChiArrays& a) {
            chiq::InvchiiInputs in;
            in.nspin = d.ini.nspin;
            in.npair = ctx->channels.nchi();
            for (const susceptibility::Channel& sh : ctx->channels.shell_list())
                in.shells.push_back({sh.atom, sh.l, d.hub.corr.slater(sh.l, sh.atom)});
            in.pairidx = ctx->text.rotation.pairidx;
            in.gaunt = &d.gaunt.GAUNT;
            in.iq = derived_q;
            in.q = q_vector(derived_q);
            in.omega = f.ihi.chi.omega[at(std::min(derived++, f.ihi.NOMGCHI))];
            in.dcbuble = f.ihi.DCBUBLE != 0;
            in.soptkey = f.ihi.SOPTKEY != 0;
            in.log = &engine::output();
            std::vector<susceptibility::cplx>& out = susceptibility::record_array(kind, a);
            chiq::CHI_INVCHII(in, a.chi0q, out, flex::task_word(kind));
        };
    };
    steps.read_chi = [&](flex::RecordKind kind, int q) {
        flex::CHI_READCHI(kind, q, names->at(static_cast<int>(kind), q), c->text, c->arrays, *c->records, &etanorm);
    };
    steps.write_chi = [&](flex::RecordKind kind, int q) {
        derived = 0;
        derived_q = q;
        flex::CHI_WRITECHI(kind, q, q_vector(q), names->at(static_cast<int>(kind), q), c->text, c->arrays,
                           *c->records, etanorm);
    };
    steps.read_jey = [&](const char* task, int q) {
        susceptibility::CHI_READJEY(task, q, exchange_setup(d, *c, f.task, f.ihi, *names));
    };
    steps.write_jey = [&](const char* task, int q) {
        susceptibility::CHI_WRITEJEY(task, q, exchange_setup(d, *c, f.task, f.ihi, *names), c->arrays, c->channels,
                                     *c->records);
    };
    steps.spflams = [&] {
        const flex::IhiSettings& ihi = f.ihi;
        susceptibility::SpflamInput in;
        in.iqmin = f.task.IQMIN;
        in.iqmax = f.task.IQMAX;
        for (int q = 0; q < nqpnt; ++q) {
            const auto& v = d.qpoints.qpnt.at(at(q));
            in.qpt.push_back({v[0], v[1], v[2]});
            in.qwgt.push_back(d.qpoints.qwgt.at(at(q)));
        }
        in.wmesh.assign(ihi.chi.omega.begin(), ihi.chi.omega.begin() + ihi.NOMGCHI + 1);
        std::vector<susceptibility::cplx> tmat(at(c->arrays.dims().nlbkw() + 1) * 48);
        std::vector<int> irgrp;
        for (int g = 1; g <= d.group.group.NGRP; ++g) irgrp.push_back(d.group.group.irgrp(g));
        harmonics::LIB_TBTRANSCUB(tmat, ihi.LWAVE, ihi.TBHARM, d.group.rot, irgrp);
        in.harmonics = tmat;
        // The harmonics' norms come from a band pass, which a file set-up
        // run has not made: the projections print unnormalised.
        const susceptibility::CorrelatedShells& shells = c->channels.shells();
        in.sort_names.resize(at(d.ini.nsort));
        in.sort_natom.assign(at(d.ini.nsort), 0);
        in.sort_lmaxb.assign(at(d.ini.nsort), -1);
        for (int s = 0; s < d.ini.nsort; ++s) in.sort_names[at(s)] = d.ini.sorts[at(s)].name;
        for (int a = 0; a < shells.natom(); ++a) {
            const int s = d.ini.sort_of(a);
            in.sort_of.push_back(s + 1);
            ++in.sort_natom[at(s)];
            in.sort_lmaxb[at(s)] = std::max(in.sort_lmaxb[at(s)], shells.lmaxb[at(a)]);
        }
        in.slater = [&d](int atom, int l) -> const std::vector<double>& { return d.hub.corr.slater(l, atom); };
        in.gaunt = &d.gaunt.GAUNT;
        susceptibility::CHI_SPFLAM(in, c->arrays, c->channels, c->group, *c->records, engine::output());
    };
    steps.delete_records = [&](int q) {
        for (flex::RecordKind kind : {flex::RecordKind::chi0, flex::RecordKind::spfl, flex::RecordKind::wint,
                                      flex::RecordKind::chii})
            c->records->transfer(kind, q, 0, 'D', c->arrays);
    };
    steps.write_ihi = [&f] { flex::CHI_WRITEIHI(f.ihi.path, f.ihi); };
    flex::SetchiResult r = flex::SETCHI(f.task, f.ihi, nqpnt, nkirr, run.files.SCRATCH_DIR,
                                        zivazo::case_name(zivazo::trimmed(run.project)), steps);
    // The Sigma mesh becomes the DMFT loop's mesh, for the passes that go
    // on to their DMFT step; a file set-up or local run ends before it.
    if (f.task.TASK_CODE == flex::TASK_CHI || f.task.TASK_CODE == flex::TASK_FLEX) {
        zivazo::hub::RealGrid grid;
        grid.points = r.mesh.points;
        grid.weight = r.mesh.weights.empty() ? 0.0 : r.mesh.weights.front();
        grid.dist = f.ihi.MESHFLX;
        grid.obnd = f.ihi.WBNDFLX;
        grid.routine = "SETCHI";
        grid.origin = "IHIFILE (nomgflx = " + std::to_string(f.ihi.NOMGFLX) + ")";
        f.d.hub.use_real_grid(f.d.hub_in, grid);
    }
    return r;
}

namespace {

// The space-group elements as the FLEX output and the local sums turn the
// self-energy and the pairing data.  Without spin-orbit coupling the spin
// axes stay put.
std::vector<flex::SymOperation> group_operations(const bandmode::BandModeRun& d, const ChiRunContext& c,
                                                 const std::vector<int>& elements,
                                                 std::span<const susceptibility::cplx> tmat, int nlbkw) {
    const numkernels::SpaceGroup& G = d.group.group;
    std::vector<flex::SymOperation> ops;
    for (int e : elements) {
        flex::SymOperation g;
        const auto u = d.group.rot.u(G.irgrp(e));
        g.D.assign(u.begin(), u.end());
        g.U = c.group.rots[at(e - 1)];
        for (int a = 1; a <= c.group.natom; ++a) {
            g.atom_map.push_back(G.ipatom(a, e));
            g.t.push_back(G.rdc(a, e));
        }
        g.tau = G.taugrp(e);
        // The pairing harmonics: the column of the element's rotation-table
        // entry without its extended-s factor.
        const std::size_t col = at(nlbkw + 1) * at(G.irgrp(e) - 1);
        g.R.assign(tmat.begin() + std::ptrdiff_t(col + 1), tmat.begin() + std::ptrdiff_t(col + at(nlbkw) + 1));
        ops.push_back(std::move(g));
    }
    return ops;
}

// The elements of the average of q-point p: all of them for q index 0,
// else the group of q.
std::vector<int> q_group(const bandmode::BandModeRun& d, const ChiQPoint& p) {
    if (p.iq != 0) return p.t.ISTAR.front();
    std::vector<int> all;
    for (int e = 1; e <= d.group.group.NGRP; ++e) all.push_back(e);
    return all;
}

}  // namespace

namespace {

// The SIGFILE of one q-point: the run's correlated shells, spin layout and
// harmonics, on the FLEX frequency mesh; the records are the caller's.
dmftmesh::SigmaFiles sigfile_of(const bandmode::BandModeRun& d, std::vector<dmftmesh::SigmaShell> shells, int nspin, int norbs,
                                const std::vector<double>& wflx, std::string name) {
    dmftmesh::SigmaFiles sf;
    sf.shells = std::move(shells);
    sf.nspin = nspin;
    sf.norbs = norbs;
    sf.iharm = d.hub.ctrl.iharm;
    sf.yharm = d.hub.ctrl.yharm;
    sf.format = d.hub.ctrl.format;
    sf.womg = wflx;
    sf.names = {std::move(name)};
    return sf;
}

// The pailoc and sigloc branches of the SetLoc step: the per-q PAIFILEs
// (unweighted) or SIGFILEs (with the q weights and Bloch phases) of the
// whole q list summed, averaged over the point group and written as q
// index 0; pailoc adds the coupling constants and their two side files.
void local_pairing_and_self_energy(zivazo::RunState& run, FlexRun& f, FlexPassState& state) {
    const bandmode::BandModeRun& d = f.d;
    ChiRunContext& c = *state.chi;
    const flex::IhiSettings& ihi = f.ihi;
    const flex::QFileNames& names = state.setchi.names;
    const int nqpnt = d.qpoints.nqpnt;
    const int nlbkw = (ihi.LWAVE + 1) * (2 * ihi.LWAVE + 1) * (2 * ihi.LWAVE + 3) / 3;
    std::vector<susceptibility::cplx> tmat(at(nlbkw + 1) * 48);
    std::vector<int> irgrp, all;
    for (int g = 1; g <= d.group.group.NGRP; ++g) {
        irgrp.push_back(d.group.group.irgrp(g));
        all.push_back(g);
    }
    harmonics::LIB_TBTRANSCUB(tmat, ihi.LWAVE, ihi.TBHARM, d.group.rot, irgrp);
    const std::vector<flex::SymOperation> ops = group_operations(d, c, all, tmat, nlbkw);
    if (f.task.IPAI == 2) {
        flex::PairLocalInputs in;
        in.nq = nqpnt;
        in.lwave = ihi.LWAVE;
        in.nspin = d.ini.nspin;
        in.chi = ihi.chi;
        in.nomgchi = ihi.NOMGCHI;
        in.paifile = [&names](int iq) { return std::filesystem::path(names.at(flex::PAIFILE, iq)); };
        in.ops = ops;
        std::tie(in.channel_file, in.temperature_file) = flex::pairing_side_files(zivazo::trimmed(run.project));
        flex::CHI_SETLOC_PAIR(in);
    }
    if (f.task.ISIG != 2) return;
    const int nspin = d.ini.nspin, norbs = d.ini.norbs;
    flex::CorrelatedOrbitals orbitals;
    for (const susceptibility::Channel& sh : c.channels.shell_list()) orbitals.shells.push_back({sh.atom, sh.l});
    flex::FlexArrays& F = state.flex;
    flex::FlexDims fd;
    fd.nspin = nspin;
    fd.norbs = norbs;
    fd.ncorb = orbitals.ncorb();
    fd.nomgchi = -1;  // no pairing sums
    fd.nomgflx = ihi.NOMGFLX;
    fd.lwave = ihi.LWAVE;
    fd.tsigi = 1;
    F.FLX_ALLOCATE('A', fd, &run.files.memory);
    flex::LocalSumInputs in;
    for (const auto& q : d.qpoints.qpnt) in.q.push_back({q[0], q[1], q[2]});
    in.q.resize(at(nqpnt));
    in.w.assign(d.qpoints.qwgt.begin(), d.qpoints.qwgt.begin() + std::min<std::ptrdiff_t>(nqpnt, static_cast<std::ptrdiff_t>(d.qpoints.qwgt.size())));
    for (const auto& p : d.str.atpos) in.tau.push_back({p[0], p[1], p[2]});
    in.nspin = nspin;
    in.nomgchi = ihi.NOMGCHI;
    // Each SIGFILE is read into the scratch records of unit 50 of its
    // q-point on the run's Sigma mesh; q index 0 is written from its own.
    const std::vector<double> wflx(ihi.flx.omega.begin(), ihi.flx.omega.begin() + ihi.NOMGFLX + 1);
    auto files_of = [&](int iq) {
        dmftmesh::SigmaFiles sf = sigfile_of(d, zivazo::hub::sigma_shells(d.hub_in, d.hub), nspin, norbs, wflx, names.at(flex::SIGFILE, iq));
        const std::string scratch = state.setchi.scratch.at(50, iq);
        run.scratch.add(1, scratch);
        sf.records = dmftmesh::SigmaRecords({scratch}, 1, orbitals.ncorb(), nspin, norbs);
        sf.kpoints = {iq == 0 ? dmftmesh::Vec3{} : dmftmesh::Vec3{in.q[at(iq - 1)][0], in.q[at(iq - 1)][1], in.q[at(iq - 1)][2]}};
        dmftmesh::SigmaOperation identity;
        for (int a = 1; a <= c.group.natom; ++a) identity.atom_image.push_back(a);
        identity.shift.assign(at(c.group.natom), dmftmesh::Vec3{});
        const auto u = d.group.rot.u(1);
        identity.rot.assign(u.begin(), u.end());
        for (auto& z : identity.rot) z = susceptibility::cplx{};
        for (int l = 0; l <= d.group.rot.lrotg; ++l)
            for (int m = -l; m <= l; ++m) identity.rot[at(harmonics::lblock_index(l, m, m))] = 1.0;
        sf.operations = {identity};
        return sf;
    };
    std::vector<dmftmesh::SigmaFiles> read(at(nqpnt) + 1);
    const dmftmesh::SigmaFiles local = files_of(0);
    flex::SelfEnergySteps steps;
    steps.read_sigfile = [&](int iq) {
        read[at(iq)] = files_of(iq);
        const int point = 1, op = 1;
        const double weight = 1.0;
        dmftmesh::HUB_READSIG(read[at(iq)], 1, {&point, 1}, {&op, 1}, {&weight, 1});
    };
    steps.read_record = [&](int iq, int n, flex::Vec3& q, std::vector<susceptibility::cplx>& record) {
        const dmftmesh::SigmaRecords& rec = read[at(iq)].records;
        record.assign(rec.matrix_size(), susceptibility::cplx{});
        q = rec.read(1, n, record);
        if (n == ihi.NOMGFLX) rec.remove(1);
    };
    steps.write_record = [&](int n, const std::vector<susceptibility::cplx>& record) {
        local.records.write(1, n, dmftmesh::Vec3{}, record);
    };
    steps.write_local = [&] {
        dmftmesh::HUB_WRITESIG(local, 1);
        local.records.remove(1);
    };
    flex::CHI_SETLOC_SIGL(in, orbitals, F, ops, steps);
    F.FLX_ALLOCATE('D', fd, &run.files.memory);
}

}  // namespace

void set_loc(zivazo::RunState& run, FlexRun& f, FlexPassState& state) {
    const flex::FlexTask& task = f.task;
    if (task.TASK_CODE != flex::TASK_LOCAL) return;
    const bandmode::BandModeRun& d = f.d;
    if (!state.chi) state.chi = make_chi_context(run, f, state.setchi, "CHI_SETLOC");
    ChiRunContext& c = *state.chi;
    const flex::IhiSettings& ihi = f.ihi;
    if (task.IPAI == 2 || task.ISIG == 2) {
        local_pairing_and_self_energy(run, f, state);
        return;
    }
    c.arrays.CHI_ALLOCATE('A', c.dims(0, ihi.NOMGCHI), c.flags, &run.files.memory);
    std::vector<susceptibility::cplx> tmat(at(c.arrays.dims().nlbkw() + 1) * 48);
    std::vector<int> irgrp;
    for (int g = 1; g <= d.group.group.NGRP; ++g) irgrp.push_back(d.group.group.irgrp(g));
    harmonics::LIB_TBTRANSCUB(tmat, ihi.LWAVE, ihi.TBHARM, d.group.rot, irgrp);
    // The average of q index 0 runs over the whole group.
    c.group.kclsop.clear();
    for (int e = 1; e <= c.group.ngrp; ++e) c.group.kclsop.push_back(e);

    flex::LocalSumInputs in;
    for (const auto& q : d.qpoints.qpnt) in.q.push_back({q[0], q[1], q[2]});
    in.q.resize(at(d.qpoints.nqpnt));
    in.w.assign(d.qpoints.qwgt.begin(), d.qpoints.qwgt.begin() + std::min<std::ptrdiff_t>(d.qpoints.nqpnt, static_cast<std::ptrdiff_t>(d.qpoints.qwgt.size())));
    for (const auto& p : d.str.atpos) in.tau.push_back({p[0], p[1], p[2]});
    in.nspin = d.ini.nspin;
    in.nomgchi = ihi.NOMGCHI;
    std::vector<double> etanorm;
    const flex::QFileNames& names = state.setchi.names;
    flex::LocalSumSteps steps;
    steps.read_text = [&](susceptibility::RecordKind kind, int iq) {
        flex::CHI_READCHI(kind, iq, names.at(static_cast<int>(kind), iq), c.text, c.arrays, *c.records, &etanorm);
    };
    steps.average_and_store = [&](susceptibility::RecordKind kind, int n) {
        susceptibility::MakchiInput mi;
        mi.iq = 0;
        mi.j = n;
        mi.harmonics = tmat;
        mi.sort_names = c.sort_names;
        susceptibility::CHI_MAKCHI(flex::task_word(kind), mi, c.arrays, c.channels, c.group, *c.records);
    };
    steps.write_text = [&](susceptibility::RecordKind kind, int iq) {
        flex::CHI_WRITECHI(kind, iq, {0.0, 0.0, 0.0}, names.at(static_cast<int>(kind), iq), c.text, c.arrays,
                           *c.records, etanorm);
    };
    flex::CHI_SETLOC_CHI(task, in, c.channels, c.arrays, *c.records, steps);
    c.arrays.CHI_ALLOCATE('D', c.dims(0, ihi.NOMGCHI), c.flags, &run.files.memory);
}

namespace {

// What differs between the chi steps of the two passes: the step's name,
// the Fermi level the frame searches, the set-up after the arrays are made
// and the coefficient sets of a pair (star member k, irreducible point j).
struct ChiStepMethod {
    const char* routine = "";
    double* chem = nullptr;
    std::function<void()> prepare_run;
    std::function<void(int j, int k, const ChiQPoint& qp)> vectors;
    // The magnetic vertices of the pair whose coefficients `vectors` set,
    // between the bands of the window from `first` (exchange tasks only).
    std::function<void(int first)> exchange_vertices;
    bandmode::DmftPassView* dmft = nullptr;  // the DMFT step's lattice Green function, under a DMFT scheme
};

// The local field of the correlated shells as the magnetic vertices read
// it: the local matrices of HUBFILE (zero where a set is absent).
susceptibility::MagFieldInput magnetic_field(const bandmode::BandModeRun& d) {
    susceptibility::MagFieldInput in;
    in.hub_scheme = d.hub.ctrl.scheme;
    in.yharm = d.hub.ctrl.yharm;
    auto local = [&d](int kind) {
        const zivazo::hub::LocalSet* set = &d.hub.mats.local[at(kind)];
        return [set](int e, int atom, int s, int o) {
            if (set->empty() || e < 0 || e >= set->nlm()) return susceptibility::cplx{};
            return (*set)(e, atom, s, o);
        };
    };
    in.vhub = local(zivazo::hub::VHUB);
    in.vdbc = local(zivazo::hub::VDBC);
    in.vcns = local(zivazo::hub::VCNS);
    // The DMFT schemes' static self-energy starts as the shell's VHUB block.
    in.sigstat = in.vhub;
    return in;
}

// What the exchange files of a q-point need: the correlated shells with
// their labels and frames, the task flags, the chi mesh, the q list and
// the per-q names, and the local occupations for the on-site tensors.
susceptibility::ExchangeSetup exchange_setup(const bandmode::BandModeRun& d, const ChiRunContext& c,
                                             const flex::FlexTask& task, const flex::IhiSettings& ihi,
                                             const flex::QFileNames& names) {
    susceptibility::ExchangeSetup e;
    e.nspin = d.ini.nspin;
    e.norbs = d.ini.norbs;
    auto frame = [](const zivazo::hub::Frame& f) {
        susceptibility::ShellFrame s;
        s.axis = f.axis;
        s.angle = f.angle;
        s.inversion = f.inv;
        s.local = f.sys;
        return s;
    };
    for (const zivazo::hub::Shell& sh : zivazo::hub::correlated_shells(d.hub_in, d.hub.corr)) {
        bool channel = false;
        for (const susceptibility::Channel& ch : c.channels.shell_list()) channel |= ch.atom == sh.atom && ch.l == sh.l;
        if (!channel) continue;
        susceptibility::ExchangeShell x;
        x.atom = sh.atom;
        x.l = sh.l;
        x.label = susceptibility::exchange_label(c.sort_names.at(at(sh.atom - 1)), sh.atom, sh.n, sh.l);
        x.in = frame(d.hub.corr.inp(sh.l, sh.atom));
        x.out = frame(d.hub.corr.out(sh.l, sh.atom));
        e.shells.push_back(std::move(x));
    }
    e.inpsys_local = ihi.INPSYS == 2;
    e.outsys_local = ihi.OUTSYS == 2;
    e.tjey = task.IJEY;
    e.tjhi = task.IJHI;
    e.nomgchi = ihi.NOMGCHI;
    e.wchi.assign(ihi.chi.omega.begin(), ihi.chi.omega.begin() + ihi.NOMGCHI + 1);
    for (int q = 0; q < d.qpoints.nqpnt; ++q) {
        const auto& v = d.qpoints.qpnt.at(at(q));
        e.qpnt.push_back({v[0], v[1], v[2]});
    }
    const flex::QFileNames* n = &names;
    e.names = [n](bool jhi, int iq) { return std::filesystem::path(n->at(jhi ? flex::JHIFILE : flex::JEYFILE, iq)); };
    const zivazo::hub::LocalSet* dhub = &d.hub.mats.local[zivazo::hub::DHUB];
    e.local_density = [dhub](int el, int atom, int s, int block) {
        if (dhub->empty() || el < 0 || el >= dhub->nlm()) return susceptibility::cplx{};
        return (*dhub)(el, atom, s, block);
    };
    return e;
}

// The chi step of both passes on the context's bands (CHI_FTBCHI's loop):
// the frame, per q-point and frequency the CHITET weights, the pair sums
// (the method's coefficient sets, CHI_LBLKSUM, CHI_INTCHI), the group
// average and the q-point's CHIFILE and SPFFILE.
void chi_step(zivazo::RunState& run, FlexRun& f, FlexPassState& state, const ChiStepMethod& m) {
    bandmode::BandModeRun& d = f.d;
    ChiRunContext& c = *state.chi;
    const flex::IhiSettings& ihi = f.ihi;
    susceptibility::ChiArrays& A = c.arrays;

    QStepFrame fr;
    set_up_frame(fr, run, f, c, m.routine, d.hub.meshes.nfrq + 1, m.dmft);
    tetrahedra::BandWeights& ground = fr.ground;
    const std::vector<int>& irgrp = fr.irgrp;
    const bands::TtrvelResult& vel = fr.vel;
    const flex::BandWindow& window = fr.window;

    ChiQPoint qp;
    std::filesystem::path wgt;
    std::unique_ptr<lrt_chi::WgtFileReader> reader;
    std::vector<susceptibility::cplx> tmat;
    const std::filesystem::path scratch = zivazo::scratch_file_name(run.files.SCRATCH_DIR, run.project, ".wgt");
    run.scratch.add(1, scratch.string());

    flex::FtbchiRun r;
    r.task_code = f.task.TASK_CODE;
    r.iqmin = f.task.IQMIN;
    r.iqmax = f.task.IQMAX;
    r.nomgchi = ihi.NOMGCHI;
    r.nkirr = c.nkirr;
    r.frame = [&](const std::function<void()>& step) { fr.run(d, m.routine, *m.chem, step); };
    r.allocate = [&](char mode) {
        A.CHI_ALLOCATE(mode, c.dims(window.count, ihi.NOMGCHI), c.flags, &run.files.memory);
        if (mode == 'A') {
            tmat.assign(at(A.dims().nlbkw() + 1) * 48, susceptibility::cplx{});
            harmonics::LIB_TBTRANSCUB(tmat, ihi.LWAVE, ihi.TBHARM, d.group.rot, irgrp);
        }
    };
    // The magnetic vertices of the correlated shells feed the exchange sums.
    const bool exchange = f.task.exchange();
    r.prepare_run = [&] {
        if (exchange) susceptibility::CHI_MAGPAR_FIELD(A, c.channels, magnetic_field(d));
        if (m.prepare_run) m.prepare_run();
    };
    r.prepare = [&](int iq) {
        qp = prepare_q_point(f, c, iq);
        return qp.nkq();
    };
    r.pairs = [&](int k, int j) { return qp.pair(k, j); };
    r.weights = [&](int iq, int n) {
        const double w = ihi.chi.omega[at(n)];
        lrt_chi::ChiBands cb;
        cb.energies = {c.bands.weights_mesh, c.bands.table.ld};
        cb.points = c.mesh.meshes.fine.points;
        cb.total = cb.h_bands = c.bands.table.nband;
        lrt_chi::ChiSettings cs;
        cs.nspin = d.ini.nspin;
        cs.spin_orbit = d.ini.norbs;
        cs.first_band = window.first;
        cs.last_band = window.last;
        cs.broad = d.ini.broad;
        cs.ef = *m.chem;
        cs.lwave = ihi.LWAVE;
        cs.harmonics = ihi.TBHARM;
        cs.harmonics_parameter = vel.swave;
        cs.scratch = scratch;
        const lrt_chi::Vec3 q{qp.q[0], qp.q[1], qp.q[2]};
        wgt = lrt_chi::CHITET(q, w, qp.meshes, cb, cs, &run.files.memory);
        lrt_chi::PrintqInput pq = bandmode::printq_input(d.kmesh, d.ini.nspin, qp.t, qp.star_ops, ihi.LWAVE,
                                                            {c.bands.table.values, c.bands.table.ld}, ground);
        pq.wgtfile = wgt;
        pq.run = lrt_chi::expected_header(q, w, qp.meshes, cb, cs);
        lrt_chi::PRINTQ(pq, w);
        reader = std::make_unique<lrt_chi::WgtFileReader>(wgt);
        susceptibility::CHI_SAVCHI(iq, n, A, *c.records);
    };
    r.pair = [&](int j, int k, int, int n) {
        m.vectors(j, k, qp);
        susceptibility::CHI_LBLKSUM(A, c.channels, c.basis, window.first);
        if (exchange && m.exchange_vertices) m.exchange_vertices(window.first);
        susceptibility::IntchiInput in;
        in.wgt = reader.get();
        in.nk = c.nkirr;
        in.enekpt = c.bands.table.values;
        in.first = window.first;
        in.omega = ihi.chi.omega[at(n)];
        in.broad = d.ini.broad;
        in.intqmat = ihi.INTQMAT;
        in.book = &run.files.memory;
        susceptibility::CHI_INTCHI(A, c.channels, j, qp.partner(k, j), k, n, in);
        zivazo::CHECK_ABORT(run);
    };
    r.average = [&](int iq, int n) {
        susceptibility::MakchiInput in;
        in.iq = iq;
        in.q = {qp.q[0], qp.q[1], qp.q[2]};
        in.j = n;
        in.harmonics = tmat;
        in.sort_names = c.sort_names;
        for (const char* task : {"chi0", "spfl", "jmat"})
            susceptibility::CHI_MAKCHI(task, in, A, c.channels, c.group, *c.records);
    };
    r.close_weights = [&] {
        reader.reset();
        std::error_code ec;
        std::filesystem::remove(wgt, ec);
    };
    r.write = [&](int iq) {
        const std::array<double, 3> q{qp.q[0], qp.q[1], qp.q[2]};
        flex::CHI_WRITECHI(susceptibility::RecordKind::chi0, iq, q, state.setchi.names.at(0, iq), c.text, A,
                           *c.records);
        flex::CHI_WRITECHI(susceptibility::RecordKind::spfl, iq, q, state.setchi.names.at(1, iq), c.text, A,
                           *c.records, std::vector<double>(vel.etat.begin(), vel.etat.end()));
        if (!exchange) return;
        const susceptibility::ExchangeSetup es = exchange_setup(d, c, f.task, ihi, state.setchi.names);
        susceptibility::CHI_WRITEJEY("jmat", iq, es, A, c.channels, *c.records);
        susceptibility::CHI_WRITEJEY("jchi", iq, es, A, c.channels, *c.records);
    };
    flex::CHI_FTBCHI(r);
}

}  // namespace

void ftb_chi_step(zivazo::RunState& run, FlexRun& f, FlexPassState& state) {
    if (f.task.TASK_CODE != flex::TASK_CHI) return;
    bandmode::BandModeRun& d = f.d;
    if (!state.bands) engine::TERMINATE("The susceptibility step (CHI_FTBCHI) found no band step.");
    if (!state.chi) state.chi = make_chi_context(run, f, state.setchi, "CHI_FTBCHI");
    attach_band_step(*state.chi, f, *state.bands);
    ChiRunContext& c = *state.chi;
    ChiStepMethod m;
    m.routine = "CHI_FTBCHI";
    std::unique_ptr<bandmode::DmftPassView> dmft = dmft_pass(run, f, state, m.routine);
    m.dmft = dmft.get();
    m.chem = &d.hub.mesh.chem;
    m.vectors = [&c](int j, int k, const ChiQPoint& qp) {
        flex::CHI_FTBVEC(j, qp.star_ops[at(k - 1)], 1, 1, c.vectors, c.arrays);
    };
    m.exchange_vertices = [&c](int first) { susceptibility::CHI_FTBJEY(c.arrays, c.channels, c.basis, first); };
    chi_step(run, f, state, m);
}

namespace {

// What differs between the FLEX steps of the two passes: the step's name,
// the Fermi level the frame searches, the coefficient sets of a pair (star
// member k, irreducible point j, its partner the point q itself) and, for
// the LMTO bases, the overlaps of the correlated shells.
struct FlexStepMethod {
    const char* routine = "";
    double* chem = nullptr;
    std::function<void(int j, int k, const ChiQPoint& qp)> vectors;
    const chiq::OverlapParameters* overlaps = nullptr;
    bandmode::DmftPassView* dmft = nullptr;  // the DMFT step's lattice Green function, under a DMFT scheme
};

// The FLEX step of both passes on the context's bands (FLX_FTBFLX's loop).
void flex_step(zivazo::RunState& run, FlexRun& f, FlexPassState& state, const FlexStepMethod& m) {
    bandmode::BandModeRun& d = f.d;
    ChiRunContext& c = *state.chi;
    if (!c.flex_meshes) c.flex_meshes = make_flex_meshes(f, c);
    const FlexMeshes& fm = *c.flex_meshes;
    const flex::IhiSettings& ihi = f.ihi;
    const flex::QFileNames& names = state.setchi.names;
    susceptibility::ChiArrays& A = c.arrays;
    flex::FlexArrays& F = state.flex;
    const int nspin = d.ini.nspin, norbs = d.ini.norbs;

    QStepFrame fr;
    set_up_frame(fr, run, f, c, m.routine, 1, m.dmft);
    flex::BandWindow window;

    // The interaction's look-up leaves Re W in wintq and Im W in chi0q.
    susceptibility::ChiFlags flags = c.flags;
    flags.tchi0 = std::max(flags.tchi0, 1);
    flags.twint = std::max(flags.twint, 1);
    flex::CorrelatedOrbitals orbitals;
    for (const susceptibility::Channel& sh : c.channels.shell_list()) orbitals.shells.push_back({sh.atom, sh.l});
    const std::vector<dmftmesh::SigmaShell> sigma_shells = zivazo::hub::sigma_shells(d.hub_in, d.hub);
    std::vector<double> wchi(ihi.chi.omega.begin(), ihi.chi.omega.begin() + ihi.NOMGCHI + 1);
    std::vector<double> wflx(ihi.flx.omega.begin(), ihi.flx.omega.begin() + ihi.NOMGFLX + 1);
    std::vector<susceptibility::cplx> tmat;
    int nlbkw = 0;

    flex::FlxintInput fi;
    fi.mesh = &fm.transfer;
    fi.channels = &c.channels;
    fi.group = &c.group;
    fi.records = c.records.get();
    fi.rotation = &c.text.rotation;
    fi.inpharm = ihi.INPHARM;
    fi.outharm = ihi.OUTHARM;
    fi.inpsys = ihi.INPSYS;
    fi.outsys = ihi.OUTSYS;
    for (const auto& p : d.str.atpos) fi.positions.push_back({p[0], p[1], p[2]});

    flex::SigmaqInput si;
    si.channels = &c.channels;
    si.orbitals = &orbitals;
    si.enekpt = c.bands.table.values;
    si.wchi = wchi;
    si.wflx = wflx;
    si.wfsh = ihi.OMGSUM;
    si.ksumlist = ihi.KSUMLIST;
    si.overlaps = m.overlaps;
    si.basis = m.overlaps ? &c.basis : nullptr;
    std::vector<double> moments;

    flex::FlexTetSettings ts;
    ts.temp = d.ini.temp;
    ts.bzint = d.ini.bzint;
    ts.gausbr = d.ini.gausbr;
    ts.nspin = nspin;
    ts.norbs = norbs;
    ts.nbas = c.bands.table.nband;
    ts.lwave = ihi.LWAVE;
    ts.tbharm = ihi.TBHARM;
    ts.retadv = ihi.RETADV;
    ts.wchi = wchi;
    ts.wflx = wflx;
    ts.wfsh = ihi.OMGSUM;

    ChiQPoint qp;
    std::unique_ptr<flex::FlexTetMesh> tm;
    std::vector<flex::SymOperation> ops;
    // The self-energy records of the q-point: the scratch file of unit 50.
    auto sigma_records = [&](int iq) {
        return dmftmesh::SigmaRecords({state.setchi.scratch.at(50, iq)}, 1, orbitals.ncorb(), nspin, norbs);
    };

    flex::FtbflxRun r;
    r.task_code = f.task.TASK_CODE;
    r.iqmin = f.task.IQMIN;
    r.iqmax = f.task.IQMAX;
    r.nkirr = c.nkirr;
    r.numlow = ihi.NUMLOW;
    r.numtop = ihi.NUMTOP;
    r.lift = run.lift;
    r.frame = [&](const std::function<void()>& step) { fr.run(d, m.routine, *m.chem, step); };
    r.energy_window = [&] { return fr.window; };
    r.allocate = [&](char mode, const flex::BandWindow& w) {
        window = w;
        A.CHI_ALLOCATE(mode, c.dims(w.count, ihi.NOMGCHI), flags, &run.files.memory);
        flex::FlexDims fd;
        fd.nspin = nspin;
        fd.norbs = norbs;
        fd.ncorb = orbitals.ncorb();
        fd.nomgchi = ihi.NOMGCHI;
        fd.nomgflx = ihi.NOMGFLX;
        fd.lwave = ihi.LWAVE;
        fd.nbs = w.count * nspin;
        fd.nkpt = c.nkirr;
        fd.nfsh = static_cast<int>(ihi.OMGSUM.size()) - 1;
        fd.tsigi = f.task.ISIGMAI;
        F.FLX_ALLOCATE(mode, fd, &run.files.memory);
        if (mode == 'A') {
            nlbkw = fd.nlbkw();
            tmat.assign(at(nlbkw + 1) * 48, susceptibility::cplx{});
            harmonics::LIB_TBTRANSCUB(tmat, ihi.LWAVE, ihi.TBHARM, d.group.rot, fr.irgrp);
            si.band_low = ts.band_low = w.first;
            si.band_high = ts.band_high = w.last;
        }
    };
    r.read_interaction = [&](int q) {
        flex::CHI_READCHI(susceptibility::RecordKind::wint, q, names.at(flex::INTFILE, q), c.text, A, *c.records);
    };
    // The pole states' check reads the lattice spectrum and the level only,
    // not q: it is made again only when the level moves.
    double poles_checked_at = std::numeric_limits<double>::quiet_NaN();
    r.prepare = [&](int iq, flex::FlexQSum& sum, flex::FlexQFinish& finish) {
        qp = prepare_q_point(f, c, iq);
        const double chem = *m.chem;
        ts.efermi = si.efermi = chem;
        ts.q = {qp.q[0], qp.q[1], qp.q[2]};
        ts.harmpar = fr.vel.swave;  // the extended-s harmonic's shift at this Fermi level
        tm = std::make_unique<flex::FlexTetMesh>(flex_tet_mesh(c, fm, qp));
        fi.q = ts.q;
        // The moment factors of the partner point (the point q itself).
        const int nb = c.bands.table.ld;
        si.kpntq = qp.t.IQIRR;
        // Under a DMFT scheme the factors are those of the lattice
        // spectrum, state for state the band table's unless it has pole
        // states of its own (the rational scheme): then each window row
        // takes the factors of the window states by the band share they
        // hold of it.
        const bool pole_states = fr.velocity_weights.ld != nb;
        if (pole_states && (!m.dmft || m.dmft->states() != fr.velocity_weights.ld))
            engine::stop_in(m.routine, {"The moment factors of " + std::to_string(fr.velocity_weights.ld) +
                                        " states fit neither the band table's " + std::to_string(nb) +
                                        " rows nor the lattice spectrum."});
        if (pole_states && chem != poles_checked_at) {
            require_poles_off_the_bands(m.dmft->context(), chem, fr.rows, m.routine);
            poles_checked_at = chem;
        }
        if (si.kpntq > 0 && si.kpntq > fr.velocity_weights.points)
            engine::stop_in(m.routine, {"The partner point " + std::to_string(si.kpntq) + " has no moment factors (" +
                                        std::to_string(fr.velocity_weights.points) + " points)."});
        moments.assign(at(nb) * 13, 0.0);
        if (si.kpntq > 0)
            for (int mu = 0; mu <= 12; ++mu)
                for (int row = 1; row <= nb; ++row) {
                    auto factor = [&](int t) { return bands::dos_plane(fr.velocity_weights, t, si.kpntq, mu); };
                    moments[at(row - 1) + at(nb) * at(mu)] =
                        pole_states ? dmft::on_band_row(m.dmft->context().pass, row, si.kpntq, factor, m.routine)
                                    : factor(row);
                }
        si.moments = moments;
        sum.nclass = qp.nkq();
        sum.nkirr = c.nkirr;
        sum.pairs = [&](int k, int j) { return qp.pair(k, j); };
        sum.element = [&](int k) { return qp.star_ops[at(k - 1)]; };
        sum.weights = [&](int k) { flex::FLX_FLXTET(k, *tm, ts, F); };
        sum.vectors = [&](int j, int k) {
            m.vectors(j, k, qp);
            zivazo::CHECK_ABORT(run);
        };
        sum.interaction = &fi;
        sum.sigma = &si;

        // The pairing file carries the norms and velocities of the band pass.
        std::copy_n(fr.vel.etat.begin(), std::min(F.pairing.etanorm.size(), fr.vel.etat.size()), F.pairing.etanorm.begin());
        F.pairing.vsqavr = {fr.vel.v2t[0], fr.vel.v2t[1], fr.vel.v2t[2]};
        ops = group_operations(d, c, q_group(d, qp), tmat, nlbkw);
        finish.q = ts.q;
        finish.flx = &ihi.flx;
        finish.retadv = ihi.RETADV;
        finish.orbitals = &orbitals;
        finish.ops = &ops;
        const flex::Vec3 header = ts.q;
        finish.write_sigma = [&, iq, header](int n, const std::vector<susceptibility::cplx>& m) {
            sigma_records(iq).write(1, n, header, m);
        };
        finish.paifile = names.at(flex::PAIFILE, iq);
        finish.wchi = wchi;
    };
    r.write_self_energy = [&](int iq) {
        dmftmesh::SigmaFiles sf = sigfile_of(d, sigma_shells, nspin, norbs, wflx, names.at(flex::SIGFILE, iq));
        sf.records = sigma_records(iq);
        dmftmesh::HUB_WRITESIG(sf, 1);
        sf.records.remove(1);
    };
    r.stop_no_scf = [&run] { zivazo::PRINT_HEADING(run, "No SCF loop"); };
    for (int iq = std::max(0, f.task.IQMIN); iq <= f.task.IQMAX; ++iq) run.scratch.add(1, state.setchi.scratch.at(50, iq));
    flex::FLX_FTBFLX(r, A, F);
}

}  // namespace

void ftb_flex_step(zivazo::RunState& run, FlexRun& f, FlexPassState& state) {
    if (f.task.TASK_CODE != flex::TASK_FLEX) return;
    bandmode::BandModeRun& d = f.d;
    if (!state.bands) engine::TERMINATE("The FLEX step (FLX_FTBFLX) found no band step.");
    if (!state.chi) state.chi = make_chi_context(run, f, state.setchi, "FLX_FTBFLX");
    ChiRunContext& c = *state.chi;
    attach_band_step(c, f, *state.bands, "FLX_FTBFLX");
    FlexStepMethod m;
    m.routine = "FLX_FTBFLX";
    std::unique_ptr<bandmode::DmftPassView> dmft = dmft_pass(run, f, state, m.routine);
    m.dmft = dmft.get();
    m.chem = &d.hub.mesh.chem;
    m.vectors = [&c](int j, int k, const ChiQPoint& qp) {
        flex::CHI_FTBVEC(j, qp.star_ops[at(k - 1)], 1, 2, c.vectors, c.arrays);
    };
    flex_step(run, f, state, m);
}

bandmode::FtbFlexPassSteps ftb_pass_steps(zivazo::RunState& run, FlexRun& f, FlexPassState& state) {
    bandmode::FtbFlexPassSteps s;
    s.setchi = [&run, &f, &state] { state.setchi = set_chi(run, f); };
    s.setloc = [&run, &f, &state] { set_loc(run, f, state); };
    s.vecgen = [&run, &f] { bandmode::make_lattice_vectors(run, f.d); };
    s.hubpot = [&run, &f] { bandmode::tight_binding_hub_pot(run, f.d); };
    // The mixer's history is the scratch file of unit 22.
    state.mixing.ibroy = f.d.ini.ibroy;
    state.mixing.nbroy = f.d.ini.nbroy;
    state.mixing.lbroy = f.d.ini.lbroy;
    state.mixing.admixb = f.d.ini.admixb;
    if (f.d.files.scratch.size() >= 22) state.mixing.history_file = f.d.files.scratch[21];
    s.mixden = [&run, &state] {
        state.mixer.MIXDEN(1, 1, state.mixing, state.pairs, state.density, run.print_unit(),
                           [&run] { zivazo::CHECK_ABORT(run); });
    };
    // The chi and FLEX steps carry the band step's eigenvectors of every band.
    if (f.task.TASK_CODE == flex::TASK_CHI || f.task.TASK_CODE == flex::TASK_FLEX)
        f.d.keep_all_bands = f.d.dmft_zone_sums = true;
    f.d.dmft_band_shares = f.task.TASK_CODE == flex::TASK_FLEX;
    s.ftbands = [&run, &f, &state] {
        state.bands = std::make_unique<bandmode::FtbBandStep>(run, f.d);
        state.bands->run();
    };
    s.dmft = [&run, &f, &state] {
        dmft_step_of_pass(f.d, [&] {
            bandmode::tight_binding_dmft(run, f.d, state.bands->ftb, state.bands->structure, state.dmft);
        });
    };
    s.ftbchi = [&run, &f, &state] { ftb_chi_step(run, f, state); };
    s.flex = [&run, &f, &state] { ftb_flex_step(run, f, state); };
    return s;
}

void lmt_chi_step(zivazo::RunState& run, FlexRun& f, FlexPassState& state, const bandmode::LmtoOpticsInput& in) {
    if (f.task.TASK_CODE != flex::TASK_CHI) return;
    if (!state.chi) state.chi = make_chi_context(run, f, state.setchi, "CHI_LMTCHI");
    ChiRunContext& c = *state.chi;
    attach_lmto_pass(c, run, f, in, "CHI_LMTCHI");
    ChiStepMethod m;
    m.routine = "CHI_LMTCHI";
    std::unique_ptr<bandmode::DmftPassView> dmft = dmft_pass(run, f, in, m.routine);
    m.dmft = dmft.get();
    m.chem = in.ef;
    m.prepare_run = [&c] {
        susceptibility::take_overlaps(c.arrays, c.overlaps);
        if (c.magpar) susceptibility::MAGPAR_WRITE(*c.magpar, c.arrays, c.channels, c.overlaps, c.magpar_in);
    };
    m.vectors = [&c](int j, int k, const ChiQPoint&) {
        susceptibility::CHI_LMTVEC(j, k, 1, 1, c.vectors.carry, c.arrays);
    };
    m.exchange_vertices = [&c](int first) {
        if (!c.magpar) return;
        c.magpar_in.first = first;
        susceptibility::MAGPAR_READ(*c.magpar, c.arrays, c.channels, c.magpar_in);
    };
    chi_step(run, f, state, m);
    // The magnetic-parameter file lives for the step.
    if (c.magpar) {
        const std::filesystem::path path = c.magpar->path();
        c.magpar.reset();
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
}

void lmt_flex_step(zivazo::RunState& run, FlexRun& f, FlexPassState& state, const bandmode::LmtoOpticsInput& in) {
    if (f.task.TASK_CODE != flex::TASK_FLEX) return;
    if (!state.chi) state.chi = make_chi_context(run, f, state.setchi, "FLX_LMTFLX");
    ChiRunContext& c = *state.chi;
    attach_lmto_pass(c, run, f, in, "FLX_LMTFLX");
    FlexStepMethod m;
    m.routine = "FLX_LMTFLX";
    std::unique_ptr<bandmode::DmftPassView> dmft = dmft_pass(run, f, in, m.routine);
    m.dmft = dmft.get();
    m.chem = in.ef;
    m.vectors = [&c](int j, int k, const ChiQPoint&) {
        susceptibility::CHI_LMTVEC(j, k, 1, 2, c.vectors.carry, c.arrays);
    };
    m.overlaps = &c.overlaps;
    flex_step(run, f, state, m);
}

bandmode::LmtFlexPassSteps lmt_pass_steps(zivazo::RunState& run, FlexRun& f, FlexPassState& state) {
    bandmode::LmtFlexPassSteps s;
    s.setchi = [&run, &f, &state] { state.setchi = set_chi(run, f); };
    s.setloc = [&run, &f, &state] { set_loc(run, f, state); };
    // The chi and FLEX steps read the coefficients of every band of the
    // pass, with the pass's own tables.
    if (f.task.TASK_CODE == flex::TASK_CHI || f.task.TASK_CODE == flex::TASK_FLEX)
        f.d.keep_all_bands = f.d.keep_band_pass = f.d.dmft_zone_sums = true;
    f.d.dmft_band_shares = f.task.TASK_CODE == flex::TASK_FLEX;
    s.loop = bandmode::band_loop_steps(run, f.d);
    if (s.loop.dmft) {
        const std::function<void()> dmft = s.loop.dmft;
        s.loop.dmft = [&f, dmft] { dmft_step_of_pass(f.d, dmft); };
    }
    const auto with_pass = s.loop.with_band_pass;
    s.lmtchi = [&run, &f, &state, with_pass] {
        if (f.task.TASK_CODE != flex::TASK_CHI) return;
        with_pass([&](const bandmode::LmtoOpticsInput& in) { lmt_chi_step(run, f, state, in); });
    };
    s.flex = [&run, &f, &state, with_pass] {
        if (f.task.TASK_CODE != flex::TASK_FLEX) return;
        with_pass([&](const bandmode::LmtoOpticsInput& in) { lmt_flex_step(run, f, state, in); });
    };
    return s;
}

}  // namespace flexmode
