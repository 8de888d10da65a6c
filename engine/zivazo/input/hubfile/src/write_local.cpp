// Writers of the local-matrix sections, csys, vcpa and the rational poles:
// one state block per correlated shell, rotated into the shell's output
// frame and printed in the output harmonics.

#include "hubfile/write_hub.h"
#include "matrix_blocks.h"

#include "kernels/fortran_format.h"

namespace zivazo::hub {

namespace {

struct KindHeader {
    const char* tag;
    const char* text;
};

// Indexed by kind - 1, so the order of the entries is part of the interface of HUB_WRIREP: kind 3
// takes the VDBC entry.
constexpr KindHeader kKinds[10] = {
    {"<SECTION=DHUB>", "! PARTIAL OCCUPANCIES:"},   {"<SECTION=VHUB>", "! LDA+U POTENTIAL:"},
    {"<SECTION=VDBC>", "! DBL.COUNTING POT:"},      {"<SECTION=VCNS>", "! CONSTRAINED POTENTIAL:"},
    {"<SECTION=OINV>", "! INVERSE OVERLAP INVERSE:"}, {"<SECTION=EIMP>", "! MEAN FIELD IMPURITY LEVELS:"},
    {"<SECTION=ELOC>", "! BARE IMPURITY LEVELS:"},  {"<SECTION=BMAS>", "! GUTZWILLER MASSES:"},
    {"<SECTION=DELD>", "! CHANGE IN OCCUPANCIES:"}, {"<SECTION=DELV>", "! CHANGE IN LDA+U POTENTIAL:"},
};

std::string label15(const std::string& label) { return padded(label, 15); }

std::string title_record(const std::string& label) {
    return " cState=" + label15(label) + std::string(6, ' ') + "! spin up/dn-up/dn data are :";
}

// Common body of HUB_WRIREP and HUB_WRICSYS. The emptiness tests come before the header, so a
// section without data leaves no tag in the output. The rotation is built for each shell, as the
// output frame belongs to the pair of l and atom. An empty header is skipped and the blocks follow
// without a tag.
void shell_blocks(std::ostream& out, const std::string& header, const LocalSet& source, const HubRunInputs& in,
                  const HubState& st, bool occupation, int format) {
    const auto shells = correlated_shells(in, st.corr);
    if (shells.empty() || source.empty()) return;
    if (!header.empty()) out << header << '\n';
    for (const auto& sh : shells) {
        const auto rot = frame_rotation(st.corr.out(sh.l, sh.atom), sh.l, source.nlm());
        out << title_record(shell_label(in, sh, st.ctrl.yharm)) << '\n';
        print_block(block_for_output(source, sh.atom, sh.l, rot, in, occupation), sh.l, in, st.ctrl.yharm, format,
                    out);
    }
}

std::string section_header(const char* tag, int blanks, const char* text) {
    return std::string(" ") + tag + std::string(static_cast<std::size_t>(blanks), ' ') + text;
}

}  // namespace

// Kinds 1 to 8 are taken from st.mats.local, and any other kind from changes, which the caller has
// to supply; a null pointer there ends the call with no output. Format 0 means the one in st.ctrl.
void HUB_WRIREP(std::ostream& out, int kind, const HubRunInputs& in, const HubState& st, const LocalSet* changes,
                int format) {
    if (in.hubfile_status == 0) return;
    if (format == 0) format = st.ctrl.format;
    const LocalSet* source = kind >= 1 && kind <= 8 ? &st.mats.local[static_cast<std::size_t>(kind - 1)] : changes;
    if (!source) return;
    // A kind outside 1 to 10 has no entry in kKinds, so its blocks are written from changes
    // without a section tag.
    const std::string header =
        kind >= 1 && kind <= 10 ? section_header(kKinds[kind - 1].tag, 14, kKinds[kind - 1].text) : std::string();
    // Kinds 1 and 9, the occupancies and their change, are the ones that ask block_for_output for
    // its occupation treatment.
    shell_blocks(out, header, *source, in, st, kind == 1 || kind == 9, format);
}

// The transformation matrices take the same path as the local matrices, with the occupation flag
// off.
void HUB_WRICSYS(std::ostream& out, const HubRunInputs& in, const HubState& st, int format) {
    if (in.hubfile_status == 0) return;
    if (format == 0) format = st.ctrl.format;
    shell_blocks(out, section_header("<SECTION=CSYS>", 14, "! TRANSFORMATION MATRICES:"), st.mats.csys, in, st,
                 false, format);
}

// Needs a DMFT scheme and a nonzero ncpamax. The test for an empty vcpa also protects the later
// call of front(), which supplies nlm for the rotation.
void HUB_WRIVCPA(std::ostream& out, const HubRunInputs& in, const HubState& st, int format) {
    const auto& c = st.corr;
    if (!dmft_scheme(st.ctrl.scheme) || in.hubfile_status == 0 || c.ncpamax == 0) return;
    if (format == 0) format = st.ctrl.format;
    const auto shells = correlated_shells(in, c);
    if (shells.empty() || st.mats.vcpa.empty()) return;
    out << section_header("<SECTION=VCPA>", 3, "! RANDOM POTENTIALS FOR CORRELATED SITES:") << '\n';
    for (const auto& sh : shells) {
        const auto label = shell_label(in, sh, st.ctrl.yharm);
        const auto& vcpa = st.mats.vcpa;
        const auto rot = frame_rotation(c.out(sh.l, sh.atom), sh.l, vcpa.front().nlm());
        // Bounded both by the shell's own ncpa and by the sets that exist: ncpa = 2 with three
        // sets prints iCPA 1 and 2, and a shell with ncpa = 0 prints nothing.
        for (int k = 1; k <= c.ncpa(sh.l, sh.atom) && k <= static_cast<int>(vcpa.size()); ++k) {
            out << " cState=" << label15(label) << " ; iCPA = " << kernels::format_I(k, 3) << '\n';
            print_block(block_for_output(vcpa[static_cast<std::size_t>(k - 1)], sh.atom, sh.l, rot, in, false), sh.l,
                        in, st.ctrl.yharm, format, out);
        }
    }
}

// Each shell gets its pole count, the constant at infinity, then four matrices per pole. Kind 1
// takes sigma_inf, srat and npol; other kinds take delta_inf, drat and npld. An empty constant
// suppresses the whole section, even if poles are present.
void HUB_WRIRAT(std::ostream& out, int kind, const HubRunInputs& in, const HubState& st, int format) {
    if (!dmft_scheme(st.ctrl.scheme) || in.hubfile_status == 0) return;
    if (format == 0) format = st.ctrl.format;
    const auto& c = st.corr;
    const auto shells = correlated_shells(in, c);
    const LocalSet& constant = kind == 1 ? st.mats.sigma_inf : st.mats.delta_inf;
    const auto& poles = kind == 1 ? st.mats.srat : st.mats.drat;
    if (shells.empty() || constant.empty()) return;
    out << (kind == 1 ? section_header("<SECTION=SRAT>", 14, "! RAT. INTERPOLATION FOR SIGMA:")
                      : section_header("<SECTION=DRAT>", 14, "! RAT. INTERPOLATION FOR DELTA:"))
        << '\n';
    static const char* titles[4] = {"!!! V coefficients", "!!! W coefficients", "!!! P poles positions",
                                    "!!! O overlap matrix"};
    for (const auto& sh : shells) {
        const auto label = shell_label(in, sh, st.ctrl.yharm);
        const int q = kind == 1 ? c.npol(sh.l, sh.atom) : c.npld(sh.l, sh.atom);
        const auto rot = frame_rotation(c.out(sh.l, sh.atom), sh.l, constant.nlm());
        out << " cState=" << label15(label) << " ; nPoles = " << kernels::format_I(q, 3) << '\n';
        out << (kind == 1 ? "!!! Sigma(infinity)" : "!!! Delta(infinity)") << '\n';
        out << " cState=" << label15(label) << '\n';
        print_block(block_for_output(constant, sh.atom, sh.l, rot, in, false), sh.l, in, st.ctrl.yharm, format, out);
        // The pole is the outer loop, so V, W, P and O of one pole stand together. With q = 2 a
        // shell has 1 + 2 * 4 = 9 matrices. The order of titles must agree with the order of the
        // four sets in poles.
        for (int p = 1; p <= q; ++p)
            for (int k = 0; k < 4; ++k) {
                out << titles[k] << '\n';
                out << " cState=" << label15(label) << " ; iPol = " << kernels::format_I(p, 3) << '\n';
                const auto& set = poles[k];
                // A pole counted in nPoles but absent from the set still gets a block, printed
                // from a new work set, which keeps four matrices per pole in the section.
                if (p <= static_cast<int>(set.size()))
                    print_block(block_for_output(set[static_cast<std::size_t>(p - 1)], sh.atom, sh.l, rot, in, false),
                                sh.l, in, st.ctrl.yharm, format, out);
                else
                    print_block(work_set(constant.nlm()), sh.l, in, st.ctrl.yharm, format, out);
            }
    }
}

// Shared with the frequency tables, so the number layout of their record lines is set here: a
// Fortran G edit of width 14 with 7 significant digits.
std::string frequency_text(double w) { return kernels::format_G(w, 14, 7); }

}  // namespace zivazo::hub
