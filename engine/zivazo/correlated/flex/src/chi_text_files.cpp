/*
 * Converts the susceptibility kinds between frequency records and sectioned text files, and prints
 * spin summaries of them while writing. The writer loads one frequency into the shared arrays,
 * rotates it to the output harmonics and writes it block by block; the reader walks the same
 * blocks, fills the arrays, rotates the other way and stores the record. Both rely on
 * for_each_block, block_header and harmonic_layer for order, headers and layers, so a change to
 * one of these changes what is written and what can be read alike. The arrays hold a single
 * frequency at a time and are left rotated by the writer.
 */
#include "flex/chi_text_files.h"

#include "engine/run_stop.h"
#include "engine/system_reason.h"
#include "engine/temporary_file.h"
#include "kernels/charconv.h"
#include "kernels/fortran_format.h"
#include "kernels/list_directed.h"
#include "kernels/specfun.h"
#include "keyinput/records.h"
#include "numtext/numtext.h"
#include "susceptibility/exchange_files.h"
#include "keyinput/read_char.h"
#include "text_lines.h"

#include <cerrno>
#include <cmath>
#include <fstream>
#include <system_error>

namespace flex {

using susceptibility::ChiArrays;
using susceptibility::ChiChannels;
using cplx = std::complex<double>;

namespace {

std::size_t at(long long i) { return static_cast<std::size_t>(i); }

// The reader searches for a section built from word, so word and the section line have to name the
// same section; title goes to the run output only.
struct KindText {
    const char* word;
    const char* first;
    const char* section;
    const char* title;
};
// The enumerator's value is the row number, so the rows must stay in the order of RecordKind.
const KindText& text_of(RecordKind k) {
    static const KindText t[] = {
        {"chi0", "<FILE=CHIFILE,INPUT=MODERN>", "<SECTION=CHI0>              ! CHI0(Q,W) DATA:", " TOTAL CHI0(Q,W) DATA:"},
        {"spfl", "<FILE=SPFFILE,INPUT=MODERN>", "<SECTION=SPFL>              ! SPFL(Q,W) DATA:", " TOTAL SPFL(Q,W) DATA:"},
        {"wint", "<FILE=INTFILE,INPUT=MODERN>", "<SECTION=WINT>              ! WINT(Q,W) DATA:", " TOTAL WINT(Q,W) DATA:"},
        {"chii", "<FILE=HIIFILE,INPUT=MODERN>", "<SECTION=CHII>              ! CHII(Q,W) DATA:", " TOTAL CHII(Q,W) DATA:"}};
    return t[static_cast<int>(k)];
}

// The spfl layer of pairing harmonic (l, m, m'), the extended s wave at 0.
int harmonic_layer(int l, int m, int mp) { return 1 + l * (2 * l - 1) * (2 * l + 1) / 3 + (m + l) + (2 * l + 1) * (mp + l); }

std::string C(cplx z) { return zivazo::CMPL_TO_CHAR(z, 1e-7); }

const char* spin_pair(int s, int sp) {
    static const char* p[2][2] = {{"Up-Up", "Up-Dn"}, {"Dn-Up", "Dn-Dn"}};
    return p[s - 1][sp - 1];
}

// The correlated shells as (atom, l), and the atoms that carry any.
struct Shells {
    std::vector<int> atoms;
    std::vector<std::vector<int>> ls;  // per entry of atoms
};
// Groups neighbouring shells by atom: (1, 0), (1, 2), (3, 2) become atoms {1, 3} with ls {{0, 2},
// {2}}. Only the last atom is compared, so the shells of an atom must be adjacent in shell_list,
// or it would be entered twice.
Shells shells_of(const ChiChannels& ch) {
    Shells s;
    for (const auto& c : ch.shell_list()) {
        if (s.atoms.empty() || s.atoms.back() != c.atom) {
            s.atoms.push_back(c.atom);
            s.ls.emplace_back();
        }
        s.ls.back().push_back(c.l);
    }
    return s;
}

std::string orbital_label(const ChiTextSetup& s, int l, int m, int spin) {
    if (s.outharm == 1 || s.outharm == 2)
        return kernels::format_A(s.names.cubic[at(kernels::cubnames_index(m, l, s.outharm))], 10);
    // An index beyond the table gives a blank label of the same width. A negative one also ends
    // there, since at() turns it into a huge unsigned value.
    const std::size_t i = at(zivazo::relativistic_index(m, spin, l, s.outharm - 2));
    return kernels::format_A(i < s.names.relativistic.size() ? s.names.relativistic[i] : "", 10);
}

// The writer prints this line and the reader builds it again to check the file, so both need the
// same states, outharm and spin count. Spin names appear only for two spins with outharm 1 or 2.
std::string block_header(const ChiTextSetup& s, int A, int l, int B, int lp, int s1, int s2, int s3, int s4, int nspin) {
    const std::string shells = "cState=" + kernels::format_A(s.state(A, l), 15) + " ; cState=" +
                               kernels::format_A(s.state(B, lp), 15);
    if (nspin == 2 && (s.outharm == 1 || s.outharm == 2))
        return " " + std::string(18, ' ') + shells + " ! " + spin_pair(s1, s2) + " " + spin_pair(s3, s4);
    return " " + std::string(28, ' ') + shells;
}

// ---- the spin representations of a shell pair on the run output ----

using M4 = std::array<cplx, 16>;  // (row, column), row fastest
cplx& el(M4& m, int r, int c) { return m[at(r + 4 * c)]; }

std::string g11(double v) { return kernels::format_G(zivazo::REL_CUT(v, 1e-7), 11, 4); }

void print_matrix(const std::string& title, const std::string& labels, M4 m, const std::array<std::string, 4>& rows,
                  const std::array<int, 4>& order) {
    engine::write_line(title);
    engine::write_line(labels);
    for (int r = 0; r < 4; ++r) {
        std::string line = " ";
        for (int c = 0; c < 4; ++c) {
            const cplx z = el(m, order[at(r)], c);
            if (c > 0) line += "|";
            line += g11(z.real()) + g11(z.imag());
        }
        engine::write_line(line + " ! " + rows[at(r)]);
    }
}

std::string letters(const char* l) {
    std::string s = "!" + std::string(10, ' ') + l[0];
    for (int i = 1; i < 4; ++i) s += std::string(22, ' ') + l[i];
    return s;
}

// Forms U^T T U, which turns spin pairs into the m, n, p, v components. The rows P of U follow the
// storage order Up-Up, Dn-Up, Up-Dn, Dn-Dn, so n is Up-Up minus Dn-Dn and v is their sum. If T has
// 0.5 at (0,0), (3,3), (1,2) and (2,1), then nn and vv are 1, while mp and pm are -1.
M4 longitudinal(const M4& T, bool wint) {
    const double r2 = std::sqrt(2.0);
    // U(P, a), P = 1..4 spin pairs, a = m, n, p, v.
    double U[4][4] = {};
    U[2][0] = r2;
    U[0][1] = 1.0;
    U[3][1] = -1.0;
    U[1][2] = -r2;
    U[0][3] = U[3][3] = 1.0;
    M4 L{};
    for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b) {
            cplx s = 0.0;
            for (int P = 0; P < 4; ++P)
                for (int Q = 0; Q < 4; ++Q) s += U[P][a] * T[at(P + 4 * Q)] * U[Q][b];
            double f = 1.0;
            // Index 3 is v: for wint, elements that couple v to m, n or p change sign, and all are
            // scaled by a quarter.
            if (wint) f = ((a == 3) == (b == 3)) ? 0.25 : -0.25;
            el(L, a, b) = f * s;
        }
    return L;
}

// Forms D L D^T with the plain transpose, not the conjugate one, although the y row is imaginary.
// With mp = pm = -1 and nn = vv = 1 in L, the result is the unit matrix: x, y and z come out
// equal, as they must without a preferred spin axis.
M4 cartesian(const M4& L) {
    const double h = 1.0 / std::sqrt(2.0);
    M4 D{};
    el(D, 0, 0) = h;
    el(D, 0, 2) = -h;
    el(D, 1, 0) = cplx(0.0, -h);
    el(D, 1, 2) = cplx(0.0, -h);
    el(D, 2, 1) = 1.0;
    el(D, 3, 3) = 1.0;
    M4 K{};
    for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b) {
            cplx s = 0.0;
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j) s += D[at(a + 4 * i)] * L[at(i + 4 * j)] * D[at(b + 4 * j)];
            el(K, a, b) = s;
        }
    return K;
}

