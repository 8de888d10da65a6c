/*
 * Computes transport coupling constants and linewidths per phonon mode, then the energy-resolved
 * transport functions built from them. SUP_WRITRA projects the coupling matrices on the mode
 * eigenvectors, sums over the q-mesh, prints the totals and writes its file if requested.
 * SUP_WRISPE works from the TransportResult it returns, so SUP_WRITRA must run first. Four
 * components run through both: two out parts, the in part and the tr part, which is checked
 * against out1 + out2 - 2 in; a deviation is reported but does not stop the run.
 */
#include "supercond/transport_coupling.h"

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"
#include "kernels/list_directed.h"
#include "keyinput/read_char.h"
#include "keyinput/records.h"
#include "keyinput/section.h"
#include "supercond/eliashberg_file.h"
#include "supercond/result_frame.h"
#include "supercond/spectral_sums.h"
#include "tetrahedra/phonon_integration.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace supercond {

namespace {

using cplx = std::complex<double>;
constexpr double MASS_FACTOR = 0.0010975202249018873;
constexpr double RYDBERG = 13.6058;

std::string G(double v, int w = 14, int d = 7) { return kernels::format_G(v, w, d); }

}  // namespace

TransportResult SUP_WRITRA(const PhononSpectrum& spectrum, const TransportInput& in, const SuperconductivitySettings& sup,
                           const SupraResultFile& file, const std::vector<zivazo::OutputUnit>& units,
                           TransportFileState& state, const std::function<void(const std::string&)>& print) {
    const int natom = spectrum.natom, nmodes = 3 * natom;
    const std::size_t nq = in.weight.size();
    const std::size_t npairs = static_cast<std::size_t>(9 * natom * natom);
    const double V = sup.vel[0] + sup.vel[1] + sup.vel[2];
    const double thr = sup.wthres / units.at(static_cast<std::size_t>(sup.wunits - 1)).factor;
    TransportResult r;
    r.trlambda.assign(4 * static_cast<std::size_t>(nmodes) * nq, cplx{});
    r.trwidth = r.trlambda;
    std::vector<cplx> LT(4 * nq, cplx{});
    // c and l count from 1, q from 0, with the component running fastest. For one atom (nmodes =
    // 3), c = 4, l = 2, q = 1 gives 3 + 4 * (1 + 3) = 19. SUP_WRISPE relies on this layout.
    auto at = [&](int c, int l, std::size_t q) {
        return static_cast<std::size_t>(c - 1) + 4 * (static_cast<std::size_t>(l - 1) + static_cast<std::size_t>(nmodes) * q);
    };
    auto vec = [&](int a, int t, int l, std::size_t q) {
        return spectrum.phnvec[static_cast<std::size_t>(a + 3 * (t - 1) + 3 * natom * (l - 1)) + q * static_cast<std::size_t>(nmodes * nmodes)];
    };
    auto T = [&](int a, int t, int b, int j, int c, std::size_t q) {
        return in.T[pair_index(a, t, b, j, natom) + npairs * (static_cast<std::size_t>(c - 1) + 4 * q)];
    };
    for (std::size_t q = 0; q < nq; ++q)
        for (int c = 1; c <= 4; ++c)
            for (int l = 1; l <= nmodes; ++l) {
                const double omega = spectrum.omega_at(l, static_cast<int>(q) + 1);
                // Skipped modes keep the zeros assigned above and so add nothing to the lambda
                // sums. A frequency equal to the threshold is kept.
                if (thr > omega) continue;
                cplx a = 0;
                for (int t = 1; t <= natom; ++t)
                    for (int j = 1; j <= natom; ++j) {
                        // s contracts one atom pair's 3 x 3 block with the conjugated and the
                        // plain eigenvector; the pair's masses enter afterwards as one over the
                        // root of their product.
                        cplx s = 0;
                        for (int al = 0; al < 3; ++al)
                            for (int be = 0; be < 3; ++be) s += std::conj(vec(al, t, l, q)) * T(al, t, be, j, c, q) * vec(be, j, l, q);
                        a += MASS_FACTOR / std::sqrt(in.mass[static_cast<std::size_t>(t - 1)] * in.mass[static_cast<std::size_t>(j - 1)]) * s;
                    }
                // The cutoff avoids dividing by a vanishing frequency. theta makes lambda zero for
                // a negative one that passed the threshold, while its width is still stored.
                const double rr = std::abs(omega) > 1e-10 ? RYDBERG / omega : 0.0;
                const double theta = omega > 0 ? 1.0 : 0.0;
                r.trwidth[at(c, l, q)] = a * std::numbers::pi * V / 2.0 * RYDBERG;
                r.trlambda[at(c, l, q)] = a * rr * rr * theta;
                LT[static_cast<std::size_t>(c - 1) + 4 * q] += r.trlambda[at(c, l, q)];
            }

    cplx E[4]{};
    double Lg = 0, M1 = 0, M2 = 0;
    for (std::size_t q = 0; q < nq; ++q) {
        const double h = in.weight[q] / 2;
        for (int c = 1; c <= 4; ++c) {
            // Component 3 gets twice the weight of the others, so S[2] and E[2] already hold the
            // doubled in part. With weight 0.5, h is 0.25 and the in part uses 0.5.
            const double hc = c == 3 ? 2 * h : h;
            for (int l = 1; l <= nmodes; ++l) r.S[c - 1] += hc * r.trlambda[at(c, l, q)];
            // The trace uses the bare matrix, without masses or eigenvectors, so modes under the
            // threshold do not change eta.
            for (int t = 1; t <= natom; ++t)
                for (int a = 0; a < 3; ++a) E[c - 1] += hc * T(a, t, a, t, c, q);
        }
        for (int l = 1; l <= nmodes; ++l) {
            const double x4 = r.trlambda[at(4, l, q)].real(), omega = spectrum.omega_at(l, static_cast<int>(q) + 1);
            // lambda is zero at a zero frequency, but zero times log(0) would be NaN and spoil the
            // whole sum.
            if (std::abs(omega) >= 1e-10) Lg += h * x4 * std::log(EV_TO_K * std::abs(omega));
            M1 += h * x4 * omega;
            M2 += h * x4 * omega * omega;
        }
    }
    // Tests tr = out1 + out2 - in with the in part already doubled, so no factor 2 appears here,
    // unlike in SUP_WRISPE.
    const cplx D = r.S[3] + r.S[2] - r.S[0] - r.S[1];
    if (std::abs(D) >= 1e-4) engine::write_line(" ERROR IN LAMBDA(TR):" + kernels::list_directed_real(std::abs(D)));
    const double s4 = r.S[3].real();
    // The moments below are divided by s4, so the stop comes before any total is printed.
    if (s4 == 0.0 || !std::isfinite(s4))
        engine::TERMINATE("<SUP_WRITRA>:: The transport coupling constant lambda(tr) is zero: its frequency moments "
                          "cannot be formed.");
    const zivazo::OutputUnit& u = units.at(static_cast<std::size_t>(state.unit - 1));
    const double s1 = r.S[0].real(), s2 = r.S[1].real(), s3 = r.S[2].real();
    print(" Total lambda(out)= " + G(s1 + s2) + "; out1=" + G(s1, 12, 5) + "; out2=" + G(s2, 12, 5));
    print(" Total lambda(in) = " + G(s3));
    print(" Total lambda(tr) = " + G(s4));
    print(" lambda(out-in)   = " + G(s1 + s2 - s3));
    print(" Total eta(out)   = " + G(E[0].real() + E[1].real()) + "; out1=" + G(E[0].real(), 12, 5) + "; out2=" +
          G(E[1].real(), 12, 5) + " Ry/a^2");
    print(" Total eta(in)    = " + G(E[2].real()) + " Ry/a^2");
    print(" Total eta(tr)    = " + G(E[3].real()) + " Ry/a^2");
    print(" eta(out)-eta(in) = " + G(E[0].real() + E[1].real() - E[2].real()) + " Ry/a^2");
    print(" Estimated <omega>_tr     = " + G(M1 / s4 * u.factor) + " " + zivazo::padded(u.label, 3));
    print(" Estimated exp<ln(omega)> = " + G(std::exp(Lg / s4)) + " K  ");
    print(" Estimated <omega^2>^1/2  = " + G(std::sqrt(M2 / s4) * EV_TO_K) + " K  ");

    if (file.requested()) {
        take_over_controls(file.path, {"TRAFILE"}, units, state.unit, {});
        // Looked up afresh because state.unit is handed to take_over_controls: the file follows
        // the unit valid after that call, the totals above the one before it.
        const zivazo::OutputUnit& fu = units.at(static_cast<std::size_t>(state.unit - 1));
        ResultFileText out("TRAFILE", "! Controls:", fu);
        out.data_section("! Linewidths:");
        // Writes four numbers to a record and closes the last one short: two atoms give 6 widths
        // as 4 + 2 and, with the sum appended, 7 lambdas as 4 + 3. The leading blank belongs to
        // the first record only.
        auto numbers = [&out](const std::vector<double>& v) {
            std::string rec = " ";
            for (std::size_t k = 0; k < v.size(); ++k) {
                rec += kernels::format_G(v[k], 12, 5) + " ";
                if (k % 4 == 3 || k + 1 == v.size()) {
                    out.line(rec);
                    rec.clear();
                }
            }
        };
        for (std::size_t q = 0; q < nq; ++q) {
            const Vec3d& k = in.qpoint[q];
            out.line(" " + G(k[0]) + " " + G(k[1]) + " " + G(k[2]));
            for (int c = 1; c <= 4; ++c) {
                std::vector<double> v;
                // Doubled for the file only; the returned trwidth stays undoubled.
                for (int l = 1; l <= nmodes; ++l) v.push_back(r.trwidth[at(c, l, q)].real() * 2 * fu.factor);
                numbers(v);
            }
            for (int c = 1; c <= 4; ++c) {
                std::vector<double> v;
                for (int l = 1; l <= nmodes; ++l) v.push_back(r.trlambda[at(c, l, q)].real());
                v.push_back(LT[static_cast<std::size_t>(c - 1) + 4 * q].real());
                numbers(v);
            }
        }
        out.commit(file.path);
    }
    return r;
}

}  // namespace supercond

