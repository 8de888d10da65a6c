// The atoms and structure dialog: a cube or a plane of the crystal, the
// bonds, the sizes, the harmonics in which orbitals are named and drawn.
#pragma once

#include <array>

#include "result_dialogs.h"
#include "views/atm_view.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QTabBar;

namespace nalbora {

class CVisualizeAtmDlg : public CVisualizeMatrElsCtrl {
    Q_OBJECT
public:
    CVisualizeAtmDlg(const QString& property, int kind, ViewContext context, QWidget* parent);
    void LoadResultFile(const QString& path) override;
    void OnVisualize() override;

private:
    void Show();
    void Collect();

    views::AtmOptions options_;
    QTabBar* tabs_;
    QGroupBox* region_;
    std::array<QLineEdit*, 12> points_{};
    QCheckBox *bonds_, *mags_;
    QLineEdit *cluster_, *spheres_, *tubes_;
    QPushButton* harmonics_;
};

}  // namespace nalbora
