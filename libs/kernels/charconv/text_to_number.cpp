// CHAR_TO_REL, CHAR_TO_CMP, CHAR_TO_INT: the first value of a text, read by
// list-directed rules.
#include <complex>

#include "kernels/charconv.h"
#include "kernels/list_directed.h"

namespace kernels {

namespace {

// A null first item ("," or "/") is no read error: the value stays as the
// caller preset it.  A text without any item is treated as unreadable.
bool accepted(ListStatus status) {
    return status == ListStatus::ok || status == ListStatus::null_value || status == ListStatus::slash;
}

}  // namespace

void CHAR_TO_REL(std::string_view TEXT, double& X, int& FLAG) {
    ListDirectedReader reader(TEXT);
    FLAG = 1;
    if (!accepted(reader.next_double(X))) {
        FLAG = 0;
        X = 0.0;
    }
}

void CHAR_TO_CMP(std::string_view TEXT, double& RE, double& IM, int& FLAG) {
    ListDirectedReader reader(TEXT);
    std::complex<double> z(RE, IM);
    FLAG = 1;
    if (!accepted(reader.next_complex(z))) {
        FLAG = 0;
        RE = 0.0;
        IM = 0.0;
        return;
    }
    RE = z.real();
    IM = z.imag();
}

void CHAR_TO_INT(std::string_view TEXT, int& I, int& FLAG) {
    ListDirectedReader reader(TEXT);
    FLAG = 1;
    if (!accepted(reader.next_int(I))) {
        FLAG = 0;
        I = 0;
    }
}

}  // namespace kernels
