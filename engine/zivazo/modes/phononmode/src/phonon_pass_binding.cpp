#include "phononmode/phonon_pass_binding.h"

#include "bandmode/band_pass_work.h"
#include "bandmode/response_pass_sums.h"
#include "engine/run_stop.h"
#include "harmonics/gaunt.h"
#include "potpar/parameter_arrays.h"
#include "potpar/record_file.h"
#include "potpar/stage_input.h"
#include "scfsetup/space_group_setup.h"
#include "phonons/fourier_sums.h"
#include "potpar/basis_positions.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>

namespace phononmode {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// The pair's coefficients in the layout of the phonon pieces: the records
// hold each band at its band-spin index of the panel (the window records of
// run mode 5 from their first band on, zero below it).
void copy_coefficients(const lrt_kernel::SphereCoefficients& c, int nstates, responsesums::CoefficientTable& out) {
    if (c.njb() > nstates)
        engine::TERMINATE("The band records of the phonon pass hold " + std::to_string(c.njb()) +
                          " band-spin states; the panel has " + std::to_string(nstates) + ".");
    out.resize(c.nlm(), c.natom(), c.nkap(), c.nchannel(), nstates);
    // Both lay the coefficients out with lm fastest and the state slowest:
    // the records' states are the table's first ones, one run.
    if (c.nlm() < 1 || c.natom() < 1 || c.nkap() < 1 || c.nchannel() < 1 || c.njb() < 1) return;
    const std::size_t count = static_cast<std::size_t>(c.nlm()) * static_cast<std::size_t>(c.natom()) *
                              static_cast<std::size_t>(c.nkap()) * static_cast<std::size_t>(c.nchannel()) *
                              static_cast<std::size_t>(c.njb());
    (void)c(c.nlm(), c.natom(), c.nkap(), c.nchannel(), c.njb());  // the run's end inside the records
    std::copy_n(&c(1, 1, 1, 1, 1), count, out.v.begin());
}

// Structure constants from the band pass's layout (every index from 0) to
// the phonon pieces' (from 1); `dots` the energy derivatives.
void copy_constants(const potpar::StructureConstants& s, bool dots, phonons::StructureConstants& out) {
    const int nrow = dots ? s.nrow_skdot : s.nrow_sk;
    out.resize(nrow, s.ncol, s.natom, s.nkap);
    for (int ie = 0; ie < s.nkap; ++ie)
        for (int a = 0; a < s.natom; ++a)
            for (int Lp = 0; Lp < s.ncol; ++Lp)
                for (int t = 0; t < s.natom; ++t)
                    for (int L = 0; L < nrow; ++L)
                        out(L + 1, t + 1, Lp + 1, a + 1, ie + 1) = dots ? s.skdot(L, t, Lp, a, ie) : s.sk(L, t, Lp, a, ie);
}

}  // namespace

PhononPairWork::PhononPairWork(PhononPassBinding b)
    : in(std::move(b)), sums_held(in.memory), files_held(in.memory), pair_held(in.memory) {
    fourier = in.fourier;
}

PhononPairWork::~PhononPairWork() { files.remove(); }

