/*
 * Reads a stored density file into a StoredScf and, where its control section asks for it, the
 * custom maps that carry the stored density over to the current run. The text is taken in whole,
 * but only its leading lines are split at first, to find the version, the scheme keywords and the
 * start of the data section. The data then come either from content already known for this very
 * text or from a group-by-group parse. Map sizes depend on the stored counts, so the maps are read
 * once those are in, and the interval check waits for the stored FFT mesh. Input that does not fit
 * ends the run with a message.
 */
#include "scfsetup/scffile_reader.h"

#include "density/data_groups.h"
#include "density/known_density.h"
#include "engine/run_stop.h"
#include "kernels/list_directed.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace scfsetup {
namespace {

// The width counts columns of the raw line, before blanks are dropped. "  Input = Classic" becomes
// "input=classic", so headers compare equal however they are spaced or capitalised.
std::string squeezed_lower(const std::string& line, std::size_t width) {
    std::string s;
    for (std::size_t i = 0; i < std::min(width, line.size()); ++i) {
        const char c = line[i];
        if (c != ' ' && c != '\t' && c != '\r') s += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

// Unlike squeezed_lower this keeps blanks and length, so a position found in the result is also
// valid in the original line; control_code relies on that.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// Turns a fault thrown by the data parser into the stop message of this reader, with the line and
// detail the parser gave.
[[noreturn]] void does_not_fit(const std::string& path, const density::DataFileFault& f) {
    engine::stop_in("READSCF", {"Stored density file SCFFILE " + path, "line " + std::to_string(f.line) + ": " + f.detail + "."},
                    "<READSCF> :: SCFFILE DOES NOT FIT THIS RUN");
}

// A keyword's code is its position in words, so the order of that list is part of the meaning:
// entries may be added at the end but not rearranged. The key must be in lower case, as it is
// sought in a lowered line.
struct KeyInfo {
    const char* key;
    const char* name;
    std::vector<std::string> words;
};

// The first line holding the key directly followed by "=" decides, and later ones are ignored.
// "SchemeINT=Slab ! text" is cut at the "!", becomes "slab" and gives 4. A missing key counts as
// "auto", code 0, while an empty or unknown value ends the run.
int control_code(const std::vector<std::string>& section, const KeyInfo& k) {
    std::string value = "auto";
    for (const auto& line : section) {
        const std::string l = lower(line);
        const auto p = l.find(std::string(k.key) + "=");
        if (p == std::string::npos) continue;
        std::string v = line.substr(p + std::string(k.key).size() + 1);
        v = v.substr(0, v.find('!'));
        value = squeezed_lower(v, v.size());
        break;
    }
    for (std::size_t i = 0; i < k.words.size(); ++i)
        if (value == k.words[i]) return static_cast<int>(i);
    engine::TERMINATE(std::string("Wrong <<") + k.name + ">> keyword in SCFFILE");
}

// The rows of a subsection: the lines after its header, one row per line.
std::size_t subsection_start(const std::vector<std::string>& buffered, const std::string& header, const std::string& path) {
    // The header is passed in lower case and without its closing ">", which the message adds. The
    // search covers the whole buffer, so the subsections may stand in any order.
    for (std::size_t i = 0; i < buffered.size(); ++i)
        if (lower(buffered[i]).find(header) != std::string::npos) return i + 1;
    engine::stop_in("READSCF", {"Stored density file SCFFILE " + path,
                                "asks for a custom map but has no subsection " + header + ">."},
                    "<READSCF> :: MISSING SUBSECTION IN SCFFILE");
}

// Reads one row and moves line on only after success, so successive calls walk down a subsection.
// The last buffered line is the header of the data section and is never read as a row. The buffer
// cannot be empty here, since line comes from a header found in it.
template <class T>
void read_row(const std::vector<std::string>& buffered, std::size_t& line, std::span<T> row, const std::string& what,
              const std::string& path) {
    // A row that runs into the data section is a short subsection.
    if (line >= buffered.size() - 1) {
        engine::stop_in("READSCF", {"Stored density file SCFFILE " + path, "subsection " + what + " ends early."},
                        "<READSCF> :: MISSING SUBSECTION IN SCFFILE");
    }
    if (kernels::read_values(buffered[line], row) != kernels::ListStatus::ok)
        engine::stop_in("READSCF", {"Stored density file SCFFILE " + path,
                                    "line " + std::to_string(line + 1) + ": cannot read a row of " + what + "."},
                        "<READSCF> :: MISSING SUBSECTION IN SCFFILE");
    ++line;
}

// The "cust" maps the control section asks for, sized by the current run and
// by the stored counts, from the buffered lines before the data section.
void read_custom_maps(StoredScf& out, const std::vector<std::string>& buffered, const CurrentCounts& cur) {
    // The stored counts must be filled in before this point, because they set the row lengths used
    // below.
    const auto& c = out.stored;
    const std::string& path = out.path;
    const auto na = static_cast<std::size_t>(c.natom), ns = static_cast<std::size_t>(c.nsort);
    const auto cn = static_cast<std::size_t>(cur.natom), cs = static_cast<std::size_t>(cur.nsort);
    const auto cspin = static_cast<std::size_t>(cur.nspin), corb = static_cast<std::size_t>(cur.norbs);
    auto& m = out.custom;
    if (out.scheme[0] == SCHEME_CUST) {
        std::size_t line = subsection_start(buffered, "<subsection=cmts", path);
        m.atom_map.assign(cn * na, 0.0);
        m.sort_map.assign(cs * ns, 0.0);
        std::vector<double> row(na);
        for (std::size_t i = 0; i < cn; ++i) {
            read_row(buffered, line, std::span<double>(row), "cmts", path);
            // The maps are stored by columns with the current index running fastest, though the
            // file gives them by rows. With cn = 2 and na = 3, the last value of the second row
            // goes to 1 + 2 * 2 = 5.
            for (std::size_t j = 0; j < na; ++j) m.atom_map[i + cn * j] = row[j];
        }
        // The sort rows follow the atom rows directly in the same subsection, but hold one value
        // per stored sort, so the row buffer changes its length.
        row.assign(ns, 0.0);
        for (std::size_t s = 0; s < cs; ++s) {
            read_row(buffered, line, std::span<double>(row), "cmts", path);
            for (std::size_t j = 0; j < ns; ++j) m.sort_map[s + cs * j] = row[j];
        }
    }
    const auto nspin_old = static_cast<std::size_t>(c.nspin), norbs_old = static_cast<std::size_t>(c.norbs);
    if (out.scheme[2] == SCHEME_CUST) {
        std::size_t line = subsection_start(buffered, "<subsection=cmag", path);
        m.spin_map_rho.assign(cspin * nspin_old, 0.0);
        m.spin_map_fld.assign(cspin * nspin_old, 0.0);
        std::vector<double> row(nspin_old);
        // The whole density map comes first in the file, then the field map, each with one row per
        // current spin.
        for (auto* target : {&m.spin_map_rho, &m.spin_map_fld})
            for (std::size_t k = 0; k < cspin; ++k) {
                read_row(buffered, line, std::span<double>(row), "cmag", path);
                for (std::size_t j = 0; j < nspin_old; ++j) (*target)[k + cspin * j] = row[j];
            }
    }
    if (out.scheme[3] == SCHEME_CUST) {
        std::size_t line = subsection_start(buffered, "<subsection=mrot", path);
        const std::size_t inner = cspin * corb, old = nspin_old * norbs_old;
        m.spin_rot.assign(inner * old * (cs + 1), 0.0);
        std::vector<std::complex<double>> row(old);
        // There are cs + 1 blocks, one more than there are sorts, hence the <= here and the size
        // above. Within a block the spin k runs fastest down the rows, then o. With cspin = 2,
        // corb = 1, old = 2 and cs = 1, the last value lands at 1 + 2 * (1 + 2 * 1) = 7 of 8.
        for (std::size_t s = 0; s <= cs; ++s)
            for (std::size_t o = 0; o < corb; ++o)
                for (std::size_t k = 0; k < cspin; ++k) {
                    read_row(buffered, line, std::span<std::complex<double>>(row), "mrot", path);
                    for (std::size_t p = 0; p < old; ++p) m.spin_rot[(k + cspin * o) + inner * (p + old * s)] = row[p];
                }
    }
    if (out.scheme[1] == SCHEME_CUST) {
        std::size_t line = subsection_start(buffered, "<subsection=cint", path);
        // The first row gives the number of intervals, then the direction they run along.
        int head[2] = {0, 0};
        read_row(buffered, line, std::span<int>(head), "cint", path);
        const int nmax = std::max({cur.nfft[0], cur.nfft[1], cur.nfft[2]});
        if (head[0] > nmax)
            engine::stop_in("READSCF", {"Stored density file SCFFILE " + path,
                                        "subsection cint has " + std::to_string(head[0]) + " rows; at most " +
                                            std::to_string(nmax) + " fit the FFT mesh."},
                            "<READSCF> :: MISSING SUBSECTION IN SCFFILE");
        // Intervals along a direction other than 1, 2 or 3 copy nothing:
        // the interstitial density of the stored file does not enter.
        m.int_direction = head[1];
        for (int i = 0; i < head[0]; ++i) {
            std::array<int, 6> r{};
            read_row(buffered, line, std::span<int>(r), "cint", path);
            // The first pair is the interval on the current mesh, the second the one on the stored
            // mesh. Absolute lengths are compared, so the stored interval may run backwards: 0 9
            // 19 10 passes with 9 steps on both sides.
            if (std::abs(r[3] - r[2]) != std::abs(r[1] - r[0])) engine::TERMINATE("<INI_READSCF> :: FFT INTERVALS DO NOT MATCH");
            m.int_rows.push_back(r);
        }
    }

}

// The "cint" intervals must lie inside the current mesh and the stored one.
void check_cint_fits(const StoredScf& out, const CurrentCounts& cur) {
    const auto& c = out.stored;
    const auto& m = out.custom;
    const std::string& path = out.path;
    // This is kept apart from reading the rows because the parser delivers the stored FFT mesh
    // only after the maps have been read.
    for (const auto& row : m.int_rows) {
        const int d = m.int_direction;
        if (d < 1 || d > 3) break;  // a direction outside 1..3 copies nothing
        const auto du = static_cast<std::size_t>(d - 1);
        // Mesh points count from 0, so a mesh of 20 admits 0 to 19. A stored file without plane
        // waves is taken as a mesh of one point, where only index 0 fits. The min and max allow
        // for a reversed stored interval.
        const bool fits = row[0] >= 0 && row[1] < cur.nfft[du] && std::min(row[2], row[3]) >= 0 &&
                          std::max(row[2], row[3]) < (c.nplw < 0 ? 1 : c.nfft[du]);
        if (!fits)
            engine::stop_in("READSCF", {"Stored density file SCFFILE " + path,
                                        "subsection cint has an interval outside the FFT meshes: " + std::to_string(row[0]) +
                                            " " + std::to_string(row[1]) + " " + std::to_string(row[2]) + " " +
                                            std::to_string(row[3]) + "."},
                            "<READSCF> :: MISSING SUBSECTION IN SCFFILE");
    }
}

// The first `count` lines of a text, split as data_file_lines splits it.
std::vector<std::string> leading_lines(const std::string& text, std::size_t count) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size() && lines.size() < count;) {
        // A last line without a newline ends at the end of the text, and a newline at the very end
        // adds no empty line.
        const std::size_t end = std::min(text.find('\n', at), text.size());
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        at = end + 1;
    }
    return lines;
}

}  // namespace

