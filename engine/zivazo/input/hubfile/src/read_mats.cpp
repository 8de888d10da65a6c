// The positional matrix sections of HUBFILE: the eight local-matrix
// sections, the custom transformation section csys and the random
// potentials vcpa.

#include "hubfile/read_hub.h"
#include "matrix_blocks.h"

#include "engine/memory_book.h"
#include "engine/run_stop.h"
#include "harmonics/lblock.h"
#include "kernels/specfun.h"
#include "numlib/cfinv.h"

namespace zivazo::hub {

namespace {

// The lower-case name is the one open_section searches for; messages show it through upper().
struct LocalSection {
    const char* name;
    const char* label;
};

// The order is that of the kinds in st.mats.local: entry q is read into local[q], and constants
// such as DHUB and OINV index the same positions. Moving an entry here alone would load a section
// into the wrong matrix.
constexpr LocalSection kLocalSections[LOCAL_KINDS] = {
    {"dhub", "! PARTIAL OCCUPANCIES"},      {"vhub", "! LDA+U POTENTIAL/SIGMA(OO)"},
    {"vdbc", "! DOUBLE COUNTING POTENTIAL"}, {"vcns", "! CONSTRAINED POTENTIAL"},
    {"oinv", "! INVERSE OVERLAP INVERSE"},  {"eimp", "! MEAN FIELD IMPURITY LEVELS"},
    {"eloc", "! BARE IMPURITY LEVELS"},     {"bmas", "! MASS RENORMALIZATION DATA"},
};

std::string upper(std::string text) {
    // The cast to unsigned char is required because std::toupper is undefined for negative
    // character values other than EOF.
    for (auto& ch : text) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return text;
}

// value on the diagonal of every l-block of component 1, 0 elsewhere.
void set_diagonal(LocalSet& set, const HubRunInputs& in, cplx value) {
    // Clears the whole set first, so the spin-flip component and the off-diagonal elements end as
    // zero whatever was there before.
    set.zero();
    const int L = in.lmax();
    for (int a = 1; a <= in.natom; ++a)
        for (int s = 1; s <= in.nspin; ++s)
            for (int l = 0; l <= L; ++l)
                for (int m = -l; m <= l; ++m) set(static_cast<int>(lblock_element(l, m, m)), a, s, 1) = value;
}

// Reads every correlated shell's block of a located section into `target`
// (or drops it when `keep` says no), starting on the record after the header.
template <class Keep>
void read_shell_blocks(Section& s, const HubRunInputs& in, const HubState& st, LocalSet* target, bool occupation,
                       bool average, bool turn_spin, Keep keep, std::string_view name) {
    const int nlm = module_nlm(in);
    // The view ends with the section, so the block reader is not handed records that belong to the
    // next one.
    const std::span<const Record> text = s.sect.first(static_cast<std::size_t>(s.nsec));
    std::vector<cplx> w = work_set(nlm);
    // Each shell takes one title line and then its matrix lines. With blocks of 10 lines the
    // titles stand at 1, 12 and 23, which is why line advances by the block length plus one.
    int line = 1;  // the shell title, 0-based in the section
    for (const auto& sh : correlated_shells(in, st.corr)) {
        if (line >= s.nsec) section_too_short(name, "the title of a correlated shell", line + 1, s.nsec);
        read_matrix_block(text, line + 1, sh.l, st.ctrl, nlm, w, name, s.istart);
        line += matrix_block_lines(sh.l, st.ctrl) + 1;
        const auto rot = frame_rotation(st.corr.inp(sh.l, sh.atom), sh.l, nlm);
        const Axis& axmag = st.corr.axmag(sh.l, sh.atom);
        // Without turn_spin both axes passed on are the same, so the block is not moved from an
        // old spin axis to the current one. The csys section is read this way.
        const Axis& axold = turn_spin ? st.corr.axold(sh.l, sh.atom) : axmag;
        const auto x = block_to_global(w, sh.l, rot, axmag, axold, st.ctrl, nlm, occupation);
        // The decision comes after the block has been read and line moved on, because a refused
        // shell still occupies its place in the section.
        if (target && keep(sh)) store_block(*target, sh.atom, sh.l, x, st.ctrl, in, average);
    }
}

}  // namespace

// The sets are made anew and given their defaults before any section is read. A section that is
// absent or has only a header thus leaves unit matrices in oinv and bmas, chem on the diagonal of
// eimp, and the newly made set in the others. Needs st.mesh.chem and the shells in st.corr.
void HUB_READHUB_MATS(std::vector<Record>& records, const HubRunInputs& in, HubState& st) {
    const int nlm = module_nlm(in);
    auto& m = st.mats;
    auto make = [&] { return LocalSet(nlm, in.natom, in.nspin, in.norbs); };
    for (auto& set : m.local) set = make();
    m.sigma_0 = m.sigma_inf = m.delta_inf = m.sigma_w = m.delta_w = m.third_w = make();
    m.sigma_c = m.sigma_d = m.ekin = m.alam = m.bemat = m.ebmat = make();
    set_diagonal(m.local[OINV], in, 1.0);
    set_diagonal(m.local[BMAS], in, 1.0);
    set_diagonal(m.local[EIMP], in, st.mesh.chem);
    book_memory(in, st, engine::MemoryBook::megabytes(15.0 * 16.0 * nlm * in.natom * in.nspin * in.norbs), "HUB_READHUB");

    for (int q = 0; q < LOCAL_KINDS; ++q) {
        Section s = open_section(records, kLocalSections[q].name);
        if (s.nsec < 2) continue;
        put_header_label(s, kLocalSections[q].label);
        // dhub alone is transformed as an occupation and stored without averaging; the other seven
        // sections do the opposite on both counts.
        read_shell_blocks(s, in, st, &m.local[static_cast<std::size_t>(q)], q == DHUB, q != DHUB, true,
                          [](const Shell&) { return true; }, upper(kLocalSections[q].name));
    }
}

// Every correlated shell starts from a built-in matrix, the file may replace those with crdsys 6,
// and the result is completed in spin and inverted. The inverse has to come last, since it must
// belong to the final matrix.
void HUB_READHUB_CSYS(std::vector<Record>& records, const HubRunInputs& in, HubState& st) {
    const int nlm = module_nlm(in);
    auto& m = st.mats;
    m.csys = m.csysinv = LocalSet(nlm, in.natom, in.nspin, in.norbs);
    book_memory(in, st, engine::MemoryBook::megabytes(2.0 * 16.0 * nlm * in.natom * in.nspin * in.norbs), "HUB_READHUB");
    // 196 is 7 * 7 * 4, the extents of k, m and l in the accessor below.
    std::vector<kernels::Complex> table(196);
    kernels::LIB_SPH2CUB(table);
    // S(k, m, l) with k = 1..7 fastest, m = -3..3, l = 0..3.
    auto sph2cub = [&](int k, int mm, int l) { return table[static_cast<std::size_t>((k - 1) + 7 * ((mm + 3) + 7 * l))]; };

    const auto shells = correlated_shells(in, st.corr);
    for (const auto& sh : shells) {
        // Only code 1 takes the cubic table. Any other code starts as the identity, and that is
        // also what a shell with code 6 keeps when there is no csys section.
        const bool cubic = st.corr.crdsys(sh.l, sh.atom) == 1;
        // The table ends at l = 3; a larger l would index beyond it.
        if (cubic && sh.l > 3) engine::TERMINATE("<HUB_WRITEREP>: L > 3 not allowed!");
        // The second index becomes the table's k by m2 + l + 1: for l = 2, m2 = -2 is k = 1 and m2
        // = 2 is k = 5.
        for (int s = 1; s <= in.nspin; ++s)
            for (int m1 = -sh.l; m1 <= sh.l; ++m1)
                for (int m2 = -sh.l; m2 <= sh.l; ++m2)
                    m.csys(static_cast<int>(lblock_element(sh.l, m1, m2)), sh.atom, s, 1) =
                        cubic ? sph2cub(m2 + sh.l + 1, m1, sh.l) : cplx(m1 == m2 ? 1.0 : 0.0);
    }

    Section s = open_section(records, "csys");
    if (s.nsec >= 2) {
        put_header_label(s, "! CUSTOM TRANSFORMATION MATRICES");
        // Only shells with crdsys 6 take their matrix from the file, yet the section needs a block
        // for every correlated shell, in shell order.
        read_shell_blocks(s, in, st, &m.csys, false, true, false,
                          [&](const Shell& sh) { return st.corr.crdsys(sh.l, sh.atom) == 6; }, "CSYS");
    }
    // Must precede the inversion, because spinor_matrix gathers the block over both spins.
    for (const auto& sh : shells) complete_spin(m.csys, sh.atom, sh.l, st.ctrl, in);

    // The inverse over spin and orbital indices together.
    for (const auto& sh : shells) {
        // For l = 2 there are d = 5 orbitals and, with two spins, a 10 by 10 matrix.
        const int d = 2 * sh.l + 1, n = 2 * d;
        std::vector<numlib::cplx> mat = spinor_matrix(m.csys, sh.atom, sh.l, in);
        std::vector<int> pivots(static_cast<std::size_t>(n));
        int info = 0;
        // Works in place: mat enters as the transformation and leaves as its inverse, which is
        // then added to the newly made csysinv.
        numlib::LIB_CFINV(n, mat, n, pivots, info);
        if (info != 0) engine::TERMINATE("<HUB_READHUB_CSYS>:: Error in inversion program");
        add_spinor(m.csysinv, sh.atom, sh.l, mat, in);
    }
}

void READHUB_VCPA(std::vector<Record>& records, const HubRunInputs& in, HubState& st) {
    auto& c = st.corr;
    if (!dmft_scheme(st.ctrl.scheme) || c.ncpamax == 0) return;
    const int nlm = module_nlm(in);
    // Allocated before the section is looked up, so the sets exist even when HUBFILE has no vcpa
    // section. Their number is the largest substitute count; a shell with fewer leaves the higher
    // sets as they were made.
    st.mats.vcpa.assign(static_cast<std::size_t>(c.ncpamax), LocalSet(nlm, in.natom, in.nspin, in.norbs));
    book_memory(in, st, engine::MemoryBook::megabytes(16.0 * nlm * in.natom * in.nspin * in.norbs * c.ncpamax), "HUB_READHUB");
    Section s = open_section(records, "vcpa");
    if (s.nsec <= 1) return;
    put_header_label(s, "! RANDOM POTENTIALS FOR CORRELATED SITES");
    const std::span<const Record> text = s.sect.first(static_cast<std::size_t>(s.nsec));
    std::vector<cplx> w = work_set(nlm);
    int t = 1;
    const auto shells = correlated_shells(in, c);
    for (const auto& sh : shells) {
        const auto rot = frame_rotation(c.inp(sh.l, sh.atom), sh.l, nlm);
        for (int k = 1; k <= c.ncpa(sh.l, sh.atom); ++k) {
            if (t >= s.nsec) section_too_short("VCPA", "the icpa line of a substitute", t + 1, s.nsec);
            OneLine line(text[static_cast<std::size_t>(t)]);
            int icpa = -1;
            const ItemFlags f = READ_CHAR(line.section, "icpa", icpa, "", ItemMode::read);
            // The substitutes of a shell must be numbered 1, 2, 3 and so on in file order. A
            // missing icpa or one out of turn stops the run, so a potential cannot end up with the
            // wrong substitute.
            if (!f.set || icpa != k) engine::TERMINATE("<READHUB_VCPA>:: Error Reading Random Potentials");
            read_matrix_block(text, t + 1, sh.l, st.ctrl, nlm, w, "VCPA", s.istart);
            const auto x = block_to_global(w, sh.l, rot, c.axmag(sh.l, sh.atom), c.axold(sh.l, sh.atom), st.ctrl, nlm, false);
            store_block(st.mats.vcpa[static_cast<std::size_t>(k - 1)], sh.atom, sh.l, x, st.ctrl, in, true);
            // Steps over the icpa line and the matrix to the next icpa line; with 10-line blocks
            // these stand at 1, 12 and 23.
            t += matrix_block_lines(sh.l, st.ctrl) + 1;
        }
    }
    for (const auto& sh : shells)
        for (int k = 1; k <= c.ncpa(sh.l, sh.atom); ++k)
            complete_spin(st.mats.vcpa[static_cast<std::size_t>(k - 1)], sh.atom, sh.l, st.ctrl, in);
}

}  // namespace zivazo::hub
