// The application object: construction, start-up, shut-down, the
// "Settings" values and the end-of-run message.

#include "frame/sorvane_app.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QStandardPaths>
#include <QThread>
#include <QVBoxLayout>

#include <filesystem>

#include "fenwic/numeric.h"
#include "frame/command_ids.h"
#include "frame/main_frame.h"
#include "frame/window_message.h"
#include "lorvex/paths.h"
#include "platform/dynamic_library.h"
#include "platform/ui/label_mnemonics.h"
#include "platform/ui/profile_settings.h"

namespace {

// Set by the constructor. The destructor clears it only while it still points to the object being
// destroyed.
CSorvaneApp* g_current = nullptr;

constexpr const char* SETTINGS = "Settings";

// The start-up logo: a caption-less window 397 by 352 pixels, centred on
// the primary screen, with a 384 by 336 picture.
class CLogoDlg : public QDialog {
public:
    CLogoDlg() : QDialog(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint) {
        setObjectName(QStringLiteral("LogoDialog"));
        setFixedSize(397, 352);
        auto* layout = new QVBoxLayout(this);
        // The margins and the picture add up to the fixed size: 6 + 384 + 7 = 397 across and 8 +
        // 336 + 8 = 352 down. A change to one needs a change to the others.
        layout->setContentsMargins(6, 8, 7, 8);
        auto* picture = new QLabel(this);
        picture->setPixmap(Picture());
        layout->addWidget(picture);
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect s = screen->geometry();
            // Adding left and top keeps this right for a screen that does not start at the origin.
            // On a 1920 by 1080 screen at the origin the window goes to 762, 364.
            move(s.left() + s.width() / 2 - 397 / 2, s.top() + s.height() / 2 - 352 / 2);
        }
    }

private:
    static QPixmap Picture() {
        QPixmap pixmap(384, 336);
        QPainter painter(&pixmap);
        QLinearGradient gradient(0, 0, 0, 336);
        gradient.setColorAt(0, QColor(16, 40, 96));
        gradient.setColorAt(1, QColor(80, 140, 200));
        painter.fillRect(pixmap.rect(), gradient);
        painter.setPen(QColor(255, 255, 255, 60));
        // The centres start half a step in, which gives 8 columns (24 to 360) and 7 rows (24 to
        // 312).
        for (int x = 24; x < 384; x += 48)
            for (int y = 24; y < 336; y += 48) painter.drawEllipse(QPoint(x, y), 10, 10);
        painter.setPen(Qt::white);
        QFont font = painter.font();
        font.setPixelSize(44);
        font.setBold(true);
        painter.setFont(font);
        // Moving the whole rectangle up by 30 keeps the text centred across but puts it above the
        // middle; the subtitle is moved down by 60 in the same way.
        painter.drawText(pixmap.rect().adjusted(0, -30, 0, -30), Qt::AlignCenter, QStringLiteral("Sorvane"));
        font.setPixelSize(14);
        font.setBold(false);
        painter.setFont(font);
        painter.drawText(pixmap.rect().adjusted(0, 60, 0, 60), Qt::AlignCenter,
                         QStringLiteral("Electronic structure of crystals"));
        return pixmap;
    }
};

std::string CurrentDirectory() {
    std::string directory;
    lorvex::GetCurDir(directory);
    return directory;
}

}  // namespace

CSorvaneApp* CSorvaneApp::Current() noexcept { return g_current; }

