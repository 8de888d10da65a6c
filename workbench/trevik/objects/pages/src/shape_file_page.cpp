/*
 * Keeps a folder's file list, the chosen shape's tree and the file on disk in step. Selecting,
 * browsing to or creating a shape sets name_ and fills the tree through the subclass; later
 * changes to the tree raise tree_edited_ but leave the disk alone. On apply, WriteEdited decides
 * whether the tree has to be written and where, and FollowWrittenFile then turns the page to the
 * file that resulted. tree_is_source_ says whether the tree stands for a shape at all, so a
 * cleared tree cannot overwrite a file. initialising_ mutes the list's selection handler while
 * code changes the list.
 */
#include "shape_file_page.h"

#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

#include "lorvex/conversions.h"
#include "lorvex/notations.h"
#include "platform/prompt.h"
#include "trevik/objects/shape_files.h"
#include "trevik/scenes/scene_services.h"

namespace trevik {

namespace fs = std::filesystem;

// The page keeps a reference to `kind`, not a copy, so the ShapeFileKind has to outlive the page.
// bottom_ is reachable from subclasses, which can place further boxes beside the factor.
CShapeFilePage::CShapeFilePage(const ShapeFileKind& kind, const QString& factor_group, CPlot3DObject& object,
                               CSceneWindow& scene, int page)
    : CGlyphPage(QStringLiteral("Style"), object, scene, 2, page), kind_(kind) {
    auto* column = new QVBoxLayout(this);
    group_ = new QGroupBox(QString::fromUtf8(kind.group), this);
    auto* inner = new QVBoxLayout(group_);
    auto* top = new QHBoxLayout;
    list_ = new QListWidget(group_);
    top->addWidget(list_, 1);
    auto* buttons = new QVBoxLayout;
    browse_ = new QPushButton(QStringLiteral("&..."), group_);
    new_ = new QPushButton(QStringLiteral("New..."), group_);
    remove_ = new QPushButton(QStringLiteral("Remove..."), group_);
    for (QPushButton* b : {browse_, new_, remove_}) buttons->addWidget(b);
    buttons->addStretch(1);
    top->addLayout(buttons);
    inner->addLayout(top);
    tree_ = new QTreeWidget(group_);
    tree_->setHeaderHidden(true);
    tree_->setContextMenuPolicy(Qt::CustomContextMenu);
    tree_->setExpandsOnDoubleClick(false);
    tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    inner->addWidget(tree_, 1);
    column->addWidget(group_, 1);
    bottom_ = new QHBoxLayout;
    auto* factor_box = new QGroupBox(factor_group, this);
    auto* frow = new QHBoxLayout(factor_box);
    factor_ = new QLineEdit(factor_box);
    factor_->setObjectName(QStringLiteral("Factor"));
    frow->addWidget(factor_);
    bottom_->addWidget(factor_box);
    column->addLayout(bottom_);
    Watch(factor_);

    connect(list_, &QListWidget::itemSelectionChanged, this, [this] {
        // A list can have a current item that is not selected, as after clearSelection in
        // OnRemove, so both are tested before a load.
        if (initialising_ || list_->currentItem() == nullptr || !list_->currentItem()->isSelected()) return;
        LoadSelected();
    });
    connect(browse_, &QPushButton::clicked, this, [this] { OnBrowse(); });
    connect(new_, &QPushButton::clicked, this, [this] { OnNew(); });
    connect(remove_, &QPushButton::clicked, this, [this] { OnRemove(); });
    connect(tree_, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QTreeWidgetItem* item = tree_->itemAt(at);
        if (item != nullptr) tree_->setCurrentItem(item);
        // A click on empty space gives a null item, so AllowedOn has to accept null. The commands
        // themselves act on the tree's current item, which is why the clicked one is made current
        // first.
        const Actions allowed = AllowedOn(item);
        QMenu menu(this);
        menu.addAction(QStringLiteral("&Add"), this, [this] { AddItem(); })->setEnabled(allowed.add);
        menu.addAction(QStringLiteral("&Rename"), this, [this] { RenameItem(); })->setEnabled(allowed.rename);
        menu.addAction(QStringLiteral("&Delete"), this, [this] { DeleteItem(); })->setEnabled(allowed.remove);
        menu.exec(tree_->viewport()->mapToGlobal(at));
    });
    connect(tree_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
        if (label_before_.isNull()) return;
        const QString before = label_before_;
        // Cleared before the item is touched, because setFlags and setText emit itemChanged again;
        // the nested calls then return at the null check. A label left blank gets its earlier text
        // back.
        label_before_ = QString();
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        if (item->text(0).trimmed().isEmpty()) item->setText(0, before);
        MarkEdited();
    });
}

