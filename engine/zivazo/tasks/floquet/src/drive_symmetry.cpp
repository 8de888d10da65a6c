/*
 * Tells whether a drive field is present and which point operations leave it unchanged. Each pair
 * of field vectors is joined through its phase into one complex amplitude. That amplitude is
 * rotated by an operation, and its overlap with the unrotated one shows whether the two differ by
 * a phase alone.
 */
#include "floquet/drive_symmetry.h"

#include "structure/floquet_settings.h"

#include <array>
#include <cmath>
#include <complex>

namespace floquet {

namespace {

using cplx = std::complex<double>;
using CVec = std::array<cplx, 3>;

CVec amplitude(const zivazo::Vec3& v1, const zivazo::Vec3& v2, double phase) {
    const cplx e = std::polar(1.0, phase);
    return {v1[0] + v2[0] * e, v1[1] + v2[1] * e, v1[2] + v2[2] * e};
}

// R applied to a complex vector: to its real and imaginary parts.
CVec rotated(const kmesh::GroupOps& ops, int op, const CVec& v, double factor) {
    const kmesh::Vec3 re = ops.image(op, {v[0].real(), v[1].real(), v[2].real()});
    const kmesh::Vec3 im = ops.image(op, {v[0].imag(), v[1].imag(), v[2].imag()});
    return {factor * cplx(re[0], im[0]), factor * cplx(re[1], im[1]), factor * cplx(re[2], im[2])};
}

// The sign matters to drive_operations: under an improper operation the amplitude b gains an extra
// factor -1, as an axial vector does, while a does not.
double determinant(const kmesh::GroupOps& ops, int op) {
    const kmesh::Vec3 x = ops.image(op, {1, 0, 0}), y = ops.image(op, {0, 1, 0}), z = ops.image(op, {0, 0, 1});
    return x[0] * (y[1] * z[2] - y[2] * z[1]) - x[1] * (y[0] * z[2] - y[2] * z[0]) + x[2] * (y[0] * z[1] - y[1] * z[0]);
}

}  // namespace

bool is_driven(const zivazo::FloquetSettings& flo) {
    for (const auto* v : {&flo.vp1, &flo.vp2, &flo.mf1, &flo.mf2})
        for (double x : *v)
            if (x != 0.0) return true;
    return false;
}

std::vector<int> drive_operations(const kmesh::GroupOps& ops, const zivazo::FloquetSettings& flo) {
    const CVec a = amplitude(flo.vp1, flo.vp2, flo.phivec), b = amplitude(flo.mf1, flo.mf2, flo.phimag);
    double norm = 0.0;
    for (int i = 0; i < 3; ++i) norm += std::norm(a[static_cast<std::size_t>(i)]) + std::norm(b[static_cast<std::size_t>(i)]);
    std::vector<int> keep;
    for (int op = 1; op <= ops.count(); ++op) {
        // The six-vector (a, b) and its image are of one length: they differ
        // by a common phase exactly when their overlap has that length.
        const CVec ra = rotated(ops, op, a, 1.0), rb = rotated(ops, op, b, determinant(ops, op) < 0.0 ? -1.0 : 1.0);
        cplx overlap = 0.0;
        for (std::size_t i = 0; i < 3; ++i) overlap += std::conj(a[i]) * ra[i] + std::conj(b[i]) * rb[i];
        // With a = (1, i, 0) and b = 0, a quarter turn about z gives (-i, 1, 0) and the overlap
        // -2i, whose length 2 equals norm, so the turn is kept. A linear a = (1, 0, 0) gives 0
        // against 1 and loses it. Without a drive the test reads 0 >= 0 and keeps every operation.
        if (std::abs(overlap) >= norm * (1.0 - 1e-10)) keep.push_back(op);
    }
    return keep;
}

}  // namespace floquet
