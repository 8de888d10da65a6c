/*
 * Builds the text of a band-structure file in memory and writes it out in one go at the end.
 * BND_WRIFRS writes the control part, picks the band window, then chooses one of five data layouts
 * from the k-grid kind, the number of non-zero divisions and frsvec. A Writer holds the inputs,
 * the window and a reference to the same text, so its methods append straight after the header
 * lines. Its buffer is scratch space that callers clear before each use, and its failure record
 * gathers what GETVEL reports during the run and is returned to the caller.
 */
#include "bands/frsfile_writer.h"

#include "bands/band_window.h"
#include "engine/run_stop.h"
#include "kernels/fortran_format.h"
#include "keyinput/records.h"

#include <numbers>

namespace bands {
namespace {

using kernels::format_F;
using kernels::format_I;

// Groups of fixed-point values, `per_line` to a line, each group on new lines.
void append_group(std::string& out, std::span<const double> v, int per_line) {
    // Each value takes 15 columns, a blank and 14 digits' width. Seven values at five to a line
    // give a line of five and one of two.
    std::string line;
    for (std::size_t i = 0; i < v.size(); ++i) {
        line += " " + format_F(v[i], 14, 7);
        if ((i + 1) % static_cast<std::size_t>(per_line) == 0) {
            append_line(out, line);
            line.clear();
        }
    }
    // A full last line was already written in the loop, so only a remainder goes out here. An
    // empty group still gives one blank line.
    if (!line.empty() || v.empty()) append_line(out, line);
}

struct Writer {
    const FrsFileInputs& in;
    const WriterStructure& s;
    const WriterKPoints& k;
    int nblo, nbhi;
    std::string& out;
    std::vector<double> buf;
    VelocityFailures failures;

    int nbw() const { return nbhi - nblo + 1; }

