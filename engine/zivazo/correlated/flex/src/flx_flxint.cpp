/*
 * Prepares the interaction matrix for one k-point, group operation and transfer vector. It locates
 * the irreducible point of the transfer, reads that record into the shared ChiArrays, rotates it
 * to the actual transfer and then to the outgoing and incoming harmonics. On return wintq and
 * chi0q hold two parts of the result, so the former contents of chi0q are lost.
 */
#include "flex/flx_flxint.h"

#include "engine/run_stop.h"

#include <cmath>
#include <numbers>
#include <string>

namespace flex {

void FLX_FLXINT(int i, int g0, int iq, int l, const FlxintInput& in, susceptibility::ChiArrays& A) {
    if (in.mesh == nullptr || in.channels == nullptr || in.group == nullptr || in.records == nullptr ||
        in.rotation == nullptr)
        engine::stop_in("FLX_FLXINT", {"The mesh, channel, group, record or rotation tables are missing."});
    const TransferMesh& mesh = *in.mesh;
    if (i < 1 || std::size_t(i) > mesh.kpoints.size())
        engine::stop_in("FLX_FLXINT", {"k-point " + std::to_string(i) + " is not an irreducible point of the mesh."});
    // Index 0 is the local case: the transfer is taken at q = 0 and record 0 is read, whatever
    // in.q holds.
    const Vec3 q = iq == 0 ? Vec3{} : in.q;
    const Vec3 kprime = mesh.rotate_inverse(mesh.kpoints[std::size_t(i - 1)], g0);
    const TransferPoint t = locate_transfer(q, kprime, mesh);

    in.records->CHI_INTFILES(iq == 0 ? 0 : t.point, l, 'R', A);
    const std::size_t nchi = std::size_t(in.channels->nchi());
    if (A.wintq.size() != nchi * nchi || A.chi0q.size() != nchi * nchi)
        engine::stop_in("FLX_FLXINT", {"The interaction matrices do not fit the " + std::to_string(nchi) + " channels."});
    const auto& natom_pos = in.positions;
    const int natom = A.dims().natom, ns = A.dims().nspin;
    if (natom_pos.size() < std::size_t(natom))
        engine::stop_in("FLX_FLXINT", {"The atomic positions do not cover " + std::to_string(natom) + " atoms."});

    // The record belongs to an irreducible point, so t.element carries it to the transfer vector
    // itself.
    if (ns >= 1 && natom >= 1 && nchi > 0)
        susceptibility::rotate_pair_matrix(A.wintq, *in.channels, *in.group, t.element,
                                           mesh.kpoints[std::size_t(t.point - 1)]);
    chiq::CHI_ROTCHI(*in.rotation, in.outharm, in.outsys, A.wintq);

    // Position phases of the transfer vector, one per atom.
    std::vector<std::complex<double>> e(std::size_t(natom) + 1);
    for (int a = 1; a <= natom; ++a) {
        const Vec3& r = natom_pos[std::size_t(a - 1)];
        // An atom at (0.5, 0, 0) with transfer (1, 0, 0) has phi = pi and so the factor -1.
        const double phi = 2.0 * std::numbers::pi * (r[0] * t.v[0] + r[1] * t.v[1] + r[2] * t.v[2]);
        e[std::size_t(a)] = {std::cos(phi), std::sin(phi)};
    }
    const auto& ch = *in.channels;
    for (std::size_t Q = 1; Q <= nchi; ++Q)
        for (std::size_t P = 1; P <= nchi; ++P) {
            // P runs fastest: with 3 channels, P = 2 and Q = 3 give index 7.
            const std::size_t x = (P - 1) + nchi * (Q - 1);
            const auto back = e[std::size_t(ch.channel(int(P)).atom)] * std::conj(e[std::size_t(ch.channel(int(Q)).atom)]);
            // The phases come off before the split into real and imaginary parts, as z = 3 - 2i
            // leaves 3 in wintq and -2 in chi0q. Channels on the same atom have a phase factor of
            // 1.
            const std::complex<double> z = A.wintq[x] * std::conj(back);
            A.wintq[x] = z.real();
            A.chi0q[x] = z.imag();
        }
    chiq::CHI_ROTCHI(*in.rotation, -in.inpharm, in.inpsys, A.wintq);
    // Both parts need the identical rotation, or they would no longer belong to one matrix.
    chiq::CHI_ROTCHI(*in.rotation, -in.inpharm, in.inpsys, A.chi0q);
    for (std::size_t Q = 1; Q <= nchi; ++Q)
        for (std::size_t P = 1; P <= nchi; ++P) {
            const std::size_t x = (P - 1) + nchi * (Q - 1);
            const auto back = e[std::size_t(ch.channel(int(P)).atom)] * std::conj(e[std::size_t(ch.channel(int(Q)).atom)]);
            // Puts back the phases removed above, now on each part separately.
            A.wintq[x] *= back;
            A.chi0q[x] *= back;
        }
}

}  // namespace flex
