/*
 * Makes plot pages a window kind of the workbench and gives the main window their menus.
 * RegisterPlotPages registers the shape and text regions and a factory for the handler, which
 * creates pages, passes records and tree events on to their view or editor, and deletes them. The
 * first page created also starts the menu object, which follows the MDI area's activation signal,
 * builds its menus when a page first becomes active and hides them while none is. The handler owns
 * the page clipboard and publishes it through a file-wide pointer that WorkbenchPageClipboard
 * reads.
 */
#include "page_kind.h"

#include <QAction>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include <vector>

#include "glemmar/import_objects.h"
#include "platform/archive.h"
#include "trevik/pages/page_import.h"
#include "page_clipboard.h"
#include "page_ctrl.h"
#include "page_frame.h"
#include "page_print.h"
#include "page_tree.h"
#include "page_view.h"
#include "shape_regions.h"
#include "text_region.h"
#include "trevik/pages/region_kinds.h"
#include "trevik_frame.h"
#include "window_kinds.h"

namespace trevik {

namespace {

// Not an owner: points to the clipboard inside the PlotPageKind constructed last, and is null
// before there is one and after that one is destroyed.
PageClipboard* g_clipboard = nullptr;

// The "&Edit", "&Plot" and "&Layout" menus of the main window while a page
// is the active window; each entry runs its command on that page.
class PageMenus : public QObject {
public:
    // Having this object as the context of the connection ends it when the object goes. Without an
    // MDI area nothing is connected, so the menus are never built.
    explicit PageMenus(CTrevikFrame& workbench) : workbench_(workbench) {
        if (QMdiArea* area = workbench.GetMdiArea())
            connect(area, &QMdiArea::subWindowActivated, this, [this] { Update(); });
    }
    // The menus are children of the main window, which may have deleted them first; their
    // QPointers are null then and the delete does nothing.
    ~PageMenus() override {
        for (const QPointer<QMenu>& menu : menus_) delete menu.data();
    }

private:
    // Null when the active subwindow is of another kind, as well as when there is none.
    CPlot2DFrm* ActivePage() const {
        QMdiArea* area = workbench_.GetMdiArea();
        return area != nullptr ? qobject_cast<CPlot2DFrm*>(area->activeSubWindow()) : nullptr;
    }

    // The id is kept in the action's data so that Refresh can ask the page about it. The page is
    // looked up when the entry is triggered, not when it is built, so one set of menus serves
    // whichever page is active.
    void Entry(QMenu* menu, const char* text, int id, QKeySequence key = {}) {
        QAction* action = menu->addAction(QString::fromUtf8(text));
        action->setData(id);
        if (!key.isEmpty()) {
            action->setShortcut(key);
            action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        }
        connect(action, &QAction::triggered, this, [this, id] {
            if (CPlot2DFrm* page = ActivePage()) page->OnCmdMsg(id, nullptr);
        });
    }

