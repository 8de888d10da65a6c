#pragma once
// The list of recent projects: at most four paths, newest first, kept in
// the settings section "Recent File List" as "File1".."File4".  Menu texts
// are the paths shortened to 30 characters.

#include <QString>

#include <string>
#include <vector>

namespace platform::ui {
class ProfileSettings;
}

class CRecentFileList {
public:
    CRecentFileList(std::string section, std::string entry_format, int size, int display_length);

    void ReadList(const platform::ui::ProfileSettings& settings);
    void WriteList(platform::ui::ProfileSettings& settings) const;

    // Puts the path at the top; an equal path already in the list moves.
    void Add(const std::string& path);
    void Remove(int index);
    int GetSize() const noexcept { return size_; }
    int GetCount() const noexcept { return static_cast<int>(paths_.size()); }
    const std::string& operator[](int index) const { return paths_.at(static_cast<std::size_t>(index)); }
    // The menu text of entry index: "&1 " and the path shortened to the
    // display length (the file name is kept, the folder is cut with "...").
    QString GetDisplayName(int index) const;

private:
    std::string section_;
    std::string entry_format_;  // "File%d"
    int size_;
    int display_length_;
    std::vector<std::string> paths_;
};
