#pragma once
// The "Style" page of line strips: the strip as a construction tree of
// lines, points and their eight values, the rescale factor and the line
// width with its smoothing.

#include "shape_file_page.h"
#include "trevik/objects/line_strip_file.h"

class QLineEdit;
class QRadioButton;

namespace trevik {

class CLineStripWnd;

class CLineStylePage : public CShapeFilePage {
    Q_OBJECT
public:
    CLineStylePage(CLineStripWnd& strip, CSceneWindow& scene, int page);
    void OnInitDialog() override;
    QLineEdit* width() const { return width_; }
    QRadioButton* smooth() const { return smooth_; }
    QRadioButton* aliased() const { return aliased_; }
    void AddItem() override;

protected:
    bool Write() override;
    Actions AllowedOn(const QTreeWidgetItem* item) const override;
    bool LoadFile(const std::string& path) override;
    void ClearData() override { data_ = LineStripData{}; }
    void BuildTree() override;

private:
    bool ReadTree(LineStripData& data, std::string& name) const;
    void AddPoint(QTreeWidgetItem* line, int number);
    CLineStripWnd& strip_;
    LineStripData data_;  // as read
    QLineEdit* width_;
    QRadioButton *aliased_, *smooth_;
};

}  // namespace trevik
