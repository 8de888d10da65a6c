// The staged suite with the band workbench mounted from lib/sorvane/
// Nalbora.so: it opens "Bands 01", types the fcc copper set-up into it, sets
// a coarse k-mesh and the convergence limits in the method settings, runs the
// engine through "&Compute..." and "Run Now", waits for the end of the
// converged run and saves a picture of the main window with the run's log.
// Run under a virtual display by the screenshot test; prints what it saw.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "frame/main_frame.h"
#include "frame/sorvane_app.h"
#include "frame/table_ctrl.h"
#include "frame/table_view.h"
#include "platform/dynamic_library.h"
#include "platform/prompt.h"
#include "platform/ui/command_router.h"
#include "platform/ui/context_help.h"
#include "platform/ui/profile_settings.h"

namespace {

template <typename T>
T* find_named(QWidget* root, const QString& name) {
    return root->findChild<T*>(name);
}

QPushButton* find_button(QWidget* root, const QString& text) {
    for (QPushButton* button : root->findChildren<QPushButton*>())
        if (button->text() == text) return button;
    return nullptr;
}

// The control of a control id anywhere in the application (the method
// pages and dialogs are windows of their own).
template <typename T>
T* find_control(int id) {
    for (QWidget* widget : QApplication::allWidgets())
        if (platform::ui::ControlId(widget) == id)
            if (auto* control = qobject_cast<T*>(widget)) return control;
    return nullptr;
}

// Types a value into an edit of the method settings as a user does.
bool type_setting(int id, const QString& text) {
    auto* edit = find_control<QLineEdit>(id);
    if (edit == nullptr || !edit->isEnabled()) return false;
    edit->setText(text);
    emit edit->editingFinished();
    return true;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sorvane"));
    QApplication::setOrganizationName(QStringLiteral("Brask"));
    if (argc != 3) return 2;
    // The program sits in the build tree's tests/; the suite it shows is the
    // staged one.
    platform::set_installation_root(SORVANE_STAGE_DIR);
    const QString output = QString::fromLocal8Bit(argv[1]);
    // argv[2], the examples folder, is not needed: the set-up is typed.
    const std::filesystem::path work = std::filesystem::current_path();
    {
        platform::ui::ProfileSettings settings;
        settings.WriteProfileString("Settings", "szTmpDir", work.string() + "/");
        settings.WriteProfileString("Default Configuration", "szConfiguration", "Bands");
        settings.WriteProfileInt("Default Configuration", "nSorvaneDll", 1);
        settings.WriteProfileString("Default Configuration", "szSorvaneDll1", "Nalbora.dll");
    }
    platform::StderrPrompt prompt;
    platform::ScopedPrompt scoped(prompt);
    CSorvaneApp app;
    if (!app.InitInstance({})) return 3;
    CMainFrame* frame = app.MainFrame();
    // The first picture shows the band window as it opens in the main
    // window of its default size; the run's picture is taken larger.
    frame->show();
    QApplication::processEvents();
    if (frame->GetPluginCount() != 1 || frame->GetPlugin(1).window == nullptr) {
        std::puts("the band workbench was not mounted");
        return 4;
    }
    std::printf("mounted: %s\n", frame->GetPlugin(1).library_file.c_str());
    std::fflush(stdout);
    auto* target = dynamic_cast<platform::ui::CommandTarget*>(frame->GetPlugin(1).window.data());
    if (target == nullptr || !target->OnCmdMsg(35201, nullptr)) return 5;
    QWidget* window = find_named<QWidget>(frame, QStringLiteral("CTBandsFrm"));
    if (window == nullptr) return 6;
    std::printf("window: %s\n", window->windowTitle().toUtf8().constData());
    // fcc copper typed into the atoms bar and the atoms table.
    const auto type = [&](const QString& name, const QString& text) {
        auto* edit = find_named<QLineEdit>(window, name);
        if (edit == nullptr) return false;
        edit->setText(text);
        emit edit->textEdited(text);
        return true;
    };
    const char* translations[3][3] = {{"0.0", "1/2", "1/2"}, {"1/2", "0.0", "1/2"}, {"1/2", "1/2", "0.0"}};
    bool typed = type(QStringLiteral("LatticeParameter"), QStringLiteral("6.822"));
    for (int v = 0; v < 3; ++v)
        for (int c = 0; c < 3; ++c)
            typed = typed && type(QStringLiteral("Translation%1%2").arg(v + 1).arg(c + 1), translations[v][c]);
    // The atom as a user enters it: a click opens a cell's editor, Return
    // ends the edit.
    auto* atoms = find_named<CTableView>(window, QStringLiteral("AtomsTable"));
    if (!typed || atoms == nullptr || atoms->Grid() == nullptr) return 9;
    const QString atom[] = {"Cu", "29", "0, 0, 0", "1"};
    for (int c = 0; c < 4; ++c) {
        const platform::CRect cell = atoms->Grid()->Table()->GetCellRect(c + 1, 0);
        QTest::mouseClick(atoms->Grid(), Qt::LeftButton, {}, QPoint(cell.left + 3, cell.top + 3));
        CEditWnd* editor = atoms->Grid()->Editor();
        if (editor == nullptr) return 10;
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_Backspace);
        QTest::keyClicks(editor, atom[c]);
        QTest::keyClick(editor, Qt::Key_Return);
    }