CSorvaneApp::CSorvaneApp() : settings_(std::make_unique<platform::ui::ProfileSettings>()) {
    g_current = this;
    // This size is used only when there is no primary screen to ask.
    int w = 1024;
    int h = 768;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        w = screen->geometry().width();
        h = screen->geometry().height();
    }
    // The default window covers 70 percent of the screen, 15 percent in from the left and the top.
    // A 1920 by 1080 screen gives left 288, top 162, right 1632 and bottom 918.
    DefaultWindowRect.left = fenwic::NINT(0.15 * w);
    DefaultWindowRect.top = fenwic::NINT(0.15 * h);
    DefaultWindowRect.right = DefaultWindowRect.left + fenwic::NINT(0.7 * w);
    DefaultWindowRect.bottom = DefaultWindowRect.top + fenwic::NINT(0.7 * h);
    LastWindowRect = DefaultWindowRect;
    // Holds 4 files, shown in up to about 30 characters. The section and the entry format are the
    // stored names, so changing them would orphan lists already saved.
    RecentFileList = std::make_unique<CRecentFileList>("Recent File List", "File%d", 4, 30);

    OnCommand(ID_FILE_NEW_PROJECT, [this] { OnFileNewProject(); });
    OnCommand(ID_FILE_OPEN_PROJECT, [this] { OnFileOpenProject(); });
    OnCommand(ID_FILE_SAVE_PROJECT, [this] { OnFileSaveProject(); });
    OnUpdateCommand(ID_FILE_SAVE_PROJECT, [this](platform::ui::CommandUI& ui) { OnUpdateFileSaveProject(ui); });
    OnCommand(ID_FILE_SAVE_PROJECT_AS, [this] { OnFileSaveProjectAs(); });
    OnCommand(ID_FILE_CLOSE_PROJECT, [this] { OnFileCloseProject(); });
    OnCommand(ID_FILE_EXIT, [this] { OnFileExit(); });
    OnCommand(ID_FILE_TUTORIALS, [this] { OnFileTutorials(); });
    OnCommand(ID_FILE_PRINT_SETUP, [this] { OnFilePrintSetup(); });
    OnCommand(ID_APP_ABOUT, [this] { OnAppAbout(); });
    OnCommandRange(ID_FILE_MRU_FIRST, ID_FILE_MRU_LAST, [this](int id) { OnFileOpenRecent(id); });
    OnUpdateCommandRange(ID_FILE_MRU_FIRST, ID_FILE_MRU_LAST, [this](platform::ui::CommandUI& ui) {
        // An id is enabled only if the list reaches its offset. With two recent files, offsets 0
        // and 1 pass and offset 2 does not.
        ui.Enable(RecentFileList != nullptr && RecentFileList->GetCount() > ui.id() - ID_FILE_MRU_FIRST);
    });
    // Ctrl+N and Ctrl+O: the framework's New and Open do nothing here.
    OnCommand(ID_FILE_NEW, [] {});
    OnCommand(ID_FILE_OPEN, [] {});
}

// The frame was given a reference to this object, so it is deleted here, while the settings and
// the recent files still exist.
CSorvaneApp::~CSorvaneApp() {
    delete main_frame_;
    main_frame_ = nullptr;
    if (g_current == this) g_current = nullptr;
}

// Each value missing from the settings falls back to a default. The rectangle's defaults come from
// the constructor, which must have filled DefaultWindowRect by then.
void CSorvaneApp::LoadFromRegistry() {
    RecentFileList->ReadList(*settings_);
    LastWindowStatus = settings_->GetProfileInt(SETTINGS, "iMainWndLastStatus", 1);
    LastWindowRect.left = settings_->GetProfileInt(SETTINGS, "iMainWndLastLeft", DefaultWindowRect.left);
    LastWindowRect.top = settings_->GetProfileInt(SETTINGS, "iMainWndLastTop", DefaultWindowRect.top);
    LastWindowRect.right = settings_->GetProfileInt(SETTINGS, "iMainWndLastRight", DefaultWindowRect.right);
    LastWindowRect.bottom = settings_->GetProfileInt(SETTINGS, "iMainWndLastBottom", DefaultWindowRect.bottom);
    const std::string current = CurrentDirectory();
    // The installation directory holds the suite's data (atomic data,
    // tutorials); by default it is the staged or installed share/sorvane/.
    std::string install = (platform::installation_root() / "share" / "sorvane").string();
    lorvex::CheckPathSyntax(install);
    InstallDir = settings_->GetProfileString(SETTINGS, "szInstallDir", install);
    RecentWspDir = settings_->GetProfileString(SETTINGS, "szRecentWspDir", current);
    // The default is worked out before the lookup, so the scratch folder may be created even when
    // the settings name another one.
    TmpDir = settings_->GetProfileString(SETTINGS, "szTmpDir", DefaultScratchDir());
}

