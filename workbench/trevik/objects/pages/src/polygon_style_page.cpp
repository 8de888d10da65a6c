#include "polygon_style_page.h"

#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

#include "lorvex/conversions.h"
#include "lorvex/notations.h"
#include "platform/prompt.h"
#include "trevik/objects/polygon_object.h"
#include "trevik/objects/shape_files.h"

namespace trevik {

namespace {

namespace fs = std::filesystem;

constexpr int kGlFlat = 0x1D00, kGlSmooth = 0x1D01;
constexpr int kLargestShown = 100;

QString ValueText(double value) {
    if (value == kNoValue) return QStringLiteral("auto");
    std::string text;
    lorvex::DblVal_to_CString(text, value);
    return QString::fromStdString(text);
}

QString Numbered(const char* word, int number) {
    std::string title;
    lorvex::GetRegionTitle(title, number, word);
    return QString::fromStdString(title);
}

int Depth(const QTreeWidgetItem* item) {
    int depth = 0;
    for (; item != nullptr && item->parent() != nullptr; item = item->parent()) ++depth;
    return depth;
}

// The parts of the tree by depth and place: 0 the root, 1 a face, 2 the
// face's normal (first child) or points node (second), 3 a normal value
// or a point, 4 a value of a point.
enum class Part { root, face, normal, points, normal_value, point, point_value, none };
Part PartOf(const QTreeWidgetItem* item) {
    if (item == nullptr) return Part::none;
    switch (Depth(item)) {
    case 0: return Part::root;
    case 1: return Part::face;
    case 2: return item->parent()->indexOfChild(const_cast<QTreeWidgetItem*>(item)) == 0 ? Part::normal : Part::points;
    case 3: return PartOf(item->parent()) == Part::normal ? Part::normal_value : Part::point;
    case 4: return Part::point_value;
    default: return Part::none;
    }
}

void Tell(const std::string& text) { platform::ask(text, platform::PromptKind::ok, platform::PromptSeverity::error); }

// A value item's number: empty and "auto" give none; false for a text that
// is not a number.
bool LabelValue(const QTreeWidgetItem* item, double& value) {
    const std::string text = item->text(0).trimmed().toStdString();
    if (text.empty() || text == "auto") {
        value = kNoValue;
        return true;
    }
    return lorvex::CString_to_DblVal(text, value) != 0 && value != kNoValue;
}

}  // namespace

CPolygonStylePage::CPolygonStylePage(CPolygonWnd& polygon, CSceneWindow& scene, int page)
    : CGlyphPage(QStringLiteral("Style"), polygon, scene, 2, page), polygon_(polygon) {
    setObjectName(QStringLiteral("PolygonStyle"));
    auto* column = new QVBoxLayout(this);
    group_ = new QGroupBox(QStringLiteral("Polygon"), this);
    auto* inner = new QVBoxLayout(group_);
    auto* top = new QHBoxLayout;
    list_ = new QListWidget(group_);
    browse_ = new QPushButton(QStringLiteral("&..."), group_);
    top->addWidget(list_, 1);
    auto* buttons = new QVBoxLayout;
    new_ = new QPushButton(QStringLiteral("New..."), group_);
    remove_ = new QPushButton(QStringLiteral("Remove..."), group_);
    buttons->addWidget(browse_);
    buttons->addWidget(new_);
    buttons->addWidget(remove_);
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
    auto* bottom = new QHBoxLayout;
    auto* factor_group = new QGroupBox(QStringLiteral("Factor"), this);
    auto* frow = new QHBoxLayout(factor_group);
    factor_ = new QLineEdit(factor_group);
    factor_->setObjectName(QStringLiteral("Factor"));
    frow->addWidget(factor_);
    bottom->addWidget(factor_group);
    auto* shading = new QGroupBox(QStringLiteral("Shading"), this);
    auto* srow = new QHBoxLayout(shading);
    flat_ = new QRadioButton(QStringLiteral("Flat"), shading);
    smooth_ = new QRadioButton(QStringLiteral("Smooth"), shading);
    srow->addWidget(flat_);
    srow->addWidget(smooth_);
    bottom->addWidget(shading);
    column->addLayout(bottom);
    for (QWidget* w : std::initializer_list<QWidget*>{factor_, flat_, smooth_}) Watch(w);

    connect(list_, &QListWidget::itemSelectionChanged, this, [this] {
        if (initialising_ || list_->currentItem() == nullptr || !list_->currentItem()->isSelected()) return;
        LoadSelected();
    });
    connect(browse_, &QPushButton::clicked, this, [this] { OnBrowse(); });
    connect(new_, &QPushButton::clicked, this, [this] { OnNew(); });
    connect(remove_, &QPushButton::clicked, this, [this] { OnRemove(); });
    connect(tree_, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QTreeWidgetItem* item = tree_->itemAt(at);
        if (item != nullptr) tree_->setCurrentItem(item);
        const Part part = PartOf(item);
        QMenu menu(this);
        menu.addAction(QStringLiteral("&Add"), this, [this] { AddItem(); })->setEnabled(part == Part::root || part == Part::points);
        menu.addAction(QStringLiteral("&Rename"), this, [this] { RenameItem(); })
            ->setEnabled(part != Part::none && part != Part::normal && part != Part::points);
        menu.addAction(QStringLiteral("&Delete"), this, [this] { DeleteItem(); })
            ->setEnabled(part == Part::root || part == Part::face || part == Part::point);
        menu.exec(tree_->viewport()->mapToGlobal(at));
    });
    connect(tree_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
        if (label_before_.isNull()) return;
        const QString before = label_before_;
        label_before_ = QString();
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        if (item->text(0).trimmed().isEmpty()) item->setText(0, before);
        tree_edited_ = true;
        MarkModified(true);
    });
}

