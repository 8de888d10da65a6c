/*
 * Runs the self-consistency loop of the DMFT calculation and, if asked, a final density pass. An
 * iteration takes the state's self-energy through a lattice pass, finds the chemical potential,
 * forms the shell weights, impurity levels, local Green function and hybridisation, solves the
 * impurity model and evaluates the energy. The state's tables and the self-energy records are
 * shared by these steps: section 0 holds the self-energy, 1 the hybridisation and 2 the local
 * Green function. The mixer is called at three stages and reads or replaces the mixed part of the
 * state through gather and scatter. The "lda+rat" scheme follows the same path with one lattice
 * index and pole orbitals.
 */
#include "dmft_pass/ftb_dmft_run.h"

#include "dmft_pass/hybridisation_step.h"
#include "dmft_pass/local_green.h"
#include "dmftmesh/frequency_mesh.h"
#include "engine/run_stop.h"
#include "harmonics/lblock.h"
#include "impurity_model/impurity_driver.h"
#include "lrt_chi/record_stream.h"
#include "projection_walk.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <ostream>
#include <string>
#include <system_error>

namespace devuzu6 {

using detail::at;

namespace {

// The atom's slice of a set of `shape` and back.
impurity::AtomSlice slice_of(const numkernels::LocalMatrixShape& shape, std::span<const cplx> set, int atom, int nlm) {
    // The slice owns copies of the first nlm elements, so later changes of the set do not reach
    // it; store_slice carries results back.
    impurity::AtomSlice x(nlm);
    for (int p = 1; p <= shape.norbs; ++p)
        for (int s = 1; s <= shape.nspin; ++s)
            for (int e = 0; e < nlm; ++e) x(e, s, p) = set[shape.index(e, atom, s, p)];
    return x;
}
void store_slice(const numkernels::LocalMatrixShape& shape, std::span<cplx> set, int atom, const impurity::AtomSlice& x) {
    // Just the slice's own nlm elements of this atom are written; the rest of the set keeps its
    // values.
    for (int p = 1; p <= shape.norbs; ++p)
        for (int s = 1; s <= shape.nspin; ++s)
            for (int e = 0; e < x.nlm(); ++e) set[shape.index(e, atom, s, p)] = x(e, s, p);
}

// One element of the correlated blocks: the atom, its l-blocked element,
// spin and part.
struct BlockElement {
    int atom, e, spin, part;
};
// The order made here is the layout of the mixing vector. Elements of one atom are adjacent, which
// lets gather and scatter load a record once per atom and index. An l = 2 shell with two spins and
// one part gives 25 * 2 = 50 entries.
std::vector<BlockElement> correlated_elements(const PassSettings& s) {
    std::vector<BlockElement> out;
    for (int a = 1; a <= s.natom; ++a) {
        if (!detail::correlated_atom(s, a)) continue;
        for (int l = 0; l <= detail::lmaxb_of(s, a); ++l) {
            if (!s.correlated_shell(l, a)) continue;
            for (int p = 1; p <= s.norbs; ++p)
                for (int sp = 1; sp <= s.nspin; ++sp)
                    for (int m2 = -l; m2 <= l; ++m2)
                        for (int m1 = -l; m1 <= l; ++m1) out.push_back({a, harmonics::lblock_index(l, m1, m2), sp, p});
        }
    }
    return out;
}

// VUR_SIGSYM on the records of indices 0..nmsb: section 1 (hybridisation)
// or 0 (self-energy) of every correlated atom symmetrised over the group.
void symmetrise_records(const FtbDmftInput& in, SigmaRecords& records, int section) {
    const PassSettings& s = *in.pass.settings;
    const numkernels::LocalMatrixShape& shape = *in.shape;
    std::vector<cplx> set(shape.size());
    for (int ie = 0; ie <= in.pass.nmsb; ++ie) {
        // Cleared for each index, so that nothing of the previous frequency is mixed in and atoms
        // without correlated shells enter the group operation as zero.
        std::fill(set.begin(), set.end(), cplx{});
        for (int a = 1; a <= s.natom; ++a)
            if (detail::correlated_atom(s, a)) store_slice(shape, set, a, records.get(ie, a, section));
        in.symmetrise(set, 1.0);
        // Written back in a second loop, since the symmetrised values exist only after the atoms
        // of this index were gathered and treated together.
        for (int a = 1; a <= s.natom; ++a)
            if (detail::correlated_atom(s, a)) records.put(ie, a, section, slice_of(shape, set, a, records.slice_length(a)));
    }
}

// What a lattice pass of the iteration needs from the state: the double
// counting and static self-energy per atom, the records with the shells'
// splitting, and for "lda+rat" the poles' orbitals at the state's chemical
// potential.  The pass input refers to the members: not to be copied.
struct LatticeSetup {
    // Copies the pass input, then redirects its callbacks to slices owned by this object. The
    // object must therefore outlive the passes that use it, and a change of the state's tables
    // after construction is not seen through those slices.
    LatticeSetup(const FtbDmftInput& in, const FtbDmftState& state) : pass(in.pass) {
        const PassSettings& s = *in.pass.settings;
        const numkernels::LocalMatrixShape& shape = *in.shape;
        const SigmaRecords& records = *state.records;
        // Runs over every atom, correlated or not, because the slices are looked up by atom - 1;
        // leaving one out would shift the later ones.
        for (int a = 1; a <= s.natom; ++a) {
            vdc.push_back(slice_of(shape, state.vdbc, a, records.slice_length(a)));
            sinf.push_back(slice_of(shape, state.sinf, a, records.slice_length(a)));
        }
        pass.vdc = [this](int a) -> const impurity::AtomSlice& { return vdc[at(a - 1)]; };
        sigma.records = &records;
        // Has to follow the loop above, which fills sinf.
        sigma.static_sigma = sinf;
        sigma.splits = state.splits;
        if (s.scheme != 4) return;
        // The order p3, p4, p2, p1 is that of level, scale, left and right in the poles member,
        // and pick(0) to pick(3) rely on it.
        const std::array<const std::vector<std::vector<cplx>>*, 4> sets{&state.p3, &state.p4, &state.p2, &state.p1};
        for (std::size_t w = 0; w < 4; ++w)
            for (const std::vector<cplx>& p : *sets[w])
                for (int a = 1; a <= s.natom; ++a) poles[w].push_back(slice_of(shape, p, a, records.slice_length(a)));
        // The slices lie with the pole as outer and the atom as inner index. With 3 atoms, pole 2
        // of atom 1 is at 1 * 3 + 0 = 3. The at() lookup throws if a pole or atom is out of range.
        const int natom = s.natom;
        auto pick = [this, natom](std::size_t w) {
            return [this, natom, w](int pole, int a) -> const impurity::AtomSlice& {
                return poles[w].at(at(pole - 1) * at(natom) + at(a - 1));
            };
        };
        rational = RationalSigma{pick(0), pick(1), pick(2), pick(3)};
        const PassSettings* settings = &s;
        const PassLayout* layout = in.pass.layout;
        const double ef = state.efermi;
        // A caller's own block routine takes precedence; otherwise FTB_RATBLK is used. Both get
        // the chemical potential as it was when the setup was built, because ef is captured by
        // value.
        if (in.pass.rational_blocks)
            pass.pole_blocks = [this, ef](int k, bool own_list, KPointMatrices& km) {
                pass.rational_blocks(k, own_list, rational, ef, km);
            };
        else
            pass.pole_blocks = [this, settings, layout, ef](int, bool, KPointMatrices& km) {
                FTB_RATBLK(*settings, *layout, rational, ef, km);
            };
    }
    // The callbacks hold the address of this object, so a copy would go on reading the slices of
    // the original.
    LatticeSetup(const LatticeSetup&) = delete;
    LatticeSetup& operator=(const LatticeSetup&) = delete;