    void Build(QMainWindow* window) {
        QMenu* edit = new QMenu(QStringLiteral("&Edit"), window);
        Entry(edit, "&Undo", ID_PAGE_UNDO);
        edit->addSeparator();
        Entry(edit, "Cu&t", ID_PAGE_CUT);
        Entry(edit, "&Copy", ID_PAGE_COPY);
        Entry(edit, "&Paste", ID_PAGE_PASTE);
        Entry(edit, "&Delete", ID_PAGE_DELETE);
        QMenu* plot = new QMenu(QStringLiteral("&Plot"), window);
        QMenu* tools = plot->addMenu(QStringLiteral("Select &Tool"));
        Entry(tools, "&Arrow", ID_ARROW);
        Entry(tools, "&Graph", ID_GRAPH);
        Entry(tools, "&Polar Graph", ID_POLAR_GRAPH);
        Entry(tools, "&Text", ID_TEXT);
        Entry(tools, "&Line", ID_LINE);
        Entry(tools, "&Rectangle", ID_RECTANGLE);
        Entry(tools, "&Ellipse", ID_ELLIPSE);
        QMenu* order = plot->addMenu(QStringLiteral("&Z-Order"));
        Entry(order, "&Below All", ID_BELOW_ALL);
        Entry(order, "On &Top", ID_ON_TOP);
        Entry(order, "One Level &Down", ID_LEVEL_DOWN);
        Entry(order, "One Level &Up", ID_LEVEL_UP);
        QMenu* autoselect = plot->addMenu(QStringLiteral("Auto&select"));
        Entry(autoselect, "&Regions", ID_AUTOSELECT_REGIONS);
        Entry(autoselect, "&Axis", ID_AUTOSELECT_AXES);
        Entry(autoselect, "&Curves", ID_AUTOSELECT_CURVES);
        plot->addSeparator();
        Entry(plot, "&Print...", 57607);
        Entry(plot, "Print Pre&view", 57609);
        Entry(plot, "Export P&DF...", ID_EXPORT_PDF);
        Entry(plot, "Export S&VG...", ID_EXPORT_SVG);
        plot->addSeparator();
        Entry(plot, "&Customize...", ID_CUSTOMIZE_PAGE);
        Entry(plot, "Properties", ID_PAGE_PROPERTIES);
        QMenu* layout = new QMenu(QStringLiteral("&Layout"), window);
        QMenu* align = layout->addMenu(QStringLiteral("Align"));
        Entry(align, "&Left", ID_ALIGN_LEFT);
        Entry(align, "&Right", ID_ALIGN_RIGHT);
        Entry(align, "&Top", ID_ALIGN_TOP);
        Entry(align, "&Bottom", ID_ALIGN_BOTTOM);
        QMenu* size = layout->addMenu(QStringLiteral("Make Same Size"));
        Entry(size, "&Width", ID_SAME_WIDTH);
        Entry(size, "&Height", ID_SAME_HEIGHT);
        Entry(size, "&Both", ID_SAME_SIZE);
        QMenu* centre = layout->addMenu(QStringLiteral("&Center"));
        Entry(centre, "&Horizontally", ID_CENTER_HORIZONTALLY);
        Entry(centre, "&Vertically", ID_CENTER_VERTICALLY);
        for (QMenu* menu : {edit, plot, layout}) {
            // The name drops the accelerator mark: "&Edit" becomes "PageMenuEdit".
            menu->setObjectName(QStringLiteral("PageMenu") + menu->title().remove('&'));
            // Enabled and checked states come from the page's handlers.
            connect(menu, &QMenu::aboutToShow, this, [this, menu] { Refresh(menu); });
            // Only the three top menus are tracked, since a submenu belongs to its parent menu and
            // is deleted with it.
            menus_.push_back(menu);
        }
        const QList<QAction*> actions = window->menuBar()->actions();
        // The menus go in front of the last entry of the bar: File, Window, Help becomes File,
        // Window, Edit, Plot, Layout, Help. With fewer than two entries the position is null and
        // insertMenu appends.
        QAction* before = actions.size() >= 2 ? actions.at(actions.size() - 1) : nullptr;
        for (QMenu* menu : {edit, plot, layout}) window->menuBar()->insertMenu(before, menu);
    }

    void Refresh(QMenu* menu) {
        CPlot2DFrm* page = ActivePage();
        for (QAction* action : menu->actions()) {
            if (action->menu() != nullptr) {
                Refresh(action->menu());
                continue;
            }
            const int id = action->data().toInt();
            // Separators carry no data, so their id reads as 0. Without an active page the entries
            // keep their last state.
            if (id == 0 || page == nullptr) continue;
            platform::ui::CommandUI ui(id);
            // With a CommandUI the call is a question and does not run the command. A command the
            // page does not handle is disabled; one it handles without a word on its state is
            // enabled.
            const bool handled = page->OnCmdMsg(id, &ui);
            action->setEnabled(handled && ui.enabled().value_or(true));
            if (ui.checked()) {
                action->setCheckable(true);
                action->setChecked(*ui.checked() != 0);
            }
        }
    }

    // Until a page is first active menus_ is empty and the loop does nothing. Later the menus are
    // kept and only shown or hidden, so Build runs once.
    void Update() {
        auto* window = qobject_cast<QMainWindow*>(workbench_.GetMainWindow());
        if (window == nullptr) return;
        const bool page = ActivePage() != nullptr;
        if (page && menus_.empty()) Build(window);
        for (QMenu* menu : menus_)
            if (menu) menu->menuAction()->setVisible(page);
    }

    CTrevikFrame& workbench_;
    std::vector<QPointer<QMenu>> menus_;
};

// The windows passed to these methods must be ones that Create returned, because the static_casts
// check nothing.
class PlotPageKind : public WindowKindHandler {
public:
    explicit PlotPageKind() { g_clipboard = &clipboard_; }
    ~PlotPageKind() override {
        clipboard_.Clear();
        // Another handler may have published its own clipboard since; its pointer must then stay.
        if (g_clipboard == &clipboard_) g_clipboard = nullptr;
    }

