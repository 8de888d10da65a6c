/*
 * Builds 3 x 3 exchange tensors between pairs of shells, writes them as text, and rewrites such a
 * file with its blocks turned into another frame. CHI_WRITEJEY takes tensors from CHI_JEYLOC,
 * CHI_JEYJMAT or CHI_JEYCHI, which share finish as their last step, and has block_set print the
 * Cartesian form. CHI_READJEY walks the same layout, undoes the Cartesian step, changes frames and
 * prints the rows again. Writer and reader depend on the same shell order and block counts, so a
 * change to one needs the matching change in the other. Both gather the full text in memory before
 * save_lines replaces the file.
 */
#include "susceptibility/exchange_files.h"

#include "engine/run_stop.h"
#include "harmonics/basis_matrices.h"
#include "harmonics/rotation_blocks.h"
#include "keyinput/records.h"
#include "kernels/charconv.h"
#include "kernels/fortran_format.h"
#include "kernels/list_directed.h"
#include "numtext/numtext.h"
#include "orbitlabels/orbit_labels.h"

#include <fstream>
#include <system_error>

namespace susceptibility {

namespace {

namespace fs = std::filesystem;
using M3 = std::array<cplx, 9>;  // (r, c) at r + 3 c, rows and columns 0..2

std::size_t at(long long i) { return static_cast<std::size_t>(i); }

M3 mul(const M3& a, const M3& b) {
    M3 c{};
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            for (int q = 0; q < 3; ++q) c[at(r + 3 * q)] += a[at(r + 3 * k)] * b[at(k + 3 * q)];
    return c;
}
M3 transpose(const M3& a) {
    M3 t{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) t[at(c + 3 * r)] = a[at(r + 3 * c)];
    return t;
}
M3 conjugate(M3 a) {
    for (auto& x : a) x = std::conj(x);
    return a;
}
M3 adjoint(const M3& a) { return conjugate(transpose(a)); }

// Cuts out the matrix of components i, j for one pair of vertex kinds a, b. The tensor counts from
// 1 and M3 from 0; put is the inverse.
M3 block(const Tensor& T, int a, int b) {
    M3 m{};
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) m[at((i - 1) + 3 * (j - 1))] = T[tensor_at(i, j, a, b)];
    return m;
}
void put(Tensor& T, int a, int b, const M3& m) {
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) T[tensor_at(i, j, a, b)] = m[at((i - 1) + 3 * (j - 1))];
}

// Frame and Cartesian steps of the moment tensors.
MomentTensors finish(const Tensor& source, const ExchangeShell& s1, const ExchangeShell& s2, const ExchangeSetup& setup) {
    MomentTensors t;
    t.TS = source;
    const M3 P = harmonics::LIB_P2CUB1();
    const M3 R1 = s1.out.rotation(), R2 = s2.out.rotation();
    for (int a = 1; a <= 3; ++a)
        for (int b = 1; b <= 3; ++b) {
            M3 m = block(t.TS, a, b);
            // The left index turns with the transpose and the right one with the plain matrix,
            // without conjugation. CHI_READJEY repeats this form for its output frame.
            if (setup.outsys_local) m = mul(mul(transpose(R1), m), R2);
            put(t.TS, a, b, m);
            // TS keeps the matrix before the P step and TC the one after it, so the frame has to
            // be applied first.
            put(t.TC, a, b, mul(mul(P, m), transpose(P)));
        }
    return t;
}

// The element of the magnetic vertices of ChiArrays.
cplx dmag(const ChiArrays& A, int slot, int atom, int s1, int s2, int mu, int kind) {
    // The slot runs fastest, then atom, s1, s2, mu and kind; mu runs over -1..1 and the others
    // start at 1. With nlbk = 35, two atoms and two spins, slot 11, atom 2, spins 1 and 2, mu = 0,
    // kind 1 lies at 10 + 35 + 140 + 280 = 465.
    const ChiDims& d = A.dims();
    const std::size_t ns = std::size_t(d.nspin);
    return A.Dmag[std::size_t(slot - 1) +
                  std::size_t(d.nlbk) * (std::size_t(atom - 1) + std::size_t(d.natom) * (std::size_t(s1 - 1) + ns * (std::size_t(s2 - 1) + ns * (std::size_t(mu + 1) + 3 * std::size_t(kind - 1)))))];
}
cplx smag(const ChiArrays& A, int slot, int atom, int s1, int s2, int m1, int m2, int v) {
    // Same layout as in dmag, with a second component index: m1 and m2 both run over -1..1, so
    // raising v by one moves nine component blocks on.
    const ChiDims& d = A.dims();
    const std::size_t ns = std::size_t(d.nspin);
    return A.Smag[std::size_t(slot - 1) +
                  std::size_t(d.nlbk) * (std::size_t(atom - 1) + std::size_t(d.natom) * (std::size_t(s1 - 1) + ns * (std::size_t(s2 - 1) + ns * (std::size_t(m1 + 1) + 3 * (std::size_t(m2 + 1) + 3 * std::size_t(v - 1))))))];
}

