/*
 * Forms the Eliashberg function on an energy mesh from the linewidths of SUP_WIDTH and writes it
 * per harmonic together with the phonon density of states it was divided by. For each energy the
 * tetrahedron weights are filled first, then spectral_sum uses them on every channel, and the
 * result is averaged over the group and normalised. The rows are kept complete, because the file
 * is ordered by harmonic and then energy while the calculation runs the other way round.
 */
#include "supercond/eliashberg_file.h"

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"
#include "kernels/specfun.h"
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

// 13.6058 as single precision holds it: the Eliashberg function's Rydberg.
constexpr double RYDBERG_SINGLE = 13.605799674987793;

// Counts the channels of all blocks below l, giving 0, 1 and 10 for l = 0, 1 and 2; channel 0 is
// not included, hence the + 1 at each use.
int block_offset(int l) { return l * (2 * l - 1) * (2 * l + 1) / 3; }

}  // namespace

// Sums data / omega over modes and q-points with the weights in w, which must already be filled
// for the wanted energy. The pointer is to one channel, nmodes * nq values with the mode running
// fastest.
double spectral_sum(const PhononSpectrum& s, const tetrahedra::BandWeights& w, const cplx* data) {
    const int nmodes = 3 * s.natom;
    const std::size_t nq = s.omega.size() / static_cast<std::size_t>(std::max(nmodes, 1));
    double sum = 0;
    for (std::size_t q = 1; q <= nq; ++q)
        for (int l = 1; l <= nmodes; ++l) {
            const double omega = s.omega_at(l, static_cast<int>(q));
            // Modes at practically zero frequency are left out, since the sum divides by omega.
            if (std::abs(omega) <= 1e-10) continue;
            // Squared length of the eigenvector; it is 1 for normalised vectors and otherwise
            // scales the contribution of the mode.
            double norm = 0;
            for (int k = 0; k < nmodes; ++k)
                norm += std::norm(s.phnvec[static_cast<std::size_t>(k + nmodes * (l - 1)) + (q - 1) * static_cast<std::size_t>(nmodes * nmodes)]);
            sum += w.dos(l, static_cast<int>(q)) / omega *
                   data[static_cast<std::size_t>(l - 1) + static_cast<std::size_t>(nmodes) * (q - 1)].real() * norm;
        }
    return sum;
}

