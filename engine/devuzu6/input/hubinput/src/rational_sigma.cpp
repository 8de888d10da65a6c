// Section ratp: the rational representation of each correlated shell's
// self-energy, Sigma(z) = Sigma_inf + sum over poles of V (z O - P)^-1 W^T,
// read into the engine's representation, evaluated, and written back.

#include <algorithm>
#include <cmath>

#include "engine/run_stop.h"
#include "hub_common.h"
#include "kernels/fortran_format.h"
#include "kernels/list_directed.h"
#include "numlib/cfinv.h"

namespace devuzu6::hub {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// The order is V, W, P, O, and both the reader and the writer pick their arrays by the same index,
// so a change here has to be made in both kind selections as well.
constexpr std::array<const char*, 4> kKinds{"!!! V coefficients", "!!! W coefficients", "!!! P poles positions", "!!! O overlap matrix"};

std::string label_of(const OlderHubInputs& in, const OlderHubState& st, const Shell& sh) {
    return state_record(in, st, sh).substr(8, 10);  // " cState=" and the 10-character label
}

// `need` is one past the last record about to be read, so need == nsec still passes. The callers
// test before each read, which keeps the index `next` inside the section.
void shell_too_short(std::size_t need, const zivazo::Section& s) {
    if (need <= static_cast<std::size_t>(s.nsec)) return;
    readhub_stop({"HUBFILE <SECTION=RATP>: the blocks of the correlated shells run past the section's " + std::to_string(s.nsec - 1) +
                      " records.",
                  "Correct HUBFILE."});
}

// The coefficients of every correlated shell, in the shells' order.
void read_ratp_section(zivazo::Section& s, const OlderHubInputs& in, OlderHubState& st, Representation& rep);

}  // namespace

// Needs the ctrl, dmft and corr sections read first: it takes the scheme, the mesh wmsb, npolmax
// and each shell's npol from the state.
void HUB_READHUB_RAT(std::vector<Record>& records, const OlderHubInputs& in, OlderHubState& st, Representation& rep) {
    const int n1 = in.packed_length();
    // At least one pole set is allocated even when no shell has poles, so ratv is not empty after
    // this call, a condition HUB_PUTRAT tests.
    const int np = std::max(st.npolmax, 1);
    for (auto* arr : {&st.ratv, &st.ratw, &st.ratp, &st.rato}) {
        arr->assign(at(np), LocalSet{});
        for (LocalSet& set : *arr) set.allocate(n1, in.natom, in.nspin, in.norbs);
    }
    // P and O start with 1 on their diagonals, O in the first orbital set only. A pole the file
    // does not give therefore has z - 1 on the diagonal of z O - P instead of 0.
    for (int p = 0; p < np; ++p)
        for (int a = 1; a <= in.natom; ++a)
            for (int l = 0; l <= in.lmax(); ++l)
                for (int s = 1; s <= in.nspin; ++s)
                    for (int r = 0; r < 2 * l + 1; ++r) {
                        for (int k = 1; k <= in.norbs; ++k) st.ratp[at(p)].at(lblock_element(l, r, r), a, s, k) = 1.0;
                        st.rato[at(p)].at(lblock_element(l, r, r), a, s, 1) = 1.0;
                    }
    // Sixteen bytes for a complex number, times the four arrays V, W, P and O. The leading 16.0
    // makes the whole product a double, so large dimensions do not overflow an int.
    if (in.memory != nullptr)
        in.memory->add(engine::MemoryBook::megabytes(16.0 * 4 * np * n1 * in.natom * in.nspin * in.norbs), "HUB_READHUB_RAT");

    zivazo::Section s = zivazo::open_section(records, "ratp");
    // Record 0 is the header, so fewer than two records hold no coefficients and the starting
    // values stay.
    if (s.nsec >= 2) read_ratp_section(s, in, st, rep);
    // lda+rat: the self-energy on the logarithmic mesh is the rational form.
    if (st.ctrl.scheme != SCHEME_RAT || st.sigw_mesh.empty()) return;
    // The mesh is filled from the coefficients just read, point by point. Each k also indexes
    // wmsb, so sigw_mesh must not be longer than that mesh.
    for (std::size_t k = 0; k < st.sigw_mesh.size(); ++k)
        for (const Shell& sh : correlated_shells(in, st)) {
            // The argument is i times the Matsubara frequency, a point on the imaginary axis.
            const std::vector<cplx> sigma = rational_self_energy(in, st, sh, cplx(0.0, st.dmft.meshes.wmsb[k]));
            const int n = 2 * sh.l + 1;
            for (int o = 1; o <= in.norbs; ++o)
                for (int sp = 1; sp <= in.nspin; ++sp)
                    for (int e = 0; e < n * n; ++e) {
                        const cplx v = sigma[work_index(n1, lblock_start(sh.l) + e, sp, o)];
                        st.sigw_mesh[k].at(lblock_start(sh.l) + e, sh.atom, sp, o) = v;
                        // sigw0 takes a copy of the self-energy at the first mesh point.
                        if (k == 0) st.sigw0.at(lblock_start(sh.l) + e, sh.atom, sp, o) = v;
                    }
        }
}