void PhononPairWork::panel_parameters(int p) {
    bandmode::BandPassWork& pass = *in.pass;
    files.remove();
    files = pass.response_panel_files(p, ".phn");
    files_held.hold(engine::MemoryBook::megabytes(static_cast<double>(files.one_centre ? files.one_centre->bytes() : 0)),
                    "NMTPAR");
    panel = p;
    sums.clear();
    sums_held.hold(0.0, "");
    const potpar::OrbitalSetup& o = pass.orbitals();
    shape = {};
    shape.natom = o.natom();
    shape.nspin = o.nspin;
    shape.norbs = o.norbs;
    shape.nkap = o.nkap.at(at(p - 1));
    for (int s : o.atom_sort) shape.atom_sort.push_back(s + 1);
    for (const auto& s : o.sorts) {
        shape.lmaxb.push_back(s.lmaxb);
        shape.lmaxt.push_back(s.lmaxt);
    }
    shape.lbmax = o.lmaxbmax;
    shape.basis.assign(at(shape.nkap * shape.natom * (shape.lbmax + 1)), 0);
    for (int k = 1; k <= shape.nkap; ++k)
        for (int a = 1; a <= shape.natom; ++a)
            for (int l = 0; l <= shape.lbmax; ++l)
                shape.basis[at(((k - 1) * shape.natom + a - 1) * (shape.lbmax + 1) + l)] =
                    o.is_atom_basis(l, a - 1, k - 1, p - 1) ? 1 : 0;

    const lrt_kernel::CoefficientTables& t = *in.tables;
    std::vector<cplx> ekap;
    for (int k = 0; k < shape.nkap; ++k) ekap.push_back(o.ek(k, p - 1));
    site = {};
    site.mode = in.mode;
    site.ipan = p;
    site.nbfirst = t.nb_empty.at(at(p - 1));
    site.nblast = t.nb_filled.at(at(p - 1));
    site.nbas = t.nb_total.at(at(p - 1));
    site.nbh = t.nb_h.at(at(p - 1));
    site.shape = &shape;
    site.ekap = ekap;
    for (const auto& sort : pass.potential().sorts) site.srad.push_back(sort.smt());
    site.alat = o.alat;
    site.gaunt = in.gaunt;
    // The site pieces take the states at k + q as their set 1 and those at
    // k as their set 2: a displaced head's expansion about another centre
    // then pairs the coefficients of one point with the structure constants
    // of the other (set 1 with those at k, set 2 with those at k + q), as
    // moving the atoms by u exp(i q.R) carries a state of one point over to
    // the other.  Each set with its own point's constants would give back
    // its own tails, and the moving basis's tail terms would vanish at every
    // q in a cell of one atom.
    site.head1 = &head2;
    site.head2 = &head1;
    site.tail1 = &tail2;
    site.tail2 = &tail1;
    site.skk = &skk;
    site.skkq = &skkq;
    site.sdkk = &sdkk;
    site.sdkkq = &sdkkq;

    band = {};
    band.mode = in.mode;
    band.ipan = p;
    band.nbfirst = site.nbfirst;
    band.nblast = site.nblast;
    band.nbas = site.nbas;
    band.nbh = site.nbh;
    band.nbfirst1 = t.nb_empty.at(0);
    band.nblast1 = t.nb_filled.at(0);
    band.shape = &shape;
    band.ekap = ekap;
    band.head1 = &head2;
    band.head2 = &head1;
    band.tail1 = &tail2;
    band.tail2 = &tail1;
    const potpar::ParameterArrays* par = &pass.parameters();
    // The head blocks exist up to the sort's basis l only; above it the
    // pieces read the tail-tail overlap alone.
    band.overlaps = [par, &o](int k, int kp, int l, int sort, int spin) {
        const bool head = l <= o.sorts.at(at(sort - 1)).lmaxb;
        return std::array<cplx, 3>{par->OVJJ(k - 1, kp - 1, l, sort - 1, spin - 1),
                                   head ? par->OVJH(k - 1, kp - 1, l, sort - 1, spin - 1) : cplx(),
                                   head ? par->OVHJ(k - 1, kp - 1, l, sort - 1, spin - 1) : cplx()};
    };

    const std::size_t nslot = at(3 * shape.natom);
    ptbmata.assign(nslot, {});
    ptbmatb.assign(nslot, {});
    dvmat_ph.assign(nslot, {});
    dovmat_ph.assign(nslot, {});
    dvmat.assign(nslot, {});
    dovmat.assign(nslot, {});
    potential.resize(nslot);
    set_up.assign(nslot, 0);
    kernel_pair.assign(nslot, -1);
}

