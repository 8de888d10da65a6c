// The result dialogs in a started frame application with the staged scene
// workbench mounted: the engine's copper results loaded, the user's hands
// on the dialog (typing, the tree's menu, dragging orbitals), and what the
// scene workbench shows of the records it received.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "band_window.h"
#include "views/dos_dialog.h"
#include "frame/main_frame.h"
#include "frame/plugin_abi.h"
#include "frame/sorvane_app.h"
#include "views/frs_dialog.h"
#include "glemmar/explorer_tree.h"
#include "views/grp_dialog.h"
#include "wbshared/handover.h"
#include "nalbora/band_session.h"
#include "nalbora_frame.h"
#include "platform/prompt.h"
#include "platform/ui/profile_settings.h"
#include "properties_bar.h"
#include "wbshared/result_tree_ctrl.h"
#include "views/scf_dialog.h"
#include "views/spectra_dialogs.h"
#include "views/hiq_dialog.h"
#include "views/result_kinds.h"

extern "C" int InitializeSorvaneWnd(glemmar::CContainer* host, std::string* names, QWidget** window);
extern "C" int RemoveSorvaneWnd();

namespace nalbora {
namespace {

namespace fs = std::filesystem;
using platform::PromptAnswer;

std::string cu_result(const std::string& name) { return std::string(SORVANE_CU_RESULTS) + "/" + name; }

// The frame with the staged scene workbench mounted by the configuration and
// the band workbench of this test program mounted beside it.
class ViewsTest : public ::testing::Test {
protected:
    void SetUp() override {
        work_ = fs::temp_directory_path() / ("nlbviewsgui" + std::to_string(::getpid()));
        fs::remove_all(work_);
        fs::create_directories(work_);
        {
            platform::ui::ProfileSettings settings;
            settings.WriteProfileString("Settings", "szTmpDir", work_.string() + "/");
            settings.WriteProfileString("Default Configuration", "szConfiguration", "Scenes");
            settings.WriteProfileInt("Default Configuration", "nSorvaneDll", 1);
            settings.WriteProfileString("Default Configuration", "szSorvaneDll1", "Trevik.dll");
        }
        app_ = std::make_unique<CSorvaneApp>();
        app_->SetPauseScale(0);
        app_->InitInstance({});
        ASSERT_EQ(app_->MainFrame()->GetPluginCount(), 1);
        std::string names[SORVANE_WND_NAME_COUNT];
        QWidget* window = nullptr;
        glemmar::CContainer& host = app_->MainFrame()->GetHostInformation();
        host.install_dir = app_->InstallDir;
        host.tmp_dir = app_->TmpDir;
        ASSERT_EQ(InitializeSorvaneWnd(&host, names, &window), 1);
    }

    void TearDown() override {
        RemoveSorvaneWnd();
        if (app_->MainFrame() != nullptr) {
            app_->MainFrame()->SetProjectModified(false);
            app_->MainFrame()->RemoveSorvaneProject();
        }
        app_.reset();
        std::error_code ec;
        fs::remove_all(work_, ec);
    }

    ViewContext context() const {
        ViewContext c = FrameViewContext([] { return std::string("cu"); });
        return c;
    }

    // The texts of the explorer's items below `parent` (TVI_ROOT: the top).
    std::vector<std::string> Children(fenwic::HTREEITEM parent) const {
        glemmar::CExplorerTree* tree = app_->MainFrame()->GetExplorerBar();
        std::vector<std::string> texts;
        for (fenwic::HTREEITEM i = tree->GetChildItem(parent); i != nullptr; i = tree->GetNextSiblingItem(i))
            texts.push_back(tree->GetItemText(i).toStdString());
        return texts;
    }
    // The first item with this text anywhere below `parent`, depth first.
    fenwic::HTREEITEM Find(const std::string& text, fenwic::HTREEITEM parent = glemmar::TVI_ROOT) const {
        glemmar::CExplorerTree* tree = app_->MainFrame()->GetExplorerBar();
        for (fenwic::HTREEITEM i = tree->GetChildItem(parent); i != nullptr; i = tree->GetNextSiblingItem(i)) {
            if (tree->GetItemText(i).toStdString() == text) return i;
            if (fenwic::HTREEITEM found = Find(text, i)) return found;
        }
        return nullptr;
    }
    QMdiSubWindow* Window(const QString& title) const {
        QMdiArea* area = app_->MainFrame()->findChild<QMdiArea*>();
        for (QMdiSubWindow* w : area->subWindowList())
            if (w->windowTitle() == title) return w;
        return nullptr;
    }

