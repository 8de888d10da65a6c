// Pictures of the staged suite as a user's hands drive it: the band, scene
// and correlated-electron workbenches mounted from lib/sorvane/ on a fresh
// profile, the copper set-up and its results of the staged engine loaded
// with "Go Native...", and then, scene by scene, what a user does and sees:
//   values  the DOS, Fermi-surface and fat-band options with values that do
//           not fit, refused where typed and at Compute; a recompute killed
//           mid-run; the stored DOS compared byte for byte after each
//   cells   a data table of the scene workbench with numbers typed into it,
//           at the new column's width and narrowed
//   fermi   the fat-band page with its energy range typed into its axis
//   replace a DOS sent twice, the replace question answered No
//   quit    Exit with two band windows running the engine
//   dmft    the DMFT window's SCF Options, typed and cancelled, and the ImW
//           page of four graphs
// Usage: suite_pictures OUTPUT_FOLDER CU_RESULTS [SCENE,...]; run it under
// xvfb-run.  It prints what it saw, one line each; the pictures are the
// PNG files it names.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDialog>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <QWindow>
#include <QTimer>

#include <signal.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "frame/main_frame.h"
#include "frame/sorvane_app.h"
#include "glemmar/explorer_tree.h"
#include "platform/dynamic_library.h"
#include "platform/prompt.h"
#include "platform/ui/command_router.h"
#include "platform/ui/context_help.h"
#include "platform/ui/message_box_prompt.h"
#include "platform/ui/profile_settings.h"

