// The workbench mounted in a started frame, driven as a user's hands do:
// buttons, the options tree, keys, closing windows and the project.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMimeData>
#include <QPalette>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QStackedWidget>
#include <QTabWidget>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <signal.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "dmft_window.h"
#include "properties_bar.h"
#include "setup_bar.h"
#include "frame/main_frame.h"
#include "frame/table_view.h"
#include "glemmar/property_help_sheet.h"
#include "frame/plugin_abi.h"
#include "frame/sorvane_app.h"
#include "frame/window_message.h"
#include "glemmar/containers.h"
#include "glemmar/explorer_tree.h"
#include "glemmar/import_objects.h"
#include "kestiva_frame.h"
#include "level_table.h"
#include "platform/archive.h"
#include "platform/prompt.h"
#include "platform/ui/context_help.h"
#include "platform/ui/profile_settings.h"
#include "spectral_dialog.h"
#include "wbshared/database_dlg.h"
#include "wbshared/result_tree_ctrl.h"
#include "wbshared/setup_database.h"
#include "wbshared/workbench_custom.h"
#include <QCheckBox>
#include "wbshared/script_wnd.h"
#include "wbshared/item_table_view.h"
#include "glemmar/tree_handles.h"

extern "C" int InitializeSorvaneWnd(glemmar::CContainer* host, std::string* names, QWidget** window);
extern "C" int RemoveSorvaneWnd();
extern "C" int QueryCloseSorvaneWnd();
extern "C" int StoreSorvaneWnd(platform::Archive& archive);

