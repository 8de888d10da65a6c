/*
 * Forms the partial characters of the DMFT bands during the pass and writes the fat-band,
 * density-of-states and Fermi-surface files after it. open_characters creates a record file with
 * one record for each k point and slot. VUR_FTBFAT or VUR_LMTFAT then fills the records of the
 * slots that keeps_characters accepts, and the writers read them back through SlotRecords, which
 * makes one slot look like the file of a plain band pass. The writers therefore depend on the same
 * task_slot and record_of that placed the records.
 */
#include "dmft/task_outputs.h"

#include "bands/band_window.h"
#include "bands/dosfile_writer.h"
#include "bands/fatfile_writer.h"
#include "engine/memory_book.h"
#include "dmft/green_ksum.h"
#include "hubfile/hub_state.h"
#include "numtext/numtext.h"
#include "state_coefficients.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace dmft {

namespace {

// Widening each factor before it is multiplied keeps the large array sizes and offsets below out
// of int arithmetic.
std::size_t at(int i) { return static_cast<std::size_t>(i); }

// Whether shell l of an atom has a written block: in the file's basis
// lists and with some orbital in the model.
bool written_shell(const PassTaskFiles& f, int atom, int l, int nspin) {
    const auto& sel = f.structure->lsel[at(atom - 1)];
    if (l >= static_cast<int>(sel.size()) || sel[at(l)] == 0) return false;
    // Orbitals are numbered from 1 as l*l + l + m + 1, so l = 2 covers 5 to 9. A row of 0 or less
    // means that the orbital is not in the model; one positive row in either spin is enough.
    for (int s = 1; s <= nspin; ++s)
        for (int m = -l; m <= l; ++m)
            if (f.tb_row(l * l + l + m + 1, atom, s) > 0) return true;
    return false;
}

// The records of one slot as the band pass's writers read them: record
// ik is the point's record at that slot.
class SlotRecords : public bands::FatRecords {
public:
    SlotRecords(const bands::FatRecordFile& file, int offset) : file_(file), offset_(offset) {}
    void read_orbital(int ik, std::span<cplx> record) const override { file_.read_orbital(offset_ + ik, record); }
    void read_atom(int ik, std::span<double> record) const override { file_.read_atom(offset_ + ik, record); }

private:
    // Held by reference, so the record file has to outlive this view.
    const bands::FatRecordFile& file_;
    int offset_;
};

// Slots follow each other in runs of nkx records, with k counted from 1 and iw from 0. With nkx =
// 8, point 3 of slot 2 is record 19. Passing k = 0 gives the offset just before a slot's first
// record, which is what SlotRecords needs.
int record_of(const PassSizes& z, int k, int iw) { return z.nkx * iw + k; }

// The table is given the address of ebndv, so that array must stay in place while a writer uses
// it.
bands::BandTable real_bands(const LatticePass& p) {
    const auto& z = p.z;
    return bands::BandTable{p.sums.ebndv.data(), z.nbd(), z.nt(), z.nspin, z.norbs, z.nkx};
}

// What every task file of the pass is written from.
bands::TaskFileInputs task_file(const PassContext& c, const PassTaskFiles& f, const std::filesystem::path& file,
                                double efermi) {
    return {file, f.task, f.structure, &f.kpoints, real_bands(c.pass), efermi};
}

}  // namespace

void open_characters(PassContext& c, PassTaskFiles& f) {
    if (!f.forms_characters()) return;
    const auto& z = c.pass.z;
    // The old file object is destroyed before the new one is built on the same path; a plain
    // assignment would destroy it only after the new file had been opened.
    f.characters.reset();
    f.characters = std::make_unique<bands::FatRecordFile>(f.characters_path, bands::fat_block_count(*f.structure), z.norbs, z.nt(),
                                                          z.nspin, f.structure->natom, z.nkx * z.nslot());
    // Points count from 1, so 0 matches none of them and forces the first VUR_LMTFAT call to read
    // its coefficients.
    f.coefficients_of = 0;
}

// The task slot is kept whenever characters are formed. With img the slots up to nw are kept as
// well: for nw = 64 and a task slot of 65 that makes 0 to 65, and without img 65 alone.
bool keeps_characters(const PassContext& c, const PassTaskFiles& f, int iw) {
    if (!f.forms_characters() || !f.characters) return false;
    return iw == task_slot(c) || (f.img() && iw <= c.pass.z.nw);
}