namespace {

namespace fs = std::filesystem;

fs::path g_out;

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void pump(int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

bool wait_for(const std::function<bool()>& done, int ms) {
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

void save(const QImage& image, const std::string& name) {
    const fs::path file = g_out / (name + ".png");
    say("picture " + file.string() + ": " + (image.save(QString::fromStdString(file.string()), "PNG") ? "saved" : "NOT saved"));
}

void save(QWidget* widget, const std::string& name) { save(widget->grab().toImage(), name); }

// A window and a message box over it, one above the other.
QImage stacked(QWidget* under, QWidget* box) {
    const QImage a = under->grab().toImage(), b = box->grab().toImage();
    QImage both(std::max(a.width(), b.width()), a.height() + b.height(), QImage::Format_ARGB32);
    both.fill(Qt::white);
    QPainter painter(&both);
    painter.drawImage(0, 0, a);
    painter.drawImage(0, a.height(), b);
    return both;
}

std::string bytes_of(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

QPushButton* button(const QWidget* parent, const QString& text) {
    QPushButton* hidden = nullptr;
    for (QPushButton* b : parent->findChildren<QPushButton*>())
        if (b->text() == text) {
            if (b->isVisible()) return b;
            hidden = b;
        }
    return hidden;
}

// Clicks the button of that text; false (told) when there is none.
bool click(const QWidget* parent, const QString& text) {
    QPushButton* b = button(parent, text);
    if (b == nullptr) {
        say("no button " + text.toStdString() + " in " + parent->objectName().toStdString());
        return false;
    }
    b->click();
    return true;
}

template <class W>
W* control(const QWidget* root, int id) {
    for (W* w : root->findChildren<W*>())
        if (platform::ui::ControlId(w) == id) return w;
    return nullptr;
}

void type_into(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

// The modal windows that come up while the hands work: message boxes are
// answered as expected (a picture taken of those asked for), the job-start
// dialog runs the job, a file dialog opens the file asked for; anything
// else is told and closed.
struct Expected {
    QString contains;
    QString press;        // button text
    std::string picture;  // empty: none
    QWidget* under = nullptr;
};

class Hands : public QObject {
public:
    Hands() {
        connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
        timer_.start(60);
    }
    void expect(const QString& contains, const QString& press, const std::string& picture = {}, QWidget* under = nullptr) {
        expected_.push_back({contains, press, picture, under});
    }
    std::string open_file;  // the file a file dialog chooses
    std::function<bool(QWidget*)> sheet;  // a modal sheet or dialog: true when handled
    QStringList told;
    bool all_met() const { return expected_.empty(); }
    void forget() {
        for (const Expected& e : expected_) say("expected, not asked: " + e.contains.toStdString());
        expected_.clear();
    }

private:
    void tick() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || busy_) return;
        busy_ = true;
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            const QString text = box->text();
            told << text;
            say("asked: " + text.simplified().toStdString());
            bool met = false;
            if (!expected_.empty() && text.contains(expected_.front().contains)) {
                const Expected e = expected_.front();
                expected_.pop_front();
                if (!e.picture.empty()) save(e.under != nullptr ? stacked(e.under, box) : box->grab().toImage(), e.picture);
                for (QAbstractButton* b : box->buttons())
                    if (b->text().remove('&') == e.press) {
                        b->click();
                        met = true;
                        break;
                    }
            }
            if (!met) {
                say("  (not expected: closed)");
                box->reject();
            }
        } else if (auto* files = qobject_cast<QFileDialog*>(modal)) {
            files->selectFile(QString::fromStdString(open_file));
            QMetaObject::invokeMethod(files, "accept");
        } else if (modal->objectName() == QStringLiteral("CComputeDlg")) {
            if (QAbstractButton* run = modal->findChild<QAbstractButton*>(QStringLiteral("RunNow")))
                QTimer::singleShot(0, run, &QAbstractButton::click);
        } else if (!(sheet && sheet(modal))) {
            say("a window came up: " + modal->windowTitle().toStdString() + " (closed)");
            modal->close();
        }
        busy_ = false;
    }
    QTimer timer_;
    std::deque<Expected> expected_;
    bool busy_ = false;
};

Hands* g_hands = nullptr;

// ---- the suite ------------------------------------------------------------

struct Suite {
    CSorvaneApp* app = nullptr;
    CMainFrame* frame = nullptr;
    int nalbora = 0, trevik = 0, kestiva = 0;  // plug-in positions
    fs::path work, results;

    QWidget* plugin_window(int i) const { return frame->GetPlugin(i).window.data(); }
    bool command(int plugin, int id) const {
        auto* target = dynamic_cast<platform::ui::CommandTarget*>(plugin_window(plugin));
        return target != nullptr && target->OnCmdMsg(id, nullptr);
    }
    QMdiArea* area() const { return frame->findChild<QMdiArea*>(); }
    QMdiSubWindow* sub_window(const QString& title) const {
        for (QMdiSubWindow* w : area()->subWindowList())
            if (w->windowTitle() == title) return w;
        return nullptr;
    }
    std::vector<QWidget*> band_windows() const {
        std::vector<QWidget*> found;
        for (QWidget* w : frame->findChildren<QWidget*>(QStringLiteral("CTBandsFrm"))) found.push_back(w);
        return found;
    }
    // The explorer item below `under` whose text starts with `text`.
    fenwic::HTREEITEM find_item(fenwic::HTREEITEM under, const QString& text) const {
        glemmar::CExplorerTree* tree = frame->GetExplorerBar();
        for (fenwic::HTREEITEM i = tree->GetChildItem(under); i != nullptr; i = tree->GetNextSiblingItem(i)) {
            if (tree->GetItemText(i).startsWith(text)) return i;
            if (fenwic::HTREEITEM deeper = find_item(i, text)) return deeper;
        }
        return nullptr;
    }
};

// A band window with the copper set-up and its stored results, as "Go
// Native..." loads them from a folder of the user's.
QWidget* copper_window(Suite& s) {
    if (!s.command(s.nalbora, 35201)) return nullptr;
    std::vector<QWidget*> windows = s.band_windows();
    QWidget* window = windows.back();
    const fs::path folder = s.work / ("cu-" + std::to_string(windows.size()));
    fs::create_directories(folder);
    for (const char* ext : {"ini", "str", "scs", "dos", "fat", "frs"})
        fs::copy_file(s.results / (std::string("cu.") + ext), folder / (std::string("cu.") + ext),
                      fs::copy_options::overwrite_existing);
    g_hands->open_file = (folder / "cu.ini").string();
    QPushButton* native = button(window, QStringLiteral("&Go Native..."));
    if (native == nullptr) return nullptr;
    native->click();
    pump(200);
    return window;
}

// The band window's properties bar with "Find Property" and an entry of
// its list (the bar's first list; the second holds what was computed).
QListWidget* bar_list(QWidget* window, int which) {
    QWidget* bar = window->findChild<QWidget*>(QStringLiteral("CPropertiesBar"));
    const auto lists = bar != nullptr ? bar->findChildren<QListWidget*>() : QList<QListWidget*>{};
    return lists.size() > which ? lists[which] : nullptr;
}

void choose(QWidget* window, const QString& mode, int which, const QString& entry) {
    if (auto* tabs = window->findChild<QTabWidget*>(QStringLiteral("CTBandsBar"))) tabs->setCurrentIndex(3);
    for (QRadioButton* r : window->findChildren<QRadioButton*>())
        if (r->text() == mode) r->click();
    if (QListWidget* list = bar_list(window, which))
        for (int row = 0; row < list->count(); ++row)
            if (list->item(row)->text().startsWith(entry)) list->setCurrentRow(row);
}

void find_property(QWidget* window, const QString& entry) { choose(window, QStringLiteral("Find Property"), 0, entry); }

QWidget* top_level(const QString& object_name) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == object_name && w->isVisible()) return w;
    return nullptr;
}

