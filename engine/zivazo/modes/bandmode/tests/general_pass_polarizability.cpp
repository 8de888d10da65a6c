// The polarizability of the PolarZ step made by the general response pass,
// the oracle of the step's own band sums: every member's plane wave is
// handed to the band-mode response pass as its first-order potential
// (plane_wave_potential), whose band-pair matrices, band sums and sphere and
// interstitial densities are those of every other response run.  Its
// columns are averaged over the group of q and written as the step's are.
#include "general_pass_polarizability.h"

#include "bandmode/band_pass_work.h"
#include "bandmode/response_records.h"
#include "engine/run_stop.h"
#include "kmesh/qpoint_tables.h"
#include "lattice/envelopes.h"
#include "lrt_scf/spherical_potential.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <utility>

namespace bandmode {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// The band-mode response state of the pass: the fixed basis, no moving atom.
constexpr int kTask = 2;

std::size_t plane_size(const lrt_chi::PlaneWaveSizes& w) {
    return w.nplw >= 0 ? at(w.nplw + 1) * at(w.nspin * w.norbs) : 0;
}

void add_into(std::vector<cplx>& sum, const std::vector<cplx>& part, const char* what, int member) {
    if (part.size() != sum.size())
        engine::TERMINATE("<PLZ_POLARZ>:: the band sums of member " + std::to_string(member) + " hold " +
                          std::to_string(part.size()) + " " + what + " values; its column holds " +
                          std::to_string(sum.size()) + ".");
    for (std::size_t k = 0; k < sum.size(); ++k) sum[k] += part[k];
}

}  // namespace

GeneralPassPolarizability::GeneralPassPolarizability(PolarizabilityBindingInput in) : in_(std::move(in)), held_(in_.memory) {
    if (!in_.pass || !in_.all_bands || !in_.mesh || !in_.q || !in_.group || !in_.set)
        engine::TERMINATE("<PLZ_POLARZ>:: the band sums of the polarizability were bound without the band pass, its "
                          "records, the k-mesh, the tables of q, the group or the polarizability set.");
    in_.geometry.scheme = lrt_scf::kBandResponse;
    shape_ = responsesums::sphere_record_shape(in_.spheres);
}

GeneralPassPolarizability::~GeneralPassPolarizability() {
    std::error_code ec;
    std::filesystem::remove(in_.radial_file, ec);
}

void GeneralPassPolarizability::allocate(char action) {
    if (action == 'A') {
        tables_ = std::make_unique<lrt_kernel::CoefficientTables>(coefficient_tables(
            *in_.pass, in_.all_bands, *in_.mesh, *in_.q, *in_.group, kTask, in_.first_band, in_.last_band));
        records_.LRT_ALLOCATE('A', response_pass_dims(*in_.pass, in_.lmaxv, kTask), in_.memory);
        columns_.assign(at(in_.set->nplz), {});
        const double values = static_cast<double>(shape_.radial_size() + shape_.local_size() + plane_size(in_.waves));
        held_.hold(engine::MemoryBook::megabytes(values * static_cast<double>(sizeof(cplx)) * in_.set->nplz), "PLZ_POLARZ");
        return;
    }
    held_.hold(0.0, "");
    columns_.clear();
    sums_.reset();
    tables_.reset();
    records_.LRT_ALLOCATE('D', response_pass_dims(*in_.pass, in_.lmaxv, kTask), in_.memory);
}

void GeneralPassPolarizability::clear_member(int i) {
    if (i < 1 || at(i) > columns_.size())
        engine::TERMINATE("<PLZ_POLARZ>:: member " + std::to_string(i) + " is not in the polarizability set of " +
                          std::to_string(columns_.size()) + ".");
    PolarizabilityColumn& c = columns_[at(i - 1)];
    c.radial.assign(shape_.radial_size(), cplx{});
    c.local.assign(shape_.local_size(), cplx{});
    c.plane.assign(plane_size(in_.waves), cplx{});
}

void GeneralPassPolarizability::potential_parameters(int ipan) { in_.pass->response_parameters(ipan); }