// ---- text lines ----

std::string g14(double v) { return kernels::format_G(v, 14, 7); }

std::string pair_line(const ExchangeShell& s1, const ExchangeShell& s2, const std::string& tag) {
    return " cState = " + kernels::format_A(s1.label, 15) + " ; cState = " + kernels::format_A(s2.label, 15) + " !" +
           kernels::format_A(tag, 7);
}
const std::string kColumnHead = "!" + std::string(11, ' ') + "x" + std::string(23, ' ') + "y" + std::string(23, ' ') + "z";
// The axis name stands behind a "!", which lets the reader cut it off before it parses the three
// numbers.
std::string row_line(const M3& m, int r) {
    std::string line;
    for (int c = 0; c < 3; ++c) line += " " + zivazo::CMPL_TO_CHAR(m[at(r + 3 * c)], 1e-7);
    return line + " ! " + "xyz"[r];
}

struct BlockTag {
    const char* tag;
    int a, b;
};
constexpr BlockTag kJnot[] = {{"spn-spn", 1, 1}, {"spn-orb", 1, 2}, {"orb-spn", 2, 1}, {"orb-orb", 2, 2}};
// List length and order fix the file layout. These five blocks plus the sum make the 6 per shell
// pair that CHI_READJEY expects for jmat; the lists of four make 5.
constexpr BlockTag kJmat[] = {{"spn-spn", 1, 1}, {"spn-orb", 1, 2}, {"orb-spn", 2, 1}, {"orb-orb", 2, 2}, {"lsd-lsd", 3, 3}};
constexpr BlockTag kJchi[] = {{"Chi_SS", 1, 1}, {"Chi_SO", 1, 2}, {"Chi_OS", 2, 1}, {"Chi_OO", 2, 2}};

template <std::size_t N>
void block_set(std::vector<std::string>& out, const ExchangeShell& s1, const ExchangeShell& s2, const Tensor& TC,
               const BlockTag (&tags)[N], const char* sum_tag) {
    // The closing block is added up from the tagged blocks, so it covers the list and not the
    // whole of TC: with kJchi, vertex kind 3 stays out of the sum.
    M3 sum{};
    auto write_block = [&](const std::string& tag, const M3& m) {
        out.push_back(pair_line(s1, s2, tag));
        out.push_back(kColumnHead);
        for (int r = 0; r < 3; ++r) out.push_back(row_line(m, r));
    };
    for (const BlockTag& t : tags) {
        const M3 m = block(TC, t.a, t.b);
        for (std::size_t i = 0; i < 9; ++i) sum[i] += m[i];
        write_block(t.tag, m);
    }
    write_block(sum_tag, sum);
}

// Writes to a neighbour with ".tmp" added and renames it over the target, so a failed write leaves
// an existing file at path as it was.
void save_lines(const fs::path& path, const std::vector<std::string>& lines, const std::string& routine) {
    const fs::path tmp = path.string() + ".tmp";
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        // For a line of blanks the search gives npos, and npos + 1 wraps to 0, so the line comes
        // out empty.
        for (const std::string& l : lines) f << l.substr(0, l.find_last_not_of(' ') + 1) << '\n';
        // Closing flushes the buffer, so a disk that fills up at the last moment still shows in
        // the test below.
        f.close();
        if (!f) {
            std::error_code ec;
            fs::remove(tmp, ec);
            engine::stop_in(routine, {"The exchange file " + path.string() + " cannot be written."});
        }
    }
    std::error_code ec;
    fs::rename(tmp, path, ec);
    if (ec) {
        fs::remove(tmp, ec);
        engine::stop_in(routine, {"The exchange file " + path.string() + " cannot be replaced."});
    }
}

