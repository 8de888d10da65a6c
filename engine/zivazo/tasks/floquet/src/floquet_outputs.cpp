/*
 * Turns solved Floquet states into what the band routines read: quasi-energy tables, tetrahedron
 * integrals and l-blocked density matrices. The density matrices are built by two paths,
 * FLO_FTBFAT directly from oflo and FLO_LMTFAT from zone-0 amplitudes folded with static band
 * coefficients. Both fill the same record layout, which read_atom later reduces to weights per
 * atom. central_zone_amplitudes takes its vectors from omat, so the eigenproblem must have been
 * solved first. The FLO_WRI functions return at once when their task is off; otherwise they put
 * the quasi-energies in as the bands and call the band pass's writer.
 */
#include "floquet/floquet_outputs.h"

#include "engine/memory_book.h"
#include "engine/run_stop.h"
#include "kernels/fortran_format.h"
#include "tbmodel/ftb_run.h"

#include <algorithm>
#include <string_view>

namespace floquet {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// The megabytes of the l-blocked density matrices of every atom, spin
// pair, state and spin block (blocks up to the largest basis moment), which
// the fat-band routines book under the band pass's fat-band routine.
double density_matrix_megabytes(const FloquetState& st, const bands::WriterStructure& s, double copies) {
    int lmax = 0;
    for (int a = 1; a <= s.natom; ++a) lmax = std::max(lmax, s.lmaxb_of_atom(a));
    // Closed form of the sum of (2l+1)^2 over l = 0..lmax: lmax = 2 gives 3 * 5 * 7 / 3 = 35 = 1 +
    // 9 + 25. Every atom is counted at this largest size, whatever its own lmaxb.
    const double ldim = (lmax + 1) * (2 * lmax + 1) * (2 * lmax + 3) / 3.0;
    const double elements = ldim * s.natom * st.sz.norbs * st.sz.norbs * st.nflo() * st.sz.nspin;
    // One double-precision complex number takes 16 bytes; copies tells how many arrays of this
    // size the caller holds at once.
    return engine::MemoryBook::megabytes(16.0 * copies * elements);
}

constexpr std::string_view kFatPassRoutine = "BND_LMTFAT";

}  // namespace

// Zero-based column of state j of block s in the eigenvector matrix. Two spins with one component
// (nspin = 2, norbs = 1) make two separate blocks, whose vectors stand one block after the other:
// with nflo = 10, s = 2 and j = 3 give column 12. Otherwise there is a single block and the column
// is the state's row in the energy array.
int vector_column(const FloquetState& st, int s, int j) {
    const int nblocks = st.sz.nspin - st.sz.norbs + 1;
    return nblocks == 2 ? (s - 1) * st.nflo() + j - 1 : st.state_row(s, j);
}

// order() is the stride from one k-point to the next in flo_eband; nflo() counts the states of one
// spin index.
bands::BandTable quasi_energy_table(const FloquetState& st) {
    return {st.flo_eband, st.order(), st.nflo(), st.sz.nspin, st.sz.norbs, st.sz.nkpt};
}

// nfat_ is an argument of file_, and members are initialised in the order of their declaration, so
// nfat_ has to stay declared ahead of file_.
FloquetFatRecords::FloquetFatRecords(std::string path, const bands::WriterStructure& s, int nflo, int nk)
    : s_(s), nflo_(nflo), nfat_(bands::fat_block_count(s)),
      file_(std::move(path), nfat_, s.norbs, nflo, s.nspin, s.natom, nk) {}

