// Section sgmp (scheme lda+sgm): the self-energy of every correlated shell
// at real frequencies, read from the file or, without the section, from the
// rational form on the mesh of the run's Green-function or odf task; and its
// writer.

#include <cmath>

#include "engine/run_stop.h"
#include "hub_common.h"
#include "kernels/fortran_format.h"
#include "kernels/list_directed.h"

namespace devuzu6::hub {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// Replaces whatever points were there with one zeroed set per frequency, sized by the run's atoms,
// spins and orbit sets and not by the file's, so the later loops can index any slot of the run.
void allocate_points(const OlderHubInputs& in, OlderHubState& st, std::size_t count) {
    st.sgmp_points.assign(count, LocalSet{});
    for (LocalSet& set : st.sgmp_points) set.allocate(in.packed_length(), in.natom, in.nspin, in.norbs);
}

}  // namespace

// Two sources fill st.wmse and st.sgmp_points, which share one index. A section with at least one
// record after its header wins; a missing or bare one falls through to the rational form, which
// needs the coefficients read earlier by the ratp entry of the section table.
void HUB_READHUB_SGMP(std::vector<Record>& records, const OlderHubInputs& in, OlderHubState& st, Representation& rep) {
    const int n1 = in.packed_length();
    const std::vector<Shell> shells = correlated_shells(in, st);
    zivazo::Section s = zivazo::open_section(records, "sgmp");
    if (s.nsec >= 2) {
        zivazo::put_header_label(s, "! EXTERNAL SELF-ENERGY");
        int nmse = 0;
        // nmse is the index of the last frequency, not the count: nmse = 2 announces the three
        // points 0, 1 and 2, and nmse = 0 is still one point.
        zivazo::READ_CHAR(s, "nmse", nmse, zivazo::label40("! # of input frequencies"), zivazo::ItemMode::update);
        if (nmse < 0) readhub_stop({"HUBFILE <SECTION=SGMP>: nmse = " + std::to_string(nmse) + " gives no frequency.", "Correct HUBFILE."});
        std::size_t per_point = 0;
        for (const Shell& sh : shells) per_point += at(block_records(sh.l, rep, st.ctrl.format));
        // The 2 stands for the header and the nmse record. One s shell in complex format takes 5
        // records a point (state line, two titles, two rows), so nmse = 2 needs 2 + 3 * 5 = 17.
        // Checking this before the arrays are made keeps an oversized nmse from allocating them
        // and keeps next inside the section.
        const std::size_t need = 2 + at(nmse + 1) * per_point;
        if (need > at(s.nsec))
            readhub_stop({"HUBFILE <SECTION=SGMP>: " + std::to_string(nmse + 1) + " frequencies of the correlated shells need " +
                              std::to_string(need - 1) + " records after the header,",
                          "the section holds " + std::to_string(s.nsec - 1) + ". Correct HUBFILE."});
        st.wmse.assign(at(nmse + 1), 0.0);
        allocate_points(in, st, st.wmse.size());
        std::size_t next = 2;
        for (int e = 0; e <= nmse; ++e)
            for (const Shell& sh : shells) {
                double w = 0.0;
                if (!real_item(s.sect[next], "wmse", w))
                    readhub_stop({"HUBFILE <SECTION=SGMP>: the frequency record of point " + std::to_string(e) + " holds no wmse:",
                                  zivazo::trimmed(s.sect[next])});
                // Each shell's record repeats the frequency of the point; the value of the last
                // shell is the one that stays.
                st.wmse[at(e)] = w;
                // Room for two spins times two orbit sets, zeroed for each shell so that nothing
                // of the previous block remains in slots the file does not give.
                std::vector<cplx> work(at(n1 * 4), cplx{});
                read_block(s, next, sh.l, rep, st.ctrl.format, work, n1, "sgmp");
                // The block is turned from the shell's input frame to the global one before it is
                // fitted to the run's spins and orbit sets.
                store_block(st.sgmp_points[at(e)], rotate_to_global(work, n1, sh.l, st.slot(sh.atom, sh.l).inp, rep.rspin, rep.rorbs),
                            n1, sh.atom, sh.l, rep, in, false);
            }
        // One spin in the file and two in the run: the second spin gets the same self-energy,
        // copied and not halved.
        if (in.nspin == 2 && rep.rspin == 1)
            for (LocalSet& set : st.sgmp_points)
                for (const Shell& sh : shells)
                    for (int e = 0; e < (2 * sh.l + 1) * (2 * sh.l + 1); ++e)
                        set.at(lblock_start(sh.l) + e, sh.atom, 2, 1) = set.at(lblock_start(sh.l) + e, sh.atom, 1, 1);
        return;
    }
    // Without the section: the rational form on the task's real frequencies.
    if (in.grf) {
        // Green-function energies are absolute and become relative to the Fermi energy: 0.75 with
        // efermi 0.25 gives 0.5. The odf frequencies below are used unshifted.
        st.wmse = in.grf_energies;
        for (double& w : st.wmse) w -= st.dmft.efermi;
    } else if (in.odf) {
        st.wmse = in.odf_frequencies;
    } else {
        engine::TERMINATE("Cannot identify MODE to prepare self-energy");
    }
    allocate_points(in, st, st.wmse.size());
    for (std::size_t e = 0; e < st.wmse.size(); ++e)
        for (const Shell& sh : shells) {
            // Evaluated exactly on the real axis, with no imaginary shift, so a mesh point where z
            // O - P is singular stops the run. With P = 2 and O = 1 that is w = 2.
            const std::vector<cplx> sigma = rational_self_energy(in, st, sh, cplx(st.wmse[e], 0.0));
            const int n = 2 * sh.l + 1;
            for (int o = 1; o <= in.norbs; ++o)
                for (int sp = 1; sp <= in.nspin; ++sp)
                    for (int k = 0; k < n * n; ++k)
                        st.sgmp_points[e].at(lblock_start(sh.l) + k, sh.atom, sp, o) = sigma[work_index(n1, lblock_start(sh.l) + k, sp, o)];
        }
}