void CPolygonStylePage::OnInitDialog() {
    initialising_ = true;
    if (ChooseFolder(polygon_.PolygonFile)) {
        data_ = polygon_.Data();
        BuildTree();
        (polygon_.ShadeModel == kGlFlat ? flat_ : smooth_)->setChecked(true);
        factor_->setText(QString::fromStdString(polygon_.DataScale.Text()));
    }
    initialising_ = false;
    // Showing the polygon changes nothing: OK on an unchanged page writes
    // no file.
    MarkModified(false);
}

bool CPolygonStylePage::ChooseFolder(const std::string& path) {
    const fs::path file(path);
    const std::string folder = file.parent_path().string();
    if (folder.empty() || !fs::is_directory(folder)) {
        Tell("Cannot find directory " + folder);
        return false;
    }
    folder_ = folder;
    name_ = file.stem().string();
    const fs::path dir(folder_);
    group_->setTitle(dir.has_parent_path() && dir.parent_path() != dir
                         ? QStringLiteral(".../") + QString::fromStdString(dir.filename().string()) + QStringLiteral("/")
                         : QString::fromStdString(folder_));
    const bool was = initialising_;
    initialising_ = true;
    list_->clear();
    std::vector<std::string> titles;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(dir, error))
        if (entry.is_regular_file() && entry.path().extension() == ".pol") titles.push_back(entry.path().stem().string());
    std::sort(titles.begin(), titles.end());
    for (const std::string& t : titles) list_->addItem(QString::fromStdString(t));
    const auto found = list_->findItems(QString::fromStdString(name_), Qt::MatchStartsWith);
    if (!found.isEmpty()) list_->setCurrentItem(found.front());
    else list_->addItem(QString::fromStdString(name_));
    initialising_ = was;
    return true;
}

void CPolygonStylePage::LoadSelected() {
    name_ = list_->currentItem()->text().toStdString();
    data_ = PolygonData{};
    tree_edited_ = false;
    if (ReadPolygonFile(folder_ + "/" + name_ + ".pol", data_) == 0) {
        data_ = PolygonData{};
        tree_->clear();
        return;
    }
    BuildTree();
    MarkModified(true);
}

void CPolygonStylePage::OnBrowse() {
    QString chosen = QFileDialog::getOpenFileName(this, QStringLiteral("Open"), QString::fromStdString(folder_),
                                                  QStringLiteral("Polygon Files (*.pol)"));
    if (chosen.isEmpty()) return;
    if (fs::path(chosen.toStdString()).extension().empty()) chosen += QStringLiteral(".pol");
    if (!ChooseFolder(chosen.toStdString())) return;
    if (list_->currentItem() != nullptr) LoadSelected();
}

void CPolygonStylePage::OnNew() {
    const auto taken = [this](const QString& name) { return !list_->findItems(name, Qt::MatchStartsWith).isEmpty(); };
    QString name = QStringLiteral("Polygon");
    for (int n = 1; taken(name); ++n) name = Numbered("Polygon", n);
    initialising_ = true;
    list_->addItem(name);
    list_->setCurrentRow(list_->count() - 1);
    initialising_ = false;
    name_ = name.toStdString();
    // Nothing is written until the page is applied with faces in the tree.
    data_ = PolygonData{};
    BuildTree();
    tree_edited_ = true;
    MarkModified(true);
}

