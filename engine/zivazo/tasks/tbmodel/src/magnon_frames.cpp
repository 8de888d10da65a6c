/*
 * Prepares the magnon matrices for the eigenvalue solver. For each k-point the 3 by 3 p blocks of
 * H, O and G are rotated from the global system into the local frames of the atoms, a Weiss field
 * is summed from G, and H is then overwritten with the scaled difference of the two. The frames
 * live in run.frames, are built at the first point of a mesh and dropped after its last. At k = 0
 * the fields are printed before and after the rotation.
 */
#include "tbmodel/magnon_frames.h"

#include "engine/run_stop.h"
#include "harmonics/basis_matrices.h"
#include "harmonics/rotation_blocks.h"
#include "kernels/list_directed.h"
#include "kernels/fortran_format.h"
#include "numtext/numtext.h"
#include "settings/hop_model.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tbmodel {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

using Block3 = std::array<cplx, 9>;  // 3 x 3 by columns, rows and columns m = -1, 0, 1

// Stored by columns: m1 = 0 and m2 = 1 give place 1 + 3 * 2 = 7.
cplx& el(Block3& b, int m1, int m2) { return b[at((m1 + 1) + 3 * (m2 + 1))]; }
cplx el(const Block3& b, int m1, int m2) { return b[at((m1 + 1) + 3 * (m2 + 1))]; }

// The l = 1 block of an atom's frame rotation.
Block3 p_rotation(const FtbRun& run, int atom) {
    Block3 r{};
    const auto& set = run.frames.rotl[at(atom - 1)];
    for (int m1 = -1; m1 <= 1; ++m1)
        for (int m2 = -1; m2 <= 1; ++m2) el(r, m1, m2) = set[at(harmonics::lblock_index(1, m1, m2))];
    return r;
}

// Each frame is the rotation that turns the z axis onto the atom's spin. The axis is z x S and the
// angle is acos(sz): a spin (2, 0, 0) has length 2, axis (0, 1, 0) and angle pi / 2.
void make_frames(FtbRun& run) {
    const auto& aspin = run.hop->aspin;
    MagnonFrames& f = run.frames;
    f.length.assign(at(run.s.natom), 0.0);
    f.rotl.assign(at(run.s.natom), std::vector<cplx>(at(harmonics::lblock_length(1)), cplx{}));
    f.spinor.assign(at(run.s.natom), {});
    for (int a = 1; a <= run.s.natom; ++a) {
        const auto& S = aspin[at(a - 1)];
        const double len = std::sqrt(S[0] * S[0] + S[1] * S[1] + S[2] * S[2]);
        // A spin of zero length has no direction, and the length is a divisor here and in
        // FTB_FTBEXT.
        if (len <= 1e-10) engine::TERMINATE("<FTB_FTBMAG>: SVAL=0");
        const double sx = S[0] / len, sy = S[1] / len, sz = S[2] / len;
        std::array<double, 3> n{-sy, sx, 0.0};
        const double rho = std::sqrt(sx * sx + sy * sy);
        // For a spin along z the cross product vanishes, so x serves as the axis; a spin along -z
        // is then reached by turning through pi.
        if (rho <= 1e-10) {
            if (std::abs(sx) >= 1e-7 || std::abs(sy) >= 1e-7 || std::abs(std::abs(sz) - 1.0) > 1e-7)
                engine::TERMINATE("<FTB_FTBEXT> :: AxMag .ne. z-axis");
            n = {1.0, 0.0, 0.0};
        } else {
            for (double& x : n) x /= rho;
        }
        // Rounding can push sz just beyond 1, where acos would return NaN.
        const double angle = std::acos(std::clamp(sz, -1.0, 1.0));
        f.length[at(a - 1)] = len;
        // Two calls fill one array that spans the blocks up to l = 1; p_rotation later reads the l
        // = 1 part.
        harmonics::LIB_LROTMAT(0, n, angle, 0.0, 1.0, f.rotl[at(a - 1)], harmonics::lblock_length(1));
        harmonics::LIB_LROTMAT(1, n, angle, 0.0, 1.0, f.rotl[at(a - 1)], harmonics::lblock_length(1));
        harmonics::LIB_YROTMAT(n, angle, 0.0, 0.0, f.spinor[at(a - 1)]);
    }
}

