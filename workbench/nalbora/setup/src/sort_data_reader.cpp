// The element defaults of the atomic-data directory ("lmt." + symbol) into
// an atom editor: electron counts, maximal moments and the valence lists.
#include "setup/engine_files.h"
#include "setup/key_lines.h"
#include "setup/text_tools.h"

#include "lorvex/notations.h"
#include "platform/file_error.h"

#include <cmath>

namespace nalbora::setup {

// Changes the atom in place and fails only when the file is missing or cannot be read, before any
// field is touched. Keys that are absent or do not parse leave their fields as they were, and the
// result is still a success.
FileResult ReadSortDataFile(int z, ItemEditor& atom, const path& atomic_dir) {
    namespace af = atom_field;
    const path file = atomic_dir / ("lmt." + trim(lorvex::GetElementTitle(z)));
    if (!file_exists(file)) return FileResult::failure({"File " + file.string() + " not found!"});
    KeyLines keys;
    try {
        keys = KeyLines::read(file);
    } catch (const platform::FileError& e) {
        return FileResult::failure({e.what()});
    }
    const auto set = [&](int f, const std::string& v) { atom.fields[static_cast<std::size_t>(f)] = v; };
    const Section sort = keys.section("<section=sort");
    for (const auto& [key, f] : {std::pair{"zval", af::zval}, std::pair{"zsem", af::zsem}, std::pair{"zcor", af::zcor}})
        if (const auto v = keys.take(sort, key))
            if (const auto d = parse_real(*v)) set(f, real_text(*d));
    for (const auto& [key, f] : {std::pair{"lmaxb", af::lmaxb}, std::pair{"lmaxv", af::lmaxv}})
        if (const auto v = keys.take(sort, key))
            if (const auto i = parse_int(*v)) set(f, int_text(*i));

    // The subsection may sit anywhere in the file; it runs to the next section.
    Section lmto = keys.section("<subsection=lmto");
    // The third member picks the format: true rounds to whole numbers joined by blanks, false
    // keeps reals joined by commas.
    for (const auto& [key, f, integers] : {std::tuple{"mqn(:)", af::mqn, true}, std::tuple{"bas(:)", af::bas, true},
                                           std::tuple{"mnu(:)", af::mnu, true}, std::tuple{"enu(:)", af::enu, false},
                                           std::tuple{"dnu(:)", af::dnu, false}}) {
        const auto v = keys.take_list(lmto, key, 5);
        if (!v) continue;
        const auto words = split_words(*v);
        if (words.size() < 5) continue;  // an incomplete list counts as absent
        std::vector<std::string> out;
        // Five values are required but only the first four, l = 0 to 3, are used: "3 3 3 4 5" for
        // mqn is stored as "3 3 3 4".
        for (int l = 0; l < 4; ++l) {
            const auto d = parse_real(words[static_cast<std::size_t>(l)]);
            if (!d) {
                // One unreadable value drops the whole list, so the field does not end up with
                // fewer than four entries.
                out.clear();
                break;
            }
            // Parsed as a real and then rounded, so a whole number written as "3.0" is accepted
            // too.
            out.push_back(integers ? int_text(static_cast<int>(std::lround(*d))) : real_text(*d));
        }
        if (!out.empty()) set(f, join(out, integers ? " " : ","));
    }
    return FileResult::success();
}

}  // namespace nalbora::setup