namespace kestiva {
namespace {

namespace fs = std::filesystem;
using platform::PromptAnswer;

void pump_until(const std::function<bool()>& done, int timeout_ms = 10000) {
    QDeadlineTimer deadline(timeout_ms);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

void select(QListWidget* list, const char* text) {
    const auto found = list->findItems(QString::fromUtf8(text), Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << text;
    list->setCurrentItem(found.front());
}

bool process_gone(qint64 pid) { return ::kill(static_cast<pid_t>(pid), 0) == -1 && errno == ESRCH; }

// What the main window receives of the hand-over.
class HandOverSpy : public QObject {
public:
    int tables = 0, pages = 0, columns = 0, rows = 0, page_count = -1;
    std::string table_name, first_y_column;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != WindowMessageEvent::EventType()) return false;
        auto* message = static_cast<WindowMessageEvent*>(event);
        if (message->message() == glemmar::UM_IMPORT_DATA) {
            const auto* table = reinterpret_cast<const glemmar::CImportData*>(message->wparam());
            ++tables;
            columns = table->ColumnCount;
            rows = table->LastRow + 1;
            table_name = table->Name;
        } else if (message->message() == glemmar::UM_IMPORT_PAGE) {
            const auto* page = reinterpret_cast<const glemmar::CImportPage*>(message->wparam());
            ++pages;
            page_count = page->PageCount;
            if (page->PageCount > 0 && page->GraphCounts->GetVal(1) > 0)
                first_y_column = page->YColumn->GetVal(1, 1, 1, 1);
        }
        return false;
    }
};

class KestivaWorkbench : public ::testing::Test {
protected:
    void SetUp() override {
        work_ = fs::temp_directory_path() / ("kstgui" + std::to_string(::getpid()));
        fs::remove_all(work_);
        fs::create_directories(work_);
        {
            platform::ui::ProfileSettings settings;
            settings.WriteProfileString("Settings", "szTmpDir", work_.string() + "/");
            settings.WriteProfileString("Default Configuration", "szConfiguration", "Empty");
            settings.WriteProfileInt("Default Configuration", "nSorvaneDll", 0);
        }
        app_ = std::make_unique<CSorvaneApp>();
        app_->SetPauseScale(0);
        app_->InitInstance({});
        std::string names[SORVANE_WND_NAME_COUNT];
        QWidget* window = nullptr;
        glemmar::CContainer& host = app_->MainFrame()->GetHostInformation();
        host.install_dir = app_->InstallDir;
        host.tmp_dir = app_->TmpDir;
        ASSERT_EQ(InitializeSorvaneWnd(&host, names, &window), 1);
        frame_ = GetKestivaFrame();
        ASSERT_NE(frame_, nullptr);
    }
    void TearDown() override {
        RemoveSorvaneWnd();
        if (app_->MainFrame() != nullptr) {
            app_->MainFrame()->SetProjectModified(false);
            app_->MainFrame()->RemoveSorvaneProject();
        }
        app_.reset();
        ::unsetenv("FAKE_ENGINE");
        std::error_code ec;
        fs::remove_all(work_, ec);
    }
    // A window with the half-filled Bethe model typed in, running the
    // stand-in engine in `mode`.
    CTDmftsFrm* BetheWindow(const char* mode) {
        CTDmftsFrm* window = frame_->NewDmftWindow("");
        window->choice("model")->setCurrentIndex(MODEL_HUB);
        window->setup_bar()->General()->shape->setCurrentIndex(0);
        window->choice("solver")->setCurrentIndex(SOLVER_HUB1);
        window->properties_bar()->SolverPage(SOLVER_HUB1)->symmetry->setCurrentIndex(SYMMETRY_SUN);
        for (auto [key, text] : {std::pair{"upar", "2.0"}, std::pair{"temp", "0.01"}, std::pair{"nmsl", "100"},
                                 std::pair{"nmsb", "200"}, std::pair{"nmse", "400"}, std::pair{"wmin", "-4"},
                                 std::pair{"wmax", "4"}}) {
            window->field(key)->clear();
            QTest::keyClicks(window->field(key), QString::fromUtf8(text));
            QTest::keyClick(window->field(key), Qt::Key_Return);
        }
        window->session().set_dirs(frame_->GetTmpDir(), FAKE_ENGINE_PATH, frame_->GetNuvrelDir());
        ::setenv("FAKE_ENGINE", mode, 1);
        return window;
    }
    fs::path work_;
    std::unique_ptr<CSorvaneApp> app_;
    CKestivaFrame* frame_ = nullptr;
    platform::ScriptedPrompt prompt_;
    platform::ScopedPrompt scoped_{prompt_};
};

TEST_F(KestivaWorkbench, MountsAndNumbersItsWindows) {
    glemmar::CExplorerTree* explorer = frame_->GetExplorerTree();
    ASSERT_NE(explorer, nullptr);
    EXPECT_EQ(explorer->GetItemText(frame_->GetRootItem()), "Dmft Windows");
    EXPECT_EQ(frame_->GetDmftCount(), 0);
    frame_->NewDmftWindow("");
    CTDmftsFrm* second = frame_->NewDmftWindow("");
    frame_->NewDmftWindow("");
    prompt_.push_answer(PromptAnswer::yes);
    second->parentWidget()->close();
    QCoreApplication::processEvents();
    ASSERT_EQ(frame_->GetDmftCount(), 2);
    CTDmftsFrm* fourth = frame_->NewDmftWindow("");
    EXPECT_EQ(fourth->GetTitle(), "Dmft 04");
    // A label edit renames the window and its set-up; a name that would
    // address other files keeps the old one.
    explorer->SetItemText(frame_->GetDmftItem(3), "Bethe lattice");
    EXPECT_EQ(frame_->ProcessTreeMessages(4, frame_->GetDmftItem(3), nullptr), 1);
    EXPECT_EQ(fourth->session().setup_name(), "Bethelattice");
    explorer->SetItemText(frame_->GetDmftItem(3), "../x");
    prompt_.push_answer(PromptAnswer::ok);
    frame_->ProcessTreeMessages(4, frame_->GetDmftItem(3), nullptr);
    EXPECT_EQ(fourth->GetTitle(), "Bethe lattice");
    EXPECT_EQ(frame_->ProcessTreeMessages(5, frame_->GetDmftItem(3), nullptr), 0) << "no drag";
}

// The Window menu lists the open windows under its commands, the active one
// checked; choosing an entry activates that window.
TEST_F(KestivaWorkbench, WindowMenuListsAndActivatesTheWindows) {
    CTDmftsFrm* first = frame_->NewDmftWindow("");
    CTDmftsFrm* second = frame_->NewDmftWindow("");
    QMdiArea* area = app_->MainFrame()->GetMdiArea();
    area->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(second->parentWidget()));
    QMenu* menu = nullptr;
    for (QAction* action : app_->MainFrame()->menuBar()->actions())
        if (action->text() == "&Window" && action->isVisible()) menu = action->menu();
    ASSERT_NE(menu, nullptr);
    const auto entries = [menu] {
        std::vector<QAction*> found;
        for (QAction* action : menu->actions())
            if (action->isCheckable()) found.push_back(action);
        return found;
    };
    const QList<QMdiSubWindow*> windows = area->subWindowList();
    ASSERT_GE(windows.size(), 2);
    int first_entry = -1;
    for (int shown = 0; shown < 2; ++shown) {  // a second opening lists them once
        emit menu->aboutToShow();
        const std::vector<QAction*> listed = entries();
        ASSERT_EQ(listed.size(), static_cast<std::size_t>(windows.size()));
        for (int k = 0; k < windows.size(); ++k) {
            const QAction* entry = listed[static_cast<std::size_t>(k)];
            EXPECT_EQ(entry->text(), QStringLiteral("&%1 ").arg(k + 1) + windows[k]->windowTitle());
            EXPECT_EQ(entry->isChecked(), windows[k] == second->parentWidget()) << k;
            if (windows[k] == first->parentWidget()) first_entry = k;
        }
    }
    ASSERT_GE(first_entry, 0);
    EXPECT_EQ(windows[first_entry]->windowTitle(), "Dmft 01");
    first->parentWidget()->showMinimized();
    entries()[static_cast<std::size_t>(first_entry)]->trigger();
    EXPECT_EQ(area->activeSubWindow(), first->parentWidget());
    EXPECT_FALSE(first->parentWidget()->isMinimized());
}

// Leaving an edit of the set-up bar or of its "All Options" pages copies the
// text to its twin and updates what derives from it: 1/T, the Matsubara
// cut-off, U and J from a shell's Slater integrals.  The model file then
// takes what both show.
TEST_F(KestivaWorkbench, SetupBarAndAllOptionsMirrorEachOther) {
    CTDmftsFrm* window = frame_->NewDmftWindow("");
    window->parentWidget()->activateWindow();
    CSetupBar* bar = window->setup_bar();
    CAllOptionsGeneralPage* general = bar->General();
    CAllOptionsInteractionsPage* interactions = bar->Interactions();
    CAllOptionsGridsPage* grids = bar->Grids();
    const auto type = [](QLineEdit* edit, const char* text) {
        edit->clear();
        QTest::keyClicks(edit, QString::fromUtf8(text));
        QTest::keyClick(edit, Qt::Key_Return);
    };
    QTest::mouseClick(bar->all_options, Qt::LeftButton);
    EXPECT_TRUE(bar->Sheet()->isVisible());
    EXPECT_EQ(bar->Sheet()->windowTitle(), "All Options");
    EXPECT_FALSE(grids->wcutoff->isEnabled());

    type(bar->temp, "0.01");
    EXPECT_EQ(general->temp->text(), "0.01");
    EXPECT_EQ(bar->rtemp->text(), "100.0");
    EXPECT_EQ(general->rtemp->text(), "100.0");
    type(bar->nmsl, "100");
    EXPECT_EQ(grids->nmsl->text(), "100");
    EXPECT_EQ(grids->wcutoff->text(), "6.314601") << "(2N+1) pi T";
    // A temperature that is no number is copied as typed; 1/T keeps its text.
    type(bar->temp, "warm");
    EXPECT_EQ(general->temp->text(), "warm");
    EXPECT_EQ(bar->rtemp->text(), "100.0");
    EXPECT_EQ(grids->wcutoff->text(), "6.314601");
    type(bar->rtemp, "0");
    EXPECT_EQ(bar->temp->text(), "warm") << "1/T of 0 leaves T";
    // The page's 1/T gives T on both sides.
    type(general->rtemp, "4");
    EXPECT_EQ(bar->rtemp->text(), "4");
    EXPECT_EQ(bar->temp->text(), "0.25");
    EXPECT_EQ(general->temp->text(), "0.25");
    // Grids to the bar, and the cut-off from the bar's T.
    type(grids->nmsl, "10");
    type(grids->wmax, "4.5");
    EXPECT_EQ(bar->nmsl->text(), "10");
    EXPECT_EQ(bar->wmax->text(), "4.5");
    EXPECT_EQ(grids->wcutoff->text(), "16.493361") << "21 pi / 4";
    type(bar->nmse, "400");
    EXPECT_EQ(grids->nmse->text(), "400");

    // The model chosen on either side shows on the other.
    QTest::keyClick(general->model, Qt::Key_Down);
    QTest::keyClick(general->model, Qt::Key_Down);
    EXPECT_EQ(general->model->currentIndex(), MODEL_PAM);
    EXPECT_EQ(bar->model->currentIndex(), MODEL_PAM);
    QTest::keyClick(bar->model, Qt::Key_Up);
    EXPECT_EQ(general->model->currentIndex(), MODEL_HUB);

    // U and J: the bar's to the page and back.
    type(bar->upar, "1.0");
    type(bar->jpar, "0.1");
    EXPECT_EQ(interactions->upar->text(), "1.0");
    EXPECT_EQ(interactions->jpar->text(), "0.1");
    type(interactions->jpar, "0.2");
    EXPECT_EQ(bar->jpar->text(), "0.2");
    // Slater integrals: a p shell with F2 missing sets only the page's U.
    EXPECT_FALSE(interactions->f0->isEnabled());
    interactions->shell->setCurrentIndex(1);
    EXPECT_TRUE(interactions->f2->isEnabled());
    EXPECT_FALSE(interactions->f4->isEnabled());
    type(interactions->f0, "5");
    EXPECT_EQ(interactions->upar->text(), "5");
    EXPECT_EQ(interactions->jpar->text(), "0.2");
    EXPECT_EQ(bar->upar->text(), "1.0");
    EXPECT_EQ(bar->jpar->text(), "0.2");
    // A d shell with all three integrals: U and J on the page and the bar.
    interactions->shell->setCurrentIndex(2);
    EXPECT_TRUE(interactions->f4->isEnabled());
    EXPECT_FALSE(interactions->f6->isEnabled());
    type(interactions->f2, "7");
    type(interactions->f4, "4.2");
    EXPECT_EQ(interactions->upar->text(), "5");
    EXPECT_EQ(interactions->jpar->text(), "0.8");
    EXPECT_EQ(bar->upar->text(), "5");
    EXPECT_EQ(bar->jpar->text(), "0.8");

    // What goes into the model file: U and J of the bar, the rest of the
    // pages, and a value still being typed in the bar counts.
    bar->wmin->setFocus();
    bar->wmin->clear();
    QTest::keyClicks(bar->wmin, QStringLiteral("-4.5"));
    window->CollectSetup();
    const ModelSetup& s = window->session().setup;
    EXPECT_EQ(s.upar, "5");
    EXPECT_EQ(s.jpar, "0.8");
    EXPECT_EQ(s.temp, "0.25");
    EXPECT_EQ(s.model, MODEL_HUB);
    EXPECT_EQ(s.nmsl, "10");
    EXPECT_EQ(s.nmse, "400");
    EXPECT_EQ(s.wmax, "4.5");
    EXPECT_EQ(s.wmin, "-4.5");
    EXPECT_EQ(grids->wmin->text(), "-4.5");
    // Closing the sheet only hides it.
    bar->Sheet()->close();
    EXPECT_FALSE(bar->Sheet()->isVisible());
    QTest::mouseClick(bar->all_options, Qt::LeftButton);
    EXPECT_TRUE(bar->Sheet()->isVisible());
    EXPECT_EQ(grids->nmse->text(), "400");
}

// The properties bar: the solver's sheet, the loop sheet and the two run
// dialogs, whose iterations and mixing are the loop pages' values; Escape
// in a run dialog drops what was typed there.
TEST_F(KestivaWorkbench, SolverSheetsAndRunDialogsShareTheLoopValues) {
    CTDmftsFrm* window = frame_->NewDmftWindow("");
    CPropertiesBar* bar = window->properties_bar();
    QTest::mouseClick(window->findChild<QTabWidget*>()->tabBar(), Qt::LeftButton, {},
                      window->findChild<QTabWidget*>()->tabBar()->tabRect(1).center());
    ASSERT_TRUE(bar->isVisible());
    // No solver yet: no description, "Settings..." opens nothing.
    EXPECT_EQ(bar->solver->currentIndex(), -1);
    EXPECT_TRUE(bar->description->toPlainText().isEmpty());
    QTest::mouseClick(bar->settings, Qt::LeftButton);
    for (int k = 0; k < 4; ++k) EXPECT_FALSE(bar->SolverSheet(k)->isVisible()) << k;
    bar->solver->setCurrentIndex(SOLVER_QMCM);
    EXPECT_EQ(bar->description->toPlainText(), "QMC method");
    QTest::mouseClick(bar->settings, Qt::LeftButton);
    ASSERT_TRUE(bar->SolverSheet(SOLVER_QMCM)->isVisible());
    EXPECT_EQ(bar->SolverSheet(SOLVER_QMCM)->windowTitle(), "QMC Settings");
    CSolverPage* qmc = bar->SolverPage(SOLVER_QMCM);
    EXPECT_EQ(qmc->symmetry->currentIndex(), -1);
    qmc->symmetry->setCurrentIndex(SYMMETRY_CRF);
    QTest::keyClicks(qmc->ntau, QStringLiteral("64"));
    QTest::keyClicks(qmc->nsweep, QStringLiteral("20000"));

    // "Find Property" with nothing chosen: Prepare and Compute do nothing.
    QTest::mouseClick(bar->find_mode, Qt::LeftButton);
    EXPECT_TRUE(bar->find_list->isEnabled());
    EXPECT_FALSE(bar->computed->isEnabled());
    QTest::mouseClick(bar->prepare, Qt::LeftButton);
    EXPECT_FALSE(bar->RunDialog(Axis::imaginary)->isVisible());
    EXPECT_FALSE(bar->RunDialog(Axis::real)->isVisible());
    EXPECT_FALSE(window->OnCompute());
    EXPECT_FALSE(window->session().run().busy());
    // The real-axis dialog: 25 iterations become the Convergency page's
    // "Real axis"; linear mixing shows on the Mixing page and in the other
    // dialog.
    select(bar->find_list, REW_PROPERTY);
    QTest::mouseClick(bar->prepare, Qt::LeftButton);
    CComputeRunDlg* rew = bar->RunDialog(Axis::real);
    ASSERT_TRUE(rew->isVisible());
    EXPECT_EQ(rew->windowTitle(), "Spectral functions in real axis");
    EXPECT_EQ(rew->iterations->value(), 10);
    EXPECT_TRUE(rew->radios.broyden->isChecked());
    EXPECT_EQ(rew->mixing->text(), "0.35");
    rew->iterations->selectAll();
    QTest::keyClicks(rew->iterations, QStringLiteral("25"));
    QTest::keyClick(rew->iterations, Qt::Key_Return);
    EXPECT_EQ(bar->Convergency()->nitrew->text(), "25");
    EXPECT_TRUE(rew->isVisible()) << "Return ends the edit, not the dialog";
    EXPECT_EQ(bar->Convergency()->nitimw->text(), "10");
    // On the radio's indicator: a wide radio takes clicks only near its text.
    QTest::mouseClick(rew->radios.linear, Qt::LeftButton, {}, QPoint(8, rew->radios.linear->height() / 2));
    ASSERT_TRUE(rew->radios.linear->isChecked());
    EXPECT_TRUE(bar->Mixing()->radios.linear->isChecked());
    EXPECT_FALSE(bar->Mixing()->radios.broyden->isChecked());
    EXPECT_TRUE(bar->RunDialog(Axis::imaginary)->radios.linear->isChecked());
    // Escape cancels a value typed and not yet left.
    rew->mixing->clear();
    QTest::keyClicks(rew->mixing, QStringLiteral("0.9"));
    QTest::keyClick(rew, Qt::Key_Escape);
    EXPECT_FALSE(rew->isVisible());
    EXPECT_EQ(bar->Mixing()->mixing->text(), "0.35");
    EXPECT_EQ(rew->mixing->text(), "0.35");
    // The loop pages back to the dialogs.
    QTest::mouseClick(bar->scf_options, Qt::LeftButton);
    ASSERT_TRUE(bar->ScfSheet()->isVisible());
    QLineEdit* nitimw = bar->Convergency()->nitimw;
    nitimw->clear();
    QTest::keyClicks(nitimw, QStringLiteral("7"));
    QTest::keyClick(nitimw, Qt::Key_Return);
    EXPECT_EQ(bar->RunDialog(Axis::imaginary)->iterations->value(), 7);
    EXPECT_EQ(rew->iterations->value(), 25);
    bar->ScfSheet()->SetActivePage(1);
    QLineEdit* mixing = bar->Mixing()->mixing;
    mixing->clear();
    QTest::keyClicks(mixing, QStringLiteral("0.2"));
    QTest::keyClick(mixing, Qt::Key_Return);
    EXPECT_EQ(rew->mixing->text(), "0.2");
    EXPECT_EQ(bar->RunDialog(Axis::imaginary)->mixing->text(), "0.2");
    // OK refuses a field that does not fit where it was typed, naming it;
    // the sheet stays open with the field in hand.
    QTest::mouseClick(bar->scf_options, Qt::LeftButton);
    ASSERT_TRUE(bar->ScfSheet()->isVisible());
    bar->ScfSheet()->SetActivePage(0);
    nitimw->clear();
    QTest::keyClicks(nitimw, QStringLiteral("-5"));
    prompt_.push_answer(PromptAnswer::ok);
    QTest::mouseClick(bar->ScfSheet()->OkButton(), Qt::LeftButton);
    EXPECT_TRUE(bar->ScfSheet()->isVisible());
    EXPECT_EQ(prompt_.texts().back().rfind("Imaginary axis iterations: \"-5\" is not a whole number", 0), 0u)
        << prompt_.texts().back();
    nitimw->clear();
    QTest::keyClicks(nitimw, QStringLiteral("7"));
    QTest::mouseClick(bar->ScfSheet()->OkButton(), Qt::LeftButton);
    EXPECT_FALSE(bar->ScfSheet()->isVisible());
    // Cancel puts back what the fields held at the last OK, after values
    // typed and left (60, 30) and after a value OK refused (-5): the sheet
    // opens again with them, Apply off and nothing marked.
    for (const auto& typed : {QStringList{"60", "30"}, QStringList{"-5"}}) {
        SCOPED_TRACE(typed.join(' ').toStdString());
        QTest::mouseClick(bar->scf_options, Qt::LeftButton);
        ASSERT_TRUE(bar->ScfSheet()->isVisible());
        // Each left for the next field (Return would press OK).
        for (const QString& text : typed) {
            nitimw->clear();
            QTest::keyClicks(nitimw, text);
            emit nitimw->editingFinished();
        }
        EXPECT_TRUE(bar->ScfSheet()->ApplyButton()->isEnabled());
        if (typed.front() == "-5") {
            prompt_.push_answer(PromptAnswer::ok);
            QTest::mouseClick(bar->ScfSheet()->OkButton(), Qt::LeftButton);
            EXPECT_TRUE(bar->ScfSheet()->isVisible());
        }
        QTest::mouseClick(bar->ScfSheet()->CancelButton(), Qt::LeftButton);
        EXPECT_FALSE(bar->ScfSheet()->isVisible());
        QTest::mouseClick(bar->scf_options, Qt::LeftButton);
        EXPECT_EQ(nitimw->text(), "7");
        EXPECT_EQ(nitimw->toolTip(), "") << nitimw->toolTip().toStdString();
        EXPECT_FALSE(bar->ScfSheet()->ApplyButton()->isEnabled());
        EXPECT_EQ(bar->RunDialog(Axis::imaginary)->iterations->value(), 7);
        QTest::mouseClick(bar->ScfSheet()->CancelButton(), Qt::LeftButton);
    }

    // What the model file takes.
    window->CollectSetup();
    const ModelSetup& s = window->session().setup;
    EXPECT_EQ(s.solver, SOLVER_QMCM);
    EXPECT_EQ(s.symmetry[SOLVER_QMCM], SYMMETRY_CRF);
    EXPECT_EQ(s.ntau, "64");
    EXPECT_EQ(s.nsweep, "20000");
    EXPECT_EQ(s.nitimw, "7");
    EXPECT_EQ(s.nitrew, "25");
    EXPECT_EQ(s.mixing_scheme, MIXING_LINEAR);
    EXPECT_EQ(s.mixing, "0.2");
    EXPECT_EQ(s.epsmdl, "0.0001");
    // And a set-up shown again (a load) reaches pages and dialogs alike.
    ModelSetup loaded = s;
    loaded.nitrew = "40";
    loaded.mixing_scheme = MIXING_NONE;
    window->session().setup = loaded;
    window->ShowSetup();
    EXPECT_EQ(rew->iterations->value(), 40);
    EXPECT_FALSE(rew->radios.broyden->isChecked());
    EXPECT_FALSE(rew->radios.linear->isChecked());
}

// "Visualize Property": only Visualize and Remove; each asks for a choice
// first, and Remove asks before it deletes the result file.
TEST_F(KestivaWorkbench, VisualizeAndRemoveAComputedProperty) {
    CTDmftsFrm* window = BetheWindow("result");
    CPropertiesBar* bar = window->properties_bar();
    prompt_.push_answer(PromptAnswer::no);  // visualize later
    ASSERT_TRUE(window->OnComputeRew());
    ASSERT_TRUE(window->session().run().wait_idle(10000));
    pump_until([&] { return window->results()->count() > 0; });
    ASSERT_EQ(window->results()->count(), 1);
    const fs::path result = fs::path(frame_->GetTmpDir()) / (window->session().setup_name() + ".rew");
    ASSERT_TRUE(fs::exists(result));

    bar->visualize_mode->click();
    EXPECT_FALSE(bar->compute->isEnabled());
    EXPECT_FALSE(bar->prepare->isEnabled());
    EXPECT_TRUE(bar->visualize->isEnabled());
    EXPECT_TRUE(bar->remove->isEnabled());
    EXPECT_TRUE(bar->computed->isEnabled());
    const std::size_t asked = prompt_.texts().size();
    prompt_.push_answer(PromptAnswer::ok);
    prompt_.push_answer(PromptAnswer::ok);
    bar->visualize->click();
    bar->remove->click();
    ASSERT_EQ(prompt_.texts().size(), asked + 2);
    EXPECT_EQ(prompt_.texts()[asked], "Select property to visualize.");
    EXPECT_EQ(prompt_.texts()[asked + 1], "Select property to remove.");

    select(window->results(), REW_PROPERTY);
    bar->visualize->click();
    EXPECT_TRUE(window->result_view(Axis::real)->isVisible());
    prompt_.push_answer(PromptAnswer::no);
    bar->remove->click();
    EXPECT_EQ(prompt_.texts().back(), "Are you sure to remove property <Spectral functions at ReW> from the list?");
    EXPECT_EQ(window->results()->count(), 1);
    EXPECT_TRUE(fs::exists(result));
    prompt_.push_answer(PromptAnswer::yes);
    bar->remove->click();
    EXPECT_EQ(window->results()->count(), 0);
    EXPECT_FALSE(fs::exists(result));
    EXPECT_FALSE(window->result_view(Axis::real)->isVisible());
}

// F1 on a control asks for its topic, 0x20000 + the control's id: on the
// set-up bar (where F1 is otherwise the main window's help), on a page of
// "All Options" and in a run dialog; on a part of the window without an
// entry, the window's entry.
TEST_F(KestivaWorkbench, F1AsksForTheTopicOfTheControl) {
    std::vector<std::uint32_t> asked;
    platform::ui::SetHelpHandler([&](std::uint32_t context, int command) {
        if (command == platform::ui::HELP_CONTEXTPOPUP) asked.push_back(context);
    });
    CTDmftsFrm* window = frame_->NewDmftWindow("");
    QWidget* main = app_->MainFrame();
    main->activateWindow();
    CSetupBar* bar = window->setup_bar();
    bar->temp->setFocus();
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), bar->temp);
    QTest::keyClick(main->windowHandle(), Qt::Key_F1);
    // The log has no entry of its own: F1 there opens the window's.
    window->script()->setFocus();
    QCoreApplication::processEvents();
    QTest::keyClick(main->windowHandle(), Qt::Key_F1);
    bar->OnAllOptions();
    bar->Sheet()->SetActivePage(2);
    QApplication::setActiveWindow(bar->Sheet());
    bar->Grids()->nmse->setFocus();
    QTest::keyClick(bar->Grids()->nmse, Qt::Key_F1);
    CPropertiesBar* properties = window->properties_bar();
    properties->OnPrepare();
    CComputeRunDlg* imw = properties->RunDialog(Axis::imaginary);
    ASSERT_TRUE(imw->isVisible());
    QApplication::setActiveWindow(imw);
    imw->mixing->setFocus();
    QTest::keyClick(imw->mixing, Qt::Key_F1);
    // The spectral-function dialog's fields lead to its entry.
    CVisualizeMatrElsCtrl* view = window->result_view(Axis::real);
    view->show();
    QApplication::setActiveWindow(view);
    QLineEdit* wmin = view->findChildren<QLineEdit*>().value(0);
    ASSERT_NE(wmin, nullptr);
    wmin->setFocus();
    QTest::keyClick(wmin, Qt::Key_F1);
    view->hide();
    platform::ui::SetHelpHandler({});
    const std::uint32_t base = platform::ui::HELP_CONTEXT_BASE;
    EXPECT_EQ(asked, (std::vector<std::uint32_t>{base + 9604, base + 9700, base + 9706, base + 9784, base + 9710}));

    // The topics F1 leads to for the model's energies give their unit and a
    // typical value, the Bethe example's.
    std::ifstream page(fs::path(SORVANE_STAGE_DIR) / "share" / "sorvane" / "help" / "controls.html");
    const std::string topics(std::istreambuf_iterator<char>(page), {});
    for (const char* id : {"c9604", "c9602", "c9609", "c9611", "c9612"}) {
        SCOPED_TRACE(id);
        const std::size_t at = topics.find(std::string("id=\"") + id + "\"");
        ASSERT_NE(at, std::string::npos);
        const std::string topic = topics.substr(at, topics.find("</dd>", at) - at);
        EXPECT_NE(topic.find("energy unit"), std::string::npos) << topic;
        EXPECT_NE(topic.find("Bethe example"), std::string::npos) << topic;
    }
}

