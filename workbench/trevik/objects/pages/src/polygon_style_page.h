#pragma once
// The "Style" page of polygons and walls: the polygon files of a folder,
// "New..." and "Remove...", the chosen polygon as a construction tree of
// faces, normals, points and their values, the rescale factor and the
// shade model.
//
// The file is written only when the tree was edited and then differs from
// what was read, and only with the sheet's OK or Apply; a polygon of the
// installation's shared shapes is written to a copy in the user's data
// folder, which the object then shows.  Files of more than 100 faces show
// a notice instead of their tree and are never written back.  The factor
// is read before anything is applied.

#include <string>

#include "glyph_page.h"
#include "trevik/objects/polygon_file.h"

class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace trevik {

class CPolygonWnd;

class CPolygonStylePage : public CGlyphPage {
    Q_OBJECT
public:
    CPolygonStylePage(CPolygonWnd& polygon, CSceneWindow& scene, int page);
    void OnInitDialog() override;

    QListWidget* polygons() const { return list_; }
    QTreeWidget* tree() const { return tree_; }
    QLineEdit* factor() const { return factor_; }
    QRadioButton* flat() const { return flat_; }
    QRadioButton* smooth() const { return smooth_; }
    QPushButton* new_button() const { return new_; }
    QPushButton* remove_button() const { return remove_; }
    QGroupBox* group() const { return group_; }
    const std::string& folder() const { return folder_; }

    // The tree's commands on its current item ("&Add", "&Rename",
    // "&Delete"), as the context menu runs them.
    void AddItem();
    void RenameItem();
    void DeleteItem();

protected:
    bool Write() override;

private:
    bool ChooseFolder(const std::string& path);
    void LoadSelected();
    void OnBrowse();
    void OnNew();
    void OnRemove();
    void BuildTree();
    // The tree's polygon; false (and `data` untouched) while it shows the
    // notice of a large polygon.
    bool ReadTree(PolygonData& data, std::string& name) const;
    QTreeWidgetItem* AddValue(QTreeWidgetItem* parent, double value);
    void AddPoint(QTreeWidgetItem* points, int number, bool fresh);
    QTreeWidgetItem* AddFace(QTreeWidgetItem* root, int number, bool fresh);

    CPolygonWnd& polygon_;
    std::string folder_, name_;
    PolygonData data_;      // as read from the file
    bool tree_is_source_ = false;
    bool tree_edited_ = false;
    QString label_before_;
    QGroupBox* group_;
    QListWidget* list_;
    QTreeWidget* tree_;
    QPushButton *browse_, *new_, *remove_;
    QLineEdit* factor_;
    QRadioButton *flat_, *smooth_;
};

}  // namespace trevik