// The engine started by this program last (its youngest child).
pid_t engine_pid() {
    pid_t found = 0;
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(e.path() / "stat");
        std::string pid, comm, state;
        pid_t parent = 0;
        stat >> pid >> comm >> state >> parent;
        if (parent == ::getpid() && comm.find("zivazo") != std::string::npos) found = std::max(found, static_cast<pid_t>(std::stoi(pid)));
    }
    return found;
}

void scene_values(Suite& s) {
    QWidget* window = copper_window(s);
    if (window == nullptr) return say("values: no band window");
    const fs::path dos = s.work / "Bands01.dos";
    const std::string stored = bytes_of(dos);
    say("values: stored DOS " + std::to_string(stored.size()) + " bytes");
    window->parentWidget()->showMaximized();
    find_property(window, QStringLiteral("Density of States"));
    click(window, QStringLiteral("&Prepare..."));
    pump(200);
    QWidget* dialog = top_level(QStringLiteral("CComputeEnergyDlg"));
    if (dialog == nullptr) return say("values: no DOS options");
    QStringList before;
    for (int id : {5459, 5461, 5464}) before << control<QLineEdit>(dialog, id)->text();
    type_into(control<QLineEdit>(dialog, 5459), QStringLiteral("abc"));
    type_into(control<QLineEdit>(dialog, 5461), QStringLiteral("1e999"));
    type_into(control<QLineEdit>(dialog, 5464), QStringLiteral("16,16,x"));
    pump(100);
    save(dialog, "values_dos_marked");
    // Close refuses the first field that does not fit, naming it.
    g_hands->expect(QStringLiteral("Emin: \"abc\" is not a number"), QStringLiteral("OK"), "values_dos_close_refused", dialog);
    click(dialog, QStringLiteral("Close"));
    pump(300);
    say(std::string("values: DOS options still open: ") + (dialog->isVisible() ? "yes" : "no"));
    // Compute with the dialog left open: refused before any question.
    g_hands->expect(QStringLiteral("Emin: \"abc\""), QStringLiteral("OK"), "values_dos_compute_refused", s.frame);
    click(window, QStringLiteral("&Compute..."));
    pump(400);
    say(std::string("values: DOS after the refused compute: ") + (bytes_of(dos) == stored ? "byte for byte" : "CHANGED"));
    // Valid values, a recompute, and the engine killed mid-run.
    for (int k = 0; k < 3; ++k) type_into(control<QLineEdit>(dialog, std::array{5459, 5461, 5464}[k]), before[k]);
    click(dialog, QStringLiteral("Close"));
    g_hands->expect(QStringLiteral("Calculated DOS already exists. Recompute?"), QStringLiteral("Yes"));
    g_hands->expect(QStringLiteral("on signal 9"), QStringLiteral("OK"), "values_dos_killed", s.frame);
    click(window, QStringLiteral("&Compute..."));
    pid_t pid = 0;
    wait_for([&] { return (pid = engine_pid()) != 0; }, 5000);
    pump(300);
    say("values: kept while the engine runs: " + std::string(fs::exists(s.work / "Bands01.dos.kept") ? "yes" : "no"));
    if (pid != 0) ::kill(pid, SIGKILL);
    wait_for([&] { return g_hands->all_met(); }, 10000);
    say(std::string("values: DOS after the killed run: ") + (bytes_of(dos) == stored ? "byte for byte" : "CHANGED"));
    g_hands->forget();

    // The Fermi surface's and the fat bands' options.
    find_property(window, QStringLiteral("Fermi Surface"));
    click(window, QStringLiteral("&Prepare..."));
    pump(200);
    if (QWidget* frs = top_level(QStringLiteral("CComputeFrsDlg"))) {
        type_into(control<QLineEdit>(frs, 5662), QStringLiteral("24,24,x"));
        type_into(control<QLineEdit>(frs, 5663), QStringLiteral("abc"));
        g_hands->expect(QStringLiteral("Ax: \"abc\""), QStringLiteral("OK"), "values_frs_close_refused", frs);
        click(frs, QStringLiteral("Close"));
        pump(300);
        say(std::string("values: Fermi-surface options still open: ") + (frs->isVisible() ? "yes" : "no"));
        for (int id : {5662, 5663}) type_into(control<QLineEdit>(frs, id), QString());
        click(frs, QStringLiteral("Close"));
    }
    find_property(window, QStringLiteral("Fat Bands"));
    click(window, QStringLiteral("&Prepare..."));
    pump(200);
    if (QWidget* fat = top_level(QStringLiteral("CComputeFatDlg"))) {
        auto* points = fat->findChild<QTableWidget*>();
        const QString kept = points->item(1, 1)->text();
        points->item(1, 1)->setText(QStringLiteral("abc"));
        points->setCurrentCell(2, 0);
        pump(100);
        g_hands->expect(QStringLiteral("(row 2): \"abc\""), QStringLiteral("OK"), "values_fat_close_refused", fat);
        click(fat, QStringLiteral("Close"));
        pump(300);
        say(std::string("values: fat-band options still open: ") + (fat->isVisible() ? "yes" : "no"));
        points->item(1, 1)->setText(kept);
        click(fat, QStringLiteral("Close"));
    }
    g_hands->forget();
}