// While a DMFT window is the active child the main window has its
// "&Kestiva" menu: the two tabs, the database, the customisation, the settings; "&File" has
// Export.../Import... for the database.  Other children hide them.
TEST_F(KestivaWorkbench, KestivaMenuFollowsTheActiveWindow) {
    CTDmftsFrm* window = frame_->NewDmftWindow("");
    auto* mdi = app_->MainFrame()->findChild<QMdiArea*>();
    ASSERT_NE(mdi, nullptr);
    mdi->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(window->parentWidget()));
    QMenu* menu = frame_->KestivaMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->menuAction()->isVisible());
    EXPECT_EQ(menu->title(), "&Kestiva");
    QStringList texts;
    for (QAction* a : menu->actions())
        if (!a->isSeparator()) texts << a->text();
    EXPECT_EQ(texts, (QStringList{"&Set-up", "&Properties", "&Database...", "Customize...", "Settings..."}));
    const auto action = [&](const char* text) -> QAction* {
        for (QAction* a : menu->actions())
            if (a->text() == QString::fromUtf8(text)) return a;
        return nullptr;
    };
    // Each tab has its upper pane: the level table, or the empty output
    // pane while the log below shows the run.
    action("&Properties")->trigger();
    EXPECT_EQ(window->tabs()->currentIndex(), 1);
    EXPECT_EQ(window->upper_pane()->currentWidget()->objectName(), "CComputeWnd");
    action("&Set-up")->trigger();
    EXPECT_EQ(window->tabs()->currentIndex(), 0);
    EXPECT_TRUE(window->upper_pane()->currentWidget()->isAncestorOf(window->level_table()->view()));
    bool opened = false;
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        opened = dialog != nullptr && dialog->objectName() == "CDatabaseKstDlg";
        if (dialog != nullptr) dialog->close();
    });
    action("&Database...")->trigger();
    EXPECT_TRUE(opened);
    // "Customize...": the start option checked and applied is in the
    // settings at once, and the record follows.
    bool customised = false;
    QTimer::singleShot(0, [&] {
        auto* sheet = qobject_cast<platform::ui::PropertySheet*>(QApplication::activeModalWidget());
        if (sheet == nullptr) return;
        auto* page = sheet->findChild<wbshared::CCustomizeGeneralPage*>(QStringLiteral("CCustomizeKestivaGeneralPage"));
        customised = sheet->windowTitle() == "Kestiva Appearance" && page != nullptr &&
                     page->start_box()->text() == "Create Kestiva window at the beginning";
        if (page != nullptr) QTest::mouseClick(page->start_box(), Qt::LeftButton, {}, QPoint(6, page->start_box()->height() / 2));
        sheet->OkButton()->click();
    });
    action("Customize...")->trigger();
    EXPECT_TRUE(customised);
    EXPECT_EQ(frame_->GetCustom().start_flag, 1);
    EXPECT_EQ(platform::ui::ProfileSettings().GetProfileInt("CustomizeKestiva", "CreateKestiva", 0), 1);
    // "Settings...": the three folders, read-only; OK closes.
    QStringList folders;
    bool closed_by_ok = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "Settings");
        for (QLineEdit* edit : dialog->findChildren<QLineEdit*>()) {
            EXPECT_TRUE(edit->isReadOnly());
            folders << edit->text();
        }
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        buttons->button(QDialogButtonBox::Ok)->click();
        closed_by_ok = !dialog->isVisible();
    });
    // The workbench window handles it (the frame's chain reaches it when
    // the workbench is mounted by name).
    frame_->OnCmdMsg(ID_KESTIVA_SETTINGS, nullptr);
    EXPECT_TRUE(closed_by_ok);
    EXPECT_EQ(folders, (QStringList{QString::fromStdString(frame_->GetTmpDir()),
                                    QString::fromStdString(frame_->GetNuvrelDir()),
                                    QString::fromStdString(wbshared::user_database_dir().string() + "/")}));
    // The other tests of this process mount without a window again.
    frame_->GetCustom().start_flag = 0;
    frame_->GetCustom().SaveIntoRegistry();
    QMenu* file = app_->MainFrame()->menuBar()->findChild<QMenu*>(QStringLiteral("FileMenu"));
    ASSERT_NE(file, nullptr);
    int database_entries = 0;
    for (QAction* a : file->actions())
        if ((a->text() == "&Export..." || a->text() == "&Import...") && a->isVisible()) ++database_entries;
    EXPECT_EQ(database_entries, 2);
    // "&Edit" and "&Window" are there too, the window commands the main
    // window's: tiling puts two DMFT windows side by side.
    const auto shown_menu = [&](const QString& title) -> QMenu* {
        for (QAction* a : app_->MainFrame()->menuBar()->actions())
            if (a->text() == title && a->isVisible()) return a->menu();
        return nullptr;
    };
    QStringList bar;
    for (QAction* a : app_->MainFrame()->menuBar()->actions())
        if (a->isVisible()) bar << a->text();
    EXPECT_EQ(bar, (QStringList{"&File", "&Edit", "&View", "&Project", "&Kestiva", "&Window", "&Help"}));
    QMenu* windows = shown_menu("&Window");
    ASSERT_NE(windows, nullptr);
    QStringList window_entries;
    for (QAction* a : windows->actions()) window_entries << a->text();
    EXPECT_EQ(window_entries, (QStringList{"&Cascade", "&Tile", "&Arrange Icons"}));
    CTDmftsFrm* second = frame_->NewDmftWindow("");
    auto* first_child = qobject_cast<QMdiSubWindow*>(window->parentWidget());
    auto* second_child = qobject_cast<QMdiSubWindow*>(second->parentWidget());
    mdi->resize(800, 600);
    mdi->setActiveSubWindow(second_child);
    windows->actions().at(1)->trigger();
    EXPECT_FALSE(first_child->geometry().intersects(second_child->geometry()));
    windows->actions().at(0)->trigger();
    EXPECT_TRUE(first_child->geometry().intersects(second_child->geometry()));
    // Another kind of child: the menus and the entries hide.
    auto* other = mdi->addSubWindow(new QWidget);
    other->show();
    mdi->setActiveSubWindow(other);
    EXPECT_FALSE(menu->menuAction()->isVisible());
    database_entries = 0;
    for (QAction* a : file->actions())
        if ((a->text() == "&Export..." || a->text() == "&Import...") && a->isVisible()) ++database_entries;
    EXPECT_EQ(database_entries, 0);
    EXPECT_EQ(shown_menu("&Window"), windows) << "the main window's own, whatever window is active";
    EXPECT_EQ(shown_menu("&Edit"), nullptr);
    QApplication::processEvents();  // the menu goes back before "&Help"
    QStringList others;
    for (QAction* a : app_->MainFrame()->menuBar()->actions())
        if (a->isVisible()) others << a->text();
    EXPECT_EQ(others.mid(others.size() - 2), (QStringList{"&Window", "&Help"}));
    other->close();
}

