// The calculator's time against the length of an expression: sums of n
// terms, n bracketed terms and n nested groups.  Linear growth shows as a
// constant time per term in the last column.
#include "kernels/calculator.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace {

double seconds_for(const std::string& text) {
    double result = 0.0;
    const auto start = std::chrono::steady_clock::now();
    const kernels::CalcStatus status = kernels::CALC_COMPILE(text, result);
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    if (!status.ok()) std::printf("  (failed: %s)\n", status.message.c_str());
    return spent.count();
}

}  // namespace

int main() {
    std::printf("%-16s %8s %12s %14s\n", "form", "terms", "seconds", "us per term");
    for (int n : {1000, 4000, 16000, 64000}) {
        std::string sum = "0";
        std::string bracketed = "0";
        for (int k = 0; k < n; ++k) {
            sum += "+1";
            bracketed += "+(2*3-5)";
        }
        const int depth = static_cast<int>(kernels::CALC_MAX_NESTING);
        std::string nested;
        for (int k = 0; k < n / depth; ++k)
            nested += (k ? "+" : "") + std::string(static_cast<std::size_t>(depth), '(') + "1" +
                      std::string(static_cast<std::size_t>(depth), ')');
        const struct {
            const char* form;
            const std::string& text;
        } rows[] = {{"sum", sum}, {"bracketed", bracketed}, {"nested groups", nested}};
        for (const auto& row : rows) {
            const double t = seconds_for(row.text);
            std::printf("%-16s %8d %12.4f %14.3f\n", row.form, n, t, 1e6 * t / n);
        }
    }
    return 0;
}