// Reduces the density matrices of k-point k to one real weight per atom, state and spin, with the
// atom index running fastest. The record must hold natom * nflo * nspin values. buffer_ is scratch
// that each call overwrites.
void FloquetFatRecords::read_atom(int k, std::span<double> record) const {
    buffer_.resize(at(values()));
    file_.read_orbital(k, buffer_);
    std::fill(record.begin(), record.end(), 0.0);
    const int npair = s_.norbs * s_.norbs;
    // The pair index w stops at norbs, not at norbs squared: pairs 1 and 2 are the spin-diagonal
    // ones, while 3 and 4 mix the spins and add nothing to a weight.
    for (int s = 1; s <= s_.nspin; ++s)
        for (int j = 1; j <= nflo_; ++j)
            for (int w = 1; w <= s_.norbs; ++w)
                for (int a = 1; a <= s_.natom; ++a)
                    for (int l = 0; l <= s_.lmaxb_of_atom(a); ++l) {
                        const int off = bands::fat_block_offset(s_, a, l);
                        if (off < 0) continue;
                        const std::size_t base =
                            at(off) + at(nfat_) * (at(w - 1) + at(npair) * (at(j - 1) + at(nflo_) * at(s - 1)));
                        double sum = 0.0;
                        // The trace over m: in a block of side 2l+1 the diagonal lies 2l+2
                        // elements apart, so l = 1 reads the offsets 0, 4 and 8.
                        for (int m = 0; m <= 2 * l; ++m) sum += buffer_[base + at(m * (2 * l + 1) + m)].real();
                        record[at((a - 1) + s_.natom * ((j - 1) + nflo_ * (s - 1)))] += sum;
                    }
}

// Builds the density matrices conj(c1) * c2 of the tight-binding vectors at k-point k and writes
// them as one record. The abort poll comes before the early return, so a run can be stopped here
// even when no record is wanted.
void FLO_FTBFAT(const FloquetState& st, const tbmodel::FtbRun& tb, const bands::WriterStructure& s, int k, int mode,
                FloquetFatRecords* out) {
    tb.poll();
    if (out == nullptr || mode == 1) return;
    // The density matrices and their packed copy.
    const engine::MemoryCharge charge(tb.s.memory, density_matrix_megabytes(st, s, 2.0), kFatPassRoutine);
    const int nspin = st.sz.nspin, norbs = st.sz.norbs, nflo = st.nflo();
    const int nfat = bands::fat_block_count(s);
    const int npair = norbs * norbs;
    const int nf = st.order();
    std::vector<cplx> record(at(nfat) * at(npair) * at(nflo) * at(nspin), cplx{});
    const tbmodel::ModelBasis& b = tb.basis;
    // The central-zone amplitude of orbital (a, l, m) in spin sp of a vector.
    auto amplitude = [&](int col, int sp, int a, int l, int m) {
        // The model's index is zero-based and basis_index takes a one-based orbital, hence the +
        // 1.
        const int o = b.index(a, l, m, 1) + 1;
        return st.oflo[at(st.basis_index(sp, 0, o)) + at(nf) * at(col)];
    };
    for (int sb = 1; sb <= nspin; ++sb)
        for (int j = 1; j <= nflo; ++j) {
            const int col = vector_column(st, sb, j);
            for (int v = 1; v <= norbs; ++v)
                for (int t = 1; t <= nspin; ++t) {
                    // With one component per state a vector belongs to the spin of its own block,
                    // so the other spin is passed over.
                    if (norbs == 1 && t != sb) continue;
                    // v = 1 pairs a spin with itself and v = 2 with the opposite one: t = 1, v = 2
                    // gives s1 = 1, s2 = 2 and the pair index w = 3.
                    const int s1 = t, s2 = v == 1 ? t : nspin + 1 - t;
                    const int w = norbs == 1 ? 1 : t + 2 * (v - 1);
                    for (int a = 1; a <= s.natom; ++a)
                        for (int l = 0; l <= std::min(s.lmaxb_of_atom(a), bands::kFatLmax); ++l) {
                            const int off = bands::fat_block_offset(s, a, l);
                            // Shells outside the model's basis keep zero blocks.
                            if (off < 0 || l > b.lmax[at(a - 1)] || !b.in_basis(l, a)) continue;
                            const std::size_t base =
                                at(off) + at(nfat) * (at(w - 1) + at(npair) * (at(j - 1) + at(nflo) * at(sb - 1)));
                            // m1 runs fastest within a block, the order that FLO_LMTFAT also
                            // writes. The conjugate belongs to the first index.
                            for (int m2 = -l; m2 <= l; ++m2)
                                for (int m1 = -l; m1 <= l; ++m1)
                                    record[base + at((m1 + l) + (2 * l + 1) * (m2 + l))] =
                                        std::conj(amplitude(col, s1, a, l, m1)) * amplitude(col, s2, a, l, m2);
                        }
                }
        }
    out->write(k, record);
}