void CPolygonStylePage::OnRemove() {
    QListWidgetItem* item = list_->currentItem();
    if (item == nullptr || !item->isSelected()) return;
    if (platform::ask("Remove selected polygon?", platform::PromptKind::yes_no, platform::PromptSeverity::question) ==
        platform::PromptAnswer::no)
        return;
    const std::string path = folder_ + "/" + item->text().toStdString() + ".pol";
    SceneServices* host = polygon_.services();
    if (host != nullptr && ShapeEditTarget(path, host->AppDir(), host->UserDataDir()) != path) {
        Tell("The installation's shapes cannot be removed: " + path);
        return;
    }
    std::error_code error;
    fs::remove(path, error);
    delete list_->takeItem(list_->row(item));
    list_->clearSelection();
    tree_->clear();
    tree_is_source_ = false;
}

QTreeWidgetItem* CPolygonStylePage::AddValue(QTreeWidgetItem* parent, double value) {
    auto* item = new QTreeWidgetItem(parent, QStringList(ValueText(value)));
    return item;
}

void CPolygonStylePage::AddPoint(QTreeWidgetItem* points, int number, bool fresh) {
    auto* point = new QTreeWidgetItem(points, QStringList(Numbered("p", number)));
    for (int k = 0; k < 12; ++k) AddValue(point, fresh && k < 3 ? 0.0 : kNoValue);
}

QTreeWidgetItem* CPolygonStylePage::AddFace(QTreeWidgetItem* root, int number, bool fresh) {
    auto* face = new QTreeWidgetItem(root, QStringList(Numbered("Face", number)));
    auto* normal = new QTreeWidgetItem(face, QStringList(QStringLiteral("Normal")));
    for (int k = 0; k < 3; ++k) AddValue(normal, kNoValue);
    auto* points = new QTreeWidgetItem(face, QStringList(fresh ? QStringLiteral("Points") : QStringLiteral("Vertexes")));
    if (fresh) {
        AddPoint(points, 1, true);
        AddPoint(points, 2, true);
    }
    return face;
}

void CPolygonStylePage::BuildTree() {
    tree_->clear();
    auto* root = new QTreeWidgetItem(tree_, QStringList(QString::fromStdString(name_)));
    if (data_.faces > kLargestShown) {
        new QTreeWidgetItem(root, QStringList(QStringLiteral("# of Faces > 100: The data loaded correctly but will not be shown")));
        tree_is_source_ = false;
        root->setExpanded(true);
        return;
    }
    for (int f = 0; f < data_.faces; ++f) {
        QTreeWidgetItem* face = AddFace(root, f + 1, false);
        QTreeWidgetItem* normal = face->child(0);
        for (int k = 0; k < 3; ++k)
            normal->child(k)->setText(0, ValueText(data_.face_normals[static_cast<std::size_t>(f)][static_cast<std::size_t>(k)]));
        QTreeWidgetItem* points = face->child(1);
        for (int p = 0; p < data_.counts[static_cast<std::size_t>(f)]; ++p) {
            auto* point = new QTreeWidgetItem(points, QStringList(Numbered("p", p + 1)));
            const std::size_t at = data_.At(f, p);
            for (double v : data_.points[at]) AddValue(point, v);
            for (double v : data_.point_normals[at]) AddValue(point, v);
            for (double v : data_.colours[at]) AddValue(point, v);
            for (double v : data_.textures[at]) AddValue(point, v);
        }
    }
    root->setExpanded(true);
    tree_is_source_ = true;
}

