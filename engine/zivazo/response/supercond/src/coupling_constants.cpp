/*
 * Turns phonon frequencies, eigenvectors and the electron-phonon matrix W into linewidths,
 * coupling constants and Hopfield parameters, prints the summary and writes the linewidth file.
 * SUP_WIDTH calls mode_coupling_sum for each mode, q-point and channel, sums the results over the
 * q-points, and then symmetrises and normalises the totals. The per-mode gamma and lambda it
 * returns stay unnormalised, so write_linewidth_file has to divide them by the harmonic averages
 * itself. Channel 0 stands alone; after it follow square blocks, one for each l up to L.
 */
#include "supercond/coupling_constants.h"

#include "kernels/fortran_format.h"
#include "kernels/specfun.h"
#include "keyinput/records.h"
#include "numtext/numtext.h"
#include "supercond/result_frame.h"

#include <cmath>
#include <numbers>

namespace supercond {

namespace {

using cplx = std::complex<double>;

constexpr double MASS_FACTOR = 0.0010975202249018873;  // 1 / 911.14494
constexpr double RYDBERG = 13.6058;                     // eV

// Number of channels in the blocks below l, the sum of (2k + 1)^2 for k < l: 0, 1, 10, 35 for l =
// 0 to 3. The product is divisible by 3 for every l, so the integer division is exact. Channel 0
// comes before the blocks, which is why callers add 1.
int block_offset(int l) { return l * (2 * l - 1) * (2 * l + 1) / 3; }

std::string G(double v, int w = 14, int d = 7) { return kernels::format_G(v, w, d); }

}  // namespace

// Projects W on one mode: the eigenvector stands conjugated on the left and plain on the right,
// and each atom pair is weighted with the inverse root of its two masses. The mode l counts from
// 1, but q counts from 0. No frequency enters here; the caller puts in the factors for gamma and
// lambda.
cplx mode_coupling_sum(const PhononSpectrum& spectrum, const CouplingInput& in, int l, std::size_t q, int c) {
    const int natom = spectrum.natom, nmodes = 3 * natom, K = channel_count(in.L);
    const std::size_t npairs = static_cast<std::size_t>(9 * natom * natom);
    auto W = [&](int a, int i, int b, int j) {
        return in.W[pair_index(a, i, b, j, natom) + npairs * (static_cast<std::size_t>(c) + static_cast<std::size_t>(K + 1) * q)];
    };
    auto vec = [&](int a, int i) {
        // Eigenvectors are packed as direction, atom, mode, q-point, with the direction running
        // fastest; atoms and modes count from 1.
        return spectrum.phnvec[static_cast<std::size_t>(a + 3 * (i - 1) + 3 * natom * (l - 1)) + q * static_cast<std::size_t>(nmodes * nmodes)];
    };
    cplx t = 0;
    for (int i = 1; i <= natom; ++i)
        for (int j = 1; j <= natom; ++j) {
            cplx s = 0;
            for (int a = 0; a < 3; ++a)
                for (int b = 0; b < 3; ++b) s += std::conj(vec(a, i)) * W(a, i, b, j) * vec(b, j);
            t += MASS_FACTOR / std::sqrt(in.mass[static_cast<std::size_t>(i - 1)] * in.mass[static_cast<std::size_t>(j - 1)]) * s;
        }
    return t;
}

CouplingResult SUP_WIDTH(const PhononSpectrum& spectrum, const CouplingInput& in, const SuperconductivitySettings& sup,
                         const std::vector<zivazo::OutputUnit>& units, int omega_unit,
                         const std::function<void(const std::string&)>& print) {
    const int natom = spectrum.natom, nmodes = 3 * natom, L = in.L;
    const int K = channel_count(L);
    const std::size_t nq = in.weight.size();
    const std::size_t npairs = static_cast<std::size_t>(9 * natom * natom);
    const int nsort = static_cast<int>(in.sort_names.size());
    const zivazo::OutputUnit& wu = units.at(static_cast<std::size_t>(sup.wunits - 1));
    // The threshold is given in the unit chosen by wunits, while the frequencies are compared in
    // their internal unit, so the factor is divided out once here.
    const double thr = sup.wthres / wu.factor;

    CouplingResult r;
    r.K = K;
    r.gamma.assign(static_cast<std::size_t>(nmodes) * nq * static_cast<std::size_t>(K + 1), cplx{});
    r.lambda = r.gamma;
    r.LAM.assign(static_cast<std::size_t>(K + 1), cplx{});
    r.ETA = r.LAM;
    // MIN starts high and MAX at zero; modes below the threshold touch neither, so these starting
    // values remain if every mode is skipped.
    std::vector<double> MIN(static_cast<std::size_t>(K + 1), 1e11), MAX(static_cast<std::size_t>(K + 1), 0.0);
    std::vector<cplx> PS(static_cast<std::size_t>(nsort * (K + 1)), cplx{});
    auto W = [&](int a, int i, int b, int j, int c, std::size_t q) {
        return in.W[pair_index(a, i, b, j, natom) + npairs * (static_cast<std::size_t>(c) + static_cast<std::size_t>(K + 1) * q)];
    };
    auto vec = [&](int a, int i, int l, std::size_t q) {
        return spectrum.phnvec[static_cast<std::size_t>(a + 3 * (i - 1) + 3 * natom * (l - 1)) + q * static_cast<std::size_t>(nmodes * nmodes)];
    };
    // Modes run fastest, then q-points, then channels. One channel is thus a contiguous stretch of
    // nmodes * nq numbers, which the Eliashberg function relies on.
    auto at = [&](int l, std::size_t q, int c) {
        return static_cast<std::size_t>(l - 1) + static_cast<std::size_t>(nmodes) * (q + nq * static_cast<std::size_t>(c));
    };

    for (int c = 0; c <= K; ++c)
        for (std::size_t q = 0; q < nq; ++q) {
            for (int l = 1; l <= nmodes; ++l) {
                const double omega = spectrum.omega_at(l, static_cast<int>(q) + 1);
                if (!(omega < thr)) {  // NaN counts as above
                    const cplx t = mode_coupling_sum(spectrum, in, l, q, c);
                    // A frequency of practically zero gives u = 0 and so lambda = 0 instead of a
                    // division by zero.
                    const double u = std::abs(omega) > 1e-10 ? RYDBERG / omega : 0.0;
                    // With a negative threshold an imaginary mode, held as a negative frequency,
                    // can get this far. It then keeps its gamma, but its lambda is set to zero,
                    // since u * u alone would count it as positive.
                    const double sgn = omega > 0 ? 1.0 : 0.0;
                    r.gamma[at(l, q, c)] = t * std::numbers::pi * sup.dos / 2.0 * RYDBERG;
                    r.lambda[at(l, q, c)] = t * u * u * sgn;
                    MIN[static_cast<std::size_t>(c)] = std::min(MIN[static_cast<std::size_t>(c)], r.lambda[at(l, q, c)].real());
                    MAX[static_cast<std::size_t>(c)] = std::max(MAX[static_cast<std::size_t>(c)], r.lambda[at(l, q, c)].real());
                } else if (c == 1) {
                    const Vec3d& k = in.qpoint[q];
                    print(" Omegas skipped :" + G(omega * wu.factor, 12, 5) + "; Q-point =" + " " + G(k[0], 12, 5) + " " +
                          G(k[1], 12, 5) + " " + G(k[2], 12, 5) + kernels::format_I(static_cast<long long>(q) + 1, 6));
                }
            }
            // Partial lambda by sort. Only the terms of an atom with itself are taken and no
            // threshold is applied, so the partial values need not add up to the total, which also
            // has the terms between different atoms.
            for (int i = 1; i <= natom; ++i) {
                const int s = in.sort[static_cast<std::size_t>(i - 1)];
                for (int l = 1; l <= nmodes; ++l) {
                    const double omega = spectrum.omega_at(l, static_cast<int>(q) + 1);
                    const double u = std::abs(omega) > 1e-10 ? RYDBERG / omega : 0.0;
                    cplx sum = 0;
                    for (int a = 0; a < 3; ++a)
                        for (int b = 0; b < 3; ++b) sum += std::conj(vec(a, i, l, q)) * W(a, i, b, i, c, q) * vec(b, i, l, q);
                    PS[static_cast<std::size_t>(s - 1 + nsort * c)] +=
                        in.weight[q] / 2 * u * u * MASS_FACTOR / in.mass[static_cast<std::size_t>(i - 1)] * sum.real();
                }
            }
        }
    // The trace of W needs neither frequencies nor eigenvectors, so ETA also includes the q-points
    // whose modes were skipped; LAM sums the stored lambdas, where those modes are zero.
    for (int c = 0; c <= K; ++c)
        for (std::size_t q = 0; q < nq; ++q) {
            cplx tr = 0, lq = 0;
            for (int i = 1; i <= natom; ++i)
                for (int a = 0; a < 3; ++a) tr += W(a, i, a, i, c, q);
            for (int l = 1; l <= nmodes; ++l) lq += r.lambda[at(l, q, c)];
            r.ETA[static_cast<std::size_t>(c)] += in.weight[q] / 2 * tr;
            r.LAM[static_cast<std::size_t>(c)] += in.weight[q] / 2 * lq;
        }

    // Symmetrisation over the group and normalisation by the harmonic averages.
    const std::size_t ng = in.ct.size();
    // Returns the sum over the group, not the mean; the division by ngd follows in the
    // normalisation loop. Without group matrices X comes back unchanged and ngd is 1.
    auto symmetrised = [&](const std::vector<cplx>& X) {
        if (ng == 0) return X;
        std::vector<cplx> S(X.size(), cplx{});
        for (const auto& U : in.ct) {
            S[0] += std::norm(U[0]) * X[0];
            for (int l = 0; l <= L; ++l) {
                const int n = 2 * l + 1, o = block_offset(l) + 1;
                auto u = [&](int p, int q2) { return U[static_cast<std::size_t>(o + p + q2 * n)]; };
                // Each element of a block is built from all elements of the same block, so the
                // result goes to S and X must stay untouched until the end. Different l do not
                // mix.
                for (int i = 0; i < n; ++i)
                    for (int j = 0; j < n; ++j)
                        for (int k = 0; k < n; ++k)
                            for (int m = 0; m < n; ++m)
                                S[static_cast<std::size_t>(o + i + j * n)] += std::conj(u(i, k)) * u(j, m) * X[static_cast<std::size_t>(o + k + m * n)];
            }
        }
        return S;
    };
    const std::vector<cplx> SL = symmetrised(r.LAM), SE = symmetrised(r.ETA);
    const double ngd = ng == 0 ? 1.0 : static_cast<double>(ng);
    auto P = [&](int h) { return std::abs(in.harmnorm.at(static_cast<std::size_t>(h))); };
    std::vector<double> norm(static_cast<std::size_t>(K + 1), 1.0);
    norm[0] = P(0) > 1e-10 ? 1.0 / P(0) : 1.0;
    for (int l = 0; l <= L; ++l) {
        const int n = 2 * l + 1, o = block_offset(l) + 1;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                // Harmonic numbers start at 1 with l = 0, so row i of shell l is l * l + i + 1:
                // the first row of l = 1 is harmonic 2. On the diagonal the factor becomes 1 / P;
                // if either average vanishes it is 1.
                const double pi_ = P(l * l + i + 1), pj = P(l * l + j + 1);
                norm[static_cast<std::size_t>(o + i + j * n)] = pi_ > 1e-10 && pj > 1e-10 ? 1.0 / std::sqrt(pi_ * pj) : 1.0;
            }
    }
    // LAM and ETA are taken from the symmetrised sums, while the extremes and the partial values
    // are only scaled. The factors are positive, so a minimum stays a minimum.
    for (int c = 0; c <= K; ++c) {
        const auto cc = static_cast<std::size_t>(c);
        r.LAM[cc] = SL[cc] * norm[cc] / ngd;
        r.ETA[cc] = SE[cc] * norm[cc] / ngd;
        MIN[cc] *= norm[cc];
        MAX[cc] *= norm[cc];
        for (int s = 0; s < nsort; ++s) PS[static_cast<std::size_t>(s + nsort * c)] *= norm[cc];
    }