// An unconverged loop (exit 3) still lists its result; the view shows it
// and hands a nine-column table and the tree's page to the main window.
TEST_F(KestivaWorkbench, UnconvergedRunListsItsResultAndHandsItOver) {
    CTDmftsFrm* window = BetheWindow("unconverged");
    HandOverSpy spy;
    app_->MainFrame()->installEventFilter(&spy);
    prompt_.push_answer(PromptAnswer::yes);
    QTest::mouseClick(window->imw_button(), Qt::LeftButton);
    EXPECT_FALSE(window->imw_button()->isEnabled());
    EXPECT_TRUE(window->terminate_button()->isEnabled());
    ASSERT_TRUE(window->session().run().wait_idle(10000));
    pump_until([&] { return window->results()->count() > 0; });
    ASSERT_EQ(window->results()->count(), 1);
    // The list marks the result, the end question says it.
    EXPECT_EQ(window->results()->item(0)->text(), QString::fromUtf8(IMW_PROPERTY) + " (not converged)");
    EXPECT_EQ(prompt_.texts().back().rfind("The DMFT loop on the imaginary axis reached its number of iterations "
                                           "without converging:\n",
                                           0),
              0u)
        << prompt_.texts().back();
    EXPECT_TRUE(window->imw_button()->isEnabled());
    EXPECT_NE(window->script()->toPlainText().indexOf("not converged"), -1);
    CVisualizeMatrElsCtrl* view = window->result_view(Axis::imaginary);
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->last_point(), 10);
    EXPECT_EQ(view->wmax_edit()->text(), "10.0") << "5 x the band-width value 2";
    // An index that is no whole number (it would read as 0, every spin
    // summed) is marked as typed and refused, naming the box; nothing goes.
    view->spin_edit()->setText("1.2e-7");
    EXPECT_EQ(view->spin_edit()->toolTip().toStdString().rfind("Spin: \"1.2e-7\" is not a whole number", 0), 0u)
        << view->spin_edit()->toolTip().toStdString();
    prompt_.push_answer(PromptAnswer::ok);
    QTest::mouseClick(view->visualize_button(), Qt::LeftButton);
    EXPECT_EQ(spy.tables, 0);
    EXPECT_EQ(prompt_.texts().back().rfind("Spin: \"1.2e-7\"", 0), 0u) << prompt_.texts().back();
    view->spin_edit()->setText("0");
    QTest::mouseClick(view->visualize_button(), Qt::LeftButton);
    EXPECT_EQ(spy.tables, 1);
    EXPECT_EQ(spy.columns, 9);
    EXPECT_EQ(spy.rows, 11);
    EXPECT_EQ(spy.table_name, "ImW Data of Dmft01");
    EXPECT_EQ(spy.pages, 1);
    EXPECT_EQ(spy.first_y_column, "ImW Data of Dmft01::Im[Gff(iw)]");
    app_->MainFrame()->removeEventFilter(&spy);
}

