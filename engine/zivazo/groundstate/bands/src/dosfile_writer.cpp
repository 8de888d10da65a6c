/*
 * Builds the text of a density-of-states file in one string and passes it to replace_task_file
 * once it is complete. For each mesh energy BND_WRIDOS integrates the totals; with fatdata 1 it
 * also sums the fat-band blocks over k-points and states (accumulate), averages them over the
 * space group (symmetrise) and writes one record per selected block. The ProjectedDos buffers and
 * the FatBlocks record are allocated once and reused for each energy, so pdos has to be cleared
 * before accumulate adds to it, while symmetrise clears its own output.
 */
#include "bands/dosfile_writer.h"

#include "bands/fatfile_writer.h"
#include "engine/k_point_threads.h"
#include "engine/run_stop.h"
#include "harmonics/rotation_data.h"
#include "kernels/fortran_format.h"
#include "keyinput/records.h"
#include "numkernels/space_group.h"
#include "numtext/numtext.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace bands {
namespace {

using kernels::format_F;
using kernels::format_I;

// PDOS(m1, m2; atom, l, s1, s2) of the selected blocks, one vector per
// (atom, l) holding the (2l+1)^2 elements of every spin pair.
struct ProjectedDos {
    // Held by reference: the structure has to outlive this object, since at() reads nspin from it
    // on each call.
    const WriterStructure& s;
    std::vector<std::vector<cplx>> blocks;  // [(atom-1) * (lmax+1) + l]
    int lslots;

