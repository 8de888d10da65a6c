// Writers of the frequency tables (sigw/delw, sigr/delr) and of the plot
// tables sigf/delf, streamed from the frequency scratch file.

#include "hubfile/write_hub.h"
#include "matrix_blocks.h"

#include "harmonics/lblock.h"
#include "harmonics/transform.h"
#include "kernels/fortran_format.h"
#include "numtext/numtext.h"

namespace zivazo::hub {

namespace {

// Both axes share this loop: matsubara picks the mesh, the tag and the record labels, while kind 1
// selects the self-energy and any other value the hybridization. A format of 0 stands for the one
// in st.ctrl. With no correlated shell or no scratch file it returns before the header, so an
// empty section is not left behind. The state is not const because the scratch reads fill st.mats.
void write_tables(std::ostream& out, int kind, const HubRunInputs& in, HubState& st, int format, bool matsubara) {
    if (format == 0) format = st.ctrl.format;
    const auto shells = correlated_shells(in, st.corr);
    if (shells.empty() || !st.scratch.exists()) return;
    const int n = matsubara ? st.mesh.nmsb : st.mesh.nomg;
    const std::vector<double>& mesh = matsubara ? st.meshes.wmsb : st.meshes.womg;
    const char* tag = matsubara ? (kind == 1 ? "<SECTION=SIGW>" : "<SECTION=DELW>")
                                : (kind == 1 ? "<SECTION=SIGR>" : "<SECTION=DELR>");
    const char* text = matsubara ? (kind == 1 ? "! DMFT SELF-ENERGY:" : "! HYBRIDIZATION FUNCTION:")
                                 : (kind == 1 ? "! SELF-ENERGY AT REAL AXIS:" : "! HYBRIDIZATION AT REAL AXIS:");
    out << ' ' << tag << std::string(14, ' ') << text << '\n';
    out << " nMsi  =" << kernels::format_I(n, 10) << std::string(11, ' ') << label40("! # of frequencies") << '\n';
    const auto atoms = correlated_atoms(in, st.corr);
    const int nlm = st.mats.sigma_w.nlm();
    // The bound is inclusive, since n is the last frequency index: with n = 2 each shell gets
    // blocks for k = 0, 1 and 2.
    for (int k = 0; k <= n; ++k)
        for (std::size_t j = 0; j < atoms.size(); ++j) {
            // The record is found by the atom's position in the list of correlated atoms, counted
            // from 1, not by its atom number: with atoms {2, 5}, atom 5 is read as 2. The read
            // must precede the shell loop, which takes its matrices from st.mats.
            st.scratch.read(k, static_cast<int>(j + 1), st.mats);
            for (const auto& sh : shells) {
                if (sh.atom != atoms[j]) continue;
                const auto rot = frame_rotation(st.corr.out(sh.l, sh.atom), sh.l, nlm);
                // A mesh with fewer than n + 1 points gives 0.0 for the frequencies it lacks
                // instead of being read past its end.
                const double w = static_cast<std::size_t>(k) < mesh.size() ? mesh[static_cast<std::size_t>(k)] : 0.0;
                out << " cState=" << padded(shell_label(in, sh, st.ctrl.yharm), 15)
                    << (matsubara ? " ; iMsb = " : " ; iOmg = ") << kernels::format_I(k, 7)
                    << (matsubara ? " ; wMsb = " : " ; wOmg = ") << frequency_text(w) << '\n';
                const LocalSet& set = kind == 1 ? st.mats.sigma_w : st.mats.delta_w;
                print_block(block_for_output(set, sh.atom, sh.l, rot, in, false), sh.l, in, st.ctrl.yharm, format, out);
            }
        }
}

// The width of 17 equals that of the integer fields in HUB_WRIPLOT, 5 digits and 12 blanks, which
// keeps titles and integers in the same columns.
std::string cell(std::string_view text) { return padded(text, 17); }
std::string number_cell(double v) { return RELL_TO_CHAR(v, 1e-7) + std::string(7, ' '); }

}  // namespace

// In schemes other than IMA and RAT, or with hubfile_status 0, the stream stays untouched, so the
// call needs no scheme test around it.
void HUB_WRISIGW(std::ostream& out, int kind, const HubRunInputs& in, HubState& st, int format) {
    if ((st.ctrl.scheme != SCHEME_IMA && st.ctrl.scheme != SCHEME_RAT) || in.hubfile_status == 0) return;
    write_tables(out, kind, in, st, format, true);
}

// Real-axis counterpart of HUB_WRISIGW, tied to the REA scheme alone; the two never both write for
// the same state.
void HUB_WRISIGR(std::ostream& out, int kind, const HubRunInputs& in, HubState& st, int format) {
    if (st.ctrl.scheme != SCHEME_REA || in.hubfile_status == 0) return;
    write_tables(out, kind, in, st, format, false);
}

// Writes one row per frequency, with the diagonal elements of the shells side by side. A zero
// sigmaf (kind 1) or deltaf (kind 2) turns the table off. The format comes from st.ctrl alone and
// decides whether imaginary columns are added.
void HUB_WRIPLOT(std::ostream& out, int kind, const HubRunInputs& in, HubState& st) {
    if (st.ctrl.scheme != SCHEME_REA || in.hubfile_status == 0) return;
    if ((kind == 1 && st.ctrl.sigmaf == 0) || (kind == 2 && st.ctrl.deltaf == 0)) return;
    const auto shells = correlated_shells(in, st.corr);
    if (shells.empty() || !st.scratch.exists()) return;
    const int format = st.ctrl.format;
    out << (kind == 1 ? " <SECTION=SIGF>" + std::string(14, ' ') + "! SELF-ENERGY IN PLOT FORM:"
                      : " <SECTION=DELF>" + std::string(14, ' ') + "! HYBRIDIZATION IN PLOT FORM:")
        << '\n';
    // Columns: every part, then atoms ascending, each shell's spins and m.
    std::vector<std::string> titles{cell("Frequency")};
    // One d shell with nspin = 2 and format = 2 gives 1 + 2 * 2 * 5 = 21 titles. The part loop is
    // outermost because the rows list the real parts of all shells before the imaginary ones.
    for (int part = 1; part <= format; ++part)
        for (const auto& sh : shells)
            for (int s = 1; s <= in.nspin; ++s)
                for (int m = -sh.l; m <= sh.l; ++m)
                    titles.push_back(cell(shell_label(in, sh, st.ctrl.yharm) + "{" +
                                          std::to_string(s * (sh.l + m + 1)) + "}" + (part == 1 ? "Re" : "Im")));
    const int columns = static_cast<int>(titles.size());
    const bool real_grid = st.mesh.grid == 1;
    const int n = real_grid ? st.mesh.nomg : st.mesh.nmsb;
    const std::vector<double>& mesh = real_grid ? st.meshes.womg : st.meshes.wmsb;
    out << ' ' << n + 1 << ' ' << columns << '\n';
    // The frequency column gets first and the remaining columns get rest: with three columns,
    // integers(1, 2) yields 1 2 2.
    auto integers = [&](int first, int rest) {
        std::string line = kernels::format_I(first, 5) + std::string(12, ' ');
        for (int c = 1; c < columns; ++c) line += kernels::format_I(rest, 5) + std::string(12, ' ');
        out << line << '\n';
    };
    integers(1, 1);
    std::string title_line;
    for (const auto& t : titles) title_line += t;
    out << title_line << '\n';
    integers(1, 2);
    const auto atoms = correlated_atoms(in, st.corr);
    const int nlm = st.mats.sigma_w.nlm();
    for (int k = 0; k <= n; ++k) {
        std::vector<cplx> values;
        // Values are gathered atom by atom, while the titles simply follow shells. The columns
        // match their titles only as long as both lists name the atoms in the same order.
        for (std::size_t j = 0; j < atoms.size(); ++j) {
            st.scratch.read(k, static_cast<int>(j + 1), st.mats);
            for (const auto& sh : shells) {
                if (sh.atom != atoms[j]) continue;
                const auto rot = frame_rotation(st.corr.out(sh.l, sh.atom), sh.l, nlm);
                const LocalSet& set = kind == 1 ? st.mats.sigma_w : st.mats.delta_w;
                const auto x = block_for_output(set, sh.atom, sh.l, rot, in, false);
                // The diagonal of the spin-diagonal blocks in the output harmonics.
                const int d = 2 * sh.l + 1, n = 2 * d;
                // The matrix is stored by columns and starts at zero, so spin blocks skipped below
                // stay zero. For l = 2, d = 5 and n = 10: the element r = 2, q = 1, m1 = -2, m2 =
                // 0 lands at 5 + 10 * 2 = 25. This n hides the frequency limit of the same name
                // within the shell loop.
                std::vector<cplx> spinor(static_cast<std::size_t>(n * n));
                for (int r = 1; r <= 2; ++r)
                    for (int q = 1; q <= 2; ++q) {
                        if (r != q && in.norbs != 2) continue;
                        // With nspin = 1 both diagonal blocks are filled from spin 1. Off-diagonal
                        // blocks are told apart by r and read from component 2.
                        const int spin = r == q ? (in.nspin == 1 ? 1 : r) : r;
                        const int comp = r == q ? 1 : 2;
                        for (int m1 = -sh.l; m1 <= sh.l; ++m1)
                            for (int m2 = -sh.l; m2 <= sh.l; ++m2)
                                spinor[static_cast<std::size_t>((r - 1) * d + m1 + sh.l + n * ((q - 1) * d + m2 + sh.l))] =
                                    x[harmonics::spin_set_index(nlm, static_cast<int>(lblock_element(sh.l, m1, m2)), spin, comp)];
                    }
                // The change of harmonics must come before the diagonal is taken, because it mixes
                // matrix elements.
                if (st.ctrl.yharm != harmonics::REP_SPHERICAL)
                    harmonics::LIB_TRANSCUB(n, st.ctrl.yharm, n, st.ctrl.yharm, spinor);
                // Only the first nspin diagonal blocks are kept, matching the titles. For a d
                // shell, s = 2 and i = 0 pick index 5 + 10 * 5 = 55.
                for (int s = 1; s <= in.nspin; ++s)
                    for (int i = 0; i < d; ++i)
                        values.push_back(spinor[static_cast<std::size_t>((s - 1) * d + i + n * ((s - 1) * d + i))]);
            }
        }
        std::string row = number_cell(static_cast<std::size_t>(k) < mesh.size() ? mesh[static_cast<std::size_t>(k)] : 0.0);
        for (const auto& v : values) row += number_cell(v.real());
        if (format == 2)
            for (const auto& v : values) row += number_cell(v.imag());
        out << row << '\n';
    }
}

}  // namespace zivazo::hub