// The solver list shows the QMC solver, which the engine lacks, but the
// keys and the mouse cannot choose it; a set-up that names it is refused at
// Compute, and a failed run keeps the result listed before it.
TEST_F(KestivaWorkbench, OnlyTheEnginesSolversCanBeChosen) {
    CTDmftsFrm* window = BetheWindow("result");
    QComboBox* solver = window->choice("solver");
    auto* entries = qobject_cast<QStandardItemModel*>(solver->model());
    ASSERT_NE(entries, nullptr);
    for (int s = 0; s < 4; ++s) EXPECT_EQ(entries->item(s)->isEnabled(), s != SOLVER_QMCM) << s;
    solver->setFocus();
    QTest::keyClick(solver, Qt::Key_End);
    EXPECT_EQ(solver->currentIndex(), SOLVER_IRAT);
    QTest::keyClick(solver, Qt::Key_Down);
    EXPECT_EQ(solver->currentIndex(), SOLVER_IRAT);
    solver->setCurrentIndex(SOLVER_HUB1);

    prompt_.push_answer(PromptAnswer::no);
    ASSERT_TRUE(window->OnComputeImw());
    ASSERT_TRUE(window->session().run().wait_idle(10000));
    pump_until([&] { return window->results()->count() > 0; });
    ASSERT_EQ(window->results()->count(), 1);

    // A file naming the QMC solver shows it; Compute refuses it.
    solver->setCurrentIndex(SOLVER_QMCM);
    const std::size_t asked = prompt_.texts().size();
    prompt_.push_answer(PromptAnswer::ok);
    EXPECT_FALSE(window->OnComputeImw());
    ASSERT_EQ(prompt_.texts().size(), asked + 1);
    EXPECT_EQ(prompt_.texts().back(), "The impurity solver QMC Method (MDLFILE solver = qmcm) selects none of the engine's model solvers: choose Hubbard I, SBMF method or Rat.Interpolation.");

    // A run that fails keeps the listed result and says why it stopped.
    solver->setCurrentIndex(SOLVER_HUB1);
    ::setenv("FAKE_ENGINE", "fail", 1);
    prompt_.push_answer(PromptAnswer::yes);  // Recompute?
    prompt_.push_answer(PromptAnswer::ok);
    ASSERT_TRUE(window->OnComputeImw());
    ASSERT_TRUE(window->session().run().wait_idle(10000));
    pump_until([&] { return prompt_.answers_left() == 0; });
    EXPECT_NE(prompt_.texts().back().find("<MDLFILE> format not recognized!"), std::string::npos)
        << prompt_.texts().back();
    ASSERT_EQ(window->results()->count(), 1);
    EXPECT_EQ(window->results()->item(0)->text(), IMW_PROPERTY);
    const fs::path result = fs::path(frame_->GetTmpDir()) / (window->session().setup_name() + ".imw");
    EXPECT_TRUE(result_file_problem(result, Axis::imaginary).empty()) << result_file_problem(result, Axis::imaginary);
}

// A number typed into a field that does not take it is kept as typed and
// marked, its tool tip naming the field; Compute then refuses it by that
// message and starts nothing.  The run dialog's iterations keep a "-" too.
TEST_F(KestivaWorkbench, FieldsMarkWhatTheyDoNotTakeAndComputeRefusesIt) {
    CTDmftsFrm* window = BetheWindow("result");
    const QColor plain = window->field("temp")->palette().color(QPalette::Base);
    struct Case {
        const char* field;
        const char* text;
        const char* problem;
    };
    const Case cases[] = {
        {"temp", "-5", "T: \"-5\" is not a number from 1e-06 to 1e+06."},
        {"nmsb", "-3", "Nlog: \"-3\" is not a whole number from 3 to 1e+06."},
        {"page_wmin", "1e999", "Wmin: \"1e999\" is not a number from -1e+06 to 1e+06."},
        {"nbroy", "1", "Broyden Cycle: \"1\" is not a whole number from 2 to 1000."},
    };
    for (const Case& c : cases) {
        QLineEdit* edit = window->field(c.field);
        ASSERT_NE(edit, nullptr) << c.field;
        const QString before = edit->text();
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromUtf8(c.text));
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(edit->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(edit->toolTip(), QString::fromUtf8(c.problem));
        EXPECT_NE(edit->palette().color(QPalette::Base), plain) << c.field;
        const std::size_t asked = prompt_.texts().size();
        prompt_.push_answer(PromptAnswer::ok);
        EXPECT_FALSE(window->OnComputeImw()) << c.field;
        ASSERT_EQ(prompt_.texts().size(), asked + 1);
        EXPECT_EQ(prompt_.texts().back(), std::string("Error! ") + c.problem);
        EXPECT_FALSE(window->session().run().busy());
        edit->setText(before);
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(edit->palette().color(QPalette::Base), plain) << c.field;
    }
    // A blank grid field the run needs, and no solver.
    window->field("nmsb")->clear();
    QTest::keyClick(window->field("nmsb"), Qt::Key_Return);
    prompt_.push_answer(PromptAnswer::ok);
    EXPECT_FALSE(window->OnComputeImw());
    EXPECT_EQ(prompt_.texts().back(), "Nlog is not set.");
    window->field("nmsb")->setText("200");
    QTest::keyClick(window->field("nmsb"), Qt::Key_Return);
    window->choice("solver")->setCurrentIndex(-1);
    prompt_.push_answer(PromptAnswer::ok);
    EXPECT_FALSE(window->OnComputeImw());
    EXPECT_EQ(prompt_.texts().back(), "Choose the impurity solver.");

    window->choice("solver")->setCurrentIndex(SOLVER_HUB1);

    // The run dialog's mixing goes to the page as typed and is refused there.
    CComputeRunDlg* dialog = window->properties_bar()->RunDialog(Axis::real);
    dialog->show();
    dialog->mixing->selectAll();
    QTest::keyClicks(dialog->mixing, "abc");
    QTest::keyClick(dialog->mixing, Qt::Key_Return);
    EXPECT_EQ(window->properties_bar()->Mixing()->mixing->text(), "abc");
    EXPECT_EQ(dialog->mixing->toolTip(), "Initial Mixing: \"abc\" is not a number from 1e-06 to 1.");
    prompt_.push_answer(PromptAnswer::ok);
    EXPECT_FALSE(window->OnComputeRew());
    EXPECT_EQ(prompt_.texts().back(), "Error! Initial Mixing: \"abc\" is not a number from 1e-06 to 1.");
    dialog->mixing->setText("0.35");
    QTest::keyClick(dialog->mixing, Qt::Key_Return);

    dialog->iterations->setFocus();
    dialog->iterations->selectAll();
    QTest::keyClicks(dialog->iterations, "-5");
    EXPECT_EQ(dialog->iterations->text(), "-5") << "the minus is not dropped";
    EXPECT_NE(dialog->iterations->toolTip().indexOf("is not a whole number from 1 to 1000"), -1)
        << dialog->iterations->toolTip().toStdString();
    QTest::keyClick(dialog->iterations, Qt::Key_Return);
    EXPECT_EQ(dialog->iterations->value(), 10) << "the last value that fitted, not 5";
    EXPECT_EQ(window->properties_bar()->Convergency()->nitrew->text(), "10");
}

