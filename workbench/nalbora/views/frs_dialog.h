// The Fermi-surface dialog: the Fermi level, its unit, the spins drawn and
// the velocities as colour, symbols or vectors; it hands over the grid
// table and a scene of level surfaces.
#pragma once

#include "result_dialogs.h"
#include "views/frs_view.h"

class QCheckBox;
class QLineEdit;
class QRadioButton;

namespace nalbora {

class CVisualizeFrsDlg : public CVisualizeMatrElsCtrl {
    Q_OBJECT
public:
    CVisualizeFrsDlg(const QString& property, int kind, ViewContext context, QWidget* parent);
    void LoadResultFile(const QString& path) override;
    void OnVisualize() override;

    QLineEdit* fermi_level() const { return level_; }
    QRadioButton* ry() const { return ry_; }
    QRadioButton* ev() const { return ev_; }
    QCheckBox* by_colour() const { return colour_; }
    QCheckBox* by_symbols() const { return symbols_; }
    QCheckBox* by_vectors() const { return vectors_; }

private:
    void Show();
    void Collect();
    void OnUnit(int unit);

    views::FrsOptions options_;
    QLineEdit* level_;
    QRadioButton *ry_, *ev_, *up_, *down_, *both_;
    QCheckBox *colour_, *symbols_, *vectors_;
};

}  // namespace nalbora