namespace {

// Walks the section with a running record index `next`. A shell takes three records, its
// Sigma(infinity) block, then for each pole four blocks that each follow two label records. No
// label text is checked, so the order of records is what gives a block its meaning.
void read_ratp_section(zivazo::Section& s, const OlderHubInputs& in, OlderHubState& st, Representation& rep) {
    const int n1 = in.packed_length();
    zivazo::put_header_label(s, "! RATIONAL INTERPOLATION COEFF.");
    const std::vector<Shell> shells = correlated_shells(in, st);
    const int format = st.ctrl.format;
    std::size_t next = 1;
    for (const Shell& sh : shells) {
        const int l = sh.l;
        // Records of one matrix block. For l = 2 with one orbital set, both spins and complex
        // numbers this is 1 * 2 * 2 * 6 = 24, so a shell with one pole takes 3 + 24 + 4 * (2 + 24)
        // = 131 records.
        const std::size_t matrix = at(rep.rorbs * rep.rspin * format * (2 * l + 2));
        shell_too_short(next + 1, s);
        int npol = -1;
        // The value -1 marks npol as not read, so a file that gives -1 is refused too. With npol =
        // 0 the pole loop below does not run.
        if (!int_item(s.sect[next], "npol", npol) || npol == -1) engine::TERMINATE("Cannot read RATP section of HUBFILE");
        next += 3;  // the npol record, the Sigma label and the state record
        shell_too_short(next + matrix, s);
        const ShellFrame& frame = st.slot(sh.atom, l).inp;
        // Reads the block at `next` in the file's representation and turns it from the shell's
        // input system to the global one. The code here steps over the label records only and
        // relies on read_block to move `next` past the matrix.
        auto read_one = [&]() {
            std::vector<cplx> work(at(n1 * 4), cplx{});
            read_block(s, next, l, rep, format, work, n1, "ratp", false);
            return rotate_to_global(work, n1, l, frame, rep.rspin, rep.rorbs);
        };
        store_block(st.siginf, read_one(), n1, sh.atom, l, rep, in, false);
        // The shell's own npol comes from its corr section and may differ from the count in this
        // section, which controls how many records are walked.
        const int npol_shell = st.slot(sh.atom, l).npol;
        for (int p = 1; p <= npol; ++p)
            for (std::size_t kind = 0; kind < 4; ++kind) {
                shell_too_short(next + 2 + matrix, s);
                next += 2;  // the kind label and the ipol record
                const std::vector<cplx> block = read_one();
                // Surplus poles are read and dropped so that `next` still reaches the following
                // shell. With 3 poles in the file and npol = 2, the third pole's four blocks are
                // skipped here, which also keeps p - 1 inside the allocated arrays.
                if (p > npol_shell) continue;
                std::vector<LocalSet>& arr = kind == 0 ? st.ratv : kind == 1 ? st.ratw : kind == 2 ? st.ratp : st.rato;
                store_block(arr[at(p - 1)], block, n1, sh.atom, l, rep, in, false);
            }
    }
    // A file with one spin fills a two-spin run by copying spin 1 to spin 2, after all shells have
    // been stored.
    if (in.nspin == 2 && rep.rspin == 1)
        for (const Shell& sh : shells) {
            const int n = 2 * sh.l + 1;
            auto copy = [&](LocalSet& set) {
                for (int e = 0; e < n * n; ++e)
                    set.at(lblock_start(sh.l) + e, sh.atom, 2, 1) = set.at(lblock_start(sh.l) + e, sh.atom, 1, 1);
            };
            copy(st.siginf);
            for (int p = 0; p < st.slot(sh.atom, sh.l).npol; ++p)
                for (auto* arr : {&st.ratv, &st.ratw, &st.ratp, &st.rato}) copy((*arr)[at(p)]);
        }
}

}  // namespace

