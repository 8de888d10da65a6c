// The dialog of the chi(q, w) result file (HIQFILE): a section and a spin
// pair, handed to the scene workbench as a table of the band-pair sums over
// the q-mesh, one column per frequency.
#pragma once

#include "result_dialogs.h"

class QComboBox;

namespace nalbora {

class CVisualizeHiqDlg : public CVisualizeResultDlg {
    Q_OBJECT
public:
    CVisualizeHiqDlg(const QString& property, int kind, ViewContext context, QWidget* parent);
    void LoadResultFile(const QString& path) override;
    void OnVisualize() override;
    QComboBox* sections() const { return sections_; }
    QComboBox* spins() const { return spins_; }

private:
    QComboBox *sections_, *spins_;
};

}  // namespace nalbora
