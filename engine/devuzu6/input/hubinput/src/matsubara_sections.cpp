// Sections sigw and delw: the self-energy and the hybridisation function of
// every correlated shell on a grid of Matsubara frequencies, each section on
// its own grid, interpolated onto the logarithmic mesh; and their writer.

#include <algorithm>
#include <cmath>

#include "engine/run_stop.h"
#include "harmonics/spline_mesh.h"
#include "hub_common.h"
#include "kernels/fortran_format.h"
#include "kernels/list_directed.h"

namespace devuzu6::hub {

namespace {

// Reads the self-energy and the hybridisation function from positional frequency blocks and brings
// them onto the logarithmic mesh, one LocalSet per mesh point. read_one does the work for either
// section: it checks the record count, rotates every block into the global frame, then takes each
// matrix element as a series over frequency and copies or splines it. HUB_READHUB_SIGW calls it
// twice and afterwards copies the end points of the mesh into sigw0, siginf and delinf, which
// HUB_READHUB_MATS must have allocated. HUB_PUTSIGW prints one of the two functions on the mesh.
std::size_t at(int i) { return static_cast<std::size_t>(i); }

// One section: its blocks at the points of its own grid, interpolated onto
// the logarithmic mesh into `target` (one set per mesh point).
void read_one(std::vector<Record>& records, std::string_view name, std::string_view label, bool sigma, const OlderHubInputs& in,
              OlderHubState& st, const Representation& rep, std::vector<LocalSet>& target) {
    zivazo::Section s = zivazo::open_section(records, name);
    // A section without data leaves `target` as HUB_READHUB_SIGW allocated it.
    if (s.nsec < 2) return;
    zivazo::put_header_label(s, label);
    const auto& mesh = st.dmft.meshes.wmsb;
    // nmsb and nmsi are the indices of the last points, not counts: a mesh of 64 points gives 63,
    // and nmsi = 0 still means one frequency.
    const int nmsb = static_cast<int>(mesh.size()) - 1;
    int nmsi = nmsb;
    zivazo::READ_CHAR(s, "nmsi", nmsi, zivazo::label40("! # of input Matsubara frequencies"), zivazo::ItemMode::update);
    std::string upper(name);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (nmsi < 0) readhub_stop({"HUBFILE <SECTION=" + upper + ">: nmsi = " + std::to_string(nmsi) + " gives no frequency.", "Correct HUBFILE."});
    const std::vector<Shell> shells = correlated_shells(in, st);
    const int format = st.ctrl.format;
    std::size_t per_point = 0;
    for (const Shell& sh : shells) per_point += at(block_records(sh.l, rep, format));
    // One shell of l = 2 with one slot, one set and format 1 takes 7 records per point, so nmsi =
    // 63 needs 2 + 64 * 7 = 450. The product is formed in size_t, which keeps long grids from
    // overflowing an int.
    const std::size_t need = 2 + at(nmsi + 1) * per_point;  // header, nmsi record, then the data
    if (need > at(s.nsec))
        readhub_stop({"HUBFILE <SECTION=" + upper + ">: " + std::to_string(nmsi + 1) + " frequencies of the correlated shells need " +
                          std::to_string(need - 1) + " records after the header,",
                      "the section holds " + std::to_string(s.nsec - 1) + ". Correct HUBFILE."});
    const int n1 = in.packed_length();
    // values[j][shell]: the shell's set (n1, 2, 2) in the global frame.
    std::vector<double> grid(at(nmsi + 1), 0.0);
    std::vector<std::vector<std::vector<cplx>>> values(at(nmsi + 1));
    std::size_t next = 2;
    for (int j = 0; j <= nmsi; ++j)
        for (const Shell& sh : shells) {
            double w = 0.0;
            // The frequency must be taken before read_block, which moves `next` past this record
            // together with the matrix rows.
            if (!real_item(s.sect[next], "wmsb", w))
                readhub_stop({"HUBFILE <SECTION=" + upper + ">: the frequency record of point " + std::to_string(j) + " holds no wmsb:",
                              zivazo::trimmed(s.sect[next])});
            // A frequency printed with few digits differs slightly from the mesh value, as
            // 1.234568 does from 1.23456789. Replacing it by the mesh value lets the exact
            // comparison for on_mesh succeed and avoids a needless interpolation.
            if (nmsi == nmsb && std::abs(w - mesh[at(j)]) <= 1e-5) w = mesh[at(j)];
            grid[at(j)] = w;
            std::vector<cplx> work(at(n1 * 4), cplx{});
            read_block(s, next, sh.l, rep, format, work, n1, name);  // the frequency record counts as the state record
            // The blocks are kept in the order of `shells`, so the index k used further down finds
            // the same shell at every frequency.
            values[at(j)].push_back(rotate_to_global(work, n1, sh.l, st.slot(sh.atom, sh.l).inp, rep.rspin, rep.rorbs));
        }
    // The mesh points the grid covers: i1 the first not below its first
    // frequency, i2 the last not above its last one.
    int i1 = 0;
    while (i1 <= nmsb && mesh[at(i1)] < grid.front()) ++i1;
    int i2 = nmsb;
    while (i2 >= 0 && mesh[at(i2)] > grid.back()) --i2;
    // Refuses a grid that starts above the next-to-last mesh point, ends below the second one, or
    // lies wholly between two neighbouring points. After this `onto` has at least one entry, so
    // Y.front() and Y.back() exist.
    if (i1 >= nmsb || i2 <= 0 || i2 < i1) engine::TERMINATE("<HUB_READHUB_SIGW> : Wrong grid");
    // The test of equal lengths comes first, so std::equal cannot run past the end of the mesh.
    // When it holds, i1 is 0 and i2 is nmsb, and Y can be a plain copy of y.
    const bool on_mesh = nmsi == nmsb && std::equal(grid.begin(), grid.end(), mesh.begin());
    if (!on_mesh && nmsi + 1 < 4)
        readhub_stop({"HUBFILE <SECTION=" + upper + ">: a grid of " + std::to_string(nmsi + 1) +
                          " frequencies other than the logarithmic mesh cannot be interpolated;",
                      "the cubic spline needs at least four. Correct HUBFILE."});
    const std::vector<double> onto(mesh.begin() + i1, mesh.begin() + i2 + 1);
    for (std::size_t k = 0; k < shells.size(); ++k) {
        const Shell& sh = shells[k];
        const int n = 2 * sh.l + 1;
        for (int o = 1; o <= in.norbs; ++o)
            for (int sp = 1; sp <= in.nspin; ++sp)
                for (int e = 0; e < n * n; ++e) {
                    const std::size_t idx = work_index(n1, lblock_start(sh.l) + e, sp, o);
                    std::vector<cplx> y(at(nmsi + 1)), Y(onto.size());
                    // Turns the storage round: from one block per frequency to one element over
                    // all frequencies, the form the spline needs.
                    for (int j = 0; j <= nmsi; ++j) y[at(j)] = values[at(j)][k][idx];
                    if (on_mesh)
                        Y = y;
                    else
                        harmonics::LIB_SPLMESH(grid, y, onto, Y);
                    for (int m = 0; m <= nmsb; ++m) {
                        cplx v;
                        // Below the grid the first covered value is held constant. With i1 = 1 and
                        // i2 = 3, mesh point 0 takes Y[0], points 1 to 3 take Y[0] to Y[2], and
                        // point 4 gets the tail value.
                        if (m < i1)
                            v = Y.front();
                        else if (m > i2)
                            v = sigma ? cplx(Y.back().real(), 0.0) : cplx{};
                        else
                            v = Y[at(m - i1)];
                        target[at(m)].at(lblock_start(sh.l) + e, sh.atom, sp, o) = v;
                    }
                }
        // File blocks of one spin stand for both spins.
        if (in.nspin == 2 && rep.rspin == 1)
            for (LocalSet& set : target)
                for (int e = 0; e < n * n; ++e) set.at(lblock_start(sh.l) + e, sh.atom, 2, 1) = set.at(lblock_start(sh.l) + e, sh.atom, 1, 1);
    }
}

}  // namespace

void HUB_READHUB_SIGW(std::vector<Record>& records, const OlderHubInputs& in, OlderHubState& st, Representation& rep) {
    const int n1 = in.packed_length();
    const std::size_t points = st.dmft.meshes.wmsb.size();
    for (auto* mesh : {&st.sigw_mesh, &st.delw_mesh}) {
        // Both functions get exactly one set per mesh point, also when their section is absent;
        // HUB_PUTSIGW relies on this when it uses one index for the sets and the mesh.
        mesh->assign(points, LocalSet{});
        for (LocalSet& set : *mesh) set.allocate(n1, in.natom, in.nspin, in.norbs);
    }
    if (in.memory != nullptr)
        in.memory->add(engine::MemoryBook::megabytes(16.0 * 2 * static_cast<double>(points) * n1 * in.natom * in.nspin * in.norbs),
                       "HUB_READHUB_SIGW");
    read_one(records, "sigw", "! DMFT SELF-ENERGY", true, in, st, rep, st.sigw_mesh);
    read_one(records, "delw", "! HYBRIDIZATION FUNCTION", false, in, st, rep, st.delw_mesh);
    // front() and back() below are undefined on an empty vector.
    if (points == 0) return;
    for (const Shell& sh : correlated_shells(in, st)) {
        const int n = 2 * sh.l + 1;
        for (int o = 1; o <= in.norbs; ++o)
            for (int sp = 1; sp <= in.nspin; ++sp)
                for (int e = 0; e < n * n; ++e) {
                    const int idx = lblock_start(sh.l) + e;
                    st.sigw0.at(idx, sh.atom, sp, o) = st.sigw_mesh.front().at(idx, sh.atom, sp, o);
                    // These limits are taken after the mesh has been filled. If the file's grid
                    // ends before the mesh does, siginf is therefore purely real and delinf is
                    // zero.
                    st.siginf.at(idx, sh.atom, sp, o) = st.sigw_mesh.back().at(idx, sh.atom, sp, o);
                    st.delinf.at(idx, sh.atom, sp, o) = st.delw_mesh.back().at(idx, sh.atom, sp, o);
                }
    }
}

std::vector<std::string> HUB_PUTSIGW(int selector, const OlderHubInputs& in, const OlderHubState& st) {
    std::vector<std::string> out;
    // Selector 1 is the self-energy and 2 the hybridisation. Any other selector or scheme gives no
    // lines, so the section is left out altogether.
    if (in.hub_flag < 1 || (st.ctrl.scheme != SCHEME_IMA && st.ctrl.scheme != SCHEME_RAT) || (selector != 1 && selector != 2)) return out;
    const std::vector<Shell> shells = correlated_shells(in, st);
    const std::vector<LocalSet>& sets = selector == 1 ? st.sigw_mesh : st.delw_mesh;
    if (shells.empty() || sets.empty()) return out;
    const int n1 = in.packed_length();
    out.push_back(selector == 1 ? " <SECTION=SIGW>" + std::string(14, ' ') + "! DMFT SELF-ENERGY:"
                                : " <SECTION=DELW>" + std::string(14, ' ') + "! HYBRIDIZATION FUNCTION:");
    const int nmsb = static_cast<int>(sets.size()) - 1;
    // Writes the index of the last point, matching the reader, which expects nmsi + 1 points: 64
    // sets are announced as 63.
    out.push_back(" nMsi  =" + kernels::format_I(nmsb, 10) + std::string(11, ' ') + zivazo::label40("! # of frequencies"));
    for (int m = 0; m <= nmsb; ++m)
        for (const Shell& sh : shells) {
            // The first 18 characters of the state record are kept and the frequency takes the
            // place of the rest. This one record thus serves as the block's state record, and the
            // record count stays the one read_one computes.
            out.push_back(state_record(in, st, sh).substr(0, 18) + " ; wMsb = " + kernels::format_E(st.dmft.meshes.wmsb[at(m)], 14, 7));
            const int n = 2 * sh.l + 1;
            std::vector<cplx> w(at(n1 * 4), cplx{});
            for (int k = 1; k <= in.norbs; ++k)
                for (int s = 1; s <= in.nspin; ++s)
                    for (int e = 0; e < n * n; ++e)
                        w[work_index(n1, lblock_start(sh.l) + e, s, k)] = sets[at(m)].at(lblock_start(sh.l) + e, sh.atom, s, k);
            // The mesh sets are in the global frame and in spherical harmonics, so the rotation
            // has to precede the change to the output harmonics.
            w = rotate_to_output(w, n1, sh.l, st.slot(sh.atom, sh.l).out, in.nspin, in.norbs);
            to_output_harmonics(w, n1, sh.l, st.ctrl.yharm, in.nspin, in.norbs);
            write_block(out, w, n1, sh.l, st.ctrl.yharm, st.ctrl.format, in.nspin, in.norbs);
        }
    return out;
}

}  // namespace devuzu6::hub
