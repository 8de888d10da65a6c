/*
 * Builds the first-order radial data of the atomic spheres for one panel and writes their
 * one-centre records to the radial file. response_sphere_setup goes through spins and atoms: first
 * the shifts of each channel, then the envelope changes, the first-order functions and the
 * one-centre blocks, to which the correlated-shell and spin-orbit terms are added. The record
 * arrays are shared by the spins: they are cleared, filled atom by atom and written before the
 * next spin starts. For spinor orbitals spin_flip_records follows, and it needs the functions and
 * changes that the same-spin loop has kept for both spins.
 */
#include "bandmode/response_sphere_setup.h"

#include "bandmode/response_spin_orbit.h"

#include "engine/run_stop.h"
#include "lrt_setup/kept_radial_solutions.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace bandmode {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// Each refusal ends the run under the name BND_RESPONSE, so code after a failed check can rely on
// the condition.
[[noreturn]] void refuse(const std::string& what) { engine::stop_in("BND_RESPONSE", {what}); }

}  // namespace

// Collects the correlated shells' potential and its first-order change for one atom and spin. atom
// and spin count from 0, block from 1. The caller supplies the storage v and dvv, which is resized
// here.
lrt_setup::CorrelatedShells correlated_shells(const potpar::HubbardInput& hub, const zivazo::hub::LocalSet& dv,
                                              int atom, int spin, int lmaxb, std::vector<lrt_setup::cplx>& v,
                                              std::vector<lrt_setup::cplx>& dvv, int block) {
    lrt_setup::CorrelatedShells sh;
    // The matrices of l = 0 to lmaxb lie one after the other, (2l+1)^2 elements each, and this is
    // the closed form of their sum. lmaxb = 2 gives 3 * 5 * 7 / 3 = 35 = 1 + 9 + 25; a negative
    // lmaxb gives none.
    const int n = lmaxb < 0 ? 0 : (lmaxb + 1) * (2 * lmaxb + 1) * (2 * lmaxb + 3) / 3;
    const auto& shells = hub.shell_correlated.at(at(atom));
    // The list of shells may be shorter than lmaxb + 1; an l beyond its end counts as
    // uncorrelated.
    for (int l = 0; l <= lmaxb; ++l) sh.correlated.push_back(l < static_cast<int>(shells.size()) && shells[at(l)] != 0);
    // The l-blocked matrices stop at the largest correlated shell.
    int reach = 0;
    // The last correlated l sets the reach. With lmaxb = 3 and only l = 2 correlated, 35 of the 84
    // elements are read and the rest stay zero.
    for (int l = 0; l <= lmaxb; ++l)
        if (sh.correlated[at(l)]) reach = (l + 1) * (2 * l + 1) * (2 * l + 3) / 3;
    if (reach > hub.vhub->nlm() || (!dv.empty() && reach > dv.nlm()))
        refuse("The LDA+U matrices of atom " + std::to_string(atom + 1) + " do not reach its correlated shells.");
    v.assign(at(n), {});
    dvv.assign(at(n), {});
    // The potential is the Hubbard term less vdbc plus vcns. If the first-order set is empty, dvv
    // stays zero and only the change of the overlaps can contribute later.
    for (int e = 0; e < reach; ++e) {
        v[at(e)] = (*hub.vhub)(e, atom + 1, spin + 1, block) - (*hub.vdbc)(e, atom + 1, spin + 1, block) +
                   (*hub.vcns)(e, atom + 1, spin + 1, block);
        if (!dv.empty()) dvv[at(e)] = dv(e, atom + 1, spin + 1, block);
    }
    sh.v = v;
    sh.dv = dvv;
    return sh;
}

// ipan counts from 0. The l limits are stored per atom, although the set-up keeps them per sort,
// so atoms of one sort repeat the same values.
lrt_setup::OneCentreSizes one_centre_sizes(const potpar::OrbitalSetup& setup, int ipan) {
    lrt_setup::OneCentreSizes s;
    for (int a = 0; a < setup.natom(); ++a) {
        const potpar::SortOrbitals& so = setup.sort_of_atom(a);
        s.lmaxb.push_back(so.lmaxb);
        s.lmaxt.push_back(so.lmaxt);
    }
    s.nspin = setup.nspin;
    s.norbs = setup.norbs;
    s.nk = setup.nkap.at(at(ipan));
    return s;
}