std::array<double, 3> q_of(const ExchangeSetup& setup, int iq, const std::string& routine) {
    // q index 0 stands for q = 0.
    if (iq == 0) return {0.0, 0.0, 0.0};
    // The list is counted from 1 here: iq = 1 is qpnt[0], and iq = qpnt.size() is the last valid
    // index.
    if (iq < 1 || at(iq) > setup.qpnt.size())
        engine::stop_in(routine, {"q index " + std::to_string(iq) + " is not in the q-point list."});
    return setup.qpnt[at(iq - 1)];
}

}  // namespace

std::string q_line(const std::array<double, 3>& q) {
    return " " + g14(q[0]) + " " + g14(q[1]) + " " + g14(q[2]) + std::string(10, ' ') + "! q-vector";
}
std::string frequency_line(double w) { return " " + g14(w) + std::string(40, ' ') + "! Frequency"; }

std::array<cplx, 9> ShellFrame::rotation() const {
    // Ten elements are one for l = 0 and nine for l = 1; the copy below skips the first and keeps
    // the 3 x 3 block.
    std::array<cplx, 10> rotl{};
    harmonics::LIB_LROTMAT(1, axis, angle, inversion, local, rotl, 10);
    std::array<cplx, 9> r{};
    for (std::size_t i = 0; i < 9; ++i) r[i] = rotl[i + 1];
    return r;
}

std::string exchange_label(const std::string& sort_name, int atom, int n, int l) {
    static const zivazo::ComponentNames names = zivazo::make_component_names();
    // The string is filled to 15 characters beforehand, matching the length passed to SET_STATE
    // and the width at which pair_line prints a label.
    std::string lab(15, ' ');
    zivazo::SET_STATE(lab, 15, sort_name.substr(0, sort_name.find_last_not_of(' ') + 1), atom, 0, n, l, -100, 1, names);
    return lab;
}

void check_exchange_spins(const std::string& keyword, int nspin) {
    if (nspin < 2)
        engine::stop_in("SETCHI", {"The exchange task of the run keyword " + keyword + " needs two spin channels (nspin = " +
                                       std::to_string(nspin) + ")."});
}

// Picks the sums of one frequency out of jeyq, where the frequencies lie slice after slice: with
// nomgchi = 4, j runs over 0..4 and j = 4 starts after four slices. The atoms select the element
// and l does not enter, so shells of one atom start from the same sums and differ through their
// frames alone.
MomentTensors CHI_JEYJMAT(const ExchangeShell& s1, const ExchangeShell& s2, int j, const ChiArrays& A,
                          const ExchangeSetup& setup) {
    Tensor TS{};
    if (!A.jeyq.empty()) {
        if (j < 0 || j > A.dims().nomgchi)
            engine::stop_in("CHI_JEYJMAT", {"Frequency index " + std::to_string(j) + " lies outside the chi mesh."});
        for (int a = 1; a <= 3; ++a)
            for (int b = 1; b <= 3; ++b)
                for (int i = 1; i <= 3; ++i)
                    for (int k = 1; k <= 3; ++k)
                        TS[tensor_at(i, k, a, b)] =
                            A.jeyq[A.jey_at(i - 2, s1.atom, k - 2, s2.atom, a, b) + A.jey_slice() * at(j)];
    } else {
        // Without stored sums the caller gets default tensors instead of a stop.
        return {};
    }
    return finish(TS, s1, s2, setup);
}

MomentTensors CHI_JEYLOC(const ExchangeShell& s1, const ExchangeShell& s2, ChiArrays& A, const ExchangeSetup& setup) {
    // The term is local, so shells that differ in atom or l get default tensors. The writer still
    // prints blocks for them, which keeps the layout complete.
    if (s1.atom != s2.atom || s1.l != s2.l) return {};
    Tensor TS{};
    const int ns = A.dims().nspin, l = s1.l;
    // Vertex kinds a and b, then the number v under which Smag holds that pair.
    constexpr int pairs[5][3] = {{1, 1, 1}, {1, 2, 2}, {2, 1, 3}, {2, 2, 4}, {3, 3, 5}};
    for (const auto& p : pairs)
        for (int i = 1; i <= 3; ++i)
            for (int k = 1; k <= 3; ++k) {
                cplx s{};
                for (int B = 1; B <= A.dims().norbs; ++B)
                    for (int sp = 1; sp <= ns; ++sp) {
                        // B = 1 pairs equal spins and B = 2 opposite ones: with two spins, sp = 1
                        // goes with sq = 2, and sp = 2 with sq = 1.
                        const int sq = B == 1 ? sp : ns + 1 - sp;
                        for (int m = -l; m <= l; ++m)
                            for (int mp = -l; mp <= l; ++mp) {
                                const int e = lblock_slot(l, m, mp);
                                // local_density counts slots from 0 and smag from 1, so e - 1 and
                                // e address the same m, mp element.
                                s += setup.local_density(e - 1, s1.atom, sp, B) * smag(A, e, s1.atom, sp, sq, i - 2, k - 2, p[2]);
                            }
                    }
                TS[tensor_at(i, k, p[0], p[1])] = s;
            }
    return finish(TS, s1, s2, setup);
}

