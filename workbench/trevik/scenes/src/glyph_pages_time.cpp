// The "Time" page and its time-function files.
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <filesystem>

#include "glyph_pages.h"
#include "save_file.h"
#include "lorvex/notations.h"
#include "lorvex/paths.h"
#include "platform/prompt.h"
#include "scene_window.h"
#include "trevik/scenes/time_file.h"

namespace trevik {

namespace fs = std::filesystem;

namespace {
void Tell(const std::string& text, platform::PromptSeverity severity = platform::PromptSeverity::error) {
    platform::ask(text, platform::PromptKind::ok, severity);
}
// The thirteen in the order Tx .. Ca of an object.
std::array<CTimeFun*, kTimeFileLines> ObjectFunctions(CPlot3DObject& o) {
    // Index i here matches working_[i] and fields_[i], which lets the page copy in plain loops.
    return {&o.ShiftX, &o.ShiftY, &o.ShiftZ, &o.ScaleX, &o.ScaleY, &o.ScaleZ, &o.RotateX,
            &o.RotateY, &o.RotateZ, &o.ColorFactorR, &o.ColorFactorG, &o.ColorFactorB, &o.ColorFactorA};
}
// Working functions Tx .. Ca in the lines' order of a file (Sx first).
TimeFileFunctions FileOrder(std::array<CTimeFun, kTimeFileLines>& w) {
    return {&w[3], &w[4], &w[5], &w[0], &w[1], &w[2], &w[6], &w[7], &w[8], &w[9], &w[10], &w[11], &w[12]};
}
std::string Lower(std::string text) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF, which bytes above 127 can be where char is signed.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}
}  // namespace

CGlyphTimePage::CGlyphTimePage(CPlot3DObject& object, CSceneWindow& scene, int kind, int page)
    : CGlyphPage(QStringLiteral("Time"), object, scene, kind, page) {
    setObjectName(QStringLiteral("TimePage"));
    auto* column = new QVBoxLayout(this);
    group_ = new QGroupBox(QStringLiteral("Time"), this);
    auto* files = new QHBoxLayout(group_);
    files_ = new QComboBox(group_);
    files_->setObjectName(QStringLiteral("TimeFiles"));
    files_->setEditable(true);
    // With NoInsert, pressing Enter on a typed name does not list it. Names enter the list when a
    // folder is opened or a file is saved.
    files_->setInsertPolicy(QComboBox::NoInsert);
    auto* browse = new QPushButton(QStringLiteral("&..."), group_);
    auto* add = new QPushButton(QStringLiteral("New..."), group_);
    add->setObjectName(QStringLiteral("New"));
    auto* remove = new QPushButton(QStringLiteral("Remove..."), group_);
    remove->setObjectName(QStringLiteral("Remove"));
    files->addWidget(files_, 1);
    files->addWidget(browse);
    files->addWidget(add);
    files->addWidget(remove);
    column->addWidget(group_);
    const char* groups[4] = {"t-Shift", "t-Scaling", "t-Rotation", "t-Color"};
    const char* names[kTimeFileLines] = {"Tx", "Ty", "Tz", "Sx", "Sy", "Sz", "Rx", "Ry", "Rz", "Cr", "Cg", "Cb", "Ca"};
    // Runs on across the groups: three groups of three and the colour group of four give indexes 0
    // to 12, the order of names and of working_.
    int field = 0;
    for (int g = 0; g < 4; ++g) {
        auto* box = new QGroupBox(QString::fromUtf8(groups[g]), this);
        auto* grid = new QGridLayout(box);
        for (int k = 0; k < (g == 3 ? 4 : 3); ++k, ++field) {
            grid->addWidget(new QLabel(QString::fromUtf8(names[field]), box), 0, 2 * k);
            auto* edit = new QLineEdit(box);
            edit->setObjectName(QString::fromUtf8(names[field]));
            grid->addWidget(edit, 0, 2 * k + 1);
            fields_[static_cast<std::size_t>(field)] = edit;
            Watch(edit);
        }
        column->addWidget(box);
    }
    // Emitted for the user's choice only, so the setCurrentIndex calls in this class do not read a
    // file again.
    connect(files_, &QComboBox::activated, this, [this] { OnTimeFileChange(); });
    connect(add, &QPushButton::clicked, this, [this] { OnNew(); });
    connect(remove, &QPushButton::clicked, this, [this] { OnRemove(); });
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString chosen = QFileDialog::getOpenFileName(this, QStringLiteral("Open"), QString::fromStdString(directory_),
                                                            QStringLiteral("Time Functions Files (*.tim)"));
        if (chosen.isEmpty()) return;
        std::string path = chosen.toStdString();
        std::string folder, name;
        lorvex::GetPathAndName(path, folder, name);
        // A name without a dot gets the extension, so "spin" becomes "spin.tim", while "spin.txt"
        // stays as it is.
        if (name.find('.') == std::string::npos) path += ".tim";
        // OpenTimeFile lists the folder and selects the title but does not mark the page as
        // changed. OnTimeFileChange does that after reading the selected entry, and does nothing
        // if none was selected.
        if (OpenTimeFile(path)) OnTimeFileChange();
    });
}