    QWidget* Create(CTrevikFrame& frame, const std::string& name, HTREEITEM item, const std::string&,
                    const std::string&) override {
        // The menu object has to be listening before the page is added and shown, or it would miss
        // the activation of the first page.
        if (!menus_) menus_ = std::make_unique<PageMenus>(frame);
        auto* page = new CPlot2DFrm(frame, name, item);
        // The MDI area becomes the page's parent and so its owner.
        if (QMdiArea* area = frame.GetMdiArea()) area->addSubWindow(page);
        page->show();
        page->view()->InitPage();
        return page;
    }
    // Reads the placement first and the page second, the order in which Store writes them.
    void Load(QWidget* window, platform::Archive& archive, const std::string& what) override {
        auto* page = static_cast<CPlot2DFrm*>(window);
        page->LoadWindowPlacement(archive, what);
        page->view()->LoadPage(archive, what);
    }
    void Store(QWidget* window, platform::Archive& archive) override {
        auto* page = static_cast<CPlot2DFrm*>(window);
        page->StoreWindowPlacement(archive);
        page->view()->StorePage(archive);
    }
    // The regions that keep something beside their records: their count,
    // then each one's number on the page and what it keeps.
    void StoreExtras(QWidget* window, platform::Archive& archive) override {
        const CPageCtrl& editor = *static_cast<CPlot2DFrm*>(window)->view()->editor();
        std::vector<int> keeping;
        for (int i = 1; i <= editor.count(); ++i)
            if (editor.region(i) != nullptr && editor.region(i)->HasProjectExtras()) keeping.push_back(i);
        // Nothing is written when no region keeps anything, not even a count of 0; LoadExtras
        // therefore takes a count below 1 as an error.
        if (keeping.empty()) return;
        // If regions 2 and 5 keep something, the archive gets 2, then 2 and its data, then 5 and
        // its data.
        archive << static_cast<std::int32_t>(keeping.size());
        for (const int i : keeping) {
            archive << static_cast<std::int32_t>(i);
            editor.region(i)->StoreProjectExtras(archive);
        }
    }
    // The page's regions must have been loaded already, since the count and the numbers are
    // checked against the editor and the data goes into existing regions.
    void LoadExtras(QWidget* window, platform::Archive& archive, const std::string& what) override {
        const CPageCtrl& editor = *static_cast<CPlot2DFrm*>(window)->view()->editor();
        const std::int32_t n = archive.read_int32();
        if (n < 1 || n > editor.count())
            throw platform::ArchiveError(what + ": " + std::to_string(n) + " is not a count of its regions");
        for (std::int32_t k = 0; k < n; ++k) {
            const std::int32_t i = archive.read_int32();
            if (i < 1 || i > editor.count() || editor.region(i) == nullptr)
                throw platform::ArchiveError(what + ": " + std::to_string(i) + " is not one of its regions");
            editor.region(i)->LoadProjectExtras(archive, what + ", region " + std::to_string(i));
        }
    }
    void DataChanged(QWidget* window) override { static_cast<CPlot2DFrm*>(window)->view()->RepaintNow(); }
    void Receive(QWidget* window, const glemmar::CImportConnection& record, int index) override {
        const auto* pages = dynamic_cast<const glemmar::CImportPage*>(&record);
        // A record of another type is passed over silently, while a page that cannot be read is
        // reported with its reason by an exception.
        if (pages == nullptr) return;
        const ImportedPageRead read = ReadImportedPage(*pages, index);
        if (!read.page) throw std::runtime_error("The page could not be received: " + read.reason);
        static_cast<CPlot2DFrm*>(window)->view()->ImportPage(*read.page, *pages, index);
    }
    int TreeEvent(QWidget* window, int code, HTREEITEM item, HTREEITEM other) override {
        CPlot2DView* view = static_cast<CPlot2DFrm*>(window)->view();
        // Code 4 is a rename. The view takes its new name from the tree before it gets the event
        // itself.
        if (code == 4 && item == view->page_item()) view->set_name(TreeTextOf(item));
        return view->TreeEvent(code, item, other);
    }
    void Destroy(QWidget* window) override {
        auto* page = static_cast<CPlot2DFrm*>(window);
        // The page is deleted at once and not through the event loop, so no pointer to it may be
        // used after this call.
        page->ask_before_closing = false;
        delete page;
    }

private:
    static std::string TreeTextOf(HTREEITEM item) { return TreeText(item); }
    PageClipboard clipboard_;
    std::unique_ptr<PageMenus> menus_;
};

}  // namespace

// The reference may lead into the handler, so fetch it anew for each use and do not keep it beyond
// the handler's life.
PageClipboard& WorkbenchPageClipboard() {
    static PageClipboard orphan;  // editors outside a workbench
    return g_clipboard != nullptr ? *g_clipboard : orphan;
}

// The region kinds have to be known before a page is loaded, because LoadRegions refuses a kind
// that is not registered.
void RegisterPlotPages() {
    RegisterShapeRegions();
    RegisterTextRegion();
    RegisterWindowKind(WindowKind::plot_page, [] { return std::make_unique<PlotPageKind>(); });
}

}  // namespace trevik
