/*
 * Lets the user edit a line strip as a tree and puts the result into a file and the strip. Data
 * comes in from the strip or a chosen file into data_, and BuildTree lays it out as items. Edits
 * then live in the tree alone until Write reads them back through ReadTree, writes the file and
 * updates the strip. tree_is_source_ tells Write whether the tree or data_ holds the strip; it is
 * false when the strip was too large to show.
 */
#include "line_style_page.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QTreeWidget>

#include <algorithm>
#include <filesystem>

#include "trevik/objects/line_strip_object.h"

namespace trevik {

namespace {

namespace fs = std::filesystem;

// Counts lines, not points: 100 lines are still laid out, 101 give the notice row instead.
constexpr int kLargestShown = 100;
constexpr int kValues = 8;  // x y z, red green blue alpha, s

const ShapeFileKind kLineFiles{"lin", "Line Strip", "Line Strip Files (*.lin)", "Line Strip", "Line",
                               "Remove selected line strip?"};

}  // namespace

CLineStylePage::CLineStylePage(CLineStripWnd& strip, CSceneWindow& scene, int page)
    : CShapeFilePage(kLineFiles, QStringLiteral("Rescale by"), strip, scene, page), strip_(strip) {
    setObjectName(QStringLiteral("LineStyle"));
    auto* group = new QGroupBox(QStringLiteral("Line Width"), this);
    auto* row = new QHBoxLayout(group);
    width_ = new QLineEdit(group);
    width_->setObjectName(QStringLiteral("LineWidth"));
    // The two buttons share the group box as parent, which makes Qt keep them exclusive.
    aliased_ = new QRadioButton(QStringLiteral("Aliased"), group);
    smooth_ = new QRadioButton(QStringLiteral("Smooth"), group);
    row->addWidget(width_);
    row->addWidget(aliased_);
    row->addWidget(smooth_);
    bottom_->addWidget(group);
    for (QWidget* w : std::initializer_list<QWidget*>{width_, aliased_, smooth_}) Watch(w);
}

void CLineStylePage::OnInitDialog() {
    // setText and setChecked send change signals just as typing does, so the flag stays up while
    // the fields are filled.
    initialising_ = true;
    if (ChooseFolder(strip_.LineFile)) {
        data_ = strip_.Data();
        BuildTree();
        factor()->setText(QString::fromStdString(strip_.DataScale.Text()));
        // A SmoothLines other than 1 shows as Aliased, and Write then stores 0.
        width_->setText(QString::fromStdString(strip_.LineWidth.Text()));
        (strip_.SmoothLines == 1 ? smooth_ : aliased_)->setChecked(true);
    }
    initialising_ = false;
    // Showing the strip changes nothing: OK on an unchanged page writes no
    // file.
    MarkModified(false);
}

// Depth 0 is the strip, 1 a line, 2 a point and 3 a value. The first flag has to agree with
// AddItem, which adds below depths 0 and 1 and ignores the rest.
CShapeFilePage::Actions CLineStylePage::AllowedOn(const QTreeWidgetItem* item) const {
    if (item == nullptr) return {};
    const int depth = TreeDepth(item);
    return {depth <= 1, true, depth <= 2};
}

bool CLineStylePage::LoadFile(const std::string& path) {
    data_ = LineStripData{};
    if (ReadLineStripFile(path, data_) == 0) {
        // A read that fails midway may have filled part of the data, so it is emptied again.
        data_ = LineStripData{};
        return false;
    }
    BuildTree();
    return true;
}

// The number is just a label, counted from one; ReadTree goes by position.
void CLineStylePage::AddPoint(QTreeWidgetItem* line, int number) {
    auto* point = new QTreeWidgetItem(line, QStringList(Numbered("p", number)));
    // A new point has its coordinates and no colour, and no texture item.
    for (int k = 0; k < 7; ++k) new QTreeWidgetItem(point, QStringList(ValueText(k < 3 ? 0.0 : kNoValue)));
}

void CLineStylePage::BuildTree() {
    tree()->clear();
    auto* root = new QTreeWidgetItem(tree(), QStringList(QString::fromStdString(name_)));
    root->setExpanded(true);
    if (data_.lines > kLargestShown) {
        // The leading # of this row is what ReadTree recognises, so the two must change together.
        new QTreeWidgetItem(root, QStringList(QStringLiteral("# of Lines > 100: The data loaded correctly but will not be shown")));
        tree_is_source_ = false;
        return;
    }
    for (int l = 0; l < data_.lines; ++l) {
        auto* line = new QTreeWidgetItem(root, QStringList(Numbered("Line", l + 1)));
        const auto& points = data_.points[static_cast<std::size_t>(l)];
        for (std::size_t p = 0; p < points.size(); ++p) {
            auto* point = new QTreeWidgetItem(line, QStringList(Numbered("p", static_cast<int>(p) + 1)));
            const LinePoint& lp = points[p];
            // The order of these children is the format ReadTree expects: 0 to 2 the coordinates,
            // 3 to 6 the colour, 7 the s value.
            for (double v : lp.xyz) new QTreeWidgetItem(point, QStringList(ValueText(v)));
            for (double v : lp.colour) new QTreeWidgetItem(point, QStringList(ValueText(v)));
            new QTreeWidgetItem(point, QStringList(ValueText(lp.s)));
        }
    }
    tree_is_source_ = true;
}

// Reads the items back into data, which is replaced only when every value could be read. A syntax
// error is told to the user and gives false. For the notice row data stays as the caller passed
// it.
bool CLineStylePage::ReadTree(LineStripData& data, std::string& name) const {
    QTreeWidgetItem* root = tree()->topLevelItem(0);
    if (root == nullptr) {
        data = LineStripData{};
        return true;
    }
    name = root->text(0).trimmed().toStdString();
    if (root->childCount() > 0 && root->child(0)->text(0).startsWith('#')) return true;
    LineStripData d;
    d.lines = root->childCount();
    for (int l = 0; l < d.lines; ++l) {
        QTreeWidgetItem* line = root->child(l);
        // The longest line sets largest: lines of 2, 5 and 3 points give 5.
        d.largest = std::max(d.largest, line->childCount());
        std::vector<LinePoint> points;
        for (int p = 0; p < line->childCount(); ++p) {
            QTreeWidgetItem* point = line->child(p);
            double v[kValues];
            for (int k = 0; k < kValues; ++k)
                if (!LabelValue(point->child(k), v[k])) {
                    Tell("Syntax Error in " + point->text(0).toStdString() + " of " + line->text(0).toStdString());
                    return false;
                }
            // Colour and s must lie in 0 to 1 and otherwise count as not given, without an error:
            // a red of 1.5 becomes no value. The coordinates, 0 to 2, may be anything.
            for (int k = 3; k < kValues; ++k)
                if (v[k] != kNoValue && (v[k] < 0 || v[k] > 1)) v[k] = kNoValue;
            LinePoint lp;
            lp.xyz = {v[0], v[1], v[2]};
            lp.colour = {v[3], v[4], v[5], v[6]};
            lp.s = v[7];
            points.push_back(lp);
        }
        d.counts.push_back(line->childCount());
        d.points.push_back(std::move(points));
    }
    data = std::move(d);
    return true;
}

void CLineStylePage::AddItem() {
    QTreeWidgetItem* item = tree()->currentItem();
    if (item == nullptr) return;
    const int depth = TreeDepth(item);
    if (depth == 0) {
        auto* line = new QTreeWidgetItem(item, QStringList(Numbered("Line", item->childCount() + 1)));
        // Two points, because a line needs both ends; they start together at 0,0,0.
        AddPoint(line, 1);
        AddPoint(line, 2);
        line->setExpanded(true);
    } else if (depth == 1) {
        AddPoint(item, item->childCount() + 1);
    } else {
        return;
    }
    MarkEdited();
}

bool CLineStylePage::Write() {
    // Everything that can fail is checked before anything is applied.
    CTimeFun factor, width;
    if (!ReadFactor(factor)) return false;
    width.SetExpression(width_->text().trimmed().toStdString());
    // The width may depend on time and is tried at 0 alone: "1+t" gives 1 and passes, "t" gives 0
    // and is refused.
    const double w = width.Evaluate(0);
    if (w == kNoValue) {
        Tell("Syntax Error");
        width_->setFocus();
        return false;
    }
    if (w <= 0) {
        Tell("Line width should bigger than 0");
        width_->setFocus();
        return false;
    }
    // Work goes on in copies, so a refusal further down leaves data_ and name_ as they were.
    LineStripData data = data_;
    std::string name = name_;
    if (tree_is_source_ && !ReadTree(data, name)) return false;
    // A strip needs lines with points (a line without points gives none).
    if (data.lines == 0 || data.largest == 0) return false;
    // A root label left blank falls back to the name the page had.
    if (name.empty()) name = name_;
    std::string file;
    // The second argument says whether the data differs from what was read. The path to use comes
    // back in file, which SetData needs below.
    if (!WriteEdited(name, !(data == data_), [&data](const std::string& target) {
            return WriteLineStripFile(target, data, true, true);
        }, file))
        return false;
    factor.CopyTo(&strip_.DataScale);
    width.CopyTo(&strip_.LineWidth);
    strip_.SmoothLines = smooth_->isChecked() ? 1 : 0;
    strip_.SetData(data, file);
    // Moved only after SetData has used it. From now on this is what later edits are compared
    // with.
    data_ = std::move(data);
    FollowWrittenFile(file);
    return true;
}

}  // namespace trevik
