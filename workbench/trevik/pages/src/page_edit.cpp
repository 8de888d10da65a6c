// Copy, cut, paste, delete and the one-step undo of a page's regions.
#include "page_ctrl.h"
#include "page_view.h"
#include "trevik/pages/region_kinds.h"
#include "trevik_frame.h"

namespace trevik {

namespace {

bool Marked(int state) { return state == kSelected || state == kGroupMember || state == kDominant; }

}  // namespace

// Clears the list first, so with nothing marked it ends up empty. The copies are detached ones,
// and current_ is put back at the end so that copying leaves the current region as it was.
void CPageCtrl::CopyToList(PageClipboard& list) const {
    list.Clear();
    auto* self = const_cast<CPageCtrl*>(this);
    const int keep = current_;
    for (int k = 1; k <= count(); ++k) {
        const RegionEntry& e = entry(k);
        if (!Marked(e.state) || !e.region) continue;
        ClipEntry copy;
        copy.region = self->DuplicateRegion(*e.region, e.kind, k, false, true);
        if (!copy.region) continue;
        copy.region->SetRegionRect(e.rect);
        copy.rect = e.rect;
        copy.kind = e.kind;
        copy.source = k;
        copy.state = e.state;
        copy.name = e.name;
        list.Add(std::move(copy));
    }
    self->current_ = keep;
}

void CPageCtrl::OnCopy() {
    CopyToList(clipboard_);
    // InsertFromList shifts by 5 client pixels times this count: after a copy the first paste
    // lands 5 pixels off; after a cut (count 0) it lands in place and the next one 5 pixels off.
    paste_count_ = 1;
}

void CPageCtrl::RemoveMarked(PageClipboard& list) {
    CopyToList(list);
    if (GetSelectedCount() > 0) HideTracker(true);
    // From the top down, because deleting entry i renumbers those above it, which have been
    // visited already.
    for (int i = count(); i >= 1; --i)
        if (Marked(entry(i).state)) {
            InvalidateRegion(i);
            SetState(i, kShown);
            DeleteRegions(i);
        }
    RedrawRegions(nullptr);
}

void CPageCtrl::OnCut() {
    RemoveMarked(clipboard_);
    paste_count_ = 0;
}

void CPageCtrl::OnDelete() { RemoveMarked(undo_); }

void CPageCtrl::InsertFromList(const PageClipboard& list, bool undo) {
    if (list.empty()) return;
    if (GetSelectedCount() > 0) HideTracker(true);
    for (int i = count(); i >= 1; --i)
        if (Marked(entry(i).state)) {
            InvalidateRegion(i);
            SetState(i, kShown);
        }
    const int offset = 5 * paste_count_;
    for (int j = 1; j <= list.count(); ++j) {
        const ClipEntry& c = list.entry(j);
        if (!c.region) continue;
        const int n = count() + 1;
        // A single region goes on top; several return to their old z-order places as far as the
        // page reaches. With 2 regions present and sources 1 and 5, the first goes in at 1 and the
        // second, n being 4, at 4.
        const int at = (list.count() == 1 || n < c.source) ? n : c.source;
        QRect client = ToClient(c.rect);
        client.translate(offset, offset);
        CRect rect = ToPage(client);
        // A region of no width or height keeps its shape at the new place.
        if (c.rect.Width() == 0) rect.right = rect.left;
        if (c.rect.Height() == 0) rect.bottom = rect.top;
        // The entry goes in before its region exists, because DuplicateRegion makes the title and
        // item for entry `at`; if it returns null the entry is taken out again.
        RegionEntry e;
        e.rect = rect;
        e.kind = c.kind;
        e.state = c.state;
        e.name = c.name;
        entries_.insert(entries_.begin() + at, std::move(e));
        current_ = at;
        std::unique_ptr<CRegionWnd> region = DuplicateRegion(*c.region, c.kind, at, true, false);
        if (!region) {
            entries_.erase(entries_.begin() + at);
            continue;
        }
        entries_[static_cast<std::size_t>(at)].region = std::move(region);
        InvalidateRegion(at);
    }
    if (GetSelectedCount() > 0) UpdateTracker();
    if (!undo) ++paste_count_;
    RedrawRegions(nullptr);
}

void CPageCtrl::OnPaste() { InsertFromList(clipboard_, false); }

void CPageCtrl::OnUndo() {
    InsertFromList(undo_, true);
    // One step only: with the list emptied, a second undo returns at once.
    undo_.Clear();
}

}  // namespace trevik
