// The optics and susceptibility dialogs.
#pragma once

#include <array>

#include "result_dialogs.h"
#include "views/chi_view.h"
#include "views/opt_view.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;

namespace nalbora {

// Optics: limits, cutoff, relaxation rate and nine tensor components, drawn as a page.
class CVisualizeOptDlg : public CVisualizeMatrElsCtrl {
    Q_OBJECT
public:
    CVisualizeOptDlg(const QString& property, int kind, ViewContext context, QWidget* parent);
    void LoadResultFile(const QString& path) override;
    void OnVisualize() override;
    QCheckBox* component_box(int c) const { return ticks_[static_cast<std::size_t>(c)]; }

private:
    void Show();
    void Collect();
    void OnUnit(int unit);

    // Holds the values as typed, in the unit it names; current only after Collect.
    views::OptOptions options_;
    QLineEdit *wmin_, *wmax_, *cutoff_, *gamma_;
    // Both arrays are indexed 3 * row + column, so 5 is the yz component.
    std::array<QLineEdit*, 9> omega_{};
    std::array<QCheckBox*, 9> ticks_{};
    QRadioButton *ry_, *ev_;
};

// Susceptibility: one q-vector and one component at a time, sent as a table without a page.
class CVisualizeChiDlg : public CVisualizeMatrElsCtrl {
    Q_OBJECT
public:
    CVisualizeChiDlg(const QString& property, int kind, ViewContext context, QWidget* parent);
    void LoadResultFile(const QString& path) override;
    void OnVisualize() override;

private:
    void Show();
    void Collect();

    // Its q-vector and component are positions in the lists of loaded_, so the two belong to the
    // same load.
    views::ChiOptions options_;
    views::ChiLoaded loaded_;
    QComboBox *qvectors_, *components_;
    QRadioButton *im_, *re_, *per_ry_, *per_ev_;
    QPushButton* harmonics_;
};

}  // namespace nalbora
