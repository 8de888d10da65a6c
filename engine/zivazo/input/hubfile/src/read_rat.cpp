// The rational-interpolation sections srat and drat: a constant matrix and
// matrix-valued poles per correlated shell, evaluated on the current grid
// into the frequency scratch file.

#include "hubfile/read_hub.h"
#include "matrix_blocks.h"

#include "engine/memory_book.h"
#include "engine/run_stop.h"
#include "harmonics/lblock.h"
#include "numlib/cfinv.h"

namespace zivazo::hub {

namespace {

using Matrix = std::vector<cplx>;  // n x n by columns

// Element (i, k) is stored at i + n * k, so the inner loop runs down one column of a. The product
// is built in a new matrix, leaving both factors unchanged.
Matrix multiply(const Matrix& a, const Matrix& b, int n) {
    Matrix c(static_cast<std::size_t>(n * n));
    for (int j = 0; j < n; ++j)
        for (int k = 0; k < n; ++k) {
            const cplx bkj = b[static_cast<std::size_t>(k + n * j)];
            if (bkj == cplx{}) continue;
            for (int i = 0; i < n; ++i) c[static_cast<std::size_t>(i + n * j)] += a[static_cast<std::size_t>(i + n * k)] * bkj;
        }
    return c;
}

// Sum over the poles of V (z O - P)^-1 W.
Matrix pole_sum(const std::vector<LocalSet>* poles, int count, int atom, int l, cplx z, const HubRunInputs& in) {
    // Orbitals and both spins form one index, so l = 1 gives a 6 by 6 matrix.
    const int n = 2 * (2 * l + 1);
    Matrix sum(static_cast<std::size_t>(n * n));
    for (int p = 0; p < count; ++p) {
        // The sets 0 to 3 hold V, W, P and O of the formula, in the order in which read_pass
        // stores them. Exchanging two there or here would change the sum without any error.
        const Matrix v = spinor_matrix(poles[0][static_cast<std::size_t>(p)], atom, l, in);
        const Matrix w = spinor_matrix(poles[1][static_cast<std::size_t>(p)], atom, l, in);
        const Matrix pp = spinor_matrix(poles[2][static_cast<std::size_t>(p)], atom, l, in);
        Matrix a = spinor_matrix(poles[3][static_cast<std::size_t>(p)], atom, l, in);
        // a enters as O, becomes z O - P here, and is replaced by the inverse in the call below.
        for (std::size_t i = 0; i < a.size(); ++i) a[i] = z * a[i] - pp[i];
        std::vector<int> pivots(static_cast<std::size_t>(n));
        int info = 0;
        numlib::LIB_CFINV(n, a, n, pivots, info);
        if (info != 0) {
            engine::write_line(" <HUB_READHUB>:: Error in inversion program");
            continue;  // the pole contributes nothing
        }
        const Matrix term = multiply(multiply(v, a, n), w, n);
        for (std::size_t i = 0; i < sum.size(); ++i) sum[i] += term[i];
    }
    return sum;
}

// Assigns and does not add. write_pole_records depends on this to remove the previous frequency's
// pole sum before it adds the next one.
void copy_block(const LocalSet& from, LocalSet& to, int atom, int l, const HubRunInputs& in) {
    // A shell's block is d * d consecutive elements starting at off, 25 of them for l = 2.
    const int d = 2 * l + 1, off = harmonics::lblock_offset(l);
    for (int c = 1; c <= in.norbs; ++c)
        for (int s = 1; s <= in.nspin; ++s)
            for (int e = off; e < off + d * d; ++e) to(e, atom, s, c) = from(e, atom, s, c);
}

// Pass 1 fills the self-energy side, any other value the hybridization side, by the same steps.
// Without section data it returns early, leaving the poles as HUB_READHUB_RAT made them and the
// constant as HUB_READHUB_MATS made it.
void read_pass(std::vector<Record>& records, const HubRunInputs& in, HubState& st, int pass) {
    const char* name = pass == 1 ? "srat" : "drat";
    const char* upper = pass == 1 ? "SRAT" : "DRAT";
    Section s = open_section(records, name);
    if (s.nsec < 2) return;
    put_header_label(s, pass == 1 ? "! RATIONAL INTERPOLATION FOR SIGMA" : "! RATIONAL INTERPOLATION FOR DELTA");
    const int nlm = module_nlm(in);
    const std::span<const Record> text = s.sect.first(static_cast<std::size_t>(s.nsec));
    auto& poles = pass == 1 ? st.mats.srat : st.mats.drat;
    LocalSet& constant = pass == 1 ? st.mats.sigma_inf : st.mats.delta_inf;
    std::vector<cplx> w = work_set(nlm);
    // c always ends on the last line consumed. With 10-line blocks the first npoles line is 1 and
    // the constant matrix fills 4 to 13, so c becomes 13; the first pole matrix then fills 16 to
    // 25 and c becomes 25.
    int c = 0;  // the line before the block, 0-based
    const auto shells = correlated_shells(in, st.corr);
    for (const auto& sh : shells) {
        const int nl = matrix_block_lines(sh.l, st.ctrl);
        if (c + 1 >= s.nsec) section_too_short(upper, "the npoles line of a correlated shell", c + 2, s.nsec);
        OneLine line(text[static_cast<std::size_t>(c + 1)]);
        int npoles = -1;
        READ_CHAR(line.section, "npoles", npoles, label40("! # of poles"), ItemMode::read);
        // -1 is the preset, so it means that no count was read. Zero is accepted and leaves the
        // shell with its constant matrix alone.
        if (npoles == -1) engine::TERMINATE("Cannot read SRAT/DRAT section of HUBFILE");
        const auto rot = frame_rotation(st.corr.inp(sh.l, sh.atom), sh.l, nlm);
        const Axis& axmag = st.corr.axmag(sh.l, sh.atom);
        const Axis& axold = st.corr.axold(sh.l, sh.atom);
        read_matrix_block(text, c + 4, sh.l, st.ctrl, nlm, w, upper, s.istart);
        c += nl + 3;
        store_block(constant, sh.atom, sh.l, block_to_global(w, sh.l, rot, axmag, axold, st.ctrl, nlm, false),
                    st.ctrl, in, true);
        // The file's npoles decides how many blocks are passed over, keep how many are stored.
        // With npoles = 5 and keep = 3, 20 blocks are read and 12 stored, and the next shell still
        // starts at the right line.
        const int keep = pass == 1 ? st.corr.npol(sh.l, sh.atom) : st.corr.npld(sh.l, sh.atom);
        for (int p = 1; p <= npoles; ++p)
            for (int k = 0; k < 4; ++k) {
                read_matrix_block(text, c + 3, sh.l, st.ctrl, nlm, w, upper, s.istart);
                c += nl + 2;
                if (p > keep) continue;  // poles beyond the shell's count are read and dropped
                store_block(poles[k][static_cast<std::size_t>(p - 1)], sh.atom, sh.l,
                            block_to_global(w, sh.l, rot, axmag, axold, st.ctrl, nlm, false), st.ctrl, in, true);
            }
    }
    // Spin completion waits until all shells have been stored. It runs over keep and not over
    // npoles, so pole sets the file did not supply are covered too.
    for (const auto& sh : shells) {
        complete_spin(constant, sh.atom, sh.l, st.ctrl, in);
        const int keep = pass == 1 ? st.corr.npol(sh.l, sh.atom) : st.corr.npld(sh.l, sh.atom);
        for (int k = 0; k < 4; ++k)
            for (int p = 0; p < keep; ++p) complete_spin(poles[k][static_cast<std::size_t>(p)], sh.atom, sh.l, st.ctrl, in);
    }
}

}  // namespace

// SIGMA_0 of the shell: the Hermitian part of SIGMA_W, the spin-flip block
// paired with the opposite spin.
void set_static_self_energy(HubState& st, const HubRunInputs& in, int atom, int l) {
    auto& m = st.mats;
    for (int c = 1; c <= in.norbs; ++c)
        for (int s = 1; s <= in.nspin; ++s) {
            // With two spins, component 2 pairs spin 1 with 2 and spin 2 with 1, while component 1
            // pairs each spin with itself. Together with the exchanged m1 and m2 and the conjugate
            // this forms the adjoint: a diagonal element 1 + 0.2i of component 1 becomes 1.
            const int partner = c == 1 ? s : in.nspin + 1 - s;
            for (int m1 = -l; m1 <= l; ++m1)
                for (int m2 = -l; m2 <= l; ++m2)
                    m.sigma_0(static_cast<int>(lblock_element(l, m1, m2)), atom, s, c) =
                        0.5 * (m.sigma_w(static_cast<int>(lblock_element(l, m1, m2)), atom, s, c) +
                               std::conj(m.sigma_w(static_cast<int>(lblock_element(l, m2, m1)), atom, partner, c)));
        }
}

// The pole sets are sized from st.corr before either pass indexes them. Both passes have to finish
// before write_pole_records, since it evaluates self-energy and hybridization together at each
// frequency.
void HUB_READHUB_RAT(std::vector<Record>& records, const HubRunInputs& in, HubState& st) {
    if (!dmft_scheme(st.ctrl.scheme)) return;
    const int nlm = module_nlm(in);
    const auto& c = st.corr;
    for (int k = 0; k < 4; ++k) {
        st.mats.srat[k].assign(static_cast<std::size_t>(c.npolmax), LocalSet(nlm, in.natom, in.nspin, in.norbs));
        st.mats.drat[k].assign(static_cast<std::size_t>(c.npldmax), LocalSet(nlm, in.natom, in.nspin, in.norbs));
    }
    // 64 is 16 bytes per complex value times the four matrices of a pole.
    book_memory(in, st, engine::MemoryBook::megabytes(64.0 * nlm * in.natom * in.nspin * in.norbs * (c.npolmax + c.npldmax)), "HUB_READHUB");
    read_pass(records, in, st, 1);
    read_pass(records, in, st, 2);
    write_pole_records(in, st);
}

// Evaluates constant plus poles at each point of the current grid and writes one record per
// frequency and correlated atom. sigma_w and delta_w serve as work storage, so afterwards these
// shells hold the values of the last frequency. Needs the final st.meshes and the spin-completed
// matrices.
void write_pole_records(const HubRunInputs& in, HubState& st) {
    const auto& c = st.corr;
    st.scratch.create(in, c);
    const auto atoms = correlated_atoms(in, c);
    const auto shells = correlated_shells(in, c);
    const auto& z = st.meshes.zfrq;
    // nfrq is the last index, so it is included; the second condition ends the loop at the end of
    // zfrq if that is shorter.
    for (int k = 0; k <= st.meshes.nfrq && k < static_cast<int>(z.size()); ++k)
        for (std::size_t j = 0; j < atoms.size(); ++j) {
            const int a = atoms[j];
            for (const auto& sh : shells) {
                if (sh.atom != a) continue;
                // The constant must be copied before the pole sum is added, since the copy
                // replaces the block.
                copy_block(st.mats.sigma_inf, st.mats.sigma_w, a, sh.l, in);
                copy_block(st.mats.delta_inf, st.mats.delta_w, a, sh.l, in);
                add_spinor(st.mats.sigma_w, a, sh.l,
                           pole_sum(st.mats.srat, c.npol(sh.l, a), a, sh.l, z[static_cast<std::size_t>(k)], in), in);
                add_spinor(st.mats.delta_w, a, sh.l,
                           pole_sum(st.mats.drat, c.npld(sh.l, a), a, sh.l, z[static_cast<std::size_t>(k)], in), in);
            }
            // Written after all shells of the atom are in place, because one call covers the whole
            // atom. Atoms count from 1 here, frequencies from 0.
            st.scratch.write(k, static_cast<int>(j + 1), st.mats);
            // Has to happen inside the loop, while sigma_w still holds the frequency nearest zero;
            // the next k overwrites it.
            if (k == st.meshes.ifrq0)
                for (const auto& sh : shells)
                    if (sh.atom == a) set_static_self_energy(st, in, a, sh.l);
        }
}

}  // namespace zivazo::hub
