// Pictures of the result views' hand-overs: the staged suite with the scene
// workbench mounted, the band workbench of this program beside it, the
// engine's copper results loaded into the dialogs as a user sets them, and
// the pages the scene workbench makes of them saved as PNG files.
//   nalbora_views_screenshots <bands picture> <copper results folder>
// The other pictures are saved beside the first.
// Run under a virtual display by its test; prints what it saved.
#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "frame/main_frame.h"
#include "frame/plugin_abi.h"
#include "frame/sorvane_app.h"
#include "platform/dynamic_library.h"
#include "platform/prompt.h"
#include "platform/ui/profile_settings.h"
#include "views/dos_dialog.h"
#include "views/frs_dialog.h"
#include "views/result_kinds.h"
#include "wbshared/result_tree_ctrl.h"

extern "C" int InitializeSorvaneWnd(glemmar::CContainer* host, std::string* names, QWidget** window);
extern "C" int RemoveSorvaneWnd();

namespace {

QMdiSubWindow* window_titled(CMainFrame* frame, const QString& title) {
    for (QMdiSubWindow* w : frame->findChild<QMdiArea*>()->subWindowList())
        if (w->windowTitle() == title) return w;
    return nullptr;
}

bool save(CMainFrame* frame, const QString& title, const QString& file) {
    QMdiSubWindow* w = window_titled(frame, title);
    if (w == nullptr) {
        std::printf("no window %s\n", title.toUtf8().constData());
        return false;
    }
    w->showMaximized();
    QTest::qWait(300);
    const bool ok = w->widget()->grab().save(file);
    std::printf("saved %s: %s\n", file.toUtf8().constData(), ok ? "yes" : "no");
    return ok;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sorvane"));
    QApplication::setOrganizationName(QStringLiteral("Brask"));
    if (argc != 3) return 2;
    platform::set_installation_root(SORVANE_STAGE_DIR);
    const QString bands_file = QString::fromLocal8Bit(argv[1]);
    const QString output = QFileInfo(bands_file).absolutePath();
    const std::string results = argv[2];
    const std::filesystem::path work = std::filesystem::current_path();
    {
        platform::ui::ProfileSettings settings;
        settings.WriteProfileString("Settings", "szTmpDir", work.string() + "/");
        settings.WriteProfileString("Default Configuration", "szConfiguration", "Scenes");
        settings.WriteProfileInt("Default Configuration", "nSorvaneDll", 1);
        settings.WriteProfileString("Default Configuration", "szSorvaneDll1", "Trevik.dll");
    }
    platform::StderrPrompt prompt;
    platform::ScopedPrompt scoped(prompt);
    CSorvaneApp app;
    if (!app.InitInstance({})) return 3;
    CMainFrame* frame = app.MainFrame();
    frame->resize(1240, 900);
    std::string names[SORVANE_WND_NAME_COUNT];
    QWidget* window = nullptr;
    glemmar::CContainer& host = frame->GetHostInformation();
    host.install_dir = app.InstallDir;
    host.tmp_dir = app.TmpDir;
    if (InitializeSorvaneWnd(&host, names, &window) != 1) return 4;
    const nalbora::ViewContext context = nalbora::FrameViewContext([] { return std::string("Cu"); });
    int failures = 0;

    // The band structure along G-X-W-L-G-K relative to the Fermi level, in
    // eV, with the 3d weights as bands.
    auto fat = nalbora::MakeResultDialog("Fat Bands", nalbora::views::kFatBands, context, frame);
    auto* bands = static_cast<nalbora::CVisualizeFatDlg*>(fat.get());
    bands->LoadResultFile(QString::fromStdString(results + "/cu.fat"));
    bands->window_box()->ev()->click();
    bands->window_box()->relative()->click();
    bands->window_box()->from()->setText("-10");
    bands->window_box()->to()->setText("6");
    nalbora::views::ResultViewTree& tree = bands->tree();
    tree.Drop(tree.Children(tree.Pages()[0])[0], tree.ShellItem(2, 0, 1));
    bands->tree_ctrl()->Refresh();
    bands->visualize_button()->click();
    bands->show();
    QTest::qWait(200);
    bands->grab().save(output + "/cu-bands-view.png");
    failures += save(frame, "E(k) Page of Cu", bands_file) ? 0 : 1;

    // The density of states with its 3d part.
    auto dos = nalbora::MakeResultDialog("Density of States", nalbora::views::kDensityOfStates, context, frame);
    auto* states = static_cast<nalbora::CVisualizeDosCtrl*>(dos.get());
    states->LoadResultFile(QString::fromStdString(results + "/cu.dos"));
    states->window_box()->ev()->click();
    states->window_box()->relative()->click();
    states->window_box()->from()->setText("-10");
    states->window_box()->to()->setText("6");
    nalbora::views::ResultViewTree& dtree = states->tree();
    dtree.Drop(dtree.Children(dtree.Pages()[0])[0], dtree.ShellItem(2, 0, 1));
    states->tree_ctrl()->Refresh();
    states->visualize_button()->click();
    states->show();
    QTest::qWait(200);
    states->grab().save(output + "/cu-dos-view.png");
    failures += save(frame, "DOS Page of Cu", output + "/cu-dos.png") ? 0 : 1;

    // The Fermi surface: its table, and its scene where this build has scenes.
    auto frs = nalbora::MakeResultDialog("Fermi Surface", nalbora::views::kFermiSurface, context, frame);
    auto* surface = static_cast<nalbora::CVisualizeFrsDlg*>(frs.get());
    surface->LoadResultFile(QString::fromStdString(results + "/cu.frs"));
    surface->by_colour()->click();
    surface->visualize_button()->click();
    // The scene's first view; what it holds depends on the 3D graphs the
    // scene workbench mounts.
    if (window_titled(frame, "Sfermi Page of Cu::View 01") != nullptr)
        save(frame, "Sfermi Page of Cu::View 01", output + "/cu-fermi-surface.png");
    else
        std::printf("no scene window\n");
    // The other dialogs with the copper results, as the user first sees them.
    struct Other {
        const char* property;
        int kind;
        const char* file;
        const char* picture;
    };
    for (const Other& o : {Other{"Charge Density", nalbora::views::kChargeDensity, "cu.scf", "cu-density-view.png"},
                           Other{"Atoms & Structure", nalbora::views::kAtoms, "cu.atm", "cu-atoms-view.png"},
                           Other{"Crystal Group", nalbora::views::kCrystalGroup, "cu.grp", "cu-group-view.png"},
                           Other{"Fermi Surface", nalbora::views::kFermiSurface, "cu.frs", "cu-fermi-view.png"},
                           Other{"Optics", nalbora::views::kOptics, "cu.opt", "cu-optics-view.png"}}) {
        auto view = nalbora::MakeResultDialog(o.property, o.kind, context, frame);
        view->LoadResultFile(QString::fromStdString(results + "/" + o.file));
        view->show();
        QTest::qWait(200);
        view->grab().save(output + "/" + o.picture);
        if (o.kind == nalbora::views::kOptics) {
            view->findChild<QPushButton*>(QStringLiteral("Visualize"))->click();
            save(frame, "Optics Page of Cu", output + "/cu-optics.png");
        }
    }
    frame->showMaximized();
    QTest::qWait(200);
    frame->grab().save(output + "/cu-workbench.png");
    RemoveSorvaneWnd();
    frame->SetProjectModified(false);
    return failures;
}
