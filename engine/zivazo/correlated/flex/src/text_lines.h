#pragma once
// The lines of a per-q text file for the readers of this folder: every read
// starts on a new line and takes its values in free format (the rest of the
// line, from a "!" on, is never read); a file that ends early or a value
// that cannot be read stops naming the file and the line.

#include <complex>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace flex {

// A value in a message: the shortest text that reads back as it.
std::string number_text(double v);

class TextLines {
public:
    // `kind` names the file in the messages ("chi0 file", "PAIFILE"),
    // `routine` the reader.
    TextLines(const std::filesystem::path& path, std::string routine, std::string kind);

    // Moves past the first line whose first 64 characters, folded and
    // without blanks, begin with `header`; false when there is none.
    bool find_section(std::string_view header);
    const std::string& next();
    // The line the next read takes, left unread.
    const std::string& peek();
    std::vector<double> reals(std::size_t count);
    std::vector<std::complex<double>> complexes(std::size_t count);
    // The 1-based number of the line the next read takes.
    std::size_t line() const { return n_ + 1; }
    [[noreturn]] void fault(std::size_t line, const std::string& what) const;

private:
    std::vector<std::string> lines_;
    std::size_t n_ = 0;
    std::string file_, routine_, kind_;
};

}  // namespace flex