void CGlyphTimePage::ShowTimeFunctions() {
    for (int i = 0; i < kTimeFileLines; ++i)
        fields_[static_cast<std::size_t>(i)]->setText(QString::fromStdString(working_[static_cast<std::size_t>(i)].Text()));
}

// Returns false only when FolderAndTitle fails. True does not mean the file was read: a title
// missing from the folder leaves the list with no selection, and OnInitDialog tests for that.
// title_ and directory_ are overwritten in either case.
bool CGlyphTimePage::OpenTimeFile(const std::string& path) {
    // The folder is listed as it is: the process's current directory stays.
    std::string folder, title;
    const bool found_folder = FolderAndTitle(path, folder, title);
    title_ = title;
    directory_ = folder;
    if (!found_folder) return false;
    group_->setTitle(FolderCaption(folder));
    files_->clear();
    for (const std::string& t : FileTitles(folder, "tim")) files_->addItem(QString::fromStdString(t));
    int found = -1;
    // The loop stops at the first match, compared without regard to case.
    for (int k = 0; k < files_->count() && found < 0; ++k)
        if (Lower(files_->itemText(k).toStdString()).rfind(Lower(title), 0) == 0) found = k;
    if (found >= 0 && ReadTimeFile(path, FileOrder(working_)) == TimeFileRead::read) ShowTimeFunctions();
    // Selected after the reading, and -1 when nothing matched. The edit text is then cleared as
    // well, so that ApplyChanges finds no name to save under.
    files_->setCurrentIndex(found);
    if (found < 0) files_->setEditText(QString());
    return true;
}

// The working functions come from the object's file when it can be opened and is listed, and
// otherwise from the object. The edits stay in the page's own copies until ApplyChanges copies
// them back.
void CGlyphTimePage::OnInitDialog() {
    object_.SetPageModified(page_, 0);
    bool opened = false;
    if (!object_.TimeFileName.empty()) opened = OpenTimeFile(object_.TimeFileName);
    if (!opened) {
        const auto own = ObjectFunctions(object_);
        for (int i = 0; i < kTimeFileLines; ++i) own[static_cast<std::size_t>(i)]->CopyTo(&working_[static_cast<std::size_t>(i)]);
        ShowTimeFunctions();
        // With no usable folder the caption, list, directory_ and title_ are all emptied, and
        // SaveFolder then falls back to the user's data folder.
        group_->setTitle(QString());
        files_->clear();
        directory_.clear();
        title_.clear();
    } else if (files_->currentIndex() < 0) {
        // The object's own file is gone: its functions stand as they are.
        const auto own = ObjectFunctions(object_);
        for (int i = 0; i < kTimeFileLines; ++i) own[static_cast<std::size_t>(i)]->CopyTo(&working_[static_cast<std::size_t>(i)]);
        ShowTimeFunctions();
    }
    initialising_ = false;
    MarkModified(true);
}

// Picks where a file may be written. The opened folder is used unless it is empty or begins with
// AppDir(), in which case the user's data folder takes its place. The result ends with a slash in
// that case, as SaveTimeFile appends the title directly.
std::string CGlyphTimePage::SaveFolder() const {
    const std::string installed = window_.AppDir();
    // The test for an empty AppDir() matters, because every path starts with an empty string and
    // each folder would count as read-only.
    const bool read_only = directory_.empty() || (!installed.empty() && directory_.rfind(installed, 0) == 0);
    if (!read_only) return directory_;
    std::string folder = window_.UserDataDir() + "Scene Data/Time Functions/";
    std::error_code error;
    // The error_code form reports through its argument, so a folder that cannot be made throws no
    // exception here.
    fs::create_directories(folder, error);
    return folder;
}

