#include "numkernels/space_group.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "engine/k_point_threads.h"
#include "engine/run_stop.h"
#include "harmonics/rotation_blocks.h"
#include "kernels/specfun.h"
#include "numlib/dense_solvers.h"

namespace numkernels {

namespace {

using V3 = std::array<double, 3>;
constexpr cplx I(0.0, 1.0);
// Rows of the product table searched by one task.
constexpr std::size_t kRowChunk = 16;

V3 column(std::span<const double, 9> a, int k) { return {a[3 * k], a[3 * k + 1], a[3 * k + 2]}; }
V3 sub(const V3& u, const V3& v) { return {u[0] - v[0], u[1] - v[1], u[2] - v[2]}; }
V3 add(const V3& u, const V3& v) { return {u[0] + v[0], u[1] + v[1], u[2] + v[2]}; }
V3 cross(const V3& u, const V3& v) {
    return {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
}
double dot(const V3& u, const V3& v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; }

// Rotation of a vector with table entry h: mode 1 is the element's M, mode 2
// its inverse.
V3 rotate(const harmonics::RotationData& rot, int h, const V3& v, int mode) {
    V3 out{};
    kernels::LIB_ROTVEC(v[0], v[1], v[2], out[0], out[1], out[2], rot.u(h).subspan(1, 9), mode);
    return out;
}

// Reciprocal vectors b_j = (a_{j+1} x a_{j+2}) / det A and the reduced
// fractional coordinate |f - nint(f - 0.4999999)| of a position.
struct Reducer {
    std::array<V3, 3> b{};
    explicit Reducer(std::span<const double, 9> a) {
        std::array<double, 9> copy{};
        std::copy(a.begin(), a.end(), copy.begin());
        double det = 0.0;
        numlib::LIB_DET(copy, 3, 3, det);
        for (int j = 0; j < 3; ++j) {
            const V3 c = cross(column(a, (j + 1) % 3), column(a, (j + 2) % 3));
            b[j] = {c[0] / det, c[1] / det, c[2] / det};
        }
    }
    static double residual(double f) { return f - std::round(f - 0.4999999); }
    V3 signed_residuals(const V3& x) const {
        return {residual(dot(b[0], x)), residual(dot(b[1], x)), residual(dot(b[2], x))};
    }
    V3 reduced(const V3& x) const {
        const V3 r = signed_residuals(x);
        return {std::abs(r[0]), std::abs(r[1]), std::abs(r[2])};
    }
};

// Translations binned by their fractional coordinates modulo the cell, on a
// grid of kSteps steps per lattice vector.  Two translations that the
// element test takes as equal (each reduced coordinate of their difference
// within tol) lie in the same bin in every coordinate unless one of them is
// within about tol of a bin's edge; keys_near gives, beside the bin of a
// translation, the neighbouring bin of each coordinate that lies that close
// to an edge, so no match is lost.  Unusable (every member tested) when tol
// is not small against a step.
class TranslationBins {
public:
    TranslationBins(const Reducer& red, double tol) : red_(red), margin_(4.0 * tol * kSteps + 1e-6) {}
    bool usable() const { return margin_ < 0.25; }
    std::uint64_t key(const V3& t) const {
        std::uint64_t k = 0;
        for (int c = 2; c >= 0; --c) k = k * kSteps + static_cast<std::uint64_t>(bin(steps(t, c)));
        return k;
    }
    void keys_near(const V3& t, std::vector<std::uint64_t>& keys) const {
        keys.assign(1, 0);
        for (int c = 2; c >= 0; --c) {
            const double u = steps(t, c);
            const long near = bin(u);
            const double from_edge = u - std::floor(u) - 0.5;  // 0 on an edge between two bins
            const std::size_t n = keys.size();
            for (std::size_t i = 0; i < n; ++i) keys[i] = keys[i] * kSteps + static_cast<std::uint64_t>(near);
            if (std::abs(from_edge) < margin_) {
                // The other bin beside that edge.
                const long other = (near + (from_edge < 0.0 ? 1 : kSteps - 1)) % kSteps;
                for (std::size_t i = 0; i < n; ++i)
                    keys.push_back(keys[i] - static_cast<std::uint64_t>(near) + static_cast<std::uint64_t>(other));
            }
        }
    }

private:
    static constexpr long kSteps = 1024;
    // The fractional coordinate c of t modulo 1, in steps of the grid.
    double steps(const V3& t, int c) const {
        const double f = dot(red_.b[static_cast<std::size_t>(c)], t);
        return (f - std::floor(f)) * static_cast<double>(kSteps);
    }
    static long bin(double u) { return static_cast<long>(std::floor(u + 0.5)) % kSteps; }
    const Reducer& red_;
    double margin_;
};

[[noreturn]] void group_failure(const char* what) {
    engine::stop_in("GROUPS", {"Failed to generate the crystal group.", what});
}

// The three lattice vectors, rotated back, must be lattice vectors again.
bool lattice_compatible(const harmonics::RotationData& rot, int h, std::span<const double, 9> a,
                        const Reducer& red, double tol) {
    const double origin[3] = {0.0, 0.0, 0.0};
    const int one[1] = {1};
    for (int k = 0; k < 3; ++k) {
        const V3 r = red.reduced(rotate(rot, h, column(a, k), 2));
        int found = 0;
        GRP_FINDPOS(r[0], r[1], r[2], origin, found, 1, one, 1, tol);
        if (found == 0) return false;
    }
    return true;
}

using Mat2 = std::array<cplx, 4>;  // by columns
Mat2 mul(const Mat2& x, const Mat2& y) {
    return {x[0] * y[0] + x[2] * y[1], x[1] * y[0] + x[3] * y[1], x[0] * y[2] + x[2] * y[3],
            x[1] * y[2] + x[3] * y[3]};
}
Mat2 adjoint(const Mat2& x) { return {std::conj(x[0]), std::conj(x[2]), std::conj(x[1]), std::conj(x[3])}; }

enum class AxisTest { passes, rejects };

// Whether the spin rotation d keeps the spin operator along n, and the
// diagonal of d in the frame whose z axis is n.
AxisTest spin_axis_test(const Mat2& d, const double* n, cplx& m11, cplx& m22) {
    m11 = 1.0;
    m22 = 1.0;
    const std::array<double, 3> v = {n[0], n[1], n[2]};
    if (std::sqrt(dot(v, v)) <= 1e-10) return AxisTest::passes;
    double theta = 0.0, phi = 0.0;
    harmonics::LIB_POLANG(v, theta, phi);
    const cplx ep = std::exp(I * phi), em = std::exp(-I * phi);
    const Mat2 nn = {std::cos(theta), std::sin(theta) * ep, std::sin(theta) * em, -std::cos(theta)};
    const Mat2 rotated = mul(adjoint(d), mul(nn, d));
    bool keeps = true;
    for (int k = 0; k < 4; ++k)
        if (std::abs(rotated[k] - nn[k]) > 1e-4) keeps = false;
    const double c = std::cos(0.5 * theta), s = std::sin(0.5 * theta);
    const Mat2 frame = {c, s * ep, -s * em, c};
    const Mat2 m = mul(adjoint(frame), mul(d, frame));
    m11 = m[0];
    m22 = m[3];
    if (!keeps) return AxisTest::rejects;
    if (std::abs(m[2]) > 1e-5 || std::abs(m[1]) > 1e-5) engine::TERMINATE("<GROUPS> :: Error in SO element selection");
    return AxisTest::passes;
}

}  // namespace

void GRP_FINDPOS(double x, double y, double z, std::span<const double> pos, int& iout, int n,
                 std::span<const int> ival, int kref, double tol) {
    iout = 0;
    const double p[3] = {x, y, z};
    for (int i = 1; i <= n; ++i) {
        bool match = true;
        for (int k = 0; k < 3 && match; ++k) {
            const double d = std::abs(p[k] - pos[static_cast<std::size_t>(3 * (i - 1) + k)]);
            match = d <= tol || std::abs(d - 1.0) <= tol;
        }
        if (!match) continue;
        if (ival[static_cast<std::size_t>(i - 1)] == ival[static_cast<std::size_t>(kref - 1)]) iout = i;
        return;
    }
}

void GROUPS(harmonics::RotationData& rot, SpaceGroup& group, std::span<const double, 9> a, std::span<double> tau,
            std::span<const int> is, int natom, int nsort, int norbs, std::span<const double> axmag,
            std::span<const double> axext, double tol) {
    const auto n = static_cast<std::size_t>(natom);
    const Reducer red(a);
    auto position = [&](std::size_t k) { return V3{tau[3 * k], tau[3 * k + 1], tau[3 * k + 2]}; };

    // Atom 1 at the origin.
    const V3 o = position(0);
    for (std::size_t k = 0; k < n; ++k)
        for (int c = 0; c < 3; ++c) tau[3 * k + c] -= o[c];

    std::vector<double> reduced_input(3 * n), reduced_shifted(3 * n);
    std::vector<V3> candidates;
    for (std::size_t i = 0; i < n; ++i) {
        const V3 in = red.reduced(add(position(i), o));
        const V3 sh = red.reduced(position(i));
        for (int c = 0; c < 3; ++c) {
            reduced_input[3 * i + c] = in[c];
            reduced_shifted[3 * i + c] = sh[c];
        }
        const V3 r = red.signed_residuals(position(i));
        if (r[0] <= 1e-5 && r[1] <= 1e-5 && r[2] <= 1e-5) {
            // An atom on a lattice point of atom 1: the translations that can
            // take atom 1 to an atom of its class.
            candidates.clear();
            for (std::size_t j = 0; j < n; ++j)
                if (is[j] == is[i]) candidates.push_back(position(j));
        }
    }

    const int nrot_entry = rot.NROT;
    // What each rotation of the table gives: whether it serves (the lattice
    // and, with spinor orbitals, every sort's axes), its spin phases, and the
    // candidates that take every atom to an atom of its sort, with the images
    // and shifts.  A rotation's search is its own, so the rotations go to the
    // threads; the elements are then stored in the order of the table and of
    // the candidates, as one pass over them would store them.
    struct Element {
        std::size_t candidate;
        std::vector<int> image;
        std::vector<V3> shift;
    };
    struct RotationSearch {
        bool serves = false;
        cplx p1 = 1.0, p2 = 1.0;
        std::vector<cplx> sphase1, sphase2;
        std::vector<Element> elements;
    };
    std::vector<RotationSearch> searched(static_cast<std::size_t>(std::max(nrot_entry, 0)));
    const double work = 3.0 * static_cast<double>(candidates.size()) * static_cast<double>(n) * static_cast<double>(n) *
                        static_cast<double>(std::max(nrot_entry, 1));
    engine::parallel_tasks(nrot_entry, engine::threads_for_work(work, nrot_entry), [&](int index, int) {
        const int h = index + 1;
        RotationSearch& out = searched[static_cast<std::size_t>(index)];
        if (!lattice_compatible(rot, h, a, red, tol)) return;
        out.sphase1.resize(2 * static_cast<std::size_t>(nsort));
        out.sphase2.resize(2 * static_cast<std::size_t>(nsort));
        if (norbs == 2) {
            const auto us = rot.uspin(h);
            const Mat2 d = {us[0], us[1], us[2], us[3]};
            bool rejected = false;
            for (int s = 0; s < nsort && !rejected; ++s) {
                const double* mag = &axmag[3 * static_cast<std::size_t>(s)];
                const double* ext = &axext[3 * static_cast<std::size_t>(s)];
                cplx m11, m22;
                rejected = spin_axis_test(d, mag, m11, m22) == AxisTest::rejects;
                out.sphase1[2 * s] = m11;
                out.sphase1[2 * s + 1] = m22;
                // The phases of the element: those of the last sort with a
                // magnetisation axis.
                if (std::sqrt(mag[0] * mag[0] + mag[1] * mag[1] + mag[2] * mag[2]) > 1e-10) {
                    out.p1 = m11;
                    out.p2 = m22;
                }
                if (rejected) break;
                rejected = spin_axis_test(d, ext, m11, m22) == AxisTest::rejects;
                out.sphase2[2 * s] = m11;
                out.sphase2[2 * s + 1] = m22;
            }
            if (rejected) return;
        }
        out.serves = true;
        // Every atom turned once; each candidate only shifts them.
        std::vector<V3> turned(n);
        for (std::size_t k = 0; k < n; ++k) turned[k] = rotate(rot, h, position(k), 1);
        std::vector<int> image(n);
        std::vector<V3> shift(n);
        for (std::size_t ci = 0; ci < candidates.size(); ++ci) {
            const V3 fc = rotate(rot, h, candidates[ci], 1);
            bool all = true;
            for (std::size_t k = 0; k < n && all; ++k) {
                const V3 d = sub(turned[k], fc);
                const V3 r = red.reduced(d);
                int found = 0;
                GRP_FINDPOS(r[0], r[1], r[2], reduced_shifted, found, natom, is, static_cast<int>(k) + 1, tol);
                if (found == 0) {
                    all = false;
                    break;
                }
                image[k] = found;
                shift[k] = sub(d, position(static_cast<std::size_t>(found - 1)));
            }
            if (all) out.elements.push_back({ci, image, shift});
        }
    });

    std::size_t count = 0;
    for (const RotationSearch& r : searched) count += r.elements.size();
    const std::size_t ng = count;
    group.NGRP = static_cast<int>(ng);
    group.natom = natom;
    group.tol = tol;
    std::copy(a.begin(), a.end(), group.lattice.begin());
    group.IRGRP.assign(ng, 0);
    group.TAUGRP.assign(3 * ng, 0.0);
    group.IPATOM.assign(n * ng, 0);
    group.RDC.assign(3 * n * ng, 0.0);
    group.SPHASE.assign(2 * ng, cplx(1.0, 0.0));
    group.USPINGRP.assign(4 * ng, cplx(0.0, 0.0));
    group.MULTAB.clear();
    std::size_t g = 0;
    for (int h = 1; h <= nrot_entry; ++h) {
        const RotationSearch& r = searched[static_cast<std::size_t>(h - 1)];
        if (!r.serves) continue;
        const V3 g_o = rotate(rot, h, o, 2);
        for (const Element& e : r.elements) {
            for (std::size_t k = 0; k < n; ++k) {
                group.IPATOM[k + n * g] = e.image[k];
                for (int c = 0; c < 3; ++c) group.RDC[3 * (k + n * g) + c] = e.shift[k][c];
            }
            group.IRGRP[g] = h;
            const V3 t = add(sub(candidates[e.candidate], g_o), o);
            for (int c = 0; c < 3; ++c) group.TAUGRP[3 * g + c] = t[c];
            if (norbs == 2) {
                group.SPHASE[2 * g] = r.p1;
                group.SPHASE[2 * g + 1] = r.p2;
                for (int s = 0; s < nsort; ++s) {
                    for (int which = 1; which <= 2; ++which) {
                        const auto& ph = which == 1 ? r.sphase1 : r.sphase2;
                        if (std::abs(ph[2 * s] - r.p1) > 1e-10 || std::abs(ph[2 * s + 1] - r.p2) > 1e-10) {
                            engine::write_line(" <GROUPS>:");
                            engine::write_line("Failed to generate the crystal group.");
                            engine::write_line(which == 1 ? "Wrong SPHASE1 array detected during testing."
                                                          : "Wrong SPHASE2 array detected during testing.");
                        }
                    }
                }
                const auto us = rot.uspin(h);
                for (int c = 0; c < 4; ++c) group.USPINGRP[4 * g + c] = us[c];
            } else {
                group.SPHASE[2 * g] = 1.0;
                group.SPHASE[2 * g + 1] = 1.0;
                group.USPINGRP[4 * g] = 1.0;
                group.USPINGRP[4 * g + 1] = 0.0;
                group.USPINGRP[4 * g + 2] = 0.0;
                group.USPINGRP[4 * g + 3] = 1.0;
            }
            ++g;
        }
    }
    rot.NROT = static_cast<int>(ng);
    for (int g = 1; g <= group.NGRP; ++g)
        if (!lattice_compatible(rot, group.irgrp(g), a, red, tol)) {
            for (std::size_t k = 0; k < n; ++k)
                for (int c = 0; c < 3; ++c) tau[3 * k + c] += o[c];
            group_failure("IPATOM=0 detected during testing.");
        }

    for (std::size_t k = 0; k < n; ++k)
        for (int c = 0; c < 3; ++c) tau[3 * k + c] += o[c];

    // Every stored element once more against the input positions.
    for (int g = 1; g <= group.NGRP; ++g) {
        const int h = group.irgrp(g);
        const V3 mt = rotate(rot, h, group.taugrp(g), 1);
        for (int f = 1; f <= natom; ++f) {
            const V3 y = sub(rotate(rot, h, position(static_cast<std::size_t>(f - 1)), 1), mt);
            const V3 r = red.reduced(y);
            int found = 0;
            GRP_FINDPOS(r[0], r[1], r[2], reduced_input, found, natom, is, f, tol);
            if (found == 0) group_failure("IPATOM=0 detected during testing.");
            if (is[static_cast<std::size_t>(found - 1)] != is[static_cast<std::size_t>(f - 1)])
                group_failure("Wrong IS array detected during testing.");
            const V3 back = sub(add(position(static_cast<std::size_t>(found - 1)), group.rdc(f, g)), y);
            for (double v : back)
                if (std::abs(v) > tol) group_failure("Wrong RDC array detected during testing.");
        }
    }
}

void MAKEGRP_AUX(const harmonics::RotationData& rot, SpaceGroup& group) {
    const int ng = group.NGRP;
    group.MULTAB.assign(static_cast<std::size_t>(ng) * static_cast<std::size_t>(ng), 0);
    const std::span<const double, 9> a(group.lattice);
    const Reducer red(a);
    const V3 probe = {0.1, 0.2, 0.3};
    std::vector<V3> v(static_cast<std::size_t>(ng));
    for (int i = 1; i <= ng; ++i) v[i - 1] = rotate(rot, group.irgrp(i), probe, 2);
    // The elements by rotation: a supercell's group repeats each rotation
    // with every translation of the cell, so a product is looked for among
    // the elements of the rotations that match it only (elements of one
    // rotation share their probe image to the bit).  The last matching
    // element wins, as in a scan of all of them.
    std::vector<std::vector<int>> by_rotation;
    for (int k = 1; k <= ng; ++k) {
        int r = -1;
        for (std::size_t q = 0; q < by_rotation.size(); ++q)
            if (v[static_cast<std::size_t>(by_rotation[q].front() - 1)] == v[static_cast<std::size_t>(k - 1)]) r = static_cast<int>(q);
        if (r < 0) {
            r = static_cast<int>(by_rotation.size());
            by_rotation.emplace_back();
        }
        by_rotation[static_cast<std::size_t>(r)].push_back(k);
    }
    // The rotation groups a product's probe image matches depend only on
    // the rotation group of i and the rotation of j: found once per pair.
    std::vector<int> class_of(static_cast<std::size_t>(ng));
    for (std::size_t q = 0; q < by_rotation.size(); ++q)
        for (const int k : by_rotation[q]) class_of[static_cast<std::size_t>(k - 1)] = static_cast<int>(q);
    std::vector<std::vector<int>> matching;  // by (class of i, slot of the rotation of j)
    std::vector<int> rotations;              // by slot: the rotation index
    std::vector<int> slot_of(static_cast<std::size_t>(ng));
    for (int j = 1; j <= ng; ++j) {
        const int h = group.irgrp(j);
        const auto at = std::find(rotations.begin(), rotations.end(), h);
        slot_of[static_cast<std::size_t>(j - 1)] = static_cast<int>(at - rotations.begin());
        if (at == rotations.end()) rotations.push_back(h);
    }
    const std::size_t nslots = rotations.size();
    matching.resize(by_rotation.size() * nslots);
    for (std::size_t c = 0; c < by_rotation.size(); ++c)
        for (std::size_t sl = 0; sl < nslots; ++sl) {
            const V3 w = rotate(rot, rotations[sl], v[static_cast<std::size_t>(by_rotation[c].front() - 1)], 2);
            for (std::size_t q = 0; q < by_rotation.size(); ++q) {
                const V3& vk = v[static_cast<std::size_t>(by_rotation[q].front() - 1)];
                if (std::abs(vk[0] - w[0]) > 1e-4 || std::abs(vk[1] - w[1]) > 1e-4 || std::abs(vk[2] - w[2]) > 1e-4)
                    continue;
                matching[c * nslots + sl].push_back(static_cast<int>(q));
            }
        }
    const double origin[3] = {0.0, 0.0, 0.0};
    const int one[1] = {1};
    // The members of each rotation group by the bin of their translation
    // (TranslationBins above): a product's translation is tested against the
    // members in its own bin and, near a bin's edge, the next one, not
    // against every translation of a supercell.  The test itself is the
    // scan's, so the table is the same.
    const TranslationBins bins(red, group.tol);
    std::vector<std::unordered_map<std::uint64_t, std::vector<int>>> members_by_bin(by_rotation.size());
    if (bins.usable())
        for (std::size_t q = 0; q < by_rotation.size(); ++q)
            for (const int k : by_rotation[q]) members_by_bin[q][bins.key(group.taugrp(k))].push_back(k);
    // Each row of the table is its own search: rows go side by side, in
    // fixed chunks, each thread with its own scratch.
    const double work = static_cast<double>(ng) * static_cast<double>(ng) * 8.0;
    engine::parallel_index_chunks(static_cast<std::size_t>(std::max(ng, 0)), kRowChunk, work, [&](std::size_t first, std::size_t end) {
        std::vector<std::uint64_t> keys;
        std::vector<V3> turned(nslots);  // R t_i for each rotation of the group
        for (int i = static_cast<int>(first) + 1; i <= static_cast<int>(end); ++i) {
            const auto ci = static_cast<std::size_t>(class_of[static_cast<std::size_t>(i - 1)]);
            for (std::size_t sl = 0; sl < nslots; ++sl) turned[sl] = rotate(rot, rotations[sl], group.taugrp(i), 2);
            for (int j = 1; j <= ng; ++j) {
                // O_j O_i: y -> R_j R_i y + R_j t_i + t_j.
                const V3 t = add(turned[static_cast<std::size_t>(slot_of[static_cast<std::size_t>(j - 1)])], group.taugrp(j));
                int product = 0;
                // The last of the ascending members that matches is the first
                // met from the end; over several rotation groups and bins the
                // largest match wins, as in one scan of all the elements.
                auto last_match = [&](const std::vector<int>& members) {
                    for (auto k = members.rbegin(); k != members.rend() && *k > product; ++k) {
                        const V3 r = red.reduced(sub(group.taugrp(*k), t));
                        int lattice = 0;
                        GRP_FINDPOS(r[0], r[1], r[2], origin, lattice, 1, one, 1, group.tol);
                        if (lattice != 0) {
                            product = *k;
                            break;
                        }
                    }
                };
                if (bins.usable()) bins.keys_near(t, keys);
                for (const int q : matching[ci * nslots + static_cast<std::size_t>(slot_of[static_cast<std::size_t>(j - 1)])]) {
                    if (!bins.usable()) {
                        last_match(by_rotation[static_cast<std::size_t>(q)]);
                        continue;
                    }
                    const auto& by_bin = members_by_bin[static_cast<std::size_t>(q)];
                    for (const std::uint64_t key : keys)
                        if (const auto at = by_bin.find(key); at != by_bin.end()) last_match(at->second);
                }
                group.MULTAB[static_cast<std::size_t>((j - 1) + ng * (i - 1))] = product;
            }
        }
    });
}

}  // namespace numkernels
