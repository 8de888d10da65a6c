/*
 * Loads a text file whole into memory and serves it through one cursor, n_, which moves only
 * forward. The section search, next, peek and the numeric readers share that cursor, so a caller
 * first goes to a section and then takes the lines below it in file order. A numeric reader uses
 * up one line per call. Failed reads end in fault, which stops the run.
 */
#include "text_lines.h"

#include "engine/run_stop.h"
#include "kernels/charconv.h"
#include "kernels/list_directed.h"
#include "keyinput/read_char.h"
#include "keyinput/records.h"

#include <cmath>
#include <fstream>
#include <span>

namespace flex {

std::string number_text(double v) { return zivazo::trimmed(zivazo::real_item_text(v)); }

TextLines::TextLines(const std::filesystem::path& path, std::string routine, std::string kind)
    : file_(path.string()), routine_(std::move(routine)), kind_(std::move(kind)) {
    std::ifstream in(path);
    for (std::string l; std::getline(in, l);) {
        // getline removes only the line feed, so a carriage return would stay in the text and in
        // the messages that quote it.
        if (!l.empty() && l.back() == '\r') l.pop_back();
        lines_.push_back(l);
    }
}

bool TextLines::find_section(std::string_view header) {
    // The search starts at the cursor, not at the top, and a miss leaves the cursor at the end of
    // the file. Sections must therefore be asked for in file order.
    for (; n_ < lines_.size(); ++n_) {
        std::string head = lines_[n_].substr(0, 64);
        head.resize(64, ' ');
        kernels::LOWER_CASE(head, 64);
        kernels::SQUEEZE_BLANKS(head, 64);
        // Only the line is folded, so `header` must come in lower case and without blanks.
        if (head.compare(0, header.size(), header) == 0) {
            ++n_;
            return true;
        }
    }
    return false;
}

void TextLines::fault(std::size_t line, const std::string& what) const {
    engine::stop_in(routine_, {"Line " + std::to_string(line) + " of the " + kind_ + " " + file_ + ": " + what});
}

const std::string& TextLines::next() {
    if (n_ >= lines_.size()) fault(lines_.size(), "the file ends early.");
    return lines_[n_++];
}

const std::string& TextLines::peek() {
    if (n_ >= lines_.size()) fault(lines_.size(), "the file ends early.");
    return lines_[n_];
}

std::vector<double> TextLines::reals(std::size_t count) {
    // Taken before next() moves the cursor, so that a fault names the line that was read.
    const std::size_t at = line();
    const std::string& text = next();
    std::vector<double> v(count);
    // Without a "!" find gives npos, and substr then keeps the whole line.
    if (kernels::read_values(std::string_view(text).substr(0, text.find('!')), std::span<double>(v)) !=
        kernels::ListStatus::ok)
        fault(at, "\"" + text + "\" does not hold " + std::to_string(count) + " number(s).");
    for (const double x : v)
        if (!std::isfinite(x)) fault(at, "\"" + text + "\" holds a value that is not a finite number.");
    return v;
}

std::vector<std::complex<double>> TextLines::complexes(std::size_t count) {
    const std::size_t at = line();
    const std::string& text = next();
    std::vector<std::complex<double>> v(count);
    if (kernels::read_values(std::string_view(text).substr(0, text.find('!')), std::span<std::complex<double>>(v)) !=
        kernels::ListStatus::ok)
        fault(at, "\"" + text + "\" does not hold " + std::to_string(count) + " complex value(s).");
    // A NaN element went on into the dielectric matrix, whose eigensolver
    // then failed without naming the file.
    for (const auto& z : v)
        if (!std::isfinite(z.real()) || !std::isfinite(z.imag()))
            fault(at, "\"" + text + "\" holds a value that is not a finite number.");
    return v;
}

}  // namespace flex