// The drawing-options tree on the workbenches' shared control: dropping a
// function on a page adds a graph of it, a drop anywhere else adds nothing,
// and a rename ends with Escape without changing the label.
TEST_F(KestivaWorkbench, OptionsTreeTakesDropsAndEscape) {
    CVisualizeMatrElsCtrl view(views::ResultKind::rew);
    views::SpectralOptions& options = view.options();
    options.setup_name = "Bethe";
    options.BuildOptionsTree();
    wbshared::ResultTreeCtrl* ctrl = view.tree_ctrl();
    ctrl->SetTree(&options);
    view.show();
    QApplication::processEvents();
    ASSERT_EQ(ctrl->topLevelItemCount(), 4);
    EXPECT_EQ(ctrl->topLevelItem(2)->text(0), "Property");
    const views::Node page = options.tree().Children(options.pages_root()).front();
    const views::Node sigma = options.PropertyItem(6);
    ASSERT_EQ(options.tree().Text(sigma), "Im[Sig(w)]");
    EXPECT_TRUE(ctrl->ItemOf(sigma)->flags() & Qt::ItemIsDragEnabled);
    EXPECT_FALSE(ctrl->ItemOf(page)->flags() & Qt::ItemIsDragEnabled) << "only the functions are dragged";

    // The drag's data arriving over an item, as the mouse brings them: the
    // drop is taken on a page only.
    const auto drop_on = [&](views::Node dragged, views::Node target) {
        QTreeWidgetItem* item = ctrl->ItemOf(target);
        if (item == nullptr) return false;
        ctrl->scrollToItem(item);
        const QPoint at = ctrl->visualItemRect(item).center();
        QMimeData data;
        data.setData(wbshared::ResultTreeCtrl::MimeType(), QByteArray::number(dragged));
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(ctrl->viewport(), &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(ctrl->viewport(), &move);
        if (!move.isAccepted()) return false;
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(ctrl->viewport(), &drop);
        return true;
    };
    EXPECT_TRUE(drop_on(sigma, page));
    QTreeWidgetItem* page_item = ctrl->ItemOf(page);
    ASSERT_EQ(page_item->childCount(), 3);
    EXPECT_EQ(page_item->child(2)->text(0), "Im[Sig(w)] 03");
    EXPECT_EQ(ctrl->currentItem(), page_item->child(2)) << "the new graph is selected";
    EXPECT_EQ(ctrl->ItemOf(options.property_root())->childCount(), 8) << "the function stays in its list";
    const views::Node graph = options.tree().Children(page).front();
    for (views::Node target : {graph, options.pages_root(), options.tree().Children(options.data_root()).front(),
                               options.PropertyItem(0)})
        EXPECT_FALSE(drop_on(sigma, target)) << options.tree().Text(target);
    EXPECT_FALSE(drop_on(page, options.pages_root())) << "a page is not dragged";
    EXPECT_EQ(options.Shape().pages.front().graphs,
              (std::vector<std::string>{"Im[Gff(w)] 01", "Re[Gff(w)] 02", "Im[Sig(w)] 03"}));

    // "&Rename" opens the editor; Escape leaves the label as it was.
    const auto editor_of = [ctrl]() -> QLineEdit* {
        for (QLineEdit* e : ctrl->findChildren<QLineEdit*>())
            if (e->isVisible()) return e;
        return nullptr;
    };
    ctrl->setFocus();
    ctrl->setCurrentItem(ctrl->ItemOf(page));
    QTest::keyClick(ctrl, Qt::Key_F2);
    EXPECT_EQ(editor_of(), nullptr) << "labels change only through the menu";
    ctrl->OnRenameItem();
    QLineEdit* editor = editor_of();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, "renamed");
    QTest::keyClick(editor, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(editor_of(), nullptr);
    EXPECT_EQ(options.tree().Text(page), "ReW Page of Bethe");
    EXPECT_EQ(ctrl->ItemOf(page)->text(0), "ReW Page of Bethe");
}

// A real drag with the mouse: pressed on a function, moved onto the page
// and released there, it adds a graph; released over the data table it adds
// nothing.  The offscreen platform carries no drag, so this runs under a
// virtual display.
TEST_F(KestivaWorkbench, OptionsTreeTakesARealDrag) {
    if (QGuiApplication::platformName() == "offscreen") GTEST_SKIP() << "a drag needs a display";
    CVisualizeMatrElsCtrl view(views::ResultKind::imw);
    views::SpectralOptions& options = view.options();
    options.setup_name = "Bethe";
    options.BuildOptionsTree();
    wbshared::ResultTreeCtrl* ctrl = view.tree_ctrl();
    ctrl->SetTree(&options);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const views::Node page = options.tree().Children(options.pages_root()).front();
    // The events reach the dialog's window as the display's would, so the
    // drag's own loop sees them.
    QWindow* window = view.windowHandle();
    const auto in_window = [&](views::Node node) {
        const QPoint centre = ctrl->visualItemRect(ctrl->ItemOf(node)).center();
        return window->mapFromGlobal(ctrl->viewport()->mapToGlobal(centre));
    };
    const auto drag = [&](views::Node dragged, views::Node target) {
        const QPoint from = in_window(dragged), to = in_window(target);
        // Once the drag starts it runs its own loop; the moves and the
        // release reach it from there.
        QTimer::singleShot(100, window, [window, from, to] {
            for (int step = 1; step <= 4; ++step) QTest::mouseMove(window, from + (to - from) * step / 4, 20);
            QTest::mouseRelease(window, Qt::LeftButton, {}, to, 20);
        });
        // The view takes a first move as the start of a drag and the next one,
        // far enough, as the drag itself.
        QTest::mousePress(window, Qt::LeftButton, {}, from);
        QTest::mouseMove(window, from + QPoint(0, -1), 20);
        QTest::mouseMove(window, from + QPoint(0, -QApplication::startDragDistance() - 4), 20);
        QTest::qWait(300);
    };
    drag(options.PropertyItem(4), page);
    const std::vector<views::Node> graphs = options.tree().Children(page);
    ASSERT_EQ(graphs.size(), 3u);
    EXPECT_EQ(options.tree().Text(graphs.back()), "Im[Del(iw)] 03");
    EXPECT_EQ(ctrl->ItemOf(page)->childCount(), 3) << "the control shows the new graph";
    drag(options.PropertyItem(4), options.tree().Children(options.data_root()).front());
    EXPECT_EQ(options.tree().Children(page).size(), 3u);
    EXPECT_EQ(options.tree().Children(options.data_root()).size(), 1u);
}

// A save or a close of the project says which DMFT windows it does not
// keep and where their set-ups are kept; No (the default) keeps the project
// open.  Without windows nothing is asked.
TEST_F(KestivaWorkbench, SaveAndCloseNameTheWindowsTheProjectDoesNotKeep) {
    platform::Archive archive = platform::Archive::storing();
    EXPECT_EQ(StoreSorvaneWnd(archive), 1);
    EXPECT_EQ(QueryCloseSorvaneWnd(), 1);
    EXPECT_TRUE(prompt_.requests().empty());
    frame_->NewDmftWindow("");
    frame_->NewDmftWindow("");
    prompt_.push_answer(PromptAnswer::ok);
    EXPECT_EQ(StoreSorvaneWnd(archive), 1);
    EXPECT_TRUE(archive.bytes().empty()) << "the block stays empty";
    const std::string notice = prompt_.texts().back();
    EXPECT_EQ(notice.rfind("The project file does not keep the DMFT windows (Dmft 01, Dmft 02)", 0), 0u) << notice;
    EXPECT_NE(notice.find(frame_->Database().user_dir().string()), std::string::npos) << notice;
    prompt_.push_answer(PromptAnswer::no);
    EXPECT_EQ(QueryCloseSorvaneWnd(), 0);
    EXPECT_EQ(prompt_.requests().back().kind, platform::PromptKind::no_yes);
    EXPECT_EQ(prompt_.texts().back(), notice + "\nClose them with the project?");
    EXPECT_EQ(frame_->GetDmftCount(), 2);
    prompt_.push_answer(PromptAnswer::yes);
    EXPECT_EQ(QueryCloseSorvaneWnd(), 1);
}

// Closing a window or the project while the engine runs stops the engine
// first; No keeps both.
TEST_F(KestivaWorkbench, ClosingWithARunningEngine) {
    CTDmftsFrm* window = BetheWindow("slow");
    ASSERT_TRUE(window->OnComputeImw());
    pump_until([&] { return window->script()->toPlainText().contains("line 3"); });
    const qint64 pid = window->session().run().process_id();
    ASSERT_GT(pid, 0);
    prompt_.push_answer(PromptAnswer::no);
    EXPECT_EQ(QueryCloseSorvaneWnd(), 0);
    EXPECT_TRUE(window->session().run().busy());
    prompt_.push_answer(PromptAnswer::yes);
    prompt_.push_answer(PromptAnswer::yes);  // close the windows the project does not keep
    EXPECT_EQ(QueryCloseSorvaneWnd(), 1);

    prompt_.push_answer(PromptAnswer::yes);
    window->parentWidget()->close();
    pump_until([&] { return process_gone(pid); });
    EXPECT_TRUE(process_gone(pid));
    EXPECT_EQ(frame_->GetDmftCount(), 0);
    EXPECT_FALSE(fs::exists(fs::path(frame_->GetTmpDir()) / "Dmft01.mdl")) << "the window's files go with it";
}

// "&Database...": a run's set-up and result stored into a new catalogue
// come back into another window under that window's name.
TEST_F(KestivaWorkbench, DatabaseStoresAndLoadsASetUp) {
    CTDmftsFrm* window = BetheWindow("result");
    prompt_.push_answer(PromptAnswer::no);
    ASSERT_TRUE(window->OnComputeRew());
    ASSERT_TRUE(window->session().run().wait_idle(10000));
    pump_until([&] { return window->results()->count() > 0; });
    ASSERT_EQ(window->results()->count(), 1);

    wbshared::CDatabaseDlg::ask_catalogue_title = [](QWidget*, QString& title) {
        title = "Models";
        return true;
    };
    wbshared::CDatabaseDlg::ask_item = [](QWidget*, const QString& prompt, QString& title, QString& comment) {
        EXPECT_EQ(prompt, "Retrive data from Dmft01 window\nand add them to the catalog Models?");
        title = "half filled";
        comment = "U = 2, T = 0.01";
        return true;
    };
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<wbshared::CDatabaseDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->objectName(), "CDatabaseKstDlg");
        // The installation's examples: the model set-up, not the band
        // workbench's crystals beside it.
        select(dialog->catalogue_list(), "Examples");
        ASSERT_EQ(dialog->item_list()->count(), 1);
        EXPECT_EQ(dialog->item_list()->item(0)->text(), "half-filled Bethe Hubbard");
        dialog->OnCreateCatalogue();
        select(dialog->catalogue_list(), "Models");
        dialog->OnAddToCatalogue();
        dialog->reject();
    });
    QTest::mouseClick(window->database_button(), Qt::LeftButton);
    const fs::path item = wbshared::user_database_dir() / "Models" / "half filled";
    EXPECT_TRUE(fs::exists(item / "half filled.mdl"));
    EXPECT_TRUE(fs::exists(item / "half filled.rew"));
    EXPECT_TRUE(fs::exists(item / "half filled.inf"));

    CTDmftsFrm* other = frame_->NewDmftWindow("Other");
    prompt_.push_answer(PromptAnswer::yes);
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<wbshared::CDatabaseDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        select(dialog->catalogue_list(), "Models");
        select(dialog->item_list(), "half filled");
        EXPECT_EQ(dialog->comment()->toPlainText(), "U = 2, T = 0.01\n");
        dialog->OnLoadData();
    });
    QTest::mouseClick(other->database_button(), Qt::LeftButton);
    EXPECT_EQ(other->field("upar")->text(), "2.0");
    EXPECT_EQ(other->choice("solver")->currentIndex(), SOLVER_HUB1);
    EXPECT_EQ(other->level_table()->GetLevelCount(), 1);
    ASSERT_EQ(other->results()->count(), 1);
    EXPECT_EQ(other->results()->item(0)->text(), REW_PROPERTY);
    EXPECT_TRUE(fs::exists(fs::path(frame_->GetTmpDir()) / "Other.rew"));
    EXPECT_EQ(other->result_view(Axis::real)->last_point(), 10);
}

}  // namespace
}  // namespace kestiva

