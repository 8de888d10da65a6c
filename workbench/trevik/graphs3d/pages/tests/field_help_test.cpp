// F1 in the workbench's dialogs as a user presses it: the focused field's
// help entry is asked for, a field without an entry of its own (a button)
// leads to the dialog's entry; every entry asked for is on the help page.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QComboBox>
#include <QRadioButton>

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "column_dialogs.h"
#include "column_list.h"
#include "create_surface_dialog.h"
#include "field_help_cases.h"
#include "import_table_dlg.h"
#include "platform/ui/context_help.h"
#include "play_bar.h"
#include "scene_bar.h"
#include "scene_fixture.h"

namespace trevik::test {
// Compares the whole text, so a mnemonic's "&" would have to be given too. Null when no button
// matches, which the test's ASSERT_NE then reports.
QWidget* ButtonTexted(QWidget* dialog, const char* text) {
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == QLatin1String(text)) return b;
    return nullptr;
}

TEST_F(SceneTest, F1OnAFieldOfADialogAsksForItsEntry) {
    std::vector<std::uint32_t> asked;
    platform::ui::SetHelpHandler([&](std::uint32_t context, int command) {
        // Requests with another command are left out, so they neither fill nor spoil the list
        // compared below.
        if (command == platform::ui::HELP_CONTEXTPOPUP) asked.push_back(context);
    });
    // Each case gives a name, how to open the dialog, the fields to press F1 in and the entries
    // expected, field by field. In "Import ASCII" the four fields give 8232, 8220, 8223 and 8230,
    // and the "Count Rows" button falls back to the dialog's 7192.
    std::vector<DialogCase> cases = {
        {"Import ASCII", [&](CTrevikFrame&) { return std::make_unique<CImportTableDlg>((work_ / "cu.dat").string()); },
         [](QWidget& d) {
             auto& dialog = static_cast<CImportTableDlg&>(d);
             return std::vector<QWidget*>{dialog.skip_edit(), dialog.rows_edit(), dialog.other_count_edit(),
                                          dialog.read_roles(), ButtonTexted(&dialog, "Count Rows")};
         },
         {8232, 8220, 8223, 8230, 7192}},
        {"Choose Column", [](CTrevikFrame& f) { return std::make_unique<CChooseColumnDlg>(f, -1, ""); },
         [](QWidget& d) {
             return std::vector<QWidget*>{static_cast<CChooseColumnDlg&>(d).list(), ButtonTexted(&d, "OK")};
         },
         {8941, 8272}},
        {"More Columns/Rows", [](CTrevikFrame&) { return std::make_unique<CMoreColumnsDlg>(); },
         [](QWidget& d) { return std::vector<QWidget*>{static_cast<CMoreColumnsDlg&>(d).edit()}; }, {8243}},
        {"Create Surface", [](CTrevikFrame&) { return std::make_unique<CCreateSurfaceDlg>(1); },
         [](QWidget& d) {
             auto& dialog = static_cast<CCreateSurfaceDlg&>(d);
             dialog.cross_section()->click();  // f0 takes the focus only for a cross-section
             return std::vector<QWidget*>{dialog.curve(), dialog.level(), dialog.mappings(), ButtonTexted(&d, "Cancel")};
         },
         {8703, 8943, 8942, 8304}},
        {"Record Video Options", [](CTrevikFrame&) { return std::make_unique<CRecordSceneDlg>(nullptr); },
         [](QWidget& d) {
             auto& dialog = static_cast<CRecordSceneDlg&>(d);
             return std::vector<QWidget*>{dialog.bitmaps_button(), dialog.compressor()};
         },
         {9025, 9024}},
    };
    for (DialogCase& c : PageDialogCases()) cases.push_back(std::move(c));
    // A page that can't be opened leaves the text empty, so the search for each entry below fails.
    std::ifstream page(fs::path(GUI_TEST_ROOT) / "share" / "sorvane" / "help" / "controls.html");
    const std::string topics(std::istreambuf_iterator<char>(page), {});
    for (const DialogCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QWidget> dialog = c.open(*frame_);
        dialog->show();
        // Keyboard focus takes effect only in the active window, so the dialog is activated and
        // the events are run before a field is focused.
        QApplication::setActiveWindow(dialog.get());
        QApplication::processEvents();
        // Whatever was asked for while the dialog opened doesn't count: the list holds this case's
        // key presses alone.
        asked.clear();
        for (QWidget* field : c.fields(*dialog)) {
            ASSERT_NE(field, nullptr);
            field->setFocus();
            QApplication::processEvents();
            QTest::keyClick(field, Qt::Key_F1);
        }
        std::vector<int> entries;
        // The handler receives the entry number added to HELP_CONTEXT_BASE; taking the base off
        // gives the number used in the cases.
        for (std::uint32_t context : asked) entries.push_back(static_cast<int>(context - platform::ui::HELP_CONTEXT_BASE));
        // Comparing whole lists also catches a field that asks twice, not at all or out of turn.
        EXPECT_EQ(entries, c.entries);
        // Entry 8232 is looked for as id="c8232"; the closing quote keeps a longer number from
        // matching.
        for (int id : c.entries)
            EXPECT_NE(topics.find("id=\"c" + std::to_string(id) + "\""), std::string::npos) << id;
        dialog->hide();
    }
    // The handler refers to the local list, so it is removed before the list goes.
    platform::ui::SetHelpHandler({});
}

