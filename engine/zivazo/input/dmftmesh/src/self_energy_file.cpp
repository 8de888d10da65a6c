/*
 * Carries self-energies between SIGFILE texts and the binary records in SigmaFiles::records.
 * HUB_READSIG loops over the files given for one k-point: each block is parsed, rotated with the
 * shell's input matrices, moved by a symmetry operation and added with its weight to the records.
 * regrid_point then brings the finished sum from the files' frequencies to the run's mesh; it
 * replaces the very records it reads, so it runs once, after the last file. HUB_WRITESIG goes the
 * other way, from records through the output rotation to text, and its layout has to agree with
 * what HUB_READSIG expects.
 */
#include "dmftmesh/self_energy_file.h"

#include "engine/run_stop.h"
#include "harmonics/lblock.h"
#include "harmonics/local_rotation.h"
#include "harmonics/spline_mesh.h"
#include "harmonics/text_blocks.h"
#include "kernels/fortran_format.h"
#include "kernels/list_directed.h"
#include "keyinput/input_file.h"
#include "keyinput/read_char.h"
#include "keyinput/records.h"
#include "keyinput/section.h"
#include "orbitlabels/orbit_labels.h"
#include "platform/atomic_file.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <sstream>

namespace dmftmesh {

namespace {

using zivazo::Record;

// The stored spin blocks: (s, s) for p = 1, (s, nspin + 1 - s) for p = 2.
std::pair<int, int> spin_pair(int p, int s, int nspin) { return p == 1 ? std::pair{s, s} : std::pair{s, nspin + 1 - s}; }

// Spin-doubled block of rows l1 and columns l2, as the two-moment rotations take it.
struct Spinor {
    // The initializers of n1, n2 and v use the members declared before them, so this declaration
    // order must stay.
    int l1, l2, n1, n2;
    std::vector<cplx> v;
    // All four spin blocks start at zero. With norbs = 1 the callers fill the two diagonal ones at
    // most, and the others go into the rotation as zeros.
    Spinor(int la, int lb)
        : l1(la), l2(lb), n1(2 * la + 1), n2(2 * lb + 1), v(static_cast<std::size_t>(4 * n1 * n2)) {}
    // Column-major over a (2 n1) x (2 n2) matrix, with m running fastest and then spin. For l1 =
    // l2 = 1 the element m1 = 0, s1 = 2, m2 = 0, s2 = 1 lies at 1 + 3 + 6 * 1 = 10.
    cplx& operator()(int m1, int s1, int m2, int s2) {
        return v[static_cast<std::size_t>((m1 + l1) + n1 * (s1 - 1) + 2 * n1 * ((m2 + l2) + n2 * (s2 - 1)))];
    }
};

// The text-block layout a(m1, m2, s, p).
std::size_t mat_index(int l1, int l2, int m1, int m2, int s, int p) {
    // The spin index has a stride of two places whatever nspin is, so an array addressed this way
    // needs 4 * n1 * n2 elements. For l1 = l2 = 1, m1 = 1, m2 = 0, s = 2, p = 1 the index is 2 + 3
    // * (1 + 3 * 1) = 14.
    const int n1 = 2 * l1 + 1, n2 = 2 * l2 + 1;
    return static_cast<std::size_t>((m1 + l1) + n1 * ((m2 + l2) + n2 * ((s - 1) + 2 * (p - 1))));
}

// The label is sized to the same ten characters that are passed as its length. The component names
// are built at the first call and reused by later ones.
std::string state_label(const SigmaShell& sh, int irep) {
    static const zivazo::ComponentNames names = zivazo::make_component_names();
    std::string label(10, ' ');
    zivazo::SET_STATE(label, 10, zivazo::trimmed(sh.sort_name), sh.atom, 0, sh.n, sh.l, -100, irep, names);
    return label;
}

// A line number of 0 means that no single line is to blame, and the message then gives the file
// alone.
[[noreturn]] void file_fault(const std::string& file, int line, const std::string& what, std::string_view text) {
    engine::stop_in("HUB_READSIG", {"SIGFILE " + file + (line > 0 ? ", line " + std::to_string(line) : "") + ":", what},
                    text);
}

// One header line as a section of its own, so that its keys are found there only.
struct HeaderLine {
    // The section views this vector, so the vector is declared first and must live as long as the
    // section. A copied HeaderLine would still view the records of its source; keep it a local
    // object.
    std::vector<Record> records;
    zivazo::Section section;
    explicit HeaderLine(const Record& line) : records{line} {
        section.sect = std::span<Record>(records);
        section.work = records;
        section.nsec = 1;
    }
};

// Atom and l alone identify a shell here, and the first match wins. The null result for a missing
// shell is turned into a stop by the image lambda of apply_operation.
const SigmaShell* find_shell(const SigmaFiles& f, int atom, int l) {
    for (const auto& sh : f.shells)
        if (sh.atom == atom && sh.l == l) return &sh;
    return nullptr;
}

// The blocks of one frequency as read (slice 1), moved by operation `op` and
// the file's q-vector into `out` (slice 2).
void apply_operation(const SigmaFiles& f, const SigmaRecords& rec, const std::vector<cplx>& in, std::vector<cplx>& out,
                     int op_number, const Vec3& q, const std::string& file) {
    // Operation numbers count from 1. HUB_READSIG has checked the range before it calls, and
    // nothing is checked again here.
    const SigmaOperation& op = f.operations[static_cast<std::size_t>(op_number - 1)];
    std::fill(out.begin(), out.end(), cplx{});
    auto u = [&](int a, int b) { return op.spin[static_cast<std::size_t>((a - 1) + 2 * (b - 1))]; };
    auto r = [&](int l, int m, int mp) { return op.rot[static_cast<std::size_t>(harmonics::lblock_index(l, m, mp))]; };
    // The translation tau enters the displacement of both atoms, so it drops out of the difference
    // d1 - d2 below; what remains in the phase is the difference of the two atoms' shifts.
    auto d = [&](int atom) {
        const Vec3& s = op.shift[static_cast<std::size_t>(atom - 1)];
        return Vec3{s[0] + op.tau[0], s[1] + op.tau[1], s[2] + op.tau[2]};
    };
    // Finds the shell whose block supplies the data for `sh`. The operation mixes m within one l
    // but never changes l, so the image atom must carry a correlated shell of the same l.
    auto image = [&](const SigmaShell& sh) {
        const int a = op.atom_image[static_cast<std::size_t>(sh.atom - 1)];
        const SigmaShell* target = find_shell(f, a, sh.l);
        if (!target)
            file_fault(file, 0,
                       "Operation " + std::to_string(op_number) + " takes atom " + std::to_string(sh.atom) + " to atom " +
                           std::to_string(a) + ", which has no correlated shell l = " + std::to_string(sh.l) + ".",
                       "<HUB_READSIG>:: SYMMETRY OPERATION MAPS ONTO AN UNCORRELATED SHELL");
        return target;
    };
    const int nspin = f.nspin, norbs = f.norbs;
    for (const auto& row : f.shells)
        for (const auto& col : f.shells) {
            const SigmaShell* row_image = image(row);
            const SigmaShell* col_image = image(col);
            const Vec3 d1 = d(row.atom), d2 = d(col.atom);
            // With q = (0.5, 0, 0) and d1 - d2 = (1, 0, 0) the argument is pi and the block
            // changes sign. For two shells on one atom the difference is zero and the phase is 1.
            const double arg = 2.0 * std::numbers::pi *
                               (q[0] * (d1[0] - d2[0]) + q[1] * (d1[1] - d2[1]) + q[2] * (d1[2] - d2[2]));
            const cplx phase = std::polar(1.0, arg);
            for (int p = 1; p <= norbs; ++p)
                for (int s = 1; s <= nspin; ++s) {
                    const auto [s1, s2] = spin_pair(p, s, nspin);
                    for (int m1 = -row.l; m1 <= row.l; ++m1)
                        for (int m2 = -col.l; m2 <= col.l; ++m2) {
                            // Each element is a double sum, R * block * R^H, over the m values of
                            // the image shells, with the spin factors joined in when norbs = 2.
                            cplx sum = 0.0;
                            for (int pp = 1; pp <= norbs; ++pp)
                                for (int ss = 1; ss <= nspin; ++ss) {
                                    const auto [t1, t2] = spin_pair(pp, ss, nspin);
                                    // Without spin-orbit coupling the spin blocks are
                                    // rotated by the orbital part alone.
                                    cplx spin = 1.0;
                                    // With norbs = 2 every stored spin block feeds every other
                                    // through u. With norbs = 1 the continue leaves just ss = s,
                                    // so the two spins never mix.
                                    if (norbs == 2)
                                        spin = u(s1, t1) * std::conj(u(s2, t2));
                                    else if (t1 != s1 || t2 != s2)
                                        continue;
                                    for (int h1 = -row.l; h1 <= row.l; ++h1)
                                        for (int h2 = -col.l; h2 <= col.l; ++h2)
                                            sum += r(row.l, m1, h1) *
                                                   in[rec.index(row_image->first + h1 + row.l, col_image->first + h2 + col.l, ss, pp)] *
                                                   std::conj(r(col.l, m2, h2)) * spin;
                                }
                            out[rec.index(row.first + m1 + row.l, col.first + m2 + col.l, s, p)] = phase * sum;
                        }
                }
        }
}

// Records 0..nmsi of point q at the input frequencies become records 0..nomg
// on the run's mesh.
void regrid_point(const SigmaFiles& f, int q, const std::vector<double>& winp) {
    const SigmaRecords& rec = f.records;
    const int nmsi = static_cast<int>(winp.size()) - 1;
    const int nomg = static_cast<int>(f.womg.size()) - 1;
    // One frequency on both sides means that record 0 already is the result.
    if (nmsi == 0 && nomg == 0) return;
    const std::size_t size = rec.matrix_size();
    // The whole input series is held in memory before anything is written, because output record i
    // takes the place of input record i.
    std::vector<cplx> history(size * static_cast<std::size_t>(nmsi + 1)), sigk(size);
    Vec3 header{};
    for (int k = 0; k <= nmsi; ++k) {
        // The header is the point's coordinates, the same in every read, so the last one serves
        // for all records written back.
        header = rec.read(q, k, sigk);
        std::copy(sigk.begin(), sigk.end(), history.begin() + static_cast<std::ptrdiff_t>(size * static_cast<std::size_t>(k)));
    }
    std::vector<cplx> result(size * static_cast<std::size_t>(nomg + 1)), y(static_cast<std::size_t>(nmsi + 1));
    // Each matrix element is a frequency series of its own; y gathers it across the records with a
    // stride of `size`.
    for (std::size_t e = 0; e < size; ++e) {
        for (int k = 0; k <= nmsi; ++k) y[static_cast<std::size_t>(k)] = history[e + size * static_cast<std::size_t>(k)];
        const RegridResult z =
            regrid_series(winp, y, f.womg, "<VUR_READSIG_SIGR> : Wrong grid", "<HUB_READHUB_SIGR> : Wrong grid");
        for (int i = 0; i <= nomg; ++i) {
            // Mesh points outside the input range take the value at the nearest covered point.
            // With z.i1 = 2 and z.i2 = 5, point 0 gets the value of point 2 and point 7 that of
            // point 5.
            const int from = std::clamp(i, z.i1, z.i2);
            result[e + size * static_cast<std::size_t>(i)] = z.y[static_cast<std::size_t>(from)];
        }
    }
    for (int i = 0; i <= nomg; ++i) {
        std::copy_n(result.begin() + static_cast<std::ptrdiff_t>(size * static_cast<std::size_t>(i)), size, sigk.begin());
        rec.write(q, i, header, sigk);
    }
}

}  // namespace

// Counts 2l + 1 orbitals per shell: a d and an f shell give 5 + 7 = 12, an empty list gives 0.
int correlated_orbitals(const std::vector<SigmaShell>& shells) {
    int n = 0;
    for (const auto& sh : shells) n += 2 * sh.l + 1;
    return n;
}

RegridResult regrid_series(std::span<const double> x, std::span<const cplx> y, std::span<const double> w,
                           std::string_view range_text, std::string_view coincide_text) {
    // Both nmsi and n are last indices, not counts, so an empty span gives -1 and is returned as
    // it is by the test below.
    const int nmsi = static_cast<int>(x.size()) - 1;
    const int n = static_cast<int>(w.size()) - 1;
    RegridResult r;
    r.y.assign(w.size(), cplx{});
    if (n < 0 || nmsi < 0) return r;
    // A single input value is taken as constant over frequency, and the whole mesh counts as
    // covered.
    if (nmsi == 0) {
        std::fill(r.y.begin(), r.y.end(), y[0]);
        r.i1 = 0;
        r.i2 = n;
        return r;
    }
    // The downward scan leaves in i1 the lowest mesh point not below x[0]; the upward scan leaves
    // in i2 the highest not above the last x. For x from 0.5 to 3 and w = 0, 1, 2, 3, 4 this gives
    // i1 = 1 and i2 = 3. Only r.y[i1..i2] is filled below.
    r.i1 = n;
    r.i2 = 0;
    for (int i = n; i >= 0; --i)
        if (w[static_cast<std::size_t>(i)] >= x[0]) r.i1 = i;
    for (int i = 0; i <= n; ++i)
        if (w[static_cast<std::size_t>(i)] <= x[static_cast<std::size_t>(nmsi)]) r.i2 = i;
    // The start values n and 0 also mean "nothing found", so a mesh of several points that is
    // covered at its last or first point alone is refused as well.
    if (n > 0 && (r.i1 == n || r.i2 == 0)) engine::TERMINATE(range_text);
    // No mesh point inside the range: nothing can be interpolated.
    if (r.i1 > r.i2) engine::TERMINATE(range_text);
    auto xs = [&](int k) { return x[static_cast<std::size_t>(k)]; };
    auto ys = [&](int k) { return y[static_cast<std::size_t>(k)]; };
    // The range above is read from the ends, and the spline refuses (and
    // leaves its output untouched) a mesh that does not increase.
    for (int k = 1; k <= nmsi; ++k)
        if (!(xs(k) > xs(k - 1))) engine::TERMINATE(range_text);
    // Four or more input points are splined, two give a straight line and three a parabola. The
    // spline receives just the covered part of the mesh, and its result is copied back at offset
    // i1.
    if (nmsi >= 3) {
        std::vector<double> part(w.begin() + r.i1, w.begin() + r.i2 + 1);
        std::vector<cplx> out(part.size());
        harmonics::LIB_SPLMESH(x, y, part, out);
        std::copy(out.begin(), out.end(), r.y.begin() + r.i1);
    } else if (nmsi == 1) {
        // The points are known to increase by now; this catches a spacing so small that the
        // division by it would blow up the slope.
        if (std::abs(xs(1) - xs(0)) <= 1e-10) engine::TERMINATE(coincide_text);
        for (int i = r.i1; i <= r.i2; ++i)
            r.y[static_cast<std::size_t>(i)] = ys(0) + (ys(1) - ys(0)) * (w[static_cast<std::size_t>(i)] - xs(0)) / (xs(1) - xs(0));
    } else {
        if (std::abs(xs(2) - xs(1)) <= 1e-10 || std::abs(xs(1) - xs(0)) <= 1e-10) engine::TERMINATE(coincide_text);
        // Three-point Lagrange form. For x = 0, 1, 2 and v = 1.5 the weights are -0.125, 0.75 and
        // 0.375, which add up to 1, so a constant series stays constant.
        for (int i = r.i1; i <= r.i2; ++i) {
            const double v = w[static_cast<std::size_t>(i)];
            r.y[static_cast<std::size_t>(i)] = ys(0) * (v - xs(1)) * (v - xs(2)) / ((xs(0) - xs(1)) * (xs(0) - xs(2))) +
                                               ys(1) * (v - xs(0)) * (v - xs(2)) / ((xs(1) - xs(0)) * (xs(1) - xs(2))) +
                                               ys(2) * (v - xs(0)) * (v - xs(1)) / ((xs(2) - xs(0)) * (xs(2) - xs(1)));
        }
    }
    return r;
}

// Builds the self-energy of band k-point q as the sum over t of weight[t] times file point[t]
// moved by operation op[t]. The three lists run in parallel and hold numbers from 1. With an empty
// point list no record is touched.
void HUB_READSIG(const SigmaFiles& f, int q, std::span<const int> point, std::span<const int> op,
                 std::span<const double> weight) {
    static const zivazo::ComponentNames names = zivazo::make_component_names();
    const SigmaRecords& rec = f.records;
    const int nomg = static_cast<int>(f.womg.size()) - 1;
    // The same rule stands in HUB_WRITESIG. The value also sets how many text records a block
    // takes, so a mismatch would shift every block after the first.
    const int npart = f.format == 1 ? 1 : 2;
    if (q < 1 || q > static_cast<int>(f.kpoints.size()))
        engine::stop_in("HUB_READSIG", {"Band k-point " + std::to_string(q) + " does not exist."},
                        "<HUB_READSIG>:: WRONG K-POINT NUMBER");
    if (op.size() < point.size() || weight.size() < point.size())
        engine::stop_in("HUB_READSIG", {"Every self-energy point needs its operation and weight."},
                        "<HUB_READSIG>:: WRONG CORNER LISTS");
    const Vec3 kpoint = f.kpoints[static_cast<std::size_t>(q - 1)];
    const std::size_t size = rec.matrix_size();
    std::vector<cplx> sigk(size), slice1(size), slice2(size);
    // Input frequencies shared by all files of this k-point: the first file fixes their number,
    // and regrid_point uses them at the end.
    std::vector<double> winp;

    for (std::size_t t = 0; t < point.size(); ++t) {
        const int k = point[t];
        if (k < 1 || k > static_cast<int>(f.names.size()))
            engine::stop_in("HUB_READSIG", {"Self-energy point " + std::to_string(k) + " has no SIGFILE."},
                            "<HUB_READSIG>:: WRONG SELF-ENERGY POINT");
        if (op[t] < 1 || op[t] > static_cast<int>(f.operations.size()))
            engine::stop_in("HUB_READSIG", {"Symmetry operation " + std::to_string(op[t]) + " does not exist."},
                            "<HUB_READSIG>:: WRONG SYMMETRY OPERATION");
        const std::string& file = f.names[static_cast<std::size_t>(k - 1)];
        // The keys of this file report it, not the HUBFILE that names it.
        const zivazo::InputFileScope scope(file);
        std::vector<Record> lines = zivazo::read_records(file);
        zivazo::Section s = zivazo::open_section(lines, "sigr");
        if (s.nsec < 2) file_fault(file, 0, "The file has no sigr section.", "<HUB_READSIG>:: SECTION SIGR NOT FOUND");
        const int first_line = s.istart;  // file line of the section header
        // The run's own last frequency index is the value that goes into the read of nmsi.
        int nmsi = nomg;
        zivazo::READ_CHAR(s, "nmsi", nmsi, zivazo::label40("! # of input frequencies"));
        // Widened before the addition, so the largest int in the file cannot overflow to a
        // negative count.
        const long long frequencies = static_cast<long long>(nmsi) + 1;
        // Files are summed record by record, so each later one must have as many frequencies as
        // the first.
        if (nmsi < 0 || (t > 0 && frequencies != static_cast<long long>(winp.size())))
            file_fault(file, 0,
                       "nmsi = " + std::to_string(nmsi) +
                           (nmsi < 0 ? " is negative." : " differs from the " + std::to_string(winp.size() - 1) +
                                                            " of the first file of this k-point."),
                       "<HUB_READSIG>:: WRONG NMSI");

        if (s.nsec < 3) file_fault(file, first_line + 2, "The q-vector line is missing.", "<HUB_READSIG>:: NO Q-VECTOR");
        // Works on a copy cut at its comment, since HUB_WRITESIG ends this line with text that is
        // no part of the three numbers.
        Record qline = s.sect[2];
        zivazo::CUT_COMMENT(qline, zivazo::RECORD_WIDTH);
        Vec3 qv{};
        {
            kernels::ListDirectedReader reader(qline);
            for (double& x : qv)
                if (reader.next_double(x) != kernels::ListStatus::ok) file_fault(file, first_line + 2, "The q-vector needs three numbers.", "<HUB_READSIG>:: NO Q-VECTOR");
        }

        // Each frequency holds a block (header and matrix) per pair of
        // shells after the q-vector: a count beyond the records that follow
        // is refused before anything is sized for it.
        long long per_frequency = 0;
        // The size of a block depends on the row shell alone. If the text records are 5 and 7 for
        // two shells, one frequency takes 2 * (1 + 5) + 2 * (1 + 7) = 28 records.
        for (const auto& row : f.shells)
            per_frequency += static_cast<long long>(f.shells.size()) *
                             (1 + harmonics::text_block_records(f.nspin, f.norbs, row.l, f.iharm, npart));
        // Three records come before the blocks: the section header, the nmsi line and the
        // q-vector.
        if (per_frequency > 0 && frequencies * per_frequency > s.nsec - 3LL)
            file_fault(file, 0,
                       "nmsi = " + std::to_string(nmsi) + ": the blocks of its frequencies need " +
                           std::to_string(frequencies * per_frequency) + " records after the q-vector; the section holds " +
                           std::to_string(std::max(0, s.nsec - 3)) + ".",
                       "<HUB_READSIG>:: SECTION SIGR TOO SHORT");
        if (t == 0) winp.assign(static_cast<std::size_t>(frequencies), 0.0);

        int line = 3;  // 0-based in the section: the first block header
        for (int freq = 0; freq <= nmsi; ++freq) {
            // The first file sets the records of this k-point to zero. The read and add below
            // would otherwise stop on a record that does not exist or add to the contents of an
            // earlier run.
            if (t == 0) {
                std::fill(sigk.begin(), sigk.end(), cplx{});
                rec.write(q, freq, kpoint, sigk);
            }
            rec.read(q, freq, sigk);
            for (const auto& row : f.shells)
                for (const auto& col : f.shells) {
                    if (line >= s.nsec)
                        file_fault(file, first_line + line, "The section ends before the block of frequency " + std::to_string(freq) + ".",
                                   "<HUB_READSIG>:: SECTION SIGR TOO SHORT");
                    HeaderLine header(s.sect[static_cast<std::size_t>(line)]);
                    // Checks that the block belongs to the shell pair now due. Only atom and l are
                    // compared; the spin, n and m found in the label are ignored.
                    auto check_state = [&](std::string_view key, const SigmaShell& sh, std::string_view text) {
                        std::string value(20, ' ');
                        zivazo::READ_CHAR(header.section, key, value, 20, zivazo::label40("! Correlated state pointer"));
                        std::string lab = zivazo::lower_without_blanks(value);
                        if (lab.empty()) engine::TERMINATE(text);
                        // The blanks were stripped for the emptiness test, and the label is padded
                        // again to the length handed to GET_STATE.
                        lab.resize(20, ' ');
                        int atom = 0, spin = 0, n = 0, l = 0, m = 0;
                        zivazo::GET_STATE(lab, 20, atom, spin, n, l, m, f.iharm, names);
                        if (atom != sh.atom || l != sh.l) engine::TERMINATE(text);
                    };
                    check_state("cstate1", row, "Wrong l1 for correlated state");
                    check_state("cstate", col, "Wrong l for correlated state");
                    // The value -1 marks a header without the key. Blocks must come in rising
                    // frequency order, and the equality with freq also keeps `at` inside winp.
                    int iomg = -1;
                    zivazo::READ_CHAR(header.section, "iomg", iomg, "");
                    if (iomg == -1)
                        file_fault(file, first_line + line, "The block header gives no iOmg.",
                                   "<VUR_READSIG_SIGR>:: ERROR READING IOMG");
                    if (iomg != freq)
                        file_fault(file, first_line + line,
                                   "iOmg = " + std::to_string(iomg) + " where the block of frequency " +
                                       std::to_string(freq) + " is due.",
                                   "<VUR_READSIG_SIGR>:: IOMG.NE.IMSI");
                    double womg = 0.0;
                    zivazo::READ_CHAR(header.section, "womg", womg, "");
                    const auto at = static_cast<std::size_t>(iomg);
                    // The text carries few digits, so a frequency within 1e-5 of the run's mesh is
                    // replaced by the mesh value itself. The count is compared first because
                    // f.womg[at] exists for certain only when both meshes are equally long.
                    winp[at] = nmsi == nomg && std::abs(f.womg[at] - womg) <= 1e-5 ? f.womg[at] : womg;

                    const int nl = harmonics::text_block_records(f.nspin, f.norbs, row.l, f.iharm, npart);
                    if (line + 1 + nl > s.nsec)
                        file_fault(file, first_line + line, "The section ends inside the block of frequency " + std::to_string(freq) + ".",
                                   "<HUB_READSIG>:: SECTION SIGR TOO SHORT");
                    std::vector<std::string> text(s.sect.begin() + line + 1, s.sect.begin() + line + 1 + nl);
                    // Four spin matrices are allotted, as mat_index requires, even when fewer are
                    // read.
                    std::vector<cplx> a(static_cast<std::size_t>((2 * row.l + 1) * (2 * col.l + 1) * 4));
                    harmonics::HUB_READMAT(a, f.nspin, f.norbs, row.l, col.l, f.iharm, npart, text,
                                           harmonics::TextSource{"SIGFILE " + file, first_line + line + 1});
                    line += nl + 1;

                    // The text layout (s, p) is spread over the full spin matrix for the rotation
                    // and gathered again afterwards, both times through spin_pair.
                    Spinor in(row.l, col.l), out(row.l, col.l);
                    for (int p = 1; p <= f.norbs; ++p)
                        for (int sp = 1; sp <= f.nspin; ++sp) {
                            const auto [s1, s2] = spin_pair(p, sp, f.nspin);
                            for (int m1 = -row.l; m1 <= row.l; ++m1)
                                for (int m2 = -col.l; m2 <= col.l; ++m2)
                                    in(m1, s1, m2, s2) = a[mat_index(row.l, col.l, m1, m2, sp, p)];
                        }
                    // The input matrices of the row and the column shell are applied here;
                    // HUB_WRITESIG applies the separate output set through LIB_LLBLKROT1.
                    harmonics::LIB_LLBLKROT2(out.v, in.v, row.l, col.l, row.inp_rot, col.inp_rot, row.inp_spin, col.inp_spin,
                                             f.nspin, f.norbs);
                    for (int p = 1; p <= f.norbs; ++p)
                        for (int sp = 1; sp <= f.nspin; ++sp) {
                            const auto [s1, s2] = spin_pair(p, sp, f.nspin);
                            for (int m1 = -row.l; m1 <= row.l; ++m1)
                                for (int m2 = -col.l; m2 <= col.l; ++m2)
                                    slice1[rec.index(row.first + m1 + row.l, col.first + m2 + col.l, sp, p)] = out(m1, s1, m2, s2);
                        }
                }
            // Waits until all shell pairs of this frequency are in slice1, because the operation
            // may fetch a block from the shells of other atoms.
            apply_operation(f, rec, slice1, slice2, op[t], qv, file);
            for (std::size_t e = 0; e < size; ++e) sigk[e] += weight[t] * slice2[e];
            // The record keeps the band k-point as its header; the file's own q-vector serves for
            // the phase alone.
            rec.write(q, freq, kpoint, sigk);
        }
    }
    if (!point.empty()) regrid_point(f, q, winp);
}

// Writes point q of the records to the SIGFILE of that number. Here q counts through f.names,
// whereas HUB_READSIG counts its q through f.kpoints. The text is built in memory first, so a stop
// on the way leaves the file on disk as it was.
void HUB_WRITESIG(const SigmaFiles& f, int q) {
    const SigmaRecords& rec = f.records;
    if (q < 1 || q > static_cast<int>(f.names.size()))
        engine::stop_in("HUB_WRITESIG", {"Self-energy point " + std::to_string(q) + " has no SIGFILE."},
                        "<HUB_WRITESIG>:: WRONG SELF-ENERGY POINT");
    const std::string& file = f.names[static_cast<std::size_t>(q - 1)];
    const int nomg = static_cast<int>(f.womg.size()) - 1;
    const int npart = f.format == 1 ? 1 : 2;
    std::vector<cplx> sigk(rec.matrix_size());
    std::ostringstream out;
    out << " <FILE=SIGFILE,INPUT=MODERN>\n" << std::string(52, '*') << '\n';
    out << " <SECTION=SIGR>" << std::string(14, ' ') << "! SELF-ENERGY AT REAL AXIS:\n";
    // Frequency 0 is read for the point's coordinates; the matrix that comes with it is read again
    // in the loop.
    const Vec3 header = rec.read(q, 0, sigk);
    // Writes the last index, not the count: a mesh of 100 frequencies gives 99, and HUB_READSIG
    // adds the one back.
    out << " nMsi  =" << kernels::format_I(nomg, 10) << std::string(11, ' ') << zivazo::label40("! # of frequencies") << '\n';
    out << ' ' << kernels::format_G(header[0], 14, 7) << ' ' << kernels::format_G(header[1], 14, 7) << ' '
        << kernels::format_G(header[2], 14, 7) << std::string(10, ' ') << "! q-vector\n";
    for (int i = 0; i <= nomg; ++i) {
        rec.read(q, i, sigk);
        for (const auto& row : f.shells)
            for (const auto& col : f.shells) {
                // The row shell goes under cState1 and the column shell under cState, the
                // assignment that check_state tests on reading.
                out << " cState1=" << state_label(row, f.yharm) << "  ; cState=" << state_label(col, f.yharm)
                    << " ; iOmg = " << kernels::format_I(i, 7) << " ; wOmg = "
                    << kernels::format_G(f.womg[static_cast<std::size_t>(i)], 14, 7) << '\n';
                Spinor in(row.l, col.l), rotated(row.l, col.l);
                for (int p = 1; p <= f.norbs; ++p)
                    for (int sp = 1; sp <= f.nspin; ++sp) {
                        const auto [s1, s2] = spin_pair(p, sp, f.nspin);
                        for (int m1 = -row.l; m1 <= row.l; ++m1)
                            for (int m2 = -col.l; m2 <= col.l; ++m2)
                                in(m1, s1, m2, s2) = sigk[rec.index(row.first + m1 + row.l, col.first + m2 + col.l, sp, p)];
                    }
                // Rotates the stored block with the output matrices before it is laid out as text.
                harmonics::LIB_LLBLKROT1(rotated.v, in.v, row.l, col.l, row.out_rot, col.out_rot, row.out_spin, col.out_spin,
                                         f.nspin, f.norbs);
                std::vector<cplx> a(static_cast<std::size_t>((2 * row.l + 1) * (2 * col.l + 1) * 4));
                for (int p = 1; p <= f.norbs; ++p)
                    for (int sp = 1; sp <= f.nspin; ++sp) {
                        const auto [s1, s2] = spin_pair(p, sp, f.nspin);
                        for (int m1 = -row.l; m1 <= row.l; ++m1)
                            for (int m2 = -col.l; m2 <= col.l; ++m2)
                                a[mat_index(row.l, col.l, m1, m2, sp, p)] = rotated(m1, s1, m2, s2);
                    }
                // Labels and matrices are written in the harmonics of f.yharm, while HUB_READSIG
                // takes f.iharm for both.
                harmonics::HUB_WRITEMAT(a, f.nspin, f.norbs, f.nspin, f.norbs, row.l, col.l, f.yharm, npart, out);
            }
    }
    // A failed replacement becomes a run stop that names the file and passes on the system's
    // message.
    try {
        platform::replace_file_atomically(file, out.str());
    } catch (const std::exception& e) {
        engine::stop_in("HUB_WRITESIG", {"SIGFILE " + file + " cannot be written:", e.what()},
                        "<HUB_WRITESIG>:: SIGFILE CANNOT BE WRITTEN");
    }
}

}  // namespace dmftmesh
