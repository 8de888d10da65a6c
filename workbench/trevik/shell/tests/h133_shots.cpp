// Temporary picture driver (not committed).
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QTest>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "frame/command_ids.h"
#include "frame/main_frame.h"
#include "frame/sorvane_app.h"
#include "kestiva_readers/spectral_readers.h"
#include "kestiva_views/spectral_records.h"
#include "platform/dynamic_library.h"
#include "platform/prompt.h"
#include "platform/ui/command_router.h"
#include "platform/ui/profile_settings.h"
#include "wbshared/handover.h"
#include "wbshared/run_questions.h"
#include "platform/ui/message_box_prompt.h"
#include <QTimer>
#include <QStatusBar>

namespace {
// Makes a table of two columns: k = 0, 1, 2 as the argument and E = 0, -1, -2 as its function.
// AllocateImportData takes the last row index, so 2 gives the three rows 0 to 2, while columns
// count from 1.
std::unique_ptr<glemmar::CImportData> BandTable(const std::string& name) {
    auto owned = std::make_unique<glemmar::CImportData>();
    glemmar::CImportData& record = *owned;
    record.Name = name;
    record.AllocateImportData(2, 2);
    record.ColumnKinds->SetVal(1, glemmar::kImportArgument);
    record.ColumnKinds->SetVal(2, glemmar::kImportFunction);
    record.ColumnTitles->SetVal(1, "k");
    record.ColumnTitles->SetVal(2, "E");
    for (int r = 0; r <= 2; ++r) {
        record.Cells->SetVal(r, 1, std::to_string(r));
        record.Cells->SetVal(r, 2, std::to_string(-r));
    }
    return owned;
}
// Puts the shot below a 40-pixel strip with the window title written in it, since grab() paints
// the widget without the title bar of the window system. The shot itself is not changed.
QImage WithTitle(CMainFrame* frame, const QImage& shot, const QString& extra) {
    QImage out(shot.width(), shot.height() + 40, QImage::Format_ARGB32);
    out.fill(Qt::lightGray);
    QPainter p(&out);
    p.drawImage(0, 40, shot);
    p.setPen(Qt::black);
    QFont f = p.font();
    f.setPointSize(12);
    p.setFont(f);
    p.drawText(10, 26, "Title: " + frame->windowTitle() + "    " + extra);
    return out;
}
}  // namespace