    void energies(int ik) {
        for (int sp = 1; sp <= s.nspin; ++sp) {
            buf.clear();
            for (int b = nblo; b <= nbhi; ++b) buf.push_back(in.ebnd.band(b, sp, ik));
            append_group(out, buf, 5);
        }
    }
    // Re S_x, S_y, S_z of band b, spin sp at ik.
    Vec3 spin(int b, int sp, int ik) const {
        // The spin index runs fastest in the state number: with nspin = 2, band 3 and spin 1 give
        // j = 5.
        const int j = s.nspin * (b - 1) + sp;
        const cplx sm = in.spin(-1, j, ik), s0 = in.spin(0, j, ik), spl = in.spin(1, j, ik);
        const double r = std::numbers::sqrt2 / 2.0;
        // The components -1, 0 and 1 are spherical; these two combinations turn the outer ones
        // into x and y, and component 0 is z.
        const cplx sx = r * (sm - spl);
        const cplx sy = cplx(0.0, -r) * (sm + spl);
        return {sx.real(), sy.real(), s0.real()};
    }
    void spin_components(int ik) {
        for (int c = 0; c < 3; ++c)
            for (int sp = 1; sp <= s.nspin; ++sp) {
                buf.clear();
                for (int b = nblo; b <= nbhi; ++b) buf.push_back(spin(b, sp, ik)[static_cast<std::size_t>(c)]);
                append_group(out, buf, 5);
            }
    }
    Vec3 kvector(int i1, int i2, int i3) const {
        Vec3 v{};
        for (int c = 0; c < 3; ++c)
            v[c] = k.origin[c] + i1 * k.mesh.step[0][c] + i2 * k.mesh.step[1][c] + i3 * k.mesh.step[2][c];
        return v;
    }
    // Mean velocity over the usable octants of a mesh point.
    Vec3 velocity(int b, int sp, int i1, int i2, int i3) {
        // Each sign triple (d1, d2, d3) names one octant, spanned by the point and its neighbour
        // along each mesh axis. An inner point has eight, a corner of the mesh only one.
        const auto& d = k.mesh.div;
        const double scale = 2.0 * std::numbers::pi / k.alat;
        // Positions are in units of 2π/alat and leave out the mesh origin, unlike kvector.
        auto corner = [&](int j1, int j2, int j3) {
            Vec3 v{};
            for (int c = 0; c < 3; ++c)
                v[c] = scale * (j1 * k.mesh.step[0][c] + j2 * k.mesh.step[1][c] + j3 * k.mesh.step[2][c]);
            return v;
        };
        auto e = [&](int j1, int j2, int j3) { return in.ebnd.band(b, sp, k.mapped(j1, j2, j3, "BND_WRIFRS")); };
        Vec3 sum{};
        int used = 0;
        for (int d3 : {-1, 1})
            for (int d2 : {-1, 1})
                for (int d1 : {-1, 1}) {
                    // Octants that reach outside 0..d are skipped, because mesh points exist only
                    // in that range.
                    if (i1 + d1 < 0 || i1 + d1 > d[0] || i2 + d2 < 0 || i2 + d2 > d[1] || i3 + d3 < 0 ||
                        i3 + d3 > d[2])
                        continue;
                    const Corners kc{corner(i1 + d1, i2, i3), corner(i1, i2 + d2, i3), corner(i1, i2, i3 + d3),
                                     corner(i1, i2, i3)};
                    // The energies must stay in the same order as the corners in kc: three
                    // neighbours, then the point itself.
                    const std::array<double, 4> ec{e(i1 + d1, i2, i3), e(i1, i2 + d2, i3), e(i1, i2, i3 + d3),
                                                   e(i1, i2, i3)};
                    Vec3 v{};
                    GETVEL(ec, kc, v, &failures);
                    for (int c = 0; c < 3; ++c) sum[c] += v[c];
                    ++used;
                }
        // With a zero division no octant fits, and the sum stays zero instead of being divided by
        // zero.
        if (used > 0)
            for (double& x : sum) x /= used;
        return sum;
    }
    template <class F>
    void each_point(F f) {
        // Both end points are included and i1 runs fastest. The data records follow this order,
        // and the number of calls equals npts in BND_WRIFRS.
        const auto& d = k.mesh.div;
        for (int i3 = 0; i3 <= d[2]; ++i3)
            for (int i2 = 0; i2 <= d[1]; ++i2)
                for (int i1 = 0; i1 <= d[0]; ++i1) f(i1, i2, i3, k.mapped(i1, i2, i3, "BND_WRIFRS"));
    }
    void in_plane(int i1, int i2, int i3) {
        // Gives the position as fractions of the two divisions that span the plane. For divisions
        // 10, 0, 20 the point (5, 0, 5) becomes 0.5 and 0.25.
        const auto& d = k.mesh.div;
        double a = 0, b = 0;
        if (d[0] == 0) {
            a = double(i2) / d[1];
            b = double(i3) / d[2];
        } else if (d[1] == 0) {
            a = double(i1) / d[0];
            b = double(i3) / d[2];
        } else {
            a = double(i1) / d[0];
            b = double(i2) / d[1];
        }
        const double v[] = {a, b};
        append_group(out, v, 3);
    }
};

}  // namespace

VelocityFailures BND_WRIFRS(const FrsFileInputs& in) {
    const bandmode::BandTaskSettings& t = *in.task;
    // Without the task nothing is written and an existing file stays as it is.
    if (t.tasks.frs < 1) return {};
    const WriterStructure& s = *in.structure;
    const WriterKPoints& k = *in.kpoints;

    std::string out;
    append_line(out, " <FILE=FRSFILE,INPUT=MODERN>");
    append_line(out, std::string(52, '*'));
    append_line(out, section_line("<SECTION=CTRL>", "! CONTROL PARAMETERS:"));
    append_kgrid_lines(out, t, k, true);
    static constexpr const char* vec_words[] = {"None", "Evel", "Spin"};
    if (t.frsvec >= 0 && t.frsvec <= 2)
        append_line(out, std::string(" VecData= ") + vec_words[t.frsvec] + " " + std::string(15, ' ') +
                             zivazo::label40("! None/Evel/Spin for Vector Fields"));
    append_window_lines(out, t);
    append_file_sections(out, t, s);

    const BandWindow w = GET_BAND_WINDOW(in.ebnd, in.efermi, -t.winbot, t.wintop);
    Writer wr{in, s, k, w.nbot, w.ntop, out, {}, {}};
    // A spin-orbit pair is announced as one spin with twice the bands: a window of 6 gives 12 and
    // 1 in the header. The data loops still run over both spins.
    const bool spin_orbit_pair = s.norbs == 2 && s.nspin == 2;
    const int nbwh = spin_orbit_pair ? 2 * w.nwin : w.nwin;
    const int nsph = spin_orbit_pair ? 1 : s.nspin;
    const auto& d = k.mesh.div;
    const bool mesh_kind = t.kgrid == bandmode::KGRID_GBAS || t.kgrid == bandmode::KGRID_CUBE;
    const bool full = d[0] != 0 && d[1] != 0 && d[2] != 0;
    // End points count too, so divisions 10, 10, 0 give 11 * 11 * 1 = 121 points.
    const int npts = (d[0] + 1) * (d[1] + 1) * (d[2] + 1);
    const bool spins = t.frsvec == 2;
    if (spins && in.spin.values.empty())
        engine::stop_in("BND_WRIFRS", {" The spin fields of the bands are missing."}, "<BND_WRIFRS>: NO SPIN FIELDS");

    auto mesh_header = [&] {
        append_line(out, " " + format_F(in.efermi, 14, 7) + "  " + format_I(d[0], 3) + " " + format_I(d[1], 3) + " " +
                             format_I(d[2], 3) + "  " + format_I(nbwh, 3) + "  " + format_I(nsph, 3) + "  " +
                             format_I(t.frsvec, 3));
    };
    // The list has no mesh, so the number of k-points stands where mesh_header puts the three
    // divisions.
    auto list_header = [&](int flag) {
        append_line(out, " " + format_F(in.efermi, 14, 7) + "  " + format_I(k.nk(), 3) + "  " + format_I(nbwh, 3) +
                             "  " + format_I(nsph, 3) + "  " + format_I(flag, 3));
    };

    if (mesh_kind && full && !spins) {
        append_line(out, section_line("<SECTION=DATA>", "! FERMI SURFACE DATA:"));
        mesh_header();
        wr.each_point([&](int i1, int i2, int i3, int ik) {
            append_group(out, wr.kvector(i1, i2, i3), 3);
            wr.energies(ik);
            // Leaves the callback for this point only; the walk over the mesh goes on.
            if (t.frsvec != 1) return;
            // Velocities are collected first because each call yields all three components, while
            // the file wants component outermost, then spin, then band. Entry b + nwin * (sp - 1)
            // relies on the push order here.
            std::vector<Vec3> v;
            for (int sp = 1; sp <= s.nspin; ++sp)
                for (int b = w.nbot; b <= w.ntop; ++b) v.push_back(wr.velocity(b, sp, i1, i2, i3));
            for (int c = 0; c < 3; ++c)
                for (int sp = 1; sp <= s.nspin; ++sp) {
                    wr.buf.clear();
                    for (int b = 0; b < w.nwin; ++b)
                        wr.buf.push_back(v[static_cast<std::size_t>(b + w.nwin * (sp - 1))][static_cast<std::size_t>(c)]);
                    append_group(out, wr.buf, 5);
                }
        });
    } else if (mesh_kind && full) {
        append_line(out, section_line("<SECTION=DATA>", "! SPIN FIELD DATA:"));
        mesh_header();
        wr.each_point([&](int i1, int i2, int i3, int ik) {
            append_group(out, wr.kvector(i1, i2, i3), 3);
            wr.energies(ik);
            wr.spin_components(ik);
        });
    } else if (mesh_kind && !spins) {
        append_line(out, section_line("<SECTION=BAND>", "! PLANAR BAND DATA:"));
        { FreeRecord(out) << npts << 2; }
        { FreeRecord(out) << 3 << w.nwin * s.nspin; }
        { FreeRecord(out).text(" Grid ").text(" Bands "); }
        { FreeRecord(out) << 1 << 2; }
        wr.each_point([&](int i1, int i2, int i3, int ik) {
            wr.in_plane(i1, i2, i3);
            wr.energies(ik);
        });
    } else if (mesh_kind) {
        append_line(out, section_line("<SECTION=BAND>", "! SPIN BAND DATA:"));
        { FreeRecord(out) << npts << 3; }
        { FreeRecord(out) << 2 << s.nspin * w.nwin << 3 * s.nspin * w.nwin; }
        { FreeRecord(out).text(" Grid ").text(" Bands ").text(" SField"); }
        { FreeRecord(out) << 1 << 2 << 3; }
        wr.each_point([&](int i1, int i2, int i3, int ik) {
            wr.in_plane(i1, i2, i3);
            wr.energies(ik);
            for (int sp = 1; sp <= s.nspin; ++sp) {
                // Here the components run fastest, three to a line, so each line holds one band's
                // spin vector. spin_components instead writes a separate group per component.
                wr.buf.clear();
                for (int b = w.nbot; b <= w.ntop; ++b)
                    for (double x : wr.spin(b, sp, ik)) wr.buf.push_back(x);
                append_group(out, wr.buf, 3);
            }
        });
    } else {
        append_line(out, section_line("<SECTION=DATA>", spins ? "! SPIN FIELD DATA:" : "! BAND DATA:"));
        // The flag tells which vector kind was asked for, but with 1 this layout still writes
        // energies alone.
        list_header(spins ? 2 : (t.frsvec == 1 ? 1 : 0));
        for (int ik = 1; ik <= k.nk(); ++ik) {
            // The k-point number counts from 1, the vector from 0.
            append_group(out, k.kpt[static_cast<std::size_t>(ik - 1)], 3);
            wr.energies(ik);
            if (spins) wr.spin_components(ik);
        }
    }
    // The file is replaced only once the whole text is complete.
    replace_task_file(in.file, out);
    return wr.failures;
}

}  // namespace bands