// The p states of an atom (-1 when it has none).
int p_state(const FtbRun& run, int atom, int m) { return run.basis.index(atom, 1, m, 1); }

// Only m = 0 is tested, on the premise that the three p states of an atom enter the basis
// together.
bool has_p(const FtbRun& run, int atom) { return p_state(run, atom, 0) >= 0; }

// Callers must check has_p for both atoms first: an index of -1 would turn into a huge unsigned
// offset. The same holds for scatter.
Block3 gather(std::vector<cplx>& M, int n, const FtbRun& run, int a, int b) {
    Block3 out{};
    for (int m1 = -1; m1 <= 1; ++m1)
        for (int m2 = -1; m2 <= 1; ++m2)
            el(out, m1, m2) = M[at(p_state(run, a, m1)) + at(n) * at(p_state(run, b, m2))];
    return out;
}

void scatter(std::vector<cplx>& M, int n, const FtbRun& run, int a, int b, const Block3& in) {
    for (int m1 = -1; m1 <= 1; ++m1)
        for (int m2 = -1; m2 <= 1; ++m2) M[at(p_state(run, a, m1)) + at(n) * at(p_state(run, b, m2))] = el(in, m1, m2);
}

// Ra^H B Rb: the block seen from the two atoms' local frames.
Block3 to_local(const Block3& B, const Block3& Ra, const Block3& Rb) {
    // The product is formed in two steps, first t = Ra^H B and then t Rb, so neither input changes
    // and unit rotations give B back.
    Block3 t{}, out{};
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j)
            for (int k = -1; k <= 1; ++k) el(t, i, j) += std::conj(el(Ra, k, i)) * el(B, k, j);
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j)
            for (int k = -1; k <= 1; ++k) el(out, i, j) += el(t, i, k) * el(Rb, k, j);
    return out;
}

// The Cartesian components of a p-harmonic block: P B P^H.
std::array<double, 9> cartesian(const Block3& B) {
    const auto P = harmonics::LIB_P2CUB1();
    std::array<double, 9> out{};
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 3; ++y) {
            cplx s{};
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) s += P[at(x + 3 * i)] * B[at(i + 3 * j)] * std::conj(P[at(y + 3 * j)]);
            // Only the real part is kept; an imaginary part above 1e-5 is reported but does not
            // stop the run.
            out[at(x + 3 * y)] = s.real();
            if (std::abs(s.imag()) > 1e-5)
                engine::write_line("Complex Weiss Field Component:" + kernels::list_directed_complex(s));
        }
    return out;
}

std::string numbers(const std::array<double, 3>& v) {
    return zivazo::RELS_TO_CHAR(v[0], 1e-14) + " " + zivazo::RELS_TO_CHAR(v[1], 1e-14) + " " +
           zivazo::RELS_TO_CHAR(v[2], 1e-14);
}

}  // namespace

// The field on atom a is the sum over b of the Cartesian coupling block times the spin of b. Two
// sums are kept: the one from G is printed as the field, the one from H gives the angle to the
// spin. The mode must agree with the frame the matrices are in at the time of the call.
void FTB_WEISSPRT(FtbRun& run, int mode) {
    engine::write_line(mode == 1 ? " ******* Weiss Fields in Global System *********"
                                 : " ******* Weiss Fields in Local System **********");
    const int n = run.m.n;
    for (int a = 1; a <= run.s.natom; ++a) {
        if (!has_p(run, a)) continue;
        auto spin_of = [&](int b) -> std::array<double, 3> {
            if (mode == 1) return run.hop->aspin[at(b - 1)];
            // In its own frame every spin points along z, so its length is all that is needed.
            return {0.0, 0.0, run.frames.length[at(b - 1)]};
        };
        std::array<double, 3> hh{}, hg{};
        for (int b = 1; b <= run.s.natom; ++b) {
            if (!has_p(run, b)) continue;
            const auto jh = cartesian(gather(run.m.H, n, run, a, b));
            const auto jg = cartesian(gather(run.m.G, n, run, a, b));
            const auto S = spin_of(b);
            for (int x = 0; x < 3; ++x)
                for (int y = 0; y < 3; ++y) {
                    hh[at(x)] += jh[at(x + 3 * y)] * S[at(y)];
                    hg[at(x)] += jg[at(x + 3 * y)] * S[at(y)];
                }
        }
        const auto S = spin_of(a);
        const double sl = std::sqrt(S[0] * S[0] + S[1] * S[1] + S[2] * S[2]);
        const double hl = std::sqrt(hh[0] * hh[0] + hh[1] * hh[1] + hh[2] * hh[2]);
        // If the spin or the field is zero, the cosine is taken as 1 and the printed angle is 0.
        double x = sl > 0.0 && hl > 0.0 ? (S[0] * hh[0] + S[1] * hh[1] + S[2] * hh[2]) / (sl * hl) : 1.0;
        x = std::clamp(x, -1.0, 1.0);
        const double angle = std::acos(x) * 180.0 / std::numbers::pi;
        std::string name = run.s.sort_name[at(run.s.sort_of_atom[at(a - 1)] - 1)];
        name = name.substr(0, name.find(' '));
        engine::write_line(" Element " + name + " @ position " + kernels::format_I(a, 5));
        engine::write_line(" Spin Vector = " + numbers(S));
        engine::write_line(" Weiss Field = " + numbers(hg) + "; S-W Angle = " + zivazo::RELS_TO_CHAR(angle, 1e-14));
    }
}

