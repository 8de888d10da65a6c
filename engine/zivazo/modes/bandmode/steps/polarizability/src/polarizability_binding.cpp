/*
 * Builds the members' response columns pair by pair, averages them over the group of q and writes
 * them. allocate('A') makes the tables, weights and empty columns; per member, clear_member sizes
 * the column, prepare_member makes the radial blocks and scratch sums, add_pair adds one pair of
 * k-points and finish_member turns the sums into the column. Sphere sums gather in mts_ until
 * finish_member, while interstitial ones go to sums_ and to the column itself. One member is open
 * at a time, its number in member_. symmetrise comes last, as it works on the whole set of
 * columns.
 */
#include "bandmode/polarizability_binding.h"

#include "bandmode/band_pass_work.h"
#include "bandmode/images_of_q.h"
#include "bandmode/response_pass_sums.h"
#include "bandmode/response_records.h"
#include "bandmode/test_hooks.h"
#include "bands/band_table.h"
#include "engine/run_stop.h"
#include "kmesh/qpoint_tables.h"
#include "lrt_kernel/plane_wave_images.h"
#include "responsesums/band_pair_matrix.h"
#include "responsesums/plane_wave_perturbation.h"
#include "responsesums/plane_wave_spheres.h"
#include "responsesums/polarizability_sums.h"
#include "responsesums/sphere_polarizability.h"
#include "responsesums/taylor_polarizability.h"
#include "scfsetup/space_group_setup.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <utility>

namespace bandmode {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// The band-mode response state of the pass: the fixed basis, no moving atom.
constexpr int kTask = 2;

// nplw is the highest wave index, counted from 0, so a column has nplw + 1 waves per spin and
// channel: nplw = 9 with nspin = 2 and norbs = 1 gives 20 values. A negative nplw means no plane
// waves and an empty column.
std::size_t plane_size(const lrt_chi::PlaneWaveSizes& w) {
    return w.nplw >= 0 ? at(w.nplw + 1) * at(w.nspin * w.norbs) : 0;
}

}  // namespace

// held_ takes the memory book from in_, since `in` has been moved from by then; this relies on in_
// being declared before held_ in the class.
PolarizabilityBinding::PolarizabilityBinding(PolarizabilityBindingInput in) : in_(std::move(in)), held_(in_.memory) {
    if (!in_.run || !in_.pass || !in_.all_bands || !in_.mesh || !in_.q || !in_.group || !in_.set)
        engine::TERMINATE("<PLZ_POLARZ>:: the band sums of the polarizability were bound without the set-up, the band "
                          "pass, its records, the k-mesh, the tables of q, the group or the polarizability set.");
    shape_ = responsesums::sphere_record_shape(in_.spheres);
}

PolarizabilityBinding::~PolarizabilityBinding() = default;

// 'A' allocates; any other action frees, in the reverse of the order in which things were built.
void PolarizabilityBinding::allocate(char action) {
    if (action == 'A') {
        // The tables come first: opening the weight file below reads the spin count and the number
        // of k-points from them.
        tables_ = std::make_unique<lrt_kernel::CoefficientTables>(coefficient_tables(
            *in_.pass, in_.all_bands, *in_.mesh, *in_.q, *in_.group, kTask, in_.first_band, in_.last_band));
        spheres_ = std::make_unique<PassSpheres>(*in_.run, *in_.pass);
        // Without plane waves interstitial_ stays null, and the later calls test that pointer to
        // leave out the interstitial work.
        if (in_.waves.nplw >= 0)
            interstitial_ = std::make_unique<LinkInterstitial>(*in_.run, *in_.pass, in_.memory, suffixed(".blo"));
        WeightFile w = open_weight_file(in_.wgtfile, {in_.q->q[0], in_.q->q[1], in_.q->q[2]}, in_.first_band,
                                        in_.last_band, in_.pass->nband(1), tables_->limits.nspin, tables_->nkpt.at(0));
        weights_ = std::move(w.reader);
        layout_ = std::move(w.layout);
        columns_.assign(at(in_.set->nplz), {});
        // Values of one member's column; the hold multiplies them by 16 bytes per complex number
        // and by the number of members, so 1000 values and 10 members are booked as 160000 bytes.
        const double values = static_cast<double>(shape_.radial_size() + shape_.local_size() + plane_size(in_.waves));
        held_.hold(engine::MemoryBook::megabytes(values * static_cast<double>(sizeof(cplx)) * in_.set->nplz), "PLZ_POLARZ");
        return;
    }
    held_.hold(0.0, "");
    columns_.clear();
    radial_.reset();
    mts_.reset();
    sums_.reset();
    layout_.reset();
    weights_.reset();
    interstitial_.reset();
    spheres_.reset();
    tables_.reset();
}

