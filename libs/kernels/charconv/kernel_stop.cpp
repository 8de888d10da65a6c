#include <iostream>

#include "kernels/charconv.h"

namespace kernels {

namespace {
std::ostream* g_kernel_output = nullptr;  // standard output unless a caller redirects it
}

KernelStop::KernelStop(const std::string& message) : std::runtime_error(message), message_(message) {}

void set_kernel_output(std::ostream& out) { g_kernel_output = &out; }

std::ostream& kernel_output() { return g_kernel_output ? *g_kernel_output : std::cout; }

}  // namespace kernels