namespace supercond {

void SUP_WRISPE(const PhononSpectrum& spectrum, const PhononMesh& mesh, const TransportResult& tr,
                const SuperconductivitySettings& sup, const SupraResultFile& file,
                const std::vector<zivazo::OutputUnit>& units, SpectralFileState& state) {
    if (!file.requested()) return;
    const double V = sup.vel[0] + sup.vel[1] + sup.vel[2];
    if (V == 0.0 || !std::isfinite(V))
        engine::TERMINATE("<SUP_WRISPE>:: The sum of the Fermi velocities V is zero: the transport spectral functions "
                          "cannot be formed.");
    const int nmodes = 3 * spectrum.natom;
    const std::size_t nq = spectrum.omega.size() / static_cast<std::size_t>(std::max(nmodes, 1));
    const SpectralMesh energies = take_over_spectral_mesh(file.path, {"SPEFILE"}, units, state.unit, spectrum.omega,
                                                        {"nenrspe", "eminspe", "emaxspe", "! Energy mesh for Transport Function", "! Min.Energy for Transport function", "! Max.Energy for Transport function"});
    const zivazo::OutputUnit& u = units.at(static_cast<std::size_t>(state.unit - 1));
    const int n = energies.n;
    const double lower = energies.lower, upper = energies.upper, de = energies.de;

    // The widths of each component as (mode, q) tables.
    std::vector<std::vector<cplx>> width(4, std::vector<cplx>(static_cast<std::size_t>(nmodes) * nq));
    // spectral_sum takes one contiguous table per component, whereas trwidth interleaves the four;
    // k is (l - 1) + nmodes * q.
    for (std::size_t k = 0; k < static_cast<std::size_t>(nmodes) * nq; ++k)
        for (std::size_t c = 0; c < 4; ++c) width[c][k] = tr.trwidth[c + 4 * k];

    ResultFileText out("SPEFILE", "! CONTROL PARAMETERS:", u);
    out.setting("nEnrSPE=", n, "! Energy mesh for Transport Function");
    out.setting("EminSPE=", lower * u.factor, "! Min.Energy for Transport function");
    // For n >= 0 this is the last energy the loop reaches: lower 0, de 0.001 and n = 50 give 0.05
    // before the unit factor.
    out.setting("EmaxSPE=", (n >= 0 ? lower + n * de : upper) * u.factor, "! Max.Energy for Transport function");
    out.data_section("! TRANSPORT FUNCTION:");
    tetrahedra::BandWeights weights;
    weights.resize(nmodes, static_cast<int>(nq));
    for (int i = 0; i <= n; ++i) {
        const double E = lower + i * de;
        const double F = tetrahedra::TTRINT(E, 1, mesh.grid, mesh.corners, mesh.bzint, {nmodes, spectrum.omega}, weights).dos;
        double T[4];
        // trwidth was formed with a factor pi * V / 2, so dividing by pi * V leaves 1 / 2 and the
        // velocity sum drops out.
        for (std::size_t c = 0; c < 4; ++c)
            T[c] = RYDBERG * spectral_sum(spectrum, weights, width[c].data()) / (std::numbers::pi * V);
        const double P = T[0] + T[1] + 2 * T[2];
        // trwidth holds the in part undoubled, hence the explicit 2.
        const double D = std::abs(2 * T[2] + T[3] - T[0] - T[1]);
        if (D >= 1e-4) engine::write_line(" ERROR IN SPECTRAL FUNCTIONS:" + kernels::list_directed_real(D));
        // Where the density F nearly vanishes, as outside the phonon band, the ratio is written as
        // 0 instead of dividing by it.
        const double R4 = std::abs(F) > 1e-5 ? T[3] / F : 0.0, RP = std::abs(F) > 1e-5 ? P / F : 0.0;
        auto g = [](double v) { return kernels::format_G(v, 11, 4) + " "; };
        out.line(" " + g(E * u.factor) + g(R4 * u.factor) + g(T[3]) + g(RP * u.factor) + g(P) + " " +
                 zivazo::padded("! om|a2p*F|a2m*F", 16));
    }
    out.commit(file.path);
}

}  // namespace supercond
