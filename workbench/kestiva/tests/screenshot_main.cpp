// Pictures of the correlated-electron workbench in the staged suite: a DMFT
// window with the half-filled Bethe lattice typed in, run on the imaginary
// axis by the stand-in engine, with its log, its listed result and the
// spectral-function dialog.  Run under a virtual display by the screenshot
// test; prints what it saw.
#include <QApplication>
#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QRadioButton>
#include <QTimer>
#include <QPainter>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <filesystem>

#include "dmft_window.h"
#include "properties_bar.h"
#include "setup_bar.h"
#include "frame/main_frame.h"
#include "frame/plugin_abi.h"
#include "frame/sorvane_app.h"
#include "glemmar/containers.h"
#include "glemmar/explorer_tree.h"
#include "kestiva_frame.h"
#include "level_table.h"
#include "platform/dynamic_library.h"
#include "glemmar/property_help_sheet.h"
#include "platform/prompt.h"
#include "platform/ui/message_box_prompt.h"
#include "platform/ui/profile_settings.h"
#include "spectral_dialog.h"
#include "wbshared/script_wnd.h"

// Both entry points have C linkage, so the linker matches them by name alone. A parameter list
// that differs from the definition would still link and then fail at run time.
extern "C" int InitializeSorvaneWnd(glemmar::CContainer* host, std::string* names, QWidget** window);
extern "C" int RemoveSorvaneWnd();

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sorvane"));
    QApplication::setOrganizationName(QStringLiteral("Brask"));
    // The exit status tells how far the run got: 2 for a wrong argument count, 3 when the suite
    // did not start, 4 when the workbench did not initialise, and 8 when the final result or its
    // pictures are lacking.
    if (argc != 3) return 2;
    platform::set_installation_root(SORVANE_STAGE_DIR);
    // The other picture names are made from this path by replacing ".png", so "a.png" gives
    // "a_setup.png", "a_level.png" and so on. The path must contain ".png", or the pictures would
    // overwrite one another.
    const QString output = QString::fromLocal8Bit(argv[1]);
    const std::filesystem::path work = std::filesystem::current_path();
    {
        // The profile is written, and this object destroyed, before the application object is
        // constructed below. The temporary directory gets a trailing slash because current_path()
        // normally returns none.
        platform::ui::ProfileSettings settings;
        settings.WriteProfileString("Settings", "szTmpDir", work.string() + "/");
        settings.WriteProfileString("Default Configuration", "szConfiguration", "Empty");
        settings.WriteProfileInt("Default Configuration", "nSorvaneDll", 0);
    }
    // Every question is answered Yes: show the result when the run ends.
    platform::ScriptedPrompt prompt(std::vector<platform::PromptAnswer>(8, platform::PromptAnswer::yes));
    // Declared before the application object, so it is destroyed after it and questions asked
    // during shutdown still meet the script.
    platform::ScopedPrompt scoped(prompt);
    CSorvaneApp app;
    if (!app.InitInstance({})) return 3;
    CMainFrame* frame = app.MainFrame();
    frame->resize(1240, 960);
    frame->show();
    std::string names[SORVANE_WND_NAME_COUNT];
    QWidget* plugin = nullptr;
    // A reference to the frame's own container, not a copy. The directories are filled in before
    // InitializeSorvaneWnd receives its address.
    glemmar::CContainer& host = frame->GetHostInformation();
    host.install_dir = app.InstallDir;
    host.tmp_dir = app.TmpDir;
    if (InitializeSorvaneWnd(&host, names, &plugin) != 1) return 4;
    kestiva::CKestivaFrame* kestiva = kestiva::GetKestivaFrame();
    kestiva::CTDmftsFrm* window = kestiva->NewDmftWindow("");
    std::printf("window: %s\n", window->GetTitle().c_str());
    window->choice("model")->setCurrentIndex(kestiva::MODEL_HUB);
    window->setup_bar()->General()->shape->setCurrentIndex(0);
    window->choice("solver")->setCurrentIndex(kestiva::SOLVER_HUB1);
    // The symmetry belongs to the page of one solver, so the index here must be the same as the
    // one chosen in the solver list above.
    window->properties_bar()->SolverPage(kestiva::SOLVER_HUB1)->symmetry->setCurrentIndex(kestiva::SYMMETRY_SUN);
    for (auto [key, text] : {std::pair{"upar", "2.0"}, std::pair{"jpar", "0.0"}, std::pair{"temp", "0.01"},
                             std::pair{"nmsl", "100"}, std::pair{"nmsb", "200"}, std::pair{"obnd", "2.0"},
                             std::pair{"nmse", "400"}, std::pair{"wmin", "-4.0"}, std::pair{"wmax", "4.0"}}) {
        // Typed keys are added to what the field already holds, so it is emptied first: "2.0"
        // typed behind "1.0" would read "1.02.0". Key events are used rather than setText so that
        // the field handles the input as it would a user's.
        window->field(key)->clear();
        QTest::keyClicks(window->field(key), QString::fromUtf8(text));
        QTest::keyClick(window->field(key), Qt::Key_Return);
    }
    window->session().set_dirs(kestiva->GetTmpDir(), FAKE_ENGINE_PATH, kestiva->GetNuvrelDir());
    ::setenv("FAKE_ENGINE", "result", 1);
    // A second level (the same texts as the first), unfolded in the
    // explorer beside the first.
    window->level_table()->view()->add_action->trigger();
    glemmar::CExplorerTree* explorer = kestiva->GetExplorerTree();
    // Walks the direct children of the setup item, one per level, until no sibling is left.
    for (fenwic::HTREEITEM level = explorer->GetChildItem(window->setup_item()); level != nullptr;
         level = explorer->GetNextSiblingItem(level))
        explorer->Expand(level);
    // The parent widget is the MDI window around the DMFT window, so it is the one to maximise.
    // The events are then processed so that the new layout is in place before the frame is
    // grabbed.
    window->parentWidget()->showMaximized();
    QApplication::processEvents();
    const QString setup_file = QString(output).replace(QStringLiteral(".png"), QStringLiteral("_setup.png"));
    std::printf("setup saved: %s\n", frame->grab().save(setup_file, "PNG") ? "yes" : "no");
    // The second level's sheet, as selecting its explorer item opens it.
    const QString level_file = QString(output).replace(QStringLiteral(".png"), QStringLiteral("_level.png"));
    bool level_saved = false;
    // The timer must be armed before the call below, because that call stays in the sheet's own
    // event loop until the sheet is closed. The lambda runs inside that loop, takes the picture
    // and closes the sheet, without which the call would not return. If no sheet opens,
    // level_saved stays false.
    QTimer::singleShot(200, [&] {
        QWidget* sheet = QApplication::activeModalWidget();
        level_saved = sheet != nullptr && sheet->windowTitle() == "Level Properties" && sheet->grab().save(level_file, "PNG");
        if (sheet != nullptr) sheet->close();
    });
    kestiva->ProcessTreeMessages(3, explorer->GetNextSiblingItem(explorer->GetChildItem(window->setup_item())), nullptr);
    std::printf("level sheet saved: %s\n", level_saved ? "yes" : "no");
    // The run below is of one level, as SU(N) symmetry asks.
    window->level_table()->table().delete_item(1);
    // The "All Options" sheet beside the bar, with the values typed there.
    window->setup_bar()->OnAllOptions();
    QApplication::processEvents();
    const QString sheet_file = QString(output).replace(QStringLiteral(".png"), QStringLiteral("_sheet.png"));
    // This sheet is modeless, so it can be grabbed straight from here without a timer. The events
    // are processed after the page change so that the picture shows the new page.
    window->setup_bar()->Sheet()->SetActivePage(2);
    QApplication::processEvents();
    std::printf("sheet saved: %s\n", window->setup_bar()->Sheet()->grab().save(sheet_file, "PNG") ? "yes" : "no");
    window->setup_bar()->Sheet()->hide();
    // The customisation sheet, as "Customize..." opens it.
    const QString custom_file = QString(output).replace(QStringLiteral(".png"), QStringLiteral("_custom.png"));
    bool custom_saved = false;
    // The same arrangement as for the level sheet: the picture is taken from within the modal loop
    // that Customize starts.
    QTimer::singleShot(200, [&] {
        QWidget* sheet = QApplication::activeModalWidget();
        custom_saved = sheet != nullptr && sheet->grab().save(custom_file, "PNG");
        if (sheet != nullptr) sheet->close();
    });
    kestiva->GetCustom().Customize(window);
    std::printf("customisation saved: %s\n", custom_saved ? "yes" : "no");
    // The workbench's "Settings" dialog.
    const QString settings_file = QString(output).replace(QStringLiteral(".png"), QStringLiteral("_settings.png"));
    bool settings_saved = false;
    QTimer::singleShot(200, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        settings_saved = dialog != nullptr && dialog->grab().save(settings_file, "PNG");
        if (dialog != nullptr) dialog->close();
    });
    kestiva->OnCmdMsg(kestiva::ID_KESTIVA_SETTINGS, nullptr);
    std::printf("settings saved: %s\n", settings_saved ? "yes" : "no");
    // The real-axis run dialog as "Find Property" and "&Prepare..." open it.
    kestiva::CPropertiesBar* bar = window->properties_bar();
    bar->find_mode->click();
    // Row 1 is the second entry of the list, the real-axis property, and it must be current before
    // "&Prepare..." is clicked. The dialog fetched below is the one for the same axis.
    bar->find_list->setCurrentRow(1);
    bar->prepare->click();
    QApplication::processEvents();
    const QString run_file = QString(output).replace(QStringLiteral(".png"), QStringLiteral("_run.png"));
    kestiva::CComputeRunDlg* run = bar->RunDialog(kestiva::Axis::real);
    // grab() also renders a hidden widget, so isVisible() is what shows that the click really
    // opened the dialog.
    std::printf("run dialog saved: %s\n", run->isVisible() && run->grab().save(run_file, "PNG") ? "yes" : "no");
    run->hide();
    // A value the field does not take, marked as typed, and the solver list
    // with the QMC entry the engine lacks greyed.
    window->field("wmin")->setText(QStringLiteral("-5x"));
    if (auto* tabs = window->findChild<QTabWidget*>()) tabs->setCurrentIndex(0);
    QApplication::processEvents();
    const QString marks_file = QString(output).replace(QStringLiteral(".png"), QStringLiteral("_marks.png"));
    bool marks_saved = window->setup_bar()->grab().save(marks_file, "PNG");
    // The valid text is put back because the runs further down use this field.
    window->field("wmin")->setText(QStringLiteral("-4.0"));
    if (auto* tabs = window->findChild<QTabWidget*>()) tabs->setCurrentIndex(1);
    QApplication::processEvents();
    window->choice("solver")->showPopup();
    QApplication::processEvents();
    const QString solvers_file = QString(output).replace(QStringLiteral(".png"), QStringLiteral("_solvers.png"));
    // The popup is a top-level window of its own and would be missing from a picture of the bar,
    // so its window is grabbed. The save stands before "&&" so that it is done even when the first
    // picture failed.
    marks_saved = window->choice("solver")->view()->window()->grab().save(solvers_file, "PNG") && marks_saved;
    window->choice("solver")->hidePopup();
    std::printf("marks saved: %s\n", marks_saved ? "yes" : "no");
    // SCF Options' OK with "-5" imaginary-axis iterations: refused, named,
    // the sheet still open.
    {
        // Within this block a real message box replaces the scripted answers, as the box itself is
        // to be photographed. The script takes over again at the closing brace, in time for the
        // questions of the runs.
        platform::ui::MessageBoxPrompt boxes;
        platform::ScopedPrompt shown(boxes);
        QTest::mouseClick(bar->scf_options, Qt::LeftButton);
        bar->ScfSheet()->SetActivePage(0);
        QLineEdit* nitimw = bar->Convergency()->nitimw;
        const QString kept = nitimw->text();
        nitimw->clear();
        QTest::keyClicks(nitimw, QStringLiteral("-5"));
        const QString refusal_file = QString(output).replace(QStringLiteral(".png"), QStringLiteral("_refusal.png"));
        bool refusal_saved = false;
        // The click on OK below blocks in the message box, so the picture is taken from a timer
        // armed beforehand.
        QTimer::singleShot(300, [&] {
            QWidget* box = QApplication::activeModalWidget();
            if (box == nullptr) return;
            QImage sheet = bar->ScfSheet()->grab().toImage();
            const QImage message = box->grab().toImage();
            // The sheet is drawn above the message. A sheet of 500x400 and a message of 300x150
            // give an image of 500x550 with the message at y = 400. The white fill is needed
            // because a new QImage is uninitialised and the narrower picture leaves a strip bare.
            QImage both(std::max(sheet.width(), message.width()), sheet.height() + message.height(), QImage::Format_ARGB32);
            both.fill(Qt::white);
            QPainter painter(&both);
            painter.drawImage(0, 0, sheet);
            painter.drawImage(0, sheet.height(), message);
            painter.end();
            refusal_saved = both.save(refusal_file, "PNG");
            box->close();
        });
        QTest::mouseClick(bar->ScfSheet()->OkButton(), Qt::LeftButton);
        // The sheet must still be visible after the box has closed: that is the proof that OK was
        // refused.
        std::printf("refused at OK: %s\n", refusal_saved && bar->ScfSheet()->isVisible() ? "yes" : "no");
        nitimw->setText(kept);
        bar->ScfSheet()->hide();
    }
    // The run below stops at its iteration bound: its result is marked.
    ::setenv("FAKE_ENGINE", "unconverged", 1);
    // The "Find Property" step above left the bar in its other mode, so it is switched back before
    // the imaginary-axis run is started.
    bar->scf_mode->click();
    if (auto* tabs = window->findChild<QTabWidget*>()) tabs->setCurrentIndex(1);
    QApplication::processEvents();
    QTest::mouseClick(window->imw_button(), Qt::LeftButton);
    // Then a real-axis run that converges on that result: marked too.
    QTimer watch;
    int waited = 0;
    bool real_started = false;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        waited += 100;
        // The engine's behaviour is switched only once the first result is listed and the run is
        // no longer busy. real_started takes the value OnCompute returns, so a start that is
        // refused is tried again at the next tick.
        if (!real_started && window->results()->count() > 0 && !window->session().run().busy()) {
            ::setenv("FAKE_ENGINE", "result", 1);
            real_started = window->session().OnCompute(kestiva::Axis::real);
        }
        const bool ended = window->results()->count() > 1;
        // One tick adds 100 ms, so the wait ends after 200 ticks, about 20 seconds, at the latest.
        // After a timeout the pictures are still taken, but "ended" is false and the status
        // becomes 8.
        if (!ended && waited < 20000) return;
        // Stopped before processEvents() below, which could otherwise deliver another tick and
        // enter this handler again.
        watch.stop();
        for (int i = 0; i < window->results()->count(); ++i)
            std::printf("result: %s\n", window->results()->item(i)->text().toUtf8().constData());
        if (auto* tabs = window->findChild<QTabWidget*>()) tabs->setCurrentIndex(1);
        QApplication::processEvents();
        const bool saved = frame->grab().save(output, "PNG");
        kestiva::CVisualizeMatrElsCtrl* view = window->result_view(kestiva::Axis::imaginary);
        const QString dialog_file = QString(output).replace(QStringLiteral(".png"), QStringLiteral("_dialog.png"));
        const bool dialog_saved = view->isVisible() && view->grab().save(dialog_file, "PNG");
        std::printf("listed: %s\n", ended ? "yes" : "no");
        std::printf("log lines: %d\n", window->script()->blockCount());
        std::printf("saved: %s\n", saved ? "yes" : "no");
        std::printf("dialog saved: %s\n", dialog_saved ? "yes" : "no");
        std::fflush(stdout);
        QApplication::exit(ended && saved && dialog_saved ? 0 : 8);
    });
    watch.start(100);
    const int code = QApplication::exec();
    // The workbench is taken down while the frame and application still exist. The pointers to its
    // windows must not be used from here on.
    RemoveSorvaneWnd();
    frame->SetProjectModified(false);
    app.ExitInstance(code);
    return code;
}
