/*
 * Writes the hi tables as the text file HIQFILE: a control section, then real, imaginary, harmonic
 * and tensor sections over frequencies and q-mesh points. Values are stored for irreducible
 * q-points only, so each mesh point is looked up in qmap, and the harmonic sections rotate the
 * stored block with the operation from qop. Input sizes are checked first because the Writer
 * indexes most tables directly. The text is gathered in memory and reaches the target through a
 * temporary file and a rename; q-space sums go to the log if one is given.
 */
#include "chiq/hiq_writer.h"

#include "chiq/hiq_sums.h"
#include "engine/run_stop.h"
#include "harmonics/fs_harmonics.h"
#include "kernels/fortran_format.h"
#include "kernels/specfun.h"
#include "numtext/numtext.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace chiq {

namespace {

using kernels::format_E;
using kernels::format_I;

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// Pads with blanks but never cuts: a string longer than n is returned whole.
std::string padded(std::string s, std::size_t n) {
    s.resize(std::max(s.size(), n), ' ');
    return s;
}

// One blank, 29 columns of key and 40 of label; a longer key pushes the label to the right.
std::string control_line(const std::string& key, const std::string& label) {
    return " " + padded(key, 29) + padded(label, 40) + "\n";
}

// Values five to a line, each one blank and E12.5.
class RecordLines {
public:
    // Keeps a reference to the stream, which must outlive this object.
    explicit RecordLines(std::ostream& out) : out_(out) {}
    // Ends the line itself after each fifth value, so end() has to act only on a partly filled
    // line.
    void put(double v) {
        out_ << ' ' << format_E(v, 12, 5);
        if (++count_ % 5 == 0) out_ << '\n';
    }
    // Closes a record: after 7 values it breaks the line holding the last 2, after 5 or 10 it adds
    // nothing. Resetting the count makes the next record start on a fresh line.
    void end() {
        if (count_ % 5 != 0) out_ << '\n';
        count_ = 0;
    }

private:
    std::ostream& out_;
    int count_ = 0;
};

// Holds references to the arrays and inputs, so both must outlive it; the sizes are copied for
// short access.
struct Writer {
    const HiqArrays& hiq;
    const HiqFileInputs& in;
    int nspin, nbw, nomg, lwave, nharm, ld;

    Writer(const HiqArrays& h, const HiqFileInputs& i)
        : hiq(h), in(i), nspin(h.sizes().nspin), nbw(h.sizes().nbw), nomg(h.sizes().nomg), lwave(h.sizes().lwave),
          nharm(h.sizes().nharm()), ld(h.sizes().nharm() + 1) {}

    int N(int k) const { return in.ndivq[at(k)]; }
    // The mesh keeps both end points, hence N + 1 in each direction, with i1 fastest: for
    // divisions 4, 4, 4 the point (1, 2, 3) is 1 + 5 * (2 + 5 * 3) = 86.
    int point(int i1, int i2, int i3) const { return i1 + (N(0) + 1) * (i2 + (N(1) + 1) * i3); }
    // Gives the stored q-point for a mesh point, counted from 1. The test guards the later reads
    // of hiq against a bad qmap entry.
    int irreducible(int i1, int i2, int i3) const {
        const int iq = in.qmap[at(point(i1, i2, i3))];
        if (iq < 1 || iq > hiq.sizes().nqpt)
            engine::stop_in("HIQ_WRITEHIQ", {"q-mesh point (" + std::to_string(i1) + "," + std::to_string(i2) + "," +
                                                 std::to_string(i3) + ") names the q-point " + std::to_string(iq) +
                                                 ", outside 1.." + std::to_string(hiq.sizes().nqpt) + "."});
        return iq;
    }
    // qop names a group operation; in.slot turns it into the slot whose matrices stand in
    // harm_trans.
    int slot_at(int i1, int i2, int i3) const { return in.slot(in.qop[at(point(i1, i2, i3))]); }
    // Slots count from 1, each with ld entries, the same layout that the symmetry averaging reads.
    std::complex<double> D(int g, int l, int r, int c) const {
        return in.harm_trans[at(harmonic_index(l, r, c) + ld * (g - 1))];
    }
    // A missing norm counts as 0, which factor and pair_factor then treat as no scaling.
    double norm(int i) const { return at(i) < in.harmnorm.size() ? in.harmnorm[at(i)] : 0.0; }
    // The mesh fractions times the reciprocal vectors, less the shift. It divides by all three
    // divisions, so callers must make sure none is zero.
    std::array<double, 3> qvec(int i1, int i2, int i3) const {
        std::array<double, 3> q{};
        const int i[3] = {i1, i2, i3};
        for (int x = 0; x < 3; ++x) {
            q[at(x)] = -in.shift[at(x)];
            for (int k = 0; k < 3; ++k) q[at(x)] += i[k] * in.recip[at(k)][at(x)] / N(k);
        }
        return q;
    }
    // The rotated (r, r) element of block l for operation slot g.
    double rotated(int n, int np, int iq, int j, int l, int r, int g) const {
        // Only the diagonal element is formed, as the file lists one value for each harmonic. The
        // stored element (up, u) goes with conj(D(r, up)) D(r, u).
        double v = 0.0;
        for (int u = 0; u <= 2 * l; ++u)
            for (int up = 0; up <= 2 * l; ++up)
                v += (D(g, l, r, u) * std::conj(D(g, l, r, up))).real() * hiq.hilm(n, np, iq, j, harmonic_index(l, up, u));
        return v;
    }

