/*
 * Adds the interstitial part to the overlap matrix of a topology link when the band pass has plane
 * waves. The constructor checks the run's wave list against the pass and builds what does not
 * depend on the link: the step function at the wave differences, the limits and the group's first
 * operation. set_up then prepares the perturbation of one link vector q and, where the envelopes
 * have tails to expand, a scratch file of Bloch sums. The add methods use that state, so set_up
 * has to come before them and be repeated for a new q.
 */
#include "bandmode/link_interstitial.h"

#include "bandmode/band_pass_work.h"
#include "bandmode/plane_wave_setup.h"
#include "bandmode/response_pass_sums.h"
#include "bandmode/zivazo_mode.h"
#include "engine/run_stop.h"
#include "lrt_kernel/wave_function_products.h"
#include "potential/step_at_differences.h"
#include "responsesums/plane_wave_perturbation.h"

#include <algorithm>
#include <string>

namespace bandmode {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

const PlaneWaveSetup& plane_waves_of(const BandPassWork& pass) {
    const PlaneWaveSetup* pw = pass.plane_wave_setup();
    if (!pw || !pw->active())
        engine::TERMINATE("The interstitial part of the topology links was asked of a band pass without plane waves.");
    return *pw;
}

// The heads of a link's states in the layout of the response kernels:
// (lm, atom, kappa, channel, band-spin), the channel the spin component.
void copy_heads(const topology::StateCoefficients& from, const lrt_kernel::CoefficientLimits& lim, int nlm, int njb,
                lrt_kernel::SphereCoefficients& to) {
    const int nch = lim.nchannel();
    // The table is allocated again just when a dimension changes, so links of the same window size
    // reuse its memory.
    if (to.nlm() != nlm || to.natom() != lim.natom() || to.nkap() != lim.nkap || to.nchannel() != nch || to.njb() != njb)
        to = lrt_kernel::SphereCoefficients(nlm, lim.natom(), lim.nkap, nch, njb);
    const int n = std::min(nlm, from.nlm());
    for (int jb = 1; jb <= njb; ++jb)
        for (int c = 1; c <= nch; ++c)
            for (int k = 1; k <= lim.nkap; ++k)
                for (int a = 1; a <= lim.natom(); ++a)
                    for (int lm = 1; lm <= n; ++lm) to(lm, a, k, c, jb) = from(lm, a, k, c, jb);
}

}  // namespace

// Copies the waves G = 0 to ng, thus ng + 1 of them, for every channel and state. The callers pass
// ng_, which both ends of a link can serve.
responsesums::PlaneWaveTable wave_table(const lrt_kernel::PlaneWaveCoefficients& c, int ng) {
    responsesums::PlaneWaveTable t;
    t.resize(ng, c.nchannel(), c.njb());
    for (int jb = 1; jb <= c.njb(); ++jb)
        for (int ch = 1; ch <= c.nchannel(); ++ch)
            for (int g = 0; g <= ng; ++g) t(g, ch, jb) = c(g, ch, jb);
    return t;
}

LinkInterstitial::LinkInterstitial(const BandModeRun& d, const BandPassWork& pass, engine::MemoryBook* memory,
                                   std::filesystem::path bloch_file)
    : pw_(plane_waves_of(pass)), d_(d), memory_(memory), bloch_file_(std::move(bloch_file)) {
    // NPLW is the index of the last wave counted from 0, hence the + 1 in the message: NPLW = 50
    // means 51 waves.
    if (d.plw.NPLW != pw_.nplw)
        engine::TERMINATE("The plane-wave list of the run holds " + std::to_string(d.plw.NPLW + 1) +
                          " waves; the band pass was set up with " + std::to_string(pw_.nplw + 1) + ".");
    if (d.plw.KVEC.empty() || d.plw.KVEC[0] != std::array<int, 3>{0, 0, 0})
        engine::TERMINATE("The plane-wave list of the run does not begin with G = 0.");
    const potpar::OrbitalSetup& o = pass.orbitals();
    const int nspin = o.nspin, norbs = d.ini.norbs;

    // The step function at the differences of the waves: the interstitial
    // the plane wave of a link meets the envelopes in.
    scfsetup::SphereSet spheres;
    spheres.par = d.ini.par;
    spheres.vcell = d.str.volume;
    for (const auto& p : d.str.atpos) spheres.tau.push_back({p[0], p[1], p[2]});
    for (int a = 0; a < d.ini.natom; ++a) spheres.smt.push_back(d.radii.SMT.at(at(d.ini.sort_of(a))));
    wint_ = potential::step_at_differences(d.plw, spheres);
    // One block of nplw + 1 waves per spin and orbital component: nplw = 50 with nspin = 2 and
    // norbs = 1 gives 102 values. The second array takes the same shape.
    dvplw_.assign(at(pw_.nplw + 1) * at(nspin * norbs), {});
    dvplwt_ = dvplw_;

    lrt_kernel::CoefficientLimits& lim = tables_.limits;
    lim.nspin = nspin;
    lim.norbs = norbs;
    lim.nkap = o.nkap.at(0);
    for (int a = 0; a < o.natom(); ++a) {
        lim.lmaxb.push_back(o.sort_of_atom(a).lmaxb);
        lim.lmaxt.push_back(o.sort_of_atom(a).lmaxt);
    }
    // Atoms and kappas count from 1 in the kernels and from 0 in the orbital setup, so both are
    // lowered by one. The setup is held by reference and is read whenever the kernels ask, long
    // after the constructor has returned.
    lim.basis_code = [&o](int l, int atom, int kappa) { return o.is_atom_basis(l, atom - 1, kappa - 1, 0) ? 1 : 0; };
    // The first end is its own point (the unit element, the first of the
    // group); the band range is the link's window.
    tables_.runtask_state = 5;
    tables_.nkpt = {1};
    tables_.nb_total = {pass.nband(1)};
    tables_.nb_h = {0};
    tables_.nb_empty = {1};
    tables_.nb_filled = {pass.nband(1)};
    tables_.kpt = {{lrt_kernel::Vec3{}}};
    tables_.star_op = {1};
    tables_.ops = {lrt_kernel::image_operation(d.group.group, d.group.rot, 1)};

    images_in_.envelopes = &pw_.envelopes;
    for (const auto& r : pw_.interstitial.positions) images_in_.tau.push_back({r[0], r[1], r[2]});
    for (int s : o.atom_sort) images_in_.atom_sort.push_back(s + 1);
    images_in_.qvec = {lrt_kernel::Vec3{}};
    // This refers to the limits inside tables_, so it is bound to this object's own member; a
    // copied or moved object would still read the limits of the old one.
    images_in_.basis_code = [&lim](int l, int atom, int kappa, int) { return lim.basis_code(l, atom, kappa); };

    // The smaller of the two limits, so that one count holds for every table built from it; the
    // difference table then covers G = 0 to ng_.
    ng_ = std::min(pw_.nghan(), pw_.ngtei());
    box_ = pw_.box;
    differences_ = numkernels::difference_table(box_, ng_ + 1);
    box_.differences = differences_;
    box_.tabulated = ng_ + 1;
    shape_.natom = o.natom();
    shape_.nspin = nspin;
    shape_.norbs = norbs;
    // With keyt zero the tail inputs and basis positions stay unset; set_up tests the same flag
    // and returns before it would use them.
    if (pw_.interstitial.keyt != 0) {
        tail_ = response_tail_inputs(pass, pw_, 1);
        positions_ = potpar::basis_positions(o, 0);
    }
}

