#pragma once
// HUBFILE texts of the rational scheme for the response runs' tests: one
// correlated d shell whose self-energy is static (SRAT's constant term, its
// one pole uncoupled) with a double counting, written as the HUBFILE
// sections hold them.

#include <sstream>
#include <string>
#include <utility>

namespace zivazo_testing {

// A 5 x 5 diagonal block of the d shell (real part, then imaginary part),
// for the up spin alone (`spins` 1) or for both (2).
inline std::string diagonal_d_blocks(double x, int spins) {
    std::ostringstream rows, zeros;
    for (int i = 0; i < 5; ++i) {
        for (int j = 0; j < 5; ++j) {
            rows << ' ' << (i == j ? x : 0.0);
            zeros << " 0.0";
        }
        rows << '\n';
        zeros << '\n';
    }
    std::string text = "! REAL,Up-Up\n" + rows.str() + "! IMAG,Up-Up\n" + zeros.str();
    if (spins == 2) text += "! REAL,Dn-Dn\n" + rows.str() + "! IMAG,Dn-Dn\n" + zeros.str();
    return text;
}

// A rat-dmft HUBFILE for the shell `state` (e.g. "Cu@1::3d") ending in
// `sections`.
inline std::string rational_hub(const std::string& state, const std::string& sections) {
    return "<FILE=HUBFILE,INPUT=MODERN>\n<section=ctrl>\n scheme = rat-dmft\n ncrl = 1\n<section=mesh>\n grid = real\n"
           " nomg = 40\n<section=corr>\n cstate = " +
           state + "\n solver = sunirat\n npol = 1\n npld = 0\n f0 = 0.0\n" + sections;
}

// A static self-energy `sigma` (SRAT's constant term; the pole's couplings
// zero) and the double counting `vdc` of the shell `state`.
inline std::string static_sections(const std::string& state, double sigma, double vdc, int spins) {
    std::string s = "<SECTION=SRAT>\n cState=" + state + " ; nPoles = 1\n!!! Sigma(infinity)\n cState=" + state + "\n" +
                    diagonal_d_blocks(sigma, spins);
    const std::pair<const char*, double> parts[] = {
        {"V coefficients", 0.0}, {"W coefficients", 0.0}, {"P poles positions", 1.0}, {"O overlap matrix", 1.0}};
    for (const auto& [name, x] : parts)
        s += std::string("!!! ") + name + "\n cState=" + state + " ; iPol = 1\n" + diagonal_d_blocks(x, spins);
    return s + "<section=vdbc>\ncState=" + state + "\n" + diagonal_d_blocks(vdc, spins);
}

}  // namespace zivazo_testing