// Contracts chi0 with a magnetic vertex on either side, summing over the spin and m pairs of both
// shells. Two d shells with two spins have 2 x 2 x 5 x 5 = 100 channels a side, hence 10000 terms
// for each of the 81 tensor elements. There is no frequency argument: the result belongs to
// whatever chi0 the arrays hold at the call.
MomentTensors CHI_JEYCHI(const ExchangeShell& s1, const ExchangeShell& s2, ChiArrays& A, const ChiChannels& ch,
                         const ExchangeSetup& setup) {
    Tensor TS{};
    const int ns = A.dims().nspin;
    for (int a = 1; a <= 3; ++a)
        for (int b = 1; b <= 3; ++b)
            for (int i = 1; i <= 3; ++i)
                for (int k = 1; k <= 3; ++k) {
                    cplx s{};
                    for (int t1 = 1; t1 <= ns; ++t1)
                        for (int u1 = 1; u1 <= ns; ++u1)
                            for (int m1 = -s1.l; m1 <= s1.l; ++m1)
                                for (int n1 = -s1.l; n1 <= s1.l; ++n1) {
                                    // The channel number goes straight into chi0 as an index, so
                                    // both shells must be ones for which ch has channels.
                                    const int Q1 = ch(s1.l, m1, n1, s1.atom, t1, u1);
                                    // This vertex does not depend on the second shell, so it is
                                    // looked up once, outside the four inner loops.
                                    const cplx left = dmag(A, lblock_slot(s1.l, m1, n1), s1.atom, t1, u1, i - 2, a);
                                    for (int t2 = 1; t2 <= ns; ++t2)
                                        for (int u2 = 1; u2 <= ns; ++u2)
                                            for (int m2 = -s2.l; m2 <= s2.l; ++m2)
                                                for (int n2 = -s2.l; n2 <= s2.l; ++n2) {
                                                    const int Q2 = ch(s2.l, m2, n2, s2.atom, t2, u2);
                                                    s += left * A.chi0(Q1, Q2) *
                                                         dmag(A, lblock_slot(s2.l, m2, n2), s2.atom, t2, u2, k - 2, b);
                                                }
                                }
                    TS[tensor_at(i, k, a, b)] = s;
                }
    return finish(TS, s1, s2, setup);
}

void CHI_WRITEJEY(const std::string& task, int iq, const ExchangeSetup& setup, ChiArrays& A, const ChiChannels& ch,
                  const ChiRecordFiles& files) {
    const bool jchi = task == "jchi";
    if (!jchi && task != "jmat") return;
    // Only a run that computes the tensors writes them; a file taken from
    // an earlier run (flag 2) is left alone.
    if ((jchi ? setup.tjhi : setup.tjey) != 1) return;
    // Placed after the flag test, so that a one-spin run which does not compute the tensors is not
    // stopped.
    check_exchange_spins(jchi ? "chijey" : "getjey", setup.nspin);
    const std::string routine = "CHI_WRITEJEY";
    const std::array<double, 3> q = q_of(setup, iq, routine);
    // The mesh includes point 0: nomgchi = 4 needs five frequencies. A longer list passes, and its
    // surplus is not used.
    if (setup.wchi.size() < at(setup.nomgchi + 1))
        engine::stop_in(routine, {"The chi frequency mesh has " + std::to_string(setup.wchi.size()) + " points, not " +
                                      std::to_string(setup.nomgchi + 1) + "."});
    std::vector<std::string> out{jchi ? "<FILE=JHIFILE,INPUT=MODERN>" : "<FILE=JEYFILE,INPUT=MODERN>", std::string(59, '*')};
    if (!jchi) {
        // The local part depends on neither q nor frequency, so it goes into the file of the first
        // q point alone, with zeros on its q and frequency lines.
        if (iq == 1) {
            out.push_back(" <SECTION=JNOT>               ! Jmat(0,0) DATA:");
            out.push_back(q_line({0.0, 0.0, 0.0}));
            out.push_back(frequency_line(0.0));
            for (const ExchangeShell& s1 : setup.shells)
                for (const ExchangeShell& s2 : setup.shells)
                    block_set(out, s1, s2, CHI_JEYLOC(s1, s2, A, setup).TC, kJnot, "tot-tot");
        }
        out.push_back(" <SECTION=JMAT>               ! Jmat(Q,W) DATA:");
        out.push_back(q_line(q));
        for (int j = 0; j <= setup.nomgchi; ++j) {
            out.push_back(frequency_line(setup.wchi[at(j)]));
            for (const ExchangeShell& s1 : setup.shells)
                for (const ExchangeShell& s2 : setup.shells)
                    block_set(out, s1, s2, CHI_JEYJMAT(s1, s2, j, A, setup).TC, kJmat, "tot-tot");
        }
    } else {
        out.push_back(" <SECTION=JCHI>               ! J(Q,W) DATA:");
        out.push_back(q_line(q));
        for (int j = 0; j <= setup.nomgchi; ++j) {
            out.push_back(frequency_line(setup.wchi[at(j)]));
            // Has to precede the shell loops, because CHI_JEYCHI uses A.chi0 as it stands and that
            // matrix has no frequency index.
            files.CHI_CHIFILES(iq, j, 'R', A);
            for (const ExchangeShell& s1 : setup.shells)
                for (const ExchangeShell& s2 : setup.shells)
                    block_set(out, s1, s2, CHI_JEYCHI(s1, s2, A, ch, setup).TC, kJchi, "Chi_JJ");
        }
    }
    // Reached after the last tensor is built, so a stop on the way does not leave a partly written
    // file.
    save_lines(setup.names(jchi, iq), out, routine);
}

