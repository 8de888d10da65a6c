#pragma once
// The per-q-point files of the phonon runs as the supra run reads them back:
// PHNFILE (q-vector and dynamical matrix) and EPIFILE (Fermi-level values,
// harmonics weights, coupling and transport matrices).  A q-point whose file
// is missing, a file without its sections or one that ends before the
// records the layout asks for stops the run naming the q-point, the file and
// the section: a zero matrix read on would give wrong phonons without a word.

#include <array>
#include <complex>
#include <string>
#include <vector>

namespace supercond {

using Vec3d = std::array<double, 3>;

// The names tried for q-point iq: the base followed by iq zero-padded to 6,
// 5, ... digits down to its own digit count (widest first).  iq above
// 999999 stops the run with `too_large`.
std::vector<std::string> qpoint_file_candidates(const std::string& base, int iq, const std::string& too_large);

// The first existing candidate; none stops the run naming the q-point and
// every candidate.
std::string find_qpoint_file(const std::string& base, int iq, const std::string& kind, const std::string& too_large);

// Element (a, i, b, j) of a (3, natom, 3, natom) matrix, a and b from 0,
// atoms from 1, first index fastest.
inline std::size_t pair_index(int a, int i, int b, int j, int natom) {
    return static_cast<std::size_t>(a + 3 * ((i - 1) + natom * (b + 3 * (j - 1))));
}

struct PhononFileData {
    Vec3d q{};
    bool q_mismatch = false;  // q is not the mesh point the file stands for
    std::vector<std::complex<double>> D;  // (3, natom, 3, natom)
};

// One PHNFILE.  `expected` is the irreducible coarse-mesh point it belongs
// to; a q-vector more than 1e-5 away is reported ("Q-POINTS MISMATCH") and
// reading goes on.
PhononFileData read_phonon_file(const std::string& name, int natom, const Vec3d& expected);

struct CouplingFileData {
    Vec3d q{};
    bool q_mismatch = false;  // q is not the mesh point the file stands for
    double dos = 0;
    Vec3d vel{};
    std::vector<double> weights;  // harmonics 0..(L+1)^2
    // coupling (3, natom, 3, natom, 0..V) with V = (L+1)(2L+1)(2L+3)/3,
    // element h at pair_index(...) + npairs * h.
    std::vector<std::complex<double>> W;
    // transport (3, natom, 3, natom, 1..4): the traces of the three file
    // matrices over the velocity sum and out1 + out2 - 2 in.
    std::vector<std::complex<double>> T;
};

// One EPIFILE for orbital moments up to L (0..2).  `kmesh_point` and
// `list_point` are compared with the q-vector unless `compare` is false.
CouplingFileData read_coupling_file(const std::string& name, int natom, int L, bool compare, const Vec3d& kmesh_point,
                                    const Vec3d& list_point);

}  // namespace supercond