void PhononPairWork::coefficients(int j, int s, int p) {
    if (p != panel) engine::TERMINATE("The phonon band pass reached panel " + std::to_string(p) + " without its parameters.");
    const lrt_kernel::CoefficientTables& t = *in.tables;
    lrt_kernel::LRT_GETCOEF(t, j, s, p, pair);
    ++pair_serial;
    ik = j;
    icls = s;
    images_atom = 0;
    const int nspin = t.limits.nspin;
    const int nstates = nspin * (t.nb_total.at(at(p - 1)) + t.nb_h.at(at(p - 1)));
    copy_coefficients(pair.vk_basis, nstates, head1);
    copy_coefficients(pair.vk_wave, nstates, tail1);
    copy_coefficients(pair.vkq_basis, nstates, head2);
    copy_coefficients(pair.vkq_wave, nstates, tail2);

    // The structure constants at the pair's points: those of the two
    // irreducible points behind it, carried by the operations that carry
    // their coefficients.
    phonons::StructurePairInputs sp;
    sp.mode = in.mode;
    sp.nkap = shape.nkap;
    sp.element = t.star_op.at(at(s - 1));
    sp.partner = t.kq(t.kq_index, j, sp.element, p);
    sp.partner_element = t.kq(t.kq_op, j, sp.element, p);
    const auto& kpt = t.kpt.at(at(p - 1));
    sp.k = kpt.at(at(j - 1));
    sp.kq = kpt.at(at(sp.partner - 1));
    sp.lmaxb = t.limits.lmaxb;
    sp.lmaxt = t.limits.lmaxt;
    sp.dot_beyond = 2;  // point_structure_constants sums the energy derivatives to lmaxb + 2
    sp.sums = [this, p](int kp, potpar::StructureConstants& out) {
        auto it = sums.find(kp);
        if (it == sums.end()) {
            potpar::StructureConstants made;
            in.pass->point_structure_constants(kp, p, made);
            it = sums.emplace(kp, std::move(made)).first;
            const double bytes = static_cast<double>(sizeof(cplx) * (it->second.SK.size() + it->second.SKDOT.size()));
            sums_held.hold(sums_held.held() + engine::MemoryBook::megabytes(bytes), "PHN_STRKQ");
        }
        out = it->second;
    };
    phonons::PHN_STRKQ(in.group->group, in.group->rot, j, sp, constants);
    copy_constants(constants.at_k, false, skk);
    copy_constants(constants.at_k, true, sdkk);
    copy_constants(constants.at_kq, false, skkq);
    copy_constants(constants.at_kq, true, sdkkq);
    site_atom = 0;
    projections_made = false;
    // The dynmat pieces of the pair read the first-order coefficients of
    // every displacement; they do not depend on the perturbation, so one
    // PHN_D1ALL serves the pair's whole perturbation loop.
    if (in.mode == 4) {
        phonons::SiteTerms blank;
        blank.resize(head1.nlm, tail1.nlm, shape.natom, shape.nkap, t.limits.nchannel(), nstates);
        all_sites.assign(at(shape.natom), blank);
        phonons::PHN_D1ALL(site, all_sites);
        phonons::displaced_coefficients(all_sites, dc1, dc2);
    }
    hold_pair_tables();
}

void PhononPairWork::hold_pair_tables() {
    std::size_t values = 0;
    for (const auto* c : {&pair.cf_k_basis, &pair.cf_k_wave, &pair.cf_kq_basis, &pair.cf_kq_wave, &pair.vk_basis,
                          &pair.vk_wave, &pair.vkq_basis, &pair.vkq_wave, &pair.vk_cor, &pair.vkq_cor})
        values += static_cast<std::size_t>(c->nlm()) * static_cast<std::size_t>(c->natom()) *
                  static_cast<std::size_t>(c->nkap()) * static_cast<std::size_t>(c->nchannel()) *
                  static_cast<std::size_t>(c->njb());
    for (const auto* t : {&head1, &head2, &tail1, &tail2}) values += t->v.size();
    for (const auto* c : {&constants.at_k, &constants.at_kq}) values += c->SK.size() + c->SKDOT.size();
    for (const auto* c : {&skk, &skkq, &sdkk, &sdkkq}) values += c->v.size();
    for (const phonons::SiteTerms& t : all_sites) values += t.t1.size() + t.t2.size() + t.t3.size();
    values += dc1.v.size() + dc2.v.size();
    if (projections_made)
        values += projections.pj1.size() + projections.pj2.size() + projections.oc1.size() + projections.oc2.size();
    const double mb = engine::MemoryBook::megabytes(static_cast<double>(sizeof(cplx) * values));
    if (mb != pair_held.held()) pair_held.hold(mb, "LRT_GETCOEF");
}

