/*
 * Reads the optics section of a result file and derives optical spectra from it. VIZ_OPTINFO
 * returns the mesh and the plasma frequencies, from which a caller can size the arrays and supply
 * omega to VIZ_OPTDATA. That routine works in a fixed order: Drude parts and conductivity, then
 * the real interband part by a Kramers-Kronig integral, and last the reflectivity and the loss
 * function, which need the complete dielectric tensor.
 */
#include "readers/opt_readers.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "readers/reader_numerics.h"
#include "readers/scf_structure.h"

namespace nalbora::readers {

namespace {

constexpr int MAX_MESH = 10000000;
const double kPi = std::numbers::pi;

struct OpticsFile {
    int n = 0;  // intervals
    double first = 0, last = 0;
    Tensor9 omega{};              // row by row
    std::vector<double> w;        // n + 1 frequencies
    std::vector<Tensor9> t;       // per point, row by row
};

// Nine values written column by column, returned row by row.
Tensor9 read_columns(Statement& st, std::string_view what) {
    Tensor9 rows{};
    // The outer loop runs over columns, so the second number read is row 1, column 0 and lands at
    // index 3.
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) rows[static_cast<std::size_t>(3 * i + j)] = st.real(what);
    return rows;
}

// Values that are not kept are still read, so that the statements stay in step with the file. Each
// inner scope ends one Statement before the next is opened on the same file.
OpticsFile read_optics(ResultFile& file, bool points) {
    seek_section_anywhere(file, "<section=data");
    OpticsFile o;
    {
        Statement st(file);
        o.n = checked_count(file, st.line(), st.integer("the mesh size"), 0, MAX_MESH, "The number of frequency intervals");
        o.first = st.real("the first frequency");
        o.last = st.real("the last frequency");
        st.real("the mesh head");
        st.real("the mesh head");
    }
    {
        Statement st(file);
        o.omega = read_columns(st, "the plasma frequencies");
    }
    {
        Statement st(file);
        for (int k = 0; k < 9; ++k) st.real("the second tensor");
    }
    // Without the points, w and t stay empty and just the head is usable. With them, n intervals
    // mean n + 1 records, hence the inclusive loop.
    if (!points) return o;
    for (int k = 0; k <= o.n; ++k) {
        Statement st(file);
        o.w.push_back(st.real("the frequencies"));
        o.t.push_back(read_columns(st, "the interband tensor"));
    }
    return o;
}

// The running integral's last value over samples of spacing h.
cplx simpson_total(double h, const std::vector<cplx>& f) {
    std::vector<cplx> y(f.size());
    VIZ_CQD(h, f, y, static_cast<int>(f.size()));
    // f must not be empty; the caller integrates only when there are at least two samples.
    return y.back();
}

// Each interval adds its width times the mean of its end values, so uneven spacing is weighted
// correctly. For x = 0, 1, 3 and f = 2, 4, 6 the sum is 3 + 10 = 13. Fewer than two points give
// zero.
cplx trapezoid_total(const std::vector<double>& x, const std::vector<cplx>& f) {
    cplx total = 0;
    for (std::size_t n = 1; n < x.size(); ++n) total += 0.5 * (x[n] - x[n - 1]) * (f[n] + f[n - 1]);
    return total;
}

}  // namespace

void VIZ_OPTINFO(int& nomgopt, double& first, double& last, Tensor9& omega, int& error, const std::string& path,
                 std::string* why) {
    guarded_read(error, why, [&] {
        ResultFile file(path);
        const OpticsFile o = read_optics(file, false);
        nomgopt = o.n;
        first = o.first;
        last = o.last;
        omega = o.omega;
    });
}

