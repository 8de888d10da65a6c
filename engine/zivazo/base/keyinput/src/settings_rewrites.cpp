/*
 * Passes rewritten settings to the engine as one text, and splits such a kept text back into
 * records for a later read of the same path.
 */
#include "keyinput/settings_rewrites.h"

#include "engine/setup_writes.h"
#include "keyinput/align_text.h"

#include <string_view>

namespace zivazo {

void REWRITE_SETTINGS(const std::string& path, std::vector<Record>& records) {
    align_comment_column(records);
    std::string text = records_text(records);
    // The callback owns copies of path and text, so it does not depend on the caller's arguments.
    engine::write_after_setup(path, [path, text] { write_settings_text(path, text); }, text);
}

std::optional<std::vector<Record>> kept_settings_records(const std::string& path) {
    const auto text = engine::kept_setup_text(path);
    // No kept text sends load_all to the disk; an empty one counts as a file without records.
    if (!text) return std::nullopt;
    std::vector<Record> records;
    std::size_t start = 0;
    while (start < text->size()) {
        const auto end = text->find('\n', start);
        records.push_back(make_record(std::string_view(*text).substr(start, end - start)));
        start = end + 1;
    }
    return records;
}

}  // namespace zivazo
