/*
 * Writes the phonon density of states as a text file: a control section, a header describing the
 * cell, then one group of records per energy. Energy bounds start from the spectrum's extremes and
 * can be replaced by controls taken over under the file's path. At each energy the tetrahedron
 * weights give the total density and also weight the mode eigenvectors into a 3 by 3 matrix per
 * atom, which is averaged over the group. Energies are held in internal units and scaled by the
 * chosen unit's factor on output.
 */
#include "supercond/phonon_dos_file.h"

#include "engine/run_stop.h"
#include "kernels/list_directed.h"
#include "keyinput/read_char.h"
#include "keyinput/records.h"
#include "keyinput/section.h"
#include "supercond/result_frame.h"
#include "tetrahedra/phonon_integration.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace supercond {

namespace {

using cplx = std::complex<double>;
using Block = std::array<cplx, 9>;  // (a, b) at (a + 1) + 3 (b + 1)

std::string ints(std::initializer_list<long long> v) {
    std::string s;
    for (long long x : v) s += kernels::list_directed_int(x);
    return s;
}

}  // namespace

void SUP_WRIPDS(const PhononSpectrum& spectrum, const PhononMesh& mesh, const std::vector<PointOperation>& group,
                const CellSorts& sorts, const SupraResultFile& file, const std::vector<zivazo::OutputUnit>& units,
                DosFileState& state) {
    if (!file.requested()) return;
    const int natom = spectrum.natom, nmodes = 3 * natom;
    const auto [lo, hi] = std::minmax_element(spectrum.omega.begin(), spectrum.omega.end());
    // An empty spectrum makes both iterators equal end, which must not be dereferenced, so the
    // bounds fall back to zero.
    double lower = lo == spectrum.omega.end() ? 0.0 : *lo, upper = hi == spectrum.omega.end() ? 0.0 : *hi;
    int n = 100;
    double emin = 0, emax = 0;
    bool emin_set = false, emax_set = false;
    take_over_controls(file.path, {"PDSFILE"}, units, state.unit, [&](zivazo::Section& s) {
        using zivazo::label40;
        zivazo::READ_CHAR(s, "nenrpds", n, label40("! Energy mesh for Phonon DOS"));
        emin_set = zivazo::READ_CHAR(s, "eminpds", emin, label40("! Min.Energy for Phonon DOS")).set;
        emax_set = zivazo::READ_CHAR(s, "emaxpds", emax, label40("! Max.Energy for Phonon DOS")).set;
    });
    // The unit is looked up only after the take-over step, which is handed state.unit. Typed
    // bounds are in that unit: with factor 2, eminpds = 10 gives lower = 5 and is written back as
    // 10.
    const zivazo::OutputUnit& u = units.at(static_cast<std::size_t>(state.unit - 1));
    if (emin_set) lower = emin / u.factor;
    if (emax_set) upper = emax / u.factor;
    // A negative step count gives no mesh; the header then shows the bounds.
    const double de = n > 0 ? (upper - lower) / n : 0.0;

    ResultFileText out("PDSFILE", "! CONTROL PARAMETERS:", u);
    out.setting("nEnrPDS=", n, "! Energy mesh for Phonon DOS");
    out.setting("EminPDS=", lower * u.factor, "! Min.Energy for PDS");
    out.setting("EmaxPDS=", (n >= 0 ? lower + n * de : upper) * u.factor, "! Max.Energy for PDS");
    out.data_section("! DOS DATA:");

    const int nsort = static_cast<int>(sorts.names.size());
    std::string head = ints({natom, nsort, 1, 1});
    for (int s : sorts.is) head += kernels::list_directed_int(s);
    for (int s = 0; s < nsort; ++s) head += kernels::list_directed_int(1);
    // Number of atoms of each sort: sorts.is = {1, 2, 2} gives 1 and 2.
    for (int s = 1; s <= nsort; ++s) head += kernels::list_directed_int(std::count(sorts.is.begin(), sorts.is.end(), s));
    head += kernels::list_directed_real(0.0) + kernels::list_directed_real(lower * u.factor) +
            kernels::list_directed_real((n >= 0 ? lower + n * de : upper) * u.factor) + kernels::list_directed_int(n);
    out.line(head);
    std::string names;
    for (int s = 0; s < nsort; ++s) {
        names += zivazo::padded(sorts.names[static_cast<std::size_t>(s)], 10);
        if (s % 5 == 4) {
            out.line(names);
            names.clear();
        }
    }
    // Names go five to a line, so seven sorts give lines of five and two. A full last line is
    // already out, while a cell without sorts still gets its one, empty, line.
    if (!names.empty() || nsort == 0) out.line(names);
    std::string pairs;
    for (int t = 0; t < natom; ++t) pairs += ints({0, 1});
    out.line(pairs);
    out.line(pairs);

    // The divisor is kept at 1 or more so that a cell without atoms does not divide by zero.
    const std::size_t nq = spectrum.omega.size() / static_cast<std::size_t>(std::max(nmodes, 1));
    tetrahedra::BandWeights weights;
    weights.resize(nmodes, static_cast<int>(nq));
    const double rt2 = std::sqrt(2.0);
    const std::size_t ng = std::max<std::size_t>(group.size(), 1);
    // Both ends are included: n = 100 gives 101 energies, n = 0 gives the lower bound alone, and a
    // negative n gives none.
    for (int i = 0; i <= n; ++i) {
        const double E = lower + i * de;
        const tetrahedra::LevelCount c =
            tetrahedra::TTRINT(E, 1, mesh.grid, mesh.corners, mesh.bzint, {nmodes, spectrum.omega}, weights);
        // The state count is a pure number, but the density is per unit of energy and scales
        // inversely. With factor 2 energies double and densities halve, which keeps the integral
        // unchanged.
        out.line(kernels::list_directed_real(E * u.factor) + kernels::list_directed_real(c.tos) +
                 kernels::list_directed_real(c.dos / u.factor));
        std::vector<Block> P(static_cast<std::size_t>(natom), Block{});
        for (std::size_t iq = 1; iq <= nq; ++iq)
            for (int l = 1; l <= nmodes; ++l) {
                const double w = weights.dos(l, static_cast<int>(iq));
                // The absolute value matters, since a negative weight above the threshold in size
                // must still be counted.
                if (std::abs(w) <= 1e-12) continue;
                for (int t = 1; t <= natom; ++t) {
                    const auto at = [&](int a) {
                        // Direction runs fastest, then atom, mode and q-point. For natom = 2, a =
                        // 1, t = 2, l = 3 and iq = 2 the index is 1 + 3 + 12 + 36 = 52.
                        return spectrum.phnvec[static_cast<std::size_t>(a + 3 * (t - 1) + 3 * natom * (l - 1)) +
                                               (iq - 1) * static_cast<std::size_t>(nmodes * nmodes)];
                    };
                    const cplx e1 = at(0), e2 = at(1), e3 = at(2);
                    // Cartesian to spherical components in the order -1, 0, +1. The length is
                    // preserved: (1, 0, 0) becomes (0.7071, 0, -0.7071).
                    const std::array<cplx, 3> x{(e1 - cplx(0, 1) * e2) / rt2, e3, -(e1 + cplx(0, 1) * e2) / rt2};
                    Block& p = P[static_cast<std::size_t>(t - 1)];
                    for (int a = 0; a < 3; ++a)
                        for (int b = 0; b < 3; ++b)
                            p[static_cast<std::size_t>(a + 3 * b)] += w * std::conj(x[static_cast<std::size_t>(a)]) * x[static_cast<std::size_t>(b)];
                }
            }
        for (int t = 1; t <= natom; ++t) {
            Block S{};
            if (group.empty()) S = P[static_cast<std::size_t>(t - 1)];
            // Adds conj(D) * p * transpose(D) for every operation, with p taken from the atom that
            // g.atom lists for t. The division by ng at output turns the sum into an average; an
            // empty group uses the atom's own matrix with ng = 1.
            for (const PointOperation& g : group) {
                const Block& p = P[static_cast<std::size_t>(g.atom.at(static_cast<std::size_t>(t - 1)) - 1)];
                for (int a = 0; a < 3; ++a)
                    for (int b = 0; b < 3; ++b)
                        for (int c2 = 0; c2 < 3; ++c2)
                            for (int d = 0; d < 3; ++d)
                                S[static_cast<std::size_t>(a + 3 * b)] += std::conj(g.D[static_cast<std::size_t>(a + 3 * c2)]) *
                                                                          p[static_cast<std::size_t>(c2 + 3 * d)] *
                                                                          g.D[static_cast<std::size_t>(b + 3 * d)];
            }
            std::string rec;
            // The factor -i pi puts a real density into the imaginary part: 0.5 is written as
            // -1.5708i when ng and the unit factor are 1. Multiplying by i / pi recovers it. The
            // nine elements go out with a running fastest.
            for (const cplx& s : S)
                rec += " " + kernels::list_directed_complex(cplx(0, -std::numbers::pi) * s / static_cast<double>(ng) / u.factor);
            out.line(rec);
        }
    }
    // The path reaches the writer only here, after the take-over step has used it for the earlier
    // controls, so this call has to stay last.
    out.commit(file.path);
}

}  // namespace supercond