void PhononPairWork::first_order_matrices(std::span<const int> task, responsesums::FirstOrderMatrices& out,
                                          bool complete) const {
    const int natom = shape.natom;
    if (task.size() < at(3 * natom))
        engine::TERMINATE("<DYNBND>:: the task table of the first-order matrices has " + std::to_string(task.size()) +
                          " entries for " + std::to_string(natom) + " atoms.");
    int n = 0;
    for (std::size_t k = 0; k < at(3 * natom); ++k)
        if (task[k] > 0) {
            if (k >= dvmat.size() || dvmat[k].size() == 0 || dovmat[k].size() != dvmat[k].size() ||
                (n > 0 && dvmat[k].size() != n) ||
                (!complete && (k >= dvmat_basis.size() || dvmat_basis[k].size() != dvmat[k].size())))
                engine::TERMINATE("<DYNBND>:: the first-order matrices of perturbation " + std::to_string(k + 1) +
                                  " were not formed at the k-point pair " + std::to_string(ik) + ".");
            n = dvmat[k].size();
        }
    out.resize(n, natom);
    for (int a = 1; a <= natom; ++a)
        for (int mu = -1; mu <= 1; ++mu) {
            const std::size_t k = slot(mu, a);
            if (task[k] <= 0) continue;
            for (int c = 1; c <= n; ++c)
                for (int r = 1; r <= n; ++r) {
                    out.delh[out.index(r, c, mu, a)] = complete ? dvmat[k](r, c) : dvmat_basis[k](r, c);
                    out.delo[out.index(r, c, mu, a)] = dovmat[k](r, c);
                }
        }
}

const lrt_kernel::PlaneWaveImages* PhononPairWork::known_images(int iptb) const {
    if (images_atom != iptb || images_slot >= potential.size() || !potential[images_slot]) return nullptr;
    return &potential[images_slot]->images();
}