std::string CSorvaneApp::DefaultScratchDir() {
    // The user's own cache folder ($XDG_CACHE_HOME/sorvane), not wherever
    // the program was started; the current folder only when that cannot
    // be made.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    std::string directory = cache.isEmpty() ? std::string() : (cache + QStringLiteral("/sorvane")).toStdString();
    std::error_code error;
    // create_directories returns false for a folder that already exists, so is_directory is needed
    // to tell that case from a failure. The error code overloads report file system errors without
    // throwing.
    if (directory.empty() || (!std::filesystem::create_directories(directory, error) &&
                              !std::filesystem::is_directory(directory, error)))
        return CurrentDirectory();
    lorvex::CheckPathSyntax(directory);
    return directory;
}

void CSorvaneApp::SaveIntoRegistry() {
    RecentFileList->WriteList(*settings_);
    settings_->WriteProfileInt(SETTINGS, "iMainWndLastStatus", LastWindowStatus);
    // Status 3 is the maximized window, as in InitInstance. The default rectangle is then stored
    // in place of the last one.
    const platform::CRect& r = LastWindowStatus == 3 ? DefaultWindowRect : LastWindowRect;
    settings_->WriteProfileInt(SETTINGS, "iMainWndLastLeft", r.left);
    settings_->WriteProfileInt(SETTINGS, "iMainWndLastTop", r.top);
    settings_->WriteProfileInt(SETTINGS, "iMainWndLastRight", r.right);
    settings_->WriteProfileInt(SETTINGS, "iMainWndLastBottom", r.bottom);
    const auto write_dir = [this](const char* entry, std::string& directory) {
        // The word "empty" marks a directory that has not been set. The directory comes in by
        // reference, so the member itself is corrected along with the stored value.
        if (directory == "empty") directory = CurrentDirectory();
        settings_->WriteProfileString(SETTINGS, entry, directory);
    };
    write_dir("szInstallDir", InstallDir);
    write_dir("szRecentWspDir", RecentWspDir);
    write_dir("szTmpDir", TmpDir);
}

// Waits for the given time multiplied by pause_scale_: 400 at a scale of 2 becomes 800. At a scale
// of 0 the loop body still runs once, so waiting events are handled.
void CSorvaneApp::Pause(int milliseconds) {
    const qint64 wait = static_cast<qint64>(milliseconds * pause_scale_);
    QElapsedTimer timer;
    timer.start();
    // The logo and the status bar keep painting; user input waits.
    do {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
        // The short sleep keeps the loop from spinning when there are no events to handle.
        if (timer.elapsed() < wait) QThread::msleep(10);
    } while (timer.elapsed() < wait);
}

void CSorvaneApp::ShowStatus(const QString& text) {
    // Text that arrives before the frame exists is dropped.
    if (main_frame_ != nullptr) main_frame_->ContinueWaitTimer(text);
}

