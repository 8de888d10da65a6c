/*
 * Carries one shell's matrix block between the text of HUBFILE and the module arrays. On input
 * read_matrix_block parses the text into a work set, block_to_global rotates it to the global
 * frame and the new spin axis, store_block places it, and complete_spin fills a missing second
 * spin. On output block_for_output copies and rotates a block back, and print_block writes it.
 * Work sets have room for two spins and two orbit parts whatever the run uses. spinor_matrix and
 * add_spinor convert between a stored block and one matrix over both spins.
 */
#include "matrix_blocks.h"

#include "engine/run_stop.h"
#include "harmonics/lblock.h"
#include "harmonics/local_rotation.h"
#include "harmonics/rotation_blocks.h"
#include "harmonics/spin_axis.h"
#include "harmonics/text_blocks.h"

namespace zivazo::hub {

using harmonics::spin_set_index;

int module_nlm(const HubRunInputs& in) { return harmonics::lblock_length(in.lmax()); }

ShellRotation frame_rotation(const Frame& frame, int l, int nlm) {
    ShellRotation r;
    // The larger of the two lengths is taken, so rotl also has room for a shell whose l lies
    // beyond the nlm given.
    r.rotl.assign(static_cast<std::size_t>(std::max(nlm, harmonics::lblock_length(l))), cplx{});
    harmonics::LIB_LROTMAT(l, frame.axis, frame.angle, frame.inv, frame.sys, r.rotl, nlm);
    harmonics::LIB_YROTMAT(frame.axis, frame.angle, frame.inv, frame.spn, r.usp);
    return r;
}

std::vector<cplx> work_set(int nlm) { return std::vector<cplx>(harmonics::spin_set_length(nlm, 2)); }

void read_matrix_block(std::span<const Record> text, int first, int l, const CtrlSettings& ctrl, int nlm,
                       std::vector<cplx>& w, std::string_view section, int header_line) {
    if (l > 3) engine::TERMINATE("<HUB_WRITEREP>: L > 3 not allowed!");
    if ((ctrl.iharm == harmonics::REP_SPINOR || ctrl.iharm == harmonics::REP_RELCUB) && ctrl.rspin != 2)
        engine::stop_in("HUB_READHUB",
                        {hubfile_name() + ", <SECTION=" + std::string(section) + ">: matrices in the spinor or relcub",
                         "harmonics mix both spins and need rspin = Both."},
                        "Wrong <<Rspin>> keyword in HUBFILE");
    const int nl = matrix_block_lines(l, ctrl);
    // Has to precede the copy below, which forms iterators from first and nl without a check of
    // its own.
    if (first < 0 || first + nl > static_cast<int>(text.size()))
        section_too_short(section, "the matrix block of a correlated shell", first + nl, static_cast<int>(text.size()));
    // The title lines of the sub-blocks are free text: blanked before parsing.
    std::vector<std::string> block(text.begin() + first, text.begin() + first + nl);
    // One title every 2l+2 lines: for l = 2 the indices 0, 6, 12 and so on are blanked. The lines
    // stay in place, so block[i] still corresponds to file line header_line + first + i.
    for (std::size_t i = 0; i < block.size(); i += static_cast<std::size_t>(2 * l + 2)) block[i].assign(RECORD_WIDTH, ' ');
    std::fill(w.begin(), w.end(), cplx{});
    harmonics::HUB_READREP(w, nlm, ctrl.rspin, ctrl.rorbs, l, ctrl.iharm, ctrl.format, block,
                           harmonics::TextSource{hubfile_name() + ", section " + std::string(section),
                                                 header_line + first});
}

std::vector<cplx> block_to_global(const std::vector<cplx>& w, int l, const ShellRotation& rot, const Axis& axmag,
                                  const Axis& axold, const CtrlSettings& ctrl, int nlm, bool occupation) {
    std::vector<cplx> x = work_set(nlm);
    if (occupation)
        harmonics::LIB_LBLKROT3(x, w, l, rot.rotl, rot.usp, nlm, ctrl.rspin, ctrl.rorbs);
    else
        harmonics::LIB_LBLKROT4(x, w, l, rot.rotl, rot.usp, nlm, ctrl.rspin, ctrl.rorbs);
    harmonics::LIB_LBLKTRANS(x, l, nlm, ctrl.rspin, ctrl.rorbs, axmag, axold);
    return x;
}

void store_block(LocalSet& target, int atom, int l, const std::vector<cplx>& x, const CtrlSettings& ctrl,
                 const HubRunInputs& in, bool average) {
    const int nlm = target.nlm();
    const int d = 2 * l + 1;
    const int off = harmonics::lblock_offset(l);
    // The loop further down adds into the target, so the shell's block has to start from zero.
    // Other shells of the atom share the array and are left alone.
    for (int c = 1; c <= in.norbs; ++c)
        for (int s = 1; s <= in.nspin; ++s)
            for (int e = off; e < off + d * d; ++e) target(e, atom, s, c) = 0.0;
    // Two spins read for an unpolarised run fall on one element: diagonal values 0.6 and 0.4 give
    // 0.5 when averaged and 1.0 when summed.
    const double weight = average && in.nspin == 1 && ctrl.rspin == 2 ? 0.5 : 1.0;
    for (int o = 1; o <= ctrl.rorbs; ++o) {
        if (o == 2 && in.norbs == 1) continue;  // spin-flip blocks belong to spin-orbit runs only
        for (int s = 1; s <= ctrl.rspin; ++s) {
            // With nspin = 2 and rspin = 1 just spin 1 receives data here; spin 2 stays zero until
            // complete_spin copies it.
            const int t = in.nspin == 1 ? 1 : s;
            const int c = in.norbs == 1 ? 1 : o;
            for (int e = off; e < off + d * d; ++e)
                target(e, atom, t, c) += weight * x[spin_set_index(nlm, e, s, o)];
        }
    }
}

void complete_spin(LocalSet& target, int atom, int l, const CtrlSettings& ctrl, const HubRunInputs& in) {
    if (in.nspin != 2 || ctrl.rspin != 1) return;
    const int d = 2 * l + 1;
    const int off = harmonics::lblock_offset(l);
    for (int e = off; e < off + d * d; ++e) target(e, atom, 2, 1) = target(e, atom, 1, 1);
}

std::vector<cplx> block_for_output(const LocalSet& source, int atom, int l, const ShellRotation& rot,
                                   const HubRunInputs& in, bool occupation) {
    const int nlm = source.nlm();
    std::vector<cplx> copy = work_set(nlm), x = work_set(nlm);
    const int d = 2 * l + 1;
    const int off = harmonics::lblock_offset(l);
    for (int o = 1; o <= in.norbs; ++o)
        for (int s = 1; s <= in.nspin; ++s)
            for (int e = off; e < off + d * d; ++e) copy[spin_set_index(nlm, e, s, o)] = source(e, atom, s, o);
    if (occupation)
        harmonics::LIB_LBLKROT1(x, copy, l, rot.rotl, rot.usp, nlm, in.nspin, in.norbs);
    else
        harmonics::LIB_LBLKROT2(x, copy, l, rot.rotl, rot.usp, nlm, in.nspin, in.norbs);
    return x;
}

void print_block(const std::vector<cplx>& w, int l, const HubRunInputs& in, int yharm, int format, std::ostream& out) {
    // The work set holds 2 x 2 spin and orbit parts, so a quarter of its length is nlm.
    const int nlm = static_cast<int>(w.size() / 4);
    harmonics::HUB_WRITEREP(w, nlm, in.nspin, in.norbs, in.nspin, in.norbs, l, yharm, format, out);
}

namespace {

// Pairs every element of a shell's spinor matrix (its index) with the
// l-block element of a module array that it stands for (element, spin and
// spin-orbit component).  Without spin-orbit coupling only the
// spin-diagonal blocks take part.
template <class F>
void for_each_spinor_element(int l, const HubRunInputs& in, F&& f) {
    const int d = 2 * l + 1, n = 2 * d;
    for (int r = 1; r <= 2; ++r)
        for (int q = 1; q <= 2; ++q) {
            // The skipped spin-flip quarters stay zero in spinor_matrix and are not added by
            // add_spinor.
            if (r != q && in.norbs != 2) continue;
            // An unpolarised run stores one spin, so both diagonal quarters map to spin 1. A
            // spin-flip quarter is stored under its row spin r.
            const int spin = r == q ? (in.nspin == 1 ? 1 : r) : r;
            const int comp = r == q ? 1 : 2;
            // The index runs down columns, spin outermost. For l = 1 (d = 3, n = 6), r = 2, q = 1,
            // m1 = -1, m2 = 0 give row 3, column 1 and so index 3 + 6 * 1 = 9.
            for (int m1 = -l; m1 <= l; ++m1)
                for (int m2 = -l; m2 <= l; ++m2)
                    f(static_cast<std::size_t>((r - 1) * d + m1 + l + n * ((q - 1) * d + m2 + l)),
                      static_cast<int>(lblock_element(l, m1, m2)), spin, comp);
        }
}

}  // namespace

std::vector<cplx> spinor_matrix(const LocalSet& set, int atom, int l, const HubRunInputs& in) {
    const int n = 2 * (2 * l + 1);
    std::vector<cplx> mat(static_cast<std::size_t>(n * n));
    for_each_spinor_element(l, in, [&](std::size_t i, int e, int spin, int comp) { mat[i] = set(e, atom, spin, comp); });
    return mat;
}

void add_spinor(LocalSet& set, int atom, int l, const std::vector<cplx>& mat, const HubRunInputs& in) {
    // With nspin = 1 both diagonal quarters add into the same element, so the factor 0.5 yields
    // their mean; with nspin = 2 each has its own element and the factor is 1.
    const double factor = in.nspin / 2.0;
    for_each_spinor_element(l, in,
                            [&](std::size_t i, int e, int spin, int comp) { set(e, atom, spin, comp) += factor * mat[i]; });
}

}  // namespace zivazo::hub
