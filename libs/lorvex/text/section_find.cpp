#include "lorvex/section_find.h"

#include "lorvex/conversions.h"
#include "lorvex/text_split.h"

#include "fenwic/numeric.h"
#include "kernels/section_search.h"

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <vector>

namespace lorvex {
namespace {

std::string lower_copy(std::string text) {
    ConvertToLowCase(text);
    return text;
}

void blank(std::string& line, std::size_t from, std::size_t to) {
    std::fill(line.begin() + static_cast<std::ptrdiff_t>(from), line.begin() + static_cast<std::ptrdiff_t>(to), ' ');
}

// Moves line[from .. first ';' or end) to the value and blanks it and the ';'.
void take_up_to_semicolon(std::string& line, std::size_t from, std::string& value) {
    const std::size_t semicolon = std::min(line.find(';', from), line.size());
    value.append(line, from, semicolon - from);
    blank(line, from, std::min(semicolon + 1, line.size()));
}

int word_count(const std::string& value) { return ReadStringNumericalInfo(value) + 1; }

}  // namespace

void FindSect(std::span<const std::string> lines, int count, int& first, int& length, int& found_length,
              const std::string& header, const std::string& end_marker, const std::string& exception) {
    // The section search takes each line as a 150-character record folded
    // to lower case; the caller's lines stay as they are.
    kernels::LOCATE_SECTION(lines, count, first, length, found_length, header, static_cast<int>(header.size()),
                            end_marker, static_cast<int>(end_marker.size()), exception,
                            static_cast<int>(exception.size()));
}

void FindChar(std::span<std::string> lines, int count, int /*unused_length*/, const std::string& keyword,
              std::span<int> integers, int integer_count, int read_integers, std::span<double> reals,
              int real_count, int read_reals, double* /*complex_re*/, double* /*complex_im*/,
              int /*complex_count*/, int /*complex_switch*/, std::string& value, int /*text_length*/,
              int squeeze, const std::string& /*write_back_label*/, bool& has_hash, bool& has_question,
              bool& read, bool& not_found, bool& /*write_back*/, int& error, std::string& message) {
    has_hash = false;
    has_question = false;
    read = false;
    not_found = true;
    error = 0;

    const std::size_t n = std::min(lines.size(), static_cast<std::size_t>(std::max(count, 0)));
    std::size_t key_line = n;
    std::size_t key_pos = std::string::npos;
    for (std::size_t i = 0; i < n; ++i) {
        RemoveComments(lines[i]);
        key_pos = lower_copy(lines[i]).find(keyword);
        if (key_pos != std::string::npos) {
            key_line = i;
            break;
        }
    }
    if (key_line == n) return;

    std::string& line = lines[key_line];
    blank(line, key_pos, key_pos + keyword.size());
    const std::size_t equals = line.find('=', key_pos + keyword.size());
    if (equals == std::string::npos) {
        error = 1;
        message = "Error during read";
        return;
    }
    line[equals] = ' ';

    value.clear();
    take_up_to_semicolon(line, equals + 1, value);

    const bool want_integers = read_integers > 0;
    const bool want_reals = read_reals > 0;
    if (want_integers || want_reals) {
        std::size_t next = key_line + 1;
        while ((want_integers && word_count(value) < integer_count) ||
               (want_reals && word_count(value) < real_count)) {
            if (next >= n) {
                error = 1;
                message = "Error during read";
                return;
            }
            value += ' ';
            take_up_to_semicolon(lines[next++], 0, value);
        }
    }

    if (want_integers && integer_count > 0) {
        std::vector<double> numbers(static_cast<std::size_t>(integer_count), 0.0);
        ReadStringNumericalData(value, integer_count - 1, numbers);
        const std::size_t stored = std::min(integers.size(), numbers.size());
        for (std::size_t k = 0; k < stored; ++k) integers[k] = fenwic::NINT(numbers[k]);
    }
    if (want_reals && real_count > 0) {
        std::vector<double> numbers(static_cast<std::size_t>(real_count), 0.0);
        ReadStringNumericalData(value, real_count - 1, numbers);
        std::copy_n(numbers.begin(), std::min(reals.size(), numbers.size()), reals.begin());
    }

    if (squeeze > 0) RemoveBlanksAndContinuations(value);
    read = true;
    not_found = false;
}

}  // namespace lorvex
