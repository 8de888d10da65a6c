// The sorvane program: creates the application object of SorvaneFrm and
// runs the event loop.
//
// "--screenshot FILE" is for the build's own checks: messages go to
// standard error instead of message boxes, and once the main window is up
// a picture of it is saved to FILE, its state is printed and the program
// ends without closing the project.

#include <QApplication>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>
#include <memory>

#include "frame/main_frame.h"
#include "frame/sorvane_app.h"
#include "glemmar/explorer_tree.h"
#include "platform/prompt.h"
#include "platform/ui/message_box_prompt.h"

namespace {

void PrintState(CMainFrame& frame) {
    QTreeWidget* tree = frame.GetExplorerBar()->GetTreeCtrl();
    std::printf("explorer:");
    for (int k = 0; k < tree->topLevelItemCount(); ++k)
        std::printf(" [%s]", tree->topLevelItem(k)->text(0).toUtf8().constData());
    std::printf("\n");
    int functions = 0;
    if (glemmar::CFunContainer* container = frame.GetFunContainer()) container->GetZorbelsInfo(&functions);
    std::printf("functions: %d\n", functions);
    std::printf("plug-ins:");
    for (int i = 1; i <= frame.GetPluginCount(); ++i) std::printf(" %s", frame.GetPlugin(i).library_file.c_str());
    std::printf("\ntitle: %s\n", frame.windowTitle().toUtf8().constData());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sorvane"));
    QApplication::setOrganizationName(QStringLiteral("Brask"));
    QApplication::setApplicationVersion(QStringLiteral("0.1"));

    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    QString screenshot;
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--screenshot")); at >= 0 && at + 1 < arguments.size()) {
        screenshot = arguments[at + 1];
        arguments.remove(at, 2);
    }

    std::unique_ptr<platform::Prompt> prompt;
    if (screenshot.isEmpty())
        prompt = std::make_unique<platform::ui::MessageBoxPrompt>();
    else
        prompt = std::make_unique<platform::StderrPrompt>();
    platform::ScopedPrompt scoped(*prompt);

    CSorvaneApp app;
    if (!app.InitInstance(arguments)) return app.ExitInstance(1);
    if (!screenshot.isEmpty()) {
        QTimer::singleShot(1000, &application, [&app, screenshot] {
            CMainFrame* frame = app.MainFrame();
            const bool saved = frame->grab().save(screenshot, "PNG");
            PrintState(*frame);
            QApplication::exit(saved ? 0 : 2);
        });
    }
    const int code = QApplication::exec();
    return app.ExitInstance(code);
}