    // Moments of channel 1 (the block l = 0).
    CouplingSums sums;
    // The sums take the unnormalised lambdas of the modes, whereas r.lam is already normalised; ns
    // goes along to coupling_estimates to carry the scale of channel 1.
    for (std::size_t q = 0; q < nq; ++q)
        for (int l = 1; l <= nmodes; ++l) sums.add(in.weight[q], r.lambda[at(l, q, 1)].real(), spectrum.omega_at(l, static_cast<int>(q) + 1));
    r.lam = r.LAM[1].real();
    const double ns = std::abs(in.harmnorm.at(1)) > 1e-10 ? 1.0 / in.harmnorm.at(1) : 1.0;
    r.estimates = coupling_estimates(sums, r.lam, ns, sup.mustar, sup.tcexp);
    const zivazo::OutputUnit& ou = units.at(static_cast<std::size_t>(omega_unit - 1));

    print(" TOTAL LAMBDA - COUPLING CONSTANT  = " + G(r.lam));
    print(" TOTAL ETA    - HOPFIELD PARAMETER = " + G(r.ETA[1].real()) + " Ry/a^2");
    // The mean frequency is converted to the chosen output unit; the two frequencies after it are
    // printed in K without a factor.
    print(" Estimated <omega>        = " + G(r.estimates.omega_mean * ou.factor) + " " + zivazo::padded(ou.label, 3));
    print(" Estimated exp<ln(omega)> = " + G(r.estimates.omega_log) + " K  ");
    print(" Estimated <omega^2>^1/2  = " + G(r.estimates.omega_2) + " K  ");
    print(" Estimated Tc             = " + G(r.estimates.tc) + " K  , Tc-exp=" + G(sup.tcexp, 10, 3));
    print(" Estimated mu from Tc-exp = " + G(r.estimates.mu_estimate) + "    , Mu-inp=" + G(sup.mustar, 10, 3));
    print(" Prefactors f1, f2  found = " + G(r.estimates.f1) + "  " + G(r.estimates.f2));
    print(" Minimal lambda(qj) found = " + G(MIN[1]));
    print(" Maximal lambda(qj) found = " + G(MAX[1]));
    // PS has the sorts running fastest, so the offset nsort selects channel 1.
    for (int s = 0; s < nsort; ++s)
        print(" Partial lambda_tot found = " + G(PS[static_cast<std::size_t>(s + nsort)].real()) + " " +
              zivazo::padded(in.sort_names[static_cast<std::size_t>(s)], 10));
    std::vector<std::string> names(kernels::cubnames_count);
    kernels::LIB_CUBNAMES(names);
    // Shell l ends at harmonic (l + 1)^2, which gives l and m from the running number. For h = 6
    // the loop stops at l = 2, and m = 6 - 1 - 4 - 2 = -1.
    auto label = [&](int h) {
        if (h == 0) return std::string("     s(e) ");
        int l = 0;
        while ((l + 1) * (l + 1) < h) ++l;
        const int m = h - 1 - l * l - l;
        return names[static_cast<std::size_t>(kernels::cubnames_index(m, l, 1))];
    };
    // Position of the diagonal element of harmonic h. For h = 6, with l = 2 and m = -1, it is 10 +
    // 1 + (2 - 1) * 6 = 17: the block starts at channel 11, and its second diagonal element lies 6
    // further on.
    auto diagonal = [&](int h) {
        if (h == 0) return 0;
        int l = 0;
        while ((l + 1) * (l + 1) < h) ++l;
        const int m = h - 1 - l * l - l;
        return block_offset(l) + 1 + (l + m) * (2 * l + 2);
    };
    for (int h = 0; h <= (L + 1) * (L + 1); ++h)
        print(" Electron-Phonon Lambda=" + zivazo::CMPL_TO_CHAR(r.LAM[static_cast<std::size_t>(diagonal(h))], 1e-7) +
              "; Symmetry=" + label(h));
    for (int h = 0; h <= (L + 1) * (L + 1); ++h)
        print(" Hopfield Parameter    =" + zivazo::CMPL_TO_CHAR(r.ETA[static_cast<std::size_t>(diagonal(h))], 1e-7) +
              "; Symmetry=" + label(h));
    return r;
}

}  // namespace supercond