// The IMA and REA schemes have their task bands in the slot after the last frequency, the other
// schemes in slot 0. The character routines and the writers both ask here, so a change moves both
// sides together.
int task_slot(const PassContext& c) {
    const int scheme = c.hub.ctrl.scheme;
    return scheme == zivazo::hub::SCHEME_IMA || scheme == zivazo::hub::SCHEME_REA ? c.pass.z.nw + 1 : 0;
}

// Takes each character as the product of a left and a right coefficient of the same state. Like
// add_density, it relies on the coefficient columns being those of point k at slot iw.
void VUR_FTBFAT(PassContext& c, PassTaskFiles& f, int k, int iw) {
    c.poll();
    if (!keeps_characters(c, f, iw) || !f.tb_row) return;
    const auto& p = c.pass;
    const auto& z = p.z;
    const bands::WriterStructure& ws = *f.structure;
    const int nspin = z.nspin, norbs = z.norbs, nband = z.nt(), natom = ws.natom, npair = norbs * norbs;
    const int fatdata = f.task->fatdata;
    const int nfat = bands::fat_block_count(ws);
    std::vector<cplx> packed;
    std::vector<double> weights;
    // fatdata = 1 keeps full complex m1, m2 blocks for every spin pair, and fatdata = 2 one real
    // number per atom, band and spin. Both start at zero, so bands outside the window and skipped
    // shells are written as zeros.
    if (fatdata == 1) packed.assign(at(nfat) * at(npair) * at(nband) * at(nspin), cplx{});
    else weights.assign(at(natom) * at(nband) * at(nspin), 0.0);
    // 16 bytes for a complex number and 8 for a real one; the array not in use has size 0 and adds
    // nothing.
    const double mb = engine::MemoryBook::megabytes(16.0 * static_cast<double>(packed.size()) + 8.0 * static_cast<double>(weights.size()));
    const engine::MemoryCharge charge(c.memory, mb, "VUR_FTBFAT");
    const int rows = z.nspin * z.ntborb;
    auto right = [&](int row, int e) { return p.tbcof_r[at(row - 1) + at(rows) * at(e - 1)]; };
    auto left = [&](int row, int e) { return p.tbcof_l[at(row - 1) + at(rows) * at(e - 1)]; };
    for (int s = 1; s <= nspin; ++s)
        for (int n = z.iblow; n <= z.ibtop + z.nbxtra; ++n) {
            // The state's own column: its components are stored by state,
            // whatever band the window starts at.
            const int e = (n - 1) * nspin + s;
            for (int slot = 1; slot <= npair; ++slot) {
                const auto [sa, sb] = bands::character_slot_spins(slot, s, norbs);
                for (int a = 1; a <= natom; ++a)
                    for (int l = 0; l <= std::min(ws.lmaxb_of_atom(a), bands::kFatLmax); ++l) {
                        if (!written_shell(f, a, l, nspin)) continue;
                        const int off = fatdata == 1 ? bands::fat_block_offset(ws, a, l) : -1;
                        for (int m1 = -l; m1 <= l; ++m1)
                            for (int m2 = -l; m2 <= l; ++m2) {
                                // The left factor takes the first spin of the pair and the right
                                // factor the second. An orbital outside the model has no row, and
                                // its element becomes zero instead of reading before the array.
                                const int r1 = f.tb_row(l * l + l + m1 + 1, a, sa), r2 = f.tb_row(l * l + l + m2 + 1, a, sb);
                                const cplx w = r1 > 0 && r2 > 0 ? left(r1, e) * right(r2, e) : cplx{};
                                if (fatdata == 1 && off >= 0) {
                                    // m1 runs fastest inside a block: for l = 1, m1 = 0 and m2 = 1
                                    // lie at off + 1 + 3*2 = off + 7.
                                    const std::size_t x = at(off + (m1 + l) + (2 * l + 1) * (m2 + l));
                                    packed[x + at(nfat) * (at(slot - 1) + at(npair) * (at(n - 1) + at(nband) * at(s - 1)))] = w;
                                } else if (fatdata == 2 && slot <= norbs && m1 == m2) {
                                    // An atom's weight is the trace: equal m, the first norbs
                                    // slots, and the real part only.
                                    weights[at(a - 1) + at(natom) * (at(n - 1) + at(nband) * at(s - 1))] += w.real();
                                }
                            }
                    }
            }
        }
    if (fatdata == 1) f.characters->write_orbital(record_of(z, k, iw), packed);
    else if (fatdata == 2) f.characters->write_atom(record_of(z, k, iw), weights);
}