std::filesystem::path PolarizabilityBinding::suffixed(const char* suffix) const {
    return std::filesystem::path(in_.radial_file.string() + suffix);
}

// The bound is the size of columns_, which is empty before allocate('A') and after freeing, so a
// call outside that span stops the run.
void PolarizabilityBinding::clear_member(int i) {
    if (i < 1 || at(i) > columns_.size())
        engine::TERMINATE("<PLZ_POLARZ>:: member " + std::to_string(i) + " is not in the polarizability set of " +
                          std::to_string(columns_.size()) + ".");
    PolarizabilityColumn& c = columns_[at(i - 1)];
    c.radial.assign(shape_.radial_size(), cplx{});
    c.local.assign(shape_.local_size(), cplx{});
    c.plane.assign(plane_size(in_.waves), cplx{});
}

void PolarizabilityBinding::potential_parameters(int ipan) { in_.pass->response_parameters(ipan); }

// Three cases: without an interstitial part the default shape is returned; without the Taylor key
// only `taylor` and `last` are set; with it the basis positions and atom sites are added too.
responsesums::FourierSumShape PolarizabilityBinding::fourier_shape() const {
    responsesums::FourierSumShape f;
    if (!interstitial_) return f;
    f.taylor = interstitial_->taylor();
    f.last = interstitial_->last_term();
    if (!f.taylor) return f;
    const potpar::BasisPositions& p = interstitial_->positions();
    f.nb = p.nlmto;
    f.nlmb = p.nlm;
    // Flat table with the harmonic running fastest, then the atom, then kappa. With nlm = 9 and
    // natom = 2, lm = 3 of atom 2 and kappa 2 is entry (1 * 2 + 1) * 9 + 2 = 29. The stored
    // position is the one p returns plus 1.
    f.ibas.assign(at(p.nlm * p.natom * p.nkap), 0);
    for (int k = 1; k <= p.nkap; ++k)
        for (int a = 1; a <= p.natom; ++a)
            for (int lm = 1; lm <= p.nlm; ++lm)
                f.ibas[at(((k - 1) * p.natom + a - 1) * p.nlm + lm - 1)] = p(lm - 1, a - 1, k - 1, 0) + 1;
    for (const auto& t : interstitial_->tau()) f.pos.push_back({t[0], t[1], t[2]});
    return f;
}

void PolarizabilityBinding::prepare_member(int i, int ipan) {
    if (!tables_) engine::TERMINATE("<PLZ_POLARZ>:: member " + std::to_string(i) + " was prepared before PLZ_ALLOCATE.");
    const phonon_ptb::PolarizabilitySet& set = *in_.set;
    if (i < 1 || i > set.nplz || at(i) > set.qgplz.size() || at(i) > set.iplz.size())
        engine::TERMINATE("<PLZ_POLARZ>:: member " + std::to_string(i) + " is not in the polarizability set of " +
                          std::to_string(set.nplz) + ".");
    // add_pair takes its band energies from panel1_bands, so another panel's states would meet the
    // wrong energies.
    if (ipan != 1) engine::TERMINATE("<PLZ_POLARZ>:: the polarizability is summed on panel 1 only.");
    const responsesums::SphereShape& s = spheres_->shape;
    const lattice::Vec3& qg = set.qgplz[at(i - 1)];
    // One record per atom, pair of kappas, spin and channel. The product starts from a 64-bit
    // natom so that it is not formed in int.
    radial_ = std::make_unique<responsesums::ScratchRecords>(
        in_.radial_file, spheres_->record_values(), std::int64_t{s.natom} * s.nkap * s.nkap * s.nspin * s.norbs,
        in_.memory, "PLZ_PLWMAT");
    responsesums::PLZ_PLWMAT(spheres_->in, {qg[0], qg[1], qg[2]}, dvmt_, *radial_);
    if (interstitial_) interstitial_->set_up({in_.q->q[0], in_.q->q[1], in_.q->q[2]}, set.iplz[at(i - 1)]);
    mts_ = responsesums::PLZ_MTSFILE(s, suffixed(".mts"), in_.memory);
    sums_ = responsesums::PLZ_SUMFILE(s, fourier_shape(), suffixed(".sum"), in_.memory);
    // Set last, once the blocks and both accumulators exist: add_pair and finish_member compare
    // their member with it.
    member_ = i;
}

