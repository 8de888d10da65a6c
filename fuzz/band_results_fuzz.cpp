// The band workbench's readers of the optics file (VIZ_OPTINFO,
// VIZ_OPTDATA), of bands and projected DOS in local frames (VIZ_BNDINFO,
// VIZ_BANDS, VIZ_PDOSINFO, VIZ_PDOS) and of SCFFILE, POTFILE and ATMFILE
// (VIZ_SCFDIMS, VIZ_SCFSTRU, VIZ_ATMDATA, VIZ_SCFMAP), each given the input
// with arrays sized as the workbench sizes them from the counts the info
// readers give: a file it cannot take is error = 1 with a reason, never a
// crash.
#include "fuzz_support.h"
#include "readers/band_readers.h"
#include "readers/opt_readers.h"
#include "readers/pdos_readers.h"
#include "readers/scf_map.h"
#include "readers/scf_structure.h"

#include <vector>

namespace rd = nalbora::readers;

namespace {

// Arrays are sized from counts of at most this many entries; a file asking
// for more is left to the readers' own checks with the largest size.
constexpr std::size_t kMostEntries = 1 << 16;

std::size_t entries(long long n) {
    return n < 1 ? 1 : n > static_cast<long long>(kMostEntries) ? kMostEntries : static_cast<std::size_t>(n);
}

// Four atoms, each in the global frame, with every orbital up to f of both
// spins selected.
const std::vector<double> kDirections(12, 0.0), kAngles(4, 0.0);
const std::vector<int> kInversions(4, 0), kSelection(16 * 4 * 2, 1);

void optics(const std::string& path) {
    int n = 0, error = 0;
    double first = 0, last = 0;
    rd::Tensor9 omega{};
    std::string why;
    rd::VIZ_OPTINFO(n, first, last, omega, error, path, &why);
    if (error != 0) return;
    const std::size_t p = entries(static_cast<long long>(n) + 1);
    std::vector<double> w(p), dim(9 * p), dre(9 * p), iim(9 * p), ire(9 * p), sigma(9 * p), refl(9 * p), loss(9 * p);
    double cutoff = 0.0;
    rd::VIZ_OPTDATA(n, omega, 0.01, cutoff, {w, dim, dre, iim, ire, sigma, refl, loss}, error, path, &why);
}

void bands(const std::string& path) {
    int ib1 = 0, ib2 = 0, error = 0, natom = 0;
    std::string why;
    rd::VIZ_BNDINFO(-10.0, 10.0, ib1, ib2, error, path, &why);
    if (error != 0) return;
    std::vector<double> energies(kMostEntries), weights(kMostEntries), kpoints(3 * 1024);
    rd::VIZ_BANDS({kDirections, kAngles, kInversions}, natom, energies, weights, kpoints, ib1, ib2, kSelection, 3, 2,
                  error, path, &why);
}

void pdos(const std::string& path) {
    int ie1 = 0, ie2 = 0, error = 0, natom = 0;
    std::string why;
    rd::VIZ_PDOSINFO(-10.0, 10.0, ie1, ie2, error, path, &why);
    if (error != 0) return;
    const std::size_t nwin = entries(static_cast<long long>(ie2) - ie1 + 1);
    std::vector<double> e(nwin), tos(2 * nwin), dos(2 * nwin), values(kMostEntries);
    rd::VIZ_PDOS({kDirections, kAngles, kInversions}, natom, e, tos, dos, values, ie1, ie2, kSelection, 3, 1, error,
                 path, &why);
}

void scf(const std::string& path) {
    int natom = 0, nsort = 0, nspin = 0, nblock = 0, error = 0;
    std::string why;
    rd::VIZ_SCFDIMS(natom, nsort, nspin, nblock, error, path, &why);
    if (error == 0) {
        const std::size_t atoms = entries(natom), sorts = entries(nsort);
        std::vector<int> sort_of_atom(atoms), flags(4 * atoms), numbers(4 * atoms);
        std::vector<double> charges(sorts), ratios(2), radii(sorts);
        std::vector<char> labels(10 * atoms);
        rd::VIZ_SCFSTRU(natom, nsort, nspin, nblock, sort_of_atom, charges, ratios, radii, labels, error, path, &why);
        rd::VIZ_ATMDATA(natom, nsort, nspin, nblock, 3, sort_of_atom, charges, ratios, radii, labels, flags, numbers,
                        error, path, &why);
    }
    std::vector<double> d1(3), d2(3), values(9);
    rd::VIZ_SCFMAP(d1, d2, values, 0, {0.0, 0.0, 0.0}, {0.5, 0.5, 0.0}, {0.0, 0.5, 0.5}, 2, 2, error, path, &why);
    rd::VIZ_SCFMAP(d1, d2, values, 1, {0.1, 0.2, 0.3}, {0.6, 0.5, 0.0}, {0.0, 0.0, 0.0}, 2, 0, error, path, &why);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzzing::write_input("case.res", data, size);
    optics(path);
    bands(path);
    pdos(path);
    scf(path);
    return 0;
}
