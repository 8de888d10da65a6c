/*
 * Builds the file names the response run uses, from the engine's table of unit paths, and clears
 * leftovers of those names from the scratch folder. LRT_STORAGE derives two families, one name per
 * unit and plane index and one per unit with a letter appended, deleting an existing file as soon
 * as its name is formed. register_names later enters the same names in the scratch registry. Both
 * go through in_folder, so a name outside the scratch folder is neither deleted nor registered.
 */
#include "lrt_setup/response_storage.h"

#include "engine/run_stop.h"
#include "engine/scratch_names.h"

#include <algorithm>
#include <system_error>

namespace lrt_setup {
namespace fs = std::filesystem;

namespace {

void remove_left_over(const std::string& name, const fs::path& folder, bool report) {
    if (name.empty() || !in_folder(name, folder)) return;
    std::error_code ec;
    // A missing file, a directory or a failed status query all give false here and count as
    // nothing to remove; only a failed removal stops the run.
    if (!fs::is_regular_file(name, ec)) return;
    if (!fs::remove(name, ec) || ec)
        engine::stop_in("LRT_STORAGE", {"Cannot remove the file " + name + " left by an earlier run: " + ec.message() + "."});
    if (report) engine::write_line(" " + name + " DELETED !");
}

}  // namespace

bool in_folder(const fs::path& name, const fs::path& folder) {
    std::error_code ec;
    const fs::path a = fs::absolute(name, ec).lexically_normal();
    const fs::path b = fs::absolute(folder, ec).lexically_normal();
    if (ec || folder.empty()) return false;
    fs::path parent = a.parent_path();
    fs::path want = b;
    // "/tmp/run/" has no filename part, so it is reduced to "/tmp/run" and can equal the parent of
    // "/tmp/run/x". A file in a subfolder has a different parent and does not match.
    if (!want.has_filename()) want = want.parent_path();  // a folder given with a trailing '/'
    return !a.filename().empty() && parent == want;
}

ResponseNames LRT_STORAGE(const StorageInput& in, bool& report) {
    ResponseNames out;
    if (in.scheme != 1) return out;
    if (in.plzmax > 999) engine::TERMINATE("<MAG_STORAGE>:: IPLZ>999 NOT ASSUMED");
    if (in.unit_paths.size() < 99)
        engine::stop_in("LRT_STORAGE", {"The engine's file table has " + std::to_string(in.unit_paths.size()) +
                                            " units; 99 are needed."});
    auto unit = [&](int u) -> const std::string& { return in.unit_paths[static_cast<std::size_t>(u - 1)]; };
    // A negative count becomes 0, which leaves the plane tables empty and skips their loop.
    out.plzmax = std::max(in.plzmax, 0);
    out.wgtfile = unit(40);
    out.drofile = unit(30);
    out.dpsfile = unit(31);
    out.dpvfile = unit(37);
    out.dsvfile = unit(36);
    out.plz.resize(static_cast<std::size_t>(out.plzmax) * 99);
    for (int iplz = 1; iplz <= out.plzmax; ++iplz) {
        for (int u = 1; u <= 99; ++u) {
            // The plane index runs fastest: with plzmax = 3, plane 2 of unit 25 is element 1 + 3 *
            // 24 = 73.
            std::string& name = out.plz[static_cast<std::size_t>((iplz - 1) + out.plzmax * (u - 1))];
            name = unit(u).empty() ? std::string() : unit(u) + "g" + std::to_string(iplz);
            remove_left_over(name, in.scratch_folder, report);
        }
        out.plzfile.push_back(out.plz_name(iplz, 25));
        out.plsfile.push_back(out.plz_name(iplz, 26));
    }
    out.per_perturbation.resize(99);
    for (int u = 1; u <= 99; ++u) {
        std::string& name = out.per_perturbation[static_cast<std::size_t>(u - 1)];
        name = unit(u).empty() ? std::string() : unit(u) + in.letter;
        remove_left_over(name, in.scratch_folder, report);
    }
    // The caller's flag is cleared, so deletions are listed by the first full call only, unless
    // the caller sets it again.
    report = false;
    return out;
}

void register_names(const ResponseNames& names, const fs::path& folder, engine::ScratchNames& registry) {
    for (const std::string& n : names.plz)
        if (!n.empty() && in_folder(n, folder)) registry.add(2, n);
    for (const std::string& n : names.per_perturbation)
        if (!n.empty() && in_folder(n, folder)) registry.add(1, n);
}

}  // namespace lrt_setup
