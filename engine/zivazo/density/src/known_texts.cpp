#include "known_texts.h"

#include "density/data_groups.h"

#include <array>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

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
    std::shared_ptr<const DensityFileContent> find(DataFileKind kind, std::istream& in, std::string& text) {
        const std::lock_guard<std::mutex> lock(mutex_);
        const Entry& e = entries_[index(kind)];
        std::vector<char>& block = block_buffer();
        text.clear();
        std::size_t same = 0;  // bytes read so far, all equal to the kept text's
        bool differs = !e.content;
        while (!differs) {
            const std::size_t got = read_block(in, block);
            if (got == 0) {
                if (same == e.text.size()) return e.content;
                differs = true;  // the file is shorter
                text.assign(e.text, 0, same);
            } else if (same + got > e.text.size() || std::memcmp(block.data(), e.text.data() + same, got) != 0) {
                differs = true;
                text.reserve(same + got + e.text.size() / 8);
                text.assign(e.text, 0, same);
                text.append(block.data(), got);
            } else {
                same += got;
            }
        }
        for (std::size_t got; (got = read_block(in, block)) > 0;) text.append(block.data(), got);
        return nullptr;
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
    static std::vector<char>& block_buffer() {
        thread_local std::vector<char> block(std::size_t{1} << 16);
        return block;
    }
    static std::size_t read_block(std::istream& in, std::vector<char>& block) {
        if (!in) return 0;
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        return static_cast<std::size_t>(in.gcount());
    }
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

std::shared_ptr<const DensityFileContent> known_content(DataFileKind kind, std::istream& in, std::string& text) {
    return known_texts().find(kind, in, text);
}

void keep_parsed(DataFileKind kind, std::string text, std::shared_ptr<const DensityFileContent> content) {
    known_texts().keep(kind, std::move(text), std::move(content));
}

void keep_written(DataFileKind kind, std::string text, DensityFileContent c) {
    std::optional<DensityFileContent> back = read_back_form(std::move(c), kind);
    known_texts().keep(kind, std::move(text), back ? std::make_shared<const DensityFileContent>(std::move(*back)) : nullptr);
}

}  // namespace density
