// The tabulated self-energy and hybridisation sections: sigw/delw over
// Matsubara frequencies (imaginary-axis DMFT) and sigr/delr over real
// frequencies (real-axis DMFT).  Blocks go into the frequency scratch file
// and are then carried over onto the current mesh.

#include "hubfile/read_hub.h"
#include "matrix_blocks.h"

#include "dmftmesh/self_energy_file.h"
#include "engine/run_stop.h"
#include "harmonics/lblock.h"
#include "orbitlabels/orbit_labels.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <limits>
#include <locale>
#include <sstream>
#include <string>

namespace zivazo::hub {

namespace {

// Gathers what differs between the two axes, so that one reader serves both. Besides the keywords
// and messages, the matsubara flag selects the mesh, the tail rule in regrid, how the scratch
// records are first filled and whether the high-frequency limits are taken.
struct Axis2 {
    bool matsubara;            // sigw/delw, else sigr/delr
    // The three two-element arrays are indexed by the pass in read_tables: 0 is the self-energy
    // section, 1 the hybridisation section.
    const char* names[2];
    const char* labels[2];
    const char* upper[2];
    const char* nmsi_label;
    // This key and frequency_key are looked up in the header line of each block, while nmsi is
    // read once per section.
    const char* index_key;
    const char* frequency_key;
    const char* index_error;
    const char* wrong_grid;
};

constexpr Axis2 kMatsubara{true,
                           {"sigw", "delw"},
                           {"! SELF-ENERGY AT iW", "! HYBRIDIZATION FUNCTION AT iW"},
                           {"SIGW", "DELW"},
                           "! # of input Matsubara frequencies",
                           "imsb",
                           "wmsb",
                           "<READHUB>:: ERROR READING IMSB",
                           "<HUB_READHUB_SIGW> : Wrong grid"};
constexpr Axis2 kReal{false,
                      {"sigr", "delr"},
                      {"! DMFT SELF-ENERGY AT REAL AXIS", "! HYBRIDIZATION FUNCTION AT REAL AXIS"},
                      {"SIGR", "DELR"},
                      "! # of input frequencies",
                      "iomg",
                      "womg",
                      "<READHUB>:: ERROR READING IOMG",
                      "<HUB_READHUB_SIGR> : Wrong grid"};

// Gives the 1-based position of the atom in the list, which is also its record number in the
// scratch file, or 0 if it is not there. With atoms {2, 5}, atom 5 gives 2 and atom 3 gives 0.
int correlated_index(const std::vector<int>& atoms, int atom) {
    for (std::size_t j = 0; j < atoms.size(); ++j)
        if (atoms[j] == atom) return static_cast<int>(j + 1);
    return 0;
}

// A frequency as the reader's messages give it: its shortest round-trip form.
std::string frequency_text(double w) {
    std::ostringstream text;
    // The classic locale keeps a decimal point and no digit grouping in the messages, whatever
    // global locale the program has set.
    text.imbue(std::locale::classic());
    text << std::setprecision(10) << w;
    return text.str();
}

// Runs before the scratch file is filled, so the records written from these sets start out as
// zeros.
void zero_frequency_sets(HubMatrices& m) {
    m.sigma_w.zero();
    m.delta_w.zero();
    m.third_w.zero();
}

// The samples y at the table frequencies x carried onto the mesh w; mesh
// points outside the table's range take the value at the nearest point
// inside (its real part on the real axis; a hybridisation beyond the last
// Matsubara frequency vanishes).
std::vector<cplx> regrid(const std::vector<double>& x, const std::vector<cplx>& y, const std::vector<double>& w,
                         const Axis2& axis, bool delta) {
    const int n = static_cast<int>(w.size()) - 1;
    if (n < 0) return {};
    dmftmesh::RegridResult r = dmftmesh::regrid_series(x, y, w, axis.wrong_grid, axis.wrong_grid);
    // A one-point table has no range to extend, so its result is returned without the tail
    // treatment below.
    if (x.size() == 1) return r.y;
    std::vector<cplx>& z = r.y;
    const int lo = r.i1, hi = r.i2;
    // Both edge values are copied before the loops write into z. Mesh points lo..hi are those the
    // regrid covered; the rest are filled from these two.
    const cplx first = z[static_cast<std::size_t>(lo)], last = z[static_cast<std::size_t>(hi)];
    // Below the table, the Matsubara value is kept complex. Above it, the Matsubara self-energy
    // too keeps just its real part, so the imaginary part drops to zero past the last input point.
    for (int i = 0; i < lo; ++i) z[static_cast<std::size_t>(i)] = axis.matsubara ? first : cplx(first.real(), 0.0);
    for (int i = hi + 1; i <= n; ++i)
        z[static_cast<std::size_t>(i)] = axis.matsubara && delta ? cplx{} : cplx(last.real(), 0.0);
    return z;
}

// Works in two stages. The passes store the blocks in the scratch file under their input frequency
// index; then each shell's series is interpolated and written back under the mesh index. Both
// sections share one frequency table, and st.mats serves as the buffer for one scratch record at a
// time.
void read_tables(std::vector<Record>& records, const HubRunInputs& in, HubState& st, const Axis2& axis) {
    static const ComponentNames names = make_component_names();
    const int nlm = module_nlm(in);
    const int L = in.lmax();
    const std::vector<double>& mesh = axis.matsubara ? st.meshes.wmsb : st.meshes.womg;
    const int n = axis.matsubara ? st.mesh.nmsb : st.mesh.nomg;
    zero_frequency_sets(st.mats);
    const auto atoms = correlated_atoms(in, st.corr);
    const auto shells = correlated_shells(in, st.corr);
    // Starting from the mesh with nmsi = n makes the carry-over a regrid of the mesh onto itself
    // when no section supplies frequencies.
    std::vector<double> table = mesh;
    int nmsi = n;

    for (int pass = 0; pass < 2; ++pass) {
        Section s = open_section(records, axis.names[pass]);
        if (s.nsec < 2) continue;
        st.frequency_table = true;
        put_header_label(s, axis.labels[pass]);
        nmsi = n;
        // nmsi is the highest index, not the count: indices run over 0..nmsi, so a section with
        // nmsi = 9 holds ten frequencies.
        READ_CHAR(s, "nmsi", nmsi, label40(axis.nmsi_label), REWRITE);
        if (nmsi < 0)
            bad_value(axis.upper[pass], "nmsi", std::to_string(nmsi), "The count of input frequencies is negative.",
                      "Wrong <<nmsi>> keyword in HUBFILE");
        // Must precede the size estimate, which takes shells.front().
        if (shells.empty())
            bad_value("CTRL", "ncrl", std::to_string(st.ctrl.ncrl),
                      std::string("No correlated state takes the blocks of <SECTION=") + axis.upper[pass] + ">.",
                      "Wrong <<ncrl>> keyword in HUBFILE");
        // Every frequency gives one block per shell, each a header and its
        // matrix (at least as long as the smallest shell's): a count beyond
        // what the section holds is refused before the table is sized for it.
        int smallest = matrix_block_lines(shells.front().l, st.ctrl);
        for (const auto& sh : shells) smallest = std::min(smallest, matrix_block_lines(sh.l, st.ctrl));
        const long long per_frequency = static_cast<long long>(shells.size()) * (1 + smallest);
        // Widened before adding one, so that an nmsi at the top of the int range cannot overflow
        // here or in the product below.
        const long long frequencies = static_cast<long long>(nmsi) + 1;
        // Two lines are taken off for the section's head. With two shells and a smallest matrix of
        // 5 lines, a frequency needs 2 * (1 + 5) = 12 lines; a section of 122 lines then holds at
        // most 120 / 12 = 10 frequencies, so nmsi may be at most 9.
        if (frequencies * per_frequency > s.nsec - 2LL)
            bad_value(axis.upper[pass], "nmsi", std::to_string(nmsi),
                      "The section holds the blocks of at most " + std::to_string((s.nsec - 2LL) / per_frequency) +
                          " frequencies (" + std::to_string(s.nsec) + " lines).",
                      "Wrong <<nmsi>> keyword in HUBFILE");
        if (pass == 0 || static_cast<long long>(table.size()) != frequencies) {
            if (pass == 1 && frequencies != static_cast<long long>(table.size()) && table.size() != mesh.size())
                bad_value(axis.upper[pass], "nmsi", std::to_string(nmsi),
                          std::string("The section must give the frequencies of ") + axis.names[0] + ".",
                          "Wrong <<nmsi>> keyword in HUBFILE");
            // NaN marks an index that no block has filled yet; the check after the block loop
            // looks for it.
            table.assign(static_cast<std::size_t>(nmsi + 1), std::numeric_limits<double>::quiet_NaN());
        }
        if (pass == 0) {
            st.scratch.create(in, st.corr);
            // Each record has to exist before it is read. The Matsubara fill reaches the larger of
            // the input and mesh ranges; on the real axis it stops at nmsi, and the records up to
            // n are added after the passes.
            const int top = axis.matsubara ? std::max(n, nmsi) : nmsi;
            for (int k = 0; k <= top; ++k)
                for (std::size_t j = 0; j < atoms.size(); ++j) st.scratch.write(k, static_cast<int>(j + 1), st.mats);
        }
        const std::span<const Record> text = s.sect.first(static_cast<std::size_t>(s.nsec));
        std::vector<cplx> w = work_set(nlm);
        LocalSet& target = pass == 0 ? st.mats.sigma_w : st.mats.delta_w;
        int line = 2;
        const long long blocks = frequencies * static_cast<long long>(shells.size());
        for (long long b = 0; b < blocks; ++b) {
            if (line >= s.nsec) section_too_short(axis.upper[pass], "a frequency block", line + 1, s.nsec);
            // Wrapping the header line as a section of its own confines the keyword searches to
            // this block, so they cannot pick up a value from the next one. Since each header
            // carries its state and index, the blocks may come in any order.
            OneLine block(text[static_cast<std::size_t>(line)]);
            std::string cstate(20, ' ');
            READ_CHAR(block.section, "cstate", cstate, 20, label40("! Correlated state pointer"), ItemMode::read);
            std::string lab = lower_without_blanks(cstate);
            if (lab.empty())
                bad_value(axis.upper[pass], "cstate", cstate, "A frequency block has no state label.",
                          "Wrong <<cstate>> keyword in HUBFILE");
            // GET_STATE is told the label is 20 characters long, so the blanks removed above are
            // made up again at the end.
            lab.resize(20, ' ');
            int atom = 0, spin = 0, pn = 0, l = 0, m = 0;
            GET_STATE(lab, 20, atom, spin, pn, l, m, st.ctrl.yharm, names);
            // l has to be checked before it is used to index cshell below.
            if (l > L || l < 0) engine::TERMINATE("Wrong l for correlated state");
            // An atom outside 1..natom becomes j = 0, and the test below then stops before cshell
            // is indexed with it.
            const int j = atom >= 1 && atom <= in.natom ? correlated_index(atoms, atom) : 0;
            if (j == 0 || st.corr.cshell(l, atom) == 0)
                bad_value(axis.upper[pass], "cstate", cstate, "The block names no correlated shell of the run.",
                          "Wrong <<cstate>> keyword in HUBFILE");
            // -1 stands for an index that was not read; other negative values reach the range
            // check and are reported with their number.
            int index = -1;
            READ_CHAR(block.section, axis.index_key, index, "", ItemMode::read);
            if (index == -1) engine::TERMINATE(axis.index_error);
            if (index < 0 || index > nmsi)
                bad_value(axis.upper[pass], axis.index_key, std::to_string(index),
                          "The frequency index lies outside 0.." + std::to_string(nmsi) + ".",
                          "Wrong frequency index in HUBFILE");
            double freq = 0.0;
            READ_CHAR(block.section, axis.frequency_key, freq, "", ItemMode::read);
            const auto k = static_cast<std::size_t>(index);
            // When the counts agree, a frequency within 1e-5 of its mesh point takes the mesh
            // value exactly, so rounding in the printed number does not push an end point of the
            // mesh just outside the table. A mesh point 0.0314159265 printed as 0.031416 differs
            // by about 7e-8 and is replaced.
            table[k] = nmsi == n && k < mesh.size() && std::abs(freq - mesh[k]) <= 1e-5 ? mesh[k] : freq;

            read_matrix_block(text, line + 1, l, st.ctrl, nlm, w, axis.upper[pass], s.istart);
            // The step depends on this block's own l, so shells of different size can follow each
            // other.
            line += 1 + matrix_block_lines(l, st.ctrl);
            // A record holds both sets for all shells of the atom. It is read before the block is
            // stored and written afterwards, so that the other shells, and the self-energy from
            // the first pass, survive.
            st.scratch.read(index, j, st.mats);
            // The matrix is turned into the global frame with this shell's own rotation and axes
            // before it is stored.
            const auto rot = frame_rotation(st.corr.inp(l, atom), l, nlm);
            store_block(target, atom, l,
                        block_to_global(w, l, rot, st.corr.axmag(l, atom), st.corr.axold(l, atom), st.ctrl, nlm, false),
                        st.ctrl, in, true);
            st.scratch.write(index, j, st.mats);
        }
        for (std::size_t k = 0; k < table.size(); ++k)
            if (std::isnan(table[k]))
                bad_value(axis.upper[pass], axis.index_key, std::to_string(k), "No block gives this input frequency.",
                          "Missing frequency block in HUBFILE");
        // The regrid reads the table's range from its ends and fits a spline
        // through it: frequencies that do not increase with their index
        // would be dropped by the fit or give a wrong range.
        for (std::size_t k = 1; k < table.size(); ++k)
            if (!(table[k] > table[k - 1])) {
                const std::string index = axis.matsubara ? "iMsb" : "iOmg", frequency = axis.matsubara ? "wMsb" : "wOmg";
                bad_value(axis.upper[pass], frequency, frequency_text(table[k]),
                          "The input frequencies must increase with " + index + ": " + index + " = " +
                              std::to_string(k) + " is not above " + index + " = " + std::to_string(k - 1) + " (" +
                              frequency_text(table[k - 1]) + ").",
                          axis.wrong_grid);
            }
        // Done here on the input records because a real-axis run with one input and one mesh
        // frequency returns before the carry-over, which would otherwise do this work.
        if (!axis.matsubara) {
            for (const auto& sh : shells)
                for (int k = 0; k <= nmsi; ++k) {
                    const int j = correlated_index(atoms, sh.atom);
                    st.scratch.read(k, j, st.mats);
                    complete_spin(target, sh.atom, sh.l, st.ctrl, in);
                    if (k == st.meshes.ifrq0) set_static_self_energy(st, in, sh.atom, sh.l);
                    st.scratch.write(k, j, st.mats);
                }
        }
    }
    // Applies when the table is still the mesh vector and that vector is not exactly n + 1 long;
    // regrid needs as many frequencies as samples.
    if (table.size() != static_cast<std::size_t>(nmsi + 1)) table.resize(static_cast<std::size_t>(nmsi + 1), 0.0);

    // Carry every shell's table over onto the mesh.
    if (!axis.matsubara && nmsi == 0 && n == 0) return;
    // Adds the real-axis records that the first fill did not reach. With nmsi = 100 and n = 400,
    // these are 101..400; the loop that writes the mesh values reads each of them first.
    if (!axis.matsubara)
        for (int k = nmsi + 1; k <= n; ++k)
            for (std::size_t j = 0; j < atoms.size(); ++j) {
                HubMatrices& m = st.mats;
                LocalSet keep = m.third_w;
                m.sigma_w = keep;
                m.delta_w = keep;
                st.scratch.write(k, static_cast<int>(j + 1), m);
            }
    // Input and output share the same records, so a shell's whole table is loaded before any mesh
    // value is written. Only this shell's elements are replaced, which leaves the input of a later
    // shell on the same atom intact.
    for (const auto& sh : shells) {
        const int j = correlated_index(atoms, sh.atom);
        const int d = 2 * sh.l + 1, off = harmonics::lblock_offset(sh.l);
        const std::size_t per_k = static_cast<std::size_t>(d * d * in.nspin * in.norbs);
        std::vector<cplx> sig(per_k * static_cast<std::size_t>(nmsi + 1)), del(sig.size());
        // Position of an element in the flat arrays: frequency slowest, then c, then s, then the
        // matrix element. For l = 2, nspin = 2 and norbs = 1, per_k is 50, and k = 3, e = off + 4,
        // s = 2, c = 1 gives 150 + 4 + 25 = 179.
        auto slot = [&](int k, int e, int s, int c) {
            return static_cast<std::size_t>(k) * per_k +
                   static_cast<std::size_t>((e - off) + d * d * ((s - 1) + in.nspin * (c - 1)));
        };
        for (int k = 0; k <= nmsi; ++k) {
            st.scratch.read(k, j, st.mats);
            for (int c = 1; c <= in.norbs; ++c)
                for (int s = 1; s <= in.nspin; ++s)
                    for (int e = off; e < off + d * d; ++e) {
                        sig[slot(k, e, s, c)] = st.mats.sigma_w(e, sh.atom, s, c);
                        del[slot(k, e, s, c)] = st.mats.delta_w(e, sh.atom, s, c);
                    }
        }
        std::vector<cplx> sig_out(per_k * static_cast<std::size_t>(n + 1)), del_out(sig_out.size());
        std::vector<cplx> y(static_cast<std::size_t>(nmsi + 1));
        for (int c = 1; c <= in.norbs; ++c)
            for (int s = 1; s <= in.nspin; ++s)
                for (int e = off; e < off + d * d; ++e)
                    for (int which = 0; which < 2; ++which) {
                        const auto& from = which == 0 ? sig : del;
                        auto& to = which == 0 ? sig_out : del_out;
                        // The arrays lie frequency by frequency, while the regrid wants one
                        // element over all frequencies, so the series is gathered here and spread
                        // out again below.
                        for (int k = 0; k <= nmsi; ++k) y[static_cast<std::size_t>(k)] = from[slot(k, e, s, c)];
                        // Just the first n + 1 mesh points are used, to match the size of the
                        // output arrays. The last argument is true for the hybridisation, which
                        // selects its vanishing Matsubara tail.
                        const auto z = regrid(table, y, std::vector<double>(mesh.begin(), mesh.begin() + n + 1), axis,
                                              which == 1);
                        for (int k = 0; k <= n; ++k) to[slot(k, e, s, c)] = z[static_cast<std::size_t>(k)];
                    }
        for (int k = 0; k <= n; ++k) {
            st.scratch.read(k, j, st.mats);
            for (int c = 1; c <= in.norbs; ++c)
                for (int s = 1; s <= in.nspin; ++s)
                    for (int e = off; e < off + d * d; ++e) {
                        st.mats.sigma_w(e, sh.atom, s, c) = sig_out[slot(k, e, s, c)];
                        st.mats.delta_w(e, sh.atom, s, c) = del_out[slot(k, e, s, c)];
                    }
            // The spin completion and the static self-energy act on the record held in st.mats, so
            // they come after its new values are in place and before it is written back.
            complete_spin(st.mats.sigma_w, sh.atom, sh.l, st.ctrl, in);
            complete_spin(st.mats.delta_w, sh.atom, sh.l, st.ctrl, in);
            if (k == st.meshes.ifrq0) set_static_self_energy(st, in, sh.atom, sh.l);
            // The last Matsubara point supplies the high-frequency limits. set_static_self_energy
            // puts its result in sigma_0, so the present sigma_0 is saved, the result is moved to
            // sigma_inf and the saved values are restored. The hybridisation limit is copied
            // directly from delta_w.
            if (axis.matsubara && k == n) {
                LocalSet keep = st.mats.sigma_0;
                set_static_self_energy(st, in, sh.atom, sh.l);
                for (int c = 1; c <= in.norbs; ++c)
                    for (int s = 1; s <= in.nspin; ++s)
                        for (int e = off; e < off + d * d; ++e) {
                            st.mats.sigma_inf(e, sh.atom, s, c) = st.mats.sigma_0(e, sh.atom, s, c);
                            st.mats.sigma_0(e, sh.atom, s, c) = keep(e, sh.atom, s, c);
                            st.mats.delta_inf(e, sh.atom, s, c) = st.mats.delta_w(e, sh.atom, s, c);
                        }
                if (k == st.meshes.ifrq0) set_static_self_energy(st, in, sh.atom, sh.l);
            }
            st.scratch.write(k, j, st.mats);
        }
    }
}

}  // namespace

// Does nothing for other schemes. The mesh, the control data and the correlated shells must
// already be in st, as the reader sizes its tables and checks its blocks against them.
void HUB_READHUB_SIGW(std::vector<Record>& records, const HubRunInputs& in, HubState& st) {
    if (st.ctrl.scheme != SCHEME_IMA) return;
    if (st.mesh.grid != 2) engine::TERMINATE("GRID MUST BE IMAG FOR IMA-DMFT");
    read_tables(records, in, st, kMatsubara);
}

void HUB_READHUB_SIGR(std::vector<Record>& records, const HubRunInputs& in, HubState& st) {
    if (st.ctrl.scheme != SCHEME_REA) return;
    // The grid is checked before any section is opened, so a mismatch stops the run with the
    // scratch file and the matrices untouched.
    if (st.mesh.grid != 1) engine::TERMINATE("GRID MUST BE REAL FOR REA-DMFT");
    read_tables(records, in, st, kReal);
}

}  // namespace zivazo::hub
