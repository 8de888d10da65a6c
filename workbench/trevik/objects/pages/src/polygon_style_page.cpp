/*
 * Lets the user edit a polygon object as a tree of faces, normals and points, and puts the result
 * into a file and the object. data_ holds the polygon as last read or written, BuildTree turns it
 * into items, and Write collects them again with ReadTree before it touches the object. The items
 * carry no type of their own: PartOf tells them apart by depth and place, so AddFace, BuildTree
 * and ReadTree must keep to the same layout. tree_is_source_ is false when there were too many
 * faces to show, and data_ is then written as it stands.
 */
#include "polygon_style_page.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QTreeWidget>

#include <algorithm>
#include <filesystem>

#include "trevik/objects/polygon_object.h"

namespace trevik {

namespace {

namespace fs = std::filesystem;

// OpenGL's GL_FLAT and GL_SMOOTH, the values ShadeModel is compared with and set to.
constexpr int kGlFlat = 0x1D00, kGlSmooth = 0x1D01;
// Counts faces, not points: 100 are laid out, 101 give the notice row.
constexpr int kLargestShown = 100;

const ShapeFileKind kPolygonFiles{"pol", "Polygon", "Polygon Files (*.pol)", "Polygon", "Polygon", "Remove selected polygon?"};

// The parts of the tree by depth and place: 0 the root, 1 a face, 2 the
// face's normal (first child) or points node (second), 3 a normal value
// or a point, 4 a value of a point.
enum class Part { root, face, normal, points, normal_value, point, point_value, none };
// A normal and a points node differ only by place, so the normal must stay the first child of its
// face. At depth 3 the function asks once about the parent, which is at depth 2, so the recursion
// ends there. The const_cast serves indexOfChild, which takes a plain pointer and changes nothing.
Part PartOf(const QTreeWidgetItem* item) {
    if (item == nullptr) return Part::none;
    switch (TreeDepth(item)) {
    case 0: return Part::root;
    case 1: return Part::face;
    case 2: return item->parent()->indexOfChild(const_cast<QTreeWidgetItem*>(item)) == 0 ? Part::normal : Part::points;
    case 3: return PartOf(item->parent()) == Part::normal ? Part::normal_value : Part::point;
    case 4: return Part::point_value;
    default: return Part::none;
    }
}

QTreeWidgetItem* AddValue(QTreeWidgetItem* parent, const QString& text) { return new QTreeWidgetItem(parent, QStringList(text)); }

}  // namespace

CPolygonStylePage::CPolygonStylePage(CPolygonWnd& polygon, CSceneWindow& scene, int page)
    : CShapeFilePage(kPolygonFiles, QStringLiteral("Factor"), polygon, scene, page), polygon_(polygon) {
    setObjectName(QStringLiteral("PolygonStyle"));
    auto* shading = new QGroupBox(QStringLiteral("Shading"), this);
    auto* srow = new QHBoxLayout(shading);
    // The common parent makes Qt treat the two buttons as one exclusive choice.
    flat_ = new QRadioButton(QStringLiteral("Flat"), shading);
    smooth_ = new QRadioButton(QStringLiteral("Smooth"), shading);
    srow->addWidget(flat_);
    srow->addWidget(smooth_);
    bottom_->addWidget(shading);
    Watch(flat_);
    Watch(smooth_);
}

void CPolygonStylePage::OnInitDialog() {
    // Filling the fields sends the same signals as the user's edits, hence the flag around it.
    initialising_ = true;
    if (ChooseFolder(polygon_.PolygonFile)) {
        data_ = polygon_.Data();
        // Below, any ShadeModel other than flat shows as Smooth.
        BuildTree();
        (polygon_.ShadeModel == kGlFlat ? flat_ : smooth_)->setChecked(true);
        factor()->setText(QString::fromStdString(polygon_.DataScale.Text()));
    }
    initialising_ = false;
    // Showing the polygon changes nothing: OK on an unchanged page writes
    // no file.
    MarkModified(false);
}

// The first flag has to match AddItem: the root takes a face and a points node takes a point. The
// third leaves out the normal and points nodes and the single values, the parts ReadTree looks up
// by fixed position.
CShapeFilePage::Actions CPolygonStylePage::AllowedOn(const QTreeWidgetItem* item) const {
    const Part part = PartOf(item);
    return {part == Part::root || part == Part::points, part != Part::none && part != Part::normal && part != Part::points,
            part == Part::root || part == Part::face || part == Part::point};
}

bool CPolygonStylePage::LoadFile(const std::string& path) {
    data_ = PolygonData{};
    if (ReadPolygonFile(path, data_) == 0) {
        // Drops whatever a failed read had already filled in.
        data_ = PolygonData{};
        return false;
    }
    BuildTree();
    return true;
}

// A point has twelve values: 0 to 2 the coordinates, 3 to 5 its normal, 6 to 9 the colour, 10 and
// 11 the texture coordinates. A fresh one starts at 0,0,0 with the other nine not given.
void CPolygonStylePage::AddPoint(QTreeWidgetItem* points, int number, bool fresh) {
    auto* point = new QTreeWidgetItem(points, QStringList(Numbered("p", number)));
    for (int k = 0; k < 12; ++k) AddValue(point, ValueText(fresh && k < 3 ? 0.0 : kNoValue));
}

// Makes the fixed frame of a face: child 0 the normal with its three values, child 1 the node for
// the points. With fresh it also gets two points to start from; without, BuildTree adds the points
// from the data. The label of the second node plays no part in reading.
QTreeWidgetItem* CPolygonStylePage::AddFace(QTreeWidgetItem* root, int number, bool fresh) {
    auto* face = new QTreeWidgetItem(root, QStringList(Numbered("Face", number)));
    auto* normal = new QTreeWidgetItem(face, QStringList(QStringLiteral("Normal")));
    for (int k = 0; k < 3; ++k) AddValue(normal, ValueText(kNoValue));
    auto* points = new QTreeWidgetItem(face, QStringList(fresh ? QStringLiteral("Points") : QStringLiteral("Vertexes")));
    if (fresh) {
        AddPoint(points, 1, true);
        AddPoint(points, 2, true);
    }
    return face;
}

void CPolygonStylePage::BuildTree() {
    tree()->clear();
    auto* root = new QTreeWidgetItem(tree(), QStringList(QString::fromStdString(name_)));
    if (data_.faces > kLargestShown) {
        // ReadTree knows this row by its leading #; a changed text must keep it.
        new QTreeWidgetItem(root, QStringList(QStringLiteral("# of Faces > 100: The data loaded correctly but will not be shown")));
        tree_is_source_ = false;
        root->setExpanded(true);
        return;
    }
    for (int f = 0; f < data_.faces; ++f) {
        QTreeWidgetItem* face = AddFace(root, f + 1, false);
        QTreeWidgetItem* normal = face->child(0);
        // AddFace has already made the three items, so their texts are replaced and none are
        // added.
        for (int k = 0; k < 3; ++k)
            normal->child(k)->setText(0, ValueText(data_.face_normals[static_cast<std::size_t>(f)][static_cast<std::size_t>(k)]));
        QTreeWidgetItem* points = face->child(1);
        for (int p = 0; p < data_.counts[static_cast<std::size_t>(f)]; ++p) {
            auto* point = new QTreeWidgetItem(points, QStringList(Numbered("p", p + 1)));
            // One index serves the four arrays, which run in parallel: a point's coordinates,
            // normal, colour and texture coordinates stand at the same place.
            const std::size_t at = data_.At(f, p);
            for (double v : data_.points[at]) AddValue(point, ValueText(v));
            for (double v : data_.point_normals[at]) AddValue(point, ValueText(v));
            for (double v : data_.colours[at]) AddValue(point, ValueText(v));
            for (double v : data_.textures[at]) AddValue(point, ValueText(v));
        }
    }
    root->setExpanded(true);
    tree_is_source_ = true;
}

// Reads the items back into data. The result is built aside and moved over at the end, so after a
// syntax error, which is told to the user, data is as it was. The name may already have been set
// by then, which is why Write passes a copy.
bool CPolygonStylePage::ReadTree(PolygonData& data, std::string& name) const {
    QTreeWidgetItem* root = tree()->topLevelItem(0);
    if (root == nullptr) {
        data = PolygonData{};
        return true;
    }
    name = root->text(0).trimmed().toStdString();
    if (root->childCount() > 0 && root->child(0)->text(0).startsWith('#')) return true;
    const int faces = root->childCount();
    int largest = 0;
    // The largest count is needed before any point is read, as Resize makes room for that many in
    // each face: faces of 4 and 3 points give 4.
    for (int f = 0; f < faces; ++f)
        if (root->child(f)->childCount() > 1) largest = std::max(largest, root->child(f)->child(1)->childCount());
    PolygonData d;
    d.faces = faces;
    d.largest = largest;
    // Without a face or a point there is nothing to size or read; Write refuses such data by the
    // same two numbers.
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
            // A normal of zero length has no direction and counts as not given; 0,0,1 stays as it
            // is.
            if (normal[0] == 0 && normal[1] == 0 && normal[2] == 0) normal = {kNoValue, kNoValue, kNoValue};
            QTreeWidgetItem* points = face->child(1);
            // A face may have fewer points than the largest, so its own count is kept.
            d.counts[static_cast<std::size_t>(f)] = points->childCount();
            for (int p = 0; p < points->childCount(); ++p) {
                QTreeWidgetItem* point = points->child(p);
                double v[12];
                for (int k = 0; k < 12; ++k)
                    if (!LabelValue(point->child(k), v[k])) {
                        Tell("Syntax Error in " + point->text(0).toStdString() + " of " + face->text(0).toStdString());
                        return false;
                    }
                // Only the colour is held to 0 to 1. A green of 1.2 becomes no value, while a
                // texture coordinate of 2.5 is kept.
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
    QTreeWidgetItem* item = tree()->currentItem();
    const Part part = PartOf(item);
    // A new face is opened so that its normal and points nodes can be seen at once.
    if (part == Part::root) AddFace(item, item->childCount() + 1, true)->setExpanded(true);
    else if (part == Part::points) AddPoint(item, item->childCount() + 1, true);
    else return;
    MarkEdited();
}

bool CPolygonStylePage::Write() {
    // Everything that can fail is checked before anything is applied.
    CTimeFun factor;
    if (!ReadFactor(factor)) return false;
    // Copies again, so that a false return leaves the page's own data and name alone.
    PolygonData data = data_;
    std::string name = name_;
    if (tree_is_source_ && !ReadTree(data, name)) return false;
    if (data.faces == 0 || data.largest == 0) return false;
    if (name.empty()) name = name_;
    std::string file;
    // The file is written before the object changes: if that fails, shading, factor and shape all
    // stay as they were.
    if (!WriteEdited(name, !(data == data_), [&data](const std::string& target) {
            return WritePolygonFile(target, data, true, true, true);
        }, file))
        return false;
    polygon_.ShadeModel = flat_->isChecked() ? kGlFlat : kGlSmooth;
    factor.CopyTo(&polygon_.DataScale);
    polygon_.SetData(data, file);
    // Has to follow SetData, which still needs the data; the next Write compares against this.
    data_ = std::move(data);
    // A copy in the user's folder is the one shown and edited from now on.
    FollowWrittenFile(file);
    return true;
}

}  // namespace trevik