void PhononPairWork::kernel(int mu, int iptb, int j, int s, int p) {
    const std::size_t n0 = slot(mu, iptb);
    if (kernel_pair.size() < dvmat.size()) kernel_pair.resize(dvmat.size(), -1);
    if (n0 < kernel_pair.size() && kernel_pair[n0] == pair_serial) return;  // made with its atom's first component
    // The atom's components set up on this panel whose kernels this pair
    // has not made yet, mu first.
    std::vector<int> together{mu};
    for (int m = -1; m <= 1; ++m) {
        const std::size_t n = slot(m, iptb);
        if (m != mu && n < set_up.size() && set_up[n] == p && kernel_pair[n] != pair_serial) together.push_back(m);
    }
    const lrt_kernel::CoefficientTables& t = *in.tables;
    const int side = t.limits.nspin * (t.nb_total.at(at(p - 1)) + t.nb_h.at(at(p - 1)));
    if (dvmat_basis.size() < dvmat.size()) dvmat_basis.resize(dvmat.size());
    // In the rstart mode the moving basis's terms are not formed again and
    // the kernel starts from zero, as LRT_DELVEC does in that run-task
    // state: the matrices hold the first-order potential's terms alone.
    const bool rstart = in.mode == 2;
    std::vector<bandmode::ResponsePassSums::ComponentMatrices> spheres;
    std::vector<bandmode::ResponsePassSums::Component> with_potential;
    std::vector<lrt_kernel::PairMatrix> interstitial(together.size());
    std::vector<std::size_t> interstitial_slot;
    for (std::size_t c = 0; c < together.size(); ++c) {
        const int m = together[c];
        const std::size_t n = slot(m, iptb);
        kernel_pair.at(n) = pair_serial;
        bandmode::ResponsePassSums* v = potential.at(n).get();
        if (rstart) {
            if (v) {
                spheres.push_back({v, &dvmat[n], &dovmat[n]});
                with_potential.push_back({v, m, &dvmat[n], nullptr});
            } else {
                dvmat[n] = lrt_kernel::PairMatrix(side);
                dovmat[n] = lrt_kernel::PairMatrix(side);
            }
            dvmat_basis[n] = lrt_kernel::PairMatrix(side);
            continue;
        }
        if (site_atom != iptb) {
            d1.resize(head1.nlm, tail1.nlm, shape.natom, shape.nkap, t.limits.nchannel(), side);
            phonons::PHN_D1SITE(iptb, site, d1);
            site_atom = iptb;
        }
        // With the states at k + q as set 1, PHN_D1BAND's matrices are those of
        // the pair (state at k + q, state at k): the kernel starts from them.
        responsesums::PairMatrix& a = ptbmata[n];
        responsesums::PairMatrix& b = ptbmatb[n];
        if (!projections_made) {
            projections = phonons::band_projections(band, *files.one_centre);
            projections_made = true;
            hold_pair_tables();
        }
        phonons::PHN_D1BAND(m, band, projections, d1, a, b);
        lrt_kernel::PairMatrix& dvph = dvmat_ph[n];
        lrt_kernel::PairMatrix& dovph = dovmat_ph[n];
        if (dvph.size() != side) dvph = lrt_kernel::PairMatrix(side);
        if (dovph.size() != side) dovph = lrt_kernel::PairMatrix(side);
        for (int col = 1; col <= side; ++col)
            for (int r = 1; r <= side; ++r) {
                dvph(r, col) = a(r, col);
                dovph(r, col) = b(r, col);
            }
        dvmat_basis[n] = dvph;
        if (v) {
            spheres.push_back({v, &dvmat[n], &dovmat[n], &dvph, &dovph});
            with_potential.push_back({v, m, &dvmat[n], &interstitial[with_potential.size()]});
            interstitial_slot.push_back(n);
        } else {
            dvmat[n] = dvph;
            dovmat[n] = dovph;
        }
    }
    if (with_potential.empty()) return;
    bandmode::ResponsePassSums::pair_matrices(spheres, pair, p);
    bandmode::ResponsePassSums::interstitial_matrices(with_potential, pair, j, s, p, iptb, known_images(iptb),
                                                      &ground_products);
    images_atom = iptb;
    images_slot = slot(with_potential.front().my, iptb);
    for (std::size_t c = 0; c < interstitial_slot.size(); ++c) {
        const lrt_kernel::PairMatrix& x = interstitial[c];
        lrt_kernel::PairMatrix& basis = dvmat_basis[interstitial_slot[c]];
        if (x.size() == side)
            for (int col = 1; col <= side; ++col)
                for (int r = 1; r <= side; ++r) basis(r, col) += x(r, col);
    }
}