    explicit ProjectedDos(const WriterStructure& st) : s(st) {
        int lmax = 0;
        for (int v : st.lmaxb) lmax = std::max(lmax, v);
        lslots = lmax + 1;
        // Each atom gets lslots slots, set by the largest lmaxb, so the slot index is a plain
        // product. Slots above an atom's own lmaxb stay empty vectors, and at() must not be used
        // on them.
        blocks.resize(static_cast<std::size_t>(st.natom * lslots));
        for (int a = 1; a <= st.natom; ++a)
            for (int l = 0; l <= st.lmaxb_of_atom(a); ++l)
                block(a, l).assign(static_cast<std::size_t>((2 * l + 1) * (2 * l + 1) * st.nspin * st.nspin), cplx{});
    }
    std::vector<cplx>& block(int a, int l) { return blocks[static_cast<std::size_t>((a - 1) * lslots + l)]; }
    cplx& at(int a, int l, int m1, int m2, int s1, int s2) {
        const int n = 2 * l + 1;
        // m1 runs fastest, then m2, s1 and s2. With l = 1 and nspin = 2, at(a, 1, 0, 1, 2, 1) is
        // element 1 + 3 * (2 + 3 * 1) = 16 of 36.
        return block(a, l)[static_cast<std::size_t>((m1 + l) + n * ((m2 + l) + n * ((s1 - 1) + s.nspin * (s2 - 1))))];
    }
    void clear() {
        for (auto& b : blocks) std::fill(b.begin(), b.end(), cplx{});
    }
};

bool selected(const WriterStructure& s, int a, int l) {
    // The lmaxb test comes first, so lsel is not indexed with an l beyond the atom's range.
    return l <= s.lmaxb_of_atom(a) && s.lsel[static_cast<std::size_t>(a - 1)][static_cast<std::size_t>(l)] != 0;
}

// Adds to whatever pdos already holds. No energy is passed in, so the weights in in.weights have
// to belong to the current mesh point when this runs.
void accumulate(const DosFileInputs& in, ProjectedDos& pdos, FatBlocks& blocks) {
    const WriterStructure& s = *in.structure;
    const tetrahedra::BandWeights& w = *in.weights;
    // Each atom's blocks are summed on the k-point threads, over the states
    // in the order one thread takes them: no two atoms share a block.
    double values = 0.0;  // of the selected blocks, every spin pair
    for (int a = 1; a <= s.natom; ++a)
        for (int l = 0; l <= s.lmaxb_of_atom(a); ++l)
            if (selected(s, a, l)) values += static_cast<double>((2 * l + 1) * (2 * l + 1) * s.nspin * s.nspin);
    const int threads = engine::threads_for_work(values * in.itop1, s.natom);
    for (int ik = 1; ik <= in.kpoints->nk(); ++ik) {
        const bool orbital = in.task->fatdata == 1;
        if (!orbital) continue;
        // Loaded before the threads start: they all read the single record that blocks holds, and
        // each load replaces it.
        blocks.load(*in.fat, ik);
        engine::parallel_points(s.natom, threads, [&](int atom_index, int) {
            const int a = atom_index + 1;
            for (int sp = 1; sp <= s.nspin; ++sp)
                for (int b = 1; b <= in.itop1; ++b) {
                    // The state index counts spin fastest: with nspin = 2, band 3 and spin 1 give
                    // 5.
                    const double wt = w.dos(s.nspin * (b - 1) + sp, ik);
                    // Tests the magnitude, so a negative weight above the threshold still
                    // contributes.
                    if (std::abs(wt) <= 1e-12) continue;
                    for (int l = 0; l <= s.lmaxb_of_atom(a); ++l) {
                        if (!selected(s, a, l)) continue;
                        const int n = 2 * l + 1;
                        auto add = [&](int s1, int s2, int pair) {
                            // Element e unpacks with m1 fastest, matching at(): for l = 1, e = 5
                            // gives m1 = 1 and m2 = 0.
                            for (int e = 0; e < n * n; ++e)
                                pdos.at(a, l, e % n - l, e / n - l, s1, s2) += wt * blocks.value(a, l, e, pair, b, sp);
                        };
                        if (s.norbs == 1) {
                            // With one orbital component there is a single pair, added to the spin
                            // diagonal; the blocks with s1 != s2 stay zero.
                            add(sp, sp, 1);
                        } else {
                            // Pairs 1 and 2 are the spin diagonal (1,1) and (2,2); pairs 3 and 4
                            // are (1,2) and (2,1), as 3 - t swaps 1 and 2. The state index sp
                            // plays no part in the target, so states of both sp add to the same
                            // blocks.
                            for (int t = 1; t <= s.nspin; ++t) {
                                add(t, t, t);
                                add(t, 3 - t, t + 2);
                            }
                        }
                    }
                }
        });
    }
}

// -i pi / NGROUP times the group sum of the rotated blocks.
void symmetrise(const DosFileInputs& in, ProjectedDos& pdos, ProjectedDos& out) {
    const WriterStructure& s = *in.structure;
    // out has to be a different object from pdos, because it is zeroed here and pdos is read
    // afterwards.
    out.clear();
    const numkernels::SpaceGroup* g = in.group;
    // Without a group the loop runs once with identity rotations, which leaves only the final
    // factor to apply.
    const int ngroup = g ? g->NGRP : 1;
    for (int op = 1; op <= ngroup; ++op) {
        // The orbital rotation is looked up through irgrp(op), whereas the spin matrix and the
        // atom image below use op itself.
        const cplx* drot = g ? in.rotations->u(g->irgrp(op)).data() : nullptr;
        for (int a = 1; a <= s.natom; ++a) {
            // The sum for atom a reads the block of its image at the same l, so atoms that map
            // onto each other need the same lmaxb; they also need the same selection, since an
            // unselected image block holds only zeros.
            const int image = g ? g->ipatom(a, op) : a;
            // Selected blocks with l above kFatLmax stay zero from the clear but are still written
            // out by BND_WRIDOS.
            for (int l = 0; l <= std::min(s.lmaxb_of_atom(a), kFatLmax); ++l) {
                if (!selected(s, a, l)) continue;
                auto D = [&](int m, int mp) -> cplx {
                    if (!drot) return m == mp ? 1.0 : 0.0;
                    return drot[harmonics::lblock_index(l, m, mp)];
                };
                auto U = [&](int s1, int s2) -> cplx {
                    if (!g || s.nspin == 1) return s1 == s2 ? 1.0 : 0.0;
                    return g->uspingrp(s1, s2, op);
                };
                for (int s1 = 1; s1 <= s.nspin; ++s1)
                    for (int s2 = 1; s2 <= s.nspin; ++s2)
                        for (int s1p = 1; s1p <= s.nspin; ++s1p)
                            for (int s2p = 1; s2p <= s.nspin; ++s2p) {
                                // Spin rotates as conj(U) on the first index and U on the second,
                                // the same pattern as D in the sum over ma and mb.
                                const cplx u = std::conj(U(s1, s1p)) * U(s2, s2p);
                                // Skips the fourfold m loops for spin pairs that cannot
                                // contribute; with the identity U only s1p = s1, s2p = s2 remains.
                                if (u == cplx{}) continue;
                                for (int m1 = -l; m1 <= l; ++m1)
                                    for (int m2 = -l; m2 <= l; ++m2) {
                                        cplx sum = 0.0;
                                        for (int ma = -l; ma <= l; ++ma)
                                            for (int mb = -l; mb <= l; ++mb)
                                                sum += std::conj(D(m1, ma)) * pdos.at(image, l, ma, mb, s1p, s2p) * D(m2, mb);
                                        out.at(a, l, m1, m2, s1, s2) += u * sum;
                                    }
                            }
            }
        }
    }
    // Dividing by ngroup turns the sum into an average. With no group, a real value of 2 becomes
    // -2 pi i.
    const cplx factor = cplx(0.0, -std::numbers::pi) / static_cast<double>(ngroup);
    for (auto& b : out.blocks)
        for (cplx& v : b) v *= factor;
}

}  // namespace

