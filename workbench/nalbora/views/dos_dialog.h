// The dialogs of the functions of energy: the density of states, the local
// Green function and the hybridisation function (one class for the three
// kinds), and the fat bands.  They share the energy window's controls.
#pragma once

#include <QWidget>

#include "result_dialogs.h"
#include "views/energy_controls.h"
#include "views/fat_view.h"

class QCheckBox;
class QLineEdit;
class QRadioButton;

namespace nalbora {

// "Limits" (From, To, EFermi), "Units" (Ry, eV), "Draw" (relative EF) and
// the harmonics button, bound to EnergyControls.
class EnergyWindowBox : public QWidget {
    Q_OBJECT
public:
    explicit EnergyWindowBox(QWidget* parent);
    // Shows the controls' state.
    void Show(const views::EnergyControls& c);
    // The texts as typed.
    void Collect(views::EnergyControls& c) const;

    QLineEdit* from() const { return from_; }
    QLineEdit* to() const { return to_; }
    QLineEdit* efermi() const { return efermi_; }
    QRadioButton* ry() const { return ry_; }
    QRadioButton* ev() const { return ev_; }
    QCheckBox* relative() const { return relative_; }
    QPushButton* harmonics() const { return harmonics_; }

signals:
    void unitChosen(int unit);
    void relativeToggled(bool relative);
    void harmonicsPressed();

private:
    QLineEdit *from_, *to_, *efermi_;
    QRadioButton *ry_, *ev_;
    QCheckBox* relative_;
    QPushButton* harmonics_;
};

// The switches of the energy window, shared by the dialogs below.
class CEnergyResultDlg : public CVisualizeMatrElsCtrl {
    Q_OBJECT
public:
    CEnergyResultDlg(const QString& property, int kind, ViewContext context, QWidget* parent);
    EnergyWindowBox* window_box() const { return box_; }
    views::EnergyControls& controls() { return controls_; }

protected:
    void OnUnit(int unit);
    void OnRelativeEf(bool relative);
    void OnHarmonics();
    // A file read: the tree and the controls shown anew.
    void Loaded();

    views::EnergyControls controls_;
    EnergyWindowBox* box_;
};

class CVisualizeDosCtrl : public CEnergyResultDlg {
    Q_OBJECT
public:
    CVisualizeDosCtrl(const QString& property, int kind, ViewContext context, QWidget* parent);
    void LoadResultFile(const QString& path) override;
    void OnVisualize() override;
};

class CVisualizeFatDlg : public CEnergyResultDlg {
    Q_OBJECT
public:
    CVisualizeFatDlg(const QString& property, int kind, ViewContext context, QWidget* parent);
    void LoadResultFile(const QString& path) override;
    void OnVisualize() override;

private:
    views::FatLoaded fat_;
};

}  // namespace nalbora
