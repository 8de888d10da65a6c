// The chi(q, w) view of HIQFILE: for one section (band-pair real or
// imaginary part, or one Fermi-surface harmonic) and one spin pair, the sum
// over the window's band pairs at every point of the q-mesh, one column per
// frequency.  It hands over a data table only.
#pragma once

#include <string>
#include <vector>

#include "glemmar/import_objects.h"
#include "views/build_support.h"

namespace nalbora::views {

struct HiqChoice {
    int section = 0;      // index into the file's sections (not the tensor part)
    int s1 = 1, s2 = 1;   // spin pair
};

// The sections a user can choose ("REHI", "IMHI", "HI-L s(e)", ...) and the
// spin count; the reader's message when the file cannot be read.
std::string hiq_sections(const std::string& path, std::vector<std::string>& names, int* nspin = nullptr);

Built<glemmar::CImportData> build_hiq_table(const std::string& path, const std::string& table_name,
                                            const HiqChoice& choice);

}  // namespace nalbora::views
