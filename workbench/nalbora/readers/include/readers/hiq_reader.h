// Reader of HIQFILE, the result file of the chi(q, w) task: the control part
// as the task ran it and the sections REHI (band-pair real part), IMHI
// (band-pair imaginary part), HI-L (one per Fermi-surface harmonic) and IMTR
// (tensor part), each a run of frequency blocks over every point of the
// q-mesh.
//
// The file does not state its spin count, its window bands or how many
// coordinates a q line has; the reader finds them from the line lengths of
// the first frequency block (a REHI record holds B^2 + 1 values, an IMTR
// record 9 B^2, five to a line, one record per spin pair) and the sums that
// close the REHI records, and then holds every block to that layout.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace nalbora::readers {

enum class HiqPart { real, imaginary, harmonic, tensor };

struct HiqControlEntry {
    std::string key, value;  // as written, blanks around them removed
};

struct HiqSection {
    HiqPart part = HiqPart::real;
    std::string label;      // the harmonic of a HI-L section ("" otherwise)
    std::size_t line = 0;   // 1-based line of its header
    // Per frequency (outer), q-mesh point, spin pair (s1 outer, s2 inner):
    // one record as written (band pairs b2 outer, b1 inner, then the sum;
    // IMTR: c outer, b, b2, b1 inner, no sum).
    std::vector<double> values;
};

struct HiqFile {
    std::string path;
    std::vector<HiqControlEntry> control;
    int nspin = 1;
    int bands = 1;             // bands of the window
    int q_coordinates = 0;     // 0..3 values on each q line
    std::vector<double> frequencies;              // Rydberg
    std::vector<std::array<double, 3>> qpoints;   // per q-mesh point
    std::vector<HiqSection> sections;

    // The control value of `key` (compared without case and blanks); "" when
    // absent.
    std::string control_value(const std::string& key) const;
    std::size_t record_length(HiqPart part) const;
    // 1-based frequency, point, spins and bands.
    double value(const HiqSection& s, int j, int point, int s1, int s2, int b1, int b2) const;
    double record_sum(const HiqSection& s, int j, int point, int s1, int s2) const;
    double tensor(const HiqSection& s, int j, int point, int s1, int s2, int b, int c, int b1, int b2) const;

private:
    std::size_t record_start(const HiqSection& s, int j, int point, int s1, int s2) const;
};

// Throws ReadFault naming the file and the line on a file it cannot take:
// not a HIQFILE, only the control part (the task has not run), a section
// missing or unknown, text where a number stands, a record or a q-mesh that
// does not fit the layout of the first block, frequencies or q-points that
// differ between sections.
HiqFile read_hiq_file(const std::string& path);
// The same with the readers' error flag: 0 read, 1 refused (why says why).
int load_hiq_file(const std::string& path, HiqFile& out, std::string* why = nullptr);

}  // namespace nalbora::readers