// Turns one envelope's channel functions into the form the kernels take: tails multiplied by the
// tail factor of their l, heads with their sign reversed.
lrt_kernel::AugmentationFunctions augmentation_functions(const lrt_setup::ChannelFunctions& f,
                                                         const std::vector<double>& tailfac) {
    lrt_kernel::AugmentationFunctions a;
    const std::size_t nl = f.h.size();
    for (auto* v : {&a.ft, &a.fb, &a.dft[0], &a.dft[1], &a.dfb[0], &a.dfb[1]}) v->resize(nl);
    for (std::size_t l = 0; l < nl; ++l) {
        const double F = tailfac.at(l);
        const auto scaled = [](const std::vector<lrt_setup::cplx>& x, double s) {
            std::vector<lrt_setup::cplx> y(x.size());
            std::transform(x.begin(), x.end(), y.begin(), [s](lrt_setup::cplx z) { return s * z; });
            return y;
        };
        a.ft[l] = scaled(f.t[l], F);
        a.fb[l] = scaled(f.h[l], -1.0);
        // Both kinds of change get the same factors as the functions they belong to; otherwise
        // function and change would no longer fit together in a product.
        for (int v = 0; v < 2; ++v) {
            a.dft[v][l] = scaled(f.dt[v][l], F);
            a.dfb[v][l] = scaled(f.dh[v][l], -1.0);
        }
    }
    return a;
}