// Returns a packed array addressed by work_index in which only this shell's elements are filled.
// The poles are summed in one matrix over both spins, of order n = 2(2l+1), and the result is then
// added to Sigma_inf block by block.
std::vector<cplx> rational_self_energy(const OlderHubInputs& in, const OlderHubState& st, const Shell& sh, cplx z) {
    const int l = sh.l, a = sh.atom, nl = 2 * l + 1, n = 2 * nl;
    const int n1 = in.packed_length();
    std::vector<cplx> out(at(n1 * 4), cplx{});
    for (int k = 1; k <= in.norbs; ++k)
        for (int s = 1; s <= in.nspin; ++s)
            for (int e = 0; e < nl * nl; ++e) out[work_index(n1, lblock_start(l) + e, s, k)] = st.siginf.at(lblock_start(l) + e, a, s, k);
    const int npol = st.slot(a, l).npol;
    if (npol < 1) return out;
    // The two spin-off-diagonal blocks are stored with factors sqrt(2) and -sqrt(2). They are
    // divided out on entry and multiplied back at the end, so both places must change together.
    const double r2 = std::sqrt(2.0);
    std::vector<cplx> acc(at(n * n), cplx{});
    for (int p = 0; p < npol; ++p) {
        std::vector<cplx> q(at(n * n), cplx{}), x(q.size(), cplx{}), y(q.size(), cplx{});
        // Puts one stored block at spin position (b1, b2) of the column-major matrices. For l = 1,
        // where nl = 3 and n = 6, b1 = 0, b2 = 1, r = 2, c = 0 gives row 2, column 3, index 2 + 6
        // * 3 = 20.
        auto fill = [&](int b1, int b2, int slot, int set, double w) {
            for (int r = 0; r < nl; ++r)
                for (int c = 0; c < nl; ++c) {
                    const int e = lblock_element(l, r, c);
                    const std::size_t i = at((b1 * nl + r) + n * (b2 * nl + c));
                    q[i] = (z * st.rato[at(p)].at(e, a, slot, set) - st.ratp[at(p)].at(e, a, slot, set)) / w;
                    x[i] = st.ratv[at(p)].at(e, a, slot, set) / w;
                    y[i] = st.ratw[at(p)].at(e, a, slot, set) / w;
                }
        };
        fill(0, 0, 1, 1, 1.0);
        // A run with one spin uses its single block for the second spin too, so the full matrix
        // can be inverted.
        fill(1, 1, in.nspin == 2 ? 2 : 1, 1, 1.0);
        if (in.norbs == 2) {
            fill(0, 1, 1, 2, r2);
            fill(1, 0, 2, 2, -r2);
        }
        std::vector<int> pivots(at(n));
        int status = 0;
        // The inverse replaces q and is used as such in the product below; a nonzero status ends
        // the run.
        numlib::LIB_CFINV(n, q, n, pivots, status);
        if (status != 0) engine::TERMINATE("<HUB_READHUB_RAT>:: Error in inversion program");
        // X Q^-1 Y^T: W enters transposed, not conjugated.
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                cplx sum{};
                // The direct sum costs n^4 terms for each pole: for l = 3, n = 14 and that is
                // 38416.
                for (int e = 0; e < n; ++e)
                    for (int f = 0; f < n; ++f) sum += x[at(i + n * e)] * q[at(e + n * f)] * y[at(j + n * f)];
                acc[at(i + n * j)] += sum;
            }
    }
    // With one spin both diagonal blocks are added into slot 1, so each gets weight 0.5: two equal
    // blocks of 0.3 give 0.15 + 0.15 = 0.3. With two spins the weight is 1.
    const double half = in.nspin / 2.0;
    for (int r = 0; r < nl; ++r)
        for (int c = 0; c < nl; ++c) {
            const int e = lblock_start(l) + r + nl * c;
            for (int b = 0; b < 2; ++b) {
                const int slot = in.nspin == 1 ? 1 : b + 1;
                out[work_index(n1, e, slot, 1)] += half * acc[at((b * nl + r) + n * (b * nl + c))];
            }
            if (in.norbs == 2) {
                out[work_index(n1, e, 1, 2)] += r2 * acc[at(r + n * (nl + c))];
                out[work_index(n1, e, 2, 2)] += -r2 * acc[at((nl + r) + n * c)];
            }
        }
    return out;
}