void PhononPairWork::add_fourier_sums(const lrt_kernel::PlaneWaveImages& im, std::span<const double> record,
                                      const lrt_chi::WeightRecordLayout& layout) {
    const potpar::OrbitalSetup& o = in.pass->orbitals();
    const potpar::BasisPositions pos = potpar::basis_positions(o, panel - 1);
    responsesums::FourierSumShape f;
    f.nb = pos.nlmto;
    f.last = in.ng;
    f.taylor = true;
    f.nlmb = (shape.lbmax + 1) * (shape.lbmax + 1);
    f.ibas.assign(static_cast<std::size_t>(f.nlmb * shape.natom * shape.nkap), 0);
    for (int k = 1; k <= shape.nkap; ++k)
        for (int a = 1; a <= shape.natom; ++a)
            for (int lm = 1; lm <= f.nlmb && lm <= pos.nlm; ++lm)
                f.ibas[static_cast<std::size_t>(((k - 1) * shape.natom + a - 1) * f.nlmb + lm - 1)] = pos(lm - 1, a - 1, k - 1, 0) + 1;
    for (const auto& r : in.positions) f.pos.push_back(r);
    f.kpvec = {im.xk[0], im.xk[1], im.xk[2]};
    if (!*fourier) *fourier = phonons::PHN_SUMFILE(shape, f, in.fourier_path, nullptr);
    auto table = [&](const lrt_kernel::PlaneWaveCoefficients& c) {
        responsesums::PlaneWaveTable t;
        t.resize(f.last, c.nchannel(), c.njb());
        for (int n = 1; n <= c.njb(); ++n)
            for (int x = 1; x <= c.nchannel(); ++x)
                for (int g = 0; g <= f.last; ++g) t(g, x, n) = c(g, x, n);
        return t;
    };
    const responsesums::PlaneWaveTable f1 = table(im.pwk), f2 = table(im.pwkq);
    phonons::SumPairInput sp;
    sp.mode = in.mode;
    sp.ipan = panel;
    sp.nbfirst = site.nbfirst;
    sp.nblast = site.nblast;
    sp.weights = record;
    sp.layout = &layout;
    // PHN_SUMKQ's first set holds the states at k + q and its second those
    // at k (as in the polarizability's sums): record 2s - 1 pairs the heads
    // at k with the waves at k, which LRT_DPSBND carries to k + q by the
    // moved envelope, and record 2s the heads and waves at k + q.
    sp.head1 = &head2;
    sp.head2 = &head1;
    sp.fou1 = &f2;
    sp.fou2 = &f1;
    phonons::PHN_SUMKQ(shape, f, sp, **fourier);
}

void PhononPairWork::dos_change(int mu, int iptb, int j, int s, int p) {
    const std::size_t n0 = slot(mu, iptb);
    if (dos_pair.size() < potential.size()) dos_pair.resize(potential.size(), -1);
    if (dos_pair[n0] == pair_serial || !potential.at(n0)) return;  // summed with its atom's first component
    // The atom's components whose kernels this pair made, mu first: their
    // band-pair sums side by side.
    std::vector<int> together{mu};
    for (int m = -1; m <= 1; ++m) {
        const std::size_t n = slot(m, iptb);
        if (m != mu && n < potential.size() && potential[n] && n < set_up.size() && set_up[n] == p &&
            n < kernel_pair.size() && kernel_pair[n] == pair_serial && dos_pair[n] != pair_serial)
            together.push_back(m);
    }
    // Outside the rstart state the moving basis shifts the tails: at k + q
    // by the ket terms at +mu, at k by the bra terms at -mu.
    const bool shifted = in.mode != 2 && site_atom == iptb;
    std::vector<bandmode::PhononPairShift> shifts(together.size());
    std::vector<bandmode::ResponsePassSums::PairComponent> components;
    const phonons::SiteTerms& t = d1;
    auto term = [&t](const std::vector<cplx>& v) {
        return [&t, &v](int lm, int a, int k, int sp, int ibs, int my) {
            if (lm > t.nlt || ibs > t.nstates || sp > t.ncomp) return cplx();
            return v[t.index(t.nlt, lm, a, k + 1, sp, ibs, my)];
        };
    };
    for (std::size_t c = 0; c < together.size(); ++c) {
        const std::size_t n = slot(together[c], iptb);
        dos_pair[n] = pair_serial;
        bandmode::PhononPairShift* shift = nullptr;
        if (shifted) {
            shift = &shifts[c];
            shift->my = together[c];
            shift->iptb = iptb;
            shift->dck_t1 = term(d1.t3);
            shift->dck_t2 = term(d1.t2);
            if (fourier && in.ng >= 0)
                shift->fourier_sums = [this, j, s](const lrt_kernel::PlaneWaveImages& im, std::span<const double> record,
                                                   const lrt_chi::WeightRecordLayout& layout) {
                    const long long key = j + 1000000LL * s;
                    if (fourier_pair == key) return;
                    fourier_pair = key;
                    add_fourier_sums(im, record, layout);
                };
        }
        components.push_back({potential[n].get(), &dvmat.at(n), &dovmat.at(n), shift});
    }
    bandmode::ResponsePassSums::add_pair(components, pair, j, s);
}