namespace {

// The harmonics of the first-order potential that the file holds (nlmc of
// them), up to those that couple two tail functions; the spin-flip records
// and the same-spin records take the same ones.
int first_order_lmaxv(int wanted, int lmaxt, int nlmc) {
    // With wanted = 8 and lmaxt = 3 the start is 6. If the file holds 25 harmonics, 49 and 36 are
    // too many and the result is 4. The search stops at 0, so the spherical harmonic is kept in
    // every case.
    int lmaxv = std::min(std::max(wanted, 0), 2 * lmaxt);
    while (lmaxv > 0 && (lmaxv + 1) * (lmaxv + 1) > nlmc) --lmaxv;
    return lmaxv;
}

// The one-centre blocks hold one spin (or one spinor pair) at a time.
void clear_one_centre_blocks(lrt_setup::ResponseArrays& records) {
    // Without this, elements that the next spin's atoms do not set would carry the preceding
    // spin's values into the file.
    for (const char* name : {"OCR_BB", "OCR_TB", "OCR_BT", "OCR_TT"}) {
        lrt_setup::WorkArray& w = records[name];
        std::fill(w.v.begin(), w.v.end(), lrt_setup::cplx{});
    }
}

// The change of the spin-orbit term of atom `a` between the bra functions
// at spin s1 and the ket functions at s2 (0-based), added to `blocks`.
void add_spin_orbit(const ResponseSphereInput& in, int ipan, int a, const ResponseChannels& ch,
                    const std::vector<lrt_setup::ChannelFunctions>& bra,
                    const std::vector<lrt_setup::ChannelFunctions>& ket, int s1, int s2,
                    lrt_setup::OneCentreBlocks& blocks) {
    const potpar::OrbitalSetup& setup = *in.setup;
    // Both conditions leave the blocks untouched. Callers can therefore call this for every atom
    // without asking first.
    if (setup.norbs != 2 || setup.sort_of_atom(a).lsco == 0.0) return;
    const density::SphereField& dv = in.response->f.v_mt;
    const int n = ch.sphere.mesh.nrad, nspin = setup.nspin;
    // With one spin both spans are the same radial function, and the average formed from them is
    // that function.
    const std::span<const lrt_setup::cplx> up = dv.radial(0, a, 0, 0), dn = dv.radial(0, a, nspin - 1, 0);
    std::vector<double> v0;
    std::vector<lrt_setup::cplx> dv0;
    // v0 and dv0 are declared beside c because c is set from them; they have to last until
    // add_spin_orbit_change has returned.
    const SpinOrbitChange c = spin_orbit_change(setup, *in.parameters, *in.potential, a, ipan, ch.sphere.mesh,
                                                up.first(at(n + 1)), dn.first(at(n + 1)), ch.tailfac, ch.in_basis,
                                                v0, dv0);
    add_spin_orbit_change(c, bra, ket, s1, s2, blocks);
}

// The spinor pair 2 of spinor orbitals: bra functions at spin s, ket
// functions at the other spin s', the ground-state and the first-order
// potentials' spin-flip blocks (block 2) between them, with the factor
// -sqrt 2 for (1, 2) and +sqrt 2 for (2, 1).  Neither potential has its
// spherical part inside the radial changes, so none is removed and no
// spherical term joins the diagonal.
void spin_flip_records(const ResponseSphereInput& in, int ipan, const potpar::HubbardInput* hub,
                       ResponseSphereSetup& out, const std::vector<std::vector<lrt_setup::ChannelFunctions>>& kept,
                       lrt_setup::ResponseArrays& records, const std::filesystem::path& radial_file) {
    // This needs out.channels, out.changes, out.overlap_changes and kept complete for both spins,
    // since each pass of the loop pairs one spin with the other.
    const potpar::OrbitalSetup& setup = *in.setup;
    const potpar::SphericalPotentialInput& pot = *in.potential;
    const density::SphereField& dv = in.response->f.v_mt;
    const int natom = out.natom, nspin = out.nspin;
    if (nspin != 2) refuse("Spinor orbitals need two spins in the response set-up.");
    const lrt_setup::OneCentreSizes sizes = one_centre_sizes(setup, ipan);
    out.spin_flip_projections.clear();
    // The sort runs fastest, so sort t at bra spin s is element t + nsort * s, the same order as
    // out.channels.
    for (int s = 0; s < nspin; ++s)
        for (int t = 0; t < setup.nsort(); ++t)
            out.spin_flip_projections.push_back(pair_projections(setup, *in.parameters, t, ipan, s, 2));
    out.spin_flip_projection_changes.assign(at(natom * nspin), {});
    for (int s = 0; s < nspin; ++s) {
        const int sp = nspin - 1 - s;
        const double factor = s == 0 ? -std::sqrt(2.0) : std::sqrt(2.0);
        clear_one_centre_blocks(records);
        for (int a = 0; a < natom; ++a) {
            const int t = setup.atom_sort[at(a)];
            const ResponseChannels& ch = out.channels[at(t + setup.nsort() * s)];
            const int n = ch.sphere.mesh.nrad;
            // Bra and ket come from the same atom but from opposite spins, so the first pass pairs
            // spin 0 with spin 1 and the second the reverse.
            const std::vector<lrt_setup::ChannelFunctions>& bra = kept[out.slot(a, s)];
            const std::vector<lrt_setup::ChannelFunctions>& ket = kept[out.slot(a, sp)];
            lrt_setup::SpherePotentials p;
            p.lmaxv = first_order_lmaxv(in.lmaxv[at(t)], ch.lmaxt, dv.nlmc());
            const int nlmv = (p.lmaxv + 1) * (p.lmaxv + 1);
            const potpar::AtomPotential& v0 = pot.atoms[at(a)];
            p.vlm.resize(at(nlmv));
            p.dvlm.resize(at(nlmv));
            // The spin index of both potentials is the ket's, and block index 1, counted from 0,
            // is the spin-flip block.
            for (int lm = 0; lm < nlmv; ++lm) {
                // A first-order potential without a spin-flip block (a
                // longitudinal or scalar field) leaves its part zero.
                if (dv.norbs() > 1) {
                    const std::span<const lrt_setup::cplx> r = dv.radial(lm, a, sp, 1);
                    p.dvlm[at(lm)].assign(r.begin(), r.begin() + n + 1);
                } else {
                    p.dvlm[at(lm)].assign(at(n + 1), lrt_setup::cplx{});
                }
                // A harmonic or block that the ground-state potential does not hold leaves its vlm
                // entry empty, while dvlm has n + 1 points in either case.
                const int e = v0.harmonic(lm);
                if (e < 0 || sp >= v0.nspin || v0.nblock < 2) continue;
                const lrt_setup::cplx* x = v0.points(e, sp, 1);
                p.vlm[at(lm)].assign(x, x + n + 1);
            }
            p.rv = ch.sphere.rv;
            lrt_setup::OneCentreBlocks blocks = lrt_setup::LRT_RADMAT2(
                bra, ket, ch.in_basis, ch.tailfac, ch.lmaxt, ch.sphere.mesh, p, in.delrad, false, factor, nullptr);
            // The spin-flip part of L.S between the spins, with its change.
            add_spin_orbit(in, ipan, a, ch, bra, ket, s, sp, blocks);
            // Only lmbmax is taken from the same-spin result, so that the spin-flip overlaps cover
            // the same range of l.
            const lrt_setup::RadialOverlapChanges& same = out.overlap_changes[out.slot(a, s)];
            const lrt_setup::RadialOverlapChanges overlap =
                lrt_setup::LRT_RADMAT(bra, ket, ch.in_basis, ch.tailfac, same.lmbmax, ch.lmaxt, ch.sphere.mesh);
            // The correlated shells' matrices of the spin pair: the
            // spin-flip blocks of their potential, with the projections
            // of bra spin s and ket spin s'.
            const ResponseChannels& kch = out.channels[at(t + setup.nsort() * sp)];
            lrt_setup::RadialOverlapChanges& projection = out.spin_flip_projection_changes[out.slot(a, s)];
            // With locpro = 1 the correlated shells see the change of the phi coefficients alone,
            // formed from both spins' coefficients. The overlap change remains a separate
            // quantity, and it is the one that goes into the records.
            projection = setup.locpro == 1
                             ? lrt_setup::phi_projection_changes(ch.coefficients, out.changes[out.slot(a, s)],
                                                                 kch.coefficients, out.changes[out.slot(a, sp)],
                                                                 ch.in_basis, ch.tailfac, same.lmbmax, ch.lmaxt)
                             : overlap;
            if (hub != nullptr && ipan == 0 && hub->atom_correlated(a)) {
                std::vector<lrt_setup::cplx> v, dvv;
                const lrt_setup::CorrelatedShells sh =
                    correlated_shells(*hub, in.response->dv, a, s, ch.lmaxb, v, dvv, 2);
                // This adds to blocks, so it has to come before the blocks are put into the
                // records.
                lrt_setup::LRT_RADSUM(blocks, projection, out.spin_flip_projections[at(t + setup.nsort() * s)], sh,
                                      ch.in_basis, ch.lmaxb);
            }
            put_sphere_records(records, a + 1, s + 1, 2, blocks, overlap);
        }
        // One write covers all atoms of this bra spin, so it stands after the atom loop and before
        // the next clearing.
        lrt_setup::LRT_DIRFILE(records, sizes, radial_file, s + 1, 2, 'W', true, in.lrttask);
    }
}

}  // namespace

