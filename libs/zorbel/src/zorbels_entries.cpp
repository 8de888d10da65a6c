// One entry per special function: check the argument count, call the kernel,
// and report a refusal as text.
#include <string>

#include "kernels/specfun.h"
#include "zorbels_exports.h"

namespace {

// Steps of every entry: check the count, call the kernel on the argument
// values in order, and turn its refusal into the entry's message.
template <class Kernel>
int evaluate(const double* args, int count, double* result, std::string* error, int expected,
             const char* what, const char* routine_error, Kernel kernel) {
    if (count != expected) {
        *error = std::string("Wrong # of arguments passed to ") + what;
        return 0;
    }
    double value = 0.0;
    int flag = 1;
    kernel(args, value, flag);
    if (flag > 0) {
        *error = routine_error;
        return 0;
    }
    *result = value;
    return count;
}

}  // namespace

int HeadSphBes(const double* args, int count, double* result, std::string* error) {
    return evaluate(args, count, result, error, 2, "Bessel", "Bessel routine returns error.",
                    [](const double* a, double& v, int& f) { kernels::LIB_SPHBES(a[0], a[1], v, f); });
}

int HeadSphNeu(const double* args, int count, double* result, std::string* error) {
    return evaluate(args, count, result, error, 2, "Neunman", "Bessel routine returns error.",
                    [](const double* a, double& v, int& f) { kernels::LIB_NEUMANS(a[0], a[1], v, f); });
}

// The table calls this the spherical Hankel function: it evaluates the
// library's Hankel routine, k_l(x)/(2l-1)!! with k_0(x) = exp(-x)/x.
int HeadSphHan(const double* args, int count, double* result, std::string* error) {
    return evaluate(args, count, result, error, 2, "Hankel", "Hankel routine returns error.",
                    [](const double* a, double& v, int& f) { kernels::LIB_HANKELS(a[0], a[1], v, f); });
}

int HeadSphYlm(const double* args, int count, double* result, std::string* error) {
    return evaluate(args, count, result, error, 5, "Spherical Harmonics",
                    "Spherical harmonics routine returns error.",
                    [](const double* a, double& v, int& f) {
                        kernels::LIB_SPHYLMVAL(a[0], a[1], a[2], a[3], a[4], v, f);
                    });
}

int HeadCubYlm(const double* args, int count, double* result, std::string* error) {
    return evaluate(args, count, result, error, 5, "Cubic Harmonics", "Cubic harmonics routine returns error.",
                    [](const double* a, double& v, int& f) {
                        kernels::LIB_CUBYLMVAL(a[0], a[1], a[2], a[3], a[4], v, f);
                    });
}

int HeadSphWig(const double* args, int count, double* result, std::string* error) {
    return evaluate(args, count, result, error, 8, "Wigner routine", "Wigner matrix routine returns error.",
                    [](const double* a, double& v, int& f) {
                        kernels::LIB_SPHWIGVAL(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], v, f);
                    });
}

int HeadCubWig(const double* args, int count, double* result, std::string* error) {
    return evaluate(args, count, result, error, 8, "Wigner routine", "Wigner matrix routine returns error.",
                    [](const double* a, double& v, int& f) {
                        kernels::LIB_CUBWIGVAL(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], v, f);
                    });
}