// Does the work of VUR_FTBFAT for LMTO bands, where a character is a sum over pairs of kappa
// values of head and tail coefficients joined by their overlaps.
void VUR_LMTFAT(PassContext& c, PassTaskFiles& f, int k, int iw) {
    c.poll();
    if (!keeps_characters(c, f, iw) || !f.read_coefficients) return;
    const auto& z = c.pass.z;
    const bands::WriterStructure& ws = *f.structure;
    const bands::PanelBasis& basis = *f.lmto.basis;
    const bands::FatOverlaps& ovl = f.overlaps;
    const int nspin = z.nspin, norbs = z.norbs, nband = z.nt(), natom = ws.natom, npair = norbs * norbs;
    const int fatdata = f.task->fatdata;
    const int nfat = bands::fat_block_count(ws);
    // The slots of one point share its band-pass coefficients, so they are read again only when k
    // changes. Calling slot by slot inside the k loop keeps this to one read per point.
    if (f.coefficients_of != k) f.read_coefficients(k);
    f.coefficients_of = k;
    std::vector<int> states;
    for (int s = 1; s <= nspin; ++s)
        for (int n = z.iblow; n <= z.ibtop + z.nbxtra; ++n) states.push_back((n - 1) * nspin + s);
    StateCoefficients sc = pole_coefficients(c, f.lmto, states);
    std::vector<cplx> packed;
    std::vector<double> totals;
    if (fatdata == 1) packed.assign(at(nfat) * at(npair) * at(nband) * at(nspin), cplx{});
    else totals.assign(at(natom) * at(nband) * at(nspin), 0.0);
    const double mb = engine::MemoryBook::megabytes(16.0 * static_cast<double>(packed.size()) + 8.0 * static_cast<double>(totals.size()));
    const engine::MemoryCharge charge(c.memory, mb, "VUR_LMTFAT");
    std::vector<cplx> block;
    for (std::size_t q = 0; q < sc.states.size(); ++q) {
        const int t = sc.states[q];
        // Undoes the numbering used to build the list: with nspin = 2, state 6 gives spin 2 and
        // band 3.
        const int s0 = (t - 1) % nspin + 1, n = (t - 1) / nspin + 1;
        const int iq = static_cast<int>(q);
        for (int pass = 1; pass <= norbs; ++pass)
            for (int sp = 1; sp <= nspin; ++sp) {
                // The first pass pairs equal spins and the second opposite ones, so for two spins
                // the slots are 1 and 2 for the diagonal pairs, then 3 for (1,2) and 4 for (2,1).
                const int sa = sp, sb = pass == 1 ? sp : nspin + 1 - sp;
                // Without spin mixing a state has characters in its own spin only.
                if (norbs == 1 && sb != s0) continue;
                const int slot = norbs == 1 ? 1 : sp + 2 * pass - 2;
                for (int a = 1; a <= natom; ++a) {
                    for (int l = 0; l <= ws.lmaxb_of_atom(a); ++l) {
                        const int off = bands::fat_block_offset(ws, a, l);
                        // A shell without a block in the file is left out of the atom totals too,
                        // not just out of the packed record.
                        if (off < 0) continue;
                        const int nl = 2 * l + 1;
                        block.assign(at(nl * nl), cplx{});
                        if (l <= bands::kFatLmax)  // higher moments are not formed: their blocks stay zero
                            for (int k1 = 1; k1 <= sc.nkap; ++k1)
                                for (int k2 = 1; k2 <= sc.nkap; ++k2) {
                                    const bands::KappaOverlaps o = bands::kappa_overlaps(ovl, basis, a, l, k1, k2, sp, pass);
                                    const cplx* hl = sc.head(sc.head_l, a, k1, sa, iq);
                                    const cplx* vl = sc.tail(sc.tail_l, a, k1, sa, iq);
                                    const cplx* hr = sc.head(sc.head_r, a, k2, sb, iq);
                                    const cplx* vr = sc.tail(sc.tail_r, a, k2, sb, iq);
                                    for (int m2 = -l; m2 <= l; ++m2)
                                        for (int m1 = -l; m1 <= l; ++m1) {
                                            // These indices count from 0, unlike the orbital
                                            // numbers of tb_row: l = 1, m = -1 is 1 here and 2
                                            // there.
                                            const int L1 = l * (l + 1) + m1, L2 = l * (l + 1) + m2;
                                            block[at((m1 + l) + nl * (m2 + l))] += o.of(vl[L1], hl[L1], vr[L2], hr[L2]);
                                        }
                                }
                        if (fatdata == 1) {
                            const std::size_t base = at(off) + at(nfat) * (at(slot - 1) + at(npair) * (at(n - 1) + at(nband) * at(s0 - 1)));
                            std::copy(block.begin(), block.end(), packed.begin() + static_cast<std::ptrdiff_t>(base));
                        } else if (slot <= norbs || norbs == 1) {
                            // The diagonal of the block sits at m + nl*m; for l = 1 these are
                            // elements 0, 4 and 8.
                            for (int m = 0; m < nl; ++m) totals[at(a - 1) + at(natom) * (at(n - 1) + at(nband) * at(s0 - 1))] += block[at(m + nl * m)].real();
                        }
                    }
                }
            }
    }
    if (fatdata == 1) f.characters->write_orbital(record_of(z, k, iw), packed);
    else if (fatdata == 2) f.characters->write_atom(record_of(z, k, iw), totals);
}