lrt_kernel::MovingBasisRecord moving_basis_record(responsesums::ScratchRecords* fourier, std::size_t nb,
                                                  std::size_t columns, int n) {
    lrt_kernel::MovingBasisRecord m;
    if (!fourier) engine::TERMINATE("<LRT_DPSBND>:: the Fourier sums of the panel are missing.");
    const std::size_t nv = static_cast<std::size_t>(fourier->record_values());
    if (nv != nb * (nb + columns))
        engine::TERMINATE("<LRT_DPSBND>:: the Fourier sums of the panel hold " + std::to_string(nv) +
                          " values per record for " + std::to_string(nb) + " basis orbitals and " +
                          std::to_string(columns) + " plane waves.");
    std::vector<cplx> r1(nv), r2(nv);
    fourier->read(2 * n - 1, r1);
    fourier->read(2 * n, r2);
    const auto block = static_cast<std::ptrdiff_t>(nb * nb);
    m.p1.assign(r1.begin(), r1.begin() + block);
    m.z1.assign(r1.begin() + block, r1.end());
    m.p2.assign(r2.begin(), r2.begin() + block);
    m.z2.assign(r2.begin() + block, r2.end());
    return m;
}

std::shared_ptr<PhononPairWork> bind_phonon_pass(PhononPassBinding in, phonon_ptb::PhononPassSteps& steps) {
    if (!in.pass || !in.tables || !in.group || !in.gaunt)
        engine::TERMINATE("The phonon band pass was bound without its band pass, coefficient tables, group or Gaunt table.");
    auto w = std::make_shared<PhononPairWork>(std::move(in));
    steps.panel_parameters = [w](int p) { w->panel_parameters(p); };
    steps.setup = [w](int mu, int iptb, int p) {
        auto& slot = w->potential.at(PhononPairWork::slot(mu, iptb));
        slot.reset();
        if (w->set_up.size() < w->potential.size()) w->set_up.resize(w->potential.size(), 0);
        w->set_up.at(PhononPairWork::slot(mu, iptb)) = p;
        w->images_atom = 0;
        if (w->in.potential_sums) slot = w->in.potential_sums(mu, iptb, p);
    };
    steps.coefficients = [w](int j, int s, int p) { w->coefficients(j, s, p); };
    steps.kernel = [w](int mu, int iptb, int j, int s, int p) { w->kernel(mu, iptb, j, s, p); };
    steps.dos_change = [w](int mu, int iptb, int j, int s, int p) { w->dos_change(mu, iptb, j, s, p); };
    steps.accumulate_density = [w](int mu, int iptb, int) {
        bandmode::ResponsePassSums* v = w->potential.at(PhononPairWork::slot(mu, iptb)).get();
        if (!v || !w->in.add_density) return;
        std::vector<cplx> radial, local;
        v->sphere_density(radial, local);
        const std::vector<cplx> dps = v->interstitial_density();
        w->in.add_density(mu, iptb, radial, local, dps);
    };
    steps.delete_records = [w](int mu, int iptb, int) { w->potential.at(PhononPairWork::slot(mu, iptb)).reset(); };
    steps.close_panel_files = [w](int) {
        if (w->fourier) w->fourier->reset();
        w->fourier_pair = -1;
        w->files.remove();
        w->files = {};
        w->files_held.hold(0.0, "");
        w->sums.clear();
        w->sums_held.hold(0.0, "");
    };
    steps.symmetrise = [w] {
        if (w->in.symmetrise) w->in.symmetrise();
    };
    steps.free = [w] {
        for (auto& v : w->potential) v.reset();
    };
    return w;
}

}  // namespace phononmode