// Copies the zone-0 part of the eigenvectors out of omat into a compact array of numbnd * nspin
// rows. Before the solve omat holds the overlap matrix, so an earlier call would return pieces of
// that instead.
std::vector<cplx> central_zone_amplitudes(const FloquetState& st) {
    const int nspin = st.sz.nspin, w = st.window.numbnd, ws = w * nspin, n = st.order();
    std::vector<cplx> z(at(ws) * at(n));
    for (int s = 1; s <= nspin; ++s)
        for (int j = 1; j <= st.nflo(); ++j) {
            // Read by vector column but stored by state row, so that FLO_LMTFAT can address a
            // state without knowing how the solver arranged its blocks.
            const int col = vector_column(st, s, j), state = st.state_row(s, j);
            for (int sp = 1; sp <= nspin; ++sp)
                for (int o = 1; o <= w; ++o)
                    z[at((sp - 1) * w + o - 1) + at(ws) * at(state)] = st.omat[at(st.basis_index(sp, 0, o)) + at(n) * at(col)];
        }
    return z;
}

StaticCoefficients::StaticCoefficients(const bands::PanelBasis& basis, int nspin, int norbs, int nband)
    : nspin_(nspin), norbs_(norbs), nkap_(basis.nkapp) {
    for (std::size_t t = 0; t < 2; ++t) {
        atom_offset_[t].assign(at(basis.natom), 0);
        for (int a = 1; a <= basis.natom; ++a) {
            // The second layout reaches one moment beyond lmaxt, the first ends at lmaxb.
            const int lmax = t == 0 ? basis.lmaxb_of(a) : basis.lmaxt_of(a) + 1;
            // The offset is the running total before this atom is added: lmaxb = 2 and 1 for two
            // atoms give the offsets 0 and 9 and a total of 13. A negative lmax adds no entries.
            atom_offset_[t][at(a - 1)] = per_kap_[t];
            if (lmax >= 0) per_kap_[t] += at((lmax + 1) * (lmax + 1));
        }
    }
    const std::size_t sets = at(nband) * at(nspin) * at(norbs) * at(nkap_);
    block_ = sets * per_kap_[0];
    tail_block_ = sets * per_kap_[1];
}

// Position of a coefficient in the static record; block counts from zero, the other arguments from
// one. lm runs fastest, then atom, kap, component, spin and band. Block 2 has the second layout
// and starts after two blocks of the first one's size. With norbs = 1 the component c is ignored,
// as a single one is stored.
std::size_t StaticCoefficients::index(int block, int lm, int a, int kap, int c, int b, int s) const {
    const std::size_t t = block == 2 ? 1 : 0;
    const int jo = norbs_ == 1 ? 1 : c;
    const std::size_t set = at(kap - 1) + at(nkap_) * (at(jo - 1) + at(norbs_) * (at(s - 1) + at(nspin_) * at(b - 1)));
    return at(block) * block_ + set * per_kap_[t] + atom_offset_[t][at(a - 1)] + at(lm - 1);
}

