// CHAR_TO_REL, CHAR_TO_CMP, CHAR_TO_INT: the first value of a text, read by
// list-directed rules.  The reading itself is read_first_* of the
// list-directed reader; these add the flag and the zero value on failure.
#include <complex>

#include "kernels/charconv.h"
#include "kernels/list_directed.h"

namespace kernels {

void CHAR_TO_REL(std::string_view TEXT, double& X, int& FLAG) {
    FLAG = 1;
    if (!read_first_double(TEXT, X)) {
        FLAG = 0;
        X = 0.0;
    }
}

void CHAR_TO_CMP(std::string_view TEXT, double& RE, double& IM, int& FLAG) {
    std::complex<double> z(RE, IM);
    FLAG = 1;
    if (!read_first_complex(TEXT, z)) {
        FLAG = 0;
        z = {0.0, 0.0};
    }
    RE = z.real();
    IM = z.imag();
}

void CHAR_TO_INT(std::string_view TEXT, int& I, int& FLAG) {
    FLAG = 1;
    if (!read_first_int(TEXT, I)) {
        FLAG = 0;
        I = 0;
    }
}

}  // namespace kernels
