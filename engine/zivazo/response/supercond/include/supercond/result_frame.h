#pragma once
// The frame every supra result file shares: the control section of an
// existing copy is taken over (its output unit and the writer's own keys),
// then the file is written anew: header, control records, data section.
// The new text goes to a temporary file that replaces the old one only when
// it is complete, so a run that stops while writing keeps the old file.

#include "runcontrol/file_table.h"

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zivazo {
struct Section;
}

namespace supercond {

struct ResultFrame {
    std::string identifier;              // "FREFILE": the header and the units message name it
    bool units_by_first_letter = false;  // OMGFILE compares only the first letter
};

// When `path` exists, reads its "<section=ctrl" (within its first 100
// records): "units", preset with the name of `unit`, then `keys` (the
// writer's own READ_CHAR calls, presets already in place).  The unit found
// replaces `unit` (1-based into `units`); a text that names no unit stops
// the run with "<IDENTIFIER> Units not recognized"; leftover text stops it
// with the syntax report.  Returns whether a file was read.
bool take_over_controls(const std::string& path, const ResultFrame& frame,
                        const std::vector<zivazo::OutputUnit>& units, int& unit,
                        const std::function<void(zivazo::Section&)>& keys);

// The energy mesh of a spectral-function file (ELIFILE, SPEFILE): `n`
// intervals of width `de` from `lower`; without settings of its own the
// file spans the phonon band, 100 intervals from the lowest to the highest
// frequency of `omega`.  The control section's ends are in its unit.
struct SpectralMesh {
    int n = 100;
    double lower = 0.0, upper = 0.0, de = 0.0;
};
struct SpectralMeshKeys {
    std::string_view n, min, max;                    // READ_CHAR keys
    std::string_view n_label, min_label, max_label;  // their 40-character labels
};
SpectralMesh take_over_spectral_mesh(const std::string& path, const ResultFrame& frame,
                                     const std::vector<zivazo::OutputUnit>& units, int& unit,
                                     std::span<const double> omega, const SpectralMeshKeys& keys);

// Replaces `path` by `text` through a temporary file; a failure stops the
// run naming the file and leaves the old one.
void commit_result_file(const std::string& path, const std::string& text);

// The index (1-based) of the unit a control text names, 0 for none.
int unit_named(std::string_view text, const std::vector<zivazo::OutputUnit>& units, bool by_first_letter);

// The new text of a result file.
class ResultFileText {
public:
    ResultFileText(std::string_view identifier, std::string_view ctrl_title, const zivazo::OutputUnit& unit);
    void setting(std::string_view key, int value, std::string_view label);     // I5
    void setting(std::string_view key, double value, std::string_view label);  // G14.7
    void data_section(std::string_view title);
    void line(std::string_view text);
    const std::string& text() const { return text_; }
    // Replaces `path` by the text; a failure stops the run naming the file
    // and leaves the old one.
    void commit(const std::string& path) const;

private:
    std::string text_;
};

}  // namespace supercond
