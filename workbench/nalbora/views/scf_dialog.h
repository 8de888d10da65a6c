// The charge-density and full-potential dialogs (one class for both kinds):
// the mode ("2D Plot", "3D Plot", "3D Cross"), the limits, the points A to
// D, the divisions, the vector drawing and the atoms and bonds of the
// region.
#pragma once

#include <array>

#include "result_dialogs.h"
#include "views/scf_view.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QTabBar;

namespace nalbora {

class CVisualizeScfCtrl : public CVisualizeMatrElsCtrl {
    Q_OBJECT
public:
    CVisualizeScfCtrl(const QString& property, int kind, ViewContext context, QWidget* parent);
    void LoadResultFile(const QString& path) override;
    void OnVisualize() override;

    QTabBar* mode_tabs() const { return tabs_; }
    QLineEdit* point_edit(int i) const { return points_[static_cast<std::size_t>(i)]; }
    QSpinBox* division(int i) const { return divisions_[static_cast<std::size_t>(i)]; }
    QLineEdit* first_limit() const { return first_; }
    QLineEdit* second_limit() const { return second_; }

private:
    void Show();
    void Collect();
    void SetMode(int mode);
    void OnUnit(int unit);

    views::ScfOptions options_;
    QTabBar* tabs_;
    QGroupBox *limits_, *geometry_;
    QLabel *first_label_, *second_label_;
    QLineEdit *first_, *second_;
    QRadioButton *first_unit_, *second_unit_;
    std::array<QLineEdit*, 12> points_{};
    std::array<QSpinBox*, 3> divisions_{};
    QCheckBox *colour_, *symbols_, *vectors_, *bonds_;
    QLineEdit *bond_length_, *atom_size_, *bond_thickness_;
};

}  // namespace nalbora
