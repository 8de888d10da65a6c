/*
 * Assembles the whole task file as text in memory and replaces the old one in a single call at the
 * end. After the control echo come three data sections, each a mesh line followed by tensor lines.
 * The first two read the two parts of the task's accumulated kernel, so the k-point sums and the
 * group average must be finished before; the third asks a callback for velocities. The frequency
 * mesh must hold nomgtra + 1 values.
 */
#include "transport/trafile_writer.h"

#include "bands/task_output.h"
#include "kernels/charconv.h"
#include "kernels/fortran_format.h"
#include "keyinput/records.h"

#include <cmath>
#include <sstream>

namespace transport {

namespace {

using kernels::format_E;
using kernels::format_I;

std::size_t at(int i) { return static_cast<std::size_t>(i); }
std::string blanks(int n) { return std::string(at(n), ' '); }
std::string label(std::string_view t) { return zivazo::label40(t); }

void mesh_record(std::ostream& out, const TransportTask& t, const TrafileInputs& in) {
    // The count written is the last index, not the number of points: nomgtra = 4 stands for five
    // frequencies.
    out << ' ' << format_I(t.nomgtra, 5) << ' ' << format_E(t.omgtra[0], 14, 7) << ' ' << format_E(t.omgtra[at(t.nomgtra)], 14, 7)
        << ' ' << format_E(in.alat, 14, 7) << ' ' << format_E(in.cellvol, 14, 7) << '\n';
}

void tensor_record(std::ostream& out, double w1, double w2, const std::array<double, 9>& x) {
    out << ' ' << format_E(w1, 12, 5) << ' ' << format_E(w2, 12, 5) << ' ';
    // Values up to 1e-7 in size print as a clean zero, so rounding noise and negative zeros don't
    // reach the file.
    for (double v : x) out << format_E(std::abs(v) <= 1e-7 ? 0.0 : v, 12, 5) << ' ';
    out << '\n';
}

// Gathers the spherical components of one frequency pair, turns them into a Cartesian tensor and
// keeps the real part.
std::array<double, 9> real_cartesian(TransportTask& t, int i, int j, int part) {
    std::array<cplx, 9> S{};
    for (int mu = -1; mu <= 1; ++mu)
        for (int nu = -1; nu <= 1; ++nu) S[optics::t2(mu, nu)] = t.ACC(i, j, mu, nu, part);
    const std::array<cplx, 9> T = optics::cartesian(S);
    std::array<double, 9> r{};
    // The test is on the complex magnitude, so 5e-8 + 1e-3i passes as 5e-8 here and becomes zero
    // only in tensor_record.
    for (std::size_t k = 0; k < 9; ++k) r[k] = std::abs(T[k]) <= 1e-7 ? 0.0 : T[k].real();
    return r;
}

}  // namespace

void TRA_SETTRA(TransportTask& t, const TrafileInputs& in) {
    // Returning here leaves an existing file untouched.
    if (!t.requested) return;
    std::ostringstream out;
    out << " <FILE=TRAFILE,INPUT=MODERN>\n" << std::string(52, '*') << '\n';
    out << " <SECTION=CTRL>               ! CONTROL PARAMETERS:\n";
    // The blanks bring each label to the same column: 19 characters and 11 blanks for Transport,
    // 16 and 14 for Optics, 30 in both cases. A changed keyword or number width needs its blanks
    // changed too.
    const std::string scheme_label = label("! Tra/Opt for transport/optical matrix ");
    if (t.scheme == SCHEME_TRANSPORT) out << " Scheme = Transport" << blanks(11) << scheme_label << '\n';
    if (t.scheme == SCHEME_OPTICAL) out << " Scheme = Optics" << blanks(14) << scheme_label << '\n';
    if (t.scheme == SCHEME_MATRIX) out << " Scheme = Matrix" << blanks(14) << scheme_label << '\n';
    out << " nOmgTRA=" << format_I(t.nomgtra, 5) << blanks(16) << label("! Frequency mesh for transport") << '\n';
    out << " WminTRA=" << format_E(t.omgtra[0], 14, 7) << blanks(7) << label("! Min.Frequency (Ry)  for transport") << '\n';
    out << " WmaxTRA=" << format_E(t.omgtra[at(t.nomgtra)], 14, 7) << blanks(7) << label("! Max.Frequency (Ry)  for transport") << '\n';
    out << " WbndTRA=" << format_E(in.wbndtra, 14, 7) << blanks(7) << label("! Effective bandwidth for the mesh") << '\n';
    // Any value other than 1 is written as a linear mesh.
    out << (in.meshtra == 1 ? " MeshTRA= Log" + blanks(17) : " MeshTRA= Linear" + blanks(14)) << label("! Frequency mesh: linear/log") << '\n';
    out << " nOmgOPT=" << format_I(in.nomgopt, 5) << blanks(16) << label("! Frequency mesh for optics") << '\n';
    // An empty optical mesh is echoed as zero limits; otherwise nomgopt must be a valid index into
    // it.
    out << " WminOPT=" << format_E(in.omgopt.empty() ? 0.0 : in.omgopt[0], 14, 7) << blanks(7) << label("! Min.Frequency (Ry)  for optics") << '\n';
    out << " WmaxOPT=" << format_E(in.omgopt.empty() ? 0.0 : in.omgopt[at(in.nomgopt)], 14, 7) << blanks(7)
        << label("! Max.Frequency (Ry)  for optics") << '\n';
    out << " WbndOPT=" << format_E(in.wbndopt, 14, 7) << blanks(7) << label("! Effective bandwidth for the mesh") << '\n';
    out << (in.meshopt == 1 ? " MeshOPT= Log" + blanks(17) : " MeshOPT= Linear" + blanks(14)) << label("! Frequency mesh: linear/log") << '\n';
    out << " WinTra =" << kernels::RELS_TO_CHAR(t.wintra, 1e-5) << blanks(13) << label("! Window for precise k-integration") << '\n';
    out << " WinBot =" << kernels::RELS_TO_CHAR(in.winbot, 1e-5) << blanks(13) << label("! Lower window for band selection") << '\n';
    out << " WinTop =" << kernels::RELS_TO_CHAR(in.wintop, 1e-5) << blanks(13) << label("! Upper window for band selection") << '\n';
    // The next run reads its broadening from this echo.
    if (in.damtra > 0.0)
        out << " DamTra =" << format_E(in.damtra, 14, 7) << blanks(7) << label("! Constant broadening (Ry) of the bands") << '\n';
    // The position in this list is the kgrid code, and it differs from the order named in the
    // label: 1 is Cube and 2 is Dirs. A code outside 0..3 writes no line.
    static const char* kinds[] = {"K-grid = Gbas", "K-grid = Cube", "K-grid = Dirs", "K-grid = Klst"};
    if (in.kgrid >= 0 && in.kgrid <= 3) out << ' ' << kinds[in.kgrid] << blanks(16) << label("! Gbas/Dirs/Cube/Klst grid generation") << '\n';
    out << bands::divisions_line("nDiv(:)=", in.ndiv, "! Tetrahedron mesh") << '\n';
    out << bands::divisions_line("nDiw(:)=", in.ndiw, "! Tetrahedron mesh for weights") << '\n';
    optics::write_task_sections(out, in.echo);

    // The heading follows nomgpair, not the scheme.
    out << (t.nomgpair == 0 ? " <SECTION=DATA>               ! TRANSPORT DATA:\n" : " <SECTION=DATA>               ! OPTICAL MATRIX:\n");
    mesh_record(out, t, in);
    // Every pair of the kernel, also for a mesh of two frequencies.
    for (int i = 0; i <= t.nomgtra; ++i)
        for (int j = 0; j <= t.nomgpair; ++j) {
            // With nomgpair = 0 the kernel has the single second index 0, which stands for the
            // frequency i itself. For nomgtra = 2 that gives three lines, and nomgpair = 2 gives
            // nine. The second index also picks from omgtra, so nomgpair must not exceed nomgtra.
            const int jj = t.nomgpair == 0 ? i : j;
            tensor_record(out, t.omgtra[at(i)], t.omgtra[at(jj)], real_cartesian(t, i, j, 1));
        }
    out << " <SECTION=VGRF>               ! VELOCITIES DATA:\n";
    mesh_record(out, t, in);
    // Part 2 is the band-diagonal kernel, needed only at equal frequencies: element (i, i) when
    // pairs are stored, (i, 0) otherwise.
    for (int i = 0; i <= t.nomgtra; ++i)
        tensor_record(out, t.omgtra[at(i)], t.omgtra[at(i)], real_cartesian(t, i, t.nomgpair > 0 ? i : 0, 2));
    out << " <SECTION=AVEL>               ! VELOCITIES DATA:\n";
    mesh_record(out, t, in);
    for (int i = 0; i <= t.nomgtra; ++i) {
        // The mesh is relative to the chemical potential, which is added to get the band energy.
        // Without a callback zeros are written, so the section keeps its nomgtra + 1 lines.
        std::array<double, 9> v = in.velocity_tensor ? in.velocity_tensor(t.chempot + t.omgtra[at(i)]) : std::array<double, 9>{};
        tensor_record(out, t.omgtra[at(i)], t.omgtra[at(i)], v);
    }
    bands::replace_task_file(in.path, out.str());
}

}  // namespace transport