// A drag with the mouse from one item of a tree to another, as the
// display delivers it (the drag runs its own loop).
void drag_item(QTreeWidget* tree, QTreeWidgetItem* from_item, QTreeWidgetItem* to_item) {
    QWindow* window = tree->window()->windowHandle();
    const auto at = [&](QTreeWidgetItem* item) {
        return window->mapFromGlobal(tree->viewport()->mapToGlobal(tree->visualItemRect(item).center()));
    };
    const QPoint from = at(from_item), to = at(to_item);
    QTimer::singleShot(100, window, [window, from, to] {
        for (int step = 1; step <= 4; ++step) QTest::mouseMove(window, from + (to - from) * step / 4, 20);
        QTest::mouseRelease(window, Qt::LeftButton, {}, to, 20);
    });
    QTest::mousePress(window, Qt::LeftButton, {}, from);
    QTest::mouseMove(window, from + QPoint(0, -1), 20);
    QTest::mouseMove(window, from + QPoint(0, -QApplication::startDragDistance() - 4), 20);
    QTest::qWait(400);
}

QTreeWidgetItem* tree_item(QTreeWidget* tree, const QString& text) {
    const auto found = tree->findItems(text, Qt::MatchStartsWith | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.front();
}

bool pick(QListWidget* list, const QString& text) {
    const auto found = list->findItems(text, Qt::MatchExactly);
    if (found.size() != 1) return false;
    list->setCurrentItem(found.front());
    return true;
}

void scene_dmft(Suite& s) {
    if (!s.command(s.kestiva, 39501)) return say("dmft: no DMFT window");
    QWidget* window = s.frame->findChild<QWidget*>(QStringLiteral("CTDmftsFrm"));
    window->parentWidget()->showMaximized();
    // The guide's example from the read-only catalogue "Examples".
    g_hands->sheet = [](QWidget* dialog) {
        const auto lists = dialog->findChildren<QListWidget*>();
        QPushButton* load = button(dialog, QStringLiteral("&Load Data..."));
        if (lists.size() != 2 || load == nullptr) return false;
        pick(lists[0], QStringLiteral("Examples"));
        pick(lists[1], QStringLiteral("half-filled Bethe Hubbard"));
        // Its question comes up inside the click: the click waits for the
        // hands to be free.
        QTimer::singleShot(0, load, [load, held = QPointer<QWidget>(dialog)] {
            load->click();
            if (held != nullptr && held->isVisible()) held->close();
        });
        return true;
    };
    g_hands->expect(QStringLiteral(""), QStringLiteral("Yes"));
    click(window, QStringLiteral("&Database..."));
    pump(300);
    g_hands->sheet = {};
    // SCF Options: 60, then 30, left each time; Cancel; opened again.
    if (auto* tabs = window->findChild<QTabWidget*>()) tabs->setCurrentIndex(1);
    QPushButton* options = button(window, QStringLiteral("SCF Options"));
    if (options == nullptr) return say("dmft: no SCF Options button");
    options->click();
    pump(200);
    QWidget* sheet = top_level(QStringLiteral("SCF Options"));
    if (sheet == nullptr) return say("dmft: no SCF Options");
    auto* nitimw = sheet->findChild<QLineEdit*>(QStringLiteral("nitimw"));
    const QString before = nitimw->text();
    for (const char* text : {"60", "30"}) {
        type_into(nitimw, QString::fromLatin1(text));
        emit nitimw->editingFinished();
    }
    save(sheet, "dmft_scf_typed");
    click(sheet, QStringLiteral("Cancel"));
    options->click();
    pump(200);
    save(sheet, "dmft_scf_reopened");
    say("dmft: imaginary-axis iterations " + before.toStdString() + ", typed 60 and 30, cancelled, reopened: " +
        nitimw->text().toStdString() + ", Apply " + (button(sheet, QStringLiteral("&Apply"))->isEnabled() ? "on" : "off"));
    type_into(nitimw, QStringLiteral("-5"));
    g_hands->expect(QStringLiteral("\"-5\""), QStringLiteral("OK"), "dmft_scf_refused", sheet);
    click(sheet, QStringLiteral("OK"));
    pump(300);
    click(sheet, QStringLiteral("Cancel"));
    options->click();
    pump(200);
    save(sheet, "dmft_scf_reopened_after_refusal");
    say("dmft: after a refused -5 and Cancel: " + nitimw->text().toStdString());
    click(sheet, QStringLiteral("Cancel"));

    // The Matsubara run, then the ImW page of four graphs.
    g_hands->expect(QStringLiteral("visualiz"), QStringLiteral("Yes"));
    click(window, QStringLiteral("&Compute"));
    QWidget* dialog = nullptr;
    wait_for([&] { return (dialog = top_level(QStringLiteral("CVisualizeImwDlg"))) != nullptr; }, 60000);
    if (dialog == nullptr) return say("dmft: no ImW result");
    g_hands->forget();
    auto* tree = dialog->findChild<QTreeWidget*>(QStringLiteral("SpectralOptionsTree"));
    tree->expandAll();
    const auto graphs = [&] {
        QTreeWidgetItem* page = tree_item(tree, QStringLiteral("ImW Page of"));
        return page != nullptr ? page->childCount() : 0;
    };
    for (const char* function : {"Im[Sig(iw)]", "Re[Sig(iw)]"}) {
        const int before = graphs();
        for (int attempt = 0; attempt < 3 && graphs() == before; ++attempt) {
            tree->expandAll();
            pump(200);
            QTreeWidgetItem* property = nullptr;
            for (QTreeWidgetItem* item : tree->findItems(QString::fromLatin1(function), Qt::MatchExactly | Qt::MatchRecursive))
                if (item->parent() != nullptr && item->parent()->text(0) == QStringLiteral("Property")) property = item;
            if (QTreeWidgetItem* page = tree_item(tree, QStringLiteral("ImW Page of")); property != nullptr && page != nullptr)
                drag_item(tree, property, page);
        }
    }
    say("dmft: graphs on the page: " + std::to_string(graphs()));
    // A spin that is no whole number: marked, refused by Visualize.
    auto edits = dialog->findChildren<QLineEdit*>();
    QLineEdit* spin = edits.size() >= 4 ? edits[3] : nullptr;
    if (spin != nullptr) {
        const QString kept = spin->text();
        type_into(spin, QStringLiteral("1.2e-7"));
        g_hands->expect(QStringLiteral("Spin: \"1.2e-7\""), QStringLiteral("OK"), "dmft_spin_refused", dialog);
        click(dialog, QStringLiteral("&Visualize Using Currently Selected Options"));
        pump(300);
        type_into(spin, kept);
    }
    click(dialog, QStringLiteral("&Visualize Using Currently Selected Options"));
    pump(500);
    if (QMdiSubWindow* imw = s.sub_window(QStringLiteral("ImW Page of Dmft01"))) {
        imw->showMaximized();
        pump(300);
        save(imw, "dmft_imw_page");
    } else {
        say("dmft: no ImW page");
    }
    g_hands->forget();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    g_out = argv[1];
    fs::create_directories(g_out);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sorvane"));
    QApplication::setOrganizationName(QStringLiteral("Brask"));
    platform::set_installation_root(SORVANE_STAGE_DIR);
    Suite s;
    s.results = argv[2];
    const QStringList scenes = argc > 3 ? QString::fromLocal8Bit(argv[3]).split(',') : QStringList{};
    const auto wanted = [&](const char* name) { return scenes.isEmpty() || scenes.contains(QString::fromLatin1(name)); };
    s.work = fs::absolute(g_out / "work");
    fs::remove_all(s.work);
    fs::create_directories(s.work);
    {
        platform::ui::ProfileSettings settings;
        settings.WriteProfileString("Settings", "szTmpDir", s.work.string() + "/");
        settings.WriteProfileString("Default Configuration", "szConfiguration", "Suite");
        settings.WriteProfileInt("Default Configuration", "nSorvaneDll", 3);
        settings.WriteProfileString("Default Configuration", "szSorvaneDll1", "Nalbora.dll");
        settings.WriteProfileString("Default Configuration", "szSorvaneDll2", "Trevik.dll");
        settings.WriteProfileString("Default Configuration", "szSorvaneDll3", "Kestiva.dll");
    }
    platform::ui::MessageBoxPrompt boxes;
    platform::ScopedPrompt shown(boxes);
    Hands hands;
    g_hands = &hands;
    CSorvaneApp app;
    if (!app.InitInstance({})) return 3;
    s.app = &app;
    s.frame = app.MainFrame();
    s.frame->resize(1280, 1000);
    s.frame->show();
    pump(300);
    for (int i = 1; i <= s.frame->GetPluginCount(); ++i) {
        const std::string& name = s.frame->GetPlugin(i).library_file;
        if (name == "Nalbora.dll") s.nalbora = i;
        if (name == "Trevik.dll") s.trevik = i;
        if (name == "Kestiva.dll") s.kestiva = i;
    }
    say("mounted: " + std::to_string(s.frame->GetPluginCount()) + " workbenches");
    if (s.nalbora == 0 || s.trevik == 0 || s.kestiva == 0) return 4;
    if (wanted("values")) scene_values(s);
    if (wanted("dmft")) scene_dmft(s);
    s.frame->SetProjectModified(false);
    app.ExitInstance(0);
    return 0;
}
