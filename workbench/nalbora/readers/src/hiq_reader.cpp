/*
 * Parses a sectioned text file of frequency-dependent matrices into checked, flat value arrays.
 * Lines are first sorted into control entries and raw sections of frequency blocks, without
 * judging their shape. The number of q coordinates, spins and bands is then deduced by trying
 * layouts on the first blocks of two sections until exactly one fits. With that layout each block
 * is checked against section REHI and copied without its q lines, and the accessors compute
 * positions in the result from the same layout. Any misfit ends the reading with the line
 * concerned where there is one.
 */
#include "readers/hiq_reader.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>

#include "readers/result_file.h"

namespace nalbora::readers {

namespace {

constexpr std::size_t kPerLine = 5;
// A window of more bands than this is no layout the task writes.
constexpr int kMostBands = 512;

// Keeps the length of the text, so a position found in the lowered line is also valid in the
// original one; the reader uses this for labels and frequencies.
std::string lower(std::string_view s) {
    std::string t(s);
    for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return t;
}

std::string trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(' ');
    // An all-blank text has no last character to search for and comes back empty.
    if (first == std::string_view::npos) return {};
    return std::string(s.substr(first, s.find_last_not_of(' ') - first + 1));
}

// Dropping blanks as well as case lets "< Section = REHI >" match "<section=". Positions in the
// result do not carry over to the original line.
std::string squeezed(std::string_view s) {
    std::string t;
    for (char c : s)
        if (c != ' ') t += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return t;
}

// The numbers of a data line; nothing when a field is no number.
std::optional<std::vector<double>> numbers(std::string_view line) {
    std::vector<double> v;
    std::size_t at = 0;
    while (true) {
        at = line.find_first_not_of(' ', at);
        // A line without any field gives an empty list, which is different from the nothing
        // returned for a bad field.
        if (at == std::string_view::npos) return v;
        const std::size_t end = std::min(line.find(' ', at), line.size());
        double x = 0.0;
        const char* first = line.data() + at;
        const char* last = line.data() + end;
        // from_chars does not accept a leading plus sign, so it is stepped over.
        if (*first == '+') ++first;
        const auto r = std::from_chars(first, last, x);
        // The pointer test turns down a field with trailing characters such as "1.5x", and the
        // last test drops "inf" and "nan", which from_chars would accept.
        if (r.ec != std::errc() || r.ptr != last || !std::isfinite(x)) return std::nullopt;
        v.push_back(x);
        at = end;
    }
}

// The line number is kept so that a misfit found after the whole file is read can still be
// reported at its place.
struct DataLine {
    std::size_t number;
    std::vector<double> values;
};

// Here the line is that of the frequency itself, which stands before the data lines.
struct Block {
    double frequency;
    std::size_t line;
    std::vector<DataLine> lines;
};

struct RawSection {
    HiqPart part;
    std::string name, label;
    std::size_t line;
    std::vector<Block> blocks;
};

// q is the number of values on a point's q line, with 0 meaning there is no such line.
struct Layout {
    int q = 0, nspin = 1, bands = 1;
    std::size_t record(HiqPart part) const {
        const auto b2 = static_cast<std::size_t>(bands) * static_cast<std::size_t>(bands);
        // A tensor record has nine band matrices and no closing value; the others have one matrix
        // and a closing value. Two bands give 36 and 5 values.
        return part == HiqPart::tensor ? 9 * b2 : b2 + 1;
    }
};

// Walks the lines of one block by a layout: the q line of each point, then
// one record per spin pair, five values to a line.
class BlockWalk {
public:
    BlockWalk(const Block& b, const Layout& l, HiqPart part) : block_(b), layout_(l), length_(l.record(part)) {}