std::vector<EliashbergRow> SUP_WRIELI(const PhononSpectrum& spectrum, const PhononMesh& mesh, const CouplingResult& width,
                                      const CouplingInput& in, double dos, const SupraResultFile& file,
                                      const std::vector<zivazo::OutputUnit>& units, EliashbergFileState& state) {
    std::vector<EliashbergRow> rows;
    if (!file.requested()) return rows;
    // The density of states divides every value below, so zero, infinity and NaN are refused
    // before the file is touched.
    if (dos == 0.0 || !std::isfinite(dos))
        engine::TERMINATE("<SUP_WRIELI>:: The Eliashberg function cannot be formed: the density of states at the "
                          "Fermi level is zero.");
    const int L = in.L, K = width.K, nmodes = 3 * spectrum.natom;
    const std::size_t nq = spectrum.omega.size() / static_cast<std::size_t>(std::max(nmodes, 1));
    const SpectralMesh energies = take_over_spectral_mesh(file.path, {"ELIFILE"}, units, state.unit, spectrum.omega,
                                                        {"nenreli", "emineli", "emaxeli", "! Energy mesh for Eliashberg Function", "! Min.Energy for ELI", "! Max.Energy for ELI"});
    const zivazo::OutputUnit& u = units.at(static_cast<std::size_t>(state.unit - 1));
    const int n = energies.n;
    const double lower = energies.lower, upper = energies.upper, de = energies.de;

    tetrahedra::BandWeights weights;
    weights.resize(nmodes, static_cast<int>(nq));
    const std::size_t ng = in.ct.size();
    const std::size_t per_channel = static_cast<std::size_t>(nmodes) * nq;
    auto P = [&](int h) { return std::abs(in.harmnorm.at(static_cast<std::size_t>(h))); };
    // The mesh has n + 1 points, both ends included; a negative n gives no rows, and the sections
    // then have no data lines. Each energy is computed from i, so rounding errors do not add up
    // along the mesh.
    for (int i = 0; i <= n; ++i) {
        EliashbergRow row;
        row.E = lower + i * de;
        // This call has to come before spectral_sum, which reads the weights for this energy; they
        // are overwritten at the next one.
        row.F = tetrahedra::TTRINT(row.E, 1, mesh.grid, mesh.corners, mesh.bzint, {nmodes, spectrum.omega}, weights).dos;
        std::vector<double> A(static_cast<std::size_t>(K + 1));
        // The gamma of SUP_WIDTH carries a factor pi * dos / 2, so dividing by pi * dos takes the
        // density of states out again when both were given the same value. Modes skipped there
        // have gamma zero and add nothing here.
        for (int c = 0; c <= K; ++c)
            A[static_cast<std::size_t>(c)] = RYDBERG_SINGLE * spectral_sum(spectrum, weights, width.gamma.data() + per_channel * static_cast<std::size_t>(c)) /
                                             (std::numbers::pi * dos);
        // Without group matrices B stays a copy of A; otherwise it is cleared and collects the sum
        // over the operations, divided by their number below.
        std::vector<double> B = A;
        if (ng > 0) {
            std::fill(B.begin(), B.end(), 0.0);
            for (const auto& U : in.ct) {
                B[0] += std::norm(U[0]) * A[0];
                for (int l = 0; l <= L; ++l) {
                    const int m2 = 2 * l + 1, o = block_offset(l) + 1;
                    auto Ul = [&](int p, int k) { return U[static_cast<std::size_t>(o + p + k * m2)]; };
                    for (int p = 0; p < m2; ++p)
                        for (int r = 0; r < m2; ++r)
                            for (int k = 0; k < m2; ++k)
                                for (int m = 0; m < m2; ++m)
                                    B[static_cast<std::size_t>(o + p + r * m2)] +=
                                        (std::conj(Ul(p, k)) * Ul(r, m)).real() * A[static_cast<std::size_t>(o + k + m * m2)];
                }
            }
        }
        const double ngd = ng == 0 ? 1.0 : static_cast<double>(ng);
        row.a2F.assign(static_cast<std::size_t>(K + 1), 0.0);
        row.a2F[0] = P(0) > 1e-10 ? B[0] / ngd / P(0) : B[0] / ngd;
        for (int l = 0; l <= L; ++l) {
            const int m2 = 2 * l + 1, o = block_offset(l) + 1;
            for (int p = 0; p < m2; ++p)
                for (int r = 0; r < m2; ++r) {
                    const double pp = P(l * l + p + 1), pr = P(l * l + r + 1);
                    const auto c = static_cast<std::size_t>(o + p + r * m2);
                    // Scaled by the roots of both harmonic averages, as LAM is; an element with a
                    // vanishing average is only divided by the group order.
                    row.a2F[c] = pp > 1e-10 && pr > 1e-10 ? B[c] / ngd / (std::sqrt(pp) * std::sqrt(pr)) : B[c] / ngd;
                }
        }
        rows.push_back(std::move(row));
    }

    ResultFileText out("ELIFILE", "! CONTROL PARAMETERS:", u);
    out.setting("nEnrELI=", n, "! Energy mesh for Eliashberg Function");
    out.setting("EminELI=", lower * u.factor, "! Min.Energy for ELI");
    // Uses the same formula as the last row, so the header and the table agree; with a negative n
    // there is no last row and the requested upper limit is written.
    out.setting("EmaxELI=", (n >= 0 ? lower + n * de : upper) * u.factor, "! Max.Energy for ELI");
    std::vector<std::string> names(kernels::cubnames_count);
    kernels::LIB_CUBNAMES(names);
    const std::string un = zivazo::padded(u.label, 3);
    for (int h = 0; h <= (L + 1) * (L + 1); ++h) {
        int l = 0;
        while ((l + 1) * (l + 1) < h) ++l;
        const int m = h - 1 - l * l - l;
        const std::string label = h == 0 ? "     s(e) " : names[static_cast<std::size_t>(kernels::cubnames_index(m, l, 1))];
        // Only diagonal elements are written. For h = 3, l is 1 and m is 0, and the channel is 1 +
        // 1 + 1 * 4 = 6.
        const int d = h == 0 ? 0 : block_offset(l) + 1 + (l + m) * (2 * l + 2);
        out.line(" <SECTION=DATA>" + std::string(31, ' ') + "! a2F(w): Symmetry " + label);
        for (const EliashbergRow& r : rows) {
            const double a2F = r.a2F[static_cast<std::size_t>(d)];
            // Where the density of states is practically zero the quotient has no meaning and 0 is
            // written. With a2F = 0.6 and F = 0.3 it is 2 before the unit factor, which applies to
            // the energy and this quotient but not to a2F.
            const double a2 = std::abs(r.F) > 1e-5 ? a2F / r.F : 0.0;
            out.line("  " + kernels::format_G(r.E * u.factor, 12, 5) + "  " + kernels::format_G(a2 * u.factor, 12, 5) + "  " +
                     kernels::format_G(a2F, 12, 5) + std::string(5, ' ') + " ! OMG[" + un + "],ALF2[" + un + "],EPI");
        }
    }
    out.commit(file.path);
    return rows;
}

}  // namespace supercond
