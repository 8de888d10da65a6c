#include "engine/run_stop.h"
#include "keyinput/read_char.h"

#include <algorithm>
#include "platform/atomic_file.h"

#include "keyinput/align_text.h"
#include "engine/setup_writes.h"

namespace zivazo {

namespace {

bool comment_record(const Record& rec) {
    return !rec.empty() && (rec[0] == 'C' || rec[0] == 'c' || rec[0] == '*' || rec[0] == '!');
}

}  // namespace

void align_comment_column(std::vector<Record>& records) {
    int max_code = 0;
    int max_comment = 0;
    for (const auto& rec : records) {
        if (comment_record(rec)) continue;
        const auto bang = rec.find('!');
        if (bang == std::string::npos) continue;
        const auto last = rec.find_last_not_of(' ');
        const auto code_end = bang == 0 ? std::string::npos : rec.find_last_not_of(' ', bang - 1);
        max_comment = std::max(max_comment, static_cast<int>(last - bang + 1));
        max_code = std::max(max_code, code_end == std::string::npos ? 0 : static_cast<int>(code_end + 1));
    }
    // Comments that cannot share one column within the record width stay
    // where they are; the records are still written, so no update is lost.
    if (max_code + max_comment <= 139) {
        const std::size_t column = static_cast<std::size_t>(max_code + 9);  // 0-based column of "!"
        for (auto& rec : records) {
            if (comment_record(rec)) continue;
            const auto bang = rec.find('!');
            if (bang == std::string::npos || bang == column) continue;
            std::string comment = rec.substr(bang);
            comment.erase(comment.find_last_not_of(' ') + 1);
            std::fill(rec.begin() + static_cast<long>(bang), rec.end(), ' ');
            rec.replace(column, std::min(comment.size(), rec.size() - column), comment.substr(0, rec.size() - column));
        }
    }
}

std::string records_text(const std::vector<Record>& records) {
    std::string text;
    for (const auto& rec : records) {
        const auto last = rec.find_last_not_of(' ');
        if (last == std::string::npos)
            text += " \n";
        else
            text.append(rec, 0, last + 1).push_back('\n');
    }
    return text;
}

void write_settings_text(const std::string& path, const std::string& text) {
    try {
        platform::replace_file_atomically(path, text);
    } catch (const platform::FileError& error) {
        engine::stop_in("ALIGN_COMMENTS", {"Cannot rewrite the input file:", path, error.what(),
                                           "The file keeps its previous contents."});
    }
}

void ALIGN_COMMENTS(const std::string& path, std::vector<Record>& records) {
    // The records were read through any kept rewrite of the file, so they
    // hold it: written now, it must not be written again over them later.
    engine::forget_setup_write(path);
    align_comment_column(records);
    write_settings_text(path, records_text(records));
}

}  // namespace zivazo