// Only the magnon scheme is handled. H, O, G and W in run.m are changed in place, so the routine
// must run once for each freshly built set of matrices.
void FTB_FTBEXT(FtbRun& run, int p, int list) {
    run.poll();
    if (run.s.scheme != MODEL_MAGNONS) return;
    const Vec3 k = run.kpoint(p, list);
    // The test is on the squared length of the shifted k, so 1e-5 accepts vectors up to about
    // 0.003.
    const bool gamma = k[0] * k[0] + k[1] * k[1] + k[2] * k[2] <= 1e-5;
    if (p == 1 || !run.frames.ready()) make_frames(run);
    if (gamma) FTB_WEISSPRT(run, 1);
    const int n = run.m.n;
    for (int a = 1; a <= run.s.natom; ++a) {
        if (!has_p(run, a)) continue;
        const Block3 Ra = p_rotation(run, a);
        for (int b = 1; b <= run.s.natom; ++b) {
            if (!has_p(run, b)) continue;
            const Block3 Rb = p_rotation(run, b);
            // A rotated block depends only on its own old values and the two frames, so it can be
            // written straight back.
            for (auto* M : {&run.m.H, &run.m.O, &run.m.G}) scatter(*M, n, run, a, b, to_local(gather(*M, n, run, a, b), Ra, Rb));
        }
    }
    // This print has to precede the last loop, which overwrites the H it reads.
    if (gamma) FTB_WEISSPRT(run, 2);
    // The Weiss field: the longitudinal couplings at q = 0 on the diagonal.
    std::fill(run.m.W.begin(), run.m.W.end(), cplx{});
    for (int a = 1; a <= run.s.natom; ++a) {
        if (!has_p(run, a)) continue;
        cplx h{};
        for (int b = 1; b <= run.s.natom; ++b)
            if (has_p(run, b)) h += run.m.g(p_state(run, a, 0), p_state(run, b, 0));
        // All three m of an atom get the same field, the sum of its m = 0 couplings.
        for (int mm = -1; mm <= 1; ++mm) run.m.w(p_state(run, a, mm), p_state(run, a, mm)) = h;
    }
    for (int a = 1; a <= run.s.natom; ++a) {
        if (!has_p(run, a)) continue;
        for (int b = 1; b <= run.s.natom; ++b) {
            if (!has_p(run, b)) continue;
            for (int m1 = -1; m1 <= 1; ++m1)
                for (int m2 = -1; m2 <= 1; ++m2) {
                    const int x = p_state(run, a, m1), y = p_state(run, b, m2);
                    // W is diagonal, so it is subtracted only where x equals y. The factor clears
                    // rows with m1 = 0 and columns with m2 = 0 and flips the sign of rows with m1
                    // = -1: for a length of 2, m1 = -1 and m2 = 1 it is -0.5.
                    run.m.h(x, y) = (m1 * std::abs(m2) / run.frames.length[at(a - 1)]) * (run.m.h(x, y) - run.m.w(x, y));
                }
        }
    }
    if (p == run.nk(list)) run.frames = MagnonFrames{};
}

}  // namespace tbmodel