// The settings are loaded first because the stored status decides how the frame is shown. The
// frame and its windows are then built behind the logo, and a project is opened last.
bool CSorvaneApp::InitInstance(const QStringList& arguments) {
    LoadFromRegistry();
    platform::ui::InstallLabelMnemonics();

    main_frame_ = new CMainFrame(*this);
    main_frame_->SetWaitScale(pause_scale_);

    // Any value other than 2 or 3, including an unexpected one from the settings, shows a normal
    // window.
    switch (LastWindowStatus) {
    case 2: main_frame_->showMinimized(); break;
    case 3: main_frame_->showMaximized(); break;
    default: main_frame_->showNormal(); break;
    }
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (LastWindowStatus != 2 && LastWindowStatus != 3) {
        const QRect g = main_frame_->geometry();
        // Right and bottom are computed from the size because QRect::right() is one less than left
        // plus width. A window at 100 that is 800 wide ends at 900, not 899.
        LastWindowRect = platform::CRect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
    }
    Starting = false;

    ShowStatus(QStringLiteral("Loading, please wait..."));
    std::unique_ptr<CLogoDlg> logo;
    if (pause_scale_ > 0) {
        logo = std::make_unique<CLogoDlg>();
        logo->show();
    }
    Pause(400);
    ShowStatus(QStringLiteral("Creating font tree..."));
    main_frame_->CreateFontContainer();
    main_frame_->CreateConfigurationDlg();
    main_frame_->CreateVariablesDlg();
    main_frame_->CreateZorbelsDlg();
    ShowStatus(QStringLiteral("Everything is nearly ready..."));
    Pause(2000);
    ShowStatus(QString::fromUtf8(SORVANE_IDLE_PROMPT));
    Pause(1000);
    // The logo goes before a project is opened, so that it cannot lie over a dialog raised by the
    // opening.
    logo.reset();

    // The desktop opens a project through the desktop entry that the
    // installation registers for *.qvt, as this command line's file; DDE
    // has no counterpart here.
    QString file;
    // The first argument without a leading dash is the file and the rest are ignored: "-x a.qvt
    // b.qvt" opens a.qvt. The caller must leave the program's own name out of the list, or it
    // would be taken as the file.
    for (const QString& argument : arguments) {
        if (argument.startsWith(QLatin1Char('-'))) continue;
        file = argument;
        break;
    }
    if (file.isEmpty())
        OnFileNewProject();
    else
        OnFileOpenFile(file.toStdString());
    RestoreToolBars();
    return true;
}

int CSorvaneApp::ExitInstance(int exit_code) {
    SaveIntoRegistry();
    return exit_code;
}

void CSorvaneApp::RegisterMessageWindow(QObject* window) {
    // insert reports false for a window that is already in the set, so a repeated registration
    // does not connect a second time.
    if (window == nullptr || !message_windows_.insert(window).second) return;
    // By the time destroyed is emitted the window is partly gone, so the pointer serves only as a
    // key for the erase.
    connect(window, &QObject::destroyed, this, [this](QObject* gone) { message_windows_.erase(gone); });
}

void CSorvaneApp::UnregisterMessageWindow(QObject* window) { message_windows_.erase(window); }

// Returns true for UM_THREAD_FINISHED even if no window matches, since the message is then used
// up; any other message is left to the caller.
bool CSorvaneApp::PreTranslateMessage(int message, std::uintptr_t wparam, std::intptr_t lparam) {
    if (message != UM_THREAD_FINISHED) return false;
    // The address is only compared with live registered windows; a run
    // whose window has gone is dropped.
    QObject* window = nullptr;
    for (QObject* candidate : message_windows_)
        if (reinterpret_cast<std::uintptr_t>(candidate) == wparam) window = candidate;
    if (window != nullptr) {
        // sendEvent delivers at once and does not take ownership, so the event can live on the
        // stack.
        WindowMessageEvent event(message, wparam, lparam);
        QCoreApplication::sendEvent(window, &event);
    }
    return true;
}

void CSorvaneApp::PostThreadMessage(int message, std::uintptr_t wparam, std::intptr_t lparam) {
    // The queued call runs in the thread this object belongs to, so a worker thread may post and
    // the window set is still read on the object's own thread. The three values are copied into
    // the lambda.
    QMetaObject::invokeMethod(
        this, [this, message, wparam, lparam] { PreTranslateMessage(message, wparam, lparam); },
        Qt::QueuedConnection);
}