lrt_chi::ResponsePair plane_wave_potential(const lrt_scf::ResponseGeometry& geo, const lrt_scf::StepInputs& step,
                                           const lattice::Vec3& qg, int iplz) {
    if (geo.scheme != lrt_scf::kBandResponse)
        engine::TERMINATE("<PLZ_POLARZ>:: the plane-wave potential is made on the geometry of the band response.");
    lrt_chi::ResponsePair p;
    p.f.allocate(geo);
    p.dvstp.allocate(geo.nplw(), geo.nspin, geo.norbs);
    // Inside each sphere the wave itself, component by component: its
    // Rayleigh terms 4 pi j_l(kr) conj(Y_lm(k)) e^{ik.tau}, in the phase
    // convention of the engine's other sphere expansions of plane waves.  The
    // regular harmonic matched at the boundary instead (the potential of the
    // wave's charge outside the sphere, the form the Coulomb boundary term
    // takes) leaves out most of the wave in the sphere once kS is near 1:
    // the polarizability then falls far below the band states' response to
    // the charge on q (on fcc Al at q = (0,0,3/4) 2 pi / a, to about 40 % of it).
    const lattice::Vec3 k = lattice::operator*(lrt_scf::TWO_PI / geo.par, qg);
    const double kl = lattice::norm(k);
    const scfsetup::RadialMeshes& mesh = *geo.mesh;
    std::vector<cplx> y;
    std::vector<double> j, dj;
    for (int a = 0; a < geo.natom; ++a) {
        const int t = geo.sort_of(a), L = geo.ilsv_of(a), n = geo.nrad_of(a);
        if (L < 0) continue;
        lrt_scf::wave_harmonics(k, kl, L, y);
        const cplx ph = std::polar(1.0, lrt_scf::TWO_PI * lattice::dot(qg, geo.tau[at(a)]));
        j.assign(at(L + 1), 0.0);
        dj.assign(j.size(), 0.0);
        for (int i = 0; i <= n; ++i) {
            lattice::LIB_BESSR(kl * mesh.r(i, t), j, dj, L);
            for (int l = 0; l <= L; ++l)
                for (int m = -l; m <= l; ++m) {
                    const int lm = l * (l + 1) + m;
                    const cplx v = lrt_scf::FOUR_PI * j[at(l)] * ph * std::conj(y[at(lm)]);
                    for (int s = 0; s < geo.nspin; ++s) p.f.v_mt(i, lm, a, s, 0) = v;
                }
        }
    }
    if (iplz >= 0 && iplz <= geo.nplw())
        for (int s = 0; s < geo.nspin; ++s) p.f.v_pw(iplz, s, 0) = 1.0;
    if (geo.nplw() >= 0) lrt_scf::LRT_STEPPOT(0, 0, qg, geo, step, p.f, p.dvstp);
    return p;
}

void GeneralPassPolarizability::prepare_member(int i, int ipan) {
    if (!tables_) engine::TERMINATE("<PLZ_POLARZ>:: member " + std::to_string(i) + " was prepared before PLZ_ALLOCATE.");
    const phonon_ptb::PolarizabilitySet& set = *in_.set;
    if (i < 1 || i > set.nplz || at(i) > set.qgplz.size() || at(i) > set.iplz.size())
        engine::TERMINATE("<PLZ_POLARZ>:: member " + std::to_string(i) + " is not in the polarizability set of " +
                          std::to_string(set.nplz) + ".");
    potential_ = plane_wave_potential(in_.geometry, in_.step, set.qgplz[at(i - 1)], set.iplz[at(i - 1)]);
    PanelResponseInput p;
    p.pass = in_.pass;
    p.tables = tables_.get();
    p.potential = &potential_;
    p.lmaxv = in_.lmaxv;
    p.delrad = lrt_scf::kDelradOff;
    p.runtask_state = kTask;
    p.radial_file = in_.radial_file;
    p.wgtfile = in_.wgtfile;
    p.q = {in_.q->q[0], in_.q->q[1], in_.q->q[2]};
    p.broad = in_.broad;
    p.shape = shape_;
    p.nplw = in_.waves.nplw;
    p.first_band = in_.first_band;
    p.last_band = in_.last_band;
    sums_.reset();
    sums_ = panel_response_sums(p, ipan, records_, setup_);
    member_ = i;
}

void GeneralPassPolarizability::add_pair(int i, int ipan, int istar, int ik, double omega) {
    if (omega != 0.0)
        engine::TERMINATE("<PLZ_PLSBND>: Omega<0 not ready");
    if (!sums_ || member_ != i)
        engine::TERMINATE("<PLZ_POLARZ>:: a pair of member " + std::to_string(i) + " was summed before its set-up.");
    sums_->visit(ik, istar, ipan, pair_);
}

void GeneralPassPolarizability::finish_member(int i, int) {
    if (!sums_ || member_ != i)
        engine::TERMINATE("<PLZ_POLARZ>:: member " + std::to_string(i) + " was closed before its set-up.");
    PolarizabilityColumn& c = columns_.at(at(i - 1));
    std::vector<cplx> radial, local;
    sums_->sphere_density(radial, local);
    add_into(c.radial, radial, "sphere", i);
    add_into(c.local, local, "local-matrix", i);
    if (in_.waves.nplw >= 0) add_into(c.plane, sums_->interstitial_density(), "interstitial", i);
    sums_.reset();
    member_ = 0;
    std::error_code ec;
    std::filesystem::remove(in_.radial_file, ec);
}

void GeneralPassPolarizability::symmetrise() {
    average_over_group_of_q(in_, columns_);
    write_member_files(in_, columns_);
    symmetrised_ = columns_;
}

}  // namespace bandmode