namespace kestiva {
namespace {

std::vector<fenwic::HTREEITEM> children(glemmar::CExplorerTree* explorer, fenwic::HTREEITEM item) {
    std::vector<fenwic::HTREEITEM> list;
    for (fenwic::HTREEITEM c = explorer->GetChildItem(item); c != nullptr; c = explorer->GetNextSiblingItem(c))
        list.push_back(c);
    return list;
}

QStringList labels(glemmar::CExplorerTree* explorer, fenwic::HTREEITEM item) {
    QStringList list;
    for (fenwic::HTREEITEM c : children(explorer, item)) list << explorer->GetItemText(c);
    return list;
}

// The texts of a level table's first rows, columns 1 to 6.
std::vector<std::vector<std::string>> level_rows(CTDmftsFrm* window, int count) {
    std::vector<std::vector<std::string>> rows = window->level_table()->view()->grid().Rows();
    rows.resize(static_cast<std::size_t>(count));
    return rows;
}

// A new window hangs its three items under its own; the levels mirror the
// table's rows under "Setup", and the results under "Properties".
TEST_F(KestivaWorkbench, WindowSubtreeMirrorsLevelsAndResults) {
    glemmar::CExplorerTree* explorer = frame_->GetExplorerTree();
    CTDmftsFrm* window = BetheWindow("converged");
    const fenwic::HTREEITEM item = frame_->GetDmftItem(1);
    EXPECT_EQ(labels(explorer, item), (QStringList{"Performs DMFT Calculation.", "Setup", "Properties"}));
    const fenwic::HTREEITEM setup = window->setup_item();
    EXPECT_EQ(labels(explorer, setup), QStringList{"Lev"});
    EXPECT_EQ(labels(explorer, children(explorer, setup).at(0)), (QStringList{"0.0", "2", "0.5", "0.0", "0.0"}));
    const fenwic::HTREEITEM info = children(explorer, item).at(0);
    EXPECT_EQ(window->level_table()->view()->treeMenu(glemmar::ToItem(info)), nullptr) << "no menu on the info item";

    // "&Add Level" twice more: three levels, all "Lev"; "Setup" counts them.
    QPushButton* add = nullptr;
    for (QPushButton* b : window->findChildren<QPushButton*>())
        if (b->text() == "&Add Level") add = b;
    ASSERT_NE(add, nullptr);
    QTest::mouseClick(add, Qt::LeftButton);
    QTest::mouseClick(add, Qt::LeftButton);
    EXPECT_EQ(labels(explorer, setup), (QStringList{"Lev", "Lev", "Lev"}));
    prompt_.push_answer(PromptAnswer::ok);
    EXPECT_EQ(frame_->ProcessTreeMessages(3, setup, nullptr), 1);
    EXPECT_EQ(prompt_.texts().back(), "3 levels(s) defined.");
    // The window's own item: a selection says what the window does in the
    // status bar, with no box to swallow the double-click after it, and the
    // double-click (or Enter) makes the window the active one, over another.
    CTDmftsFrm* other = frame_->NewDmftWindow("Other");
    QMdiArea* area = app_->MainFrame()->GetMdiArea();
    ASSERT_EQ(area->activeSubWindow()->widget(), other);
    const std::size_t asked = prompt_.texts().size();
    frame_->ProcessTreeMessages(3, item, nullptr);
    EXPECT_EQ(prompt_.texts().size(), asked);
    EXPECT_EQ(app_->MainFrame()->GetStatusText(), "DMFT window performs dynamical mean field calculations.");
    frame_->ProcessTreeMessages(1, item, nullptr);
    EXPECT_EQ(area->activeSubWindow()->widget(), window);
    EXPECT_EQ(prompt_.texts().size(), asked);
    prompt_.push_answer(PromptAnswer::yes);
    other->parentWidget()->close();
    QCoreApplication::processEvents();
    ASSERT_EQ(frame_->GetDmftCount(), 1);
    // A value item's description.
    prompt_.push_answer(PromptAnswer::ok);
    frame_->ProcessTreeMessages(3, children(explorer, children(explorer, setup).at(1)).at(3), nullptr);
    EXPECT_EQ(prompt_.texts().back(), "Conduction band position");

    // Only the levels go to the engine; the result is listed under
    // "Properties" and its item shows its dialog.
    window->level_table()->table().delete_item(2);
    window->level_table()->table().delete_item(1);
    prompt_.push_answer(PromptAnswer::no);
    QTest::mouseClick(window->imw_button(), Qt::LeftButton);
    ASSERT_TRUE(window->session().run().wait_idle(10000));
    pump_until([&] { return window->results()->count() > 0; });
    ASSERT_EQ(labels(explorer, window->properties_item()), QStringList{"Spectral Functions at ImW"});
    CVisualizeMatrElsCtrl* view = window->result_view(Axis::imaginary);
    EXPECT_FALSE(view->isVisible());
    frame_->ProcessTreeMessages(3, children(explorer, window->properties_item()).at(0), nullptr);
    EXPECT_TRUE(view->isVisible());
    view->hide();

    // The window item's menu; "&Minimize" minimises the window.
    auto* child = qobject_cast<QMdiSubWindow*>(window->parentWidget());
    ASSERT_NE(child, nullptr);
    QStringList entries;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* a : menu->actions())
            if (!a->isSeparator()) entries << a->text() + (a->isEnabled() ? "" : " (grayed)");
        for (QAction* a : menu->actions())
            if (a->text() == "&Minimize") a->trigger();
        menu->close();
    });
    app_->MainFrame()->show();
    frame_->ProcessTreeMessages(2, item, nullptr);
    EXPECT_EQ(entries, (QStringList{"A&ctivate", "&Minimize", "&Select (grayed)", "&Rename", "&Delete",
                                    "P&roperties..."}));
    EXPECT_TRUE(child->isMinimized());

    // Closing asks first; No keeps the window and its items, Yes takes the
    // whole subtree away.
    prompt_.push_answer(PromptAnswer::no);
    window->parentWidget()->close();
    QCoreApplication::processEvents();
    ASSERT_EQ(frame_->GetDmftCount(), 1);
    EXPECT_EQ(labels(explorer, setup), QStringList{"Lev"});
    prompt_.push_answer(PromptAnswer::yes);
    window->parentWidget()->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(frame_->GetDmftCount(), 0);
    EXPECT_TRUE(children(explorer, frame_->GetRootItem()).empty());
}

// Two levels with the same texts are two levels: an edit through the
// explorer or a level's sheet reaches only its own row.
TEST_F(KestivaWorkbench, EqualLevelsAreEditedApart) {
    glemmar::CExplorerTree* explorer = frame_->GetExplorerTree();
    CTDmftsFrm* window = frame_->NewDmftWindow("");
    window->level_table()->view()->add_action->trigger();
    const fenwic::HTREEITEM setup = window->setup_item();
    ASSERT_EQ(labels(explorer, setup), (QStringList{"Lev", "Lev"}));
    const std::vector<std::string> lev = {"Lev", "0.0", "2", "0.5", "0.0", "0.0"};

    // The second level's energy item renamed to 1.5.
    const fenwic::HTREEITEM energy = children(explorer, children(explorer, setup).at(1)).at(0);
    explorer->SetItemText(energy, "1.5");
    frame_->ProcessTreeMessages(4, energy, nullptr);
    std::vector<std::string> second = lev;
    second[1] = "1.5";
    EXPECT_EQ(level_rows(window, 2), (std::vector<std::vector<std::string>>{lev, second}));

    // Both equal again; the first level's sheet (selecting its item)
    // changes the first row only.
    window->level_table()->table().set_cell(1, 2, "0.0");
    ASSERT_EQ(level_rows(window, 2), (std::vector<std::vector<std::string>>{lev, lev}));
    bool shown = false;
    QTimer::singleShot(0, [&] {
        auto* sheet = qobject_cast<platform::ui::PropertySheet*>(QApplication::activeModalWidget());
        ASSERT_NE(sheet, nullptr);
        shown = sheet->windowTitle() == "Level Properties";
        auto* page = sheet->findChild<CSetLevelGeneralPage*>();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->title->text(), "Lev");
        EXPECT_EQ(page->width->text(), "0.5");
        page->title->clear();
        QTest::keyClicks(page->title, "d-up");
        page->degeneracy->clear();
        QTest::keyClicks(page->degeneracy, "3");
        sheet->OkButton()->click();
    });
    frame_->ProcessTreeMessages(3, children(explorer, setup).at(0), nullptr);
    EXPECT_TRUE(shown);
    std::vector<std::string> first = lev;
    first[0] = "d-up";
    first[2] = "3";
    EXPECT_EQ(level_rows(window, 2), (std::vector<std::vector<std::string>>{first, lev}));
    EXPECT_EQ(labels(explorer, setup), (QStringList{"d-up", "Lev"}));
    EXPECT_EQ(labels(explorer, children(explorer, setup).at(0)), (QStringList{"0.0", "3", "0.5", "0.0", "0.0"}));
    window->CollectSetup();
    ASSERT_EQ(window->session().setup.levels.size(), 2u);
    EXPECT_EQ(window->session().setup.levels[0].title, "d-up");
    EXPECT_EQ(window->session().setup.levels[1], Level{});
}

// What hands do in the explorer: a rename cancelled with Escape changes
// nothing, Return commits it; the level menu's "&Delete" takes the level
// and its row, and the levels below move up.
TEST_F(KestivaWorkbench, LevelItemsRenameAndDelete) {
    glemmar::CExplorerTree* explorer = frame_->GetExplorerTree();
    CTDmftsFrm* window = frame_->NewDmftWindow("");
    wbshared::ItemTableView* view = window->level_table()->view();
    view->add_action->trigger();
    view->add_action->trigger();
    window->level_table()->table().set_cell(2, 1, "f");
    const fenwic::HTREEITEM setup = window->setup_item();
    ASSERT_EQ(labels(explorer, setup), (QStringList{"Lev", "Lev", "f"}));

    app_->MainFrame()->show();
    const auto rename = [&](fenwic::HTREEITEM item, const char* text, Qt::Key key) {
        ASSERT_TRUE(explorer->EditLabel(item));
        QCoreApplication::processEvents();
        auto* editor = explorer->GetTreeCtrl()->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, QString::fromUtf8(text));
        QTest::keyClick(editor, key);
        QCoreApplication::processEvents();
        // The closed editor goes, so that the next rename finds its own.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    const fenwic::HTREEITEM second = children(explorer, setup).at(1);
    rename(second, "Ce", Qt::Key_Escape);
    EXPECT_EQ(explorer->GetItemText(second), "Lev");
    EXPECT_EQ(level_rows(window, 3)[1][0], "Lev");
    rename(second, "Ce", Qt::Key_Return);
    EXPECT_EQ(level_rows(window, 3)[1][0], "Ce");
    EXPECT_EQ(labels(explorer, setup), (QStringList{"Lev", "Ce", "f"}));

    std::unique_ptr<QMenu> menu = view->treeMenu(glemmar::ToItem(second));
    ASSERT_NE(menu, nullptr);
    QStringList entries;
    for (QAction* a : menu->actions())
        if (!a->isSeparator()) entries << a->text() + (a->isEnabled() ? "" : " (grayed)");
    EXPECT_EQ(entries, (QStringList{"&Select (grayed)", "&Rename", "&Delete", "&Properties..."}));
    for (QAction* a : menu->actions())
        if (a->text() == "&Delete") a->trigger();
    EXPECT_EQ(labels(explorer, setup), (QStringList{"Lev", "f"}));
    EXPECT_EQ(level_rows(window, 2)[1][0], "f");
    window->CollectSetup();
    EXPECT_EQ(window->session().setup.levels.size(), 2u);

    // A value item's "&Delete" empties its cell only.
    const fenwic::HTREEITEM width = children(explorer, children(explorer, setup).at(1)).at(2);
    menu = view->treeMenu(glemmar::ToItem(width));
    ASSERT_NE(menu, nullptr);
    for (QAction* a : menu->actions())
        if (a->text() == "&Delete") a->trigger();
    EXPECT_EQ(level_rows(window, 2)[1], (std::vector<std::string>{"f", "0.0", "2", "", "0.0", "0.0"}));
    EXPECT_EQ(level_rows(window, 2)[0][3], "0.5");
}

}  // namespace
}  // namespace kestiva

