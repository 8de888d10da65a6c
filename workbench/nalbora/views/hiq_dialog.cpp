/*
 * Offers the sections and spin pairs of a chi(q,w) file and sends the chosen combination as a data
 * table, with no drawing after it. The position in the spin list encodes the pair, so the loop
 * that fills the list and the arithmetic in OnVisualize must change together.
 */
#include "hiq_dialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QVBoxLayout>

#include "wbshared/handover.h"
#include "views/hiq_view.h"

namespace nalbora {

CVisualizeHiqDlg::CVisualizeHiqDlg(const QString& property, int kind, ViewContext context, QWidget* parent)
    : CVisualizeResultDlg(property, kind, std::move(context), parent) {
    setWindowTitle(tr("Chi(q,w) Harmonics Visualization"));
    setObjectName(QStringLiteral("CVisualizeHiqDlg"));
    auto* form = new QFormLayout;
    sections_ = new QComboBox(this);
    spins_ = new QComboBox(this);
    form->addRow(tr("Section:"), sections_);
    form->addRow(tr("Spins:"), spins_);
    body()->addLayout(form);
    AddVisualizeButton();
}

void CVisualizeHiqDlg::LoadResultFile(const QString& path) {
    CVisualizeResultDlg::LoadResultFile(path);
    std::vector<std::string> names;
    int nspin = 1;
    const std::string problem = views::hiq_sections(path.toStdString(), names, &nspin);
    // Both lists are emptied even if reading failed, so no choice of the previous file survives.
    // With two spins the pairs are added in the order 11, 12, 21, 22.
    sections_->clear();
    spins_->clear();
    for (const std::string& n : names) sections_->addItem(QString::fromStdString(n));
    if (problem.empty())
        for (int s1 = 1; s1 <= nspin; ++s1)
            for (int s2 = 1; s2 <= nspin; ++s2) spins_->addItem(QStringLiteral("%1%2").arg(s1).arg(s2));
    Refuse(problem);
}

void CVisualizeHiqDlg::OnVisualize() {
    const int pair = spins_->currentIndex();
    // Four entries mean two spins. Index 2 then gives 2 / 2 + 1 = 2 and 2 % 2 + 1 = 1, the pair
    // 21. An empty list has index -1 and yields 0 for both spins.
    const int nspin = spins_->count() == 4 ? 2 : 1;
    const views::HiqChoice choice{sections_->currentIndex(), pair < 0 ? 0 : pair / nspin + 1, pair < 0 ? 0 : pair % nspin + 1};
    const std::string name = "Chi(q,w) Harmonics Data of " + context_.setup_name();
    Visualize(
        "Importing the Chi(q,w) Harmonics into Data Table",
        [&] {
            Send(views::build_hiq_table(file_.toStdString(), name, choice), wbshared::SendImportData);
            // The view hands over a table only.
            return false;
        },
        "", nullptr);
}

}  // namespace nalbora
