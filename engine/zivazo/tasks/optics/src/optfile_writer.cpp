/*
 * Builds the whole text of the optics task file in memory from the finished sums and hands it over
 * in a single call at the end. The control parameters and the echoed input sections come first,
 * then one result block chosen by the scheme: optical data is written here, Hall and Berry data by
 * their own writers. Tensors arrive in spherical components and are turned to Cartesian axes only
 * for printing. It has to run after OPT_ENDSUM and before the task's arrays are released, since
 * the spectra are read from them.
 */
#include "optics/optfile_writer.h"

#include "bands/task_output.h"
#include "kernels/fortran_format.h"
#include "keyinput/records.h"

#include <cmath>
#include <sstream>

namespace optics {

namespace {

using kernels::format_E;
using kernels::format_I;

std::size_t at(int i) { return static_cast<std::size_t>(i); }

std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }
std::string label(std::string_view t) { return zivazo::label40(t); }

constexpr double kEightPi = 25.132741228718345;

// The l = 1 block of the spherical-to-cubic table: U(x, -1) = 1/sqrt 2,
// U(x, +1) = -1/sqrt 2, U(y, -1) = U(y, +1) = i / sqrt 2, U(z, 0) = 1.
cplx U(int a, int mu) {
    const double r = 0.7071067811865475;
    if (a == 0) return mu == -1 ? cplx(r) : mu == 1 ? cplx(-r) : cplx{};
    if (a == 1) return mu == 0 ? cplx{} : cplx(0.0, r);
    return mu == 0 ? cplx(1.0) : cplx{};
}

}  // namespace

// Both indices are turned with U and neither is conjugated, which suits products of two velocity
// components. If only S(0, 0) = 5 is set, the result has just zz = 5, at index 2 + 3 * 2 = 8. The
// first index runs fastest in the result.
std::array<cplx, 9> cartesian(const std::array<cplx, 9>& S) {
    std::array<cplx, 9> Q{};
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
            for (int mu = -1; mu <= 1; ++mu)
                for (int nu = -1; nu <= 1; ++nu) Q[at(a + 3 * b)] += U(a, mu) * U(b, nu) * S[t2(mu, nu)];
    return Q;
}

void write_task_sections(std::ostream& out, const TaskSections& e) {
    out << " <SECTION=FILE>               ! WEIGHTS FILE:\n";
    // A name of up to 20 characters shares its line with the description. A longer one is pushed
    // right to end at column 130 after the key and drops the description: 30 characters get 100
    // blanks. From 130 on there is no padding, which keeps the blank count from going negative.
    auto name_line = [&](const char* key, const std::string& name, std::string_view text) {
        const std::string n = zivazo::trimmed(name);
        if (n.size() <= 20)
            out << ' ' << key << zivazo::padded(n, 20) << ' ' << label(text) << '\n';
        else
            out << ' ' << key << blanks(n.size() < 130 ? static_cast<int>(130 - n.size()) : 0) << n << '\n';
    };
    name_line("EnrFile=", e.enrfile, "! Energy Bands for weights");
    name_line("QupFile=", e.qupfile, "! Quasiparticle bands for weights");
    name_line("PolFile=", e.polfile, "! Green function poles for weights");
    out << " <SECTION=CUBE>               ! DRAWING CUBE:\n";
    for (const Vec3& v : e.cube) {
        // Vectors are held in internal units and pass through to_task before printing, here as for
        // the lines and the k-points below.
        const Vec3 w = e.to_task(v);
        out << ' ' << format_E(w[0], 14, 7) << " , " << format_E(w[1], 14, 7) << " , " << format_E(w[2], 14, 7) << '\n';
    }
    out << " <SECTION=DIRS>               ! HIGH-SYMMETRY LINES:\n";
    out << ' ' << blanks(7) << format_I(static_cast<long long>(e.dirs.size()), 3) << blanks(15) << " ! # of directions in BZ\n";
    for (const TaskSections::Line& d : e.dirs) {
        out << ' ' << d.start_label << '-' << d.end_label << '\n';
        const Vec3 a = e.to_task(d.start), b = e.to_task(d.end);
        out << ' ' << format_E(a[0], 12, 5);
        for (double x : {a[1], a[2], b[0], b[1], b[2]}) out << ',' << format_E(x, 12, 5);
        out << '\n';
    }
    // The section is left out altogether when there are no external points, whereas the lines
    // section above is written even with a count of zero.
    if (!e.klst.empty()) {
        out << " <SECTION=KLST>               ! EXTERNAL K POINTS:\n";
        out << ' ' << blanks(7) << format_I(static_cast<long long>(e.klst.size()), 6) << blanks(12) << " !# of external k-points\n";
        for (const Vec3& v : e.klst) {
            const Vec3 w = e.to_task(v);
            out << ' ' << format_E(w[0], 21, 14) << ',' << format_E(w[1], 21, 14) << ',' << format_E(w[2], 21, 14) << '\n';
        }
    }
}