    // Drops one tree item on another as the mouse does it: the dragged
    // item's data arrive at the target's place.
    static void DropOn(ResultTreeCtrl* ctrl, views::Node dragged, views::Node target) {
        QTreeWidgetItem* item = ctrl->ItemOf(target);
        ASSERT_NE(item, nullptr);
        ctrl->window()->show();
        QTest::qWait(20);
        ctrl->scrollToItem(item);
        const QPoint at = ctrl->visualItemRect(item).center();
        QMimeData data;
        data.setData(ResultTreeCtrl::MimeType(), QByteArray::number(dragged));
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(ctrl->viewport(), &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(ctrl->viewport(), &move);
        ASSERT_TRUE(move.isAccepted()) << ctrl->NodeOf(ctrl->itemAt(at)) << " " << target << " at " << at.x() << "," << at.y()
                                       << " size " << ctrl->viewport()->width() << "x" << ctrl->viewport()->height();
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(ctrl->viewport(), &drop);
    }

    // A received scene, its graphs and their items say nothing.
    void ExpectNothingSaid() const {
        for (const std::string& text : prompt_.texts()) ADD_FAILURE() << text;
    }

    fs::path work_;
    std::unique_ptr<CSorvaneApp> app_;
    platform::ScriptedPrompt prompt_;
    platform::ScopedPrompt scoped_{prompt_};
};

void retype(QLineEdit* edit, const QString& text) {
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

TEST_F(ViewsTest, TheDosViewOfABandWindowSendsATableAndAPageWithItsCurves) {
    CNalboraFrame* frame = GetNalboraFrame();
    ASSERT_NE(frame, nullptr);
    CTBandsFrm* window = frame->NewBandsWindow("cu");
    ASSERT_NE(window, nullptr);
    // The density-of-states run's result, listed as the end handler lists it.
    const fs::path file = window->session().case_path("dos");
    fs::copy_file(cu_result("cu.dos"), file, fs::copy_options::overwrite_existing);
    window->session().AddProperty("Density of States", file);
    CPropertiesBar* bar = window->properties_bar();
    bar->visualize_property()->click();
    ASSERT_EQ(bar->visualize_list()->count(), 1);
    bar->visualize_list()->setCurrentRow(0);
    bar->visualize_list()->currentItem()->setSelected(true);
    QPushButton* show = nullptr;
    for (QPushButton* b : bar->findChildren<QPushButton*>())
        if (b->text() == "&Visualize...") show = b;
    ASSERT_NE(show, nullptr);
    show->click();
    auto* dialog = dynamic_cast<CVisualizeDosCtrl*>(bar->ResultDialog("Density of States"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), "Density of States Visualization");
    EXPECT_EQ(dialog->window_box()->from()->text(), "-0.3");

    // eV, the window typed, and the 3d shell dragged onto the graph.
    dialog->window_box()->ev()->click();
    EXPECT_EQ(dialog->window_box()->to()->text(), "13.6058");
    retype(dialog->window_box()->from(), "-4");
    ResultTreeCtrl* tree = dialog->tree_ctrl();
    const views::Node graph = dialog->tree().Children(dialog->tree().Pages()[0])[0];
    DropOn(tree, dialog->tree().ShellItem(2, 0, 1), graph);
    ASSERT_EQ(dialog->tree().Children(graph).size(), 1u);
    dialog->visualize_button()->click();
    EXPECT_TRUE(prompt_.requests().empty()) << prompt_.texts().front();

    // The scene workbench holds the table and the page with the two curves
    // bound to its columns.
    const std::string table = "DOS Data of cu", page = "DOS Page of cu";
    ASSERT_NE(Find(table), nullptr);
    const std::vector<std::string> columns = Children(Find(table));
    EXPECT_EQ(columns.size(), 4u);
    QMdiSubWindow* page_window = Window(QString::fromStdString(page));
    ASSERT_NE(page_window, nullptr);
    const fenwic::HTREEITEM page_item = Find(page);
    ASSERT_NE(page_item, nullptr);
    EXPECT_NE(Find("DOS", page_item), nullptr);
    EXPECT_NE(Find(dialog->tree().ShellLabel(2, 0, 1), page_item), nullptr);
    // The table arrived minimised, the page is shown.
    EXPECT_TRUE(Window(QString::fromStdString(table))->isMinimized());

    // Sent again, the same windows are refilled, none added; the table that
    // the page's curves use is replaced only after the question.
    const int windows = static_cast<int>(app_->MainFrame()->findChild<QMdiArea*>()->subWindowList().size());
    prompt_.push_answer(PromptAnswer::yes);
    dialog->visualize_button()->click();
    ASSERT_EQ(prompt_.requests().size(), 1u);
    EXPECT_NE(prompt_.texts().front().find("The data table DOS Data of cu already exists"), std::string::npos);
    EXPECT_EQ(static_cast<int>(app_->MainFrame()->findChild<QMdiArea*>()->subWindowList().size()), windows);
}

TEST_F(ViewsTest, TheFatBandViewSendsBandsWithTheirWeights) {
    auto dialog = MakeResultDialog("Fat Bands", views::kFatBands, context(), app_->MainFrame());
    auto* fat = dynamic_cast<CVisualizeFatDlg*>(dialog.get());
    ASSERT_NE(fat, nullptr);
    fat->LoadResultFile(QString::fromStdString(cu_result("cu.fat")));
    fat->show();
    const views::Node graph = fat->tree().Children(fat->tree().Pages()[0])[0];
    DropOn(fat->tree_ctrl(), fat->tree().ShellItem(2, 0, 1), graph);
    // Relative to the Fermi level, from 10 eV below it to 5 eV above.
    fat->window_box()->ev()->click();
    fat->window_box()->relative()->click();
    retype(fat->window_box()->from(), "-10");
    retype(fat->window_box()->to(), "5");
    fat->visualize_button()->click();
    EXPECT_TRUE(prompt_.requests().empty()) << prompt_.texts().front();
    const fenwic::HTREEITEM table = Find("E(k) Data of cu");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(Children(table).size(), 4u);  // k-point, k-vector, E(k) and the 3d weights
    const fenwic::HTREEITEM page = Find("E(k) Page of cu");
    ASSERT_NE(page, nullptr);
    EXPECT_NE(Find(fat->tree().ShellLabel(2, 0, 1), page), nullptr);
    ASSERT_NE(Window("E(k) Page of cu"), nullptr);
}

TEST_F(ViewsTest, AnEmptyDefaultCubeIsSaidAndNoSceneIsMade) {
    // The task run with every field of the dialog empty: the cube from
    // -0.5 to 0.5 lies inside copper's Fermi surface.
    auto dialog = MakeResultDialog("Fermi Surface", views::kFermiSurface, context(), app_->MainFrame());
    auto* frs = dynamic_cast<CVisualizeFrsDlg*>(dialog.get());
    ASSERT_NE(frs, nullptr);
    frs->LoadResultFile(QString::fromStdString(cu_result("default-cube/cu.frs")));
    ASSERT_TRUE(prompt_.texts().empty()) << prompt_.texts().front();
    prompt_.push_answer(PromptAnswer::ok);
    frs->visualize_button()->click();
    ASSERT_FALSE(prompt_.texts().empty());
    EXPECT_NE(prompt_.texts().back().find("No band crosses the Fermi level inside the chosen cube."), std::string::npos)
        << prompt_.texts().back();
    EXPECT_EQ(Find("Sfermi Page of cu"), nullptr);
    EXPECT_EQ(Find("Sfermi Data of cu"), nullptr);
}

TEST_F(ViewsTest, TheFermiSurfaceViewSendsItsTableAndItsScene) {
    auto dialog = MakeResultDialog("Fermi Surface", views::kFermiSurface, context(), app_->MainFrame());
    auto* frs = dynamic_cast<CVisualizeFrsDlg*>(dialog.get());
    ASSERT_NE(frs, nullptr);
    frs->LoadResultFile(QString::fromStdString(cu_result("cu.frs")));
    frs->by_vectors()->click();
    prompt_.push_answer(PromptAnswer::ok);
    frs->visualize_button()->click();
    const fenwic::HTREEITEM table = Find("Sfermi Data of cu");
    ASSERT_NE(table, nullptr);
    std::vector<std::string> columns = Children(table);
    std::sort(columns.begin(), columns.end());
    EXPECT_EQ(columns, (std::vector<std::string>{"E(k)", "Grid", "V(k)"}));
    // The scene record makes the scene with its first view and its graph,
    // whose layer holds the level surface bound to the table's columns:
    // nothing is said (a column that the item names and the table lacks,
    // a grid that is none, or a failed surface would say so).
    const fenwic::HTREEITEM page = Find("Sfermi Page of cu");
    ASSERT_NE(page, nullptr);
    EXPECT_NE(Window("Sfermi Page of cu::View 01"), nullptr);
    ExpectNothingSaid();
    const fenwic::HTREEITEM cross = Find("Cross-Section 01", page);
    ASSERT_NE(cross, nullptr);
    // Its property sheet retrieves the surface's sets: one entry per
    // connected piece of each band's surface, so the surface has
    // triangles; the normals are the item's "VERTEX".
    int pieces = -1;
    QString normals;
    QTimer::singleShot(0, [&] {
        QWidget* sheet = QApplication::activeModalWidget();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->windowTitle(), "Cross-Section Properties");
        if (QWidget* fill = sheet->findChild<QWidget*>(QStringLiteral("SurfaceFillMode"))) {
            // A page is set up when it is first shown.
            for (QTabWidget* tabs : sheet->findChildren<QTabWidget*>())
                if (tabs->indexOf(fill) >= 0) tabs->setCurrentWidget(fill);
            for (QPushButton* b : fill->findChildren<QPushButton*>())
                if (b->text() == "Retrieve Surface Data") b->click();
            if (auto* sets = fill->findChild<QTreeWidget*>()) pieces = sets->topLevelItemCount();
            for (QComboBox* method : fill->findChildren<QComboBox*>())
                if (method->findText(QStringLiteral("Vertex normals 1")) >= 0) normals = method->currentText();
        }
        sheet->close();
    });
    app_->MainFrame()->ProcessExplorerTreeMessages(3, cross, nullptr);
    EXPECT_GT(pieces, 0);
    EXPECT_EQ(normals, "Vertex normals 1");
}

TEST_F(ViewsTest, TheDensityViewSendsAPlaneCutAsACrossSection) {
    auto dialog = MakeResultDialog("Charge Density", views::kChargeDensity, context(), app_->MainFrame());
    auto* scf = dynamic_cast<CVisualizeScfCtrl*>(dialog.get());
    ASSERT_NE(scf, nullptr);
    scf->LoadResultFile(QString::fromStdString(cu_result("cu.scf")));
    scf->mode_tabs()->setCurrentIndex(views::kBox);
    EXPECT_FALSE(scf->second_limit()->isEnabled());
    EXPECT_TRUE(scf->point_edit(9)->isEnabled());
    retype(scf->first_limit(), "0.05");
    for (int i = 0; i < 3; ++i) scf->division(i)->setValue(6);
    prompt_.push_answer(PromptAnswer::ok);
    scf->visualize_button()->click();
    for (const char* table : {"Density Data of cu, Box", "Density Data of cu, Atoms", "Density Data of cu, Bonds"})
        EXPECT_NE(Find(table), nullptr) << table;
    EXPECT_NE(Window("Density Page of cu::View 01"), nullptr);
    ExpectNothingSaid();
    // "2D Plot" sends its lines as a page of its own table.
    prompt_ = platform::ScriptedPrompt{};
    scf->mode_tabs()->setCurrentIndex(views::kLines);
    scf->visualize_button()->click();
    EXPECT_NE(Find("Density Data of cu, Lines"), nullptr);
    EXPECT_NE(Window("Density Page of cu"), nullptr);
    // The box's table is still there, unchanged by the other mode.
    EXPECT_NE(Find("Density Data of cu, Box"), nullptr);
}

// The optics view on the copper optics: the user ticks yy, switches to eV
// and sends; the page's three graphs hold one curve per ticked component.
TEST_F(ViewsTest, TheOpticsViewSendsTheTickedComponents) {
    auto dialog = MakeResultDialog("Optics", views::kOptics, context(), app_->MainFrame());
    auto* opt = dynamic_cast<CVisualizeOptDlg*>(dialog.get());
    ASSERT_NE(opt, nullptr);
    opt->LoadResultFile(QString::fromStdString(cu_result("cu.opt")));
    opt->show();
    QTest::qWait(20);
    EXPECT_TRUE(opt->component_box(0)->isChecked());
    QTest::mouseClick(opt->component_box(4), Qt::LeftButton);
    EXPECT_TRUE(opt->component_box(4)->isChecked());
    QRadioButton* ev = nullptr;
    for (QRadioButton* b : opt->findChildren<QRadioButton*>())
        if (b->text() == "eV") ev = b;
    ASSERT_NE(ev, nullptr);
    ev->click();
    opt->visualize_button()->click();
    EXPECT_TRUE(prompt_.requests().empty()) << prompt_.texts().front();
    const fenwic::HTREEITEM table = Find("Optics Data of cu");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(Children(table).size(), 1u + 5 * 2);
    ASSERT_NE(Window("Optics Page of cu"), nullptr);
    const fenwic::HTREEITEM page = Find("Optics Page of cu");
    ASSERT_NE(page, nullptr);
    for (const char* graph : {"Im[eps(w)] 01", "Re[eps(w)] 02", "L(w) 03"}) EXPECT_NE(Find(graph, page), nullptr) << graph;
}

// The chi(q,w) harmonics view on the copper example: the user picks the
// imaginary part and sends its table (the q-point, three coordinates and
// one column per frequency); a task file the engine has not run yet is
// refused when the view opens.
TEST_F(ViewsTest, TheChiHarmonicsViewSendsTheSumsOfTheChosenSection) {
    const std::string examples = SORVANE_EXAMPLES_DIR;
    auto dialog = MakeResultDialog("Chi(q,w) Harmonics", views::kChiHarmonics, context(), app_->MainFrame());
    auto* hiq = dynamic_cast<CVisualizeHiqDlg*>(dialog.get());
    ASSERT_NE(hiq, nullptr);
    hiq->LoadResultFile(QString::fromStdString(examples + "/cu-hiq/cu.hiq"));
    hiq->show();
    QTest::qWait(20);
    ASSERT_EQ(hiq->sections()->count(), 12);
    EXPECT_EQ(hiq->sections()->itemText(1), "IMHI");
    EXPECT_EQ(hiq->spins()->count(), 1);
    hiq->sections()->setCurrentIndex(1);
    hiq->visualize_button()->click();
    ExpectNothingSaid();
    const fenwic::HTREEITEM table = Find("Chi(q,w) Harmonics Data of cu");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(Children(table).size(), 24u);
    hiq->hide();

    auto task = MakeResultDialog("Chi(q,w) Harmonics", views::kChiHarmonics, context(), app_->MainFrame());
    task->LoadResultFile(QString::fromStdString(examples + "/tb-chain-chi/chain.hiq"));
    prompt_.push_answer(PromptAnswer::ok);
    task->show();
    QTest::qWait(20);
    ASSERT_EQ(prompt_.requests().size(), 1u);
    EXPECT_NE(prompt_.texts().front().find("has not written its results"), std::string::npos) << prompt_.texts().front();
}

// The atoms view with the bonds ticked sends its atoms and bonds tables
// and the scene of the unit cube.
TEST_F(ViewsTest, TheAtomsViewSendsItsSitesBondsAndScene) {
    auto dialog = MakeResultDialog("Atoms & Structure", views::kAtoms, context(), app_->MainFrame());
    dialog->LoadResultFile(QString::fromStdString(cu_result("cu.atm")));
    dialog->show();
    QTest::qWait(20);
    prompt_.push_answer(PromptAnswer::ok);
    dialog->findChild<QPushButton*>(QStringLiteral("Visualize"))->click();
    EXPECT_NE(Find("Atoms Data of cu, Atoms"), nullptr);
    EXPECT_NE(Find("Atoms Data of cu, Bonds"), nullptr);
    EXPECT_NE(Window("Atoms Page of cu::View 01"), nullptr);
    ExpectNothingSaid();
}

// Labels change only through "&Rename": a double click neither edits nor
// folds, Escape and an erased text keep the old label, Enter takes the new.
TEST_F(ViewsTest, TreeLabelsChangeOnlyThroughRename) {
    auto dialog = MakeResultDialog("Density of States", views::kDensityOfStates, context(), app_->MainFrame());
    auto* dos = dynamic_cast<CVisualizeDosCtrl*>(dialog.get());
    ASSERT_NE(dos, nullptr);
    dos->LoadResultFile(QString::fromStdString(cu_result("cu.dos")));
    dos->show();
    QTest::qWait(20);
    ResultTreeCtrl* ctrl = dos->tree_ctrl();
    // The label editor the tree opens over an item, null when none is open.
    const auto editor_of = [ctrl]() -> QLineEdit* {
        for (QLineEdit* e : ctrl->findChildren<QLineEdit*>())
            if (e->isVisible()) return e;
        return nullptr;
    };
    const views::Node page = dos->tree().Pages()[0];
    QTreeWidgetItem* item = ctrl->ItemOf(page);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->isExpanded());
    ctrl->scrollToItem(item);
    const QPoint at = ctrl->visualItemRect(item).center();
    QTest::mouseClick(ctrl->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(ctrl->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(editor_of(), nullptr);
    EXPECT_TRUE(ctrl->ItemOf(page)->isExpanded());
    QTest::keyClick(ctrl, Qt::Key_F2);
    EXPECT_EQ(editor_of(), nullptr);

    const auto rename = [&](const std::function<void(QWidget*)>& hands) {
        ctrl->setCurrentItem(ctrl->ItemOf(page));
        ctrl->OnRenameItem();
        QLineEdit* editor = editor_of();
        ASSERT_NE(editor, nullptr);
        hands(editor);
        QTest::qWait(10);
        EXPECT_EQ(editor_of(), nullptr);
    };
    rename([](QWidget* editor) {
        QTest::keyClicks(editor, "Mine");
        QTest::keyClick(editor, Qt::Key_Escape);
    });
    EXPECT_EQ(dos->tree().tree().Text(page), "DOS Page of cu");
    rename([](QWidget* editor) {
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_Delete);
        QTest::keyClick(editor, Qt::Key_Return);
    });
    EXPECT_EQ(dos->tree().tree().Text(page), "DOS Page of cu");
    EXPECT_EQ(ctrl->ItemOf(page)->text(0).toStdString(), "DOS Page of cu");
    rename([](QWidget* editor) {
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, "Copper DOS");
        QTest::keyClick(editor, Qt::Key_Return);
    });
    EXPECT_EQ(dos->tree().tree().Text(page), "Copper DOS");
    EXPECT_EQ(ctrl->ItemOf(page)->text(0).toStdString(), "Copper DOS");
    // A shell is no label to rename.
    ctrl->setCurrentItem(ctrl->ItemOf(dos->tree().ShellItem(2, 0, 1)));
    ctrl->OnRenameItem();
    EXPECT_EQ(editor_of(), nullptr);
}

TEST_F(ViewsTest, DamagedFilesAreRefusedWithAMessageAndTheGroupShowsItsOperations) {
    const fs::path bad = work_ / "bad.dos";
    {
        std::ofstream(bad) << "<FILE=DOSFILE,INPUT=MODERN>\n<SECTION=DATA>\n 1 1\n";
    }
    auto dos = MakeResultDialog("Density of States", views::kDensityOfStates, context(), app_->MainFrame());
    // Read while hidden (a task ended, a set-up was loaded): the refusal is
    // told when the user opens the view.
    dos->LoadResultFile(QString::fromStdString(bad.string()));
    EXPECT_TRUE(prompt_.requests().empty());
    prompt_.push_answer(PromptAnswer::ok);
    dos->show();
    QTest::qWait(20);
    ASSERT_EQ(prompt_.requests().size(), 1u);
    EXPECT_NE(prompt_.texts().front().find("bad.dos"), std::string::npos) << prompt_.texts().front();
    EXPECT_EQ(dynamic_cast<CVisualizeDosCtrl*>(dos.get())->tree_ctrl()->topLevelItemCount(), 0);

    auto group = MakeResultDialog("Crystal Group", views::kCrystalGroup, context(), app_->MainFrame());
    auto* grp = dynamic_cast<CVisualizeGrpDlg*>(group.get());
    ASSERT_NE(grp, nullptr);
    grp->ShowGroup(QString::fromStdString(cu_result("cu.grp")));
    EXPECT_EQ(grp->system_edit()->text(), "Cubic");
    EXPECT_EQ(grp->count_edit()->text(), "48");
    EXPECT_EQ(grp->table()->rowCount(), 48);
    EXPECT_EQ(grp->shown_picture(), 5262);
    // The row button of the element with Kovalev number 3.
    int row = 0;
    for (int r = 0; r < 48; ++r)
        if (grp->table()->item(r, 1)->text() == "3") row = r;
    grp->ShowOperationBitmap(row + 1);
    EXPECT_EQ(grp->shown_picture(), 5596);
}

// Without a main window nothing can take the records: the view says so
// instead of going on as if they were sent.
TEST(ViewsWithoutFrame, AHandOverWithoutAMainWindowSaysSo) {
    platform::ScriptedPrompt prompt;
    platform::ScopedPrompt scoped(prompt);
    ASSERT_EQ(wbshared::HandOverTarget(), nullptr);
    auto dialog = MakeResultDialog("Density of States", views::kDensityOfStates, ViewContext{}, nullptr);
    auto* dos = dynamic_cast<CVisualizeDosCtrl*>(dialog.get());
    ASSERT_NE(dos, nullptr);
    dos->LoadResultFile(QString::fromStdString(cu_result("cu.dos")));
    dos->show();
    QTest::qWait(20);
    prompt.push_answer(PromptAnswer::ok);
    dos->visualize_button()->click();
    ASSERT_EQ(prompt.texts().size(), 1u);
    EXPECT_EQ(prompt.texts().front(), "The scene workbench cannot be reached: there is no main window to hand the data to.");
}

}  // namespace
}  // namespace nalbora
