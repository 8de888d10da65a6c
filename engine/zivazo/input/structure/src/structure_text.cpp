/*
 * Turns single records of the structure file into numbers and labels and ends the run with a
 * located message when a record cannot be read. The readers rely on section_stop not returning, so
 * they go on without testing for failure again.
 */
#include "structure_text.h"

#include "calc/engine_calc.h"
#include "engine/run_stop.h"
#include "kernels/charconv.h"
#include "kernels/list_directed.h"

#include <algorithm>
#include <vector>

namespace zivazo::structure_text {

std::string folded_squeezed(std::string text) {
    const int n = static_cast<int>(text.size());
    kernels::LOWER_CASE(text, n);
    kernels::SQUEEZE_BLANKS(text, n);
    return text;
}

void section_stop(std::string_view section, const std::string& file,
                  std::initializer_list<std::string_view> lines) {
    engine::write_line("Terminated in <READSTR>:");
    engine::write_line("Section " + std::string(section) + " in STRFILE " + file);
    for (auto line : lines) engine::write_line(line);
    engine::TERMINATE(" ");
}

void read_vector_record(const Record& rec, std::span<double> out, bool expressions,
                        const std::string& file, std::string_view section, int record_in_section,
                        const CalcTexts& texts) {
    if (expressions) {
        // The copy keeps the place text, which quotes the record itself, out of the caller's
        // CalcTexts.
        CalcTexts here = texts;
        const std::string place = "Section <" + std::string(section) + "> of " + file + ", record " +
                                  std::to_string(record_in_section) + " after the header: " +
                                  trimmed(std::string_view(rec).substr(0, 80));
        here.place = place;
        CALC(std::string_view(rec).substr(0, 80), out, here);
        return;
    }
    // Values go into a zero-filled buffer first, so out is changed only after the record is
    // accepted. A slash, which ends list-directed input early, is accepted too.
    std::vector<double> values(out.size(), 0.0);
    const auto status = kernels::read_values(rec, std::span<double>(values));
    if (status != kernels::ListStatus::ok && status != kernels::ListStatus::slash) {
        section_stop(section, file,
                     {"record " + std::to_string(record_in_section) + " after the header:",
                      trimmed(rec),
                      "does not hold " + std::to_string(out.size()) + " numbers."});
    }
    std::copy(values.begin(), values.end(), out.begin());
}

int read_line_count(const Record& rec, const std::string& file) {
    int n = 0;
    std::string text = rec;
    // Text from "!" on is dropped, so "3 ! of 5" gives 3 and a digit in a remark is never taken
    // for the count.
    if (auto bang = text.find('!'); bang != std::string::npos) text.erase(bang);
    if (!kernels::read_first_int(text, n) || n < 0)
        section_stop("DIRS", file, {"the record after the header:", trimmed(rec),
                                    "does not give the number of lines (an integer, 0 or more)."});
    return n;
}

std::array<char, 2> read_line_labels(const Record& rec) {
    // Columns 2 to 149 are 0-based 1 to 148.
    for (std::size_t k = 148; k >= 1; --k) {
        if (k < rec.size() && rec[k] == '-') return {rec[k - 1], k + 1 < rec.size() ? rec[k + 1] : ' '};
    }
    engine::TERMINATE("<READSTR>:: Error in Reading DIRS");
}

std::array<char, 2> labels_in_columns_2_and_4(const Record& rec) {
    return {rec.size() > 1 ? rec[1] : ' ', rec.size() > 3 ? rec[3] : ' '};
}

}  // namespace zivazo::structure_text
