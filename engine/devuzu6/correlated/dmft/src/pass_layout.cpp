/*
 * Fixes where each orbital sits in the k-matrix and where each record sits in the scratch files.
 * The constructor counts the correlated orbitals and extra pole rows, then numbers the basis
 * orbitals; the record functions derive their positions from those counts. A separate check makes
 * sure the weight mesh refines the tetrahedron mesh.
 */
#include "dmft_pass/pass_layout.h"

#include "engine/run_stop.h"
#include "engine/size_check.h"

#include <algorithm>
#include <string>

namespace devuzu6 {
namespace {

int lmaxb_of(const PassSettings& s, int atom) {
    return s.sort_lmaxb[static_cast<std::size_t>(s.atom_sort[static_cast<std::size_t>(atom - 1)] - 1)];
}

}  // namespace

// The counts must come first, since the numbering needs lmx_ for the table size and nextra_ for
// the start of each spin.
PassLayout::PassLayout(const PassSettings& s) : s_(s) {
    for (const int l : s.sort_lmaxb) lmx_ = std::max(lmx_, l);
    for (int atom = 1; atom <= s.natom; ++atom) {
        if (s.correlated_atom[static_cast<std::size_t>(atom - 1)] == 0) continue;
        ++ncorr_;
        for (int l = 0; l <= lmaxb_of(s, atom); ++l) {
            if (!s.correlated_shell(l, atom)) continue;
            // Each correlated shell counts once per tail, whether or not it has a basis channel
            // there.
            norb_ += (2 * l + 1) * s.nkap;
            if (s.scheme == 4) nextra_ += (2 * l + 1) * s.npol(l, atom);
        }
    }
    const int nlm = (lmx_ + 1) * (lmx_ + 1);
    idx_.assign(static_cast<std::size_t>(std::max(nlm, 0)) * s.natom * s.nkap * s.nspin, 0);
    for (int spin = 1; spin <= s.nspin; ++spin) {
        // Each spin owns nbas + nextra_ rows, with the extra rows last. For nbas 4 and nextra_ 2
        // the first orbital of spin 2 gets row 7.
        int row = (spin - 1) * (s.nbas + nextra_);
        for (int tail = 1; tail <= s.nkap; ++tail)
            for (int atom = 1; atom <= s.natom; ++atom)
                for (int l = 0; l <= lmaxb_of(s, atom); ++l) {
                    if (!s.basis_channel(l, atom, tail)) continue;
                    for (int m = -l; m <= l; ++m) {
                        const int lm = l * l + l + m;  // 0-based packed index
                        idx_[static_cast<std::size_t>(lm + nlm * ((atom - 1) + s.natom * ((tail - 1) + s.nkap * (spin - 1))))] =
                            ++row;
                    }
                }
        // The channels must fill the nbas rows exactly; otherwise basis rows would overlap the
        // extra rows or leave a gap.
        if (row != (spin - 1) * (s.nbas + nextra_) + s.nbas)
            engine::stop_in("VUR_GRFOPEN", {" The basis channels hold " + std::to_string(row - (spin - 1) * (s.nbas + nextra_)) +
                                                " orbitals per spin, the band basis " + std::to_string(s.nbas) + "."},
                            "<VUR_GRFOPEN>:: basis size mismatch");
    }
}

// Returns a row counted from 1, and 0 for an index out of range or an orbital without a basis
// channel.
int PassLayout::idxbas(int l, int m, int atom, int tail, int spin) const {
    if (l < 0 || l > lmx_ || m < -l || m > l || atom < 1 || atom > s_.natom || tail < 1 || tail > s_.nkap || spin < 1 ||
        spin > s_.nspin)
        return 0;
    const int nlm = (lmx_ + 1) * (lmx_ + 1);
    return idx_[static_cast<std::size_t>(l * l + l + m + nlm * ((atom - 1) + s_.natom * ((tail - 1) + s_.nkap * (spin - 1))))];
}

int PassLayout::slot53_record(int i, int s, int v, int k, int ie) const {
    const int mb = s_.nbas + nextra_;
    // i runs fastest, then s, v, k and ie; with norbs 1 v drops out. For mb 4, nspin 2, norbs 1,
    // nkp 3, the record of i = 1, s = 1, k = 2, ie = 1 is 1 + 8 * 4 = 33.
    return mb * (s - 1) + i + mb * s_.nspin * (s_.norbs * (s_.nkp * ie + k - 1) + (s_.norbs - 1) * (v - 1));
}

int PassLayout::slot57_record(int k, int iso, int s, bool own_list) const {
    // The own k-list is stored behind the weight-mesh list if it is shorter; with equal lengths
    // both share the same records. For nspin 2, norbs 1, nkp 3 and nkp2 10 its first record is 21.
    const int offset = own_list && s_.nkp < s_.nkp2 ? s_.nkp2 * s_.nspin * s_.norbs : 0;
    return s_.nspin * ((k - 1) * s_.norbs + iso - 1) + s + offset;
}

std::size_t PassLayout::slot59_record_bytes() const {
    std::size_t widest = 0;
    for (std::size_t sort = 0; sort < s_.sort_lmaxb.size(); ++sort) {
        const std::size_t lt = static_cast<std::size_t>(s_.sort_lmaxt[sort] + 1);
        const int lb = s_.sort_lmaxb[sort];
        // The widest sort sets the length for all atoms: lmaxt 2 and lmaxb 1 give 9 + 4 * 2 = 17.
        widest = std::max(widest, lt * lt + static_cast<std::size_t>((2 * lb + 2) * (lb + 1)));
    }
    return 32 * static_cast<std::size_t>(s_.natom) * widest;
}

void check_weight_mesh(const std::array<int, 3>& ndiv, const std::array<int, 3>& ndiw) {
    for (int d = 0; d < 3; ++d) {
        // Tests each direction by itself: 8 over 4 passes, 6 over 4 fails. A division that is not
        // positive is rejected before the modulo can divide by it.
        if (ndiv[static_cast<std::size_t>(d)] > 0 && ndiw[static_cast<std::size_t>(d)] >= ndiv[static_cast<std::size_t>(d)] &&
            ndiw[static_cast<std::size_t>(d)] % ndiv[static_cast<std::size_t>(d)] == 0)
            continue;
        engine::stop_in("VUR_TTRINT", {" The weight mesh " + engine::mesh_text(ndiw) + " does not subdivide the tetrahedron mesh " +
                                           engine::mesh_text(ndiv) + "."},
                        "<VUR_TTRINT>:: weight mesh is not a multiple of NDIV");
    }
}

}  // namespace devuzu6