const std::array<int, 4> kNatural{0, 1, 2, 3};

void print_pair_summary(RecordKind kind, const std::vector<M4>& T, const ChiTextSetup& s) {
    if (kind != RecordKind::spfl) {
        const bool wint = kind == RecordKind::wint;
        const M4 L = longitudinal(T[0], wint);
        print_matrix("! Longitudinal/Transverse Representation:", letters("mnpv"), L, {"m", "n", "p", "v"}, kNatural);
        print_matrix("! Cartesian Representation:", letters("xyzv"), cartesian(L), {"x", "y", "z", "v"}, kNatural);
        if (wint) {
            const M4& t = T[0];
            // u is the mean of the two equal-spin elements and fills the three triplet places. The
            // singlet is the sum of the Up-Up/Dn-Dn cross elements less u: for t[0] = t[15] = 2
            // and cross elements of 3 it is 3 + 3 - 2 = 4.
            const cplx u = 0.5 * (t[0] + t[15]);
            M4 ts{};
            el(ts, 0, 0) = el(ts, 1, 1) = el(ts, 2, 2) = u;
            el(ts, 3, 3) = t[at(0 + 4 * 3)] + t[at(3 + 4 * 0)] - u;
            print_matrix("! Triplet/Singlet Representation:", letters("mnp0"), ts, {"m", "n", "p", "0"}, kNatural);
        }
        // Rows are picked through {0, 2, 1, 3} to read Up-Up, Up-Dn, Dn-Up, Dn-Dn, whereas
        // print_matrix leaves the columns in storage order. That is why the two sets of labels
        // differ.
        print_matrix("! Double Spinor Representation:",
                     "!" + std::string(8, ' ') + "Up-Up" + std::string(18, ' ') + "Dn-Up" + std::string(18, ' ') +
                         "Up-Dn" + std::string(18, ' ') + "Dn-Dn",
                     T[0], {"Up-Up", "Up-Dn", "Dn-Up", "Dn-Dn"}, {0, 2, 1, 3});
        return;
    }
    // spfl: the extended s wave and the diagonal (m, m) of each harmonic l.
    std::vector<std::pair<int, std::string>> h{{0, "     s(e) "}};
    // The step 2l + 2 is harmonic_layer for m = m': one for m plus 2l + 1 for m'. For l = 1 this
    // picks the layers 2, 6 and 10.
    for (int l = 0; l <= s.lwave; ++l)
        for (int m = -l; m <= l; ++m)
            h.emplace_back(1 + l * (2 * l - 1) * (2 * l + 1) / 3 + (m + l) * (2 * l + 2),
                           kernels::format_A(s.names.cubic[at(kernels::cubnames_index(m, l, 1))], 10));
    for (const auto& [layer, label] : h)
        print_matrix("! Longitudinal/Transverse, Wave Symmetry =" + label, letters("mnpv"),
                     longitudinal(T[at(layer)], false), {"m", "n", "p", "v"}, kNatural);
    for (const auto& [layer, label] : h)
        print_matrix("! Cartesian Representation, Wave Symmetry =" + label, letters("xyzv"),
                     cartesian(longitudinal(T[at(layer)], false)), {"x", "y", "z", "v"}, kNatural);
}