// ipan counts from 0. records is used as work space and is overwritten; the functions, changes and
// projections needed later are returned in the result.
ResponseSphereSetup response_sphere_setup(const ResponseSphereInput& in, int ipan, lrt_setup::ResponseArrays& records,
                                          const std::filesystem::path& radial_file) {
    if (!in.setup || !in.potential || !in.parameters || !in.response)
        refuse("The response set-up was started without the orbitals, the potential or the first-order potential of the pass.");
    const potpar::OrbitalSetup& setup = *in.setup;
    const potpar::SphericalPotentialInput& pot = *in.potential;
    const density::SphereField& dv = in.response->f.v_mt;
    // Spinor orbitals or a potential with a spin-flip block are taken only when the caller has
    // declared a spinor pass.
    if ((setup.norbs == 2 || dv.norbs() > 1) && !in.spinor)
        refuse("internal error: the response set-up met spinor orbitals (norbs = 2) in a pass that does not take "
               "them.");
    const int natom = setup.natom(), nspin = setup.nspin;
    if (ipan < 0 || ipan >= setup.npan || at(ipan) >= setup.nkap.size())
        refuse("The response set-up has no panel " + std::to_string(ipan + 1) + ".");
    // The sphere loops index the first-order potential by the run's atoms and spins, so the counts
    // have to be equal.
    if (!dv.allocated() || dv.natom() != natom || dv.nspin() != nspin)
        refuse("The first-order potential holds " + std::to_string(dv.natom()) + " atoms and " +
               std::to_string(dv.nspin()) + " spins; the run has " + std::to_string(natom) + " and " +
               std::to_string(nspin) + ".");
    // The potential is held per atom and the harmonics limit per sort, hence the two different
    // counts.
    if (pot.atoms.size() < at(natom) || in.lmaxv.size() < at(setup.nsort()))
        refuse("The response set-up found the potential or the harmonics of fewer atoms or sorts than the run has.");

    // LRT_RADSUM acts for lda+c and lda+u, whose matrices the parameter
    // stage adds (the DMFT schemes' records are not made by this pass).
    const potpar::HubbardInput* hub =
        in.hubbard != nullptr && (in.hubbard->scheme == 1 || in.hubbard->scheme == 2) ? in.hubbard : nullptr;
    // With fixed shells the first-order matrices may be missing. correlated_shells then supplies
    // zeros, and the unchanged potential still acts on the change of the projections.
    if (hub != nullptr && !in.fixed_shells && in.response->dv.empty())
        refuse("The response set-up found no first-order LDA+U matrices for the correlated shells of the pass.");

    ResponseSphereSetup out;
    out.natom = natom;
    out.nspin = nspin;
    out.nk = setup.nkap[at(ipan)];
    const int nk = out.nk;
    // The sort runs fastest here. With 3 sorts, sort 2 of spin 1 is element 2 + 3 * 1 = 5.
    for (int s = 0; s < nspin; ++s)
        for (int t = 0; t < setup.nsort(); ++t)
            out.channels.push_back(response_channels(setup, pot, *in.parameters, t, ipan, s));
    out.shifts.resize(at(natom * nspin));
    out.changes.resize(at(natom * nspin));
    out.overlap_changes.resize(at(natom * nspin));
    out.projection_changes.resize(at(natom * nspin));
    // There is one element per envelope, atom and spin, the envelope running fastest. With nk = 2
    // and 3 atoms, k = 1, a = 2, s = 1 is element 1 + 2 * (2 + 3) = 11, the last of 12.
    out.functions.resize(at(natom * nspin * nk));
    const lrt_setup::OneCentreSizes sizes = one_centre_sizes(setup, ipan);
    // The channel functions of every (atom, spin), which the spin-flip
    // records of spinor orbitals pair across the spins.
    std::vector<std::vector<lrt_setup::ChannelFunctions>> kept(at(natom * nspin));

    for (int s = 0; s < nspin; ++s) {
        clear_one_centre_blocks(records);
        for (int a = 0; a < natom; ++a) {
            const int t = setup.atom_sort[at(a)];
            const ResponseChannels& ch = out.channels[at(t + setup.nsort() * s)];
            const int n = ch.sphere.mesh.nrad;
            // n is the index of the last mesh point, so n + 1 values are read below. An n equal to
            // nradmax still fits.
            if (n > dv.nradmax())
                refuse("The first-order potential of atom " + std::to_string(a + 1) + " holds " +
                       std::to_string(dv.nradmax() + 1) + " radial points; the sphere has " + std::to_string(n + 1) + ".");
            // Copies the mesh points 0 to n of one harmonic for this atom and spin, leaving off
            // whatever the field holds beyond the sphere.
            const auto radial = [&](int lm) {
                const std::span<const lrt_setup::cplx> r = dv.radial(lm, a, s, 0);
                return std::vector<lrt_setup::cplx>(r.begin(), r.begin() + n + 1);
            };
            // The spherical first-order potential of the radial functions,
            // chosen as the ground state chose the potential of its own.
            std::vector<lrt_setup::cplx> delv0 = radial(0);
            // lrwf = 0 keeps the radial functions from responding to the spherical part. lrwf = 1
            // gives both spins the mean, so 0.2 and 0.4 become 0.3 for each. Other values, or a
            // single spin, keep the spin's own potential.
            if (in.lrwf == 0) {
                std::fill(delv0.begin(), delv0.end(), lrt_setup::cplx{});
            } else if (in.lrwf == 1 && nspin == 2) {
                const std::span<const lrt_setup::cplx> other = dv.radial(0, a, nspin - 1 - s, 0);
                for (int i = 0; i <= n; ++i) delv0[at(i)] = 0.5 * (delv0[at(i)] + other[at(i)]);
            }
            // The shifts, the envelope changes and the functions below solve
            // the atom's radial equation at the same energies: once each.
            lrt_setup::KeptRadialSolutions solutions;
            // The sphere is copied so that the pointer to the local store of solutions does not
            // end up in out.channels, which outlives this turn of the loop.
            lrt_setup::SphereRadial sphere = ch.sphere;
            sphere.kept = &solutions;

            // Shifts, envelope changes and same-spin changes of the atom.
            std::vector<lrt_setup::EnvelopeIndex> kaps = ch.kaps;
            std::vector<std::vector<lrt_setup::cplx>>& shifts = out.shifts[out.slot(a, s)];
            // The shifts of all envelopes are needed before the envelope changes, because
            // LRT_SETBES gets them through kaps.
            for (int k = 0; k < nk; ++k) {
                lrt_setup::ShiftRequest r;
                r.enu = ch.kaps[at(k)].enu;
                r.sphere = &sphere;
                r.dv = delv0;
                r.lmaxt = ch.lmaxt;
                r.lmaxb = ch.lmaxb;
                r.delrad = in.delrad;
                // Panel, sort and spin are passed counted from 1, while the loops here count from
                // 0.
                r.panel = ipan + 1;
                r.atom_in_panel = setup.sortpan(t, ipan) != 0;
                for (int l = 0; l <= ch.lmaxt; ++l) r.tail.push_back(ch.in_basis[at(k)][at(l)]);
                r.sort = t + 1;
                r.spin = s + 1;
                shifts.push_back(lrt_setup::LRT_SETHAN(r));
                // Each list is brought to lmaxt + 1 entries, new ones being zero, so that later
                // steps can index it by l.
                shifts.back().resize(at(ch.lmaxt + 1));
                kaps[at(k)].drae1 = shifts.back();
            }
            // The reference points into the result, so the changes stay available for the
            // spin-flip pairing after this atom is done.
            lrt_setup::EnvelopeChanges& changes = out.changes[out.slot(a, s)];
            changes = lrt_setup::LRT_SETBES(kaps, sphere, delv0, in.delrad, ch.lmaxt, ch.overlaps, t + 1, s + 1);
            const lrt_setup::SameSpinChanges spd =
                lrt_setup::LRT_SETSPD(ch.coefficients, changes, ch.overlaps, ch.elements, ch.energies(), shifts,
                                      ch.in_basis, ch.tailfac, ch.lmaxb, ch.lmaxt);

            // The first-order head and tail functions and the one-centre blocks.
            std::vector<lrt_setup::ChannelFunctions> f;
            // The unscaled functions go on to the one-centre integrals, which are given the tail
            // factors separately. The scaled copy is only for out.functions; using it in both
            // places would count the factors twice.
            for (int k = 0; k < nk; ++k) {
                f.push_back(lrt_setup::channel_functions(ch.kaps[at(k)].enu, shifts[at(k)], ch.coefficients[at(k)],
                                                         changes, k, sphere, delv0, in.delrad, ch.lmaxt));
                out.functions[at(k + nk * (a + natom * s))] = augmentation_functions(f.back(), ch.tailfac);
            }
            lrt_setup::SpherePotentials p;
            p.lmaxv = first_order_lmaxv(in.lmaxv[at(t)], ch.lmaxt, dv.nlmc());
            const int nlmv = (p.lmaxv + 1) * (p.lmaxv + 1);
            const potpar::AtomPotential& v0 = pot.atoms[at(a)];
            p.vlm.resize(at(nlmv));
            p.dvlm.resize(at(nlmv));
            // The first-order potential is set for every harmonic. The ground-state entry stays
            // empty where the atom's potential lacks the harmonic or the spin.
            for (int lm = 0; lm < nlmv; ++lm) {
                p.dvlm[at(lm)] = radial(lm);
                const int e = v0.harmonic(lm);
                if (e < 0 || s >= v0.nspin) continue;
                if (v0.nrad < n)
                    refuse("The potential of atom " + std::to_string(a + 1) + " holds fewer radial points than its sphere.");
                const lrt_setup::cplx* x = v0.points(e, s, 0);
                p.vlm[at(lm)].assign(x, x + n + 1);
            }
            p.rv = ch.sphere.rv;
            // The spherical change already taken up by the radial functions is handed over too;
            // the spin-flip blocks have no such part and leave this member unset.
            p.delv0 = delv0;
            // Bra and ket are the same functions here, with factor 1. The Hamiltonian changes from
            // LRT_SETSPD are passed only for delrad = 2.
            lrt_setup::OneCentreBlocks blocks =
                lrt_setup::LRT_RADMAT2(f, f, ch.in_basis, ch.tailfac, ch.lmaxt, ch.sphere.mesh, p, in.delrad, true, 1.0,
                                       in.delrad == 2 ? &spd.hamiltonian : nullptr);
            // The valence panel's records carry the correlated shells'
            // potential; their change is V times the overlaps' change plus
            // the first-order V times the overlaps.
            // With the projection on phi alone (locpro phis) the shells'
            // matrices pair the phi coefficients, whose change is the
            // coefficients' alone.
            out.projection_changes[out.slot(a, s)] =
                setup.locpro == 1 ? lrt_setup::phi_projection_changes(ch.coefficients, changes, ch.coefficients, changes,
                                                                      ch.in_basis, ch.tailfac, ch.lmaxb, ch.lmaxt)
                                  : spd.overlap;
            if (hub != nullptr && ipan == 0 && hub->atom_correlated(a)) {
                std::vector<lrt_setup::cplx> v, dvv;
                // Block 1 is the same-spin block. v and dvv stay in scope until LRT_RADSUM has
                // used the shells.
                const lrt_setup::CorrelatedShells sh = correlated_shells(*hub, in.response->dv, a, s, ch.lmaxb, v, dvv, 1);
                lrt_setup::LRT_RADSUM(blocks, out.projection_changes[out.slot(a, s)], ch.projections, sh, ch.in_basis,
                                      ch.lmaxb);
            }
            // Equal spin indices select the part of the spin-orbit term that keeps the spin. It is
            // added before the blocks are put into the records.
            add_spin_orbit(in, ipan, a, ch, f, f, s, s, blocks);
            out.overlap_changes[out.slot(a, s)] = spd.overlap;
            put_sphere_records(records, a + 1, s + 1, 1, blocks, spd.overlap);
            // f is moved away, so this has to remain the last use of it in the loop.
            kept[out.slot(a, s)] = std::move(f);
        }
        lrt_setup::LRT_DIRFILE(records, sizes, radial_file, s + 1, 1, 'W', true, in.lrttask);
    }
    // Runs after the spin loop has finished, as it reads both spins' kept functions and changes.
    // It reuses the same record arrays, which is possible because the last same-spin records have
    // been written.
    if (setup.norbs == 2) spin_flip_records(in, ipan, hub, out, kept, records, radial_file);
    return out;
}

}  // namespace bandmode
