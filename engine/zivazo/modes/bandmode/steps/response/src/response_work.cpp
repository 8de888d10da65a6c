#include "bandmode/response_work.h"

#include "lrt_scf/coulomb.h"

#include "bandmode/test_hooks.h"

#include "engine/run_stop.h"
#include "harmonics/lblock.h"
#include "kernels/fortran_format.h"
#include "engine/scratch_names.h"
#include "lrt_loop/band_response_density.h"
#include "lrt_kernel/band_coefficients.h"
#include "lrt_chi/density_axes.h"
#include "lrt_chi/stored_files_update.h"
#include "lrt_kernel/density_symmetry.h"
#include "responsesums/little_group.h"
#include "supercond/linear_response_settings.h"

#include <optional>
#include <algorithm>
#include <cmath>
#include <system_error>
#include <utility>

namespace bandmode {

namespace {

namespace fs = std::filesystem;

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// The one perturbation of the band-mode response: component 2 of site 1
// (the pass's density sums go into its files).
constexpr int kMy = 2, kIptb = 1;

char letter_of(const std::function<char(int)>& letter, int my) { return letter ? letter(my) : 'v'; }

int counter(const std::map<lrt_chi::PairKey, int>& activity, int my, int iptb) {
    const auto it = activity.find({my, iptb});
    return it == activity.end() ? 0 : it->second;
}

}  // namespace

lrt_scf::ResponseGeometry response_geometry(const density::MomentInputs& m) {
    if (!m.layout || !m.meshes)
        engine::TERMINATE("The response step found no layout or radial meshes of the run's density.");
    const density::Layout& lay = *m.layout;
    const auto sorts = at(lay.NSORT), atoms = at(lay.NATOM);
    if (lay.LMAXV.size() < sorts || m.SMT.size() < sorts || lay.IS.size() < atoms || m.TAU.size() < atoms ||
        m.meshes->nsort < lay.NSORT)
        engine::TERMINATE("The response step found the spheres or atoms of the run's density incomplete.");
    lrt_scf::ResponseGeometry g;
    g.natom = lay.NATOM;
    g.nsort = lay.NSORT;
    g.nspin = lay.NSPIN;
    g.norbs = lay.NORBS;
    g.sort.assign(lay.IS.begin(), lay.IS.begin() + lay.NATOM);
    g.ilsv.assign(lay.LMAXV.begin(), lay.LMAXV.begin() + lay.NSORT);
    g.smt.assign(m.SMT.begin(), m.SMT.begin() + lay.NSORT);
    g.mesh = m.meshes;
    // The smoothing table is (l, sort) with l = 0..lmax_rsmh, the layout
    // the geometry reads; without plane waves it is empty, and the Coulomb
    // step says so if it is ever asked for.
    g.eta = m.RSMH;
    g.lmax_eta = m.lmax_rsmh;
    g.tau.assign(m.TAU.begin(), m.TAU.begin() + lay.NATOM);
    g.gplw = m.GPLW;
    g.par = m.PAR;
    g.vcell = m.VCELL;
    g.scheme = lrt_scf::kBandResponse;
    for (int t : g.sort)
        if (t < 0 || t >= g.nsort)
            engine::TERMINATE("The response step found an atom of sort " + std::to_string(t + 1) + " of " +
                              std::to_string(g.nsort) + ".");
    return g;
}

const lrt_scf::ResponseGeometry& ResponseWork::geometry() {
    if (!geometry_) {
        if (!in_.moments) engine::TERMINATE("The response step was started without the moment inputs of the run.");
        geometry_ = std::make_unique<lrt_scf::ResponseGeometry>(response_geometry(*in_.moments));
        geometry_->scheme = in_.scheme;
        // The band mode, and a phonon run at its q, work at one q from start
        // to end: the Coulomb steps of every iteration (DelPot, LrtFrm,
        // ScrPot, the mixing's report, the dynamical matrix's Hartree terms)
        // read the plane-wave tables made here.  The waves' harmonics are
        // kept for a phonon run alone: its memory has room for them, the
        // band mode's (held to a smaller multiple of the plain run) has not.
        if (keeps_q_tables()) {
            auto tables = std::make_shared<const lrt_scf::CoulombWaveTables>(
                lrt_scf::coulomb_wave_tables(*geometry_, in_.q, in_.keep_q_tables));
            wave_tables_held_.hold(engine::MemoryBook::megabytes(static_cast<double>(tables->bytes())), "LRT_POISSON");
            geometry_->wave_tables = std::move(tables);
        }
    }
    return *geometry_;
}

ResponseWork::ResponseWork(ResponseWorkInput in)
    : in_(std::move(in)),
      held_(in_.memory),
      step_pairs_held_(in_.memory),
      xc_kernels_(in_.memory),
      mesh_xc_kernels_(in_.tables_memory),
      wave_tables_held_(in_.tables_memory) {
    if (in_.pairs.empty()) engine::TERMINATE("The response step was given no perturbation to work on.");
    // The run's unit names hold the files of one perturbation.
    if (in_.pairs.size() > 1 && !in_.names)
        engine::TERMINATE("The response step was given " + std::to_string(in_.pairs.size()) +
                          " perturbations without the names of their files.");
    mode_ = in_.run_mode;
}
ResponseWork::~ResponseWork() = default;

bool ResponseWork::keeps_q_tables() const { return in_.scheme == lrt_scf::kBandResponse || in_.keep_q_tables; }

void ResponseWork::join(ResponseSteps& s) {
    s.storage = [this] { storage(); };
    s.open_densities = [this] { open_densities(); };
    s.open_potentials = [this] { open_potentials(); };
    s.set_densities = [this] { set_densities(); };
    s.fermi_density = [this] { fermi_density(); };
    s.read_ground_density = [this] { read_ground_density(); };
    s.potential = [this](int i) { potential(i); };
    s.update = [this](int i) { return update(i); };
    s.mix = [this](int i, int callcode) { mix(i, callcode); };
    s.polarizability = [this] { polarizability(); };
    s.fermi_correction = [this] { fermi_correction(); };
    s.screening = [this] { screening(); };
    s.core = [this] { core(); };
    s.get_densities = [this] { get_densities(); };
    s.remove_files = [this] { remove_files(); };
}

void ResponseWork::storage() {
    // A run whose file plan named the files has nothing to name here.
    if (in_.names) return;
    if (in_.unit_paths.size() < 99)
        engine::TERMINATE("The response step found " + std::to_string(in_.unit_paths.size()) +
                          " scratch unit names; it needs those of units 1 to 99.");
    lrt_setup::StorageInput s;
    s.scheme = supercond::LRT_LRTSCF;
    s.plzmax = in_.plzmax;
    s.unit_paths = in_.unit_paths;
    s.letter = 'v';
    s.scratch_folder = in_.scratch_folder;
    names_ = lrt_setup::LRT_STORAGE(s, report_);
    if (!named_ && in_.registry) lrt_setup::register_names(names_, in_.scratch_folder, *in_.registry);
    named_ = true;
}

fs::path ResponseWork::file_name(int my, int iptb, int unit) const {
    if (in_.names) return in_.names(my, iptb, unit);
    return file_name(unit);
}

fs::path ResponseWork::file_name(int unit) const {
    if (in_.names) return in_.names(kMy, kIptb, unit);
    if (!named_) engine::TERMINATE("The response files were asked for before LRT_STORAGE named them.");
    switch (unit) {
    case lrt_chi::ResponseFileSet::kDro: return names_.drofile;
    case lrt_chi::ResponseFileSet::kDps: return names_.dpsfile;
    case lrt_chi::ResponseFileSet::kDsv: return names_.dsvfile;
    case lrt_chi::ResponseFileSet::kDpv: return names_.dpvfile;
    default: break;
    }
    if (unit < 1 || unit > static_cast<int>(names_.per_perturbation.size()))
        engine::TERMINATE("The response files hold no unit " + std::to_string(unit) + ".");
    return names_.per_perturbation[at(unit - 1)];
}

lrt_chi::ResponseFileSet& ResponseWork::open_files() {
    if (files_) return *files_;
    if (!in_.density_file || !in_.density_file->layout || !in_.density_file->comps || !in_.density_file->meshes ||
        !in_.density)
        engine::TERMINATE("The response step was started without the density file of the iteration.");
    const density::DataFileRun& f = *in_.density_file;
    const density::Layout& lay = *f.layout;
    const density::DensityFileContent& frame = f.frame;
    lrt_chi::ResponseFileSetup x;
    lrt_chi::SphereSizes& s = x.spheres;
    s.natom = lay.NATOM;
    s.nsort = lay.NSORT;
    s.nspin = lay.NSPIN;
    s.norbs = lay.NORBS;
    for (int t : lay.IS) s.sort_of.push_back(t + 1);
    s.lmaxv = lay.LMAXV;
    s.nrad = lay.NRAD;
    s.nradmax = lay.NRADMAX;
    for (int t = 0; t < lay.NSORT; ++t) {
        const auto r = f.meshes->radii(t);
        s.rmesh.emplace_back(r.begin(), r.end());
        s.lmaxb.push_back(at(t) < frame.lmaxb.size() ? frame.lmaxb[at(t)] : 0);
        s.axmag.push_back(3 * at(t) + 2 < frame.axmag.size()
                              ? std::array<double, 3>{frame.axmag[3 * at(t)], frame.axmag[3 * at(t) + 1], frame.axmag[3 * at(t) + 2]}
                              : std::array<double, 3>{0.0, 0.0, 1.0});
        s.lmaxvmem = std::max(s.lmaxvmem, lay.LMAXV[at(t)]);
    }
    s.spin_average = in_.spin_average;
    s.plzmax = in_.plzmax;
    lrt_chi::PlaneWaveSizes& w = x.waves;
    w.nplw = w.nplwmem = lay.NPLW;
    if (lay.has_plane_waves()) {
        if (static_cast<int>(in_.gplw.size()) <= lay.NPLW)
            engine::TERMINATE("The response step found " + std::to_string(in_.gplw.size()) + " plane waves; the density has " +
                              std::to_string(lay.NPLW + 1) + ".");
        w.gplw.assign(in_.gplw.begin(), in_.gplw.begin() + lay.NPLW + 1);
    }
    w.nspin = lay.NSPIN;
    w.norbs = lay.NORBS;
    w.boa = frame.btoa;
    w.coa = frame.ctoa;
    // The frame's matrices hold their vectors column by column.
    for (std::size_t j = 0; j < 3; ++j)
        for (std::size_t i = 0; i < 3; ++i) {
            w.a[j][i] = frame.a[3 * j + i];
            w.b[j][i] = frame.b[3 * j + i];
        }
    w.spin_average = in_.spin_average;
    x.q = in_.q;
    x.name = [this](int my, int iptb, int unit) { return file_name(my, iptb, unit); };
    // A phonon run of the matrix-element mode (epimat) takes its start
    // densities from stored q-points: interpolated over the corners of the
    // q-mesh tetrahedron that holds the run's q (LRT_INTDRO, LRT_INTDPS)
    // when the run has the mesh, else part D of the main file its own q's
    // fstart left.  Either goes into part D of the pair's working file.
    if (in_.scheme == lrt_scf::kPhonons && in_.run_mode == 5)
        x.interpolate = [this](int my, int iptb, char part) {
            using Set = lrt_chi::ResponseFileSet;
            const lrt_chi::ResponseFileSetup& set = files_->setup();
            const lattice::Vec3 q{set.q[0], set.q[1], set.q[2]};
            if (part == 'S') {
                lrt_chi::DroFiles& f = files_->dro(my, iptb);
                f.call(Set::kDro2, 'I');
                if (in_.stored) {
                    const lrt_scf::SphereRecord r = lrt_scf::LRT_INTDRO(my, iptb, q, *in_.stored, set.spheres);
                    // Once a run: the corners are the same for every pair.
                    if (!interpolation_warned_ || (r.below_corners && !cancellation_warned_)) {
                        const auto lines = lrt_scf::interpolation_doubts(*in_.stored, q, r.below_corners);
                        if (!lines.empty()) {
                            engine::write_line("Warning from <LRT_INTDRO>:");
                            for (const std::string& line : lines) engine::write_line(line);
                            cancellation_warned_ = cancellation_warned_ || r.below_corners;
                        }
                        interpolation_warned_ = true;
                    }
                    lrt_scf::put_record(r, set.spheres, f.layout());
                } else
                    f.call(Set::kDro, 'R', 'A');
                f.call(Set::kDro2, 'W', 'D');
            } else {
                lrt_chi::DpsFiles& f = files_->dps(my, iptb);
                f.call(Set::kDps2, 'I');
                if (in_.stored) {
                    if (!in_.plane_waves) engine::TERMINATE("<LRT_INTDPS>:: the run's plane-wave list is not at hand.");
                    lrt_scf::put_record(lrt_scf::LRT_INTDPS(my, iptb, q, *in_.stored, set.waves, *in_.plane_waves,
                                                            in_.translations),
                                        set.waves, in_.plane_waves->NPLW, f.layout());
                } else {
                    f.call(Set::kDps, 'R', 'A');
                }
                f.call(Set::kDps2, 'W', 'D');
            }
        };
    files_ = std::make_unique<lrt_chi::ResponseFileSet>(std::move(x));
    return *files_;
}

void ResponseWork::hold_arrays() {
    if (files_) held_.hold(engine::MemoryBook::megabytes(static_cast<double>(files_->array_bytes())), "DROFILES");
}

void ResponseWork::hold_step_pairs(std::string_view routine) {
    std::size_t bytes = delpot_.work.bytes() + screening_.work.bytes();
    if (broyden_) bytes += broyden_->work_bytes();
    step_pairs_held_.hold(engine::MemoryBook::megabytes(static_cast<double>(bytes)), routine);
}

void ResponseWork::open_densities() {
    lrt_chi::ResponseFileSet& f = open_files();
    for (const auto& [my, iptb] : in_.pairs) {
        f.dro(my, iptb);
        f.dps(my, iptb);
    }
    hold_arrays();
}

void ResponseWork::open_potentials() {
    lrt_chi::ResponseFileSet& f = open_files();
    for (const auto& [my, iptb] : in_.pairs) {
        f.dsv(my, iptb);
        f.dpv(my, iptb);
    }
    hold_arrays();
}

void ResponseWork::restart_files() {
    fermi_charges_.clear();
    lrt_chi::ResponseFileSet& f = open_files();
    const lrt_chi::ResponseFileSetup& setup = f.setup();
    const bool turned = setup.spheres.nspin == 2 && setup.spheres.norbs == 2;
    std::vector<lrt_chi::DroFiles*> dro;
    std::vector<lrt_chi::DpsFiles*> dps;
    for (const auto& [my, iptb] : in_.pairs) {
        dro.push_back(&f.dro(my, iptb));
        dps.push_back(&f.dps(my, iptb));
    }
    // The carrying onto the run's meshes writes the run's axes into the
    // headers the turn reads the stored axes from: an update run takes them
    // before, or the stored densities would keep their old axes unturned.
    std::vector<std::vector<std::array<double, 3>>> stored_axes(dro.size());
    if (in_.run_mode == 3 && turned)
        for (std::size_t i = 0; i < dro.size(); ++i) {
            dro[i]->call(lrt_chi::ResponseFileSet::kDro, 'R', 'A');
            stored_axes[i] = dro[i]->layout().axmag0();
        }
    lrt_chi::LRT_DROINIT(in_.run_mode, setup.spheres, dro);
    if (setup.waves.nplw >= 0) lrt_chi::SPLDPS(in_.run_mode, setup.waves, dps);
    if (!turned || in_.run_mode < 2 || in_.run_mode > 4) return;
    std::vector<lrt_chi::AxisPair> active;
    for (std::size_t i = 0; i < in_.pairs.size(); ++i) {
        const auto& [my, iptb] = in_.pairs[i];
        active.push_back({my, iptb, file_name(my, iptb, lrt_chi::ResponseFileSet::kDro),
                          file_name(my, iptb, lrt_chi::ResponseFileSet::kDps), stored_axes[i]});
    }
    lrt_chi::LRT_DROROT(in_.run_mode, setup.spheres, setup.waves, active, setup.q);
}

std::optional<lrt_chi::CorrelatedOccupations> ResponseWork::correlated_occupations() const {
    if (!in_.correlated_occupations) return std::nullopt;
    return in_.correlated_occupations();
}

void ResponseWork::set_densities() {
    fermi_charges_.clear();
    const auto occ = correlated_occupations();
    lrt_chi::LRT_RHOFILES("SET", *in_.density_file, *in_.density, occ ? &*occ : nullptr, open_files());
}

void ResponseWork::fermi_density() {
    if (!in_.fermi_level_density) engine::TERMINATE("The response step found no Fermi-level pass of the iteration.");
    const density::DensityArrays fermi = in_.fermi_level_density();
    const auto occ = correlated_occupations();
    if (occ && !in_.fermi_level_occupations)
        engine::TERMINATE("internal error: <LRTFRM>: the response step found no Fermi-level occupations of the "
                          "correlated shells.");
    // The records of the Fermi-level pass, which the density was just made
    // of, give the shells' Fermi-level occupations.
    const zivazo::hub::LocalSet local = occ ? in_.fermi_level_occupations() : zivazo::hub::LocalSet{};
    const density::DataFileRun& f = *in_.density_file;
    lrt_chi::LRTFRM(*f.layout, *f.comps, fermi, in_.pairs, occ ? &*occ : nullptr, occ ? &local : nullptr, open_files());
    fermi_charges_.clear();
}

namespace {

// The spin moment of the correlated shells in part `part` of the sphere
// file's local matrices: the trace of spin 1 minus that of spin 2 over every
// correlated l block of every atom (spinor block 1).
double correlated_shell_moment(lrt_chi::DroLayout& d, const lrt_chi::CorrelatedOccupations& occ, char part) {
    const lrt_chi::SphereSizes& z = d.sizes();
    double m = 0.0;
    for (int a = 0; a < z.natom && a < static_cast<int>(occ.shells.size()); ++a) {
        const auto& shells = occ.shells[at(a)];
        for (int l = 0; l < static_cast<int>(shells.size()); ++l) {
            if (shells[at(l)] == 0 || harmonics::lblock_offset(l + 1) > z.nlbmat()) continue;
            for (int k = -l; k <= l; ++k) {
                const int e = harmonics::lblock_index(l, k, k) + 1;
                m += (d.mat(part, e, a + 1, 1, 1) - d.mat(part, e, a + 1, 2, 1)).real();
            }
        }
    }
    return m;
}

// Below this change of the shells' moment (electrons) shells without a
// moment show only rounding, whose sign says nothing.
constexpr double kNoMomentChange = 1e-8;

// The charge and the spin channel of the changes of two collinear two-spin
// arrays `now` and `out` from `ref` (spin 1 in the first half, spin 2 in
// the second): the norms of each channel of either change and the overlap of
// their spin channels.
struct ChannelChanges {
    double now_charge = 0.0, now_spin = 0.0, out_charge = 0.0, out_spin = 0.0, spin_overlap = 0.0;
};

ChannelChanges channel_changes(std::span<const cplx> now, std::span<const cplx> out, std::span<const cplx> ref) {
    const std::size_t h = now.size() / 2;
    ChannelChanges c;
    for (std::size_t i = 0; i < h; ++i) {
        const cplx up = now[i] - ref[i], dn = now[i + h] - ref[i + h];
        const cplx oup = out[i] - ref[i], odn = out[i + h] - ref[i + h];
        c.now_charge += std::norm(up + dn);
        c.now_spin += std::norm(up - dn);
        c.out_charge += std::norm(oup + odn);
        c.out_spin += std::norm(oup - odn);
        c.spin_overlap += (std::conj(up - dn) * (oup - odn)).real();
    }
    return c;
}

// Scales the charge channel of the change of `now` from `ref` by `charge`
// and its spin channel by `spin` (layout as for channel_changes).
void scale_channels(std::span<cplx> now, std::span<const cplx> ref, double charge, double spin) {
    const std::size_t h = now.size() / 2;
    for (std::size_t i = 0; i < h; ++i) {
        const cplx up = now[i] - ref[i], dn = now[i + h] - ref[i + h];
        const cplx c = 0.5 * charge * (up + dn), m = 0.5 * spin * (up - dn);
        now[i] = ref[i] + c + m;
        now[i + h] = ref[i + h] + c - m;
    }
}

// The same for the spin-diagonal local matrices of the correlated shells.
void scale_channels(zivazo::hub::LocalSet& now, const zivazo::hub::LocalSet& ref, int natom, double charge,
                    double spin) {
    for (int a = 1; a <= natom; ++a)
        for (int e = 0; e < now.nlm(); ++e) {
            const cplx up = now(e, a, 1, 1) - ref(e, a, 1, 1), dn = now(e, a, 2, 1) - ref(e, a, 2, 1);
            const cplx c = 0.5 * charge * (up + dn), m = 0.5 * spin * (up - dn);
            now(e, a, 1, 1) = ref(e, a, 1, 1) + c + m;
            now(e, a, 2, 1) = ref(e, a, 2, 1) + c - m;
        }
}

// The largest factor by which either channel of the screened change may
// exceed that of the iteration's own change (see ResponseWork::get_densities).
constexpr double kTrustFactor = 2.0;

// A spin channel below this fraction of the charge channel is rounding (a
// two-spin run without a moment): its direction says nothing.
constexpr double kNoSpinChange = 1e-8;

}  // namespace

void ResponseWork::get_densities() {
    const auto occ = correlated_occupations();
    lrt_chi::ResponseFileSet& f = open_files();
    const density::Layout& lay = *in_.density_file->layout;
    const bool two_spins = f.setup().spheres.nspin == 2;
    const bool collinear = lay.NSPIN == 2 && lay.NORBS == 1;
    bool against = false;
    double plain = 0.0, screened = 0.0;
    if (occ && two_spins) {
        // The screened change is a Newton step on the map from the input to
        // the output density: it heads for the nearest fixed point, stable
        // or not.  Where the map is unstable in the spin channel (a start
        // with too small a moment, where an exchange splitting grows from one
        // iteration to the next, and the free atoms with their first
        // splitting), 1 - dn_out/dn_in is negative along the moment and the
        // step turns the moment against the change the iteration itself
        // made.  On bcc Fe with U = 4 eV such steps ran to a self-consistent
        // state 0.10 Ry above the ground state, or to a moment of 1e96 muB.
        // Near a stable fixed point the two changes point the same way.  So
        // when the screened change of the correlated shells' moment has the
        // opposite sign to the plain one, the iteration keeps its own output
        // density and occupations, and the plain mixing takes the step.
        lrt_chi::DroFiles& dro = f.dro(kMy, kIptb);
        dro.call(lrt_chi::ResponseFileSet::kDro, 'R', 'D');
        dro.call(lrt_chi::ResponseFileSet::kDro, 'R', 'T');
        plain = correlated_shell_moment(dro.layout(), *occ, 'T');
        screened = correlated_shell_moment(dro.layout(), *occ, 'D');
        against = plain * screened < 0.0 && std::abs(plain) > kNoMomentChange && std::abs(screened) > kNoMomentChange;
    }
    const bool limit = collinear && two_spins;
    std::optional<density::DensityArrays> output;
    std::optional<zivazo::hub::LocalSet> output_occupations;
    if (against || limit) output = *in_.density;
    if (occ && (against || limit)) output_occupations = *occ->occupations;
    lrt_chi::LRT_RHOFILES("GET", *in_.density_file, *in_.density, occ ? &*occ : nullptr, f);
    if (against) {
        *in_.density = std::move(*output);
        *occ->occupations = std::move(*output_occupations);
        engine::write_line(" Screened change of the correlated shells' moment" + kernels::format_F(screened, 13, 7) +
                           " against" + kernels::format_F(plain, 13, 7) + " of the iteration:");
        engine::write_line(" the plain mixing takes the iteration's output density.");
        return;
    }
    if (!limit) return;
    // The spin channel's screening 1/(1 - I chi) diverges at the Stoner
    // instability of an unpolarised density, and the Newton step then
    // overshoots with the right sign or heads for the unstable unpolarised
    // fixed point.  Plain LSDA bcc Fe from the free atoms, measured by the
    // norms of the changes of the sphere values and of the plane waves: on
    // 6x6x6 the second screened spin change was 28 times the iteration's own
    // and took the moment from 0.98 to 14.8 muB, then NaN; on 12x12x12 it
    // was 2100 times (the charge channel 71 times) and turned against the
    // iteration's spin change (overlap cosines -0.45 and -0.81); held to a
    // size there, the following steps kept that direction and the run
    // converged to the unpolarised state, 0.032 Ry above the ferromagnet.
    // Near the stable state the two spin changes point the same way (cosines
    // 0.8 to 1.0) and the screened one is 1.1 to 2.5 times the larger.  So
    // a screened spin change against the iteration's own is dropped for the
    // plain mixing step, and otherwise each channel of the screened change
    // is held to at most kTrustFactor times the iteration's own, scaled down
    // along its own direction.  Both grids then reach the plain mixing's
    // state (27 and 25 iterations against 20); a factor of 3 took 26 and 36.
    density::DensityArrays stored;
    density::RHOFILES(*in_.density_file, 'R', 'A', stored);
    density::DensityArrays& now = *in_.density;
    const ChannelChanges mt = channel_changes(now.RHO_MT.data(), output->RHO_MT.data(), stored.RHO_MT.data());
    const ChannelChanges pw = channel_changes(now.RHO_PW.data(), output->RHO_PW.data(), stored.RHO_PW.data());
    const auto turned = [](const ChannelChanges& c) {
        const double floor = kNoSpinChange * kNoSpinChange;
        return c.spin_overlap < 0.0 && c.now_spin > floor * c.now_charge && c.out_spin > floor * c.out_charge;
    };
    if (turned(mt) || turned(pw)) {
        now = std::move(*output);
        if (occ) *occ->occupations = std::move(*output_occupations);
        engine::write_line(" Screened change of the spin density against the iteration's own:");
        engine::write_line(" the plain mixing takes the iteration's output density.");
        return;
    }
    const auto ratio = [](double screened, double plain) {
        return screened <= 0.0 ? 0.0 : plain > 0.0 ? std::sqrt(screened / plain) : HUGE_VAL;
    };
    const double spin_ratio = std::max(ratio(mt.now_spin, mt.out_spin), ratio(pw.now_spin, pw.out_spin));
    const double charge_ratio = std::max(ratio(mt.now_charge, mt.out_charge), ratio(pw.now_charge, pw.out_charge));
    if (spin_ratio <= kTrustFactor && charge_ratio <= kTrustFactor) return;
    const double spin = std::min(1.0, kTrustFactor / spin_ratio), charge = std::min(1.0, kTrustFactor / charge_ratio);
    scale_channels(now.RHO_MT.data(), stored.RHO_MT.data(), charge, spin);
    scale_channels(now.RHO_PW.data(), stored.RHO_PW.data(), charge, spin);
    if (occ) scale_channels(*occ->occupations, *occ->input, lay.NATOM, charge, spin);
    engine::write_line(" Screened change" + kernels::format_F(charge_ratio, 10, 2) + " (charge)" +
                       kernels::format_F(spin_ratio, 10, 2) + " (spin) times the iteration's own: held to" +
                       kernels::format_F(kTrustFactor, 5, 1) + " times.");
}

void ResponseWork::read_ground_density() {
    if (!in_.density_file) engine::TERMINATE("The response step was started without the density file of the iteration.");
    density::RHOFILES(*in_.density_file, 'R', 'A', ground_);
}

lrt_scf::SphereXcInputs ResponseWork::sphere_xc_inputs() {
    lrt_scf::SphereXcInputs x;
    x.geo = &geometry();
    x.layout = in_.density_file ? in_.density_file->layout : nullptr;
    x.comps = in_.density_file ? in_.density_file->comps : nullptr;
    x.rho0 = &ground_.RHO_MT;
    x.gaunt = in_.gaunt;
    x.znuc = in_.znuc;
    x.keys = in_.xc;
    x.kernels = &xc_kernels_;
    return x;
}

lrt_scf::PlaneWaveXcInputs ResponseWork::plane_wave_xc_inputs() const {
    return {in_.mesh, in_.plane_waves, &ground_.RHO_PW, in_.xc};
}

void ResponseWork::first_order(int my, int iptb, lrt_scf::FirstOrderFields& f) {
    lrt_chi::ResponseFileSet& files = open_files();
    const lrt_scf::ResponseGeometry& geo = geometry();
    lrt_chi::ResponsePair p;
    p.f.allocate(geo);
    p.dvstp.allocate(geo.nplw(), geo.nspin, geo.norbs);
    files.read_density(my, iptb, p);
    files.read_potential(my, iptb, p);
    f = std::move(p.f);
}

void ResponseWork::potential(int) {
    if (!in_.mesh || !in_.plane_waves || !in_.spheres || !in_.density_file || !in_.density_file->comps)
        engine::TERMINATE("The response step was started without the interstitial tables or the spheres of the run.");
    if (!ground_.RHO_MT.allocated())
        engine::TERMINATE("The first-order potential was asked for before the ground-state density was read back.");
    const lrt_scf::ResponseGeometry& geo = geometry();
    lrt_chi::DelPotInputs d;
    d.geo = &geo;
    d.q = in_.q;
    d.nptb = in_.nptb;
    d.my_lowest = in_.my_lowest;
    d.my_highest = in_.my_highest;
    // The band-mode response has no applied field: its source is the
    // change of the density the step screens.
    d.sphere_xc = sphere_xc_inputs();
    d.plane_wave_xc = plane_wave_xc_inputs();
    // The interstitial kernels, like the spheres', stay those of one ground
    // state through the response loop.
    if (keeps_q_tables()) d.plane_wave_xc.kernels = &mesh_xc_kernels_;
    d.start.mode = mode_;
    d.lrwf = in_.radpot;
    d.delrad = in_.delrad;
    d.step = {in_.plane_waves, in_.spheres, nullptr, 1, in_.step_product.get()};
    d.report.sort_name = in_.sort_names;
    d.hubbard = in_.hubbard;
    if (geo.scheme == lrt_scf::kPhonons) {
        // The pairs of the run are the computed displacements, each while
        // its counter runs.  The displaced atom carries its sphere, so the
        // Coulomb pieces read the ground-state charge it moves, the step
        // product the ground-state potential the moving step function
        // multiplies (until the start mode turns 2), and the report the
        // ground state at the sphere boundaries.
        if (!in_.ground || !in_.potential || !in_.potential->V_PW.allocated() || !in_.potential->V_MT.allocated())
            engine::TERMINATE("The phonon response's first-order potential was asked for without the ground-state "
                              "charge and potential of the iteration.");
        d.activity = [this](int my, int iptb) { return counter(activity_, my, iptb); };
        d.ground = in_.ground;
        d.step.v0 = &in_.potential->V_PW;
        d.step.lrtmode = mode_;
        d.report.rho0_pw = in_.ground->rho_pw;
        d.report.v0_pw = &in_.potential->V_PW;
        d.report.rho0_mt = &ground_.RHO_MT;
        d.report.v0_mt = &in_.potential->V_MT;
        d.report.comps = in_.density_file->comps;
        d.report.spheres = in_.spheres;
    }
    if (geo.scheme == lrt_scf::kMagnons) {
        // The pairs of the run are the computed (component, plane wave)
        // fields, each while its counter runs; the field is applied anew in
        // every iteration, before the induced density is read.
        d.activity = [this](int my, int iptb) { return counter(activity_, my, iptb); };
        d.field = in_.field;
        d.splitting = in_.splitting;
    }
    // The input column charges the screening step measures its residual from.
    if (in_.polarizability) d.report.iplz = in_.polarizability->gcol;
    // A magnon run's scalar field at q = 0 holds the same constant (its
    // plane wave G = 0 is a uniform shift), which at a fixed electron count
    // changes no density; the spin fields' level is zero over the spins.
    d.remove_level = (geo.scheme == lrt_scf::kBandResponse || geo.scheme == lrt_scf::kMagnons) && lattice::norm(in_.q) == 0.0;
    d.letter = [this](int my) { return letter_of(in_.letter, my); };
    if (const auto& added = test_hooks().response_potential)
        d.added_potential = [&added, &geo](int, int, lrt_scf::FirstOrderFields& f) { added(geo, f); };
    if (const auto& changed = test_hooks().pass_potential)
        d.finished_potential = [&changed, &geo](int, int, lrt_scf::FirstOrderFields& f) { changed(geo, f); };
    lrt_chi::LRT_DELPOT(d, open_files(), delpot_);
    hold_step_pairs("LRT_DELPOT");
}

lrt_chi::UpdateInputs ResponseWork::update_inputs() {
    if (!in_.lrt || !in_.mesh || !in_.plane_waves || !in_.point_atoms)
        engine::TERMINATE("The response step was started without the LRTFILE tables or the real-space mesh of the run.");
    lrt_chi::UpdateInputs u;
    u.geo = &geometry();
    u.q = in_.q;
    u.nptb = in_.nptb;
    u.my_lowest = in_.my_lowest;
    u.my_highest = in_.my_highest;
    u.activity = &activity_;
    u.mixing = &mixing_;
    // Without a coupling table each pair is coupled to itself alone.
    u.coupling = in_.coupling ? in_.coupling : [](int my, int iptb, int my1, int iptb1) {
        return my == my1 && iptb == iptb1 ? 1.0 : 0.0;
    };
    // The sphere moments the last DelPot step recorded for the pair.
    u.screened = [this](int my, int iptb, int j, int atom, int spin) {
        const auto it = delpot_.stores.sphere.find({my, iptb});
        if (it == delpot_.stores.sphere.end() || !delpot_.coulomb.holds(my, iptb)) return lrt_scf::cplx{};
        const std::size_t k = delpot_.coulomb.at(j, atom, spin, 0);
        return k < it->second.size() ? it->second[k] : lrt_scf::cplx{};
    };
    u.mesh = in_.mesh;
    u.pw = in_.plane_waves;
    // The mesh's points come first in the table (the run's table is sized
    // for the Miller box of the mesh, one plane more along each edge).
    const std::size_t points = static_cast<std::size_t>(std::max(in_.mesh->points(), 0));
    if (in_.point_atoms->size() < points)
        engine::TERMINATE("The response step found " + std::to_string(in_.point_atoms->size()) +
                          " entries in the table of mesh points' atoms; the real-space mesh has " + std::to_string(points) + ".");
    u.point_class = std::span<const int>(in_.point_atoms->data(), points);
    const supercond::LrtIterationTables& t = in_.lrt->iter;
    u.eps = [&t](int my, int iptb) {
        const std::size_t e = t.at(my, iptb);
        return e < t.epsrho.size() ? t.epsrho[e] : 0.0;
    };
    u.sort_name = in_.sort_names;
    u.letter = [this](int my) { return letter_of(in_.letter, my); };
    u.admixb = [&t](int my, int iptb) {
        const std::size_t e = t.at(my, iptb);
        return e < t.admixb.size() ? t.admixb[e] : 0.0;
    };
    return u;
}

bool ResponseWork::update(int i) {
    const lrt_chi::UpdateInputs u = update_inputs();
    if (i <= 0) {
        // Every step starts from the LRTFILE's values: each pair runs up
        // to its iteration limit, its mixing weights sit at their initial
        // values, the Broyden stage takes the tables' l limit and start;
        // the start mode is the run task's.
        const supercond::LrtIterationTables& t = in_.lrt->iter;
        activity_.clear();
        for (const auto& [my, iptb] : in_.pairs) {
            const std::size_t e = t.at(my, iptb);
            if (my < t.mymin || my >= t.mymin + t.ncomp || iptb < 1 || iptb > t.nptb || e >= t.niter.size() ||
                e >= t.admix.size() || e >= t.adspin.size() || e >= t.lbroy.size() || e >= t.ibroy.size() ||
                e >= t.admixb.size() || e >= t.admixh.size())
                engine::TERMINATE("The LRTFILE iteration tables hold no entry of the perturbation (" + std::to_string(my) +
                                  ", " + std::to_string(iptb) + ").");
            activity_[{my, iptb}] = t.niter[e];
            lrt_chi::MixingSettings m;
            m.lbroy = t.lbroy[e];
            m.admixh = t.admixh[e];
            const auto part = [](const std::array<double, 4>& v) {
                lrt_chi::PartWeights w;
                w.weight = v[0];
                w.lower = v[1];
                w.upper = v[2];
                w.initial = v[3];
                return w;
            };
            m.charge = part(t.admix[e]);
            m.spin = part(t.adspin[e]);
            mixing_[{my, iptb}] = m;
            broyden_settings_[{my, iptb}] = {t.lbroy[e], t.ibroy[e], t.admixb[e], 0};
        }
        mode_ = in_.run_mode;
        tables_ = {};
    }
    bool converged = false;
    lrt_chi::ResponseFileSet& f = open_files();
    // The update of an iteration closes it: the densities it writes carry
    // one more completed iteration, the mark a later start checks.
    if (i >= 1 && mode_ != 4 && mode_ != 5)
        for (const auto& [my, iptb] : in_.pairs)
            if (counter(activity_, my, iptb) > 0) {
                ++f.dro(my, iptb).layout().completed();
                ++f.dps(my, iptb).layout().completed();
            }
    lrt_chi::LRT_NEWDRO(i, mode_, u, f.spheres(), weights_, tables_, converged);
    lrt_chi::LRT_NEWDPS(i, mode_, u, f.interstitial(), tables_, converged);
    return i >= 1 && converged;
}

void ResponseWork::mix(int i, int callcode) {
    if (!in_.lrt) engine::TERMINATE("The response step was started without the LRTFILE tables of the run.");
    if (!broyden_) broyden_ = std::make_unique<lrt_chi::DensityMixing>(in_.nbroy);
    lrt_chi::MixingInputs m;
    m.geo = &geometry();
    m.q = in_.q;
    m.nptb = in_.nptb;
    m.my_lowest = in_.my_lowest;
    m.my_highest = in_.my_highest;
    m.activity = [this](int my, int iptb) { return counter(activity_, my, iptb); };
    m.coupling = in_.coupling;
    m.history_file = [this](int my, int iptb) { return file_name(my, iptb, 23); };
    m.sort_name = in_.sort_names;
    m.letter = [this](int my) { return letter_of(in_.letter, my); };
    m.ground = in_.ground;
    // The output against the input before the Broyden stage replaces the
    // output: the convergence test of LRT_NEWDPS needs both.  Runs on stored
    // densities (dynmat, epimat) make no test, and an epimat run whose start
    // was interpolated has no input file of its own q to read.
    const bool stored_run = in_.run_mode == 4 || in_.run_mode == 5;
    if (callcode == 2 && i >= 1 && !stored_run) lrt_chi::LRT_RESIDUALS(update_inputs(), open_files().spheres(), tables_);
    broyden_->MIXDBRD(i, callcode, m, broyden_settings_, open_files());
    hold_step_pairs("MIXDBRD");
}

int ResponseWork::polarizability_shells() const { return in_.lplz >= 0 ? in_.lplz : in_.lrt->plzshl; }

void ResponseWork::polarizability() {
    if (!in_.lrt) engine::TERMINATE("The response step was started without the LRTFILE settings of the run.");
    if (polarizability_shells() >= 1)
        engine::TERMINATE("The polarizability step PolarZ with polarizability shells (LRTFILE \"plzshl\" " +
                          std::to_string(polarizability_shells()) + ") was started without the band sums of the "
                          "polarizability.");
    polarizability_coulomb({});
}

void ResponseWork::polarizability_coulomb(const lrt_chi::PolarizabilityColumns& columns) {
    lrt_chi::FermiCorrectionInputs f;
    f.geo = &geometry();
    f.q = in_.q;
    lrt_chi::LRT_PLZCOUL(f, columns, open_files(), fermi_coulomb_);
}

void ResponseWork::set_polarizability(int lplz, std::shared_ptr<const lrt_chi::PolarizabilityScreening> screening) {
    in_.lplz = lplz;
    in_.polarizability = std::move(screening);
}

void ResponseWork::fermi_correction() {
    lrt_chi::FermiCorrectionInputs f;
    f.geo = &geometry();
    f.q = in_.q;
    f.nptb = in_.nptb;
    f.my_lowest = in_.my_lowest;
    f.my_highest = in_.my_highest;
    f.activity = [this](int my, int iptb) { return counter(activity_, my, iptb); };
    f.kept = &fermi_charges_;
    lrt_chi::LRT_FRMCOUL(f, open_files(), fermi_coulomb_);
}

void ResponseWork::core() {
    if (!in_.lrt || !in_.sorts || !in_.potential || !in_.density_file || !in_.density_file->layout)
        engine::TERMINATE("The response step was started without the sorts or the potential of the run.");
    const lrt_scf::ResponseGeometry& geo = geometry();
    const density::Layout& lay = *in_.density_file->layout;
    lrt_chi::CoreStepInputs c;
    c.geo = &geo;
    c.my_lowest = in_.my_lowest;
    c.my_highest = in_.my_highest;
    c.activity = [this](int my, int iptb) { return counter(activity_, my, iptb); };
    c.delrad = in_.delrad == lrt_scf::kDelradOn;
    c.delcor = in_.lrt->delcor == 2;
    if (static_cast<int>(in_.sorts->size()) < geo.nsort)
        engine::TERMINATE("The response step found " + std::to_string(in_.sorts->size()) + " sorts; the run has " +
                          std::to_string(geo.nsort) + ".");
    for (int t = 0; t < geo.nsort; ++t) {
        const zivazo::SortSettings& s = (*in_.sorts)[at(t)];
        lrt_chi::CoreSort cs;
        cs.znuc = s.znuc;
        cs.zcor = s.zcor;
        cs.soft = s.icor == 1;
        cs.name = s.name;
        for (const zivazo::ConfLevel& l : s.conf)
            if (l.cls == zivazo::DEEP_CORE) cs.states.push_back({l.n, l.l, l.k, l.occupation, l.energy, true});
        c.sorts.push_back(std::move(cs));
    }
    // The spherical potential of each sort: the l = 0 component averaged
    // over the sort's atoms.
    std::vector<int> atoms(at(geo.nsort), 0);
    for (int a = 0; a < geo.natom; ++a) ++atoms[at(geo.sort_of(a))];
    const density::PotentialArrays* p = in_.potential;
    c.v0 = [p, &geo, &lay, atoms](int x, int t, int s) {
        double v = 0.0;
        for (int a = 0; a < geo.natom; ++a)
            if (lay.sort_of(a) == t) v += lrt_scf::Y00 * p->V_MT(x, 0, a, s, 0).real();
        return v / std::max(atoms[at(t)], 1);
    };
    c.spherical = &delpot_.spherical;
    c.sort_name = in_.sort_names;
    c.letter = [this](int my) { return letter_of(in_.letter, my); };
    c.check_abort = in_.check_abort;
    lrt_chi::LRT_DELCOR(c, open_files());
}

void ResponseWork::screening() {
    if (!in_.lrt) engine::TERMINATE("The response step was started without the LRTFILE settings of the run.");
    lrt_chi::ScreeningInputs s;
    s.geo = &geometry();
    // The pairs, q and (phonon scheme) the ground-state charge the
    // Coulomb terms of the output density are formed with, as in DelPot.
    s.q = in_.q;
    s.nptb = in_.nptb;
    if (s.geo->scheme == lrt_scf::kPhonons) {
        if (!in_.ground)
            engine::TERMINATE("The phonon response's screening step was asked for without the ground-state charge of "
                              "the iteration.");
        s.ground = in_.ground;
    }
    s.my_lowest = in_.my_lowest;
    s.my_highest = in_.my_highest;
    s.activity = [this](int my, int iptb) { return counter(activity_, my, iptb); };
    s.mode = mode_;
    s.plzshl = polarizability_shells();
    s.stores = &delpot_.stores;
    if (in_.polarizability) {
        s.gcol = in_.polarizability->gcol;
        s.screening = in_.polarizability.get();
    }
    s.sort_name = in_.sort_names;
    s.hubbard = in_.hubbard;
    s.letter = [this](int my) { return letter_of(in_.letter, my); };
    lrt_chi::LRT_SCRPOT(s, open_files(), screening_);
    hold_step_pairs("LRT_SCRPOT");
}

void ResponseWork::remove_files() {
    ground_ = {};
    fermi_charges_.clear();
    files_.reset();
    held_.hold(0.0, "");
    if (!named_) return;
    for (const std::string* name : {&names_.drofile, &names_.dpsfile, &names_.dsvfile, &names_.dpvfile, &names_.wgtfile})
        if (lrt_setup::in_folder(*name, in_.scratch_folder)) {
            std::error_code ec;
            fs::remove(*name, ec);
        }
}

void ResponseWork::symmetrise() {
    if (!files_) engine::TERMINATE("The response pass found no open response files to symmetrise.");
    if (!in_.group || in_.group->group.NGRP < 1)
        engine::TERMINATE("The response pass found no space group to symmetrise its density with.");
    const lrt_chi::ResponseFileSetup& setup = files_->setup();
    const lrt_chi::SphereSizes& sizes = setup.spheres;
    int lmax = 0;
    for (int l : sizes.lmaxv) lmax = std::max(lmax, l);
    for (int l : sizes.lmaxb) lmax = std::max(lmax, l);
    if (in_.group->rot.lrotg < lmax)
        engine::TERMINATE("The rotation data of the space group reach l = " + std::to_string(in_.group->rot.lrotg) +
                          "; the first-order density is rotated up to l = " + std::to_string(lmax) + ".");
    const numkernels::SpaceGroup& group = in_.group->group;
    std::vector<lrt_kernel::ImageOperation> images;
    for (int e = 1; e <= group.NGRP; ++e) images.push_back(lrt_kernel::image_operation(group, in_.group->rot, e));
    lrt_kernel::BandModeSymmetry g;
    g.q = setup.q;
    g.renfac = renormalisation();
    for (int e = 1; e <= group.NGRP; ++e) {
        const lrt_kernel::ImageOperation& im = images[static_cast<std::size_t>(e - 1)];
        lrt_kernel::QOperation op;
        op.rot = im.lmat;
        op.uspin = im.spin;
        op.opatom = im.atom;
        op.optrans = group.taugrp(e);
        g.ops.push_back(op);
    }
    lrt_kernel::LRT_SYMDRO(files_->dro(2, 1), sizes, g);
    const lrt_chi::PlaneWaveSizes& waves = setup.waves;
    if (waves.nplw < 0) return;
    if (!in_.plane_waves) engine::TERMINATE("The response pass found no plane-wave list to symmetrise its density on.");
    const responsesums::PlaneWaveLattice lattice{in_.plane_waves, in_.translations};
    const auto waves_count = static_cast<std::size_t>(in_.plane_waves->NPLW + 1);
    if (rotated_waves_.size() != g.ops.size() || (!rotated_waves_.empty() && rotated_waves_[0].size() != waves_count)) {
        rotated_waves_.clear();
        for (const lrt_kernel::QOperation& op : g.ops)
            rotated_waves_.push_back(responsesums::rotated_waves(lattice, op.rot, "SYMDPS"));
    }
    g.rotated_waves = &rotated_waves_;
    lrt_kernel::LRT_SYMDPS(files_->dps(2, 1), lattice, waves.nspin, waves.norbs, g);
}

void clear_pass_density(lrt_chi::ResponseFileSet& f, int my, int iptb) {
    f.dro(my, iptb).call(lrt_chi::ResponseFileSet::kDro2, 'I', 'D');
    if (f.setup().waves.nplw >= 0) f.dps(my, iptb).call(lrt_chi::ResponseFileSet::kDps2, 'I', 'D');
}

void add_pass_density(lrt_chi::ResponseFileSet& f, std::span<const lrt_scf::cplx> radial,
                      std::span<const lrt_scf::cplx> local, std::span<const lrt_scf::cplx> dps, int my, int iptb) {
    const responsesums::SphereRecordShape s = responsesums::sphere_record_shape(f.setup().spheres);
    const lrt_chi::PlaneWaveSizes& w = f.setup().waves;
    const std::size_t nwave = w.nplw >= 0 ? static_cast<std::size_t>(w.nplw + 1) * static_cast<std::size_t>(w.nspin * w.norbs) : 0;
    if (radial.size() != s.radial_size() || local.size() != s.local_size() || dps.size() != nwave)
        engine::TERMINATE("The response pass summed " + std::to_string(radial.size()) + " sphere, " +
                          std::to_string(local.size()) + " local and " + std::to_string(dps.size()) +
                          " interstitial values; the response files hold " + std::to_string(s.radial_size()) + ", " +
                          std::to_string(s.local_size()) + " and " + std::to_string(nwave) + ".");
    lrt_chi::DroFiles& dro = f.dro(my, iptb);
    dro.call(lrt_chi::ResponseFileSet::kDro2, 'R', 'D');
    lrt_chi::DroLayout& d = dro.layout();
    for (int c = 1; c <= s.norbs; ++c)
        for (int j = 1; j <= s.nspin; ++j)
            for (int a = 1; a <= s.natom; ++a) {
                for (int L = 1; L <= s.nlmv; ++L)
                    for (int r = 0; r <= s.nradmax; ++r) d.rad('D', r, L, a, j, c) += radial[s.radial(r, L, a, j, c)];
                for (int e = 1; e <= s.nloc; ++e) d.mat('D', e, a, j, c) += local[s.local(e - 1, a, j, c)];
            }
    dro.call(lrt_chi::ResponseFileSet::kDro2, 'W', 'D');
    if (w.nplw < 0) return;
    lrt_chi::DpsFiles& ps = f.dps(my, iptb);
    ps.call(lrt_chi::ResponseFileSet::kDps2, 'R', 'D');
    const auto column = static_cast<std::size_t>(w.nplw + 1);
    for (int c = 1; c <= w.norbs; ++c)
        for (int j = 1; j <= w.nspin; ++j)
            for (int i = 0; i <= w.nplw; ++i)
                ps.layout().at('D', i, j, c) += dps[static_cast<std::size_t>(i) + column * static_cast<std::size_t>((j - 1) + w.nspin * (c - 1))];
    ps.call(lrt_chi::ResponseFileSet::kDps2, 'W', 'D');
}

void ResponseWork::clear_pass_density() { bandmode::clear_pass_density(open_files()); }

responsesums::SphereRecordShape ResponseWork::pass_sphere_shape() {
    return responsesums::sphere_record_shape(open_files().setup().spheres);
}

void ResponseWork::add_pass_density(std::span<const lrt_scf::cplx> radial, std::span<const lrt_scf::cplx> local,
                                    std::span<const lrt_scf::cplx> dps) {
    bandmode::add_pass_density(open_files(), radial, local, dps);
}

const lrt_chi::ResponsePair& ResponseWork::read_pass_potential() {
    read_pass_potential(kMy, kIptb, pass_potential_);
    return pass_potential_;
}

void ResponseWork::clear_pass_density(int my, int iptb) { bandmode::clear_pass_density(open_files(), my, iptb); }

void ResponseWork::add_pass_density(int my, int iptb, std::span<const lrt_scf::cplx> radial,
                                    std::span<const lrt_scf::cplx> local, std::span<const lrt_scf::cplx> dps) {
    bandmode::add_pass_density(open_files(), radial, local, dps, my, iptb);
}

void ResponseWork::read_pass_potential(int my, int iptb, lrt_chi::ResponsePair& out) {
    lrt_chi::ResponseFileSet& f = open_files();
    const lrt_scf::ResponseGeometry& geo = geometry();
    out.f.allocate(geo);
    out.dvstp.allocate(geo.nplw(), geo.nspin, geo.norbs);
    f.read_potential(my, iptb, out);
}

double ResponseWork::renormalisation() const { return in_.renormalisation ? in_.renormalisation() : 1.0; }

int ResponseWork::activity(int my, int iptb) const { return counter(activity_, my, iptb); }

}  // namespace bandmode