    // The number of q-mesh points the block holds, or nothing when its lines
    // do not fit the layout (`bad` is then the index of the first line that
    // does not).
    std::optional<std::size_t> points(std::size_t* bad = nullptr) const {
        // An empty block fits any layout with a count of 0, so callers have to look at the count
        // as well.
        std::size_t i = 0, count = 0;
        const auto& lines = block_.lines;
        auto miss = [&](std::size_t at) {
            if (bad) *bad = at;
            return std::optional<std::size_t>{};
        };
        while (i < lines.size()) {
            if (layout_.q > 0) {
                if (lines[i].values.size() != static_cast<std::size_t>(layout_.q)) return miss(i);
                ++i;
            }
            for (int pair = 0; pair < layout_.nspin * layout_.nspin; ++pair)
                for (std::size_t left = length_; left > 0;) {
                    // A record always starts on a new line and only its last line may be short: 17
                    // values stand as 5, 5, 5 and 2.
                    const std::size_t want = std::min(left, kPerLine);
                    // When the block ends inside a record, the index passed on equals the number
                    // of lines, which is how the caller tells this from a line of the wrong
                    // length.
                    if (i >= lines.size() || lines[i].values.size() != want) return miss(i);
                    left -= want;
                    ++i;
                }
            ++count;
        }
        return count;
    }

private:
    // Only references are held, so the block and the layout must outlive the walk.
    const Block& block_;
    const Layout& layout_;
    std::size_t length_;
};

// The REHI records of a block close with the sum of their values, to the
// five digits of the text.
bool sums_hold(const Block& b, const Layout& l) {
    // Joining the lines makes a record one run of values. The layout must already have passed
    // BlockWalk, or the indexing below would run past the end.
    std::vector<double> all;
    for (const DataLine& d : b.lines) all.insert(all.end(), d.values.begin(), d.values.end());
    const std::size_t n = l.record(HiqPart::real), pairs = static_cast<std::size_t>(l.nspin * l.nspin);
    const std::size_t q = static_cast<std::size_t>(l.q);
    for (std::size_t at = 0; at < all.size();) {
        at += q;
        for (std::size_t p = 0; p < pairs; ++p, at += n) {
            double s = 0.0, size = 0.0;
            for (std::size_t k = 0; k + 1 < n; ++k) {
                s += all[at + k];
                size += std::abs(all[at + k]);
            }
            const double written = all[at + n - 1];
            // The tolerance grows with the sizes of the terms and not with their sum, because
            // terms of opposite sign can cancel. For 1, -1, 2, 0 closed by 2 it is 1e-5 * (4 + 2)
            // = 6e-5.
            if (std::abs(s - written) > 1e-5 * (size + std::abs(written)) + 1e-300) return false;
        }
    }
    return true;
}

std::string section_name(HiqPart p) {
    switch (p) {
        case HiqPart::real: return "REHI";
        case HiqPart::imaginary: return "IMHI";
        case HiqPart::harmonic: return "HI-L";
        case HiqPart::tensor: return "IMTR";
    }
    return {};
}

}  // namespace

// The first matching entry wins, with blanks and case ignored on both sides. A missing key and an
// empty value both return an empty string.
std::string HiqFile::control_value(const std::string& key) const {
    const std::string want = squeezed(key);
    for (const HiqControlEntry& e : control)
        if (squeezed(e.key) == want) return e.value;
    return {};
}

std::size_t HiqFile::record_length(HiqPart part) const { return Layout{q_coordinates, nspin, bands}.record(part); }

// All indices count from 1, with the frequency slowest, then the point, s1 and s2. With one spin,
// two bands and three points, the second frequency's first point is record 3 and starts at 3 * 5 =
// 15 in REHI. The indices must be in range: at() in the callers tests only the final position
// against the whole section.
std::size_t HiqFile::record_start(const HiqSection& s, int j, int point, int s1, int s2) const {
    const std::size_t pairs = static_cast<std::size_t>(nspin * nspin);
    const std::size_t index = ((static_cast<std::size_t>(j - 1) * qpoints.size() + static_cast<std::size_t>(point - 1)) *
                                   pairs +
                               static_cast<std::size_t>((s1 - 1) * nspin + (s2 - 1)));
    return index * record_length(s.part);
}

// b1 runs fastest: with two bands, b1 = 1 and b2 = 2 is the third value of the record.
double HiqFile::value(const HiqSection& s, int j, int point, int s1, int s2, int b1, int b2) const {
    return s.values.at(record_start(s, j, point, s1, s2) + static_cast<std::size_t>((b2 - 1) * bands + (b1 - 1)));
}

// Takes the last value of the record, which is a sum only in parts that close with one; in a
// tensor record it is an ordinary element.
double HiqFile::record_sum(const HiqSection& s, int j, int point, int s1, int s2) const {
    return s.values.at(record_start(s, j, point, s1, s2) + record_length(s.part) - 1);
}