// For each Floquet state the head and tail coefficients of the static bands are summed with the
// zone-0 amplitudes into Q and T. Products of these sums, weighted with the kappa overlaps, then
// give the density matrices. zone0 must have the layout of central_zone_amplitudes and record that
// of StaticCoefficients.
void FLO_LMTFAT(const FloquetState& st, std::span<const cplx> zone0, std::span<const cplx> record,
                const LmtoFatInputs& in, int k, FloquetFatRecords* out) {
    if (out == nullptr) return;
    const bands::PanelBasis& basis = *in.basis;
    const bands::WriterStructure& s = *in.structure;
    // The density matrices alone, as the band pass books them.
    const engine::MemoryCharge charge(in.memory, density_matrix_megabytes(st, s, 1.0), kFatPassRoutine);
    const StaticCoefficients& c = *in.layout;
    const int nspin = st.sz.nspin, norbs = st.sz.norbs, nflo = st.nflo(), w = st.window.numbnd, ws = w * nspin;
    const int nkap = basis.nkapp, nfat = bands::fat_block_count(s), npair = norbs * norbs;
    std::vector<cplx> record_out(at(nfat) * at(npair) * at(nflo) * at(nspin), cplx{});
    // Heads and tails of one state, (lm, atom, kap, component) as the
    // fat-band blocks read them.
    const int nlm = (bands::kFatLmax + 1) * (bands::kFatLmax + 1);
    const auto slot = [&](int lm, int a, int kap, int comp) {
        return at(lm - 1) + at(nlm) * (at(a - 1) + at(s.natom) * (at(kap - 1) + at(nkap) * at(comp - 1)));
    };
    // The last factor 2 leaves room for both spin components; with norbs = 1 just the slot of the
    // state's own spin is filled.
    std::vector<cplx> Q(at(nlm) * at(s.natom) * at(nkap) * 2), T(Q.size());
    for (int sb = 1; sb <= nspin; ++sb)
        for (int j = 1; j <= nflo; ++j) {
            const int state = st.state_row(sb, j);
            // Q and T accumulate over bands and spins, so without this reset a state would carry
            // the sums of the one before.
            std::fill(Q.begin(), Q.end(), cplx{});
            std::fill(T.begin(), T.end(), cplx{});
            for (int sp = 1; sp <= nspin; ++sp) {
                if (norbs == 1 && sp != sb) continue;
                for (int o = 1; o <= w; ++o) {
                    const cplx z = zone0[at((sp - 1) * w + o - 1) + at(ws) * at(state)];
                    if (z == cplx{}) continue;
                    // o counts within the window, whereas the static record counts bands of the
                    // whole panel: bndlow = 5 and o = 1 mean band 5.
                    const int band = st.window.bndlow + o - 1;
                    for (int comp = 1; comp <= norbs; ++comp) {
                        // With two components per state each static state feeds both of them; with
                        // one, the component is the spin itself.
                        const int sigma = norbs == 1 ? sp : comp;
                        for (int kap = 1; kap <= nkap; ++kap)
                            for (int a = 1; a <= s.natom; ++a)
                                for (int l = 0; l <= std::min(s.lmaxb_of_atom(a), bands::kFatLmax); ++l)
                                    for (int m = -l; m <= l; ++m) {
                                        // One-based moment index: l = 2 takes lm = 5 to 9.
                                        const int lm = l * (l + 1) + m + 1;
                                        Q[slot(lm, a, kap, sigma)] += z * c.head(record, lm, a, kap, sigma, band, sp);
                                        T[slot(lm, a, kap, sigma)] += z * c.tail(record, lm, a, kap, sigma, band, sp);
                                    }
                    }
                }
            }
            for (int v = 1; v <= norbs; ++v)
                for (int t = 1; t <= nspin; ++t) {
                    if (norbs == 1 && t != sb) continue;
                    const int s1 = t, s2 = v == 1 ? t : nspin + 1 - t;
                    const int wp = norbs == 1 ? 1 : t + 2 * (v - 1);
                    for (int a = 1; a <= s.natom; ++a)
                        for (int l = 0; l <= std::min(s.lmaxb_of_atom(a), bands::kFatLmax); ++l) {
                            const int off = bands::fat_block_offset(s, a, l);
                            if (off < 0) continue;
                            const std::size_t base =
                                at(off) + at(nfat) * (at(wp - 1) + at(npair) * (at(j - 1) + at(nflo) * at(sb - 1)));
                            for (int k1 = 1; k1 <= nkap; ++k1)
                                for (int k2 = 1; k2 <= nkap; ++k2) {
                                    const bands::KappaOverlaps ov = bands::kappa_overlaps(*in.overlaps, basis, a, l, k1, k2, t, v);
                                    for (int m2 = -l; m2 <= l; ++m2)
                                        for (int m1 = -l; m1 <= l; ++m1) {
                                            const int lm1 = l * (l + 1) + m1 + 1, lm2 = l * (l + 1) + m2 + 1;
                                            // The sum over both kappas lands in one block, hence
                                            // += here where FLO_FTBFAT assigns.
                                            record_out[base + at((m1 + l) + (2 * l + 1) * (m2 + l))] +=
                                                ov.of(std::conj(T[slot(lm1, a, k1, s1)]), std::conj(Q[slot(lm1, a, k1, s1)]),
                                                      T[slot(lm2, a, k2, s2)], Q[slot(lm2, a, k2, s2)]);
                                        }
                                }
                        }
                }
        }
    out->write(k, record_out);
}