void VUR_WRIFAT(PassContext& c, PassTaskFiles& f) {
    c.poll();
    if (!f.fat()) return;
    const auto& p = c.pass;
    const auto& z = p.z;
    const bandmode::BandTaskSettings& t = *f.task;
    bands::FatFileInputs in{task_file(c, f, f.fat_file, c.hub.mesh.chem)};
    // in.fat stores just a pointer, so the view is kept in this scope until the writer has
    // returned.
    std::optional<SlotRecords> slot;
    if (f.characters) in.fat = &slot.emplace(*f.characters, record_of(z, 0, task_slot(c)));
    const bands::BandWindow w = bands::GET_BAND_WINDOW2(in.ebnd, in.efermi, -t.winbot, t.wintop);
    in.own_range = true;
    // Characters exist only for the states of the DMFT window, so the energy window is cut to it:
    // bands 3 to 20 with iblow = 5 and ibtop + nbxtra = 16 become 5 to 16.
    in.first_band = std::max(w.nbot, z.iblow);
    in.last_band = std::min(w.ntop, z.ibtop + z.nbxtra);
    bands::BND_WRIFAT(in);
}

// Hands the writer an energy mesh and a callback that redoes the k integration at each energy the
// writer asks for.
void VUR_WRIDOS(PassContext& c, PassTaskFiles& f) {
    c.poll();
    if (!f.dos()) return;
    auto& p = c.pass;
    const auto& z = p.z;
    const bandmode::BandTaskSettings& t = *f.task;
    const double chem = c.hub.mesh.chem;
    bands::DosFileInputs in{task_file(c, f, f.dos_file, chem)};
    in.itop1 = z.nt();
    std::optional<SlotRecords> slot;
    if (f.characters) in.fat = &slot.emplace(*f.characters, record_of(z, 0, task_slot(c)));
    in.group = f.group;
    in.rotations = f.rotations;

    // The mesh, or one of the window bands when its ends coincide.
    const int n = t.nenrdos;
    if (n >= 0) {
        in.mesh.assign(at(n + 1), 0.0);
        for (std::size_t i = 0; i < in.mesh.size() && i < t.edos.size(); ++i) in.mesh[i] = t.edos[i];
        // Equal end points ask for a default range: 0.5 on either side of the rounded chemical
        // potential, or the span of the window bands when chem is exactly 0. A rounded value of
        // 0.1 with n = 1000 gives -0.4 to 0.6 in steps of 0.001.
        if (std::abs(in.mesh.back() - in.mesh.front()) <= 1e-10) {
            double lo = 1e15, hi = -1e15;
            for (int k = 1; k <= z.nkx; ++k)
                for (int s = 1; s <= z.nspin; ++s)
                    for (int b = z.iblow; b <= z.ibtop + z.nbxtra; ++b) {
                        lo = std::min(lo, in.ebnd.band(b, s, k));
                        hi = std::max(hi, in.ebnd.band(b, s, k));
                    }
            if (chem != 0.0) {
                const double r = zivazo::REL_ROUND1(chem);
                lo = r - 0.5;
                hi = r + 0.5;
            }
            // A mesh of one point has no step; the test avoids a division by zero and leaves the
            // point at lo.
            const double step = n == 0 ? 0.0 : (hi - lo) / n;
            for (int i = 0; i <= n; ++i) in.mesh[at(i)] = lo + i * step;
        }
    }

    // The partial densities of states take the window states only.
    tetrahedra::BandWeights window;
    window.resize(z.nbd(), z.nkx);
    in.weights = &window;
    // The per-state numbers in p.sums are read straight after VUR_TTRINT, while they belong to
    // energy e. The callback also refills window, which the writer sees through in.weights, so
    // partial weights are valid only for the latest energy.
    in.integrate = [&](double e, std::array<double, 2>& toss, std::array<double, 2>& doss) {
        VUR_TTRINT(c, e, z.nw + 1, cplx{}, 0, 1, 0);
        const auto& s = p.sums;
        toss = {0.0, 0.0};
        doss = {0.0, 0.0};
        for (int k = 1; k <= z.nkx; ++k)
            for (int b = 1; b <= z.nt(); ++b)
                for (int sp = 1; sp <= z.nspin; ++sp) {
                    const int i = sp + z.nspin * (b - 1);
                    const double g = s.zbndwt(i, k).real();
                    toss[at(sp - 1)] += s.wocc(i, k) * g;
                    doss[at(sp - 1)] += p.doskb(i, k) * g;
                    // Bands outside the window still count in the totals above but get no partial
                    // weight, having no characters.
                    window.dos(i, k) = z.in_window(b) ? p.doskb(i, k) : 0.0;
                }
        if (z.norbs == 2) {
            // With coupled spins both entries get the mean, which keeps their sum: 3 and 5 become
            // 4 and 4.
            toss[0] = toss[1] = 0.5 * (toss[0] + toss[1]);
            doss[0] = doss[1] = 0.5 * (doss[0] + doss[1]);
        }
    };
    bands::BND_WRIDOS(in);
}