QString CShapeFilePage::Numbered(const char* word, int number) {
    std::string title;
    lorvex::GetRegionTitle(title, number, word);
    return QString::fromStdString(title);
}

QString CShapeFilePage::ValueText(double value) {
    if (value == kNoValue) return QStringLiteral("auto");
    std::string text;
    lorvex::DblVal_to_CString(text, value);
    return QString::fromStdString(text);
}

// Inverse of ValueText: "auto", a blank label and a null item yield kNoValue and true. A typed
// number that happens to equal kNoValue is refused, since it would otherwise read as "auto".
bool CShapeFilePage::LabelValue(const QTreeWidgetItem* item, double& value) {
    const std::string text = item != nullptr ? item->text(0).trimmed().toStdString() : std::string();
    if (text.empty() || text == "auto") {
        value = kNoValue;
        return true;
    }
    return lorvex::CString_to_DblVal(text, value) != 0 && value != kNoValue;
}

void CShapeFilePage::Tell(const std::string& text) {
    platform::ask(text, platform::PromptKind::ok, platform::PromptSeverity::error);
}

void CShapeFilePage::MarkEdited() {
    tree_edited_ = true;
    MarkModified(true);
}

// Restores the previous initialising_ instead of clearing it, because callers may already have
// raised it. On false the folder, name and list are unchanged.
bool CShapeFilePage::ChooseFolder(const std::string& path) {
    std::string folder, title;
    if (!FolderAndTitle(path, folder, title)) return false;
    folder_ = folder;
    name_ = title;
    group_->setTitle(FolderCaption(folder_));
    const bool was = initialising_;
    initialising_ = true;
    list_->clear();
    for (const std::string& t : FileTitles(folder_, kind_.extension)) list_->addItem(QString::fromStdString(t));
    const auto found = list_->findItems(QString::fromStdString(name_), Qt::MatchStartsWith);
    // A title with no match is listed but not made current; OnBrowse sees the null current item
    // and loads nothing.
    if (!found.isEmpty()) list_->setCurrentItem(found.front());
    else list_->addItem(QString::fromStdString(name_));
    initialising_ = was;
    return true;
}

// Takes the expression as valid when it has a value at 0. `factor` is overwritten before the test,
// so after false the caller must not use it.
bool CShapeFilePage::ReadFactor(CTimeFun& factor) {
    factor.SetExpression(factor_->text().trimmed().toStdString());
    if (factor.Evaluate(0) != kNoValue) return true;
    Tell("Syntax Error");
    factor_->setFocus();
    return false;
}

bool CShapeFilePage::WriteEdited(const std::string& name, bool differs,
                                 const std::function<std::string(const std::string&)>& write, std::string& file) {
    file = FileOf(name);
    // Three conditions must meet: the tree stands for a shape, it was edited, and the result
    // differs, has a new name or has no file yet. A label changed and then changed back gives
    // `differs` false, so under the same name an existing file is left as it is and still counts
    // as success.
    if (!tree_is_source_ || !tree_edited_ || !(differs || name != name_ || !fs::exists(file))) return true;
    const SceneServices* host = object_.services();
    const std::string target = host != nullptr ? ShapeEditTarget(file, host->AppDir(), host->UserDataDir()) : file;
    std::error_code error;
    fs::create_directories(fs::path(target).parent_path(), error);
    // `write` returns an empty string on success and otherwise the reason, which goes into the
    // message; `file` changes to the target only after success.
    if (const std::string failure = write(target); !failure.empty()) {
        Tell("Cannot write " + target + ": " + failure);
        return false;
    }
    file = target;
    return true;
}

