// The copper results the fixture run of the engine leaves, and helpers the
// views' tests share.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "views/build_support.h"
#include "views/view_tree.h"

namespace nalbora::views::testing {

inline std::string cu_result(const std::string& name) { return std::string(SORVANE_CU_RESULTS) + "/" + name; }

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class TempFolder {
public:
    TempFolder() {
        std::random_device seed;
        path_ = std::filesystem::temp_directory_path() / ("nlbviews" + std::to_string(seed() % 1000000));
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::string write(const std::string& name, const std::string& text) const {
        const std::string file = (path_ / name).string();
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }

private:
    std::filesystem::path path_;
};

// The first child of `parent` whose text is `text`.
inline Node child_named(const ResultViewTree& t, Node parent, const std::string& text) {
    for (Node n : t.Children(parent))
        if (t.tree().Text(n) == text) return n;
    return kNoNode;
}

// The 1-based column of a title, 0 when none.
inline int column_of(const glemmar::CImportData& table, const std::string& title) {
    for (int c = 1; c <= table.ColumnCount; ++c)
        if (table.ColumnTitles->GetVal(c) == title) return c;
    return 0;
}

}  // namespace nalbora::views::testing