// F1 in the workbench's windows inside the main window, whose own F1
// opens the guide's contents: a field of the scene bar or the player bar
// asks for its entry, the views and their fields for their window's.
TEST_F(SceneTest, F1InAWindowAsksForItsEntryNotTheGuide) {
    std::vector<std::uint32_t> asked;
    platform::ui::SetHelpHandler([&](std::uint32_t context, int command) {
        if (command == platform::ui::HELP_CONTEXTPOPUP) asked.push_back(context);
    });
    QWidget* main = app_->MainFrame();
    // An ASSERT in here leaves only the lambda, not the test; the press is then missing from the
    // list compared at the end.
    const auto press_f1 = [&](QWidget* field) {
        ASSERT_NE(field, nullptr);
        main->activateWindow();
        field->setFocus();
        QApplication::processEvents();
        // The key is sent to the main window and reaches whatever has the focus, so a field that
        // didn't take it would let another widget answer.
        ASSERT_EQ(QApplication::focusWidget(), field) << field->metaObject()->className();
        QTest::keyClick(main->windowHandle(), Qt::Key_F1);
    };
    press_f1(view_frame_->scene_bar()->zoom());
    press_f1(view_frame_->play_bar()->time_step());
    press_f1(&view());
    // The first field of each kind of window that takes the focus.
    for (WindowKind kind : {WindowKind::data_table, WindowKind::plot_page, WindowKind::form, WindowKind::fits}) {
        auto* window = qobject_cast<QMdiSubWindow*>(frame_->NewWindow(kind, ""));
        ASSERT_NE(window, nullptr);
        // Children count as visible only once their window is shown, and the search below depends
        // on that.
        window->showNormal();
        QApplication::processEvents();
        QWidget* field = nullptr;
        for (QWidget* w : window->widget()->findChildren<QWidget*>())
            if (field == nullptr && w->isVisible() && w->isEnabled() && w->focusPolicy() != Qt::NoFocus) field = w;
        // A window without a field that can take the focus gets the key on its own widget.
        press_f1(field != nullptr ? field : window->widget());
    }
    platform::ui::SetHelpHandler({});
    std::vector<int> entries;
    for (std::uint32_t context : asked) entries.push_back(static_cast<int>(context - platform::ui::HELP_CONTEXT_BASE));
    // In the order of the presses: zoom, time step and view, then 7324 for the data table, 7129
    // for the plot page, 7236 for the form and 7239 for the fits.
    EXPECT_EQ(entries, (std::vector<int>{9016, 7532, 7317, 7324, 7129, 7236, 7239}));
}

}  // namespace trevik::test