bool CPolygonStylePage::ReadTree(PolygonData& data, std::string& name) const {
    QTreeWidgetItem* root = tree_->topLevelItem(0);
    if (root == nullptr) {
        data = PolygonData{};
        return true;
    }
    name = root->text(0).trimmed().toStdString();
    if (root->childCount() > 0 && root->child(0)->text(0).startsWith('#')) return true;
    const int faces = root->childCount();
    int largest = 0;
    for (int f = 0; f < faces; ++f)
        if (root->child(f)->childCount() > 1) largest = std::max(largest, root->child(f)->child(1)->childCount());
    PolygonData d;
    d.faces = faces;
    d.largest = largest;
    if (faces > 0 && largest > 0) {
        d.Resize(faces, largest);
        for (int f = 0; f < faces; ++f) {
            QTreeWidgetItem* face = root->child(f);
            auto& normal = d.face_normals[static_cast<std::size_t>(f)];
            for (int k = 0; k < 3; ++k)
                if (!LabelValue(face->child(0)->child(k), normal[static_cast<std::size_t>(k)])) {
                    Tell("Syntax Error in the normal of " + face->text(0).toStdString());
                    return false;
                }
            if (normal[0] == 0 && normal[1] == 0 && normal[2] == 0) normal = {kNoValue, kNoValue, kNoValue};
            QTreeWidgetItem* points = face->child(1);
            d.counts[static_cast<std::size_t>(f)] = points->childCount();
            for (int p = 0; p < points->childCount(); ++p) {
                QTreeWidgetItem* point = points->child(p);
                double v[12];
                for (int k = 0; k < 12; ++k)
                    if (!LabelValue(point->child(k), v[k])) {
                        Tell("Syntax Error in " + point->text(0).toStdString() + " of " + face->text(0).toStdString());
                        return false;
                    }
                for (int k = 6; k < 10; ++k)
                    if (v[k] != kNoValue && (v[k] < 0 || v[k] > 1)) v[k] = kNoValue;
                const std::size_t at = d.At(f, p);
                d.points[at] = {v[0], v[1], v[2]};
                d.point_normals[at] = {v[3], v[4], v[5]};
                d.colours[at] = {v[6], v[7], v[8], v[9]};
                d.textures[at] = {v[10], v[11]};
            }
        }
    }
    data = std::move(d);
    return true;
}

void CPolygonStylePage::AddItem() {
    QTreeWidgetItem* item = tree_->currentItem();
    const Part part = PartOf(item);
    if (part == Part::root) AddFace(item, item->childCount() + 1, true)->setExpanded(true);
    else if (part == Part::points) AddPoint(item, item->childCount() + 1, true);
    else return;
    tree_edited_ = true;
    MarkModified(true);
}

void CPolygonStylePage::RenameItem() {
    QTreeWidgetItem* item = tree_->currentItem();
    const Part part = PartOf(item);
    if (part == Part::none || part == Part::normal || part == Part::points) return;
    label_before_ = item->text(0);
    if (label_before_.isNull()) label_before_ = QStringLiteral("");
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    tree_->editItem(item, 0);
    MarkModified(true);
}

void CPolygonStylePage::DeleteItem() {
    QTreeWidgetItem* item = tree_->currentItem();
    const Part part = PartOf(item);
    if (part != Part::root && part != Part::face && part != Part::point) return;
    delete item;
    tree_edited_ = true;
    MarkModified(true);
}

bool CPolygonStylePage::Write() {
    // Everything that can fail is checked before anything is applied.
    CTimeFun factor;
    factor.SetExpression(factor_->text().trimmed().toStdString());
    if (factor.Evaluate(0) == kNoValue) {
        Tell("Syntax Error");
        factor_->setFocus();
        return false;
    }
    PolygonData data = data_;
    std::string name = name_;
    if (tree_is_source_ && !ReadTree(data, name)) return false;
    if (data.faces == 0 || data.largest == 0) return false;
    if (name.empty()) name = name_;
    std::string file = folder_ + "/" + name + ".pol";
    const bool changed = tree_is_source_ && tree_edited_ && (!(data == data_) || name != name_ || !fs::exists(file));
    if (changed) {
        SceneServices* host = polygon_.services();
        const std::string target =
            host != nullptr ? ShapeEditTarget(file, host->AppDir(), host->UserDataDir()) : file;
        std::error_code error;
        fs::create_directories(fs::path(target).parent_path(), error);
        const std::string failure = WritePolygonFile(target, data, true, true, true);
        if (!failure.empty()) {
            Tell("Cannot write " + target + ": " + failure);
            return false;
        }
        file = target;
    }
    polygon_.ShadeModel = flat_->isChecked() ? kGlFlat : kGlSmooth;
    factor.CopyTo(&polygon_.DataScale);
    polygon_.SetData(data, file);
    data_ = std::move(data);
    name_ = name;
    tree_edited_ = false;
    // A copy in the user's folder is the one shown and edited from now on.
    if (changed && fs::path(file).parent_path() != fs::path(folder_)) {
        initialising_ = true;
        ChooseFolder(file);
        initialising_ = false;
    }
    return true;
}

}  // namespace trevik
