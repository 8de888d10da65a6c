// Readers of the model stream's spectral-function files: IMWFILE (Matsubara
// frequencies) and REWFILE (real frequencies).  The two files share one
// layout: a data section behind a "<section=data" marker among the first 100
// lines, a header (nrep, nspin, last point index, first and last frequency,
// and for IMWFILE the band-width value), the degeneracies lrep(1..nrep), and
// one record per point: the frequency, then for every spin and inside it
// every representation Re/Im of Gff, Gcc, Del and Sig.
//
// A size pass proposes the point count and the frequency limits; a data pass
// sums Gff and Gcc over the selected representations and spins and gives Del
// and Sig per state (their mean over the states summed).  Neither
// pass ever throws: a file that cannot be read leaves the size pass's
// outputs as they were and sets the data pass's error flag; `why`, when
// given, receives a message naming the file and the line.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kestiva::readers {

// The nine arrays a data pass fills, indexed by point 0..nlast: the
// frequency and, per function, the imaginary part before the real part;
// Gff and Gcc summed over `states`, Del and Sig per state.
struct SpectralSums {
    std::vector<double> frequency;
    std::vector<double> im_gff, re_gff;
    std::vector<double> im_gcc, re_gcc;
    std::vector<double> im_del, re_del;
    std::vector<double> im_sig, re_sig;
    // The sum of the weights the data pass gave its (spin, representation)
    // pairs: how many states each value sums.
    double states = 0.0;

    // Sizes every array for the points 0..nlast of a size pass.
    void allocate(int nlast);
    // How many points the arrays hold (the smallest of the nine sizes).
    std::size_t capacity() const;
    // The arrays in the order of the hand-over table's columns.
    std::vector<const std::vector<double>*> columns() const;
};

// Selector value meaning "every representation" or "every spin".
inline constexpr int ALL = 0;

// Size pass of IMWFILE: nlast, wfrom = 0 and wto = 5 x band-width value.
void VIZ_IMWINFO(int& nlast, double& wfrom, double& wto, const std::string& path, std::string* why = nullptr);
// Size pass of REWFILE: nlast and the first and last frequency.
void VIZ_REWINFO(int& nlast, double& wfrom, double& wto, const std::string& path, std::string* why = nullptr);

// Data passes.  `nlast` is overwritten with the file's value; wmin and wmax
// are taken and not used.  The weight of a (spin, representation) pair is
// lrep(r) when every representation is summed (else 1), times nspin when
// every spin is summed.  A file with more points than `sums` was allocated
// for is refused (it changed since the size pass); one point (nlast = 0) is
// data like any other.
void VIZ_IMWDATA(int& nlast, double wmin, double wmax, int representation_selector, int spin_selector,
                 SpectralSums& sums, int& error, const std::string& path, std::string* why = nullptr);
void VIZ_REWDATA(int& nlast, double wmin, double wmax, int representation_selector, int spin_selector,
                 SpectralSums& sums, int& error, const std::string& path, std::string* why = nullptr);

}  // namespace kestiva::readers