void OPT_SETOPT(const OpticsTask& t, const OptfileInputs& in) {
    // Nothing is written for a task that was not requested, so an existing file stays as it is.
    if (!t.requested) return;
    std::ostringstream out;
    out << " <FILE=OPTFILE,INPUT=MODERN>\n" << std::string(52, '*') << '\n';
    out << " <SECTION=CTRL>               ! CONTROL PARAMETERS:\n";
    const char* scheme = t.scheme == SCHEME_OPTICS ? " Scheme = Optics              "
                         : t.scheme == SCHEME_HALL ? " Scheme = Hall Effect         "
                                                   : " Scheme = Berry Phase         ";
    out << scheme << label("! Optics/Hall/Berry Curvature") << '\n';
    out << " nOmgOPT=" << format_I(t.nomg, 5) << blanks(16) << label("! Frequency mesh for optics") << '\n';
    out << " WminOPT=" << format_E(t.omg[0], 14, 7) << blanks(7) << label("! Min.Frequency (Ry)  for optics") << '\n';
    // The mesh has nomg + 1 points, 0 to nomg, so the last frequency is at index nomg and omg must
    // hold that many entries.
    out << " WmaxOPT=" << format_E(t.omg[at(t.nomg)], 14, 7) << blanks(7) << label("! Max.Frequency (Ry)  for optics") << '\n';
    out << " WbndOPT=" << format_E(in.wbnd, 14, 7) << blanks(7) << label("! Effective bandwidth for the mesh") << '\n';
    out << (in.meshkind == 1 ? " MeshOPT= Log" + blanks(17) : " MeshOPT= Linear" + blanks(14)) << label("! Frequency mesh: linear/log") << '\n';
    static const char* kinds[] = {"K-grid = Gbas", "K-grid = Cube", "K-grid = Dirs", "K-grid = Klst"};
    // An unknown grid kind writes no line; the range check also guards the table of names.
    if (in.kgrid >= 0 && in.kgrid <= 3) out << ' ' << kinds[in.kgrid] << blanks(16) << label("! Gbas/Dirs/Cube/Klst grid generation") << '\n';
    out << bands::divisions_line("nDiv(:)=", in.ndiv, "! Tetrahedron mesh") << '\n';
    out << bands::divisions_line("nDiw(:)=", in.ndiw, "! Tetrahedron mesh for weights") << '\n';
    out << " Window =" << format_E(in.window, 14, 7) << blanks(7) << label("! Select bands window for Berry output") << '\n';
    write_task_sections(out, in.echo);
    if (t.scheme == SCHEME_OPTICS) {
        // Without a velocity_tensor function the first plasma row is printed as zeros.
        const std::array<double, 9> M = in.velocity_tensor ? in.velocity_tensor(t.chempot) : std::array<double, 9>{};
        out << " <SECTION=DATA>               ! OPTICAL DATA:\n";
        out << ' ' << format_I(t.nomg, 5) << ' ' << format_E(t.omg[0], 14, 7) << ' ' << format_E(t.omg[at(t.nomg)], 14, 7) << ' '
            << format_E(in.alat, 14, 7) << ' ' << format_E(t.cellvol, 14, 7) << '\n';
        const std::array<cplx, 9> D = cartesian(t.drude);
        // Plasma frequency from one tensor element: x = 1 in a cell of volume 100 gives
        // sqrt(0.2513) = 0.501. The absolute value allows for negative off-diagonal elements,
        // whose sign is therefore lost. The division by the cell volume belongs here because
        // OPT_ENDSUM leaves drude without it.
        auto plasma = [&](double x) {
            const double p = std::sqrt(std::abs(kEightPi * x / t.cellvol));
            return p > 1e-7 ? p : 0.0;
        };
        out << ' ' << blanks(13);
        // The nine columns run xx, yx, zx, xy and so on, first index fastest, in this row, the
        // next one and the spectra.
        for (int i = 0; i < 9; ++i) out << format_E(plasma(M[at(i)]), 12, 5) << ' ';
        out << '\n' << ' ' << blanks(13);
        for (int i = 0; i < 9; ++i) out << format_E(plasma(D[at(i)].real()), 12, 5) << ' ';
        out << '\n';
        for (int i = 0; i <= t.nomg; ++i) {
            std::array<cplx, 9> S{};
            for (int mu = -1; mu <= 1; ++mu)
                for (int nu = -1; nu <= 1; ++nu)
                    S[t2(mu, nu)] = t.I(i, mu, nu);
            const std::array<cplx, 9> R = cartesian(S);
            out << ' ' << format_E(t.omg[at(i)], 12, 5) << ' ';
            // The cut is on the modulus, not on the real part: an element with a sizeable
            // imaginary part still prints its tiny real part.
            for (const cplx& r : R) out << format_E(std::abs(r) <= 1e-7 ? 0.0 : r.real(), 12, 5) << ' ';
            out << '\n';
        }
    } else if (t.scheme == SCHEME_HALL) {
        write_hall_section(out, t);
    } else if (t.scheme == SCHEME_BERRY) {
        write_berry_sections(out, t, in);
    }
    bands::replace_task_file(in.path, out.str());
}

}  // namespace optics
