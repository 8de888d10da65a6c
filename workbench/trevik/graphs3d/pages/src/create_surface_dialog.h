#pragma once
// "Create Surface": what kind of data object table columns dropped on a
// 3D graph layer make (a 3D curve, a surface over a 2D grid, a
// cross-section of a 3D grid at f0) and how its values go onto the layer's
// axes.

#include <QDialog>

#include "trevik/graphs3d/layer3d_wnd.h"

class QComboBox;
class QLineEdit;
class QRadioButton;

namespace trevik {

class CCreateSurfaceDlg : public QDialog {
    Q_OBJECT
public:
    CCreateSurfaceDlg(int layer_kind, QWidget* parent = nullptr);
    const CreateSurfaceChoice& choice() const { return choice_; }
    QRadioButton* curve() const { return curve_; }
    QRadioButton* surface() const { return surface_; }
    QRadioButton* cross_section() const { return cross_; }
    QLineEdit* level() const { return level_; }
    QComboBox* mappings() const { return mappings_; }
    void accept() override;

private:
    int ChosenKind() const;
    void OnKind();
    int layer_kind_;
    CreateSurfaceChoice choice_;
    QRadioButton *curve_, *surface_, *cross_;
    QLineEdit* level_;
    QComboBox* mappings_;
};

// The workbench's hooks of the 3D graphs: the dialog for drops on layers,
// the explorer's table columns, the workbench's tables and the sheets of
// axes.
void RegisterGraph3DHooks();

}  // namespace trevik