StoredScf read_scffile(const std::string& path, const CurrentCounts& cur) {
    StoredScf out;
    out.path = path;
    // Binary mode hands over the bytes unchanged on every platform; carriage returns are dropped
    // when the lines are split.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        engine::stop_in("READSCF", {"Input data file SCFFILE " + path, "cannot be found. Check for its existence",
                                    "and/or correct path."});
    const std::string text = density::whole_stream_text(in);
    // The header and the control section lie within the first 101 lines; the
    // whole text is split only when it has to be parsed.
    const std::vector<std::string> lines = leading_lines(text, 101);

    std::size_t start = 0;
    if (!lines.empty()) {
        const std::string head = squeezed_lower(lines[0], 64);
        // The limits are positions in the squeezed text, so blanks in the first line do not count
        // towards them.
        auto starts_within = [&](const std::string& what, std::size_t last) {
            const auto p = head.find(what);
            return p != std::string::npos && p <= last;
        };
        const bool header = starts_within("input=classic", 51) || starts_within("input=modern", 51);
        out.version2 = starts_within("version=2", 54);
        if (header) start = 1;
    }

    std::vector<std::string> buffered;
    if (out.version2) {
        bool found = false;
        // At most 100 lines are buffered; with the optional header line that makes the 101 split
        // above. The data header is itself kept as the last entry, which read_row and the parser's
        // start line both depend on.
        for (std::size_t i = start; i < lines.size() && buffered.size() < 100; ++i) {
            buffered.push_back(lines[i]);
            if (squeezed_lower(lines[i], 64).rfind("<section=data", 0) == 0) {
                found = true;
                break;
            }
        }
        if (!found) engine::TERMINATE("<INI_READSCF> :: NO DATA SECTION");
        // The control section: from its header to the next section header.
        std::vector<std::string> ctrl;
        for (std::size_t i = 0; i < buffered.size(); ++i) {
            if (lower(buffered[i]).find("<section=ctrl") == std::string::npos) continue;
            // A "<subsection=" line does not contain "<section=", so it does not end the control
            // section. Without a control section ctrl stays empty and the four schemes come out as
            // "auto".
            for (std::size_t j = i + 1; j < buffered.size() && lower(buffered[j]).find("<section=") == std::string::npos; ++j)
                ctrl.push_back(buffered[j]);
            break;
        }
        // The entries of scheme follow this order, and read_custom_maps picks them by number: 0
        // for cmts, 1 for cint, 2 for cmag, 3 for mrot.
        const KeyInfo keys[4] = {{"schememts", "SchemeMTS", {"auto", "cust"}},
                                 {"schemeint", "SchemeINT", {"auto", "cust", "plws", "cell", "slab"}},
                                 {"schememag", "SchemeMAG", {"auto", "cust"}},
                                 {"schemerot", "SchemeROT", {"auto", "cust"}}};
        for (std::size_t k = 0; k < 4; ++k) out.scheme[k] = control_code(ctrl, keys[k]);
    }

    auto& c = out.stored;
    try {
        // The text this run has just written (the density made from free
        // atoms) reads as what it was written from: the parser would find
        // every group in order and refuse none of it.
        if (const auto known = density::known_density_content(text)) {
            c = *known;
            read_custom_maps(out, buffered, cur);
            check_cint_fits(out, cur);
            return out;
        }
        const std::vector<std::string> all_lines = density::data_file_lines(text);
        // Parsing starts just behind the data header: one header line and 12 buffered lines give
        // index 13, counted from 0. Without version 2 nothing is buffered, and the data follow the
        // optional header line directly.
        density::DataGroupParser groups(all_lines, start + buffered.size(), density::DataFileKind::density,
                                        density::DataFileNaming::stored_copy);
        // The groups are read in the order they have in the file, so these calls cannot be
        // rearranged. The maps fit in once the counts are known, and the interval check has to
        // follow read_interstitial.
        groups.read_counts(c);
        groups.read_sorts(c);
        read_custom_maps(out, buffered, cur);
        groups.read_structure(c);
        groups.read_sphere(c);
        groups.read_interstitial(c);
        check_cint_fits(out, cur);
        groups.read_linearisation(c);
        groups.read_last_record(c);
    } catch (const density::DataFileFault& f) {
        does_not_fit(path, f);
    }
    return out;
}

}  // namespace scfsetup
