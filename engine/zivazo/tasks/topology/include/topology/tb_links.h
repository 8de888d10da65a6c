#pragma once
// The tight-binding side of a link: the states of its two ends from the
// eigenvector records of the band pass (time reversal and Kramers pairs
// where the mesh asks for them, group operations on the Weyl mesh), and the
// overlap matrix between them.

#include "topology/topology_task.h"

#include <functional>
#include <span>

namespace topology {

// What the tight-binding link routines read of the model and the band pass.
struct TbLinkModel {
    int ntborb = 0;                 // orbitals per spin
    std::vector<int> lmax;          // per atom: the largest l of its sort (-1 none)
    // Basis orbital (1..ntborb) of harmonic lm of an atom; 0 outside the basis.
    std::function<int(int lm, int atom)> tborb;
    std::function<bool(int l, int atom)> tblflag;
    // The eigenvector record of irreducible point k (band b = 1..nbst,
    // spin s, [component c with spin-orbit coupling,] orbital innermost).
    std::function<void(int k, std::span<cplx> record)> read_record;
    // The model's overlap matrix at k (units 2 pi / a) over the orbitals of
    // both spins: function o + (p - 1) ntborb, column-major.
    std::function<std::vector<cplx>(const Vec3& k)> orbital_overlap;
    // The k-vectors of the irreducible points, and the k-point list's
    // columns the Berry-field driver overwrites for one link.
    std::vector<Vec3> kpt;
};

// TOP_GETKFTB (k1, g1, k2, g2): COEF1 from point k1, COEF2 from k2; a
// negative point takes the time-reversed states, a non-zero g makes every
// band of the window a Kramers pair.
void TOP_GETKFTB(TopologyTask& task, const TbLinkModel& model, int k1, int g1, int k2, int g2);

// The group tables the Weyl mesh carries states with.
struct GroupCarry {
    // HROTMAT(l; m, m') of the rotation of element g; GRPSPINROT(p, p', g);
    // GRPATOM(atom, g); GRPTAU(:, atom, g).
    std::function<cplx(int l, int m, int mp, int g)> rotation;
    std::function<cplx(int p, int pp, int g)> spin_rotation;
    std::function<int(int atom, int g)> atom;
    std::function<Vec3(int atom, int g)> tau;
};
// TOP_GETKFTB2 (k, g0 of the point, neighbour k1 and its g1): both ends
// carried from their irreducible points to the mesh points.  `all_bands`:
// every stored band rather than the link window (a run type other than the
// topology task's).
void TOP_GETKFTB2(TopologyTask& task, const TbLinkModel& model, const GroupCarry& group, int k, int g0, int k1, int g1,
                  bool all_bands = false);

// TOP_FTBHAM: OVLK(row, col) = sum conj(COEF2) M COEF1 over the window
// states, M the model's orbital overlap matrix at k.
void TOP_FTBHAM(TopologyTask& task, const TbLinkModel& model, const Vec3& k);

}  // namespace topology
