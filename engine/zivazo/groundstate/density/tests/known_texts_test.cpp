// The kept text of a data file against a file read back a block at a time:
// only the very same bytes give the kept content, and any other file comes
// back whole, wherever it first differs (in the first block, a later one,
// at a block's end) and whether it is longer or shorter.

#include "../src/known_texts.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace density {
namespace {

TEST(KnownTexts, AFileReadInBlocksMatchesOnlyTheKeptBytes) {
    std::string kept;
    for (int i = 0; kept.size() < 200000; ++i) kept += "  0.12345678901234567E-" + std::to_string(10 + i % 80) + '\n';
    auto content = std::make_shared<DensityFileContent>();
    content->natom = 7;
    keep_parsed(DataFileKind::potential, kept, content);

    auto changed = [&](std::size_t at) {
        std::string t = kept;
        t[at] = t[at] == '1' ? '2' : '1';
        return t;
    };
    const struct {
        const char* name;
        std::string file;
    } others[] = {
        {"first byte", changed(0)},
        {"second block", changed(70000)},
        {"last byte of a block", changed(65535)},
        {"last byte", changed(kept.size() - 1)},
        {"one byte longer", kept + "x"},
        {"a block longer", kept + std::string(65536, ' ')},
        {"one byte shorter", kept.substr(0, kept.size() - 1)},
        {"shorter by whole blocks", kept.substr(0, 131072)},
        {"empty", ""},
    };
    for (const auto& o : others) {
        SCOPED_TRACE(o.name);
        std::istringstream in(o.file);
        std::string text = "stale";
        EXPECT_EQ(known_content(DataFileKind::potential, in, text), nullptr);
        EXPECT_EQ(text, o.file);
    }
    std::istringstream same(kept);
    std::string text;
    EXPECT_EQ(known_content(DataFileKind::potential, same, text), content);
    // The other kind keeps its own text.
    std::istringstream other_kind(kept);
    EXPECT_EQ(known_content(DataFileKind::density, other_kind, text), nullptr);
    EXPECT_EQ(text, kept);
}

}  // namespace
}  // namespace density