// Every block of the file, in the order both routines walk them.
template <class Visit>
void for_each_block(const ChiTextSetup& s, Visit visit) {
    // The loop order is the file format: atom pair, then l and l', then the four spins with s4
    // fastest. A shell pair has 16 blocks with two spins and one with a single spin, followed by
    // the closing call, on which the writer prints its summary and which the reader ignores.
    const Shells sh = shells_of(*s.channels);
    const int ns = s.channels->shells().nspin;
    for (std::size_t ia = 0; ia < sh.atoms.size(); ++ia)
        for (std::size_t ib = 0; ib < sh.atoms.size(); ++ib)
            for (int l : sh.ls[ia])
                for (int lp : sh.ls[ib]) {
                    for (int s1 = 1; s1 <= ns; ++s1)
                        for (int s2 = 1; s2 <= ns; ++s2)
                            for (int s3 = 1; s3 <= ns; ++s3)
                                for (int s4 = 1; s4 <= ns; ++s4)
                                    visit(sh.atoms[ia], l, sh.atoms[ib], lp, s1, s2, s3, s4, false);
                    visit(sh.atoms[ia], l, sh.atoms[ib], lp, 0, 0, 0, 0, true);  // end of the shell pair
                }
}

// Rotates in place each nchi x nchi matrix of the kind, so the many layers of spfl are treated
// alike. The sign of h tells the direction: the writer passes outharm, the reader -inpharm.
// Without the nn > 0 test an empty matrix would never advance off.
void rotate(RecordKind kind, const ChiTextSetup& s, int h, int sys, ChiArrays& a) {
    std::vector<cplx>& m = susceptibility::record_array(kind, a);
    const std::size_t nn = a.nn();
    for (std::size_t off = 0; nn > 0 && off + nn <= m.size(); off += nn)
        chiq::CHI_ROTCHI(s.rotation, h, sys, std::span<cplx>(m.data() + off, nn));
}

}  // namespace