    {
        QApplication::processEvents();
        QWidget* sub = window->parentWidget();
        const QRect area = sub != nullptr && sub->parentWidget() != nullptr ? sub->parentWidget()->rect() : QRect();
        std::printf("band window inside the main window: %s\n",
                    sub != nullptr && area.contains(sub->geometry()) ? "yes" : "no");
        auto* atoms_view = find_named<CTableView>(window, QStringLiteral("AtomsTable"));
        const bool fills = atoms_view != nullptr && atoms_view->viewport()->height() >= 8 * 18;
        std::printf("atoms table shows its rows: %s\n", fills ? "yes" : "no");
        const QString first = QString(output).replace(QStringLiteral(".png"), QStringLiteral("_default.png"));
        std::printf("default picture: %s\n", frame->grab().save(first, "PNG") ? "yes" : "no");
        std::fflush(stdout);
    }
    frame->resize(1240, 1000);

    // The atomic-sphere method converges on a coarse 8x8x8 k-mesh within 20
    // iterations to 1e-6 Ry: "find automatically" off, the mesh typed in
    // the method settings dialog, the limits on the Convergency page.
    auto* automatic_mesh = find_control<QCheckBox>(5299);
    if (automatic_mesh == nullptr) return 11;
    if (automatic_mesh->isChecked()) automatic_mesh->click();
    if (!type_setting(5296, QStringLiteral("8,8,8")) || !type_setting(6087, QStringLiteral("20")) ||
        !type_setting(6085, QStringLiteral("1.0e-6")))
        return 12;

    // The job-start dialog is modal: answer it "Run Now" once it is up.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            if (auto* run = dialog->findChild<QAbstractButton*>(QStringLiteral("RunNow"))) run->click();
        }
    });
    answer.start(50);
    QPushButton* compute = find_button(window, QStringLiteral("&Compute..."));
    if (compute == nullptr) return 7;
    QTimer::singleShot(0, compute, &QPushButton::click);

    auto* log = find_named<QPlainTextEdit>(window, QStringLiteral("CScriptWnd"));
    QTimer watch;
    int waited = 0;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        waited += 100;
        const bool ended = log->toPlainText().contains(QStringLiteral("ZIVAZO stopped.")) && compute->isEnabled();
        if (!ended && waited < 60000) return;
        watch.stop();
        // The band window fills the main window with its "Properties" tab
        // (the run's controls) and most of its height goes to the log.
        window->parentWidget()->showMaximized();
        if (auto* tabs = find_named<QTabWidget>(window, QStringLiteral("CTBandsBar"))) tabs->setCurrentIndex(3);
        if (auto* split = window->findChild<QSplitter*>()) split->setSizes({1, 3 * split->height()});
        QApplication::processEvents();
        const bool saved = frame->grab().save(output, "PNG");
        std::printf("log lines: %d\n", log->blockCount());
        std::printf("converged: %s\n",
                    log->toPlainText().contains(QStringLiteral("Total energy convergence reached")) ? "yes" : "no");
        std::printf("log ends: %s\n", log->toPlainText().section('\n', -1).toUtf8().constData());
        std::printf("saved: %s\n", saved ? "yes" : "no");
        std::fflush(stdout);
        QApplication::exit(ended && saved ? 0 : 8);
    });
    watch.start(100);
    const int code = QApplication::exec();
    frame->SetProjectModified(false);
    app.ExitInstance(code);
    return code;
}