// Counts the parents: a child of a child of the root gives 2. Null gives 0 like the root, so
// callers must tell the two apart themselves.
int TreeDepth(const QTreeWidgetItem* item) {
    int depth = 0;
    for (; item != nullptr && item->parent() != nullptr; item = item->parent()) ++depth;
    return depth;
}

void CShapeFilePage::FollowWrittenFile(const std::string& file) {
    name_ = fs::path(file).stem().string();
    tree_edited_ = false;
    // folder_ ends in '/', so its parent_path is the folder itself: "a/b/" and "a/b/x.pol" both
    // give "a/b". Equal folders need no new list.
    if (fs::path(file).parent_path() == fs::path(folder_).parent_path()) return;
    initialising_ = true;
    ChooseFolder(file);
    initialising_ = false;
}

// Needs a current list item. The page becomes modified but the tree does not count as edited, so
// an apply shows the other file without rewriting it.
void CShapeFilePage::LoadSelected() {
    name_ = list_->currentItem()->text().toStdString();
    tree_edited_ = false;
    if (!LoadFile(FileOf(name_))) {
        tree_->clear();
        tree_is_source_ = false;
        return;
    }
    MarkModified(true);
}

void CShapeFilePage::OnBrowse() {
    QString chosen = QFileDialog::getOpenFileName(this, QStringLiteral("Open"), QString::fromStdString(folder_),
                                                  QString::fromUtf8(kind_.filter));
    if (chosen.isEmpty()) return;
    if (fs::path(chosen.toStdString()).extension().empty()) chosen += QStringLiteral(".") + QString::fromUtf8(kind_.extension);
    if (ChooseFolder(chosen.toStdString()) && list_->currentItem() != nullptr) LoadSelected();
}

void CShapeFilePage::OnNew() {
    const auto taken = [this](const QString& name) { return !list_->findItems(name, Qt::MatchStartsWith).isEmpty(); };
    QString name = QString::fromUtf8(kind_.new_name);
    // Tries the plain name first, then numbers from 1. The match is by prefix, so a listed
    // "Polygon 01" also makes "Polygon" taken.
    for (int n = 1; taken(name); ++n) name = Numbered(kind_.numbered, n);
    // Muted, or selecting the new entry would call LoadSelected for a file that has not been
    // written.
    initialising_ = true;
    list_->addItem(name);
    list_->setCurrentRow(list_->count() - 1);
    initialising_ = false;
    name_ = name.toStdString();
    // Nothing is written until the page is applied with a shape in the tree.
    ClearData();
    BuildTree();
    MarkEdited();
}

void CShapeFilePage::OnRemove() {
    QListWidgetItem* item = list_->currentItem();
    if (item == nullptr || !item->isSelected()) return;
    if (platform::ask(kind_.remove_question, platform::PromptKind::yes_no, platform::PromptSeverity::question) ==
        platform::PromptAnswer::no)
        return;
    const std::string path = FileOf(item->text().toStdString());
    const SceneServices* host = object_.services();
    // A target other than the path itself marks a shared shape, which is refused here. Without a
    // host there is no such test.
    if (host != nullptr && ShapeEditTarget(path, host->AppDir(), host->UserDataDir()) != path) {
        Tell("The installation's shapes cannot be removed: " + path);
        return;
    }
    std::error_code error;
    fs::remove(path, error);
    // takeItem hands ownership to the caller, so the item has to be deleted here.
    delete list_->takeItem(list_->row(item));
    list_->clearSelection();
    tree_->clear();
    tree_is_source_ = false;
}

void CShapeFilePage::RenameItem() {
    QTreeWidgetItem* item = tree_->currentItem();
    if (!AllowedOn(item).rename) return;
    label_before_ = item->text(0);
    if (label_before_.isNull()) label_before_ = QStringLiteral("");
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    tree_->editItem(item, 0);
    MarkModified(true);
}

void CShapeFilePage::DeleteItem() {
    QTreeWidgetItem* item = tree_->currentItem();
    if (!AllowedOn(item).remove) return;
    // Deleting an item takes it out of the tree together with its children.
    delete item;
    MarkEdited();
}

}  // namespace trevik
