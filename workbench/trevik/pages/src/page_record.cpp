// The page editor's record, the pages handed over by other workbenches and
// the explorer events of a page's items.
#include <QCursor>
#include <QMenu>
#include <QImage>
#include <QMetaObject>
#include <QPainter>

#include <algorithm>
#include <vector>

#include "fenwic/numeric.h"
#include "glemmar/import_objects.h"
#include "lorvex/conversions.h"
#include "lorvex/notations.h"
#include "page_ctrl.h"
#include "page_frame.h"
#include "page_tree.h"
#include "page_view.h"
#include "platform/archive.h"
#include "platform/prompt.h"
#include "popup_menu.h"
#include "data_view.h"
#include "trevik/pages/editor_geometry.h"
#include "trevik/pages/record_checks.h"
#include "trevik/pages/region_kinds.h"
#include "trevik_frame.h"

namespace trevik {

namespace {

// The least bytes a region entry takes: rectangle, state, kind, name.
constexpr std::uint64_t kRegionEntryBytes = 16 + 4 + 4 + 1;

}  // namespace

// Writes the three autoselect flags, the region count, each region's entry followed by its own
// record, and last the name counters behind their highest index. Load and LoadRegions read in
// exactly this order, so a change here needs the same change there.
void CPageCtrl::Store(platform::Archive& archive) const {
    archive << static_cast<std::int32_t>(autoselect_regions) << static_cast<std::int32_t>(autoselect_axes)
            << static_cast<std::int32_t>(autoselect_curves);
    archive << static_cast<std::int32_t>(count());
    for (int i = 1; i <= count(); ++i) {
        const RegionEntry& e = entry(i);
        StoreRect(archive, e.rect);
        archive << static_cast<std::int32_t>(e.state) << static_cast<std::int32_t>(e.kind) << e.name;
        e.region->Store(archive);
    }
    archive << std::int32_t{kLastRegionKind};
    // The reader takes one counter more than the index written above, so counters_ must hold
    // kLastRegionKind + 1 values.
    for (int c : counters_) archive << static_cast<std::int32_t>(c);
}

// Any nonzero flag is read as 1, so the flags are 0 or 1 afterwards whatever the record holds.
void CPageCtrl::Load(platform::Archive& archive, const std::string& what) {
    autoselect_regions = archive.read_int32() != 0 ? 1 : 0;
    autoselect_axes = archive.read_int32() != 0 ? 1 : 0;
    autoselect_curves = archive.read_int32() != 0 ? 1 : 0;
    LoadRegions(archive, what);
}

// Appends the regions of the record to those already in the editor; it does not empty the page
// itself. Error texts name the region by its number, and by its name once that has been read.
void CPageCtrl::LoadRegions(platform::Archive& archive, const std::string& what) {
    const std::int32_t n = ReadCount(archive, what, "region count", kRegionEntryBytes, 100000);
    for (std::int32_t i = 1; i <= n; ++i) {
        const CRect rect = ReadRect(archive);
        const std::string at = what + ", region " + std::to_string(i);
        const std::int32_t state = ReadInRange(archive, at, "region state", kHidden, kDominant);
        const std::int32_t kind = ReadCode(archive, at, "region kind", {1, 2, 11, 12, 13, 14, 15, 16});
        const std::string name = archive.read_string();
        const std::string region_what = at + " (\"" + name + "\")";
        if (FindRegionKind(kind) == nullptr)
            RefuseRecord(region_what, "internal error: LoadRegions: no region kind " + std::to_string(kind) + " is registered");
        // AddRegion makes the region object that Load needs. The entry is then set again from the
        // record, so the stored rectangle, state and name hold whatever AddRegion made of them.
        AddRegion(kind, rect, 1, name);
        const int index = count();
        // Entries are indexed by region number, and the region just added has the number count().
        RegionEntry& e = entries_[static_cast<std::size_t>(index)];
        e.rect = rect;
        e.state = state;
        e.kind = kind;
        e.name = name;
        e.region->name = name;
        e.region->Load(archive, region_what);
        // Hiding waits until the region has read its own record and is complete.
        if (state == kHidden) HideRegions(index);
    }
    const std::int32_t last = archive.read_int32();
    // A negative index means that no counters follow and the present ones stay. A shorter list is
    // accepted too: 12 sets counters 0 to 12 and leaves the rest.
    if (last >= 0) {
        if (last > kLastRegionKind)
            RefuseRecord(what, "the record keeps " + std::to_string(last + 1) + " name counters, more than the " +
                                   std::to_string(kLastRegionKind + 1) + " kinds of regions");
        for (std::int32_t k = 0; k <= last; ++k)
            counters_[static_cast<std::size_t>(k)] = ReadInRange(archive, what, "name counter", 0, 1000000000);
    }
    // Region numbers start at 1, so 0 means that no region is current.
    current_ = 0;
}

namespace {

// The regions one graph of a handed-over page made: the graph and its
// labels.
struct PlacedGraph {
    // These are region numbers, not pointers, so they hold only while no region is deleted or
    // reordered.
    int graph = 0;
    std::vector<int> labels;
};

// A handed-over page places its titles at fixed shares of the graph's cell;
// tick labels wider than that share would run under them, and a title near
// the cell's edge could leave the paper.  After a drawing has measured the
// tick labels, a title beside the frame moves out to clear them, and every
// label is kept on the paper.
void ClearTitlesOfTickLabels(CPageCtrl& editor, const std::vector<PlacedGraph>& graphs, const LogicalSize& paper) {
    CPlot2DView* view = editor.view();
    if (view == nullptr || graphs.empty()) return;
    {
        // The picture is thrown away; it is drawn only so that the graphs measure their tick
        // labels for LabelExtent below. It has the paper's proportions and is at least one row
        // high. The inner block ends the painter before its image.
        QImage scratch(400, std::max(1, fenwic::NINT(400.0 * paper.height / std::max(paper.width, 1))), QImage::Format_RGB32);
        QPainter painter(&scratch);
        view->RenderPage(painter, CRect{0, 0, scratch.width(), scratch.height()});
    }
    // The gap between tick labels and titles, used in both directions: a paper 2970 units high
    // gives 18.
    const int gap = fenwic::NINT(0.006 * paper.height);
    for (const PlacedGraph& g : graphs) {
        const CRect labels = editor.region(g.graph)->LabelExtent();
        const CRect frame = Normalised(editor.entry(g.graph).rect);
        // Where each title goes, and how far the frame must give way where
        // the paper leaves no room between the labels and its edge.
        struct Move {
            CRegionWnd* text;
            CRect box;
            int dx = 0, dy = 0;
            bool beside = false, below = false;
        };
        std::vector<Move> moves;
        int give_left = 0, give_bottom = 0;
        for (int t : g.labels) {
            Move m{editor.region(t), Normalised(editor.region(t)->GetRegionRect())};
            const CRect& b = m.box;
            // A title without extent has nothing to clear and is left where it is.
            if (IsRectEmpty(b)) continue;
            if (!IsRectEmpty(labels)) {
                // Beside means that the title's middle lies left of the frame and its height
                // overlaps the labels; below is the same for the bottom edge. A title at the lower
                // left corner that meets both tests counts as beside only, so it moves in one
                // direction.
                m.beside = (b.left + b.right) / 2 < frame.left && b.bottom > labels.top && b.top < labels.bottom;
                m.below = !m.beside && (b.top + b.bottom) / 2 > frame.bottom && b.right > labels.left && b.left < labels.right;
            }
            if (m.beside) {
                // Take a title from 60 to 120, a gap of 18 and labels starting at 50. Its right
                // edge must go to 32, but the title is 60 wide, so 28 units are lacking: give_left
                // becomes 28 and dx -88. With labels starting at 100 the edge goes to 82, dx is
                // -38 and nothing is lacking.
                int right = std::min(b.right, labels.left - gap);
                if (right - b.Width() < 0) right = std::min(labels.left - gap, b.Width());
                give_left = std::max(give_left, b.Width() - right);
                m.dx = right - b.right;
            } else if (m.below) {
                // The same downwards: on a paper 2970 high, labels ending at 2920 and a gap of 18
                // put the title's top at 2938. A title 60 high would end at 2998, so the frame
                // must give way by 28.
                int top = std::max(b.top, labels.bottom + gap);
                if (top + b.Height() > paper.height) top = std::max(labels.bottom + gap, paper.height - b.Height());
                give_bottom = std::max(give_bottom, top + b.Height() - paper.height);
                m.dy = top - b.top;
            }
            moves.push_back(m);
        }
        // The frame yields at most a third of its size; its axes and their
        // labels move with its edge.
        give_left = std::clamp(give_left, 0, frame.Width() / 3);
        // The largest need among the titles decides, since the graph has only one frame to move.
        give_bottom = std::clamp(give_bottom, 0, frame.Height() / 3);
        if (give_left > 0 || give_bottom > 0)
            editor.region(g.graph)->SetRegionRect(CRect{frame.left + give_left, frame.top, frame.right, frame.bottom - give_bottom});
        for (Move& m : moves) {
            const CRect& b = m.box;
            // The labels move with the frame, so each title beside them follows by the same
            // amount. In the example above dx becomes -88 + 28 = -60: the title runs from 0 to 60
            // and the labels start at 78, again 18 apart.
            if (m.beside) m.dx += give_left;
            if (m.below) m.dy -= give_bottom;
            // On the paper, the left and top edges first where the box is
            // larger than the paper.
            m.dx = std::max(std::min(m.dx, paper.width - b.right), -b.left);
            // A title that is neither beside nor below comes here with a shift of 0 and is only
            // brought back onto the paper.
            m.dy = std::max(std::min(m.dy, paper.height - b.bottom), -b.top);
            if (m.dx != 0 || m.dy != 0) m.text->SetRegionRect(CRect{b.left + m.dx, b.top + m.dy, b.right + m.dx, b.bottom + m.dy});
        }
    }
}

}  // namespace

// Replaces the whole content of the page. The old regions go before anything is received and are
// not brought back on failure, so the page is then left empty. The graphs are placed one by one in
// the cells of the layout, each with its labels, and the titles are cleared once all are in place.
void CPageCtrl::ImportPage(const ImportedPage& received, const glemmar::CImportPage& record, int p) {
    DeleteRegions(0);
    const CRect page = view() != nullptr ? view()->PageRect() : CRect{};
    const LogicalSize logical = LogicalPageSize(page.Width(), page.Height());
    try {
        const int m = static_cast<int>(received.graphs.size());
        // At least one cell, so that data() has an element to point to even when no graph was
        // received.
        std::vector<CRect> cells(static_cast<std::size_t>(std::max(m, 1)));
        fenwic::DividePageIntoRegions(CRect{0, 0, logical.width, logical.height}, m, received.layout, cells.data());
        int label_number = 0;
        std::vector<PlacedGraph> placed;
        for (int l = 1; l <= m; ++l) {
            const CRect c = cells[static_cast<std::size_t>(l - 1)];
            const int kx = fenwic::NINT((c.right - c.left) * 0.15), ky = fenwic::NINT((c.bottom - c.top) * 0.15);
            const CRect inner{c.left + kx, c.top + kx, c.right - ky, c.bottom - ky};
            const ImportedGraph& graph = received.graphs[static_cast<std::size_t>(l - 1)];
            const ImportedSource source{record, p, l};
            const int kind = graph.kind;
            const std::string& name = graph.name;
            // The throw ends in the handler below, which empties the page and puts its own words
            // in front of this reason.
            if (!IsRegionKind(kind) || FindRegionKind(kind) == nullptr)
                throw std::runtime_error("region " + std::to_string(l) + " is of kind " + std::to_string(kind) +
                                         ", which this build cannot show");
            int index = 0;
            // The page started empty, so a match comes from earlier in this same loop: a graph
            // with the kind and name of a previous one goes into that region, which keeps its
            // first rectangle.
            for (int i = 1; i <= count() && index == 0; ++i)
                if (entry(i).kind == kind && entry(i).name == name) index = i;
            if (index == 0) {
                AddRegion(kind, inner, -1, name);
                index = count();
            }
            current_ = index;
            // Number 0 hands over the graph itself; the labels below are handed over as 1, 2 and
            // so on.
            region(index)->ImportData(graph, 0, source);
            placed.push_back({index, {}});
            const int labels = static_cast<int>(graph.texts.size());
            for (int d = 1; d <= labels; ++d) {
                // Counts through the whole page and not per graph, and also counts labels that are
                // then skipped, so the number passed for a title does not depend on what was
                // already there.
                ++label_number;
                std::string title;
                lorvex::GetRegionTitle(title, label_number, graph.texts[static_cast<std::size_t>(d - 1)].text);
                bool exists = false;
                for (int i = 1; i <= count(); ++i) exists = exists || (entry(i).kind == kRegionText && entry(i).name == title);
                // A text region with this title is already on the page, so no second one is made.
                if (exists) continue;
                const fenwic::CCmpVal at = graph.texts[static_cast<std::size_t>(d - 1)].position;
                // Positions are percentages of the graph's inner rectangle. If it runs from 150 to
                // 910, a position of 50 gives 150 + 760 * 0.5 = 530; values below 0 or above 100
                // fall outside it.
                const int x = (c.left + kx) + fenwic::NINT((c.right - (c.left + kx) - ky) * at.re / 100.0);
                const int y = (c.top + kx) + fenwic::NINT((c.bottom - (c.top + kx) - ky) * at.im / 100.0);
                // The region starts as a single point at the label's position and is given its
                // text by ImportData next.
                AddRegion(kRegionText, CRect{x, y, x, y}, -1, title);
                region(count())->ImportData(graph, d, source);
                placed.back().labels.push_back(count());
            }
        }
        // Must follow the loop, because it draws the whole page to measure it.
        ClearTitlesOfTickLabels(*this, placed, logical);
    } catch (const std::exception& error) {
        // Nothing half-received stays on the page.
        DeleteRegions(0);
        throw std::runtime_error("The page could not be received: " + std::string(error.what()));
    }
    current_ = 0;
}

// Returns the number of the region that an explorer item belongs to, also for an item deeper down
// within a region. The page's own item, the regions item and items outside both give 0, so the
// caller has to test for the page item itself.
int CPageCtrl::FindRegionOfItem(HTREEITEM item) const {
    if (item == nullptr || view() == nullptr) return 0;
    const HTREEITEM page = view()->page_item(), regions = view()->regions_item();
    if (item == page || item == regions) return 0;
    HTREEITEM candidate = ChildBelow(item, page);
    if (candidate == nullptr) candidate = ChildBelow(item, regions);
    if (candidate == regions || candidate == nullptr) return 0;
    for (int i = 1; i <= count(); ++i)
        if (entry(i).item == candidate) return i;
    return 0;
}

namespace {

// Asks the data tables in turn which one has this column; null when none has it or there is no
// workbench frame.
CDataView* TableOfColumnItem(HTREEITEM column) {
    CTrevikFrame* frame = GetTrevikFrame();
    if (frame == nullptr) return nullptr;
    for (int i = 1; i <= frame->Count(WindowKind::data_table); ++i)
        if (CDataView* view = frame->DataView(i); view != nullptr && view->FindColumnByItem(column) > 0) return view;
    return nullptr;
}

}  // namespace

// The codes are 2 for the context menu, 3 for activation, 4 for a rename, 5 for whether an item
// may be dragged, 6 for whether it may be dropped and 7 for the drop. Codes 2 to 4 return 1 even
// when the item belongs to no region; 5 to 7 return the region's answer, or 0 without a region.
int CPageCtrl::OnTreeEvent(int code, HTREEITEM item, HTREEITEM other) {
    if (code == 6 || code == 7) {
        // item: the dragged column, other: the target.
        const int i = FindRegionOfItem(other);
        if (i == 0 || region(i) == nullptr) return 0;
        // The target becomes the current region already while a drop is only being asked about,
        // and even if the dragged item turns out to be no column.
        current_ = i;
        CDataView* source = TableOfColumnItem(item);
        if (source == nullptr) return 0;
        return code == 6 ? region(i)->CanDropTreeItem(source, item, other) : region(i)->DropTreeItem(source, item, other);
    }
    const int i = FindRegionOfItem(item);
    CRegionWnd* target = i > 0 ? region(i) : nullptr;
    // Set before the event is passed on, so the region is current while its menu or activation
    // runs. For the page's own item the current region stays as it was.
    if (target != nullptr) current_ = i;
    const bool page_item = view() != nullptr && item == view()->page_item();
    switch (code) {
        case 2:
            if (target != nullptr) {
                target->ShowContextMenu(item);
            } else if (page_item) {
                QMenu menu;
                AddToolEntries(*menu.addMenu(QStringLiteral("Select &Tool")));
                menu.addSeparator();
                AddCommand(menu, QStringLiteral("A&ctivate"), ID_ACTIVATE_PAGE);
                AddCommand(menu, QStringLiteral("&Minimize"), ID_MINIMIZE_PAGE);
                menu.addSeparator();
                AddCommand(menu, QStringLiteral("&Select"), ID_SELECT_PAGE, false);
                AddCommand(menu, QStringLiteral("&Rename"), ID_RENAME_PAGE);
                AddCommand(menu, QStringLiteral("&Delete"), ID_DELETE_PAGE);
                menu.addSeparator();
                AddCommand(menu, QStringLiteral("&Properties..."), ID_PAGE_CONTENTS);
                const int id = RunPopup(menu, QCursor::pos());
                CPlot2DFrm* frame = view()->frame();
                // Commands that concern the frame are carried out here. The others go to the base
                // class's OnCmdMsg by its full name, which bypasses any override in this class.
                switch (id) {
                    case ID_ACTIVATE_PAGE:
                        frame->showNormal();
                        frame->raise();
                        if (frame->mdiArea() != nullptr) frame->mdiArea()->setActiveSubWindow(frame);
                        break;
                    case ID_MINIMIZE_PAGE: frame->showMinimized(); break;
                    case ID_RENAME_PAGE: EditCaretLabel(); break;
                    // The page closes (after its question) once this event has
                    // returned: the editor is part of it.
                    case ID_DELETE_PAGE: QMetaObject::invokeMethod(frame, "close", Qt::QueuedConnection); break;
                    case 0: break;
                    default: platform::ui::CommandTarget::OnCmdMsg(id, nullptr); break;
                }
            }
            return 1;
        case 3:
            if (target != nullptr) {
                target->ActivateTreeItem(item);
            } else if (page_item) {
                // The page's own item brings the page forward, as a data
                // table's does; a box here would swallow the double-click
                // that follows.  "Properties..." of its menu tells what it
                // holds.
                CPlot2DFrm* frame = view()->frame();
                // Only a minimised page is restored, since showNormal would also shrink a
                // maximised one.
                if (frame->isMinimized()) frame->showNormal();
                frame->show();
                frame->raise();
                if (frame->mdiArea() != nullptr) frame->mdiArea()->setActiveSubWindow(frame);
            }
            return 1;
        case 4:
            if (target != nullptr) {
                // Only the region's own item carries the region's name. Renaming an item deeper
                // down is passed to the region but leaves the entry's name alone.
                if (item == entry(i).item) entries_[static_cast<std::size_t>(i)].name = TreeText(item);
                target->RenameFromTreeItem(item);
            }
            return 1;
        // The page's own item has no region and so cannot be dragged.
        case 5: return target != nullptr ? target->CanDragTreeItem(item) : 0;
        default: return 0;
    }
}

void CPageCtrl::OnPageContents() {
    // Indexed directly by region kind: 17 places hold kinds 0 to 16, the highest that LoadRegions
    // accepts. A kind above 16 needs a larger array, and a new kind needs its own line in the
    // table below to be shown.
    int counts[17] = {};
    for (int i = 1; i <= count(); ++i) ++counts[entry(i).kind];
    std::string text = "Trevik Window object contents:\n";
    const struct {
        int kind;
        const char* what;
    } lines[] = {{1, " Cartesian Graph region(s)\n"}, {2, " Polar Graph region(s)\n"}, {11, " Text region(s)\n"},
                 {14, " Line region(s)\n"},           {15, " Curve region(s)\n"},       {12, " Rectangle region(s)\n"},
                 {13, " Ellipse region(s)\n"},        {16, " Bitmap region(s)\n"}};
    // Kinds with no regions are listed too, with a count of 0, in the table's order and not by
    // number.
    for (const auto& line : lines) {
        std::string number;
        lorvex::IntVal_to_CString(number, counts[line.kind]);
        text += number + line.what;
    }
    platform::ask(text, platform::PromptKind::ok, platform::PromptSeverity::information);
}

}  // namespace trevik