// The plasma frequencies come from the caller's omega, not from the file. cutoff is both input and
// output: a value near zero is replaced by the last frequency and handed back.
void VIZ_OPTDATA(int& nomgopt, const Tensor9& omega, double gamma, double& cutoff, const OpticsOutputs& out,
                 int& error, const std::string& path, std::string* why) {
    guarded_read(error, why, [&] {
        ResultFile file(path);
        const OpticsFile o = read_optics(file, true);
        const int N = o.n;
        if (N == 0) file.fail(0, "the frequency mesh has no interval.");
        const double delta = std::fabs(o.last - o.first) / N;
        // Written as a negation so that a NaN spacing is refused as well.
        if (!(delta > 0)) file.fail(0, "the first and the last frequency coincide.");
        const auto points = static_cast<std::size_t>(N) + 1;
        for (std::span<double> s : {out.drude_im, out.drude_re, out.inter_im, out.inter_re, out.sigma,
                                    out.reflectivity, out.loss})
            check_capacity(file, s.size(), 9 * points, "optics values");
        check_capacity(file, out.frequencies.size(), points, "frequencies");
        // The frequency index runs fastest, then the row, then the column. With 5 points, k = 2, i
        // = 1 and j = 2 give 2 + 5 * 7 = 37.
        const auto at = [&](std::size_t k, int i, int j) {
            return k + points * static_cast<std::size_t>(i + 3 * j);
        };
        const std::vector<double>& w = o.w;
        std::copy(w.begin(), w.end(), out.frequencies.begin());

        // Drude parts; a point at zero frequency takes its neighbour's value.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                const double om2 = omega[static_cast<std::size_t>(3 * i + j)] * omega[static_cast<std::size_t>(3 * i + j)];
                const double delta_ij = i == j ? 1.0 : 0.0;
                for (std::size_t k = 0; k < points; ++k) {
                    out.inter_im[at(k, i, j)] = o.t[k][static_cast<std::size_t>(3 * i + j)];
                    const double wk = w[k];
                    // The imaginary part has a pole at zero frequency, so a placeholder of zero
                    // goes in there. The real part stays finite as long as gamma is not negligible
                    // and needs a placeholder only when both vanish. With om2 = 4, gamma = 1 and
                    // wk = 1 the imaginary part is 2 and a diagonal real part is 1 - 2 = -1.
                    out.drude_im[at(k, i, j)] = std::fabs(wk) > 1e-10 ? gamma * om2 / (wk * (wk * wk + gamma * gamma)) : 0.0;
                    out.drude_re[at(k, i, j)] =
                        (gamma > 1e-10 || std::fabs(wk) > 1e-10) ? delta_ij - om2 / (wk * wk + gamma * gamma) : 0.0;
                }
                // This has to follow the loop above, since it copies from point k + 1. The real
                // part is replaced only where it received the placeholder.
                for (std::size_t k = 0; k + 1 < points; ++k) {
                    if (std::fabs(w[k]) > 1e-10) continue;
                    out.drude_im[at(k, i, j)] = out.drude_im[at(k + 1, i, j)];
                    if (gamma <= 1e-10) out.drude_re[at(k, i, j)] = out.drude_re[at(k + 1, i, j)];
                }
                // Comes after the substitution so that the conductivity uses the final Drude
                // values; at exactly zero frequency the factor w makes it zero.
                for (std::size_t k = 0; k < points; ++k)
                    out.sigma[at(k, i, j)] = w[k] * (out.drude_im[at(k, i, j)] + out.inter_im[at(k, i, j)]) * 0.25 / kPi;
            }

        // Kramers-Kronig.  On a linear mesh the samples are the mesh's points
        // and the rule of the running integral; any other mesh is integrated
        // over its own spacing, so a logarithmic mesh is weighted correctly.
        if (std::fabs(cutoff) <= 1e-7) cutoff = o.last;
        bool uniform = true;
        for (std::size_t k = 1; k < points; ++k)
            uniform = uniform && std::fabs((w[k] - w[k - 1]) - delta) <= 1e-6 * delta;
        // Simpson's rule pairs its intervals, so an odd count is lowered by one: first = 0, delta
        // = 0.1 and cutoff = 0.5 give 5 steps, reduced to 4. Counts of 0 and 1 end up as 2.
        long M = std::lround(std::fabs(cutoff - o.first) / delta);
        if (M % 2 != 0) --M;
        if (M < 1) M = 2;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                const std::size_t c = static_cast<std::size_t>(3 * i + j);
                std::vector<double> X;
                std::vector<double> Y;
                // Past the last stored frequency the imaginary part is continued with an inverse
                // cube, joining the last value: at twice the last frequency it has dropped to one
                // eighth.
                const auto tail = [&](double x) { return o.t[points - 1][c] * std::pow(w[points - 1] / x, 3); };
                if (uniform) {
                    for (long n = 0; n <= M; ++n) {
                        const double x = o.first + static_cast<double>(n) * delta;
                        // The test on n also bounds the index into the stored points, whatever
                        // rounding does to x.
                        if (x > w[points - 1] || n > N) {
                            X.push_back(x);
                            Y.push_back(tail(x));
                        } else {
                            X.push_back(w[static_cast<std::size_t>(n)]);
                            Y.push_back(o.t[static_cast<std::size_t>(n)][c]);
                        }
                    }
                } else {
                    for (std::size_t k = 0; k < points && w[k] <= cutoff + 1e-12; ++k) {
                        X.push_back(w[k]);
                        Y.push_back(o.t[k][c]);
                    }
                    // Adds samples only if the cutoff lies at least about one mean spacing past
                    // the mesh; otherwise the stored points up to the cutoff are all there is.
                    for (double x = w[points - 1] + delta; x <= cutoff + 1e-12; x += delta) {
                        X.push_back(x);
                        Y.push_back(tail(x));
                    }
                }
                // The integrand 2x/(x^2 - w^2) is split into 1/(x + w) and 1/(x - w); for x = 1
                // and w = 0.5 both forms give 2.667. The second term would be singular at x = w,
                // so a small imaginary part of 0.01 is added there and only the real part of the
                // integral is used. Both vectors are completely overwritten for each frequency, so
                // they can be reused.
                std::vector<cplx> f1(X.size()), f2(X.size());
                for (std::size_t k = 0; k < points; ++k) {
                    const double om = w[k];
                    for (std::size_t n = 0; n < X.size(); ++n) {
                        // At zero frequency the first sample sits on the pole of
                        // 1/(x + w); its term is left out instead of giving NaN.
                        f1[n] = std::fabs(X[n] + om) < 1e-12 ? 0.0 : Y[n] / (kPi * (X[n] + om));
                        f2[n] = (Y[n] / kPi) / cplx(X[n] - om, 0.01);
                    }
                    const cplx g1 = X.size() < 2 ? 0.0 : uniform ? simpson_total(delta, f1) : trapezoid_total(X, f1);
                    const cplx g2 = X.size() < 2 ? 0.0 : uniform ? simpson_total(delta, f2) : trapezoid_total(X, f2);
                    out.inter_re[at(k, i, j)] = g1.real() + g2.real();
                }
            }

        // Normal-incidence reflectivity of the diagonal components and the
        // loss function from the inverse of the whole tensor.
        std::fill(out.reflectivity.begin(), out.reflectivity.begin() + static_cast<long>(9 * points), 0.0);
        for (std::size_t k = 0; k < points; ++k) {
            // The tensor is built afresh per point because the inversion overwrites it, and it is
            // stored by columns, matching the leading dimension of 3 passed below.
            std::vector<cplx> eps(9);
            double size = 0;
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) {
                    const cplx e(out.drude_re[at(k, i, j)] + out.inter_re[at(k, i, j)],
                                 out.drude_im[at(k, i, j)] + out.inter_im[at(k, i, j)]);
                    eps[static_cast<std::size_t>(i + 3 * j)] = e;
                    size += std::abs(e);
                    out.loss[at(k, i, j)] = 0.0;
                    if (i == j) {
                        const cplx n = std::sqrt(e);
                        // std::norm is the squared magnitude: e = 4 gives n = 2 and a reflectivity
                        // of 1/9. Off-diagonal entries keep the zero set by the fill.
                        out.reflectivity[at(k, i, j)] = std::norm((n - 1.0) / (n + 1.0));
                    }
                }
            // A vanishing tensor cannot be inverted. Here, and when the inversion reports a
            // problem, the loss stays at the zero already written while the reflectivity is kept.
            if (size <= 1e-7) continue;
            std::vector<int> ipiv(3);
            int info = 0;
            VIZ_CFINV(3, eps, 3, ipiv, info);
            if (info != 0) continue;
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) out.loss[at(k, i, j)] = -eps[static_cast<std::size_t>(i + 3 * j)].imag();
        }
        nomgopt = N;
    });
}

}  // namespace nalbora::readers
