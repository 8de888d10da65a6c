/*
 * Builds the text of a spectral-function file from a shape and writes it to disk. The point values
 * come from one formula, which a test can call again to know what a reader must return.
 */
#include "spectral_file.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace kestiva::readers::testing {

// Odd k, the imaginary parts, lie 3 lower than the even ones, so swapped Re and Im show up:
// term(0, 1, 1, 7) = 0.01 + 0.001 + 0.0008 - 3 = -2.9882.
double term(int p, int s, int r, int k) {
    // Distinct in every index, exact in F14.7.
    return 0.5 * p + 0.01 * s + 0.001 * r + 0.0001 * (k + 1) - (k % 2 == 1 ? 3.0 : 0.0);
}

namespace {

std::string f14(double x) {
    // The leading blank keeps neighbours apart even when a number fills all 14 columns.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, " %14.7f", x);
    return buffer;
}

}  // namespace

std::string spectral_text(const SpectralFileShape& shape) {
    const std::string& eol = shape.eol;
    std::ostringstream out;
    out << (shape.imaginary ? "<FILE=IMWFILE,INPUT=MODERN>" : "<FILE=REWFILE,INPUT=MODERN>") << eol;
    out << "<SECTION=CTRL>               ! CONTROL PARAMETERS:" << eol;
    out << std::string(59, '*') << eol;
    out << (shape.imaginary ? "nOmgIMW=" : "Nmse=") << shape.nlast << eol;
    out << (shape.imaginary ? "<SECTION=DATA>               ! IMW DATA:" : "<SECTION=DATA>               ! REW DATA:")
        << eol;
    out << " " << shape.nrep << " " << shape.nspin << " " << shape.nlast << f14(shape.first) << f14(shape.last);
    if (shape.imaginary) out << f14(shape.bandwidth);
    out << eol;
    for (int l : shape.lrep) out << " " << l;
    out << eol;
    for (int p = 0; p <= shape.nlast; ++p) {
        // A single point takes the first frequency, which avoids dividing by nlast = 0.
        const double w = shape.nlast == 0 ? shape.first
                                          : shape.first + (shape.last - shape.first) * p / shape.nlast;
        out << f14(w);
        // The frequency is already on the line, so per_line = 4 leaves room for three function
        // values there.
        int on_line = 1;
        for (int s = 1; s <= shape.nspin; ++s)
            for (int r = 1; r <= shape.nrep; ++r)
                for (int k = 0; k < 8; ++k) {
                    if (on_line == shape.per_line) {
                        out << eol;
                        on_line = 0;
                    }
                    out << f14(term(p, s, r, k));
                    ++on_line;
                }
        out << eol;
    }
    return out.str();
}

void write_text(const std::filesystem::path& file, const std::string& text) {
    // Binary mode keeps the chosen line ends, "\n" or "\r\n", from being translated.
    std::ofstream out(file, std::ios::binary);
    out << text;
}

}  // namespace kestiva::readers::testing
