#pragma once
// The density file as it is stored between runs (SCFFILE and the run's
// density file share the layout): a header, the control section with the
// four mapping keys, and the data section of list-directed statements:
// counts and sort pointers, the structure, the sphere block, the
// interstitial block, the linearisation block and the last record.
//
// This is the in-memory form of one file and its writer; the data groups are
// read back by DataGroupParser (data_groups.h), which the run's density and
// potential files (RHOFILES and POTFILES, data_files.h) and the stored-density
// reader share.

#include <array>
#include <complex>
#include <span>
#include <string>
#include <vector>

namespace density {

using cplx = std::complex<double>;

struct DensityFileContent {
    int natom = 0, nsort = 0, nspin = 1, norbs = 1;
    std::vector<int> is;  // sort of each atom, from 1

    // Structure block: matrices column by column.
    std::array<double, 9> a{}, b{};
    double par0 = 0.0, btoa = 1.0, ctoa = 1.0;
    std::array<double, 9> strain{}, strain_inv{};
    std::vector<double> tau0, tau;           // 3 per atom
    std::vector<double> znuc, smt, axmag;    // per sort (axmag 3 per sort)

    // Sphere block.
    std::vector<int> nrad, nlmat, lmaxv;     // per sort, per atom, per sort
    std::vector<std::vector<double>> r;      // per sort: 0..nrad
    std::vector<std::vector<int>> harmonics; // per atom: the kept harmonic indices L, in order
    // Per atom j, orbital block o, spin k (k fastest, then o, then j) and
    // harmonic h: the radial function 0..nrad of the atom's sort.
    std::vector<std::vector<cplx>> rho_mt;
    std::vector<std::vector<double>> core, vsph;  // per sort s and spin k at s * nspin + k

    // Interstitial block.
    int nplw = -1;
    std::array<int, 3> nfft{0, 0, 0};
    std::vector<double> gplw;                // 3 per plane wave
    std::vector<std::vector<cplx>> c1, c2;   // per (o, k) at o * nspin + k

    // Linearisation block.
    int nkap = 1;
    std::vector<int> lmaxt, lmaxb;           // per sort
    std::vector<double> enu, dnu;            // spin outer, k, sort, l inner
    std::vector<int> mnu, mqn;               // k outer, sort, l inner

    double chem = 0.0;
    bool rho_is_scf = false;
    // Whether the iteration that wrote the density met its convergence
    // test: 1 yes, 0 no, -1 not known (a file written before the record
    // existed, or by a writer that does not know).  It is a third item of the
    // last record, which readers of the two-item record pass over.
    int converged = -1;

    // Position of the record of (atom j, block o, spin k, harmonic h), all from 0.
    std::size_t mt_record(int j, int o, int k, int h) const;

    // Equal contents write the same text (the zeros of either sign print alike).
    bool operator==(const DensityFileContent&) const = default;
};

// The bytes the content's arrays hold (the radial functions, the plane
// waves and their coefficients; the rest is small).
std::size_t content_bytes(const DensityFileContent& c);

// The whole file text.
std::string density_file_text(const DensityFileContent& c);

// The potential file shares the data groups: a one-line header, the
// potential arrays in place of the density arrays (core: the spherical
// potential, c1 and c2: the plane-wave potential and its product with the
// step function) and an empty line in place of the second spherical array.
enum class DataFileKind { density, potential };
// The density file's two layouts: the current one marks "VERSION=2" in its
// header and carries the control section of the mapping keys before the
// data; the older one has the bare header line and the data from line 2.
// One reader takes both.
enum class DensityLayout { version2, older };
std::string data_file_text(const DensityFileContent& c, DataFileKind kind, DensityLayout layout = DensityLayout::version2);

// Writes the file through a temporary file and a rename, so that a stored
// density is never lost or left half-written.
void write_density_file(const std::string& path, const DensityFileContent& c,
                        DensityLayout layout = DensityLayout::version2);
// The same file at each path in turn, its text formatted once.
void write_density_file(std::span<const std::string> paths, const DensityFileContent& c,
                        DensityLayout layout = DensityLayout::version2);

// Marks the density file at `path` as converged: the convergence item of its
// last record becomes T, in place of F or after the two-item record.  A
// file of the older layout, or none, is left alone.
void mark_density_converged(const std::string& path);

}  // namespace density