// Returns the section as text records, in the layout read_ratp_section walks. The list is empty
// when the scheme is not a DMFT one, no shell is correlated or the coefficient arrays were not set
// up.
std::vector<std::string> HUB_PUTRAT(const OlderHubInputs& in, const OlderHubState& st) {
    std::vector<std::string> out;
    if (in.hub_flag < 1 || st.ctrl.scheme < SCHEME_IMA || st.ctrl.scheme > SCHEME_SGM || st.ratv.empty()) return out;
    const std::vector<Shell> shells = correlated_shells(in, st);
    if (shells.empty()) return out;
    const int n1 = in.packed_length();
    out.push_back(" <SECTION=RATP>" + std::string(14, ' ') + "! RATIONAL INTERPOLATION:");
    for (const Shell& sh : shells) {
        const std::string label = label_of(in, st, sh);
        const int npol = st.slot(sh.atom, sh.l).npol;
        // Works on a copy: the block is turned to the output system, then to the output harmonics,
        // then written. It uses the run's own spin and orbital counts, not those of the file that
        // was read.
        auto matrix = [&](const LocalSet& set) {
            std::vector<cplx> w(at(n1 * 4), cplx{});
            const int n = 2 * sh.l + 1;
            for (int k = 1; k <= in.norbs; ++k)
                for (int s = 1; s <= in.nspin; ++s)
                    for (int e = 0; e < n * n; ++e) w[work_index(n1, lblock_start(sh.l) + e, s, k)] = set.at(lblock_start(sh.l) + e, sh.atom, s, k);
            w = rotate_to_output(w, n1, sh.l, st.slot(sh.atom, sh.l).out, in.nspin, in.norbs);
            to_output_harmonics(w, n1, sh.l, st.ctrl.yharm, in.nspin, in.norbs);
            write_block(out, w, n1, sh.l, st.ctrl.yharm, st.ctrl.format, in.nspin, in.norbs);
        };
        // These three records are the ones the reader passes with next += 3, and the two before
        // each pole block are passed with next += 2. A record added here would shift every later
        // block.
        out.push_back(" cState=" + label + " ; nPol = " + kernels::format_I(npol, 3));
        out.push_back("!!! Sigma(infinity)");
        out.push_back(" cState=" + label);
        matrix(st.siginf);
        for (int p = 1; p <= npol; ++p)
            for (std::size_t kind = 0; kind < 4; ++kind) {
                out.push_back(kKinds[kind]);
                out.push_back(" cState=" + label + " ; iPol = " + kernels::format_I(p, 3));
                const std::vector<LocalSet>& arr = kind == 0 ? st.ratv : kind == 1 ? st.ratw : kind == 2 ? st.ratp : st.rato;
                matrix(arr[at(p - 1)]);
            }
    }
    return out;
}

}  // namespace devuzu6::hub
