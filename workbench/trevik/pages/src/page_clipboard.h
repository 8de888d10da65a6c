#pragma once
// A list of regions lifted off a page: the workbench's page clipboard,
// shared by all pages, and each page editor's one-step undo of Delete.
// The copies own their settings and belong to no page (no owner view, no
// explorer item, no column registered), so they can be pasted after the
// page they came from is gone.

#include <memory>
#include <string>
#include <vector>

#include "region.h"

namespace trevik {

struct ClipEntry {
    std::unique_ptr<CRegionWnd> region;
    CRect rect;      // page units at the time of the copy
    int kind = 0;
    int source = 0;  // its index on the page it came from
    int state = 0;   // 3, 4 or 5
    std::string name;
};

class PageClipboard {
public:
    PageClipboard() = default;
    ~PageClipboard() { Clear(); }
    PageClipboard(const PageClipboard&) = delete;
    PageClipboard& operator=(const PageClipboard&) = delete;

    int count() const { return static_cast<int>(entries_.size()); }
    bool empty() const { return entries_.empty(); }
    // 1-based.
    const ClipEntry& entry(int i) const { return entries_.at(static_cast<std::size_t>(i - 1)); }
    void Add(ClipEntry entry) { entries_.push_back(std::move(entry)); }
    // Releases the copies, the last first.
    void Clear();

private:
    std::vector<ClipEntry> entries_;
};

// The workbench's page clipboard (it lives as long as plot pages are
// registered with the workbench window).
PageClipboard& WorkbenchPageClipboard();

}  // namespace trevik