    // What is printed depends on how many directions are divided: none gives no line at all, three
    // give the Cartesian vector, one or two give plain fractions without the shift. With divisions
    // 4, 0, 0 the point i1 = 1 prints 0.25 alone.
    void q_line(std::ostream& out, int i1, int i2, int i3) const {
        int nonzero = 0;
        for (int k = 0; k < 3; ++k) nonzero += N(k) != 0;
        if (nonzero == 0) return;
        if (nonzero == 3) {
            for (double c : qvec(i1, i2, i3)) out << ' ' << format_E(c, 12, 5);
        } else {
            const int i[3] = {i1, i2, i3};
            for (int k = 0; k < 3; ++k)
                if (N(k) != 0) out << ' ' << format_E(double(i[k]) / N(k), 12, 5);
        }
        out << '\n';
    }

    // value(n, n', iq, j, slot) for one kind of section; with_sum adds the
    // record's sum.
    template <class Value>
    void blocks(std::ostream& out, Value value, bool tensor) const {
        // One RecordLines serves the whole section, which works because every spin pair ends its
        // record before the next header or q line is written.
        RecordLines rec(out);
        for (int j = 0; j <= nomg; ++j) {
            out << ' ' << format_E(in.wmesh[at(j)], 14, 7) << std::string(40, ' ') << "! Frequency\n";
            // Runs up to and including N, so the closing points of the mesh are written too,
            // unlike in the log sums.
            for (int i3 = 0; i3 <= N(2); ++i3)
                for (int i2 = 0; i2 <= N(1); ++i2)
                    for (int i1 = 0; i1 <= N(0); ++i1) {
                        q_line(out, i1, i2, i3);
                        const int iq = irreducible(i1, i2, i3);
                        // The tensor is not rotated and needs no operation, so qop is not
                        // consulted for it.
                        const int g = tensor ? 0 : slot_at(i1, i2, i3);
                        for (int s1 = 1; s1 <= nspin; ++s1)
                            for (int s2 = 1; s2 <= nspin; ++s2) {
                                if (tensor) {
                                    for (int c = 1; c <= 3; ++c)
                                        for (int b = 1; b <= 3; ++b)
                                            for (int b2 = 1; b2 <= nbw; ++b2)
                                                for (int b1 = 1; b1 <= nbw; ++b1) {
                                                    // Spin runs fastest in the state index: for nspin =
                                                    // 2, spin 2 of band 3 is 2 + 2 * 2 = 6. The same
                                                    // rule holds for the scalar sections below.
                                                    const int n = s1 + nspin * (b1 - 1), np = s2 + nspin * (b2 - 1);
                                                    // The first tensor index is contracted here:
                                                    // components 1 and 2 are added and component 3 is
                                                    // taken off twice.
                                                    rec.put(hiq.imtr(n, np, iq, j, 1, b, c) + hiq.imtr(n, np, iq, j, 2, b, c) -
                                                            2.0 * hiq.imtr(n, np, iq, j, 3, b, c));
                                                }
                                } else {
                                    double sum = 0.0;
                                    for (int b2 = 1; b2 <= nbw; ++b2)
                                        for (int b1 = 1; b1 <= nbw; ++b1) {
                                            const double v = value(s1 + nspin * (b1 - 1), s2 + nspin * (b2 - 1), iq, j, g);
                                            sum += v;
                                            rec.put(v);
                                        }
                                    // The sum over the band pairs follows as one more value of the
                                    // same record: nbw = 2 gives 4 values and the sum, one full
                                    // line.
                                    rec.put(sum);
                                }
                                rec.end();
                            }
                    }
        }
    }

