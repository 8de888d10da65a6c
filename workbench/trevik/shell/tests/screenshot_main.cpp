// The staged suite with the scene workbench mounted from lib/sorvane/
// Trevik.so: 1000 rows of three columns are pasted into "Data Table 01" as
// a user pastes them from another program, a block is selected, and a
// picture of the main window is saved.  Run under a virtual display by the
// screenshot test; prints what it saw.
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTableView>
#include <QTest>

#include <cmath>
#include <cstdio>
#include <memory>

#include "frame/main_frame.h"
#include "frame/sorvane_app.h"
#include "platform/dynamic_library.h"
#include "platform/prompt.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    platform::set_installation_root(SORVANE_STAGE_DIR);
    QApplication application(argc, argv);
    platform::StderrPrompt prompt(platform::PromptAnswer::no);
    platform::ScopedPrompt scoped(prompt);
    auto app = std::make_unique<CSorvaneApp>();
    app->SetPauseScale(0);
    app->InitInstance({});
    CMainFrame* frame = app->MainFrame();
    frame->resize(1200, 900);
    for (int i = 1; i <= frame->GetPluginCount(); ++i) std::printf("mounted: %s\n", frame->GetPlugin(i).library_file.c_str());
    QMdiSubWindow* table = frame->GetMdiArea()->subWindowList().value(0);
    if (table == nullptr) {
        std::printf("no data table\n");
        return 1;
    }
    std::printf("window: %s\n", table->windowTitle().toUtf8().constData());
    auto* view = table->findChild<QTableView*>();
    QString text;
    for (int r = 0; r < 1000; ++r) {
        const double x = 0.01 * r;
        text += QString::number(x) + "\t" + QString::number(std::sin(x), 'g', 6) + "\t" +
                QString::number(std::cos(x), 'g', 6) + ", " + QString::number(x * x, 'g', 6) + "\n";
    }
    QApplication::clipboard()->setText(text);
    table->showMaximized();
    frame->activateWindow();
    if (!QTest::qWaitForWindowActive(frame, 5000)) std::printf("the main window did not become active\n");
    view->setFocus();
    view->setCurrentIndex(view->model()->index(0, 0));
    QTest::keySequence(view, QKeySequence::Paste);
    std::printf("rows: %d columns: %d\n", view->model()->rowCount(), view->model()->columnCount());
    // The user widens the columns at their header dividers.
    for (int c = 0; c < view->model()->columnCount(); ++c) view->horizontalHeader()->resizeSection(c, 110);
    view->scrollTo(view->model()->index(999, 0));
    view->selectionModel()->select(QItemSelection(view->model()->index(990, 1), view->model()->index(995, 2)),
                                   QItemSelectionModel::ClearAndSelect);
    QTest::qWait(300);
    const bool saved = frame->grab().save(QString::fromLocal8Bit(argv[1]));
    std::printf("saved: %s\n", saved ? "yes" : "no");
    frame->SetProjectModified(false);
    frame->RemoveSorvaneProject();
    app.reset();
    return saved ? 0 : 1;
}