    std::vector<impurity::AtomSlice> vdc, sinf;
    std::array<std::vector<impurity::AtomSlice>, 4> poles;  // level, scale, left, right
    RationalSigma rational;
    FtbPassInput pass;
    MatsubaraSigma sigma;
    WorkingSigma work;
};

}  // namespace

// Finds a cutoff energy for each correlated (l, sort) and turns it into band weights in wshl. The
// search calls back for the electron count at trial energies, and those trials use wshl and
// weights.wocc0 as working storage. On return wshl holds the final cutoff weights, but wocc0 still
// belongs to a trial, so the k-sum has to be formed again before weights is used for anything
// else.
void VUR_SHLCUT(const ProjectionSums& sums, const GreenKSumInput& ksum, const LatticePoles& poles,
                GreenWeights& weights, double mu, double temp, ShellWeights& wshl) {
    const PassSettings& s = *sums.settings;
    const int order = poles.order(), nkp = poles.nkp;
    // Start values far outside the band energies, so that the first band replaces both limits.
    double emin = 1e15, emax = -1e15;
    for (int k = 1; k <= nkp; ++k)
        for (int n = 1; n <= order; ++n) {
            emin = std::min(emin, poles.ebndg(n, k).real());
            emax = std::max(emax, poles.ebndg(n, k).real());
        }
    // The shells of the search, one per (l, sort) with correlated atoms.
    std::vector<CutoffShell> shells;
    // Atoms of one sort share a shell, and -1 says the pair is not listed yet. Two atoms of a sort
    // with a correlated d shell give one entry with atoms = 2.
    auto shell_of = [&](int l, int sort) -> int {
        for (std::size_t i = 0; i < shells.size(); ++i)
            if (shells[i].l == l && shells[i].sort == sort) return static_cast<int>(i);
        return -1;
    };
    for (int a = 1; a <= s.natom; ++a) {
        if (!detail::correlated_atom(s, a)) continue;
        for (int l = 0; l <= detail::lmaxb_of(s, a); ++l) {
            if (!s.correlated_shell(l, a)) continue;
            const int i = shell_of(l, detail::sort_of(s, a));
            if (i < 0)
                shells.push_back({l, detail::sort_of(s, a), 1});
            else
                ++shells[at(i)].atoms;
        }
    }
    // Without correlated shells there is nothing to search, and wshl is left as it came.
    if (shells.empty()) return;
    // A copy of the sums whose weight callback reads wshl by reference, so the walk sees the trial
    // weights written just before it.
    ProjectionSums walk = sums;
    walk.shell_weight = [&wshl](int n, int k, int l, int atom) { return wshl(n, k, l, atom); };
    const ShellElectrons electrons = [&](const std::vector<double>& energy, const std::vector<char>& active,
                                         std::vector<double>& q) {
        // The weights of every active shell are set at its own trial energy before the single walk
        // below, which then adds up the electrons of these shells together. An inactive shell
        // reports zero.
        for (std::size_t i = 0; i < shells.size(); ++i) {
            q[i] = 0.0;
            if (!active[i]) continue;
            reference_occupations(ksum, poles, weights, energy[i]);
            for (int a = 1; a <= s.natom; ++a) {
                if (!detail::correlated_atom(s, a) || detail::sort_of(s, a) != shells[i].sort) continue;
                // The k-point weight is divided out here because the walk multiplies by it again.
                // With wocc0 = 0.02 and a weight of 0.01, wshl holds 2 and the product is 0.02
                // once more.
                for (int k = 1; k <= nkp; ++k)
                    for (int n = 1; n <= order; ++n) wshl(n, k, shells[i].l, a) = weights.wocc0(n, k) / sums.wkpt[at(k - 1)];
            }
        }
        numkernels::LocalMatrixShape none;  // element places are not needed
        detail::walk_shell_elements("VUR_SHLCUT", walk, none, sums.static_slot,
                                    [&](const detail::ShellElements& b, const detail::BandRows& u, auto&& element) {
                                        const int i = shell_of(b.l, b.sort);
                                        if (!active[at(i)]) return;
                                        const double g = sums.wkpt[at(b.k - 1)] * b.pair.phi * wshl(b.n, b.k, b.l, b.atom);
                                        // Only diagonal elements m = m' enter, as the electron
                                        // count is a trace over the shell.
                                        for (int m = -b.l; m <= b.l; ++m) {
                                            const detail::ElementAt p = element(m, m);
                                            q[at(i)] += (g * u.u2[p.p2] * u.u1[p.p1]).real();
                                        }
                                    });
    };
    const CutoffSearch found = search_shell_cutoffs(shells, emin, emax, temp, electrons);
    for (int a = 1; a <= s.natom; ++a) {
        if (!detail::correlated_atom(s, a)) continue;
        for (int l = 0; l <= detail::lmaxb_of(s, a); ++l) {
            if (!s.correlated_shell(l, a)) continue;
            const int i = shell_of(l, detail::sort_of(s, a));
            // The cutoff is formed once per shell, then each band gets its weight from the
            // distance of its real energy to it. These values replace the trial weights left by
            // the search.
            const double cut = shell_cutoff_energy(found.energy[at(i)], mu, emax, temp);
            for (int k = 1; k <= nkp; ++k)
                for (int n = 1; n <= order; ++n) wshl(n, k, l, a) = shell_cutoff_weight(poles.ebndg(n, k).real(), cut);
        }
    }
}

FtbDmftResult ftb_dmft_iterations(const FtbDmftInput& in, FtbDmftState& state, PoleTables& tables,
                                  GreenWeights& weights) {
    const PassSettings& s = *in.pass.settings;
    const PassLayout& layout = *in.pass.layout;
    const numkernels::LocalMatrixShape& shape = *in.shape;
    const int nmsb = in.pass.nmsb;
    // Checked before any work starts, because the loop dereferences these pointers without asking
    // again.
    if (state.records == nullptr || in.mixer == nullptr || in.impurity == nullptr || in.shells == nullptr)
        engine::stop_in("FTB_DMFRUN1", {"The DMFT iteration lacks its self-energy records, mixer or impurity model."});
    SigmaRecords& records = *state.records;
    const std::vector<BlockElement> elements = correlated_elements(s);
    auto nlm = [&](int a) { return records.slice_length(a); };

    // The mixing vector: the mixed quantity of every Matsubara index, the
    // five statics of every element and the chemical potential.
    const int mixed_section = in.mixfun == 1 ? 1 : 0;
    // Flattens the mixed state. With 50 elements and nmsb = 99 there are 100 * 50 = 5000 energy
    // entries and 5 * 50 = 250 statics. The nesting of the loops and the order of the five tables
    // must match scatter exactly, or values would return to the wrong place.
    const auto gather = [&] {
        MixingVector v;
        v.nenergy = nmsb + 1;
        for (int ie = 0; ie <= nmsb; ++ie) {
            int atom = 0;
            impurity::AtomSlice x;
            for (const BlockElement& el : elements) {
                if (el.atom != atom) x = records.get(ie, atom = el.atom, mixed_section);
                v.energy.push_back(x(el.e, el.spin, el.part));
            }
        }
        for (const BlockElement& el : elements) {
            const std::size_t i = shape.index(el.e, el.atom, el.spin, el.part);
            for (const std::vector<cplx>* t : {&state.dhub, &state.vdbc, &state.sinf, &state.eimp, &state.oinv})
                v.statics.push_back((*t)[i]);
        }
        v.efermi = state.efermi;
        return v;
    };
    // Inverse of gather. Each record is read before it is changed, so elements outside the
    // correlated shells survive the write.
    const auto scatter = [&](const MixingVector& v) {
        std::size_t j = 0;
        for (int ie = 0; ie <= nmsb; ++ie) {
            int atom = 0;
            impurity::AtomSlice x;
            for (const BlockElement& el : elements) {
                if (el.atom != atom) {
                    if (atom != 0) records.put(ie, atom, mixed_section, x);
                    x = records.get(ie, atom = el.atom, mixed_section);
                }
                x(el.e, el.spin, el.part) = v.energy[j++];
            }
            // The loop writes a record when the next atom begins, so the last atom's is still
            // pending here. Atom 0 means no correlated element was met.
            if (atom != 0) records.put(ie, atom, mixed_section, x);
        }
        j = 0;
        for (const BlockElement& el : elements) {
            const std::size_t i = shape.index(el.e, el.atom, el.spin, el.part);
            for (std::vector<cplx>* t : {&state.dhub, &state.vdbc, &state.sinf, &state.eimp, &state.oinv})
                (*t)[i] = v.statics[j++];
        }
        state.efermi = v.efermi;
    };

    // "lda+rat": one k-point pass at index 0 with the poles' orbitals, no
    // symmetrisation of the records and no exit after the first mixing.
    const bool rational = s.scheme == 4;
    // The lattice pass of an iteration: under "lda+rat" the one index 0,
    // whose eigenvalues stand for every index.
    // `each` sees the poles of every G-mesh point of the "lda+rat" pass.
    const auto lattice_pass = [&](LatticeSetup& lattice, ProjectionRecords& slot53,
                                  const std::function<void(int k, const PencilPoles&)>& each = {}) {
        if (rational) {
            // Prepares the self-energy of index nmsb + 1, while the k-point step that follows runs
            // at index 0 alone.
            VUR_SIGMATS(s, lattice.sigma, nmsb + 1, nmsb, lattice.work);
            ftb_kpoint_steps(lattice.pass, lattice.work.sigma, 0, tables, slot53, each);
        } else {
            ftb_lattice_pass(lattice.pass, lattice.sigma, lattice.work, tables, slot53);
        }
    };
    FtbDmftResult result;
    // Carried over between the mixer's stages and between iterations: a negative return leaves the
    // earlier answer in force, and 1 means converged.
    int iconv = 0;
    // Keeps an early end after writing files apart from running out of iterations, so that
    // limit_reached is not set for it.
    bool files_only_end = false;
    // Of the k-sum weights only the final pass of the LMTO Matsubara
    // scheme reads the derivatives (its Fermi-level sums), and it reads
    // those of the last iteration's sum at the chemical potential: the
    // iterations sum without them, but for the last one the loop can see
    // coming, and a loop that ends on convergence earlier forms them for
    // the final pass from the same poles at the same potential.
    const bool final_derivatives = in.final_density && in.final_poles && !rational;
    // The potential of the latest k-sum. It is kept separately because mixing may move
    // state.efermi after that sum was formed.
    double weights_mu = state.efermi;
    ShellWeights wshl(layout.order(), s.nkp, layout.lmx(), s.natom);
    for (int iter = 1; iter <= in.ndit; ++iter) {
        result.iterations = iter;
        engine::output() << "\n DMFT ITERATION " << iter << "\n";
        // Stage 0 may rewrite the state through scatter, so it has to come before the lattice
        // setup, which copies the static tables.
        if (const int c = in.mixer->MIXSIG(iter, 0, gather, scatter); c >= 0) iconv = c;

        // The lattice pass with the double counting and static self-energy
        // the iteration starts from.
        LatticeSetup lattice(in, state);
        {
            // The block ends the life of these records before their file is removed further down.
            ProjectionRecords slot53(layout, in.slot53);
            if (rational && in.pass_files) {
                // The pass with the projections of every lattice state.
                lrt_chi::RecordWriter file;
                // An empty projections path means no file: the pass still runs, but its callback
                // returns at once.
                const bool project = !in.projections.empty();
                lattice_pass(lattice, slot53, [&](int k, const PencilPoles& poles) {
                    if (!project) return;
                    GrfProjections proj;
                    if (in.point_weights)
                        in.point_weights(k, poles, proj);
                    else
                        VUR_GRFOUT(layout, s, poles.l, poles.x, proj, nullptr, in.pass.check_abort);
                    for (const std::vector<cplx>& r : proj.records) file.record(std::span<const cplx>(r));
                });
                if (project) file.save(in.projections);
                // Called before the new chemical potential is searched, so the files carry the one
                // this iteration started from.
                in.pass_files(tables.lattice, weights, state.efermi);
                if (in.files_only) {
                    files_only_end = true;
                    break;
                }
            } else {
                lattice_pass(lattice, slot53);
            }
            MatsubaraSigma& sigma = lattice.sigma;
            const std::vector<impurity::AtomSlice>& sinf = lattice.sinf;
            // Kept in the state, from which the next iteration's setup and the final pass take the
            // splitting.
            state.splits = sigma.splits;
            double mu = state.efermi;
            // With kfermi 2 the potential stays as it is. Value 1 under "lda+rat" searches with
            // the zbands count, and the remaining cases with the valence count.
            if (rational && in.kfermi == 1)
                mu = EFERMI_SEARCH(in.ksum, tables.lattice, weights, mu, in.zbands, 0, 1);
            else if (in.kfermi != 2)
                mu = EFERMI_SEARCH(in.ksum, tables.lattice, weights, mu, in.valence, 0, 0);
            state.efermi = mu;

            ProjectionSums sums;
            sums.settings = &s;
            sums.layout = &layout;
            sums.method = in.pass.method;
            sums.overlap = in.pass.overlap;
            // The index whose projections serve the static sums: the single index 0 of "lda+rat",
            // or else the one past the last Matsubara point.
            sums.static_slot = rational ? 0 : nmsb + 1;
            sums.wkpt = in.wkpt;
            sums.band_energy = [&tables](int n, int k) { return tables.lattice.ebndg(n, k); };
            // Reads wshl at call time, so the same sums object can be handed over now, before
            // VUR_SHLCUT has filled the weights that the level sums need.
            sums.shell_weight = [&wshl](int n, int k, int l, int a) { return wshl(n, k, l, a); };
            sums.record = [&slot53](int i, int sp, int v, int k, int ie) { return slot53.get(i, sp, v, k, ie); };
            sums.symmetrise = in.symmetrise;
            sums.check_abort = in.pass.check_abort;
            VUR_SHLCUT(sums, in.ksum, tables.lattice, weights, mu, in.temp, wshl);
            // The order is fixed: the levels and overlaps use the cutoff weights found above, and
            // VUR_IMPLEV then takes the levels formed here.
            VUR_GRFLEV(sums, shape, state.eimp, state.oinv);
            state.zlev.resize(shape.size());
            state.zlevc.resize(shape.size());
            VUR_IMPLEV(s, shape, state.eimp, state.zlev, state.zlevc, in.pass.check_abort);
            // The k-sum's weights at the chemical potential found.
            double tos = 0.0, dos = 0.0;
            // Derivatives are asked for in advance only in iteration ndit, the one end that can be
            // foreseen.
            const int derivatives = final_derivatives && iter == in.ndit ? 1 : 0;
            // Has to follow VUR_SHLCUT, whose trial energies went through the same weights object.
            VUR_TTRINT(in.ksum, tables.lattice, weights, mu, 0, cplx(0.0), tos, dos, 1, derivatives, 0);
            weights_mu = mu;

            LocalGreenInput lg;
            lg.sums = &sums;
            lg.weights = &weights;
            lg.mesh = in.ksum.mesh;
            lg.temp = in.temp;
            lg.nmsb = nmsb;
            lg.print_dhub = in.print_dhub;
            std::vector<cplx> green(shape.size());
            // For each index the local Green function is formed, cut into atoms and used with the
            // self-energy, levels and overlap to get the hybridisation. The frequency argument is
            // purely imaginary, and mu is passed beside it.
            for (int ie = 0; ie <= nmsb; ++ie) {
                VUR_SIGUPD(lg, shape, ie, green, state.dhub);
                const cplx z(0.0, in.ksum.mesh->wmsb[at(ie)]);
                for (int a = 1; a <= s.natom; ++a) {
                    if (!detail::correlated_atom(s, a)) continue;
                    const impurity::AtomSlice g = slice_of(shape, green, a, nlm(a));
                    const impurity::AtomSlice sg = records.get(ie, a, 0), oi = slice_of(shape, state.oinv, a, nlm(a)),
                                              ei = slice_of(shape, state.eimp, a, nlm(a));
                    // Starts from the stored record, since only correlated shells are handed to
                    // shell_hybridisation; the other elements go back as they were.
                    impurity::AtomSlice delta = records.get(ie, a, 1);
                    for (int l = 0; l <= detail::lmaxb_of(s, a); ++l)
                        if (s.correlated_shell(l, a))
                            shell_hybridisation(l, s.nspin, s.norbs, z, mu, {g, sg, sinf[at(a - 1)], oi, ei}, delta);
                    records.put(ie, a, 1, delta);
                    records.put(ie, a, 2, g);
                }
            }
            // Index nmsb + 1 has no record to fill, and green is not read after this call.
            VUR_SIGUPD(lg, shape, nmsb + 1, green, state.dhub);
        }
        std::error_code gone;
        // The error code overload keeps a file that is already gone or cannot be removed from
        // ending the run with an exception.
        std::filesystem::remove(in.slot53, gone);

        // Stage 1 comes once the new hybridisation is in the records, so with mixfun 1 it is this
        // quantity that gets mixed. Symmetrisation follows, which means the impurity model sees
        // the mixed and symmetrised values.
        if (const int c = in.mixer->MIXSIG(iter, 1, gather, scatter); c >= 0) iconv = c;
        if (!rational) symmetrise_records(in, records, 1);
        // VUR_SIGREAD: the hybridisation of the last index is the
        // high-frequency one the impurity model takes.
        for (int a = 1; a <= s.natom; ++a)
            if (detail::correlated_atom(s, a)) store_slice(shape, state.dinf, a, records.get(nmsb, a, 1));
        // Leaves before the impurity model is solved again, so result.energy, if formed, is that
        // of the iteration before. Under "lda+rat" the loop goes on to the check at its end.
        if (iconv == 1 && !rational) {
            result.converged = true;
            break;
        }

        {
            // VUR_IMPMOD on the atoms' slices of the tables and the records
            // held in memory.
            SigmaWindow window(records, s, nmsb, in.memory);
            std::vector<ImpurityAtomTables> atoms(at(s.natom));
            const std::vector<std::pair<AtomSlice ImpurityAtomTables::*, std::vector<cplx>*>> sets{
                {&ImpurityAtomTables::dhub, &state.dhub}, {&ImpurityAtomTables::vdbc, &state.vdbc},
                {&ImpurityAtomTables::eimp, &state.eimp}, {&ImpurityAtomTables::eloc, &state.eloc},
                {&ImpurityAtomTables::oinv, &state.oinv}, {&ImpurityAtomTables::bmas, &state.bmas},
                {&ImpurityAtomTables::sinf, &state.sinf}, {&ImpurityAtomTables::sig0, &state.sig0},
                {&ImpurityAtomTables::dinf, &state.dinf}};
            const std::vector<std::pair<std::vector<AtomSlice> ImpurityAtomTables::*, std::vector<std::vector<cplx>>*>>
                poles{{&ImpurityAtomTables::p1, &state.p1}, {&ImpurityAtomTables::p2, &state.p2},
                      {&ImpurityAtomTables::p3, &state.p3}, {&ImpurityAtomTables::p4, &state.p4}};
            // Filled for every atom so that atom - 1 is a valid place, although only correlated
            // atoms are written back afterwards.
            for (int a = 1; a <= s.natom; ++a) {
                ImpurityAtomTables& t = atoms[at(a - 1)];
                for (const auto& [member, set] : sets) t.*member = slice_of(shape, *set, a, nlm(a));
                for (const auto& [member, set] : poles)
                    for (const std::vector<cplx>& p : *set) (t.*member).push_back(slice_of(shape, p, a, nlm(a)));
            }
            // Set before the copy in the next line, so that the copy handed to the solver carries
            // the new potential too.
            in.impurity->run.efermi = state.efermi;
            ImpurityModelInput im = *in.impurity;
            im.tables = [&atoms](int a) -> ImpurityAtomTables& { return atoms[at(a - 1)]; };
            im.record = [&window](int i, int a, int which) -> AtomSlice& { return window.slice(i, a, which); };
            // The "diagonal" shells are solved in the eigenbasis of this
            // iteration's levels.
            std::vector<ImpurityModelShell> shells = *in.shells;
            std::vector<AtomSlice> zlev, zlevc;
            for (int a = 1; a <= s.natom; ++a) {
                zlev.push_back(slice_of(shape, state.zlev, a, nlm(a)));
                zlevc.push_back(slice_of(shape, state.zlevc, a, nlm(a)));
            }
            // Addresses are taken only now that zlev and zlevc are complete, as a later push_back
            // could move the slices and leave the pointers dangling.
            for (ImpurityModelShell& sh : shells)
                if (sh.crdsys == kCrdDiagonal) {
                    sh.basis_first = &zlev[at(sh.atom - 1)];
                    sh.basis_second = &zlevc[at(sh.atom - 1)];
                }
            VUR_IMPMOD(im, shells);
            // Puts the window's slices back into the records, which the symmetrisation, the energy
            // and the mixer read next.
            window.store();
            for (int a = 1; a <= s.natom; ++a) {
                if (!detail::correlated_atom(s, a)) continue;
                const ImpurityAtomTables& t = atoms[at(a - 1)];
                for (const auto& [member, set] : sets) store_slice(shape, *set, a, t.*member);
                for (const auto& [member, set] : poles)
                    for (std::size_t p = 0; p < set->size(); ++p) store_slice(shape, (*set)[p], a, (t.*member)[p]);
            }
        }
        if (!rational) symmetrise_records(in, records, 0);

        if (in.energy != nullptr && in.kept != nullptr) {
            // A copy of the caller's input with this iteration's quantities filled in. It pairs
            // the new self-energy of section 0 with the Green function of section 2, which was
            // formed from the lattice pass before the impurity solution.
            DmftEnergyInput e = *in.energy;
            e.settings = &s;
            e.temp = in.temp;
            e.nmsb = nmsb;
            e.mesh = in.ksum.mesh;
            e.poles = &tables.lattice;
            e.bham = &tables.bham;
            e.weights = &weights;
            e.shape = &shape;
            e.dhub = state.dhub;
            e.vdbc = state.vdbc;
            e.sinf = state.sinf;
            e.record = [&records](int i, int a) {
                return std::array<impurity::AtomSlice, 2>{records.get(i, a, 0), records.get(i, a, 2)};
            };
            result.energy = VUR_ENERGY(e, *in.kept);
            result.energy_formed = true;
        }
        // Stage 2 follows the energy, so the energy is that of the unmixed impurity result. With
        // mixfun other than 1 the new self-energy is what gets mixed here.
        if (const int c = in.mixer->MIXSIG(iter, 2, gather, scatter); c >= 0) iconv = c;
        if (in.update_hub) in.update_hub(state);
        // The check that also ends "lda+rat" runs; update_hub has already seen the state when the
        // loop stops here.
        if (iconv == 1) {
            result.converged = true;
            break;
        }
    }
    result.limit_reached = in.ndit > 0 && !result.converged && !files_only_end;
    if (files_only_end) {
        // The break left the loop ahead of the usual removal, so the projection file is cleared
        // here.
        std::error_code gone;
        std::filesystem::remove(in.slot53, gone);
        result.efermi = state.efermi;
        return result;
    }
    if (in.final_density) {
        // The final pass at the last weights with the state the loop left.
        LatticeSetup lattice(in, state);
        if (result.iterations == 0) {
            // No iteration (ndit 0) left weights: those of the input's
            // self-energy at its chemical potential.
            {
                ProjectionRecords slot53(layout, in.slot53);
                lattice_pass(lattice, slot53);
            }
            double tos = 0.0, dos = 0.0;
            VUR_TTRINT(in.ksum, tables.lattice, weights, state.efermi, 0, cplx(0.0), tos, dos, 1, 1, 0);
        } else if (final_derivatives && !weights.derivatives) {
            // The last iteration's poles are still in the tables: its sum
            // again, with the derivatives (the weights come out the same).
            double tos = 0.0, dos = 0.0;
            // Uses weights_mu and not state.efermi, which the mixer may have moved since. If
            // convergence came at iteration 4 of 10, that sum was made without derivatives and is
            // repeated here. It has to run before the final pass, which is handed the same tables.
            VUR_TTRINT(in.ksum, tables.lattice, weights, weights_mu, 0, cplx(0.0), tos, dos, 1, 1, 0);
        }
        PairDensityPass pd;
        pd.weights = &weights;
        pd.mesh = in.ksum.mesh;
        pd.temp = in.temp;
        pd.scheme = rational ? 4 : 3;
        pd.nmsb = nmsb;
        {
            ProjectionRecords slot53(layout, in.slot53);
            // With a caller's callback the poles are passed on as they come and result.density
            // stays untouched; otherwise the density is formed here and returned in the result.
            if (in.final_poles)
                ftb_final_poles(lattice.pass, lattice.sigma, lattice.work, tables, slot53,
                                [&](int ie, int k, const PencilPoles& poles) { in.final_poles(ie, k, poles, pd); });
            else
                result.density = ftb_final_density(lattice.pass, lattice.sigma, lattice.work, tables, slot53, pd);
        }
        std::error_code gone;
        std::filesystem::remove(in.slot53, gone);
    }
    result.efermi = state.efermi;
    return result;
}

}  // namespace devuzu6