// Takes the prefix of the picture files, the work folder and the Matsubara result to read; with
// fewer arguments it returns 2.
int main(int argc, char** argv) {
    if (argc < 4) return 2;
    platform::set_installation_root(SORVANE_STAGE_DIR);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sorvane"));
    QApplication::setOrganizationName(QStringLiteral("Brask"));
    const QString out = QString::fromLocal8Bit(argv[1]);
    const std::string work = argv[2], imw = argv[3];
    {
        // Written before InitInstance, which mounts the libraries listed here. The keys
        // szSorvaneDll1 to szSorvaneDll3 must match the count in nSorvaneDll.
        platform::ui::ProfileSettings settings;
        settings.WriteProfileString("Default Configuration", "szConfiguration", "Bands");
        settings.WriteProfileInt("Default Configuration", "nSorvaneDll", 3);
        settings.WriteProfileString("Default Configuration", "szSorvaneDll1", "Nalbora.dll");
        settings.WriteProfileString("Default Configuration", "szSorvaneDll2", "Kestiva.dll");
        settings.WriteProfileString("Default Configuration", "szSorvaneDll3", "Trevik.dll");
        settings.WriteProfileInt("CustomizeData", "CreateData", 0);
    }
    platform::StderrPrompt prompt(platform::PromptAnswer::no);
    platform::ScopedPrompt scoped(prompt);
    auto app = std::make_unique<CSorvaneApp>();
    app->SetPauseScale(0);
    app->InitInstance({});
    CMainFrame* frame = app->MainFrame();
    frame->resize(1200, 850);
    frame->show();
    QTest::qWait(200);
    const std::string file = work + "/cu1.qvt";
    wbshared::SendImportData(*BandTable("E(k) Data of Bands 01"));
    // Stored, closed and opened again, so that the next record meets a project that came from a
    // file.
    frame->StoreSorvaneProject(file);
    frame->RemoveSorvaneProject();
    app->OpenDocumentFile(file);
    frame->Router().UpdateActions();
    QTest::qWait(200);
    std::printf("opened: %s\n", frame->windowTitle().toUtf8().constData());
    // The table name is already in the project; the prompt answers no, which keeps that table and
    // puts the data in a second one.
    wbshared::SendImportData(*BandTable("E(k) Data of Bands 01"));
    frame->Router().UpdateActions();
    QTest::qWait(200);
    QAction* save = nullptr;
    // Found by command id, whatever the menu text says. Without a match save stays null and is
    // reported as disabled.
    for (QAction* a : frame->menuBar()->findChildren<QAction*>())
        if (platform::ui::CommandRouter::CommandId(a) == ID_FILE_SAVE_PROJECT) save = a;
    std::printf("after hand-over: %s, save %s\n", frame->windowTitle().toUtf8().constData(),
                save && save->isEnabled() ? "enabled" : "disabled");
    QMenu* menu = frame->menuBar()->actions().value(0)->menu();
    QImage shot = frame->grab().toImage();
    // popup() returns at once, unlike exec(), so the program can go on to take the picture. The
    // menu is a window of its own and missing from the frame's grab, so it is painted in below the
    // menu bar.
    if (menu) {
        menu->popup(frame->mapToGlobal(QPoint(0, frame->menuBar()->height())));
        QTest::qWait(300);
        QPainter p(&shot);
        p.drawImage(QPoint(0, frame->menuBar()->height()), menu->grab().toImage());
        menu->hide();
    }
    WithTitle(frame, shot, QString("Save %1").arg(save && save->isEnabled() ? "enabled" : "disabled")).save(out + "_handover.png");

    // The Bethe example's Matsubara result as Kestiva hands it over.
    int nlast = -1;
    double wfrom = 0, wto = 0;
    std::string why;
    // The first reader gives nlast and the frequency range; the arrays are allocated from it
    // before the second reader fills them.
    kestiva::readers::VIZ_IMWINFO(nlast, wfrom, wto, imw, &why);
    kestiva::readers::SpectralSums sums;
    sums.allocate(nlast);
    int error = 0;
    kestiva::readers::VIZ_IMWDATA(nlast, wfrom, wto, kestiva::readers::ALL, kestiva::readers::ALL, sums, error, imw, &why);
    std::printf("imw: nlast %d error %d %s; Im Sig[0] %g Im Del[0] %g Im Gff[0] %g\n", nlast, error, why.c_str(), sums.im_sig[0],
                sums.im_del[0], sums.im_gff[0]);
    kestiva::views::FunctionRanges ranges{};
    auto table = kestiva::views::build_spectral_table(sums, nlast, kestiva::views::ResultKind::imw, "ImW Data of Bethe 01", ranges);
    kestiva::views::SpectralTree tree;
    // Must equal the name given to the table above, by which the page's curves find their columns.
    tree.table_name = "ImW Data of Bethe 01";
    tree.pages = {{"ImW Page of Bethe 01", {"Im[Gff(iw)] 01", "Im[Del(iw)] 02", "Im[Sig(iw)] 03"}}};
    std::string message;
    auto page = kestiva::views::build_spectral_pages(tree, kestiva::views::ResultKind::imw, ranges, "0", std::to_string(wto),
                                                     message, sums.states);
    // The table goes first, so that the page finds its columns when it arrives.
    wbshared::SendImportData(*table);
    wbshared::SendImportPage(*page);
    QTest::qWait(300);
    for (QMdiSubWindow* w : frame->GetMdiArea()->subWindowList()) {
        std::printf("window: %s\n", w->windowTitle().toUtf8().constData());
        if (w->windowTitle().startsWith("ImW Page")) {
            w->showMaximized();
            QTest::qWait(500);
        }
    }
    WithTitle(frame, frame->grab().toImage(), "").save(out + "_bethe.png");
    if (QMenu* windows = frame->findChild<QMenu*>("WindowMenu")) {
        QImage shot2 = frame->grab().toImage();
        int x = 0;
        // Finds the left edge of the Window title in the menu bar, where the menu is opened and
        // painted.
        for (QAction* a : frame->menuBar()->actions())
            if (a->menu() == windows) x = frame->menuBar()->actionGeometry(a).left();
        windows->popup(frame->mapToGlobal(QPoint(x, frame->menuBar()->height())));
        QTest::qWait(300);
        QPainter p(&shot2);
        p.drawImage(QPoint(x, frame->menuBar()->height()), windows->grab().toImage());
        windows->hide();
        WithTitle(frame, shot2, "Window menu with a plot page active").save(out + "_window.png");
    }
    frame->statusBar()->clearMessage();
    frame->ShowRunStatus("Bands 01", "SCF iteration 4 of 40: charge density self-consistency 0.0012 (criterion 1e-4)");
    frame->ShowRunStatus("Dmft 01", "DMFT iteration 2 of 60: accuracy 0.5 (criterion 1e-10)");
    QTest::qWait(100);
    frame->grab().save(out + "_status.png");
    // Only one run's text is emptied, so the second picture shows the bar with the other run still
    // reporting.
    frame->ShowRunStatus("Bands 01", "");
    QTest::qWait(100);
    frame->grab().save(out + "_status_after.png");
    {
        platform::ui::MessageBoxPrompt boxes;
        platform::ScopedPrompt shown(boxes);
        int n = 0;
        for (int k = 0; k < 2; ++k) {
            // Set before the question, which blocks in its own event loop: after 400 ms the timer
            // takes the picture and closes the box, and the call returns. n numbers the files
            // _question1 and _question2.
            QTimer::singleShot(400, [&] {
                if (QWidget* box = QApplication::activeModalWidget()) {
                    box->grab().save(out + QString("_question%1.png").arg(++n));
                    box->close();
                }
            });
            if (k == 0) platform::ask(wbshared::CloseWindowQuestion("Dmft 01", true, true), platform::PromptKind::yes_no,
                                      platform::PromptSeverity::question);
            else wbshared::ConfirmTerminate("Bands 01", 90'000);
        }
    }
    // Cleared so that closing the project asks nothing; the app must go before the QApplication
    // that its widgets need.
    frame->SetProjectModified(false);
    frame->RemoveSorvaneProject();
    app.reset();
    return 0;
}