// Appends the characters of bands nlo to nhi at point k and slot i to out. The slot must be one
// that keeps_characters accepted in this pass, or its record was not filled.
void VUR_IMGFAT(const PassContext& c, const PassTaskFiles& f, std::string& out, int k, int i, int nlo, int nhi) {
    const int fatdata = f.task->fatdata;
    if (fatdata == 0 || !f.characters) return;
    const auto& z = c.pass.z;
    const bands::WriterStructure& s = *f.structure;
    const int rec = record_of(z, k, i);
    if (fatdata == 1) {
        // The offset is 0 because rec already includes the slot; an offset here would count it
        // twice.
        const SlotRecords records(*f.characters, 0);
        bands::FatBlocks blocks(s, z.nt());
        blocks.load(records, rec);
        for (int p = 1; p <= s.norbs * s.norbs; ++p)
            for (int a = 1; a <= s.natom; ++a)
                for (int l = 0; l <= s.lmaxb_of_atom(a); ++l) {
                    if (s.lsel[at(a - 1)][at(l)] == 0) continue;
                    bands::FreeRecord r(out);
                    for (int sp = 1; sp <= s.nspin; ++sp)
                        for (int b = nlo; b <= nhi; ++b)
                            for (int e = 0; e < (2 * l + 1) * (2 * l + 1); ++e) r << blocks.value(a, l, e, p, b, sp);
                }
    } else if (fatdata == 2) {
        // The buffer spans the full band range since a record is stored whole; the band limits
        // apply only to what is printed.
        std::vector<double> w(at(s.natom) * at(z.nt()) * at(s.nspin));
        f.characters->read_atom(rec, w);
        bands::FreeRecord r(out);
        for (int sp = 1; sp <= s.nspin; ++sp)
            for (int b = nlo; b <= nhi; ++b)
                for (int a = 1; a <= s.natom; ++a) r << w[at(a - 1) + at(s.natom) * (at(b - 1) + at(z.nt()) * at(sp - 1))];
    }
}

// Needs no characters, only the bands and the spin fields, whose presence refuse_missing checks
// for frsvec = 2.
void VUR_WRIFRS(PassContext& c, PassTaskFiles& f) {
    c.poll();
    if (!f.frs()) return;
    bands::FrsFileInputs in{task_file(c, f, f.frs_file, c.hub.mesh.chem)};
    in.spin = f.spin;
    bands::BND_WRIFRS(in);
}

}  // namespace dmft
