/*
 * Builds the text of an image file of band poles and spectral intensities in one string and hands
 * it over in a single call at the end. VUR_SETIMG first echoes the control settings, then appends
 * a block for each of four switches that equals 1: poles, surface, line widths and colour map. The
 * pole block runs over the k-point list or the cube grid. The other three follow the points that
 * path_points derives from the symmetry lines and checks against the k-point list. States are
 * numbered with the spin running fastest, and the surface and map blocks take their intensities
 * from spectral.
 */
#include "dmft/image_file.h"

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"
#include "keyinput/records.h"

#include <cmath>
#include <numbers>
#include <string>

namespace dmft {

namespace {

using bands::append_line;
using bands::FreeRecord;
using cplx = std::complex<double>;
using kernels::format_G;
using kernels::format_I;

std::size_t at(int i) { return static_cast<std::size_t>(i); }

std::string setting_line(const std::string& text, const std::string& label) {
    return " " + zivazo::padded(text, 29) + zivazo::label40(label);
}

// A flag of 1 reads as true and 0 as none. For other values the empty result makes control_echo
// leave the line out.
std::string store_line(const char* key, int flag, const char* label) {
    if (flag != 0 && flag != 1) return {};
    return setting_line(std::string(key) + (flag == 1 ? " true" : " none"), label);
}

void control_echo(std::string& out, const ImageInputs& in) {
    const auto& t = *in.task;
    const auto& im = t.image;
    append_line(out, " <FILE=IMGFILE,INPUT=MODERN>");
    append_line(out, std::string(52, '*'));
    append_line(out, " <SECTION=CTRL>               ! CONTROL PARAMETERS:");
    static constexpr const char* kinds[] = {"Gbas", "Cube", "Dirs", "Klst"};
    // The range test guards the index into kinds. A value outside 0 to 3 drops the line from the
    // echo and does not stop the run.
    if (t.kgrid >= 0 && t.kgrid <= 3)
        append_line(out, setting_line(std::string("K-grid = ") + kinds[t.kgrid], "! Gbas/Dirs/Cube/Klst grid generation"));
    auto divisions = [&](const char* key, const std::array<int, 3>& d, const char* label) {
        std::string text = key;
        for (int v : d) text += format_I(v, 4) + " ";
        append_line(out, setting_line(text, label));
    };
    divisions("nDiv(:)=", t.ndiv, "! Tetrahedron mesh");
    divisions("nDiw(:)=", t.ndiw, "! Tetrahedron mesh for weights");
    append_line(out, setting_line("nDivDir=" + format_I(t.ndivdir, 3), "! # of divisions"));
    for (const auto& line : {store_line("PolData=", im.poldata, "! Store Poles of G(k,w)"),
                             store_line("SrfData=", im.srfdata, "! Store ImG(k,w) as a surface data"),
                             store_line("MapData=", im.mapdata, "! Store ImG(k,w) as a color map"),
                             store_line("WidData=", im.widdata, "! Store ImG(k,w) as line widths")})
        if (!line.empty()) append_line(out, line);
    static constexpr const char* fat[] = {"FatData= none", "FatData= true", "FatData= atom"};
    if (t.fatdata >= 0 && t.fatdata <= 2) append_line(out, setting_line(fat[t.fatdata], "! Store partial characters(true/none)"));
    append_line(out, setting_line("WinBot =" + format_G(t.winbot, 14, 7), "! Select bands to output: Ef-WinBot"));
    append_line(out, setting_line("WinTop =" + format_G(t.wintop, 14, 7), "! Select bands to output: Ef+WinTop"));
    append_line(out, setting_line("DamImG =" + format_G(im.damimg, 14, 7), "! Minimal broadening for ImG(k,w)"));
    bands::append_file_sections(out, t, *in.structure, true);
}

// The output points of the walk along the DIRS lines: path coordinate and
// k-point number, each checked against the task's k-point list.
struct PathPoint {
    double s = 0.0;
    int k = 0;
};

// The counter j moves through the k-point list even where no point is stored, so k stays a valid
// 1-based number in that list. With ndivdir = 10 and three lines, j runs to 33 while 31 points are
// returned, and the first point kept from the second line has k = 13.
std::vector<PathPoint> path_points(const ImageInputs& in) {
    const auto& t = *in.task;
    // The path coordinate divides each line by its divisions.
    if (t.ndivdir < 1)
        engine::stop_in("VUR_SETIMG",
                        {"IMGFILE: ndivdir = " + std::to_string(t.ndivdir) +
                         ": the images along the high-symmetry lines need at least one division of each line."},
                        "<VUR_SETIMG>:: Wrong ndivdir");
    const double btoa = in.structure->btoa, ctoa = in.structure->ctoa;
    std::vector<PathPoint> out;
    int j = 0;
    double S = 0.0;
    for (std::size_t p = 0; p < t.dirs.size(); ++p) {
        const auto& line = t.dirs[p];
        bands::Vec3 d{};
        for (std::size_t x = 0; x < 3; ++x) d[x] = line.end[x] - line.start[x];
        // The second and third components are divided by btoa and ctoa before the norm is taken,
        // so a step of 0.5 along the second axis with btoa = 2 counts as 0.25.
        const double length = std::sqrt(d[0] * d[0] + (d[1] / btoa) * (d[1] / btoa) + (d[2] / ctoa) * (d[2] / ctoa));
        for (int i = 1; i <= t.ndivdir + 1; ++i) {
            const double f = static_cast<double>(i - 1) / t.ndivdir;
            ++j;
            // The bound is tested before j - 1 is used as an index, so a list that is too short
            // stops the run here and is not read past its end.
            if (j > static_cast<int>(in.kpoints.size())) engine::TERMINATE("<VUR_SETIMG>:: Wrong k-point generated!");
            const auto& q = in.kpoints[at(j - 1)];
            double diff = 0.0;
            for (std::size_t x = 0; x < 3; ++x) diff += std::abs(q[x] - (line.start[x] + f * d[x]));
            // The tolerance applies to the sum of the three absolute differences, not to each
            // component. A list in another order than this walk fails here.
            if (diff > 1e-5) engine::TERMINATE("<VUR_SETIMG>:: Wrong k-point generated!");
            // The start of a later line has the same path coordinate as the end of the line
            // before, so it is not stored twice. The skip comes after j was raised and the point
            // was checked, otherwise the following k numbers would be off by one.
            if (p >= 1 && i == 1) continue;
            out.push_back({S + (i - 1) * length / t.ndivdir, j});
        }
        S += length;
    }
    return out;
}

// Returns Im(x)/|x|^2/pi, which equals -Im(1/x)/pi, for x = z + chem - energy + i|damimg|. At a
// real pole with damimg = 0.01 the peak is close to 0.01/0.0001/pi, about 31.8.
double spectral(const ImageInputs& in, int e, int k, int i) {
    const cplx z = in.zfrq[at(i)];
    cplx d = z + in.chem - in.energy(e, k, i);
    // Exactly on a pole with damimg = 0 the quotient would be 0/0. The tiny imaginary part keeps
    // it finite.
    if (std::abs(d) <= 1e-14) d = cplx(0.0, 1e-14);
    const cplx x = d + cplx(0.0, std::abs(in.task->image.damimg));
    return (x.imag() / std::norm(x)) / std::numbers::pi;
}

int digits(int v) { return static_cast<int>(std::to_string(std::max(v, 0)).size()); }

// Pads on the left with zeros and never cuts: 7 at width 2 gives 07, while 123 at width 2 stays
// 123. The size test keeps the unsigned subtraction from wrapping around.
std::string zero_padded(int v, int width) {
    std::string s = std::to_string(v);
    return std::string(s.size() < static_cast<std::size_t>(width) ? at(width) - s.size() : 0, '0') + s;
}

// Writes a header followed, for each frequency, by the frequency itself and one pole record per
// k-point. Index 0 of zfrq is a real entry, so nfrq is the last index and nfrq + 1 frequencies are
// written.
void pole_block(std::string& out, const ImageInputs& in) {
    const auto& t = *in.task;
    const auto& s = *in.structure;
    const int nfrq = static_cast<int>(in.zfrq.size()) - 1, nbw = in.nhi - in.nlo + 1;
    const int nkpt = static_cast<int>(in.kpoints.size());
    append_line(out, " <SECTION=DATA>              ! Poles of G(k,w)");
    {
        FreeRecord r(out);
        r << s.natom << s.nsort << in.nspin << in.norbs;
        for (int v : s.is) r << v;
        for (int v : s.lmaxb) r << v;
        for (int v : s.natsort) r << v;
        r << s.nkapp1 << nbw << 1 << nbw << nkpt << static_cast<int>(t.dirs.size()) << t.ndivdir << in.chem << nfrq;
    }
    bands::append_sort_names(out, s);
    std::string labels;
    int fields = 0;
    for (const auto& d : t.dirs)
        for (char c : {d.start_label, d.end_label}) {
            labels += std::string(" ") + c;
            // Labels are flushed after every 20, so twelve lines with 24 labels give one row of 20
            // and one of 4.
            if (++fields % 20 == 0) {
                append_line(out, labels);
                labels.clear();
            }
        }
    if (!labels.empty()) append_line(out, labels);
    bands::append_l_lists(out, s);
    std::vector<int> order;
    // The cube is walked with the first index fastest and both end planes included, so divisions
    // of 4, 4, 4 give 125 entries per frequency. This can differ from nkpt, which the header
    // states, because g.at supplies the k-point number for each grid corner.
    if (t.kgrid == bandmode::KGRID_CUBE && in.cube) {
        const auto& g = *in.cube;
        for (int i3 = 0; i3 <= g.div[2]; ++i3)
            for (int i2 = 0; i2 <= g.div[1]; ++i2)
                for (int i1 = 0; i1 <= g.div[0]; ++i1) order.push_back(g.at(i1, i2, i3));
    } else {
        for (int k = 1; k <= nkpt; ++k) order.push_back(k);
    }
    for (int i = 0; i <= nfrq; ++i) {
        {
            FreeRecord r(out);
            r << in.zfrq[at(i)];
        }
        for (int k : order) {
            {
                FreeRecord r(out);
                const auto& q = in.kpoints[at(k - 1)];
                r << q[0] << q[1] << q[2];
                // The real parts of all states come first, then the absolute imaginary parts in
                // the same order. The state number is (n - 1) * nspin + sp, so with two spins band
                // 3 has states 5 and 6.
                for (int part = 0; part < 2; ++part)
                    for (int sp = 1; sp <= in.nspin; ++sp)
                        for (int n = in.nlo; n <= in.nhi; ++n) {
                            const cplx e = in.energy((n - 1) * in.nspin + sp, k, i);
                            r << (part == 0 ? e.real() : std::abs(e.imag()));
                        }
            }
            // The optional characters callback appends to the same string, directly behind the
            // pole record of the same k-point and frequency.
            if (in.characters) in.characters(out, k, i);
        }
    }
}

void surface_block(std::string& out, const ImageInputs& in, const std::vector<PathPoint>& path) {
    const int nfrq = static_cast<int>(in.zfrq.size()) - 1, nbw = in.nhi - in.nlo + 1;
    append_line(out, " <SECTION=ISRF>              ! ImG(k,w)  DATA:");
    std::string titles;
    // The width is taken from the largest number a title can carry, so the numbers in the titles
    // line up. With norbs = 2 the titles count states, not bands.
    const int width = in.norbs == 1 ? std::max(digits(nbw), digits(in.nhi)) : std::max(digits(in.nspin * nbw), digits(in.nspin * in.nhi));
    for (int sp = 1; sp <= in.nspin; ++sp)
        for (int n = in.nlo; n <= in.nhi; ++n) {
            // For nspin = 2, band 3, first spin and width 2, this gives ImG05(kw) when norbs is 2
            // and ImG03-up(kw) when norbs is 1.
            if (in.norbs == 2) titles += ", ImG" + zero_padded((n - 1) * in.nspin + sp, width) + "(kw)";
            else titles += ", ImG" + zero_padded(n, width) + (in.nspin == 1 ? "(kw)" : sp == 1 ? "-up(kw)" : "-dn(kw)");
        }
    const int rows = (static_cast<int>(path.size()) > 0 ? static_cast<int>(path.size()) : 1) * (nfrq + 1);
    {
        FreeRecord r(out);
        r << rows << in.nspin * nbw + 1;
    }
    {
        // The first column group holds two numbers, the path coordinate and the frequency, and
        // each later group holds one. A row therefore has one number more than the group count
        // written above.
        FreeRecord r(out);
        r << 2;
        for (int c = 0; c < in.nspin * nbw; ++c) r << 1;
    }
    append_line(out, "  kw " + titles);
    {
        FreeRecord r(out);
        r << 1;
        for (int c = 0; c < in.nspin * nbw; ++c) r << 2;
    }
    for (const auto& pt : path)
        for (int i = 0; i <= nfrq; ++i) {
            FreeRecord r(out);
            r << pt.s << in.zfrq[at(i)].real();
            // The spin is the outer loop here, as in the titles, although it is the faster index
            // in the state number. Changing one loop order without the other would put values
            // under the wrong titles.
            for (int sp = 1; sp <= in.nspin; ++sp)
                for (int n = in.nlo; n <= in.nhi; ++n) r << spectral(in, (n - 1) * in.nspin + sp, pt.k, i);
        }
}

void width_block(std::string& out, const ImageInputs& in, const std::vector<PathPoint>& path) {
    const int nfrq = static_cast<int>(in.zfrq.size()) - 1, nbw = in.nhi - in.nlo + 1;
    append_line(out, " <SECTION=WIDH>              ! ReE(k,w)  DATA:");
    std::string titles;
    for (const char* part : {", ReE", ", ImE"})
        for (int i = 0; i <= nfrq; ++i) titles += zivazo::padded(part + zero_padded(i, digits(nfrq)) + "(kw)", 20);
    const int points = static_cast<int>(path.size()) > 0 ? static_cast<int>(path.size()) : 1;
    {
        FreeRecord r(out);
        // One group for the path coordinate plus nfrq + 1 groups each for the real and imaginary
        // parts: nfrq = 3 gives 9.
        r << points << 2 * nfrq + 3;
    }
    {
        FreeRecord r(out);
        r << 1;
        for (int c = 0; c < 2 * (nfrq + 1); ++c) r << in.nspin * nbw;
    }
    append_line(out, " " + std::string(" k  ") + titles);
    {
        FreeRecord r(out);
        r << 1;
        for (int c = 0; c <= nfrq; ++c) r << 2;
        for (int c = 0; c <= nfrq; ++c) r << 3;
    }
    // Unlike the surface block, one record covers all frequencies of a path point. Each group
    // holds the nspin * nbw states of one frequency, in the order that the titles announce.
    for (const auto& pt : path) {
        FreeRecord r(out);
        r << pt.s;
        for (int part = 0; part < 2; ++part)
            for (int i = 0; i <= nfrq; ++i)
                for (int sp = 1; sp <= in.nspin; ++sp)
                    for (int n = in.nlo; n <= in.nhi; ++n) {
                        const cplx e = in.energy((n - 1) * in.nspin + sp, pt.k, i);
                        r << (part == 0 ? e.real() : std::abs(e.imag()));
                    }
    }
}

void map_block(std::string& out, const ImageInputs& in, const std::vector<PathPoint>& path) {
    const int nfrq = static_cast<int>(in.zfrq.size()) - 1;
    append_line(out, " <SECTION=CMAP>              ! ImG(k,w) CMAP :");
    // Spins get separate columns only when norbs is 1. With norbs = 2 both sums are merged into
    // the single intensity column.
    const bool split = in.nspin == 2 && in.norbs == 1;
    const std::string K = "     kw     ";
    const int rows = (static_cast<int>(path.size()) > 0 ? static_cast<int>(path.size()) : 1) * (nfrq + 1);
    {
        FreeRecord r(out);
        r << rows << (split ? 7 : 3);
    }
    {
        FreeRecord r(out);
        r << 2 << 1 << 1;
        if (split)
            for (int c = 0; c < 4; ++c) r << 1;
    }
    if (split)
        append_line(out, " " + K + "   Plane    " + "   Plane    " + "   Plane    " + " ImG(kw)-up " + " ImG(kw)-dn " + " ImG(kw)tot ");
    else
        append_line(out, " " + K + "   Plane    " + zivazo::padded("  ImG(kw)", 12));
    {
        FreeRecord r(out);
        if (split) r << 1 << 2 << 2 << 2 << 3 << 3 << 3;
        else r << 1 << 2 << 3;
    }
    for (const auto& pt : path)
        for (int i = 0; i <= nfrq; ++i) {
            // The array has two places, so nspin must not exceed 2. With one spin the second stays
            // zero and the total below is still right.
            double a[2] = {0.0, 0.0};
            for (int sp = 1; sp <= in.nspin; ++sp)
                for (int n = in.nlo; n <= in.nhi; ++n) a[sp - 1] += spectral(in, (n - 1) * in.nspin + sp, pt.k, i);
            std::vector<double> v{pt.s, in.zfrq[at(i)].real()};
            // The constant 1.0 values fill the Plane columns. With the two leading coordinates a
            // split row has 8 numbers in 7 groups, and an unsplit one 4 in 3.
            if (split) v.insert(v.end(), {1.0, 1.0, 1.0, a[0], a[1], a[0] + a[1]});
            else v.insert(v.end(), {1.0, a[0] + a[1]});
            std::string line = " ";
            for (double x : v) line += " " + format_G(x, 14, 7);
            append_line(out, line);
        }
}

}  // namespace

void VUR_SETIMG(const ImageInputs& in) {
    const auto& im = in.task->image;
    std::string out;
    control_echo(out, in);
    if (im.poldata == 1) pole_block(out, in);
    // The path is walked, and its checks made, only for blocks that need it, so a run storing
    // poles alone may use a k-point list that does not follow the lines.
    if (im.srfdata == 1) surface_block(out, in, path_points(in));
    if (im.widdata == 1) width_block(out, in, path_points(in));
    if (im.mapdata == 1) map_block(out, in, path_points(in));
    // The file is touched only after all blocks are complete, so a stop in path_points comes
    // before any replacement.
    bands::replace_task_file(in.file, out);
}

}  // namespace dmft
