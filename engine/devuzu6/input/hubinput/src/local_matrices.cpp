// The eight local-matrix sections and section csys: reading a block per
// correlated shell from the file's representation into complex spherical
// harmonics in the global frame, and writing it back in the output one.

#include <cmath>

#include "engine/run_stop.h"
#include "hub_common.h"
#include "numlib/cfinv.h"

namespace devuzu6::hub {

namespace {

// Moves matrix blocks, one per correlated shell, between positional text records and the run's
// LocalSet arrays. Reading goes through read_section, which checks the record count, has each
// block converted to complex spherical harmonics, rotates it into the global frame and hands it to
// a callback that stores it. Writing goes through write_set, which takes the opposite path:
// gather, rotate into the output frame, convert the harmonics, print. HUB_READHUB_MATS and
// HUB_PUTSIG share the code numbering 1..NMATS; HUB_READHUB_CSYS also inverts the transformation
// over spin and m.
std::size_t at(int i) { return static_cast<std::size_t>(i); }

// Entry code - 1 belongs to the same entry of kMatSections and st.mats, so a change of order has
// to be made in all of them together.
constexpr std::array<const char*, NMATS> kReaderLabels{"! PARTIAL OCCUPANCIES",  "! LDA+U POTENTIAL",
                                                        "! DOUBLE COUNTING POTENTIAL", "! CONSTRAINED POTENTIAL",
                                                        "! INVERSE OVERLAP INVERSE",   "! MEAN FIELD IMPURITY LEVELS",
                                                        "! BARE IMPURITY LEVELS",      "! STATIC SUSCEPTIBILITY"};
constexpr std::array<const char*, NMATS> kWriterLabels{"! PARTIAL OCCUPANCIES:",  "! LDA+U POTENTIAL:",
                                                        "! DBL.COUNTING POT:",     "! CONSTRAINED POTENTIAL:",
                                                        "! INVERSE OVERLAP INVERSE:", "! MEAN FIELD IMPURITY LEVELS:",
                                                        "! BARE IMPURITY LEVELS:", "! STATIC SUSCEPTIBILITY:"};

std::string upper(std::string_view s) {
    std::string u(s);
    // The cast to unsigned char is needed because std::toupper is undefined for negative char
    // values.
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

// `elements` is a double so that callers can form products such as 15.0 * n1 * natom without int
// overflow. Each element counts as 16 bytes, one double-precision complex number.
void book(const OlderHubInputs& in, double elements, std::string_view routine) {
    if (in.memory != nullptr) in.memory->add(engine::MemoryBook::megabytes(16.0 * elements), routine);
}

// Reads every shell's block of one positional section: nothing when the
// section is absent or holds its header alone.  `take` receives each block
// in the global frame.
template <class Take>
void read_section(std::vector<Record>& records, std::string_view name, std::string_view label, const OlderHubInputs& in,
                  const OlderHubState& st, const Representation& rep, Take take) {
    zivazo::Section s = zivazo::open_section(records, name);
    if (s.nsec < 2) return;
    zivazo::put_header_label(s, label);
    const std::vector<Shell> shells = correlated_shells(in, st);
    int need = 0;
    // With one slot, one orbit set and format 1, a shell of l = 1 needs 1 + 4 = 5 records and one
    // of l = 2 needs 1 + 6 = 7, so both together need 12. The check has to come before the loop
    // because read_block leaves it to its caller.
    for (const Shell& sh : shells) need += block_records(sh.l, rep, st.ctrl.format);
    require_records(s, need, name);
    const int n1 = in.packed_length();
    std::size_t next = 1;  // the record after the header
    for (const Shell& sh : shells) {
        std::vector<cplx> work(at(n1 * 4), cplx{});
        // `next` runs on from shell to shell: a block is found by its position alone, so the file
        // must hold the shells in the order correlated_shells returns them.
        read_block(s, next, sh.l, rep, st.ctrl.format, work, n1, name);
        const std::vector<cplx> global = rotate_to_global(work, n1, sh.l, st.slot(sh.atom, sh.l).inp, rep.rspin, rep.rorbs);
        take(sh, global);
    }
}

// Gathers a shell's blocks of a set into a work set (n1, 2, 2).
std::vector<cplx> gather(const LocalSet& set, const Shell& sh, const OlderHubInputs& in) {
    const int n1 = set.n1;
    const int n = 2 * sh.l + 1;
    // The factor 4 is 2 slots times 2 orbit sets, whatever nspin and norbs are; slots the run does
    // not use stay zero. With n1 = 35, element 4 of slot 2 in set 2 lands at 4 + 35 * (1 + 2) =
    // 109.
    std::vector<cplx> w(at(n1 * 4), cplx{});
    for (int k = 1; k <= in.norbs; ++k)
        for (int s = 1; s <= in.nspin; ++s)
            for (int e = 0; e < n * n; ++e)
                w[work_index(n1, lblock_start(sh.l) + e, s, k)] = set.at(lblock_start(sh.l) + e, sh.atom, s, k);
    return w;
}

std::vector<std::string> write_set(const LocalSet& set, std::string_view name, std::string_view label, const OlderHubInputs& in,
                                   const OlderHubState& st) {
    std::vector<std::string> out;
    // An empty result means no section at all, not even a header line.
    if (in.hub_flag < 1) return out;
    const std::vector<Shell> shells = correlated_shells(in, st);
    if (shells.empty()) return out;
    out.push_back(" <SECTION=" + upper(name) + ">" + std::string(14, ' ') + std::string(label));
    for (const Shell& sh : shells) {
        out.push_back(state_record(in, st, sh));
        // The rotation comes before to_output_harmonics because the gathered block is still in
        // spherical harmonics; after the conversion it would be in the wrong basis for the
        // rotation.
        std::vector<cplx> w =
            rotate_to_output(gather(set, sh, in), set.n1, sh.l, st.slot(sh.atom, sh.l).out, in.nspin, in.norbs);
        to_output_harmonics(w, set.n1, sh.l, st.ctrl.yharm, in.nspin, in.norbs);
        write_block(out, w, set.n1, sh.l, st.ctrl.yharm, st.ctrl.format, in.nspin, in.norbs);
    }
    return out;
}

// The default transformation of a shell: column m2 the (m2 + l + 1)-th cubic
// harmonic for crdsys cubic, element (m1, m2) = U(m2 + l + 1, m1); the unit
// matrix otherwise.  Both spins, orbit set 1.
void default_csys(LocalSet& csys, const Shell& sh, int crdsys, const OlderHubInputs& in) {
    const int l = sh.l;
    const int n = 2 * l + 1;
    for (int s = 1; s <= in.nspin; ++s)
        for (int m1 = 0; m1 < n; ++m1)
            for (int m2 = 0; m2 < n; ++m2)
                csys.at(lblock_element(l, m1, m2), sh.atom, s, 1) =
                    crdsys == 1 ? sph2cub_coefficient(m2 + 1, m1 - l, l) : cplx(m1 == m2 ? 1.0 : 0.0);
}

}  // namespace

// Besides the eight matrices this allocates sigw0, siginf and delinf, which HUB_READHUB_SIGW fills
// by index, so it has to run before that reader.
void HUB_READHUB_MATS(std::vector<Record>& records, const OlderHubInputs& in, OlderHubState& st, Representation& rep) {
    const int n1 = in.packed_length();
    for (LocalSet* set : {&st.mats[0], &st.mats[1], &st.mats[2], &st.mats[3], &st.mats[4], &st.mats[5], &st.mats[6], &st.mats[7],
                          &st.sigw, &st.delw, &st.sigw0, &st.siginf, &st.delinf, &st.scrw3, &st.levset1, &st.levset2})
        set->allocate(n1, in.natom, in.nspin, in.norbs);
    book(in, 15.0 * n1 * in.natom * in.nspin * in.norbs, "HUB_READHUB_MATS");
    // The inverse overlap starts as the unit matrix in the spin-diagonal blocks.
    for (int a = 1; a <= in.natom; ++a)
        for (int l = 0; l <= in.lmax(); ++l)
            for (int s = 1; s <= in.nspin; ++s)
                for (int r = 0; r < 2 * l + 1; ++r) st.mats[4].at(lblock_element(l, r, r), a, s, 1) = 1.0;

    for (int code = 1; code <= NMATS; ++code) {
        LocalSet& target = st.mats[at(code - 1)];
        read_section(records, kMatSections[at(code - 1)], kReaderLabels[at(code - 1)], in, st, rep,
                     [&](const Shell& sh, const std::vector<cplx>& global) {
                         // Only the occupancies (code 1) are summed when a file of two spins meets
                         // an unpolarised run: 0.3 and 0.4 give 0.7. A potential with the same
                         // values would be averaged to 0.35.
                         store_block(target, global, n1, sh.atom, sh.l, rep, in, code == 1);
                     });
    }
    // One spin read for a polarised run: occupancies are shared, the other
    // matrices hold for both spins.
    if (in.nspin == 2 && rep.rspin == 1)
        for (const Shell& sh : correlated_shells(in, st))
            for (int code = 1; code <= NMATS; ++code) {
                LocalSet& set = st.mats[at(code - 1)];
                const int n = 2 * sh.l + 1;
                for (int e = 0; e < n * n; ++e) {
                    cplx& up = set.at(lblock_start(sh.l) + e, sh.atom, 1, 1);
                    // `up` is a reference, so the halving changes slot 1 itself before the copy to
                    // slot 2: an occupancy of 0.8 becomes 0.4 in each spin and the total is kept.
                    if (code == 1) up *= 0.5;
                    set.at(lblock_start(sh.l) + e, sh.atom, 2, 1) = up;
                }
            }
}

std::vector<std::string> HUB_PUTSIG(int code, const OlderHubInputs& in, const OlderHubState& st) {
    // Codes count from 1; one outside the range gives no lines instead of stopping the run.
    if (code < 1 || code > NMATS) return {};
    return write_set(st.mats[at(code - 1)], kMatSections[at(code - 1)], kWriterLabels[at(code - 1)], in, st);
}

void HUB_READHUB_CSYS(std::vector<Record>& records, const OlderHubInputs& in, OlderHubState& st, Representation& rep) {
    const int n1 = in.packed_length();
    st.csys.allocate(n1, in.natom, in.nspin, in.norbs);
    st.csysinv.allocate(n1, in.natom, in.nspin, in.norbs);
    book(in, 2.0 * n1 * in.natom * in.nspin * in.norbs, "HUB_READHUB_CSYS");
    const std::vector<Shell> shells = correlated_shells(in, st);
    // The defaults are set for every correlated shell first, so csys is filled and can be inverted
    // below even when the file has no csys section.
    for (const Shell& sh : shells) default_csys(st.csys, sh, st.slot(sh.atom, sh.l).crdsys, in);
    read_section(records, "csys", "! CUSTOM TRANSFORMATION MATRICES", in, st, rep, [&](const Shell& sh, const std::vector<cplx>& h) {
        // Blocks of shells with another crdsys are still read, which keeps the record position
        // right for the next shell, but their contents are dropped in favour of the default.
        if (st.slot(sh.atom, sh.l).crdsys == 5) store_block(st.csys, h, n1, sh.atom, sh.l, rep, in, false);
    });
    const double r2 = std::sqrt(2.0);
    for (const Shell& sh : shells) {
        const int l = sh.l;
        const int n = 2 * l + 1;
        if (in.nspin == 2 && rep.rspin == 1)
            for (int e = 0; e < n * n; ++e) st.csys.at(lblock_start(l) + e, sh.atom, 2, 1) = st.csys.at(lblock_start(l) + e, sh.atom, 1, 1);
        // The full matrix over (spin, m), spin up first.
        const int dim = 2 * n;
        // Stored by columns as i + dim * j. For l = 2, n is 5 and dim is 10, so rows and columns
        // 0..4 are spin up and 5..9 spin down. With norbs 1 the blocks between the spins stay
        // zero.
        std::vector<cplx> t(at(dim * dim), cplx{});
        auto full = [&](int i, int j) -> cplx& { return t[at(i + dim * j)]; };
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c) {
                const int e = lblock_element(l, r, c);
                full(r, c) = st.csys.at(e, sh.atom, 1, 1);
                full(n + r, n + c) = st.csys.at(e, sh.atom, in.nspin == 2 ? 2 : 1, 1);
                if (in.norbs == 2) {
                    // Orbit set 2 keeps the up-down block in slot 1 scaled by sqrt(2) and the
                    // down-up block in slot 2 scaled by -sqrt(2). The factors must come off before
                    // the inversion, which needs the plain matrix.
                    full(r, n + c) = st.csys.at(e, sh.atom, 1, 2) / r2;
                    full(n + r, c) = st.csys.at(e, sh.atom, 2, 2) / (-r2);
                }
            }
        std::vector<int> work(at(dim));
        int status = 0;
        // The inverse replaces the matrix in t, so from here on full() reads elements of the
        // inverse. A nonzero status ends the run.
        numlib::LIB_CFINV(dim, t, dim, work, status);
        if (status != 0) engine::TERMINATE("<HUB_READHUB_CSYS>:: Error in inversion program");
        // With nspin 1 both diagonal blocks go into slot 1, each with weight 0.5, which gives
        // their mean; with nspin 2 the weight is 1 and each block has its own slot.
        const double half = in.nspin / 2.0;
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c) {
                const int e = lblock_element(l, r, c);
                for (int i = 0; i < 2; ++i) {
                    const int s = in.nspin == 1 ? 1 : i + 1;
                    // The sums rely on csysinv being zero after its allocation above and on each
                    // shell being visited once.
                    st.csysinv.at(e, sh.atom, s, 1) += half * full(i * n + r, i * n + c);
                }
                if (in.norbs == 2) {
                    // Puts the factors sqrt(2) and -sqrt(2) back, so that csysinv follows the same
                    // storage convention as csys.
                    st.csysinv.at(e, sh.atom, 1, 2) += half * r2 * full(r, n + c);
                    st.csysinv.at(e, sh.atom, 2, 2) += half * (-r2) * full(n + r, c);
                }
            }
    }
}

// Writes only the transformation itself; its inverse is not stored in the file, since
// HUB_READHUB_CSYS computes it again.
std::vector<std::string> HUB_PUTCSYS(const OlderHubInputs& in, const OlderHubState& st) {
    return write_set(st.csys, "csys", "! TRANSFORMATION MATRICES:", in, st);
}

}  // namespace devuzu6::hub
