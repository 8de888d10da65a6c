/*
 * Looks up the defaults of an element in the atomic directory, starting from the text of its
 * nuclear charge. The charge gives the element title, the title gives the file name, and the
 * file's sections then fill the result one after another. A charge that does not parse, or a file
 * that is missing or cannot be read, ends the search early with a message. A key that is absent or
 * does not parse is passed over without one, and its field stays as it was constructed.
 */
#include "setup/element_defaults.h"

#include "setup/key_lines.h"
#include "setup/text_tools.h"

#include "lorvex/notations.h"
#include "platform/file_error.h"

#include <cmath>

namespace nalbora::setup {
namespace {

// The list must have at least five words, but only the first four are parsed and kept. One word
// that does not parse drops the whole list, so a caller never gets a partly filled array.
template <class T, class Parse>
std::optional<std::array<T, 4>> four(KeyLines& k, const Section& s, const char* key, Parse parse) {
    const auto v = k.take_list(s, key, 5);
    if (!v) return std::nullopt;
    const auto words = split_words(*v);
    if (words.size() < 5) return std::nullopt;
    std::array<T, 4> out{};
    for (std::size_t j = 0; j < 4; ++j) {
        const auto x = parse(words[j]);
        if (!x) return std::nullopt;
        out[j] = *x;
    }
    return out;
}

// One level of the atomic configuration as the deep-core table shows it:
// state, n, l, j, number of electrons, energy.  Two layouts occur: the six
// words of the table itself, and the seven of the atom program, one row per
// j level, whose third number is 2j and whose fourth is an index the table
// does not keep ("3d5/2  3 2 5 0  6.0 -85.6").
std::optional<std::array<std::string, 6>> level_row(const std::string& line) {
    std::vector<std::string> w;
    for (const auto& x : split_at(trim(line), ' '))
        if (!x.empty()) w.push_back(blank_free(x));
    std::array<std::string, 6> row;
    // Six words are copied as they stand, without a test of the numbers.
    if (w.size() == 6) {
        std::copy(w.begin(), w.end(), row.begin());
        return row;
    }
    if (w.size() == 7) {
        // These tests must come before parse_int is dereferenced below.
        for (std::size_t j = 1; j <= 4; ++j)
            if (!is_integer(w[j])) return std::nullopt;
        if (!is_real(w[5]) || !is_real(w[6])) return std::nullopt;
        const int two_j = *parse_int(w[3]);
        // An odd 2j stays a fraction and an even one is halved: 5 gives "5/2", 4 gives "2". The
        // example row above becomes 3d5/2, 3, 2, 5/2, 6.0, -85.6.
        const std::string j = two_j % 2 == 0 ? int_text(two_j / 2) : int_text(two_j) + "/2";
        row = {w[0], w[1], w[2], j, w[5], w[6]};
        return row;
    }
    return std::nullopt;
}

}  // namespace

ElementDefaults LoadElementDefaults(const std::string& charge, const std::filesystem::path& atomic_dir) {
    ElementDefaults d;
    const auto z = parse_real(charge);
    if (!z) {
        d.message = "Nuclear charge not recognized.";
        return d;
    }
    // The charge is rounded to the nearest whole number, so 25.6 looks up element 26.
    const std::string name = "lmt." + trim(lorvex::GetElementTitle(static_cast<int>(std::lround(*z))));
    const auto file = atomic_dir / name;
    d.location = ".../" + atomic_dir.filename().string() + "/" + name;
    // A directory written with a trailing separator has an empty filename(); its last name is then
    // found through parent_path().
    if (atomic_dir.filename().empty()) d.location = ".../" + atomic_dir.parent_path().filename().string() + "/" + name;
    if (!std::filesystem::is_regular_file(file)) {
        d.message = "File " + file.string() + " not found!";
        return d;
    }
    KeyLines k;
    try {
        k = KeyLines::read(file);
    } catch (const platform::FileError&) {
        d.message = "Error in input data detected!";
        return d;
    }
    const Section sort = k.section("<section=sort");
    if (const auto v = k.take(sort, "zval"))
        if (const auto x = parse_real(*v)) d.zval = real_text(*x);
    if (const auto v = k.take(sort, "lmaxb"))
        if (const auto x = parse_int(*v)) d.lmaxb = int_text(*x);
    if (const auto v = k.take(sort, "zsem"))
        if (const auto x = parse_real(*v)) d.zsem = real_text(*x);
    const Section lmto = k.section("<subsection=lmto");
    // Parsed as a real and rounded, so that an integer written as "3.0" is accepted as 3.
    const auto as_int = [](const std::string& w) -> std::optional<int> {
        const auto x = parse_real(w);
        return x ? std::optional<int>(static_cast<int>(std::lround(*x))) : std::nullopt;
    };
    const auto as_real = [](const std::string& w) -> std::optional<std::string> {
        const auto x = parse_real(w);
        return x ? std::optional<std::string>(real_text(*x)) : std::nullopt;
    };
    d.mqn = four<int>(k, lmto, "mqn(:)", as_int);
    d.bas = four<int>(k, lmto, "bas(:)", as_int);
    d.mnu = four<int>(k, lmto, "mnu(:)", as_int);
    d.enu = four<std::string>(k, lmto, "enu(:)", as_real);
    d.dnu = four<std::string>(k, lmto, "dnu(:)", as_real);

    const Section semi = k.section("<subsection=semi");
    if (const auto v = k.take(semi, "nsem"))
        if (const auto n = parse_int(*v)) {
            std::vector<std::array<std::string, 2>> rows;
            for (int i = 0; i < *n; ++i) {
                const auto l = k.take(semi, "lsem");
                const auto e = k.take(semi, "esem");
                // When fewer pairs are present than nsem announces, the complete ones read so far
                // are kept.
                if (!l || !e) break;
                rows.push_back({blank_free(*l), *e});
            }
            d.semi = rows;
        }
    const Section conf = k.section("<subsection=conf");
    if (conf.found()) {
        std::vector<std::array<std::string, 6>> rows;
        for (int i = conf.header + 1; i < conf.end; ++i) {
            const auto row = level_row(k.lines()[static_cast<std::size_t>(i)]);
            // The line after the header holds the column titles in the files
            // the atom program writes; the engine skips it, and so do we.
            if (!row && i == conf.header + 1) continue;
            // An unreadable level still takes a row, marked in all six cells, so the levels after
            // it keep their places.
            if (row) {
                rows.push_back(*row);
            } else {
                rows.emplace_back();
                rows.back().fill("read error");
            }
        }
        d.conf = rows;
    }
    return d;
}

}  // namespace nalbora::setup