namespace {

// A state table of LRT_GETCOEF in the band sums' layout: (lm, atom, kappa,
// spin component, band-spin), harmonics beyond the table's own read as 0.
void copy_states(const lrt_kernel::SphereCoefficients& from, int nlm, responsesums::CoefficientTable& to) {
    to.resize(nlm, from.natom(), from.nkap(), from.nchannel(), from.njb());
    // The harmonics both tables have are copied; `to` may be larger or smaller than `from`, so the
    // loop must stop at the shorter one.
    const int n = std::min(nlm, from.nlm());
    for (int jb = 1; jb <= from.njb(); ++jb)
        for (int c = 1; c <= from.nchannel(); ++c)
            for (int k = 1; k <= from.nkap(); ++k)
                for (int a = 1; a <= from.natom(); ++a)
                    for (int lm = 1; lm <= n; ++lm) to(lm, a, k, c, jb) = from(lm, a, k, c, jb);
}

}  // namespace

void PolarizabilityBinding::pair_states() {
    const responsesums::SphereShape& s = spheres_->shape;
    // One table serves all the atoms, so it takes the largest harmonic count among them: atoms
    // with 9 and 16 head harmonics give tables of 16. Heads and tails are sized apart, since their
    // counts may differ.
    int nlb = 1, nlt = 1;
    for (int a = 1; a <= s.natom; ++a) {
        nlb = std::max(nlb, s.nlb(a));
        nlt = std::max(nlt, s.nlt(a));
    }
    // Number 1 is the state at k + q and number 2 the one at k; PLZ_GETVEC, PLZBND and PLSBND are
    // all handed the tables in this order.
    copy_states(pair_.vkq_basis, nlb, head1_);
    copy_states(pair_.vkq_wave, nlt, tail1_);
    copy_states(pair_.vk_basis, nlb, head2_);
    copy_states(pair_.vk_wave, nlt, tail2_);
}

// pair_, the four state tables, bpair_ and record_ are reused from pair to pair, so each call
// refills them before the band sums read them.
void PolarizabilityBinding::add_pair(int i, int ipan, int istar, int ik, double omega) {
    if (!radial_ || member_ != i)
        engine::TERMINATE("<PLZ_POLARZ>:: a pair of member " + std::to_string(i) + " was summed before its set-up.");
    const lrt_kernel::CoefficientTables& t = *tables_;
    const responsesums::SphereShape& s = spheres_->shape;
    lrt_kernel::LRT_GETCOEF(t, ik, istar, ipan, pair_);
    pair_states();

    responsesums::PairBands b;
    b.ipan = ipan;
    b.nbtot = in_.pass->nband(1);
    b.nbemp = b.nbemp1 = in_.first_band;
    b.nbfil = b.nbfil1 = in_.last_band;
    // bpair_ must be complete before PLZBND: the sphere part is formed here, then the interstitial
    // object is given the same matrix for its share.
    responsesums::PLZ_GETVEC(s, b, *radial_, {&head1_, &tail1_, &head2_, &tail2_}, bpair_);
    if (interstitial_) interstitial_->add(t, pair_, ik, istar, b, bpair_);

    const bands::BandTable e = in_.pass->panel1_bands();
    // The index of k + q comes from the k-mesh tables, through the operation that belongs to star
    // member istar; star_op counts from 0, istar from 1.
    const int ikq = t.kq(t.kq_index, ik, t.star_op.at(at(istar - 1)), 1);
    const auto states = at(s.nspin * b.nbtot);
    responsesums::PolarizabilityPair p;
    p.ipan = ipan;
    p.omega = omega;
    p.broad = in_.broad;
    p.bands = {in_.last_band, in_.first_band, b.nbtot, 0};
    // Energies lie in one block of ld values per k-point, of which the first nspin * nbtot are
    // taken. `e` stays in scope until both band sums are done.
    p.e_k = e.values.subspan(at(e.ld) * at(ik - 1), states);
    p.e_kq = e.values.subspan(at(e.ld) * at(ikq - 1), states);
    // True when k + q falls on the same mesh point as k, so that both sides of the pair have the
    // same band energies.
    p.same_states = ik == ikq;
    record_.assign(at(static_cast<int>(layout_->reals)), 0.0);
    // Pairs are stored with k running fastest and star members after it, starting at record 2.
    // With 10 k-points, istar = 2 and ik = 3 read record 10 + 3 + 1 = 14.
    weights_->read(static_cast<std::int64_t>(istar - 1) * t.nkpt.at(0) + ik + 1, record_);
    p.weights = record_;
    p.layout = layout_.get();
    p.bpair = &bpair_;
    responsesums::PLZBND(s, p, {&head1_, &tail1_, &head2_, &tail2_}, *mts_);
    if (!interstitial_) return;
    const lrt_kernel::PlaneWaveImages& im = interstitial_->images();
    const int ng = interstitial_->last_term();
    const responsesums::PlaneWaveTable fou1 = wave_table(im.pwkq, ng), fou2 = wave_table(im.pwk, ng);
    responsesums::FourierSumShape f = fourier_shape();
    // The shape is made afresh for each pair because it carries that pair's k.
    f.kpvec = {im.xk[0], im.xk[1], im.xk[2]};
    // The member's plane column is handed over directly, so clear_member must have sized and
    // zeroed it before the first pair.
    responsesums::PLSBND(s, p, {&fou1, &fou2, &head1_, &head2_}, interstitial_->box(), in_.waves.nplw,
                         columns_.at(at(i - 1)).plane, f, *sums_);
}