// An empty result means no section. The points are written even if they came from the rational
// form, so a later run takes them from the file.
std::vector<std::string> HUB_PUTSGMP(const OlderHubInputs& in, const OlderHubState& st) {
    std::vector<std::string> out;
    if (in.hub_flag < 1 || st.ctrl.scheme != SCHEME_SGM) return out;
    const std::vector<Shell> shells = correlated_shells(in, st);
    if (shells.empty()) return out;
    const int n1 = in.packed_length();
    out.push_back(" <SECTION=SGMP>" + std::string(14, ' ') + "! INPUT SELF-ENERGY:");
    // Written as the last index, to match the reader: three points give 2.
    const int nmse = static_cast<int>(st.wmse.size()) - 1;
    out.push_back(" nMse  =" + kernels::format_I(nmse, 10) + std::string(11, ' ') + zivazo::label40("! # of frequencies"));
    for (int e = 0; e <= nmse; ++e)
        for (const Shell& sh : shells) {
            // Cutting at 18 characters drops the label of the state record; otherwise the
            // frequency would stand behind the comment sign.
            out.push_back(state_record(in, st, sh).substr(0, 18) + " ; wMse = " + kernels::format_E(st.wmse[at(e)], 14, 7));
            const int n = 2 * sh.l + 1;
            std::vector<cplx> w(at(n1 * 4), cplx{});
            for (int k = 1; k <= in.norbs; ++k)
                for (int s = 1; s <= in.nspin; ++s)
                    for (int i = 0; i < n * n; ++i)
                        w[work_index(n1, lblock_start(sh.l) + i, s, k)] = st.sgmp_points[at(e)].at(lblock_start(sh.l) + i, sh.atom, s, k);
            // Frame first, harmonics second. The reader turns blocks back with the input frame, so
            // this fits only because HUB_UPDATEHUB sets the input keys to the output system.
            w = rotate_to_output(w, n1, sh.l, st.slot(sh.atom, sh.l).out, in.nspin, in.norbs);
            to_output_harmonics(w, n1, sh.l, st.ctrl.yharm, in.nspin, in.norbs);
            write_block(out, w, n1, sh.l, st.ctrl.yharm, st.ctrl.format, in.nspin, in.norbs);
        }
    return out;
}

}  // namespace devuzu6::hub
