/*
 * Composes the text of TOPFILE in memory and replaces the file in one step at the end. The
 * settings come first, then the tori, plaquettes, special points and area, and last the results
 * section chosen by the scheme. The parity results are formatted here, those of the other schemes
 * by their own writers. Vectors of the surfaces, points and area pass through to_task before they
 * are printed.
 */
#include "topology/topfile_writer.h"

#include "bands/task_output.h"
#include "kernels/fortran_format.h"
#include "keyinput/records.h"

#include <cmath>
#include <sstream>

namespace topology {

namespace {

using kernels::format_E;
using kernels::format_I;

std::string label(std::string_view text) { return zivazo::label40(text); }

// The count must not be negative, because it is converted to an unsigned size.
std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

void echo(std::ostream& out, const TopologyTask& t) {
    const TopologySettings& s = t.set;
    // The empty first entry lets the scheme number, from 1 to 4, serve as the index. Any other
    // number leaves the line out.
    static const char* schemes[] = {"", "Scheme = Chern", "Scheme = Z2Inv", "Scheme = Trims", "Scheme = Weyls"};
    if (s.scheme >= 1 && s.scheme <= 4)
        out << ' ' << schemes[s.scheme] << blanks(15) << label("! Z2inv/Chern/Trims/Weyls") << '\n';
    // A mesh key outside this list gives a null pointer, and the line is left out.
    const char* kgrid = s.kgrid == KGRID_GBAS   ? "K-grid = Gbas"
                        : s.kgrid == KGRID_TORI ? "K-grid = Tori"
                        : s.kgrid == KGRID_PLAQ ? "K-grid = Plaq"
                        : s.kgrid == KGRID_TRIM ? "K-grid = Trim"
                        : s.kgrid == KGRID_AREA ? "K-grid = Area"
                                                : nullptr;
    if (kgrid) out << ' ' << kgrid << blanks(16) << label("! GBas/Tori/Plaq/Trim/Area for k-grid") << '\n';
    // The blank after FTB gives the three texts equal length, which keeps the remark in its
    // column.
    static const char* keys[] = {"KeyTRS = Auto", "KeyTRS = LMTO", "KeyTRS = FTB "};
    if (s.trskey >= 0 && s.trskey <= 2)
        out << ' ' << keys[s.trskey] << blanks(16) << label("! Auto/LMTO/FTB for time reversal key") << '\n';
    // In the lines put together here, name, value and filler fill 30 columns, so the remarks line
    // up from column 31: 9 + 14 + 7 for BndLow, 9 + 6 + 15 for NumLow. A changed field width needs
    // a matching change of the blanks.
    out << " BndLow =" << format_E(s.bndlow, 14, 7) << blanks(7) << label("! Lower threshold for band window") << '\n';
    out << " BndTop =" << format_E(s.bndtop, 14, 7) << blanks(7) << label("! Upper threshold for band window") << '\n';
    out << " NumLow =" << format_I(s.numlow, 6) << blanks(15) << label("! Lower band number for window") << '\n';
    out << " NumTop =" << format_I(s.numtop, 6) << blanks(15) << label("! Upper band number for window") << '\n';
    out << " nDivTor=" << format_I(s.ndivtor, 4) << blanks(17) << label("! Divisions for tori") << '\n';
    out << " nDivPla=" << format_I(s.ndivpla, 4) << blanks(17) << label("! Divisions for plaquets") << '\n';
    out << bands::divisions_line("nDiv(:)=", s.ndiv, "! Tetrahedron mesh") << '\n';
    out << bands::divisions_line("nDiw(:)=", s.ndiw, "! Tetrahedron mesh for weights") << '\n';
}

void vector_line(std::ostream& out, const Vec3& w) {
    out << ' ' << format_E(w[0], 21, 14) << ',' << format_E(w[1], 21, 14) << ',' << format_E(w[2], 21, 14) << '\n';
}

void surfaces(std::ostream& out, const std::vector<Surface>& list, const TopfileInputs& in, const char* header,
              const char* count) {
    // Without surfaces the whole section is missing, header and count included.
    if (list.empty()) return;
    out << " " << header << '\n';
    out << blanks(6) << format_I(static_cast<long long>(list.size()), 5) << blanks(15) << count << '\n';
    for (const Surface& s : list) {
        out << zivazo::padded(s.label, 80) << '\n';
        for (const Vec3& v : s.v) vector_line(out, in.to_task(v));
    }
}

void parity_section(std::ostream& out, TopologyTask& t, const TopfileInputs& in) {
    TopologySettings& s = t.set;
    out << " <SECTION=DATA>               ! PARITY DATA:\n";
    // Limits that coincide mean that the chemical potential is the upper one. The new value is
    // stored in the task's settings and stays there after the call.
    if (std::abs(s.bndtop - s.bndlow) <= 1e-7) s.bndtop = in.chempot;
    // The window is asked for as a centre with offsets: limits -0.4 and 0.2 give the centre -0.1
    // and offsets of -0.3 and 0.3. The absolute value keeps the half width positive when the
    // limits are reversed.
    const double c = 0.5 * (s.bndtop + s.bndlow), h = 0.5 * std::abs(s.bndtop - s.bndlow);
    const auto window = in.band_window(c, -h, h);
    // Plain names, not a structured binding: the lambda takes them.
    const int nl = window.first, nu = window.second;
    auto five_per_line = [&](const std::function<double(int)>& value) {
        int n = 0;
        for (int b = nl; b <= nu; ++b) {
            out << ' ' << format_E(value(b), 14, 7);
            // No break follows the last band, since the closing one is written after the loop: 10
            // bands give two full lines without an empty one, 7 bands a line of five and one of
            // two.
            if (++n % 5 == 0 && b < nu) out << '\n';
        }
        out << '\n';
    };
    for (std::size_t k = 0; k < in.kpt.size(); ++k) {
        const int kk = static_cast<int>(k) + 1;
        for (double x : in.kpt[k]) out << ' ' << format_E(x, 14, 7);
        out << '\n';
        // For each k-point come its coordinates, the energies of all spins and then the parities
        // of all spins. States are numbered nspin (b - 1) + sp and points from 1.
        for (int sp = 1; sp <= t.nspin; ++sp) five_per_line([&](int b) { return in.eband(t.nspin * (b - 1) + sp, kk); });
        for (int sp = 1; sp <= t.nspin; ++sp)
            five_per_line([&](int b) { return in.parity(t.nspin * (b - 1) + sp, kk).real(); });
    }
}

}  // namespace

void TOP_SETOP(TopologyTask& t, const TopfileInputs& in) {
    // Without a request neither the file nor the settings are changed.
    if (!in.requested) return;
    std::ostringstream out;
    out << " <FILE=TOPFILE,INPUT=MODERN>\n" << std::string(52, '*') << '\n';
    out << " <SECTION=CTRL>               ! CONTROL PARAMETERS:\n";
    echo(out, t);
    const TopologySettings& s = t.set;
    surfaces(out, s.tori, in, "<SECTION=TORI>               ! TORI FOR 3D BZ:", " ! # of tori in BZ");
    surfaces(out, s.plaq, in, "<SECTION=PLAQ>               ! PLAQUETS FOR 3D BZ:", " ! # of plaquets in BZ");
    if (!s.trim.empty()) {
        out << " <SECTION=TRIM>               ! TRIM POINTS:\n";
        out << blanks(6) << format_I(static_cast<long long>(s.trim.size()), 5) << blanks(15) << " !# of trim points\n";
        for (const Vec3& v : s.trim) vector_line(out, in.to_task(v));
    }
    // Unlike the surfaces and special points, the area is written for every scheme.
    out << " <SECTION=AREA>               ! AREA:\n";
    for (const Vec3& v : s.area) {
        const Vec3 w = in.to_task(v);
        out << ' ' << format_E(w[0], 21, 14) << " , " << format_E(w[1], 21, 14) << " , " << format_E(w[2], 21, 14) << '\n';
    }
    // Takes the messages of the section writers when the run has no log, so they can always be
    // given a stream.
    std::ostringstream log_sink;
    switch (s.scheme) {
    case SCHEME_CHERN: write_chern_section(out, t, in.log ? *in.log : log_sink); break;
    case SCHEME_Z2INV: write_z2_section(out, t, in.log ? *in.log : log_sink); break;
    case SCHEME_TRIMS: parity_section(out, t, in); break;
    case SCHEME_WEYLS: write_weyl_section(out, t, in); break;
    default: break;
    }
    // The old file is not touched until the new text is complete.
    bands::replace_task_file(in.path, out.str());
}

}  // namespace topology