namespace kestiva {
namespace {

std::string read_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// F1 on any control of a DMFT window, its bars, sheets and dialogs opens a
// topic of the installed help page: each id the windows ask for has an
// anchor there, and so does each page's Help.
TEST_F(KestivaWorkbench, EveryControlHasItsHelpTopic) {
    CTDmftsFrm* window = frame_->NewDmftWindow("");
    CPropertiesBar* properties = window->properties_bar();
    CSetLevelGeneralPage level_page(window->level_table()->table(), 0);
    std::vector<QWidget*> windows = {window, window->setup_bar()->Sheet(), properties->ScfSheet(),
                                     properties->RunDialog(Axis::imaginary), properties->RunDialog(Axis::real),
                                     &level_page};
    for (int solver = 0; solver < 4; ++solver) windows.push_back(properties->SolverSheet(solver));
    std::set<int> ids = {level_page.HelpId(), frame_->GetCustom().texts().help_id};
    for (QWidget* w : windows) {
        ASSERT_NE(w, nullptr);
        for (QWidget* child : w->findChildren<QWidget*>()) {
            if (const int id = platform::ui::ControlId(child); id != 0) ids.insert(id);
            if (auto* page = qobject_cast<platform::ui::PropertyPage*>(child); page != nullptr && page->HelpId() != 0)
                ids.insert(page->HelpId());
        }
    }
    EXPECT_GT(ids.size(), 80u);
    const std::string topics = read_text(fs::path(SORVANE_STAGE_DIR) / "share/sorvane/help/controls.html");
    ASSERT_FALSE(topics.empty());
    std::vector<int> missing;
    for (const int id : ids)
        if (topics.find("id=\"c" + std::to_string(id) + "\"") == std::string::npos) missing.push_back(id);
    EXPECT_TRUE(missing.empty()) << ::testing::PrintToString(missing);
}

}  // namespace
}  // namespace kestiva

namespace kestiva {
namespace {

// "&Suspend" holds the log (the engine's lines wait in the pipe),
// "&Resume" reads on from where it stopped, "&Terminate" ends the run
// through the abort file.
// The real engine with "Log output information" ticked.  The status bar
// shows each iteration at once, which runs the event loop while the engine
// writes on and ends: the end question still waits until the live log holds
// the engine's last line, and the log file holds the whole output.
TEST_F(KestivaWorkbench, TheLogFileAndTheLiveLogHoldTheWholeRunBeforeTheEndQuestion) {
    CTDmftsFrm* window = BetheWindow("");
    window->session().set_dirs(frame_->GetTmpDir(), fs::path(SORVANE_STAGE_DIR) / "bin" / "devuzu6",
                               frame_->GetNuvrelDir());
    window->window()->show();
    window->tabs()->setCurrentIndex(1);
    QTest::mouseClick(window->properties_bar()->log_output, Qt::LeftButton);
    ASSERT_TRUE(window->properties_bar()->log_output->isChecked());
    // Answers No to the end question and notes what the live log showed then.
    struct Answerer : platform::Prompt {
        CTDmftsFrm* window;
        std::vector<std::string> texts;
        QString log_at_question;
        PromptAnswer Ask(std::string_view text, platform::PromptKind kind, platform::PromptSeverity) override {
            texts.emplace_back(text);
            if (text.find("Start visualizing") != std::string_view::npos) log_at_question = window->script()->toPlainText();
            return kind == platform::PromptKind::ok ? PromptAnswer::ok : PromptAnswer::no;
        }
    } answerer;
    answerer.window = window;
    platform::ScopedPrompt scoped(answerer);
    QTest::mouseClick(window->imw_button(), Qt::LeftButton);
    pump_until([&] { return !answerer.log_at_question.isEmpty(); }, 30000);
    ASSERT_FALSE(answerer.log_at_question.isEmpty()) << ::testing::PrintToString(answerer.texts);
    std::ifstream in(fs::path(frame_->GetTmpDir()) / "Dmft01.out");
    const std::string file((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(file.find("ZIVAZO stopped."), std::string::npos) << file;
    EXPECT_GE(std::count(file.begin(), file.end(), '\n'), 100) << "more than two iterations";
    EXPECT_EQ(answerer.log_at_question.toStdString() + "\n", file);
    EXPECT_EQ(window->script()->toPlainText(), answerer.log_at_question);
}

TEST_F(KestivaWorkbench, SuspendResumeAndTerminateARun) {
    CTDmftsFrm* window = BetheWindow("slow");
    QTest::mouseClick(window->imw_button(), Qt::LeftButton);
    pump_until([&] { return window->script()->toPlainText().contains("line 3"); });
    ASSERT_TRUE(window->session().run().busy());
    EXPECT_TRUE(window->suspend_button()->isEnabled());
    EXPECT_FALSE(window->resume_button()->isEnabled());
    QTest::mouseClick(window->suspend_button(), Qt::LeftButton);
    EXPECT_FALSE(window->suspend_button()->isEnabled());
    EXPECT_TRUE(window->resume_button()->isEnabled());
    const int held = window->script()->blockCount();
    pump_until([] { return false; }, 300);
    EXPECT_EQ(window->script()->blockCount(), held) << "no line while suspended";
    QTest::mouseClick(window->resume_button(), Qt::LeftButton);
    EXPECT_TRUE(window->suspend_button()->isEnabled());
    pump_until([&] { return window->script()->toPlainText().contains(" line 20\n"); }, 3000);
    const QString log = window->script()->toPlainText();
    ASSERT_GT(window->script()->blockCount(), held + 10);
    // Nothing was lost while the lines waited.
    for (int k = 1; k <= 20; ++k) EXPECT_TRUE(log.contains(QStringLiteral(" line %1\n").arg(k))) << k;
    QTest::mouseClick(window->terminate_button(), Qt::LeftButton);
    ASSERT_TRUE(window->session().run().wait_idle(10000));
    pump_until([&] { return window->imw_button()->isEnabled(); });
    EXPECT_TRUE(window->imw_button()->isEnabled());
    EXPECT_FALSE(window->terminate_button()->isEnabled());
    EXPECT_EQ(window->results()->count(), 0) << "an aborted run lists nothing";
}

}  // namespace
}  // namespace kestiva

namespace kestiva {
namespace {

// Typing into the level table as a user does: a click opens the cell's
// editor.  A cell still being edited when the set-up is taken counts; a row
// below a blank title is no level; a level sheet closed with Cancel
// changes nothing.
TEST_F(KestivaWorkbench, TypedLevelsReachTheSetup) {
    CTDmftsFrm* window = frame_->NewDmftWindow("");
    wbshared::ItemTableView* view = window->level_table()->view();
    const auto open_cell = [&](int row, int column) -> CEditWnd* {
        const platform::CRect r = view->grid().GetCellRect(column, row);
        QTest::mouseClick(view->Grid(), Qt::LeftButton, {}, QPoint(r.left + 3, r.top + 3));
        CEditWnd* editor = view->Grid()->Editor();
        if (editor != nullptr) editor->selectAll();
        return editor;
    };
    CEditWnd* editor = open_cell(0, 2);
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, "-1.5");
    ASSERT_TRUE(view->grid().EditorOpen());
    window->CollectSetup();
    ASSERT_EQ(window->session().setup.levels.size(), 1u);
    EXPECT_EQ(window->session().setup.levels[0].energy, "-1.5");

    // Row 3 typed while row 2 is empty: still one level.
    editor = open_cell(2, 1);
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, "f");
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(window->level_table()->GetLevelCount(), 1);
    EXPECT_EQ(labels(frame_->GetExplorerTree(), window->setup_item()), QStringList{"Lev"});

    // A degeneracy of no states is refused where it was typed, naming the
    // column; the cell keeps the level's degeneracy.
    editor = open_cell(0, 3);
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, "0");
    prompt_.push_answer(PromptAnswer::ok);
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_FALSE(prompt_.texts().empty());
    EXPECT_EQ(prompt_.texts().back(), "Degeneracy: \"0\" is not a whole number from 1 to 1000.");
    EXPECT_EQ(window->level_table()->GetLevelTable().at(0).degeneracy, "2");
    EXPECT_EQ(view->grid().Rows().at(0).at(2), "2");

    QTimer::singleShot(0, [&] {
        auto* sheet = qobject_cast<platform::ui::PropertySheet*>(QApplication::activeModalWidget());
        ASSERT_NE(sheet, nullptr);
        auto* page = sheet->findChild<CSetLevelGeneralPage*>();
        ASSERT_NE(page, nullptr);
        QTest::keyClicks(page->energy, "9");
        // OK refuses the same degeneracy and the sheet stays open.
        page->degeneracy->clear();
        QTest::keyClicks(page->degeneracy, "0");
        prompt_.push_answer(PromptAnswer::ok);
        sheet->OkButton()->click();
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_EQ(prompt_.texts().back(), "Degeneracy: \"0\" is not a whole number from 1 to 1000.");
        sheet->CancelButton()->click();
    });
    EXPECT_EQ(CLevelWnd(window->level_table()->table(), 0).ShowProperties(window), 0);
    EXPECT_EQ(window->level_table()->GetLevelTable().at(0).energy, "-1.5");
}

}  // namespace
}  // namespace kestiva

namespace kestiva {
namespace {

// Rows of another program pasted by the "&Edit" menu over a selected row
// become levels, in the table and in the explorer; "&Undo" takes them back.
TEST_F(KestivaWorkbench, PastedRowsBecomeLevels) {
    CTDmftsFrm* window = frame_->NewDmftWindow("");
    CMainFrame* main = app_->MainFrame();
    auto* mdi = main->findChild<QMdiArea*>();
    mdi->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(window->parentWidget()));
    main->show();
    wbshared::ItemTableView* view = window->level_table()->view();
    QMenu* edit = nullptr;
    for (QAction* a : main->menuBar()->actions())
        if (a->text() == "&Edit" && a->isVisible()) edit = a->menu();
    ASSERT_NE(edit, nullptr);
    const auto entry = [&](const char* text) -> QAction* {
        for (QAction* a : edit->actions())
            if (a->text().section('\t', 0, 0) == QString::fromUtf8(text)) return a;
        return nullptr;
    };
    QApplication::clipboard()->setText("d-up\t-1.0\t3\t0.5\t0.0\t0.0\r\nd-dn\t-1.0\t3\t0.5\t0.0\t0.0\r\n");
    CButtonWnd* button = view->RowButton(0);
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    main->Router().UpdateActions();
    ASSERT_NE(entry("&Paste"), nullptr);
    ASSERT_TRUE(entry("&Paste")->isEnabled());
    entry("&Paste")->trigger();
    glemmar::CExplorerTree* explorer = frame_->GetExplorerTree();
    EXPECT_EQ(labels(explorer, window->setup_item()), (QStringList{"d-up", "d-dn"}));
    window->CollectSetup();
    ASSERT_EQ(window->session().setup.levels.size(), 2u);
    EXPECT_EQ(window->session().setup.levels[1].degeneracy, "3");
    main->Router().UpdateActions();
    entry("&Undo")->trigger();
    EXPECT_EQ(labels(explorer, window->setup_item()), QStringList{"Lev"});
}

}  // namespace
}  // namespace kestiva