namespace {

// The lines of the file being rewritten, read one by one.
struct LineSource {
    std::vector<std::string> lines;
    std::size_t next = 0;
    std::string file;
    bool more() const { return next < lines.size(); }
    // The caller has to test more() first. The reference stays valid after further calls because
    // lines is not changed once loaded.
    const std::string& take() { return lines[next++]; }
    // next points past the line last taken, which makes it the number of that line counted from 1.
    // The second message holds because output is saved after the last possible call of fail.
    [[noreturn]] void fail(const std::string& why) const {
        engine::stop_in("CHI_READJEY", {"Line " + std::to_string(next) + " of the exchange file " + file + ": " + why,
                                        "The file is left as it was."});
    }
};

// Lower case, blanks removed, from the first "!" on cut (the engine's
// comment rule, under which a leading "c" is an ordinary letter).
std::string squeezed(const std::string& line, bool cut) {
    std::string r = zivazo::make_record(line);
    const int n = static_cast<int>(r.size());
    // Cutting is optional because a column head is nothing but a comment and would vanish before
    // it could be tested.
    if (cut) zivazo::CUT_COMMENT(r, n);
    kernels::LOWER_CASE(r, n);
    kernels::SQUEEZE_BLANKS(r, n);
    return r.substr(0, r.find_last_not_of(' ') + 1);
}

// Stops when the blocks come in another shell order than setup.shells. Atom and l are compared;
// spin, n and m are decoded but ignored, so labels that differ in n alone pass.
void check_label(LineSource& src, std::string label, const ExchangeShell& sh) {
    static const zivazo::ComponentNames names = zivazo::make_component_names();
    label.resize(20, ' ');
    int atom = 0, spin = 0, n = 0, l = 0, m = 0;
    zivazo::GET_STATE(label, 20, atom, spin, n, l, m, 1, names);
    if (atom != sh.atom || l != sh.l)
        src.fail("the block belongs to atom " + std::to_string(atom) + ", l = " + std::to_string(l) + " where atom " +
                 std::to_string(sh.atom) + ", l = " + std::to_string(sh.l) + " is expected.");
}

}  // namespace

