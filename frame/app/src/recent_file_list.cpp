/*
 * Keeps a list of recent paths, newest first, and moves it to and from numbered profile entries.
 * Add and Remove change only the list in memory, so WriteList has to run for a change to be
 * stored.
 */
#include "frame/recent_file_list.h"

#include <algorithm>
#include <cstdio>

#include "platform/ui/profile_settings.h"

CRecentFileList::CRecentFileList(std::string section, std::string entry_format, int size, int display_length)
    : section_(std::move(section)), entry_format_(std::move(entry_format)), size_(size),
      display_length_(display_length) {}

namespace {
std::string EntryName(const std::string& format, int number) {
    // A longer name would be cut at 63 characters. The format "File%d" with 4 gives "File4".
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format.c_str(), number);
    return buffer;
}
}  // namespace

void CRecentFileList::ReadList(const platform::ui::ProfileSettings& settings) {
    paths_.clear();
    for (int k = 1; k <= size_; ++k) {
        std::string path = settings.GetProfileString(section_, EntryName(entry_format_, k), "");
        // Empty entries are skipped, so paths stored under 1 and 3 become items 0 and 1.
        if (!path.empty()) paths_.push_back(std::move(path));
    }
}

void CRecentFileList::WriteList(platform::ui::ProfileSettings& settings) const {
    for (int k = 1; k <= size_; ++k) {
        const std::string entry = EntryName(entry_format_, k);
        if (k <= GetCount())
            settings.WriteProfileString(section_, entry, paths_[static_cast<std::size_t>(k - 1)]);
        else
            settings.RemoveEntry(section_, entry);
    }
}

void CRecentFileList::Add(const std::string& path) {
    // An equal path is taken out first, so reopening a file moves it to the front without listing
    // it twice.
    paths_.erase(std::remove(paths_.begin(), paths_.end(), path), paths_.end());
    paths_.insert(paths_.begin(), path);
    if (static_cast<int>(paths_.size()) > size_) paths_.resize(static_cast<std::size_t>(size_));
}

void CRecentFileList::Remove(int index) {
    if (index >= 0 && index < GetCount()) paths_.erase(paths_.begin() + index);
}

QString CRecentFileList::GetDisplayName(int index) const {
    // at() throws for an index outside the list.
    QString path = QString::fromStdString(paths_.at(static_cast<std::size_t>(index)));
    if (path.size() > display_length_) {
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        const QString name = slash >= 0 ? path.mid(slash + 1) : path;
        // The 4 is the length of ".../". At a display length of 30, a name of 10 characters leaves
        // 16 for the folder.
        const qsizetype keep = display_length_ - name.size() - 4;
        QString head = keep > 0 ? path.left(keep) : QString();
        // The folder is cut after a separator where possible.
        if (const qsizetype cut = head.lastIndexOf(QLatin1Char('/')); cut > 0) head = head.left(cut + 1);
        path = head.isEmpty() ? name : head + QStringLiteral(".../") + name;
    }
    return QStringLiteral("&%1 %2").arg(index + 1).arg(path);
}