void PolarizabilityBinding::finish_member(int i, int) {
    if (!radial_ || member_ != i)
        engine::TERMINATE("<PLZ_POLARZ>:: member " + std::to_string(i) + " was closed before its set-up.");
    PolarizabilityColumn& c = columns_.at(at(i - 1));
    PassSpheres& sp = *spheres_;
    responsesums::SpherePolarizabilityPass m;
    m.shape = &sp.shape;
    m.lmaxv = sp.in.lmaxv;
    m.mesh = sp.in.mesh;
    m.tnorm = sp.in.tnorm;
    m.radial = sp.in.radial;
    // The last argument is dropped because the overlaps of PassSpheres do not take it. `sp` is
    // captured by reference and lives until allocate frees spheres_.
    m.overlaps = [&sp](int k, int l, int kp, int sort, int spin, int) { return sp.overlaps(k, l, kp, sort, spin); };
    m.gaunt = sp.in.gaunt;
    m.record = shape_;
    responsesums::PLZ_MTSPOL(m, *mts_, c.radial, c.local);
    if (interstitial_) {
        responsesums::TaylorPolarizabilityPass tp;
        tp.taylor = interstitial_->taylor();
        tp.nspin = sp.shape.nspin;
        tp.norbs = sp.shape.norbs;
        tp.tails = &interstitial_->tails();
        tp.q = {in_.q->q[0], in_.q->q[1], in_.q->q[2]};
        // Works on the same plane column that PLSBND was given in add_pair, so it has to follow
        // the member's last pair.
        responsesums::PLZ_INTPOL(tp, *sums_, in_.waves.nplw, c.plane);
        interstitial_->close();
    }
    // Dropping the scratch records and zeroing member_ closes the member: a further add_pair or
    // finish_member stops until prepare_member has run again.
    radial_.reset();
    mts_.reset();
    sums_.reset();
    member_ = 0;
}

// The order matters: the test hook, if set, sees the columns after averaging and before they are
// written, and the files get the averaged values.
void PolarizabilityBinding::symmetrise() {
    average_over_group_of_q(in_, columns_);
    if (const auto& seen = test_hooks().polarizability) seen(in_, columns_);
    write_member_files(in_, columns_);
}

void average_over_group_of_q(const PolarizabilityBindingInput& in, std::vector<PolarizabilityColumn>& columns) {
    const phonon_ptb::PolarizabilitySet& set = *in.set;
    const responsesums::SphereRecordShape shape = responsesums::sphere_record_shape(in.spheres);
    // The rotations must reach the highest l of either part of the sphere record: lmaxv of 4 and 6
    // with lmaxb of 3 ask for l = 6.
    int lmax = 0;
    for (int l : shape.lmaxv) lmax = std::max(lmax, l);
    for (int l : shape.lmaxb) lmax = std::max(lmax, l);
    const std::vector<lrt_kernel::ImageOperation> images = images_of_q(*in.group, *in.q, lmax, "PLZSYM", "polarizability");
    // iplwr needs an entry for each operation and member: 12 operations and 5 members take at
    // least 60.
    if (static_cast<int>(images.size()) != set.ngrpq ||
        set.iplwr.size() < images.size() * at(set.nplz))
        engine::TERMINATE("<PLZSYM>:: the polarizability set was made for " + std::to_string(set.ngrpq) +
                          " operations of the group of q; the group has " + std::to_string(images.size()) + ".");
    responsesums::PolarizabilityGroup g;
    for (std::size_t k = 0; k < images.size(); ++k) {
        const lrt_kernel::ImageOperation& im = images[k];
        responsesums::GroupElement el;
        el.rot = im.lmat;
        el.uspin = im.spin;
        el.ip = im.atom;
        for (const auto& t : im.shift) el.atshift.push_back({t[0], t[1], t[2]});
        el.trans = in.group->group.taugrp(in.q->ISTAR[0][k]);
        g.elements.push_back(std::move(el));
    }
    g.iplwr = set.iplwr;
    for (const auto& v : set.qgplz) g.plzvec.push_back({v[0], v[1], v[2]});
    g.q = {in.q->q[0], in.q->q[1], in.q->q[2]};

    std::vector<std::vector<cplx>> radial, local, plane;
    // The columns are moved into one list per part, the form PLZSYM and PLSSYM take, and moved
    // back at the end without copying the values.
    for (PolarizabilityColumn& c : columns) {
        radial.push_back(std::move(c.radial));
        local.push_back(std::move(c.local));
        plane.push_back(std::move(c.plane));
    }
    responsesums::PLZSYM(shape, g, radial, local);
    if (in.waves.nplw >= 0) {
        if (!in.step.pw) engine::TERMINATE("<PLSSYM>:: the polarizability has interstitial columns and no plane waves.");
        responsesums::PLSSYM({in.step.pw, in.translations}, in.waves.nspin, in.waves.norbs, g, plane);
    }
    for (std::size_t k = 0; k < columns.size(); ++k)
        columns[k] = {std::move(radial[k]), std::move(local[k]), std::move(plane[k])};
}

