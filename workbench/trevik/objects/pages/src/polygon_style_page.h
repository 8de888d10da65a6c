#pragma once
// The "Style" page of polygons and walls: the polygon as a construction
// tree of faces, normals, points and their twelve values, the rescale
// factor and the shade model.

#include "shape_file_page.h"
#include "trevik/objects/polygon_file.h"

class QRadioButton;

namespace trevik {

class CPolygonWnd;

class CPolygonStylePage : public CShapeFilePage {
    Q_OBJECT
public:
    CPolygonStylePage(CPolygonWnd& polygon, CSceneWindow& scene, int page);
    void OnInitDialog() override;
    QRadioButton* flat() const { return flat_; }
    QRadioButton* smooth() const { return smooth_; }
    void AddItem() override;

protected:
    bool Write() override;
    Actions AllowedOn(const QTreeWidgetItem* item) const override;
    bool LoadFile(const std::string& path) override;
    void ClearData() override { data_ = PolygonData{}; }
    void BuildTree() override;

private:
    // The tree's polygon; false after a message on a label that is no number.
    bool ReadTree(PolygonData& data, std::string& name) const;
    void AddPoint(QTreeWidgetItem* points, int number, bool fresh);
    QTreeWidgetItem* AddFace(QTreeWidgetItem* root, int number, bool fresh);
    CPolygonWnd& polygon_;
    PolygonData data_;  // as read
    QRadioButton *flat_, *smooth_;
};

}  // namespace trevik
