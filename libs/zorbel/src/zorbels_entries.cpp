// One entry per special function: check the argument count, call the kernel,
// and report a refusal as text.
#include <string>

#include "kernels/specfun.h"
#include "zorbels_exports.h"

namespace {

int wrong_count(std::string* error, const char* what) {
    *error = std::string("Wrong # of arguments passed to ") + what;
    return 0;
}

int finish(int flag, int count, double value, double* result, std::string* error, const char* routine_error) {
    if (flag > 0) {
        *error = routine_error;
        return 0;
    }
    *result = value;
    return count;
}

}  // namespace

int HeadSphBes(const double* args, int count, double* result, std::string* error) {
    if (count != 2) return wrong_count(error, "Bessel");
    double value = 0.0;
    int flag = 1;
    kernels::LIB_SPHBES(args[0], args[1], value, flag);
    return finish(flag, count, value, result, error, "Bessel routine returns error.");
}

int HeadSphNeu(const double* args, int count, double* result, std::string* error) {
    if (count != 2) return wrong_count(error, "Neunman");
    double value = 0.0;
    int flag = 1;
    kernels::LIB_NEUMANS(args[0], args[1], value, flag);
    return finish(flag, count, value, result, error, "Bessel routine returns error.");
}

// The table calls this the spherical Hankel function: it evaluates the
// library's Hankel routine, k_l(x)/(2l-1)!! with k_0(x) = exp(-x)/x.
int HeadSphHan(const double* args, int count, double* result, std::string* error) {
    if (count != 2) return wrong_count(error, "Hankel");
    double value = 0.0;
    int flag = 1;
    kernels::LIB_HANKELS(args[0], args[1], value, flag);
    return finish(flag, count, value, result, error, "Hankel routine returns error.");
}

int HeadSphYlm(const double* args, int count, double* result, std::string* error) {
    if (count != 5) return wrong_count(error, "Spherical Harmonics");
    double value = 0.0;
    int flag = 1;
    kernels::LIB_SPHYLMVAL(args[0], args[1], args[2], args[3], args[4], value, flag);
    return finish(flag, count, value, result, error, "Spherical harmonics routine returns error.");
}

int HeadCubYlm(const double* args, int count, double* result, std::string* error) {
    if (count != 5) return wrong_count(error, "Cubic Harmonics");
    double value = 0.0;
    int flag = 1;
    kernels::LIB_CUBYLMVAL(args[0], args[1], args[2], args[3], args[4], value, flag);
    return finish(flag, count, value, result, error, "Cubic harmonics routine returns error.");
}

int HeadSphWig(const double* args, int count, double* result, std::string* error) {
    if (count != 8) return wrong_count(error, "Wigner routine");
    double value = 0.0;
    int flag = 1;
    kernels::LIB_SPHWIGVAL(args[0], args[1], args[2], args[3], args[4], args[5], args[6], args[7], value, flag);
    return finish(flag, count, value, result, error, "Wigner matrix routine returns error.");
}

int HeadCubWig(const double* args, int count, double* result, std::string* error) {
    if (count != 8) return wrong_count(error, "Wigner routine");
    double value = 0.0;
    int flag = 1;
    kernels::LIB_CUBWIGVAL(args[0], args[1], args[2], args[3], args[4], args[5], args[6], args[7], value, flag);
    return finish(flag, count, value, result, error, "Wigner matrix routine returns error.");
}
