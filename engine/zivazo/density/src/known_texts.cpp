#include "known_texts.h"

#include "density/data_groups.h"

#include <array>
#include <mutex>
#include <utility>

namespace density {
namespace {

// The last text of each kind written or parsed, with what it reads as.  The
// loop writes each file and reads it back (the density file twice: at the
// start of the next iteration and as the mixing step's old density); a read
// that finds the very same bytes takes their content from here instead of
// parsing the text.  Only byte-equal text is served, so a file changed in
// between is parsed anew, and the content is still checked against the run.
// What a written text reads as comes from read_back_form, without a parse.
class KnownTexts {
public:
    std::shared_ptr<const DensityFileContent> find(DataFileKind kind, const std::string& text) {
        const std::lock_guard<std::mutex> lock(mutex_);
        const Entry& e = entries_[index(kind)];
        return e.content && e.text == text ? e.content : nullptr;
    }
    void keep(DataFileKind kind, std::string text, std::shared_ptr<const DensityFileContent> content) {
        const std::lock_guard<std::mutex> lock(mutex_);
        Entry& e = entries_[index(kind)];
        if (content) {
            e = {std::move(text), std::move(content)};
        } else {
            e = {};
        }
    }

private:
    struct Entry {
        std::string text;
        std::shared_ptr<const DensityFileContent> content;
    };
    static std::size_t index(DataFileKind kind) { return kind == DataFileKind::density ? 0 : 1; }
    std::mutex mutex_;
    std::array<Entry, 2> entries_;
};

KnownTexts& known_texts() {
    static KnownTexts texts;
    return texts;
}

}  // namespace

std::shared_ptr<const DensityFileContent> known_content(DataFileKind kind, const std::string& text) {
    return known_texts().find(kind, text);
}

void keep_parsed(DataFileKind kind, std::string text, std::shared_ptr<const DensityFileContent> content) {
    known_texts().keep(kind, std::move(text), std::move(content));
}

void keep_written(DataFileKind kind, std::string text, DensityFileContent c) {
    std::optional<DensityFileContent> back = read_back_form(std::move(c), kind);
    known_texts().keep(kind, std::move(text), back ? std::make_shared<const DensityFileContent>(std::move(*back)) : nullptr);
}

}  // namespace density