    // A norm within 1e-10 of zero gives 1, so the values pass through unscaled instead of being
    // divided by almost nothing.
    double factor(int i) const { return std::abs(norm(i)) <= 1e-10 ? 1.0 : 1.0 / norm(i); }
    // One over the root of both norms, so norms 4 and 9 give 1/6. If either is nearly zero the
    // factor is 1 for the pair, not only for that member.
    double pair_factor(int i1, int i2) const {
        const double a = std::abs(norm(i1)), b = std::abs(norm(i2));
        return (a > 1e-10 && b > 1e-10) ? (1.0 / std::sqrt(a)) / std::sqrt(b) : 1.0;
    }
    // Position of (l, m) counted from 1: l = 0 gives 1, l = 1 gives 2 to 4 and l = 2 gives 5 to 9.
    // Label 0 is left for the extra harmonic 0.
    static int number(int l, int m) { return l * l + l + m + 1; }

    // Writes three kinds of table: the sum over the full mesh, the same from irreducible points
    // with weights, and products of the harmonics themselves. All three divisions must be nonzero,
    // since cells and qvec divide by them.
    void log_tables(std::ostream& log, const std::vector<std::string>& label) const {
        const int nb = hiq.sizes().nb();
        const double cells = double(N(0)) * N(1) * N(2);
        auto line = [&](double v, int l, int m1, int m2) {
            log << ' ' << format_E(v, 14, 7) << label[at(number(l, m1))] << ' ' << label[at(number(l, m2))] << '\n';
        };
        log << " Integral over q-space \n";
        for (int l = 0; l <= lwave; ++l)
            for (int m1 = -l; m1 <= l; ++m1)
                for (int m2 = -l; m2 <= l; ++m2) {
                    double v = 0.0;
                    // All frequencies are added without mesh weights, and the q loops stop before
                    // N so that each of the N(0) * N(1) * N(2) points in cells counts once.
                    for (int j = 0; j <= nomg; ++j)
                        for (int i3 = 0; i3 < N(2); ++i3)
                            for (int i2 = 0; i2 < N(1); ++i2)
                                for (int i1 = 0; i1 < N(0); ++i1) {
                                    const int iq = irreducible(i1, i2, i3), g = slot_at(i1, i2, i3);
                                    for (int np = 1; np <= nb; ++np)
                                        for (int n = 1; n <= nb; ++n)
                                            for (int u = 0; u <= 2 * l; ++u)
                                                for (int w = 0; w <= 2 * l; ++w)
                                                    v += hiq.hilm(n, np, iq, j, harmonic_index(l, u, w)) *
                                                         (std::conj(D(g, l, l + m1, u)) * D(g, l, l + m2, w)).real();
                                }
                    line(pair_factor(number(l, m1), number(l, m2)) * v / cells, l, m1, m2);
                }
        // The irreducible points with their weights, averaged over pairs of
        // group elements.
        log << " Integral over irreducible q-points \n";
        for (int l = 0; l <= lwave; ++l) {
            const int w2 = 2 * l + 1;
            // Weighted sums over irreducible points are formed before any rotation, so the double
            // loop over group elements below need not repeat the sums over q, states and
            // frequencies.
            std::vector<double> B(at(w2 * w2), 0.0);
            for (int u = 0; u < w2; ++u)
                for (int w = 0; w < w2; ++w) {
                    double v = 0.0;
                    for (int iq = 1; iq <= hiq.sizes().nqpt; ++iq) {
                        double t = 0.0;
                        for (int j = 0; j <= nomg; ++j)
                            for (int np = 1; np <= nb; ++np)
                                for (int n = 1; n <= nb; ++n) t += hiq.hilm(n, np, iq, j, harmonic_index(l, u, w));
                        // A q-point beyond the end of the weight list contributes nothing.
                        v += (at(iq - 1) < in.qweight.size() ? in.qweight[at(iq - 1)] : 0.0) * t;
                    }
                    // The factor nspin / 2 is 0.5 for one spin and 1 for two.
                    B[at(u + w2 * w)] = pair_factor(number(l, u - l), number(l, w - l)) * (nspin / 2.0) * v;
                }
            for (int m1 = -l; m1 <= l; ++m1)
                for (int m2 = -l; m2 <= l; ++m2) {
                    double v = 0.0;
                    // g1 and g2 run independently, each rotating one side of the block, which is
                    // why the result is divided by ngrp squared.
                    for (int g1 = 1; g1 <= in.ngrp; ++g1)
                        for (int g2 = 1; g2 <= in.ngrp; ++g2)
                            for (int u = 0; u < w2; ++u)
                                for (int w = 0; w < w2; ++w)
                                    v += B[at(u + w2 * w)] *
                                         (std::conj(D(in.slot(g1), l, l + m1, u)) * D(in.slot(g2), l, l + m2, w)).real();
                    line(v / (double(in.ngrp) * in.ngrp), l, m1, m2);
                }
        }
        // The harmonics on the q-mesh: sum_q sum_q' Y_i(q) Y_j(q') is the
        // product of the two sums.
        const int K = (lwave + 1) * (lwave + 1);
        // Entries 1 to K are used, to match number(); entry 0 is only a placeholder.
        std::vector<double> Y(at(K + 1)), sumY(at(K + 1), 0.0);
        for (int i3 = 0; i3 < N(2); ++i3)
            for (int i2 = 0; i2 < N(1); ++i2)
                for (int i1 = 0; i1 < N(0); ++i1) {
                    const auto q = qvec(i1, i2, i3);
                    harmonics::LIB_TBHARM(q[0], q[1], q[2], Y, in.harmscale, lwave, in.tbharm);
                    for (int i = 1; i <= K; ++i) sumY[at(i)] += Y[at(i)];
                }
        // Recovers l from the position counted from 1: i = 4 gives 1 and i = 5 gives 2. The small
        // addition keeps the root of an exact square from falling just below the whole number.
        auto lof = [](int i) { return static_cast<int>(std::sqrt(i - 1 + 1e-7)); };
        std::vector<double> G(at(K * K), 0.0);
        for (int i = 1; i <= K; ++i)
            for (int jj = 1; jj <= K; ++jj) {
                const int l1 = lof(i), l2 = lof(jj);
                // Place inside the l block, from 0: for i = 5, l1 = 2 and a = 5 - 1 - 4 = 0.
                const int a = i - 1 - l1 * l1, b = jj - 1 - l2 * l2;
                double v = 0.0;
                for (int g1 = 1; g1 <= in.ngrp; ++g1)
                    for (int g2 = 1; g2 <= in.ngrp; ++g2)
                        for (int ap = 0; ap <= 2 * l1; ++ap)
                            for (int bp = 0; bp <= 2 * l2; ++bp)
                                v += sumY[at(l1 * l1 + ap + 1)] * sumY[at(l2 * l2 + bp + 1)] *
                                     (std::conj(D(in.slot(g1), l1, a, ap)) * D(in.slot(g2), l2, b, bp)).real();
                // Divided by the number of group pairs, and by cells once for each of the two q
                // sums.
                G[at((i - 1) + K * (jj - 1))] = v / (double(in.ngrp) * in.ngrp) / (cells * cells);
            }
        // Puts nine fields on a line. The lead stands only before the first line, so continuation
        // lines start without it.
        auto fields = [&log](const std::vector<std::string>& f, std::string lead) {
            for (std::size_t k = 0; k < f.size(); ++k) {
                if (k == 0)
                    log << lead;
                else if (k % 9 == 0)
                    log << '\n';
                log << f[k] << ' ';
            }
            log << '\n';
        };
        std::vector<std::string> head;
        for (int i = 1; i <= K; ++i) head.push_back(label[at(i)]);
        fields(head, " " + std::string(10, ' '));
        for (int i = 1; i <= K; ++i) {
            std::vector<std::string> row;
            for (int jj = 1; jj <= K; ++jj) row.push_back(zivazo::RELL_TO_CHAR(G[at((i - 1) + K * (jj - 1))], 1e-7));
            fields(row, " " + label[at(i)]);
        }
    }
};

}  // namespace