// Writes working_, not the text in the fields, so ApplyChanges moves the typed expressions there
// first. On success the object's TimeFileName points to the new file. Each failure returns false
// before title_ or the object is touched.
bool CGlyphTimePage::SaveTimeFile(const std::string& title) {
    if (title.empty()) return false;
    const std::string reason = CheckPlainFileName(title);
    if (!reason.empty()) {
        Tell("The time function \"" + title + "\" cannot be a file name: " + reason);
        return false;
    }
    const std::string folder = SaveFolder();
    const std::string path = folder + title + ".tim";
    // Saving again to the file that is already open asks no question. A new title, or the same
    // title redirected to another folder, goes through MayReplaceFile.
    const bool same = folder == directory_ && title == title_;
    if (!same && !MayReplaceFile(path)) return false;
    const std::string failure = WriteTimeFile(path, FileOrder(working_));
    if (!failure.empty()) {
        Tell(failure);
        return false;
    }
    if (folder != directory_) {
        // The list shows the folder the file went to.
        const std::array<CTimeFun, kTimeFileLines> kept = working_;
        // OpenTimeFile refills the list and reads into working_, so the functions are kept aside
        // and put back afterwards. It also sets directory_ to the new folder.
        OpenTimeFile(path);
        working_ = kept;
        ShowTimeFunctions();
    }
    title_ = title;
    object_.TimeFileName = path;
    return true;
}

// Loads the selected entry into the working functions and the fields. An empty box or a name that
// is typed but not listed is ignored, and a failed read leaves the fields and title_ alone.
void CGlyphTimePage::OnTimeFileChange() {
    const QString text = files_->currentText();
    if (files_->currentIndex() < 0 || text.isEmpty()) return;
    if (ReadTimeFile(directory_ + text.toStdString() + ".tim", FileOrder(working_)) != TimeFileRead::read) return;
    ShowTimeFunctions();
    title_ = text.toStdString();
    MarkModified(true);
}

void CGlyphTimePage::OnNew() {
    std::string name = "Time Function";
    const auto taken = [this](const std::string& candidate) {
        for (int k = 0; k < files_->count(); ++k)
            if (Lower(files_->itemText(k).toStdString()).rfind(Lower(candidate), 0) == 0) return true;
        return false;
    };
    // GetRegionTitle makes the next name from n, starting at 1, until one is free.
    for (int n = 1; taken(name); ++n) lorvex::GetRegionTitle(name, n, "Time Function");
    if (SaveTimeFile(name)) {
        // SaveTimeFile may have listed the new file already when it switched folders, so the name
        // is added only if it is not there.
        if (files_->findText(QString::fromStdString(name)) < 0) files_->addItem(QString::fromStdString(name));
        files_->setCurrentIndex(files_->findText(QString::fromStdString(name)));
        MarkModified(true);
    }
}

void CGlyphTimePage::OnRemove() {
    const QString text = files_->currentText();
    if (files_->currentIndex() < 0 || text.isEmpty()) return;
    if (platform::ask("Remove selected time function?", platform::PromptKind::yes_no, platform::PromptSeverity::question) !=
        platform::PromptAnswer::yes)
        return;
    // The file goes first and the entry follows only on success, so the list does not lose a file
    // that could not be removed.
    if (!RemoveListedFile(window_.AppDir(), directory_, directory_ + text.toStdString() + ".tim", "time functions")) return;
    files_->removeItem(files_->currentIndex());
    files_->setCurrentIndex(-1);
    // The empty text keeps a later ApplyChanges from writing the removed file again under its old
    // name.
    files_->setEditText(QString());
}

// Works in stages: parse all fields, write the file if one is named, then copy to the object. A
// syntax error leaves working_ as it was, and a failed save leaves the object's functions as they
// were. An unchanged page succeeds at once.
bool CGlyphTimePage::ApplyChanges() {
    if (!IsModified()) return true;
    std::array<CTimeFun, kTimeFileLines> typed;
    bool good = true;
    for (int i = 0; i < kTimeFileLines; ++i) {
        typed[static_cast<std::size_t>(i)].SetExpression(fields_[static_cast<std::size_t>(i)]->text().toStdString());
        // An expression passes if it gives a value at 0. After the first failure the remaining
        // ones are set but no longer evaluated.
        good = good && typed[static_cast<std::size_t>(i)].Evaluate(0) != kNoValue;
    }
    if (!good) {
        Tell("Syntax Error");
        return false;
    }
    working_ = typed;
    const std::string name = files_->currentText().toStdString();
    // An empty name is allowed: the functions then go to the object without a file.
    if (!name.empty() && !SaveTimeFile(name)) return false;
    if (!name.empty() && files_->findText(QString::fromStdString(name)) < 0) {
        files_->addItem(QString::fromStdString(name));
        files_->setCurrentIndex(files_->findText(QString::fromStdString(name)));
    }
    const auto own = ObjectFunctions(object_);
    // Copied before UpdateObject, so that the object updates with the new functions.
    for (int i = 0; i < kTimeFileLines; ++i) working_[static_cast<std::size_t>(i)].CopyTo(own[static_cast<std::size_t>(i)]);
    object_.UpdateObject(nullptr, page_, 1);
    window_.SetModified();
    MarkModified(false);
    return true;
}

}  // namespace trevik
