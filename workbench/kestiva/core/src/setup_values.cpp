/*
 * Works out setup values from text fields and writes them back as text: a cutoff, a reciprocal and
 * a pair of interaction parameters. The first two leave their output untouched when an input does
 * not convert.
 */
#include "kestiva/setup_values.h"

#include <numbers>

#include "lorvex/conversions.h"

namespace kestiva {

namespace {

// Blanks are removed from a copy, so the caller's text stays as typed, and a blank-only field
// counts as unreadable.
bool real(const std::string& text, double& value) {
    std::string t = text;
    std::erase(t, ' ');
    return !t.empty() && lorvex::CString_to_DblVal(t, value) != 0;
}

}  // namespace

void matsubara_cutoff(const std::string& temperature, const std::string& matsubara_n, std::string& cutoff) {
    double t = 0;
    int n = 0;
    std::string n_text = matsubara_n;
    std::erase(n_text, ' ');
    if (!real(temperature, t) || lorvex::CString_to_IntVal(n_text, n) == 0) return;
    // For n = 1 and t = 0.01 this is 3 x pi x 0.01, about 0.0942.
    lorvex::DblVal_to_CString(cutoff, (2.0 * n + 1.0) * std::numbers::pi * t);
}

void reciprocal_value(const std::string& text, std::string& reciprocal) {
    double x = 0;
    if (!real(text, x) || x == 0.0) return;
    lorvex::DblVal_to_CString(reciprocal, 1.0 / x);
}

bool slater_interaction(int shell, const std::string& f0, const std::string& f2, const std::string& f4,
                        const std::string& f6, std::string& upar, std::string& jpar) {
    if (shell == 0) {
        upar = f0;
        jpar = "0.0";
        return true;
    }
    if (shell < 1 || shell > 3) return false;
    double v0 = 0, v2 = 0, v4 = 0, v6 = 0;
    if (real(f0, v0)) upar = f0;
    double j = 0;
    // With shell 2, f2 = 8.6 and f4 = 5.4 give j = 14 / 14 = 1.
    if (shell == 1 && real(f2, v2)) j = v2 / 5.0;
    else if (shell == 2 && real(f2, v2) && real(f4, v4)) j = (v2 + v4) / 14.0;
    else if (shell == 3 && real(f2, v2) && real(f4, v4) && real(f6, v6)) j = (286.0 * v2 + 195.0 * v4 + 250.0 * v6) / 6435.0;
    else return false;
    lorvex::DblVal_to_CString(jpar, j);
    return true;
}

}  // namespace kestiva