double HiqFile::tensor(const HiqSection& s, int j, int point, int s1, int s2, int b, int c, int b1, int b2) const {
    // From slowest to fastest the order is c, b, b2, b1. With two bands, b = 2, c = 1, b1 = 1 and
    // b2 = 2 give ((0 + 1) * 2 + 1) * 2 + 0 = 6.
    const int k = (((c - 1) * 3 + (b - 1)) * bands + (b2 - 1)) * bands + (b1 - 1);
    return s.values.at(record_start(s, j, point, s1, s2) + static_cast<std::size_t>(k));
}

HiqFile read_hiq_file(const std::string& path) {
    ResultFile file(path);
    HiqFile out;
    out.path = path;
    std::string line;
    if (!file.next_line(line)) file.fail(1, "the file is empty.");
    if (squeezed(line).find("<file=hiqfile") == std::string::npos)
        file.fail(1, "this is no HIQFILE: the first line does not name it.");

    bool in_control = false;
    std::vector<RawSection> raw;
    while (true) {
        // Fetched before the line is read, since it names the line that comes next.
        const std::size_t number = file.next_line_number();
        if (!file.next_line(line)) break;
        const std::string low = lower(line);
        const std::string flat = squeezed(line);
        if (flat.empty()) continue;
        if (flat.rfind("<section=", 0) == 0) {
            // The name starts after the nine characters of "<section=" and ends at ">", or at the
            // end of the line if there is none.
            const std::string name = flat.substr(9, flat.find('>') == std::string::npos ? std::string::npos
                                                                                          : flat.find('>') - 9);
            in_control = name == "ctrl";
            if (in_control) continue;
            RawSection s{HiqPart::real, name, {}, number, {}};
            if (name == "rehi") s.part = HiqPart::real;
            else if (name == "imhi") s.part = HiqPart::imaginary;
            else if (name == "hi-l") {
                s.part = HiqPart::harmonic;
                const std::size_t at = low.find("data:");
                // The label is cut from the original line to keep its case; 5 is the length of
                // "data:".
                if (at != std::string::npos) s.label = trimmed(std::string_view(line).substr(at + 5));
            } else if (name == "imtr") s.part = HiqPart::tensor;
            else file.fail(number, "the section \"" + name + "\" is none of CTRL, REHI, IMHI, HI-L and IMTR.");
            raw.push_back(std::move(s));
            continue;
        }
        if (in_control) {
            std::string_view text(line);
            // A line of blanks and asterisks is decoration, and a "!" below starts a remark that
            // is cut off.
            if (text.find_first_not_of(" *") == std::string_view::npos) continue;
            text = text.substr(0, text.find('!'));
            if (trimmed(text).empty()) continue;
            const std::size_t eq = text.find('=');
            if (eq == std::string_view::npos) file.fail(number, "a control line without \"=\".");
            // Split at the first "=", so a value may itself contain one.
            out.control.push_back({trimmed(text.substr(0, eq)), trimmed(text.substr(eq + 1))});
            continue;
        }
        if (raw.empty()) {
            if (line.find_first_not_of(" *") == std::string::npos) continue;
            file.fail(number, "text before the first section.");
        }
        RawSection& s = raw.back();
        // This test must come before the plain number parse, which would reject the words of the
        // remark.
        if (low.find("! frequency") != std::string::npos) {
            const auto v = numbers(line.substr(0, low.find('!')));
            if (!v || v->size() != 1) file.fail(number, "the frequency line holds no single frequency.");
            s.blocks.push_back({v->front(), number, {}});
            continue;
        }
        const auto v = numbers(line);
        if (!v) file.fail(number, "text where a number stands in section " + section_name(s.part) + ".");
        if (s.blocks.empty()) file.fail(number, "data of section " + section_name(s.part) + " before its first frequency line.");
        // The length of the line is not judged yet, because the layout is only known once all
        // sections are in.
        s.blocks.back().lines.push_back({number, *v});
    }

    if (raw.empty())
        file.fail(0, "the file holds only its control part: the chi(q,w) task has not written its results yet.");
    // Returns the first section of a part as a pointer into raw, so raw must not grow while the
    // results are in use.
    auto find = [&](HiqPart p) -> const RawSection* {
        for (const RawSection& s : raw)
            if (s.part == p) return &s;
        return nullptr;
    };
    for (HiqPart p : {HiqPart::real, HiqPart::imaginary, HiqPart::harmonic, HiqPart::tensor})
        if (!find(p)) file.fail(0, "the section " + section_name(p) + " is missing.");
    // HI-L is left out here because it may appear many times.
    for (HiqPart p : {HiqPart::real, HiqPart::imaginary, HiqPart::tensor})
        if (std::count_if(raw.begin(), raw.end(), [p](const RawSection& s) { return s.part == p; }) > 1)
            file.fail(0, "the section " + section_name(p) + " stands twice.");
    const RawSection& real = *find(HiqPart::real);
    const RawSection& tensor = *find(HiqPart::tensor);
    if (real.blocks.empty()) file.fail(real.line, "section REHI holds no frequency block.");
    if (tensor.blocks.empty()) file.fail(tensor.line, "section IMTR holds no frequency block.");

    // The layout: the q line's length, the spins and the window bands that
    // the first blocks of REHI and IMTR both fit, with the REHI sums.
    std::vector<Layout> fits;
    // The total count of values caps the band search below.
    std::size_t values = 0;
    for (const DataLine& d : real.blocks.front().lines) values += d.values.size();
    for (int q = 0; q <= 3; ++q)
        for (int nspin = 1; nspin <= 2; ++nspin)
            for (int bands = 1; bands <= kMostBands; ++bands) {
                const Layout l{q, nspin, bands};
                // Records grow with the number of bands, so once one set of spin pairs exceeds the
                // block no larger window can fit.
                if (static_cast<std::size_t>(nspin * nspin) * l.record(HiqPart::real) > values) break;
                const auto p = BlockWalk(real.blocks.front(), l, HiqPart::real).points();
                // No q line means a q-mesh without divisions: one point.
                if (!p || *p == 0 || (q == 0 && *p != 1)) continue;
                // REHI alone can be ambiguous. Four lines of two values fit one band with two
                // spins and no q line, but also one band, one spin and two points with two
                // coordinates each. IMTR tells them apart, as its nine-value records break into
                // lines of 5 and 4.
                const auto t = BlockWalk(tensor.blocks.front(), l, HiqPart::tensor).points();
                // A tensor walk that fails yields nothing, which also differs from p. The sums
                // come last because they need a layout that fits.
                if (t != p || !sums_hold(real.blocks.front(), l)) continue;
                fits.push_back(l);
            }
    if (fits.empty())
        file.fail(real.blocks.front().line,
                  "the records of the first frequency block fit no layout of spins and window bands.");
    // Two fitting layouts would give the same numbers different meanings, so the file is refused
    // instead of taking the first.
    if (fits.size() > 1)
        file.fail(real.blocks.front().line,
                  "the records of the first frequency block fit more than one layout of spins and window bands.");
    const Layout layout = fits.front();
    out.nspin = layout.nspin;
    out.bands = layout.bands;
    out.q_coordinates = layout.q;
    const std::size_t points = *BlockWalk(real.blocks.front(), layout, HiqPart::real).points();

    // The frequencies and q-points of REHI become the reference for all sections.
    for (const Block& b : real.blocks) out.frequencies.push_back(b.frequency);
    for (std::size_t at = 0, p = 0; p < points; ++p) {
        std::array<double, 3> q{};
        if (layout.q > 0) {
            const auto& v = real.blocks.front().lines[at].values;
            // With fewer than three coordinates the remaining ones stay 0.
            std::copy(v.begin(), v.end(), q.begin());
        }
        out.qpoints.push_back(q);
        // Steps over one whole point: its q line, if any, and the lines of its records, rounded
        // up. Four bands give 17 values and (17 + 4) / 5 = 4 lines for each spin pair.
        at += (layout.q > 0 ? 1 : 0) +
              static_cast<std::size_t>(layout.nspin * layout.nspin) *
                  ((layout.record(HiqPart::real) + kPerLine - 1) / kPerLine);
    }

    const std::string nomg = out.control_value("nOmgCHI");
    if (!nomg.empty()) {
        int n = -1;
        const auto r = std::from_chars(nomg.data(), nomg.data() + nomg.size(), n);
        // The key holds one less than the number of blocks: 10 calls for 11. A missing key, or a
        // value that does not start with an integer, skips the check.
        if (r.ec == std::errc() && n + 1 != static_cast<int>(out.frequencies.size()))
            file.fail(real.line, "section REHI holds " + std::to_string(out.frequencies.size()) +
                                     " frequency blocks where the control part names " + std::to_string(n + 1) + ".");
    }
    const std::string lwave = lower(out.control_value("L-wave"));
    const std::size_t harmonics =
        static_cast<std::size_t>(std::count_if(raw.begin(), raw.end(), [](const RawSection& s) { return s.part == HiqPart::harmonic; }));
    // Only the first letter counts, and its position in "spdf" is l. A value starting with d gives
    // l = 2 and calls for 3 * 3 + 1 = 10 sections; other letters are not checked.
    if (!lwave.empty() && std::string("spdf").find(lwave[0]) != std::string::npos) {
        const std::size_t l = std::string("spdf").find(lwave[0]);
        if (harmonics != (l + 1) * (l + 1) + 1)
            file.fail(0, "the file holds " + std::to_string(harmonics) + " HI-L sections where L-wave " + lwave +
                             " needs " + std::to_string((l + 1) * (l + 1) + 1) + ".");
    }

    for (const RawSection& s : raw) {
        HiqSection section{s.part, s.label, s.line, {}};
        const std::string name = section_name(s.part);
        if (s.blocks.size() != out.frequencies.size())
            file.fail(s.line, "section " + name + " holds " + std::to_string(s.blocks.size()) +
                                  " frequency blocks where REHI holds " + std::to_string(out.frequencies.size()) + ".");
        for (std::size_t j = 0; j < s.blocks.size(); ++j) {
            const Block& b = s.blocks[j];
            // Compared exactly, with no tolerance for rounding.
            if (b.frequency != out.frequencies[j])
                file.fail(b.line, "frequency " + std::to_string(j + 1) + " of section " + name +
                                      " differs from the one of section REHI.");
            std::size_t bad = 0;
            const auto p = BlockWalk(b, layout, s.part).points(&bad);
            if (!p) {
                // If the block ended too early there is no offending line, so its last line is
                // reported.
                const std::size_t at = bad < b.lines.size() ? b.lines[bad].number : (b.lines.empty() ? b.line : b.lines.back().number);
                file.fail(at, "section " + name + ": the line does not fit records of " +
                                  std::to_string(layout.record(s.part)) + " values for " + std::to_string(layout.nspin) +
                                  " spin(s) and " + std::to_string(layout.bands) + " window band(s)" +
                                  (bad < b.lines.size() ? "." : ": the block ends inside a record."));
            }
            // Also catches an empty block, which passes the walk with 0 points, while the layout
            // search has made sure that the first block has at least one.
            if (*p != points)
                file.fail(b.line, "section " + name + ", frequency " + std::to_string(j + 1) + " holds " +
                                      std::to_string(*p) + " q-mesh points where the first block holds " +
                                      std::to_string(points) + ".");
            // The walk and the point count have both been checked by now, so neither the lines nor
            // out.qpoints can be overrun in this loop.
            std::size_t point = 0;
            for (std::size_t i = 0; i < b.lines.size();) {
                if (layout.q > 0) {
                    const auto& v = b.lines[i].values;
                    if (!std::equal(v.begin(), v.end(), out.qpoints[point].begin()))
                        file.fail(b.lines[i].number, "the q-point differs from the one of section REHI.");
                    ++i;
                }
                const std::size_t lines_of_point =
                    static_cast<std::size_t>(layout.nspin * layout.nspin) *
                    ((layout.record(s.part) + kPerLine - 1) / kPerLine);
                // Only record values are appended, one after the other, which is the order
                // record_start counts on.
                for (std::size_t k = 0; k < lines_of_point; ++k, ++i)
                    section.values.insert(section.values.end(), b.lines[i].values.begin(), b.lines[i].values.end());
                ++point;
            }
        }
        out.sections.push_back(std::move(section));
    }
    return out;
}

int load_hiq_file(const std::string& path, HiqFile& out, std::string* why) {
    try {
        // The assignment happens only when reading succeeds, so out keeps its old content after a
        // fault. Exceptions of other types pass through to the caller.
        out = read_hiq_file(path);
        return 0;
    } catch (const ReadFault& fault) {
        if (why) *why = fault.what();
        return 1;
    }
}

}  // namespace nalbora::readers
