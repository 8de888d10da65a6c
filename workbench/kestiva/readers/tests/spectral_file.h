// Spectral-function files laid out as the model stream writes them, for the
// readers' tests and the benchmark.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kestiva::readers::testing {

struct SpectralFileShape {
    bool imaginary = true;   // IMWFILE (with the band-width value) or REWFILE
    int nrep = 1, nspin = 1, nlast = 3;
    double first = 0.0, last = 1.0, bandwidth = 2.0;
    std::vector<int> lrep{1};
    int per_line = 4;        // numbers per line of a point record
    std::string eol = "\n";
};

// The value the file holds for point p, spin s, representation r and
// number k (0..7: Re Gff, Im Gff, ..., Im Sig), all 1-based but p.
double term(int p, int s, int r, int k);

// The file's text: header lines, control block, marker, header,
// degeneracies and points of `term`.
std::string spectral_text(const SpectralFileShape& shape);

void write_text(const std::filesystem::path& file, const std::string& text);

}  // namespace kestiva::readers::testing