bands::BandWindow FLO_BAND_WINDOW(const FloquetState& st, double ef, double wlow, double whigh) {
    return bands::GET_BAND_WINDOW(quasi_energy_table(st), ef, wlow, whigh);
}

// The inputs are taken by value, so the changes made here stay out of the caller's copy. An empty
// energy window stops the run before the writer is called; otherwise the range found is handed on
// as the writer's own first and last band.
void FLO_WRIFAT(const FloquetState& st, bands::FatFileInputs in) {
    const bandmode::BandTaskSettings& t = *in.task;
    if (t.tasks.fat < 1) return;
    in.ebnd = quasi_energy_table(st);
    const bands::BandWindow w = FLO_BAND_WINDOW(st, in.efermi, -t.winbot, t.wintop);
    if (w.nwin < 1)
        engine::stop_in("FLO_WRIFAT",
                        {" No quasi-energy band lies inside the window of FATFILE, from E_F - WinBot to E_F + WinTop",
                         " (E_F =" + kernels::format_F(in.efermi, 12, 6) + ", WinBot =" + kernels::format_F(t.winbot, 12, 6) +
                             ", WinTop =" + kernels::format_F(t.wintop, 12, 6) + " Ry): widen WinBot or WinTop."},
                        "<FLO_WRIFAT>: EMPTY BAND WINDOW");
    in.own_range = true;
    in.first_band = w.nbot;
    in.last_band = w.ntop;
    bands::BND_WRIFAT(in);
}

// Runs the band pass's tetrahedron integration at energy e on the quasi-energies of both meshes.
// ld is order(), the row count per k-point, and not nflo(): a stride of nflo() would misplace the
// k-points whenever there is more than one spin.
tetrahedra::LevelCount FLO_TTRINT(const FloquetState& st, const FloquetIntegration& in, double e,
                                  tetrahedra::BandWeights& weights) {
    tetrahedra::BandPassBands b;
    b.nband = st.nflo();
    const int ld = st.order();
    b.on_tetrahedron_mesh = {st.flo_eband, ld};
    b.on_weights_mesh = {st.flo_eband_wgt, ld};
    return tetrahedra::BND_TTRINT(e, 0, *in.meshes, in.settings, b, weights);
}

bands::TtrvelResult FLO_TTRVEL(const FloquetState& st, const FloquetIntegration& in, double e,
                               tetrahedra::BandWeights& weights) {
    bands::TtrvelInputs t;
    t.meshes = in.meshes;
    t.settings = &in.settings;
    t.bands.nband = st.nflo();
    const int ld = st.order();
    t.bands.on_tetrahedron_mesh = {st.flo_eband, ld};
    t.bands.on_weights_mesh = {st.flo_eband_wgt, ld};
    t.volume = in.volume;
    t.velocity_bound = in.velocity_bound;
    return bands::BND_TTRVEL(e, 1, t, weights);
}

void FLO_WRIDOS(const FloquetState& st, const FloquetIntegration& integration, bands::DosFileInputs in) {
    if (in.task->tasks.dos < 1) return;
    tetrahedra::BandWeights weights, level_weights;
    in.ebnd = quasi_energy_table(st);
    in.itop1 = st.nflo();
    // The two integrations fill separate weight arrays, so in.weights shows those of FLO_TTRVEL.
    // The closure and in.weights refer to locals of this function and may be used only while it
    // runs.
    in.integrate = [&](double e, std::array<double, 2>& toss, std::array<double, 2>& doss) {
        FLO_TTRINT(st, integration, e, level_weights);
        const bands::TtrvelResult r = FLO_TTRVEL(st, integration, e, weights);
        toss = r.toss;
        doss = r.doss;
    };
    in.weights = &weights;
    bands::BND_WRIDOS(in);
}

void FLO_WRIFRS(const FloquetState& st, bands::FrsFileInputs in) {
    if (in.task->tasks.frs < 1) return;
    if (in.task->frsvec == 2)
        engine::stop_in("FLO_WRIFRS", {" The Floquet states carry no spin vector fields: give vecdata = evel or none in FRSFILE."},
                        "<FLO_WRIFRS>: NO SPIN FIELDS");
    in.ebnd = quasi_energy_table(st);
    bands::BND_WRIFRS(in);
}

}  // namespace floquet
