/*
 * Tabulates the coefficients of the polynomials that TTR_FERMIMOM sums by Horner in y, and prints
 * them as the source text of a C++ function. Orders are built upwards for each n, since each order
 * l is a running sum over order l - 1. The lowest orders also have closed forms, which check the
 * recurrence and then replace its result. Printing starts once both tables are complete.
 */
#include "tetrahedra/fermi_moments.h"

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"
#include "kernels/list_directed.h"
#include "numtext/numtext.h"

#include <cmath>
#include <vector>

namespace tetrahedra {
namespace {

// Leading blanks are cut off so the number sits directly inside the quotes of the printed literal;
// a text of blanks alone gives an empty string.
std::string value_text(double x) {
    std::string text;
    int len = 0;
    zivazo::DBL_TO_CHAR(x, text, len);
    text.resize(static_cast<std::size_t>(len));
    return text.substr(std::min(text.find_first_not_of(' '), text.size()));
}

// Only reports the two values; the run goes on, and the caller stores the closed form.
void accuracy_lost(const std::string& head, double sum, double closed) {
    engine::write_line(head);
    engine::write_line(" " + kernels::list_directed_real(sum));
    engine::write_line(" " + kernels::list_directed_real(closed));
}

}  // namespace

void TTR_FERMICOF_GEN(std::ostream& unit1) {
    constexpr int nm = kFermiTableTerms, lm = kFermiTableOrders;
    std::vector<double> alpha(static_cast<std::size_t>(nm * (lm + 1) * nm), 0.0), coef(static_cast<std::size_t>((lm + 1) * nm), 0.0);
    // The first index runs fastest, the same layout as the printed accessors. Entries with i > n
    // are never written and stay zero.
    auto a = [&](int i, int l, int n) -> double& { return alpha[static_cast<std::size_t>((i - 1) + nm * l + nm * (lm + 1) * (n - 1))]; };
    auto c = [&](int l, int n) -> double& { return coef[static_cast<std::size_t>(l + (lm + 1) * (n - 1))]; };
    for (int n = 1; n <= nm; ++n)
        for (int l = 0; l <= lm; ++l) {
            for (int i = n; i >= 1; --i) {
                double value;
                if (l == 0) {
                    value = i == n ? 1.0 : 0.0;
                } else {
                    // This makes (1 - y) dP_l/dy = -P_(l-1) hold power by power. For n = 2, order
                    // 1 is 1, 1/2 and order 2 is 3/2, 1/4.
                    double sum = 0.0;
                    for (int j = i; j <= n; ++j) sum += a(j, l - 1, n);
                    value = sum / i;
                }
                if (l <= 2) {
                    double closed = l == 0 ? (i == n ? 1.0 : 0.0) : 1.0 / i;
                    if (l == 2) {
                        double h = 0.0;
                        for (int j = n; j >= i; --j) h += 1.0 / j;
                        closed = h / i;
                    }
                    if (std::fabs(value - closed) > 1e-14)
                        accuracy_lost("Accuracy is lost,i,n,l=" + kernels::list_directed_int(i) +
                                          kernels::list_directed_int(n) + kernels::list_directed_int(l),
                                      value, closed);
                    // Order 3 is summed from these entries, so the closed form keeps the
                    // recurrence's rounding out of the higher orders.
                    value = closed;
                }
                a(i, l, n) = value;
            }
            double sum = 0.0;
            // For l >= 1 the entries shrink as i grows, so the smallest are added first.
            for (int i = n; i >= 1; --i) sum += a(i, l, n);
            // The constant term makes the polynomial vanish at y = 1. For n = 2, l = 1 it is -(1 +
            // 1/2) = -1.5.
            double value = -sum;
            if (l <= 1) {
                double closed = -1.0;
                if (l == 1) {
                    closed = 0.0;
                    for (int j = n; j >= 1; --j) closed -= 1.0 / j;
                }
                if (std::fabs(value - closed) > 1e-12)
                    accuracy_lost("Accuracy is lost,n,l=" + kernels::list_directed_int(n) + kernels::list_directed_int(l),
                                  value, closed);
                value = closed;
            }
            c(l, n) = value;
        }

    // The sizes are literal text here: 12500 = 50 * 5 * 50 and 250 = 5 * 50 must follow any change
    // of nm or lm.
    unit1 << "void TTR_FERMICOF(std::span<double, 12500> ALPHA, std::span<double, 250> COEF) {\n"
          << "    constexpr int NM = 50, LM = 4;\n"
          << "    auto A = [&](int i, int l, int n) -> double& { return ALPHA[(i - 1) + NM * l + NM * (LM + 1) * (n - 1)]; };\n"
          << "    auto C = [&](int l, int n) -> double& { return COEF[l + (LM + 1) * (n - 1)]; };\n"
          << "    for (double& x : ALPHA) x = 0.0;\n"
          << "    for (double& x : COEF) x = 0.0;\n";
    for (int n = 1; n <= nm; ++n)
        for (int l = 0; l <= lm; ++l) {
            const std::string head = "l=" + kernels::format_I(l, 2) + " n=" + kernels::format_I(n, 2);
            unit1 << "    // " << head << " ; Alpha :\n";
            for (int i = 1; i <= n; ++i)
                unit1 << "    A(" << i << ", " << l << ", " << n << ") = D(\"" << value_text(a(i, l, n)) << "\");\n";
            unit1 << "    // " << head << " ; Coef  :\n";
            unit1 << "    C(" << l << ", " << n << ") = D(\"" << value_text(c(l, n)) << "\");\n";
        }
    unit1 << "}\n";
    unit1.flush();
}

}  // namespace tetrahedra
