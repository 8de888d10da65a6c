// 10^5 rows pasted from another program into the Variables window of a main
// window: every row becomes a variable mirrored in the explorer, the window
// shows it is busy while it works, and the table's block stores, loads and
// closes whole.  (How long it takes is measured by bench/table_rows.)
#include "explorer_fixture.h"
#include "frame/variables_window.h"
#include "platform/archive.h"

#include <QApplication>
#include <QClipboard>
#include <QMainWindow>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

constexpr int rows = 100'000;

QString variable_rows() {
    QString text;
    for (int r = 0; r < rows; ++r)
        text += QStringLiteral("v%1\t%2\t0\t%3\trow %1\n").arg(r).arg(r + 0.5).arg(2 * r + 1);
    return text;
}

}  // namespace

TEST(LargeTables, ATenToTheFiveRowPasteMakesEveryVariableAndShowsTheWindowBusy) {
    QMainWindow main;
    main.statusBar()->showMessage("idle");
    ExplorerFixture explorer;
    CVariablesDlg dialog(&main, &explorer.tree);
    dialog.CreateTableWindow(explorer.variables, fenwic::CCharArr(1, 5, 0, 0), 0);
    main.show();
    dialog.show();
    CVariablesWnd* table = dialog.Table();

    // What the user sees while the paste works.
    bool busy = false;
    QString status;
    table->SetChangeHandler([&] {
        if (busy) return;
        busy = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        status = main.statusBar()->currentMessage();
    });
    QApplication::clipboard()->setText(variable_rows());
    const platform::CRect first = table->GetCellRect(1, 0);
    QTest::mouseClick(dialog.View()->Grid(), Qt::LeftButton, {}, QPoint(first.left + 4, first.top + 4));
    ASSERT_NE(dialog.View()->Grid()->Editor(), nullptr);
    QTest::keyClick(dialog.View()->Grid()->Editor(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(busy);
    EXPECT_EQ(status, "Pasting 100000 rows...");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(main.statusBar()->currentMessage(), "");

    ASSERT_EQ(table->lastRow(), rows - 1);
    ASSERT_EQ(table->EntryCount(), rows);
    EXPECT_EQ(table->GetCellText(5, rows - 1), "row 99999");
    std::string value, from, to;
    ASSERT_TRUE(table->GetVariableTexts("v77777", value, from, to));
    EXPECT_EQ(value, "77777.5");
    EXPECT_EQ(to, "155555");
    // Mirrored in sorted order, each with its four child nodes.
    const std::vector<std::string> labels = explorer.child_labels(explorer.variables);
    ASSERT_EQ(labels.size(), static_cast<std::size_t>(rows));
    EXPECT_TRUE(std::is_sorted(labels.begin(), labels.end()));
    EXPECT_EQ(explorer.child_labels(explorer.child_named(explorer.variables, "v42")),
              (std::vector<std::string>{"42.5", "0", "85", "row 42"}));
    // Row buttons only for what is in sight; the last row's is there when
    // the view is scrolled to the end.
    CNamedRowsView* view = dialog.View();
    EXPECT_LT(view->RowButtons().size(), 500u);
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    ASSERT_NE(view->RowButton(rows - 1), nullptr);
    EXPECT_EQ(view->RowButton(rows - 1)->text(), "100000");
    EXPECT_EQ(view->RowButton(0), nullptr);

    // The block of the project file goes out and comes back whole.
    platform::Archive out = platform::Archive::storing();
    view->StoreTable(out);
    dialog.DestroyTableWindow();
    EXPECT_TRUE(explorer.child_labels(explorer.variables).empty());
    dialog.CreateTableWindow(explorer.variables, fenwic::CCharArr(1, 5, 0, 0), 0);
    platform::Archive in = platform::Archive::loading(out.bytes());
    dialog.View()->LoadTable(in);
    EXPECT_EQ(dialog.Table()->EntryCount(), rows);
    EXPECT_EQ(explorer.child_labels(explorer.variables).size(), static_cast<std::size_t>(rows));
    EXPECT_TRUE(in.at_end());
}