// The checks come before any formatting, since the Writer reads the mesh and map tables without
// testing their sizes.
void HIQ_WRITEHIQ(const HiqArrays& hiq, const HiqFileInputs& in) {
    Writer w(hiq, in);
    const HiqSizes& s = hiq.sizes();
    if (static_cast<int>(in.wmesh.size()) < s.nomg + 1)
        engine::stop_in("HIQ_WRITEHIQ", {"The frequency mesh has fewer than " + std::to_string(s.nomg + 1) + " points."});
    // Both end points count in each direction, as in Writer::point, and the two tables must match
    // this number exactly.
    const std::size_t points = at(in.ndivq[0] + 1) * at(in.ndivq[1] + 1) * at(in.ndivq[2] + 1);
    if (in.qmap.size() != points || in.qop.size() != points)
        engine::stop_in("HIQ_WRITEHIQ", {"The q-mesh tables do not fit its divisions."});
    // Room for 48 slots of ld entries is required, whatever the number of operations in use.
    if (in.harm_trans.size() < at(w.ld * 48))
        engine::stop_in("HIQ_WRITEHIQ", {"The harmonic transformations are missing."});

    std::vector<std::string> cub(kernels::cubnames_count);
    kernels::LIB_CUBNAMES(cub);
    std::vector<std::string> label;
    // Label 0 belongs to harmonic 0; the loop then appends the others in the order of
    // Writer::number, so that label[number(l, m)] fits.
    label.push_back("     s(e) ");
    for (int l = 0; l <= s.lwave; ++l)
        for (int m = -l; m <= l; ++m) label.push_back(cub[at(kernels::cubnames_index(m, l, 1))]);

    // Everything is composed in memory, so a stop on a bad map entry halfway through leaves an
    // existing file untouched.
    std::ostringstream out;
    out << " <FILE=HIQFILE,INPUT=MODERN>\n" << std::string(52, '*') << '\n';
    out << " <SECTION=CTRL>               ! CONTROL PARAMETERS:\n";
    // A value outside 0..3 leaves the line out, and keeps the index into the letters within
    // bounds. The harmonic kind and the mesh kind below are guarded in the same way.
    if (in.lwave >= 0 && in.lwave <= 3)
        out << control_line(std::string("L-wave =") + "spdf"[in.lwave], "! spd-wave symmetry key");
    static const char* harm[] = {"tbcub", "tbhex", "cubic", "fscub", "fsvel"};
    if (in.tbharm >= 1 && in.tbharm <= 5)
        out << control_line(std::string("TBHarm =") + harm[in.tbharm - 1], "! FS-harmonics: tbcub/tbhex/cubic/fscub");
    out << control_line("nOmgCHI=" + format_I(s.nomg, 5), "! Frequency mesh for chi(q,w)");
    out << control_line("WminCHI=" + format_E(in.wmesh[0], 14, 7), "! Min.Frequency (Ry)  for chi(q,w)");
    out << control_line("WmaxCHI=" + format_E(in.wmesh[at(s.nomg)], 14, 7), "! Max.Frequency (Ry)  for chi(q,w)");
    out << control_line("WbndCHI=" + format_E(in.wbnd, 14, 7), "! Effective bandwidth for the mesh");
    if (in.meshkind == 0 || in.meshkind == 1)
        out << control_line(in.meshkind == 0 ? "MeshCHI= Linear" : "MeshCHI= Log", "! Frequency mesh: linear/log");
    auto three = [](const std::array<int, 3>& v) {
        std::string t;
        for (int x : v) t += format_I(x, 4) + " ";
        return t;
    };
    out << control_line("nDiv(:)=" + three(in.ndiv), "! Tetrahedron mesh");
    out << control_line("nDiw(:)=" + three(in.ndiw), "! Tetrahedron mesh for weights");
    out << control_line("Window =" + format_E(in.window, 14, 7), "! Select bands window for chi(q,w)");

    out << " <SECTION=REHI>       ! Re[hi(q,w)] DATA:\n";
    // The callback ignores the slot, as these values are written as stored, without rotation.
    w.blocks(out, [&](int n, int np, int iq, int j, int) { return hiq.rehi(n, np, iq, j); }, false);
    out << " <SECTION=IMHI>       ! Im[hi(q,w)] DATA:\n";
    w.blocks(out, [&](int n, int np, int iq, int j, int) { return hiq.imhi(n, np, iq, j); }, false);
    for (int i = 0; i <= (s.lwave + 1) * (s.lwave + 1); ++i) {
        out << " <SECTION=HI-L>  ! Im[hi_lm(q,w)] DATA: " << label[at(i)] << '\n';
        const double F = w.factor(i);
        if (i == 0) {
            // Harmonic 0 has a single transformation entry, the first of the slot, so its rotation
            // reduces to the squared modulus of that entry.
            w.blocks(out, [&](int n, int np, int iq, int j, int g) { return F * std::norm(in.harm_trans[at(w.ld * (g - 1))]) * hiq.hilm(n, np, iq, j, 0); },
                     false);
        } else {
            // Inverse of Writer::number: i = 2 gives l = 1, m = -1. Subtracting 1e-7 keeps i = 4
            // in l = 1, where a plain root would give 2.
            const int l = static_cast<int>(std::sqrt(i - 1e-7)), m = i - 1 - l * (l + 1);
            w.blocks(out, [&](int n, int np, int iq, int j, int g) { return F * w.rotated(n, np, iq, j, l, l + m, g); }, false);
        }
    }
    // Comes before the file is written, so the log tables are there even if writing fails
    // afterwards.
    if (in.log && in.ndivq[0] != 0 && in.ndivq[1] != 0 && in.ndivq[2] != 0) w.log_tables(*in.log, label);
    out << " <SECTION=IMTR>       ! Im[hi_tr(q,w)] DATA:\n";
    // With the tensor switch on, blocks reads imtr itself and never calls the function passed
    // here, which only fills the parameter.
    w.blocks(out, [](int, int, int, int, int) { return 0.0; }, true);

    // The band workbench's control part is replaced only by a whole file.
    namespace fs = std::filesystem;
    // The temporary name differs only by its ending, so it lies in the target's directory and the
    // rename need not cross file systems.
    const fs::path target(in.path), temp(in.path + ".tmp");
    {
        std::ofstream f(temp, std::ios::binary | std::ios::trunc);
        f << out.str();
        // Flushing before the test makes errors of buffered output show up while the target is
        // still unchanged.
        f.flush();
        if (!f) {
            std::error_code ec;
            // The error code form does not throw, so a failed clean-up cannot hide the message
            // that follows.
            fs::remove(temp, ec);
            engine::stop_in("HIQ_WRITEHIQ", {"HIQFILE " + in.path + " cannot be written."});
        }
    }
    std::error_code ec;
    // Runs after the inner scope has closed the stream, so the temporary file is complete when it
    // takes the target's name.
    fs::rename(temp, target, ec);
    if (ec) {
        fs::remove(temp, ec);
        engine::stop_in("HIQ_WRITEHIQ", {"HIQFILE " + in.path + " cannot be replaced."});
    }
}

}  // namespace chiq
