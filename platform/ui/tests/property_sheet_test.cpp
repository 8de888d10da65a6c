/*
 * Drives a PropertySheet of three pages without a user and compares what the pages were told with
 * an expected log. LoggingPage writes its calls into a vector of strings that the fixture shares
 * between the pages, so the order of calls across pages can be checked too. Some tests clear the
 * log after their own preparation, so that what follows shows only the action under test. Buttons
 * and tabs are worked through the widgets, which send the same signals as for a user's click.
 */
#include "platform/ui/property_sheet.h"

#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/context_help.h"

namespace {

using platform::ui::PropertyPage;
using platform::ui::PropertySheet;

// Only OnApply goes on to the base class, and only when the page does not refuse. OnKillActive
// logs nothing, so leaving a page does not appear in the expected lists.
class LoggingPage : public PropertyPage {
public:
    LoggingPage(const QString& title, std::vector<std::string>& log, int help_id = 0)
        : PropertyPage(title, help_id), log_(log) {}

    bool refuse_apply = false;
    bool refuse_leave = false;

    void OnInitDialog() override { log_.push_back("init " + Title().toStdString()); }
    bool OnApply() override {
        log_.push_back("apply " + Title().toStdString());
        if (refuse_apply) return false;
        return PropertyPage::OnApply();
    }
    void OnCancel() override { log_.push_back("cancel " + Title().toStdString()); }
    void OnSetActive() override { log_.push_back("active " + Title().toStdString()); }
    bool OnKillActive() override { return !refuse_leave; }

private:
    std::vector<std::string>& log_;
};

// The log stands before the sheet and the pages because the pages keep a reference to it: it is
// built first and destroyed last. The 1 makes B the page selected at first.
struct Sheet : ::testing::Test {
    std::vector<std::string> log;
    PropertySheet sheet{"Options", nullptr, 1};
    LoggingPage* a = new LoggingPage("A", log, 100);
    LoggingPage* b = new LoggingPage("B", log);
    LoggingPage* c = new LoggingPage("C", log);

    Sheet() {
        sheet.AddPage(a);
        sheet.AddPage(b);
        sheet.AddPage(c);
    }
};

TEST_F(Sheet, PagesAreSetUpOnceWhenFirstShown) {
    EXPECT_TRUE(log.empty()) << "adding pages sets nothing up";
    sheet.show();  // opens on the selected first page, B
    sheet.SetActivePage(2);
    sheet.SetActivePage(1);  // B again: not set up a second time
    sheet.TabWidget()->setCurrentIndex(2);  // a click on a tab takes the same way
    EXPECT_EQ(log, (std::vector<std::string>{"init B", "active B", "init C", "active C", "active B", "active C"}));
    EXPECT_FALSE(a->IsInitialized());
}

TEST_F(Sheet, ActivatingWhileHiddenSetsUpThePage) {
    // The workbenches create some sheets modeless and activate every page
    // once before the sheet is ever shown.
    for (int i = 0; i < 3; ++i) sheet.SetActivePage(i);
    EXPECT_TRUE(a->IsInitialized() && b->IsInitialized() && c->IsInitialized());
    // Index 3 is one past the last page.
    EXPECT_FALSE(sheet.SetActivePage(3));
}

// B is selected at the start but is not set up while the sheet stays hidden, so it is missing from
// the applied pages.
TEST_F(Sheet, ApplyGoesThroughOpenedPagesInTabOrder) {
    sheet.SetActivePage(2);
    sheet.SetActivePage(0);  // opened C before A; applied A before C
    log.clear();
    EXPECT_FALSE(sheet.ApplyButton()->isEnabled());
    c->SetModified();
    EXPECT_TRUE(sheet.ApplyButton()->isEnabled());
    sheet.ApplyButton()->click();
    EXPECT_EQ(log, (std::vector<std::string>{"apply A", "apply C"}));
    EXPECT_FALSE(c->IsModified());
    EXPECT_FALSE(sheet.ApplyButton()->isEnabled());
}

// All three pages are open, yet C gets no apply: B refuses before its turn. The sheet then goes
// from C back to B, which logs "active B".
TEST_F(Sheet, RefusingPageStopsApplyAndKeepsSheetOpen) {
    sheet.show();
    sheet.SetActivePage(0);
    sheet.SetActivePage(2);
    a->SetModified();
    b->refuse_apply = true;
    log.clear();
    sheet.OkButton()->click();
    EXPECT_EQ(log, (std::vector<std::string>{"apply A", "apply B", "active B"}));
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(sheet.GetActivePage(), b) << "the refusing page is shown";
    EXPECT_EQ(sheet.result(), 0);
}

TEST_F(Sheet, PageThatRefusesToBeLeftStaysCurrent) {
    sheet.show();
    b->refuse_leave = true;
    EXPECT_FALSE(sheet.SetActivePage(0));
    // The tab widget has already moved to C when the sheet hears of it, so the sheet must set it
    // back to 1.
    sheet.TabWidget()->setCurrentIndex(2);
    EXPECT_EQ(sheet.GetActiveIndex(), 1);
    EXPECT_EQ(sheet.TabWidget()->currentIndex(), 1);
    EXPECT_FALSE(c->IsInitialized());
}

TEST_F(Sheet, DoModalReportsOkAndCancel) {
    // Queued before DoModal, which blocks: the click runs once the dialog's event loop turns.
    QTimer::singleShot(0, &sheet, [this] { sheet.OkButton()->click(); });
    EXPECT_EQ(sheet.DoModal(), PropertySheet::IDOK);
    EXPECT_EQ(log, (std::vector<std::string>{"init B", "active B", "apply B"}));

    // The second run of the same sheet finds B already set up and active, so the cancel is the
    // only entry.
    log.clear();
    QTimer::singleShot(0, &sheet, [this] { sheet.CancelButton()->click(); });
    EXPECT_EQ(sheet.DoModal(), PropertySheet::IDCANCEL);
    EXPECT_EQ(log, (std::vector<std::string>{"cancel B"})) << "pages never opened are not cancelled";
}

TEST_F(Sheet, HelpAsksForTheCurrentPagesContext) {
    std::vector<std::pair<std::uint32_t, int>> requests;
    platform::ui::SetHelpHandler([&](std::uint32_t context, int command) { requests.emplace_back(context, command); });
    sheet.SetActivePage(1);
    sheet.HelpButton()->click();  // B has no help id: nothing is asked
    sheet.SetActivePage(0);
    sheet.HelpButton()->click();
    // The handler holds a reference to the local vector, so it is taken out before ASSERT_EQ can
    // leave the test early.
    platform::ui::SetHelpHandler({});
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].first, 0x20000u + 100u);
    EXPECT_EQ(requests[0].second, platform::ui::HELP_CONTEXT);
}

// C moves from index 2 to 1. Without a parent, B belongs to the test, which must delete it.
TEST_F(Sheet, RemovedPageGoesBackToTheCaller) {
    sheet.RemovePage(b);
    EXPECT_EQ(sheet.GetPageCount(), 2);
    EXPECT_EQ(sheet.GetPageIndex(c), 1);
    EXPECT_EQ(b->parent(), nullptr);
    delete b;
}

}  // namespace