const char* task_word(RecordKind kind) { return text_of(kind).word; }

chiq::PairShells pair_shells(const ChiChannels& ch, int norbs,
                             const std::function<std::pair<chiq::ShellFrame, chiq::ShellFrame>(int, int)>& frames) {
    chiq::PairShells p;
    p.nspin = ch.shells().nspin;
    p.norbs = norbs;
    p.npair = ch.nchi();
    for (const auto& c : ch.shell_list()) {
        const auto [inp, out] = frames(c.atom, c.l);
        p.shells.push_back({c.atom, c.l, inp, out});
    }
    // Splits a combined index into l, m1 and m2, with m1 fastest. An offset r = 5 within an l = 1
    // block gives m1 = 5 % 3 - 1 = 1 and m2 = 5 / 3 - 1 = 0. The function keeps a reference to ch,
    // which therefore has to outlive the returned object.
    p.pairidx = [&ch](int lm, int atom, int s, int sp) {
        int l = 0;
        while (harmonics::lblock_length(l) < lm) ++l;
        const int r = lm - 1 - (l == 0 ? 0 : harmonics::lblock_length(l - 1));
        return ch(l, r % (2 * l + 1) - l, r / (2 * l + 1) - l, atom, s, sp);
    };
    return p;
}

// Writes nothing for a kind whose flag is 0. The text goes to a temporary file that takes the
// final name only after the last frequency, so a stop on the way leaves no half-written file under
// path. Index iq = 0 always gets a zero q-vector in the file, whatever q holds.
void CHI_WRITECHI(RecordKind kind, int iq, const std::array<double, 3>& q, const std::filesystem::path& path,
                  const ChiTextSetup& s, ChiArrays& a, const susceptibility::ChiRecordFiles& records,
                  const std::vector<double>& etanorm) {
    const int flag = susceptibility::record_flag(kind, a.flags());
    if (flag == 0) return;
    const KindText& t = text_of(kind);
    const ChiChannels& ch = *s.channels;
    const int ns = ch.shells().nspin;
    engine::TemporaryFile file(path);  // removed again if anything below stops the run
    const std::filesystem::path& tmp = file.path();
    std::ofstream out(tmp);
    if (!out) engine::stop_in("CHI_WRITECHI", {"The file " + tmp.string() + " cannot be created" + engine::system_reason(errno)});
    out << t.first << '\n' << std::string(59, '*') << '\n' << t.section << '\n';
    if (kind == RecordKind::spfl) {
        // The norms of the harmonics up to lwave, as the reader takes them
        // back; the band step's table may reach further.
        const std::size_t n = at((s.lwave + 1) * (s.lwave + 1) + 1);
        if (etanorm.size() < n)
            engine::stop_in("CHI_WRITECHI", {"The pairing-symmetry norms hold " + std::to_string(etanorm.size()) +
                                                 " values; lwave = " + std::to_string(s.lwave) + " needs " +
                                                 std::to_string(n) + "."});
        std::string line = " ";
        for (std::size_t i = 0; i < n; ++i) {
            // Breaks the norms into lines of 17: lwave = 4 has 26 of them, written as 17 and 9.
            if (i > 0 && i % 17 == 0) {
                out << line << '\n';
                line = " ";
            }
            line += kernels::format_G(etanorm[i], 14, 7) + " ";
        }
        out << line << '\n';
    }
    engine::write_line(t.title);
    const std::string ql = susceptibility::q_line(iq == 0 ? std::array<double, 3>{} : q);
    out << ql << '\n';
    engine::write_line(ql);
    const int nomg = static_cast<int>(s.wchi.size()) - 1;
    const bool spfl = kind == RecordKind::spfl;
    const std::size_t layers = spfl ? a.spflq.size() / std::max<std::size_t>(a.nn(), 1) : 1;
    for (int j = 0; j <= nomg; ++j) {
        const std::string fl = susceptibility::frequency_line(s.wchi[at(j)]);
        out << fl << '\n';
        engine::write_line(fl);
        // With flag 1 these two kinds are not read but derived from the chi0 record. The result is
        // stored before the rotation below, so the record keeps the unrotated form and only the
        // text is in output harmonics.
        if ((kind == RecordKind::wint || kind == RecordKind::chii) && flag == 1) {
            records.transfer(RecordKind::chi0, iq, j, 'R', a);
            s.derive(kind, a);
            records.transfer(kind, iq, j, 'W', a);
        } else {
            records.transfer(kind, iq, j, 'R', a);
        }
        rotate(kind, s, s.outharm, s.outsys, a);
        const std::vector<cplx>& M = susceptibility::record_array(kind, a);
        const std::size_t nn = a.nn();
        // One 4 x 4 spin matrix per layer, collecting the orbital traces of the current shell
        // pair.
        std::vector<M4> T(layers, M4{});
        for_each_block(s, [&](int A, int l, int B, int lp, int s1, int s2, int s3, int s4, bool end) {
            if (end) {
                // With one spin only element (0,0) was filled. Half of it goes to each of the four
                // places a spin-independent response has, so that the Cartesian table shows the
                // trace itself for x, y, z and v, or a quarter of it for wint.
                if (ns == 1)
                    for (M4& m : T) {
                        const cplx tr = m[0];
                        m = M4{};
                        el(m, 0, 0) = el(m, 3, 3) = el(m, 2, 1) = el(m, 1, 2) = 0.5 * tr;
                    }
                engine::write_line(" " + std::string(28, ' ') + "cState=" + kernels::format_A(s.state(A, l), 15) +
                                   " ; cState=" + kernels::format_A(s.state(B, lp), 15));
                print_pair_summary(kind, T, s);
                T.assign(layers, M4{});
                return;
            }
            out << block_header(s, A, l, B, lp, s1, s2, s3, s4, ns) << '\n';
            // The first spin of a pair runs fastest: Up-Dn, with s1 = 1 and s2 = 2, has P = 2. The
            // matrix U in longitudinal depends on this numbering.
            const int P = (s1 - 1) + 2 * (s2 - 1), Q = (s3 - 1) + 2 * (s4 - 1);
            for (int m1 = -l; m1 <= l; ++m1)
                for (int m2 = -l; m2 <= l; ++m2)
                    for (int m3 = -lp; m3 <= lp; ++m3)
                        for (int m4 = -lp; m4 <= lp; ++m4) {
                            const int c = ch(l, m1, m2, A, s1, s2), cp = ch(lp, m3, m4, B, s3, s4);
                            const std::size_t e = at(c - 1) + at(ch.nchi()) * at(cp - 1);
                            // The trace is taken before the filter test, so elements too small to
                            // be printed still count in the summary.
                            if (m1 == m2 && m3 == m4)
                                for (std::size_t k = 0; k < layers; ++k) T[k][at(P + 4 * Q)] += M[e + nn * k];
                            const std::string labels = orbital_label(s, l, m1, s1) + " " + orbital_label(s, l, m2, s2) +
                                                       " " + orbital_label(s, lp, m3, s3) + " " +
                                                       orbital_label(s, lp, m4, s4);
                            if (!spfl) {
                                if (std::abs(M[e]) < s.filters) continue;
                                out << " " << C(M[e]) << (kind == RecordKind::chi0 ? " !" : "!") << labels << '\n';
                                continue;
                            }
                            // An spfl element is written whatever its size and takes 1 + (lwave +
                            // 1)^2 lines, 10 for lwave = 2. Layer 0 is the extended s wave and
                            // layer 1 is l = 0; then each harmonic has one line per m.
                            out << " " << C(M[e]) << " !    s(e) " << labels << '\n';
                            out << " " << C(M[e + nn]) << " !    s    " << '\n';
                            for (int lw = 1; lw <= s.lwave; ++lw)
                                for (int m = -lw; m <= lw; ++m) {
                                    // A line runs over m' at fixed m, so neighbouring numbers lie
                                    // 2l + 1 layers apart: for l = 1 and m = -1 they are the
                                    // layers 2, 5 and 8. The reader undoes this with the same
                                    // formula.
                                    std::string line;
                                    for (int mp = -lw; mp <= lw; ++mp)
                                        line += " " + C(M[e + nn * at(harmonic_layer(lw, m, mp))]);
                                    out << line << '\n';
                                }
                        }
        });
    }
    // Closing flushes the buffer, so a write that fails only then is still noticed before the file
    // gets its final name.
    out.close();
    if (!out) engine::stop_in("CHI_WRITECHI", {"The file " + tmp.string() + " cannot be written" + engine::system_reason(errno)});
    if (const std::string why = file.commit(); !why.empty())
        engine::stop_in("CHI_WRITECHI", {"The file " + tmp.string() + " cannot be renamed to " + path.string() + ": " + why});
}