// Returns the task's own energies if their first and last entries differ by more than 1e-10,
// otherwise an even mesh of n + 1 points.
std::vector<double> dos_energy_mesh(const bandmode::BandTaskSettings& task, double efermi, const BandTable& ebnd,
                                    int itop1) {
    const int n = task.nenrdos;
    std::vector<double> e(static_cast<std::size_t>(std::max(n + 1, 0)), 0.0);
    // A longer edos is cut at n + 1 entries; a shorter one leaves zeros at the end.
    for (std::size_t i = 0; i < e.size() && i < task.edos.size(); ++i) e[i] = task.edos[i];
    // A negative nenrdos of -1 or below gives an empty mesh. A single point has equal ends, so it
    // always goes on to the mesh built below.
    if (e.empty() || std::abs(e.back() - e.front()) > 1e-10) return e;
    double lo = zivazo::REL_ROUND1(efermi) - 0.5;
    double hi = zivazo::REL_ROUND1(efermi) + 0.5;
    // An efermi of exactly zero gives no centre for the window, so the limits come from the lowest
    // and highest energy of bands 1 to itop1. The huge starting values are replaced by the first
    // band energy read.
    if (efermi == 0.0) {
        lo = 1e15;
        hi = -1e15;
        for (int ik = 1; ik <= ebnd.nk; ++ik)
            for (int b = 1; b <= itop1; ++b)
                for (int s = 1; s <= ebnd.nspin; ++s) {
                    lo = std::min(lo, ebnd.band(b, s, ik));
                    hi = std::max(hi, ebnd.band(b, s, ik));
                }
    }
    // Both ends are included: lo = 0, hi = 1 and n = 4 give 0, 0.25, 0.5, 0.75, 1. The n == 0 case
    // avoids dividing by zero.
    for (int i = 0; i <= n; ++i) e[static_cast<std::size_t>(i)] = n == 0 ? lo : lo + i * (hi - lo) / n;
    return e;
}

void append_dos_head(std::string& out, int blanks) {
    append_line(out, " <FILE=DOSFILE,INPUT=MODERN>");
    append_line(out, std::string(52, '*'));
    append_line(out, section_line("<SECTION=CTRL>", "! CONTROL PARAMETERS:", blanks));
}

// Value and padding fill 21 characters on each line (5 + 16, 14 + 7, 7 + 14 or 4 + 17), which
// keeps the labels in one column. A meshdos other than 0 or 1 writes no MeshDOS line.
void append_dos_mesh_lines(std::string& out, const DosMeshEcho& e) {
    const auto number = [&e](double v) { return e.exponent_form ? kernels::format_E(v, 14, 7) : format_F(v, 14, 7); };
    const std::string subject(e.subject);
    append_line(out, " nEnrDOS=" + format_I(e.n, 5) + std::string(16, ' ') + zivazo::label40("! Energy mesh for " + subject));
    append_line(out, " EminDOS=" + number(e.emin) + std::string(7, ' ') + zivazo::label40("! Min.Energy (Ry) for " + subject));
    append_line(out, " EmaxDOS=" + number(e.emax) + std::string(7, ' ') + zivazo::label40("! Max.Energy (Ry) for " + subject));
    append_line(out, " WbndDOS=" + number(e.wbnd) + std::string(7, ' ') + zivazo::label40("! Effective bandwidth for the mesh"));
    if (e.meshdos == 0)
        append_line(out, " MeshDOS= Linear" + std::string(14, ' ') + zivazo::label40("! Frequency mesh: linear/log"));
    else if (e.meshdos == 1)
        append_line(out, " MeshDOS= Log" + std::string(17, ' ') + zivazo::label40("! Frequency mesh: linear/log"));
}