namespace supercond {

// Writes one data section per harmonic and in it, for each q-point, the coordinates, the widths
// and the lambdas. It needs the result of SUP_WIDTH for the same spectrum and input, since all
// indices are formed from their common sizes.
void write_linewidth_file(const PhononSpectrum& spectrum, const CouplingInput& in, const CouplingResult& r,
                          const SupraResultFile& file, const std::vector<zivazo::OutputUnit>& units, int& unit) {
    if (!file.requested()) return;
    take_over_controls(file.path, {"LWDFILE"}, units, unit, {});
    // The unit is looked up after take_over_controls has been handed it, so that a choice made
    // there is the one used for the header and the numbers.
    const zivazo::OutputUnit& u = units.at(static_cast<std::size_t>(unit - 1));
    const int natom = spectrum.natom, nmodes = 3 * natom, L = in.L, K = r.K;
    const std::size_t nq = in.weight.size();
    const std::size_t npairs = static_cast<std::size_t>(9 * natom * natom);
    ResultFileText out("LWDFILE", "! Controls:", u);
    std::vector<std::string> names(kernels::cubnames_count);
    kernels::LIB_CUBNAMES(names);
    // Four numbers to a record, the first after one blank.
    auto numbers = [&out](const std::vector<double>& v) {
        std::string rec = " ";
        for (std::size_t k = 0; k < v.size(); ++k) {
            rec += kernels::format_G(v[k], 12, 5) + " ";
            // A record is closed after four numbers or at the last one, so a full last record is
            // not followed by a blank one. Two atoms give 6 modes and a total, which makes records
            // of 4 and 3 numbers.
            if (k % 4 == 3 || k + 1 == v.size()) {
                out.line(rec);
                rec = " ";
            }
        }
    };
    for (int h = 0; h <= (L + 1) * (L + 1); ++h) {
        int l = 0;
        while ((l + 1) * (l + 1) < h) ++l;
        const int m = h - 1 - l * l - l;
        const std::string label = h == 0 ? "     s(e) " : names[static_cast<std::size_t>(kernels::cubnames_index(m, l, 1))];
        const auto d = static_cast<std::size_t>(h == 0 ? 0 : block_offset(l) + 1 + (l + m) * (2 * l + 2));
        const double p = std::abs(in.harmnorm.at(static_cast<std::size_t>(h)));
        // The magnitude decides whether the average can be divided by, but the quotient keeps its
        // sign.
        const double rho = p > 1e-10 ? 1.0 / in.harmnorm.at(static_cast<std::size_t>(h)) : 1.0;
        out.line(" <SECTION=DATA>" + std::string(15, ' ') + "! Linewidths: Symmetry " + label);
        for (std::size_t q = 0; q < nq; ++q) {
            const Vec3d& k = in.qpoint[q];
            out.line(" " + G(k[0]) + " " + G(k[1]) + " " + G(k[2]) + "    ! q-point " +
                     kernels::format_I(static_cast<long long>(q) + 1, 6));
            cplx treta = 0, lq = 0;
            for (int i = 1; i <= natom; ++i)
                for (int a = 0; a < 3; ++a)
                    treta += in.W[pair_index(a, i, a, i, natom) + npairs * (d + static_cast<std::size_t>(K + 1) * q)];
            std::vector<double> widths, lambdas;
            for (int nu = 0; nu < nmodes; ++nu) {
                const std::size_t at = static_cast<std::size_t>(nu) + static_cast<std::size_t>(nmodes) * (q + nq * d);
                // The width written is twice gamma, brought to the output unit and normalised here
                // because r.gamma is stored without the harmonic average.
                widths.push_back(r.gamma[at].real() * 2 * u.factor * rho);
                lambdas.push_back(r.lambda[at].real() * rho);
                lq += r.lambda[at];
            }
            // Each list ends with one more number than there are modes: the trace of W after the
            // widths, which takes no unit factor, and the sum of the lambdas after the lambdas.
            widths.push_back(treta.real() * rho);
            lambdas.push_back(lq.real() * rho);
            numbers(widths);
            numbers(lambdas);
        }
    }
    out.commit(file.path);
}

}  // namespace supercond