// Copies the lines up to the section of the task, transforms that section, and copies the rest, so
// other sections keep their text apart from trailing blanks and line ends. The closing sum block
// is turned like its parts; since the step is linear, it remains their sum up to printed rounding.
void CHI_READJEY(const std::string& task, int iq, const ExchangeSetup& setup) {
    const bool jchi = task == "jchi";
    if (!jchi && task != "jmat" && task != "jnot") return;
    // Any nonzero flag goes on, unlike in the writer, so a file taken from an earlier run is
    // transformed too.
    if (jchi ? setup.tjhi == 0 : setup.tjey == 0) return;
    if (task == "jnot" && iq > 1) return;
    const fs::path path = setup.names(jchi, iq);
    if (!fs::exists(path)) {
        engine::write_line(" The file " + path.string() + " of q-point " + std::to_string(iq) + " is not there.");
        engine::TERMINATE("<CHI_READJEY> :: FILE MUST EXIST!");
    }
    LineSource src;
    src.file = path.string();
    {
        std::ifstream f(path, std::ios::binary);
        for (std::string line; std::getline(f, line);) {
            // Binary mode can leave the carriage return of Windows line ends in place, and it
            // would otherwise travel into the copied lines.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            src.lines.push_back(line);
        }
    }
    std::vector<std::string> out;
    const std::string head = "<section=" + task + ">";
    bool found = false;
    while (src.more() && !found) {
        const std::string& line = src.take();
        out.push_back(line);
        // The comment stays on and a prefix is compared: " <SECTION=JMAT>   ! Jmat(Q,W) DATA:"
        // becomes "<section=jmat>!jmat(q,w)data:", which begins with the wanted head.
        found = squeezed(line, false).compare(0, head.size(), head) == 0;
    }
    const int blocks = task == "jmat" ? 6 : 5;
    const M3 P = harmonics::LIB_P2CUB1();
    if (found && src.more()) {
        out.push_back(src.take());  // q line
        const int last = task == "jnot" ? 0 : setup.nomgchi;
        // A file that ends between two frequencies is accepted; one that ends within the blocks of
        // a frequency stops in the checks below.
        for (int f = 0; f <= last && src.more(); ++f) {
            out.push_back(src.take());  // frequency line
            for (const ExchangeShell& s1 : setup.shells)
                for (const ExchangeShell& s2 : setup.shells)
                    for (int b = 0; b < blocks; ++b) {
                        if (!src.more()) src.fail("the file ends inside a block.");
                        const std::string& pair = src.take();
                        const std::string s = squeezed(pair, true);
                        const std::size_t p1 = s.find(';');
                        // The squeezed line reads "cstate=...;cstate=...". The first label lies
                        // between character 7 and the semicolon at p1, the second starts at p1 +
                        // 8.
                        if (s.compare(0, 7, "cstate=") != 0 || p1 == std::string::npos ||
                            s.compare(p1, 8, ";cstate=") != 0)
                            src.fail("a \"cState = ... ; cState = ...\" line is expected.");
                        check_label(src, s.substr(7, p1 - 7), s1);
                        check_label(src, s.substr(p1 + 8), s2);
                        out.push_back(pair);
                        if (!src.more()) src.fail("the file ends inside a block.");
                        const std::string& columns = src.take();
                        if (squeezed(columns, false).compare(0, 1, "!") != 0) src.fail("the column head \"!  x  y  z\" is expected.");
                        out.push_back(columns);
                        M3 M{};
                        for (int r = 0; r < 3; ++r) {
                            if (!src.more()) src.fail("the file ends inside a block.");
                            std::string row = zivazo::make_record(src.take());
                            zivazo::CUT_COMMENT(row, static_cast<int>(row.size()));
                            kernels::ListDirectedReader reader(row);
                            for (int c = 0; c < 3; ++c) {
                                cplx v;
                                if (reader.next_complex(v) != kernels::ListStatus::ok)
                                    src.fail("three complex numbers \"(re,im)\" are expected.");
                                M[at(r + 3 * c)] = v;
                            }
                        }
                        // Undoes M = P Y P^T for a unitary P: the adjoint is the inverse of P, and
                        // the conjugate is the inverse of P^T. Y then has the form that finish
                        // keeps in TS.
                        M3 Y = mul(mul(adjoint(P), M), conjugate(P));
                        // Leaves the local input frame: for unitary rotations conj(R1) undoes R1^T
                        // on the left and adjoint(R2) undoes R2 on the right. This must precede
                        // the output turn, which starts from the common frame.
                        if (setup.inpsys_local)
                            Y = mul(mul(conjugate(s1.in.rotation()), Y), adjoint(s2.in.rotation()));
                        if (setup.outsys_local) Y = mul(mul(transpose(s1.out.rotation()), Y), s2.out.rotation());
                        // With both frame flags off, X equals M up to rounding and the rows are
                        // merely printed anew.
                        const M3 X = mul(mul(P, Y), transpose(P));
                        for (int r = 0; r < 3; ++r) out.push_back(row_line(X, r));
                    }
        }
    }
    while (src.more()) out.push_back(src.take());
    save_lines(path, out, "CHI_READJEY");
}

}  // namespace susceptibility