// Needs a file that fits the run exactly: same lwave, frequencies, shells and spins, with no
// element left out. Each frequency is stored as soon as it is read, so a fault further down the
// file leaves the earlier records already replaced.
void CHI_READCHI(RecordKind kind, int iq, const std::filesystem::path& path, const ChiTextSetup& s, ChiArrays& a,
                 const susceptibility::ChiRecordFiles& records, std::vector<double>* etanorm) {
    if (susceptibility::record_flag(kind, a.flags()) == 0) return;
    if (!std::filesystem::exists(path)) {
        engine::write_line(" The file " + path.string() + " of q-point " + std::to_string(iq) + " is not there.");
        engine::TERMINATE("<CHI_READCHI> :: FILE MUST EXIST!");
    }
    const std::string word = task_word(kind);
    TextLines in(path, "CHI_READCHI", word + " file");
    if (!in.find_section("<section=" + word + ">")) {
        engine::write_line(" The file " + path.string() + " holds no <SECTION=" + word + ">.");
        engine::TERMINATE("<READCHI_CHIQ> :: SECTION=" + word + " MUST EXIST!");
    }
    if (kind == RecordKind::spfl) {
        // Read even when the caller wants no norms, because the q-vector follows them in the file.
        const std::vector<double> norms = in.reals(at((s.lwave + 1) * (s.lwave + 1) + 1));
        if (etanorm != nullptr) *etanorm = norms;
    }
    in.reals(3);  // the q-vector
    const ChiChannels& ch = *s.channels;
    const int ns = ch.shells().nspin;
    const std::size_t nn = a.nn();
    const int nomg = static_cast<int>(s.wchi.size()) - 1;
    std::vector<cplx>& M = susceptibility::record_array(kind, a);
    for (int j = 0; j <= nomg; ++j) {
        const std::size_t wl = in.line();
        const double w = in.reals(1)[0];
        if (std::abs(w - s.wchi[at(j)]) > 1e-5)
            in.fault(wl, "FREQUENCIES MISMATCH :: the file has w = " + number_text(w) +
                             " where the run's mesh has " + number_text(s.wchi[at(j)]) +
                             " (frequency index " + std::to_string(j) + ").");
        for_each_block(s, [&](int A, int l, int B, int lp, int s1, int s2, int s3, int s4, bool end) {
            if (end) return;
            const std::size_t hl = in.line();
            const std::string expect = block_header(s, A, l, B, lp, s1, s2, s3, s4, ns);
            // Case and blanks are ignored, so the indentation of a header may differ, but its
            // states and spin names may not.
            if (zivazo::lower_without_blanks(in.next()) != zivazo::lower_without_blanks(expect))
                in.fault(hl, "the block header does not fit the run's correlated shells and spins (expected \"" +
                                 zivazo::trimmed(expect) + "\").");
            for (int m1 = -l; m1 <= l; ++m1)
                for (int m2 = -l; m2 <= l; ++m2)
                    for (int m3 = -lp; m3 <= lp; ++m3)
                        for (int m4 = -lp; m4 <= lp; ++m4) {
                            const std::size_t e = at(ch(l, m1, m2, A, s1, s2) - 1) +
                                                  at(ch.nchi()) * at(ch(lp, m3, m4, B, s3, s4) - 1);
                            const std::size_t line = in.line();
                            // Only peeks, so the check consumes nothing. Without it a shortened
                            // block would surface later as a misread number instead of a message
                            // that names the cause.
                            const std::string& text = in.peek();
                            if (zivazo::lower_without_blanks(text).find("cstate=") != std::string::npos ||
                                text.find("! Frequency") != std::string::npos)
                                in.fault(line, "a block ends before its elements; a file written with a printing "
                                               "threshold (filters > 0) lacks lines and cannot be read.");
                            M[e] = in.complexes(1)[0];
                            if (kind != RecordKind::spfl) continue;
                            M[e + nn] = in.complexes(1)[0];
                            for (int lw = 1; lw <= s.lwave; ++lw)
                                for (int m = -lw; m <= lw; ++m) {
                                    const auto z = in.complexes(at(2 * lw + 1));
                                    for (int mp = -lw; mp <= lw; ++mp)
                                        M[e + nn * at(harmonic_layer(lw, m, mp))] = z[at(mp + lw)];
                                }
                        }
        });
        // Waits until all blocks are in, since the rotation acts on whole matrices, and comes
        // before the transfer so that the record is in the run's own basis, as the writer expects
        // to find it.
        rotate(kind, s, -s.inpharm, s.inpsys, a);
        records.transfer(kind, iq, j, 'W', a);
    }
}

}  // namespace flex