void write_member_files(const PolarizabilityBindingInput& in, const std::vector<PolarizabilityColumn>& columns) {
    for (std::size_t k = 0; k < columns.size(); ++k) {
        if (k >= in.plzfile.size() || k >= in.plsfile.size())
            engine::TERMINATE("<PLZ_POLARZ>:: the file plan names no PLZFILE or PLSFILE of member " + std::to_string(k + 1) + ".");
        write_polarizability_files(in.spheres, in.waves, columns[k], in.set->qgplz[k], in.plzfile[k], in.plsfile[k]);
    }
}

void write_polarizability_files(const lrt_chi::SphereSizes& spheres, const lrt_chi::PlaneWaveSizes& waves,
                                const PolarizabilityColumn& c, const lattice::Vec3& qg,
                                const std::filesystem::path& plzfile, const std::filesystem::path& plsfile) {
    const responsesums::SphereRecordShape s = responsesums::sphere_record_shape(spheres);
    // Checked before either file is opened, so a column of the wrong size stops the run without
    // touching them.
    if (c.radial.size() != s.radial_size() || c.local.size() != s.local_size() || c.plane.size() != plane_size(waves))
        engine::TERMINATE("<PLZFILES>:: a polarizability column does not fit the response files' layout.");
    lrt_chi::PlzFiles plz(lrt_chi::DroLayout::polarizability(spheres, {{lrt_chi::DroLayout::kPlzUnit, plzfile}}, {qg[0], qg[1], qg[2]}));
    plz.call(lrt_chi::DroLayout::kPlzUnit, 'I', 'D', 'A');
    lrt_chi::DroLayout& d = plz.layout();
    for (int o = 1; o <= s.norbs; ++o)
        for (int j = 1; j <= s.nspin; ++j)
            for (int a = 1; a <= s.natom; ++a) {
                for (int L = 1; L <= s.nlmv; ++L)
                    for (int r = 0; r <= s.nradmax; ++r) d.rad('D', r, L, a, j, o) = c.radial[s.radial(r, L, a, j, o)];
                // `mat` counts the local entries from 1 and the column's index function from 0,
                // hence e - 1.
                for (int e = 1; e <= s.nloc; ++e) d.mat('D', e, a, j, o) = c.local[s.local(e - 1, a, j, o)];
            }
    plz.call(lrt_chi::DroLayout::kPlzUnit, 'W', 'D');
    lrt_chi::PlsFiles pls(lrt_chi::DpsLayout::polarizability(waves, {{lrt_chi::DpsLayout::kPlsUnit, plsfile}}));
    pls.call(lrt_chi::DpsLayout::kPlsUnit, 'I', 'D', 'A');
    // Without plane waves nothing is filled in, yet PLSFILE is still set up and written.
    if (waves.nplw >= 0) {
        const std::size_t column = at(waves.nplw + 1);
        for (int o = 1; o <= waves.norbs; ++o)
            for (int j = 1; j <= waves.nspin; ++j)
                for (int g = 0; g <= waves.nplw; ++g)
                    pls.layout().at('D', g, j, o) = c.plane[at(g) + column * at((j - 1) + waves.nspin * (o - 1))];
    }
    pls.call(lrt_chi::DpsLayout::kPlsUnit, 'W', 'D');
}

}  // namespace bandmode