void LinkInterstitial::set_up(const std::array<double, 3>& q, int wave) {
    q_ = q;
    images_in_.qvec = {lrt_kernel::Vec3{q[0], q[1], q[2]}};
    const int nspin = tables_.limits.nspin, norbs = tables_.limits.norbs;
    responsesums::PLZ_PLWSET(d_.plw, wint_, wave, nspin, norbs, dvplw_, dvplwt_);
    // The old records are released before the new ones are made, because both use the same file
    // name and an assignment alone would open the new file while the old object still existed.
    bloch_.reset();
    if (pw_.interstitial.keyt == 0) return;
    bloch_ = std::make_unique<responsesums::ScratchRecords>(bloch_file_, responsesums::bloch_sum_record_values(tail_),
                                                            2 * nspin * norbs, memory_, "LMT_TOPFLD");
    responsesums::PLZ_BLOCHSUM(tail_, q, dvplwt_, pw_.nplw, nspin, norbs, true, *bloch_);
}

void LinkInterstitial::add(const topology::StateCoefficients& at_kq, const topology::StateCoefficients& at_k,
                           const std::array<double, 3>& k, const responsesums::PairBands& b,
                           responsesums::PairMatrix& m) {
    // Rewrites the band window and the k-point of the one-point tables for this link, so the
    // tables set in the constructor serve every link in turn. The work then goes to the overload
    // below as point 1 and star member 1.
    const lrt_kernel::CoefficientLimits& lim = tables_.limits;
    tables_.nb_empty = {b.nbemp};
    tables_.nb_filled = {b.nbfil};
    tables_.kpt = {{lrt_kernel::Vec3{k[0], k[1], k[2]}}};
    int nlm = 1;
    // The largest head count of the atoms sizes the table: lmaxb of 2 and 3 give max(9, 16) = 16.
    for (int l : lim.lmaxb) nlm = std::max(nlm, (l + 1) * (l + 1));
    const int njb = lim.nspin * b.nbtot;
    copy_heads(at_k, lim, nlm, njb, pair_.vk_basis);
    copy_heads(at_kq, lim, nlm, njb, pair_.vkq_basis);
    add(tables_, pair_, 1, 1, b, m);
}

void LinkInterstitial::add(const lrt_kernel::CoefficientTables& t, const lrt_kernel::CoefficientPair& pair, int ik,
                           int istar, const responsesums::PairBands& b, responsesums::PairMatrix& m) {
    // Fills images_ with the states at both ends, which the phase sum and the orbital products
    // below both read; it must therefore run first.
    lrt_kernel::LRT_OVRKQ(t, images_in_, pair, 1, ik, istar, 1, 1, images_);
    responsesums::PLZ_PHASES(shape_, b, box_, pw_.nplw, dvplwt_, wave_table(images_.pwkq, ng_), wave_table(images_.pwk, ng_),
                             ng_, m);
    // No Bloch sums were made by set_up, so the plane-wave term is the whole interstitial part.
    if (!bloch_) return;
    lrt_kernel::OrbitalProductInputs w;
    w.taylor = true;
    w.ng = ng_;
    w.tau = images_in_.tau;
    const int nb = positions_.nlmto;
    // Numbers the orbitals from 1, one block of nb for each j: with nb = 18, a position of 4 in
    // block j = 2 gives 18 + 4 + 1 = 23.
    w.orbidx = [this, nb](int lm, int a, int kap, int j, int) { return (j - 1) * nb + positions_(lm - 1, a - 1, kap - 1, 0) + 1; };
    w.basis_code = images_in_.basis_code;
    w.read_bloch = [this](long long r, std::span<lrt_kernel::cplx> values) { bloch_->read(r, values); };
    w.alat = pw_.envelopes.alat;
    w.gplw = pw_.gplw;
    lrt_kernel::PLZ_WFPROD(t, w, pair, images_, pw_.nplw, 1, m);
}

}  // namespace bandmode
