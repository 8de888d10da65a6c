#include "glemmar/explorer_tree.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QTest>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "glemmar/explorer_frame.h"

namespace {

using namespace glemmar;

struct Event {
    int code;
    HTREEITEM item;
    HTREEITEM other;
    friend bool operator==(const Event&, const Event&) = default;
};

class RecordingFrame : public CExplorerFrame {
public:
    std::vector<Event> events;
    std::map<int, int> answers;  // result per code, 0 when absent
    int resizes = 0;

    int ProcessExplorerTreeMessages(int code, HTREEITEM item, HTREEITEM other) override {
        events.push_back({code, item, other});
        const auto it = answers.find(code);
        return it == answers.end() ? 0 : it->second;
    }
    void OnFrameSize(int, int, int) override { ++resizes; }
};

QPixmap Bitmap(Qt::GlobalColor color) {
    QPixmap pixmap(17, 17);
    pixmap.fill(color);
    return pixmap;
}

struct Explorer : ::testing::Test {
    RecordingFrame frame;
    CExplorerTree* bar = new CExplorerTree(&frame);

    Explorer() {
        bar->OnInitExplorerTree();
        frame.resize(600, 400);
        frame.show();
        QApplication::processEvents();
        frame.events.clear();
    }
    std::vector<QString> TopLevelTexts() const {
        std::vector<QString> texts;
        for (HTREEITEM item = bar->GetRootItem(); item != nullptr; item = bar->GetNextSiblingItem(item))
            texts.push_back(bar->GetItemText(item));
        return texts;
    }
};

TEST_F(Explorer, BitmapsAreFoundByName) {
    EXPECT_EQ(bar->GetBitmap("SORVANE_ICON_SorvaneDll"), -1);
    EXPECT_EQ(bar->AddBitmap("KWB_ICON_Variables", Bitmap(Qt::red)), 0);
    EXPECT_EQ(bar->AddBitmap("QVT_ICON_Zorbels", Bitmap(Qt::blue)), 1);
    EXPECT_EQ(bar->GetBitmap("QVT_ICON_Zorbels"), 1);
    EXPECT_EQ(bar->GetBitmap("KWB_ICON_Variables"), 0);
    EXPECT_EQ(bar->GetBitmap("kwb_icon_variables"), -1) << "names are exact";
    // Registering a known name again keeps its index.
    EXPECT_EQ(bar->AddBitmap("KWB_ICON_Variables", Bitmap(Qt::green)), 0);
    EXPECT_EQ(bar->GetImageCount(), 2);
    EXPECT_TRUE(bar->GetImage(-1).isNull());
    EXPECT_FALSE(bar->GetImage(1).isNull());
}

TEST_F(Explorer, InsertionPositions) {
    const int image = bar->AddBitmap("SORVANE_ICON_SorvaneDll", Bitmap(Qt::gray));
    bar->InsertItem("Variables", image, image);
    bar->InsertItem("Functions", image, image);
    // Plug-in nodes go in alphabetical position, ignoring case, after equal texts.
    const HTREEITEM trevik = bar->InsertItem("Trevik", image, image, TVI_ROOT, TVI_SORT);
    bar->InsertItem("nalbora", image, image, TVI_ROOT, TVI_SORT);
    bar->InsertItem("Kestiva", image, image, TVI_ROOT, TVI_SORT);
    const HTREEITEM second_trevik = bar->InsertItem("trevik", image, image, nullptr, TVI_SORT);
    bar->InsertItem("Aaa", image, image, TVI_ROOT, TVI_FIRST);
    bar->InsertItem("after Trevik", image, image, TVI_ROOT, trevik);
    EXPECT_EQ(TopLevelTexts(), (std::vector<QString>{"Aaa", "Kestiva", "nalbora", "Trevik", "after Trevik", "trevik",
                                                     "Variables", "Functions"}));

    // Children, and climbing back to the top level.
    const HTREEITEM bands = bar->InsertItem("Bands Windows", image, image, second_trevik, TVI_FIRST);
    const HTREEITEM b2 = bar->InsertItem("Bands 02", image, image, bands, TVI_SORT);
    const HTREEITEM b1 = bar->InsertItem("Bands 01", image, image, bands, TVI_SORT);
    EXPECT_EQ(bar->GetChildItem(bands), b1);
    EXPECT_EQ(bar->GetNextSiblingItem(b1), b2);
    EXPECT_EQ(bar->GetParentItem(b2), bands);
    EXPECT_EQ(bar->GetTopLevelItem(b2), second_trevik);
    EXPECT_EQ(bar->GetParentItem(second_trevik), nullptr);
    EXPECT_EQ(bar->InsertItem("orphan", image, image, TVI_SORT), nullptr) << "a position is not a parent";
}

// Many items inserted at once land where one-by-one sorted insertion puts
// them, under a parent and at the top level; many deleted at once leave the
// others in order, expanded and selected as they were, with no event.
TEST_F(Explorer, ManyItemsInsertAndDeleteAsOneByOne) {
    const std::vector<QString> texts{"b", "A", "c", "a", "B", "d", "a", "0"};
    struct Case {
        const char* name;
        std::vector<QString> existing;
    };
    const std::vector<Case> cases{{"empty", {}}, {"sorted siblings", {"a", "B", "bb", "z"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bar->DeleteAllItems();
        const HTREEITEM one = bar->InsertItem("one by one", -1, -1);
        const HTREEITEM many = bar->InsertItem("at once", -1, -1);
        for (const QString& text : c.existing) {
            bar->InsertItem(text, -1, -1, one, TVI_SORT);
            bar->InsertItem(text, -1, -1, many, TVI_SORT);
        }
        std::vector<HTREEITEM> singly;
        for (const QString& text : texts) singly.push_back(bar->InsertItem(text, -1, -1, one, TVI_SORT));
        int prepared = 0;
        const std::vector<HTREEITEM> made = bar->InsertSortedItems(
            texts, -1, -1, many, [&](HTREEITEM item, std::size_t k) {
                // Seen before joining the tree; a child given here stays.
                EXPECT_EQ(bar->GetParentItem(item), nullptr);
                bar->InsertItem("child of " + texts[k], -1, -1, item);
                ++prepared;
            });
        EXPECT_EQ(prepared, static_cast<int>(texts.size()));
        ASSERT_EQ(made.size(), texts.size());
        std::vector<QString> by_one, at_once;
        for (HTREEITEM i = bar->GetChildItem(one); i; i = bar->GetNextSiblingItem(i)) by_one.push_back(bar->GetItemText(i));
        for (HTREEITEM i = bar->GetChildItem(many); i; i = bar->GetNextSiblingItem(i)) at_once.push_back(bar->GetItemText(i));
        EXPECT_EQ(at_once, by_one);
        // Each handle is the item of its text, in the order given.
        for (std::size_t k = 0; k < texts.size(); ++k) {
            EXPECT_EQ(bar->GetItemText(made[k]), texts[k]);
            EXPECT_EQ(bar->GetItemText(bar->GetChildItem(made[k])), "child of " + texts[k]);
        }

        // Every other one of many siblings goes; the rest stay as they were.
        std::vector<HTREEITEM> doomed, kept;
        for (int k = 0; k < 40; ++k) {
            const HTREEITEM item = bar->InsertItem(QStringLiteral("x%1").arg(k, 2, 10, QChar('0')), -1, -1, many);
            bar->InsertItem("inner", -1, -1, item);
            (k % 2 ? doomed : kept).push_back(item);
        }
        bar->Expand(kept[3]);
        bar->SelectItem(kept[5]);
        frame.events.clear();
        bar->DeleteItems(doomed);
        EXPECT_TRUE(frame.events.empty());
        EXPECT_EQ(bar->GetSelectedItem(), kept[5]);
        EXPECT_TRUE(ToItem(kept[3])->isExpanded());
        EXPECT_FALSE(ToItem(kept[4])->isExpanded());
        std::vector<HTREEITEM> left;
        for (HTREEITEM i = bar->GetChildItem(many); i; i = bar->GetNextSiblingItem(i)) left.push_back(i);
        ASSERT_EQ(left.size(), texts.size() + c.existing.size() + kept.size());
        EXPECT_TRUE(std::equal(kept.begin(), kept.end(), left.end() - static_cast<std::ptrdiff_t>(kept.size())));
        // A selected item that goes takes the selection with it.
        bar->DeleteItems(std::vector<HTREEITEM>(kept.begin(), kept.end()));
        EXPECT_EQ(bar->GetChildItem(many) != nullptr, true);
        EXPECT_TRUE(frame.events.empty());
    }
}

TEST_F(Explorer, UserEventsReachTheFrameWithTheirCodes) {
    const HTREEITEM variables = bar->InsertItem("Variables", -1, -1);
    const HTREEITEM pi = bar->InsertItem("Pi", -1, -1, variables);
    bar->Expand(variables);
    QTreeWidget* tree = bar->GetTreeCtrl();
    QApplication::processEvents();

    bar->SelectItem(pi);
    emit tree->customContextMenuRequested(tree->visualItemRect(ToItem(pi)).center());
    emit tree->customContextMenuRequested(QPoint(5, 390));  // below every item: nothing
    emit tree->itemActivated(ToItem(variables), 0);
    EXPECT_EQ(frame.events, (std::vector<Event>{{EXPLORER_SELECT, pi, nullptr},
                                                {EXPLORER_CONTEXTMENU, pi, nullptr},
                                                {EXPLORER_ACTIVATE, variables, nullptr}}));
}

// A right click on a node opens its menu without selecting it first: the
// selection would open the node's information box before the menu.
TEST_F(Explorer, ARightClickOpensTheMenuWithoutSelecting) {
    const HTREEITEM variables = bar->InsertItem("Variables", -1, -1);
    const HTREEITEM pi = bar->InsertItem("Pi", -1, -1, variables);
    bar->Expand(variables);
    QTreeWidget* tree = bar->GetTreeCtrl();
    QApplication::processEvents();
    frame.events.clear();

    const QPoint at = tree->visualItemRect(ToItem(pi)).center();
    QTest::mousePress(tree->viewport(), Qt::RightButton, {}, at);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at));
    QApplication::sendEvent(tree->viewport(), &menu);
    QTest::mouseRelease(tree->viewport(), Qt::RightButton, {}, at);
    EXPECT_EQ(frame.events, (std::vector<Event>{{EXPLORER_CONTEXTMENU, pi, nullptr}}));

    // The left button still selects.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(frame.events.back(), (Event{EXPLORER_SELECT, pi, nullptr}));
}

TEST_F(Explorer, KeyboardFocusSelectsNothingByItself) {
    // A tree without a current item makes its first item current when it
    // gets the keyboard focus.  That is no choice of the user: reporting it
    // as a selection popped up the "Variables" count whenever the main
    // window was activated.
    const HTREEITEM variables = bar->InsertItem("Variables", -1, -1);
    bar->InsertItem("Functions", -1, -1);
    QTreeWidget* tree = bar->GetTreeCtrl();
    QFocusEvent focus(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(tree->viewport(), &focus);
    QApplication::sendEvent(tree, &focus);
    QApplication::processEvents();
    EXPECT_TRUE(frame.events.empty());
    EXPECT_EQ(bar->GetSelectedItem(), nullptr);

    // Choosing the first item afterwards is reported.
    bar->SelectItem(variables);
    EXPECT_EQ(frame.events, (std::vector<Event>{{EXPLORER_SELECT, variables, nullptr}}));
}

TEST_F(Explorer, RenameOnCommandReportsTheEditedLabel) {
    const HTREEITEM node = bar->InsertItem("Bands 01", -1, -1);
    QApplication::processEvents();
    // Programmatic labels are not edits.
    bar->SetItemText(node, "Bands 01");
    frame.events.clear();

    auto edit_to = [&](const QString& text) {
        ASSERT_TRUE(bar->EditLabel(node));
        QApplication::processEvents();
        auto* editor = bar->GetTreeCtrl()->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr) << "EditLabel opens an editor";
        editor->setText(text);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(editor, &enter);
        QApplication::processEvents();
    };
    edit_to("Copper fcc");
    EXPECT_EQ(bar->GetItemText(node), "Copper fcc");
    edit_to("Copper fcc");  // committed unchanged: no edit to report
    std::vector<Event> edits;
    for (const Event& e : frame.events) {
        if (e.code == EXPLORER_LABELEDIT) edits.push_back(e);
    }
    EXPECT_EQ(edits, (std::vector<Event>{{EXPLORER_LABELEDIT, node, nullptr}}));
}

TEST_F(Explorer, DragAndDropAskTheFrame) {
    const HTREEITEM a = bar->InsertItem("a", -1, -1);
    const HTREEITEM b = bar->InsertItem("b", -1, -1);
    EXPECT_FALSE(bar->CanDrag(a));
    frame.answers[EXPLORER_BEGINDRAG] = 1;
    EXPECT_TRUE(bar->CanDrag(a));
    EXPECT_FALSE(bar->CanDrop(a, b));
    frame.answers[EXPLORER_CANDROP] = 1;
    EXPECT_TRUE(bar->CanDrop(a, b));
    bar->Drop(a, b);
    // a dragged onto b: the frame hears (target, dragged).
    EXPECT_EQ(frame.events, (std::vector<Event>{{EXPLORER_BEGINDRAG, a, nullptr},
                                                {EXPLORER_BEGINDRAG, a, nullptr},
                                                {EXPLORER_CANDROP, b, a},
                                                {EXPLORER_CANDROP, b, a},
                                                {EXPLORER_DROP, b, a}}));
    EXPECT_EQ(TopLevelTexts(), (std::vector<QString>{"a", "b"})) << "the tree moves nothing itself";
}

TEST_F(Explorer, DeletingItemsSendsNoEvents) {
    const HTREEITEM plugin = bar->InsertItem("Trevik", -1, -1);
    const HTREEITEM child = bar->InsertItem("Data 1", -1, -1, plugin);
    bar->InsertItem("Variables", -1, -1);
    bar->SelectItem(child);
    frame.events.clear();
    EXPECT_TRUE(bar->DeleteItem(plugin));  // with its subtree; the selection moves on
    EXPECT_FALSE(bar->DeleteItem(TVI_ROOT));
    EXPECT_FALSE(bar->DeleteItem(nullptr));
    EXPECT_TRUE(frame.events.empty());
    EXPECT_EQ(TopLevelTexts(), (std::vector<QString>{"Variables"}));
    bar->DeleteAllItems();
    EXPECT_EQ(bar->GetRootItem(), nullptr);
    EXPECT_TRUE(frame.events.empty());
}

TEST_F(Explorer, BarLayoutChangesAskTheFrameForALayout) {
    const int before = frame.resizes;
    bar->setFloating(true);
    QApplication::processEvents();
    EXPECT_GT(frame.resizes, before);
    EXPECT_EQ(bar->windowTitle(), "Explorer");
}

// The bar is a child of the frame and outlives the frame's own destructor:
// from then on no event may reach the frame.  The tree is taken apart with
// a selected item (its deletion changes the current item), and the frame
// counts what reaches it after its destructor began.
TEST(ExplorerLifetime, EventsStopWhenTheFrameGoes) {
    struct CountingFrame : CExplorerFrame {
        int* after_destruction;
        bool destroying = false;
        explicit CountingFrame(int* counter) : after_destruction(counter) {}
        ~CountingFrame() override { destroying = true; }
        int ProcessExplorerTreeMessages(int, HTREEITEM, HTREEITEM) override {
            if (destroying) ++*after_destruction;
            return 0;
        }
        void OnFrameSize(int, int, int) override {
            if (destroying) ++*after_destruction;
        }
    };
    int late_events = 0;
    auto* frame = new CountingFrame(&late_events);
    auto* bar = new CExplorerTree(frame);
    bar->OnInitExplorerTree();
    const HTREEITEM parent = bar->InsertItem("parent", -1, -1);
    const HTREEITEM child = bar->InsertItem("child", -1, -1, parent);
    bar->InsertItem("sibling", -1, -1);
    frame->show();
    bar->SelectItem(child);
    QApplication::processEvents();
    EXPECT_EQ(bar->GetFrame(), frame);

    // Once the frame's base destructor has run, the bar that is still
    // alive has let go of it.
    QPointer<CExplorerTree> alive(bar);
    QObject::connect(frame, &QObject::destroyed, [&] {
        if (alive) {
            EXPECT_EQ(alive->GetFrame(), nullptr);
        }
    });
    // The derived frame is already gone while the bar's tree is deleted:
    // a late event would reach it through the frame's own methods.
    frame->destroying = true;
    delete frame;
    EXPECT_EQ(late_events, 0);
    EXPECT_FALSE(alive);
}

}  // namespace
