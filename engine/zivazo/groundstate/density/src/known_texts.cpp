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
        const Entry e = entry(kind);
        return e.content && *e.text == text ? e.content : nullptr;
    }
    std::shared_ptr<const DensityFileContent> find(DataFileKind kind, std::istream& in, std::string& text) {
        const Entry e = entry(kind);
        if (!e.content) {
            text = whole_stream_text(in);
            return nullptr;
        }
        const std::string& kept = *e.text;
        std::vector<char>& block = block_buffer();
        text.clear();
        std::size_t same = 0;  // bytes read so far, all equal to the kept text's
        for (;;) {
            const std::size_t got = read_block(in, block);
            if (got == 0) {
                if (same == kept.size()) return e.content;
                text.assign(kept, 0, same);  // the file is shorter
                return nullptr;
            }
            if (same + got > kept.size() || std::memcmp(block.data(), kept.data() + same, got) != 0) {
                text.reserve(same + got + kept.size() / 8);
                text.assign(kept, 0, same);
                text.append(block.data(), got);
                text += whole_stream_text(in);
                return nullptr;
            }
            same += got;
        }
    }
    std::shared_ptr<const std::string> text_of(DataFileKind kind, const DensityFileContent& back) {
        const Entry e = entry(kind);
        return e.content && e.written && *e.content == back ? e.text : nullptr;
    }
    std::size_t bytes() {
        const std::lock_guard<std::mutex> lock(mutex_);
        std::size_t b = 0;
        for (const Entry& e : entries_)
            if (e.content) b += e.text->capacity() + content_bytes(*e.content);
        return b;
    }
    void keep(DataFileKind kind, std::string text, std::shared_ptr<const DensityFileContent> content, bool written) {
        Entry e;
        if (content) {
            // A text made by appending lines holds up to twice its length; the
            // kept one holds its own bytes alone (a copy of the file's size).
            // A text made in room reserved for it (the density and potential
            // files) is kept as it is while the room is within a sixteenth
            // of its length: the copy would take a second block of the file's
            // size and a pass over its bytes on one thread at every write.
            if (text.capacity() - text.size() > text.size() / 16) text.shrink_to_fit();
            e = {std::make_shared<const std::string>(std::move(text)), std::move(content), written};
        }
        const std::lock_guard<std::mutex> lock(mutex_);
        entries_[index(kind)] = std::move(e);
    }

private:
    // The text is shared, so a reader compares it with a file without
    // holding the lock while the disk is read.
    struct Entry {
        std::shared_ptr<const std::string> text;
        std::shared_ptr<const DensityFileContent> content;
        // Written by this process from the content: a parsed text may be
        // edited otherwise than this process edits its content.
        bool written = false;
    };
    Entry entry(DataFileKind kind) {
        const std::lock_guard<std::mutex> lock(mutex_);
        return entries_[index(kind)];
    }
    static std::vector<char>& block_buffer() {
        thread_local std::vector<char> block(std::size_t{1} << 16);
        return block;
    }
    static std::size_t read_block(std::istream& in, std::vector<char>& block) {
        if (!in) return 0;
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        return static_cast<std::size_t>(in.gcount());
    }
    static std::size_t index(DataFileKind kind) { return kind == DataFileKind::density ? 0 : 1; }
    std::mutex mutex_;
    std::array<Entry, 2> entries_;
};

KnownTexts& known_texts() {
    static KnownTexts texts;
    return texts;
}

}  // namespace

std::size_t kept_bytes() { return known_texts().bytes(); }

std::shared_ptr<const DensityFileContent> known_content(DataFileKind kind, const std::string& text) {
    return known_texts().find(kind, text);
}

std::shared_ptr<const DensityFileContent> known_content(DataFileKind kind, std::istream& in, std::string& text) {
    return known_texts().find(kind, in, text);
}

void keep_parsed(DataFileKind kind, std::string text, std::shared_ptr<const DensityFileContent> content) {
    known_texts().keep(kind, std::move(text), std::move(content), false);
}

void keep_written(DataFileKind kind, std::string text, DensityFileContent c) {
    keep_written_back(kind, std::move(text), read_back_form(std::move(c), kind));
}

std::shared_ptr<const std::string> known_text(DataFileKind kind, const DensityFileContent& back) {
    return known_texts().text_of(kind, back);
}

void keep_written_back(DataFileKind kind, std::string text, std::optional<DensityFileContent> back) {
    known_texts().keep(kind, std::move(text), back ? std::make_shared<const DensityFileContent>(std::move(*back)) : nullptr, true);
}

}  // namespace density