void append_dos_data_head(std::string& out, const WriterStructure& s, double efermi, double emin, double emax, int n) {
    {
        // The braces end this record before append_sort_names adds to the same string.
        FreeRecord r(out);
        r << s.natom << s.nsort << s.nspin << s.norbs;
        for (int v : s.is) r << v;
        for (int v : s.lmaxb) r << v;
        for (int v : s.natsort) r << v;
        r << efermi << emin << emax << n;
    }
    append_sort_names(out, s);
    append_l_lists(out, s);
}

void BND_WRIDOS(const DosFileInputs& in) {
    const bandmode::BandTaskSettings& t = *in.task;
    if (t.tasks.dos < 1) return;
    const WriterStructure& s = *in.structure;
    const WriterKPoints& k = *in.kpoints;
    // Only fatdata 1 needs the records here, because accumulate dereferences in.fat.
    if (t.fatdata == 1 && in.fat == nullptr)
        engine::stop_in("BND_WRIDOS", {" The fat-band records are missing."}, "<BND_WRIDOS>: NO FAT-BAND RECORDS");
    const std::vector<double> edos = in.mesh.empty() ? dos_energy_mesh(t, in.efermi, in.ebnd, in.itop1) : in.mesh;
    // n is the number of intervals, one less than the number of energies, whichever source the
    // mesh has; the loop over 0..n below depends on it.
    const int n = in.mesh.empty() ? t.nenrdos : static_cast<int>(edos.size()) - 1;
    const double emin = edos.empty() ? 0.0 : edos.front();
    const double emax = edos.empty() ? 0.0 : edos.back();

    std::string out;
    append_dos_head(out, 15);
    append_dos_mesh_lines(out, {n, emin, emax, t.wbnddos, t.meshdos});
    static constexpr const char* fat_words[] = {"none", "true", "atom"};
    if (t.fatdata >= 0 && t.fatdata <= 2)
        append_line(out, std::string(" FatData= ") + fat_words[t.fatdata] + std::string(16, ' ') +
                             zivazo::label40("! Store partial characters(true/none)"));
    append_kgrid_lines(out, t, k, false);
    append_file_sections(out, t, s);

    append_line(out, section_line("<SECTION=DATA>", "! DOS DATA:"));
    append_dos_data_head(out, s, in.efermi, emin, emax, n);

    ProjectedDos pdos(s), sym(s);
    FatBlocks blocks(s, in.ebnd.nband);
    for (int i = 0; i <= n; ++i) {
        // Two slots cover nspin up to 2. With nspin = 2 the record holds five numbers: the energy,
        // two toss and two doss.
        std::array<double, 2> toss{}, doss{};
        in.integrate(edos[static_cast<std::size_t>(i)], toss, doss);
        {
            FreeRecord r(out);
            r << edos[static_cast<std::size_t>(i)];
            for (int sp = 0; sp < s.nspin; ++sp) r << toss[static_cast<std::size_t>(sp)];
            for (int sp = 0; sp < s.nspin; ++sp) r << doss[static_cast<std::size_t>(sp)];
        }
        if (t.fatdata != 1) continue;
        pdos.clear();
        accumulate(in, pdos, blocks);
        symmetrise(in, pdos, sym);
        for (int j = 1; j <= s.norbs; ++j)
            for (int sp = 1; sp <= s.nspin; ++sp)
                for (int a = 1; a <= s.natom; ++a)
                    for (int l = 0; l <= s.lmaxb_of_atom(a); ++l) {
                        if (!selected(s, a, l)) continue;
                        // j = 1 writes the spin-diagonal blocks, j = 2 the pairs (1,2) and (2,1).
                        const int s2 = j == 1 ? sp : 3 - sp;
                        const int nl = 2 * l + 1;
                        FreeRecord r(out);
                        for (int e = 0; e < nl * nl; ++e) r << sym.at(a, l, e % nl - l, e / nl - l, sp, s2);
                    }
    }
    replace_task_file(in.file, out);
}

}  // namespace bands
