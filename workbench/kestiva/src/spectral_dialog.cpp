/*
 * Runs the dialog that turns a spectral-function result file into a table and plot pages for the
 * scene workbench. LoadResultFile must succeed first: it stores the file and its last point index,
 * which OnVisualize needs to size its buffers and read the data. The result kind, fixed at
 * construction, selects the imaginary- or real-axis reader in both steps. The tree control edits
 * the dialog's own options object, and OnVisualize takes the table name and pages from that
 * object's shape at the moment of the click.
 */
#include "spectral_dialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>

#include "lorvex/conversions.h"
#include "platform/prompt.h"
#include "platform/ui/context_help.h"
#include "setup/widgets/number_edit.h"
#include "wbshared/handover.h"
#include "wbshared/result_tree_ctrl.h"

namespace kestiva {

namespace {

// The value starts at 0, so a text from which the conversion stores nothing counts as 0, which as
// an index means the sum.
int whole(const QLineEdit* edit) {
    int value = 0;
    lorvex::CString_to_IntVal(edit->text().trimmed().toStdString(), value);
    return value;
}

double real(const QLineEdit* edit) {
    double value = 0;
    lorvex::CString_to_DblVal(edit->text().trimmed().toStdString(), value);
    return value;
}

}  // namespace

// ---- the dialog -------------------------------------------------------------

CVisualizeMatrElsCtrl::CVisualizeMatrElsCtrl(views::ResultKind kind, QWidget* parent)
    : CHelpDialog(parent), kind_(kind), options_(kind) {
    setWindowTitle(tr("Spectral Function Visualization"));
    platform::ui::SetControlId(this, kSpectralDialogHelpId);
    // Both kinds share one window title; only the object name tells them apart.
    setObjectName(kind == views::ResultKind::imw ? QStringLiteral("CVisualizeImwDlg") : QStringLiteral("CVisualizeRewDlg"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    wmin_ = new QLineEdit(this);
    wmax_ = new QLineEdit(this);
    representation_ = new QLineEdit(QStringLiteral("0"), this);
    spin_ = new QLineEdit(QStringLiteral("0"), this);
    form->addRow(tr("Wmin:"), wmin_);
    form->addRow(tr("Wmax:"), wmax_);
    form->addRow(tr("Representation:"), representation_);
    form->addRow(tr("Spin:"), spin_);
    layout->addLayout(form);
    // The indexes are whole numbers from 0 (0: every representation or spin
    // summed): "1.2e-7" would be read as 0 and sum what was to be picked, so
    // a text that is none is marked as it is typed and refused by Visualize,
    // naming the box.  The limits go their own way (their page's "Syntax
    // error" after the table).
    using nalbora::setup::NumberKind;
    nalbora::setup::SetNumberRule(representation_, {"Representation", NumberKind::integer, 0, 1e6, true});
    // Spin accepts 0, 1 or 2: 0 sums, 1 or 2 picks one spin, and "3" is refused.
    nalbora::setup::SetNumberRule(spin_, {"Spin", NumberKind::integer, 0, 2, true});
    tree_ = new wbshared::ResultTreeCtrl(this);
    tree_->setObjectName(QStringLiteral("SpectralOptionsTree"));
    layout->addWidget(tree_, 1);
    auto* buttons = new QHBoxLayout;
    visualize_ = new QPushButton(tr("&Visualize Using Currently Selected Options"), this);
    connect(visualize_, &QPushButton::clicked, this, [this] { OnVisualize(); });
    buttons->addStretch(1);
    buttons->addWidget(visualize_);
    layout->addLayout(buttons);
    // Empty until a result is loaded.
    tree_->SetTree(&options_);
    resize(420, 520);
}

bool CVisualizeMatrElsCtrl::LoadResultFile(const std::string& file, const std::string& setup_name) {
    int nlast = -1;
    double wfrom = 0, wto = 0;
    std::string why;
    (kind_ == views::ResultKind::imw ? readers::VIZ_IMWINFO : readers::VIZ_REWINFO)(nlast, wfrom, wto, file, &why);
    // nlast starts at -1 and a negative value after the read means failure. Returning here, before
    // any member is assigned, keeps an earlier result loaded with its limits and tree.
    if (nlast < 0) {
        platform::ask(why, platform::PromptKind::ok, platform::PromptSeverity::warning);
        return false;
    }
    // Compared before file_ is overwritten. Loading the same path again refreshes the point count
    // and limits but keeps the drawing options the user has edited.
    const bool same = file == file_;
    file_ = file;
    nlast_ = nlast;
    std::string text;
    lorvex::DblVal_to_CString(text, wfrom);
    wmin_->setText(QString::fromStdString(text));
    lorvex::DblVal_to_CString(text, wto);
    wmax_->setText(QString::fromStdString(text));
    if (!same) {
        options_.setup_name = setup_name;
        options_.BuildOptionsTree();
        tree_->SetTree(&options_);
    }
    return true;
}

bool CVisualizeMatrElsCtrl::OnVisualize() {
    if (file_.empty() || nlast_ < 0) return false;
    // Applies the number rules set in the constructor, so an unfit index stops the run before
    // anything is read or sent.
    if (!nalbora::setup::RefuseUnfitNumbers(this)) return false;
    readers::SpectralSums sums;
    sums.allocate(nlast_);
    // The reader gets a copy of the point index, so nlast_ stays as loaded for the next click.
    int nlast = nlast_, error = 0;
    std::string why;
    (kind_ == views::ResultKind::imw ? readers::VIZ_IMWDATA : readers::VIZ_REWDATA)(
        nlast, real(wmin_), real(wmax_), whole(representation_), whole(spin_), sums, error, file_, &why);
    if (error != 0) {
        platform::ask(why, platform::PromptKind::ok, platform::PromptSeverity::warning);
        return false;
    }
    const views::SpectralTree model = options_.Shape();
    views::FunctionRanges ranges{};
    // The table comes before the pages because building it fills the ranges that the page builder
    // takes.
    const auto table = views::build_spectral_table(sums, nlast, kind_, model.table_name, ranges);
    if (!wbshared::SendImportData(*table)) return false;
    std::string message;
    // The limits go to the page builder as typed, while the reader above got them as numbers.
    const auto pages = views::build_spectral_pages(model, kind_, ranges, wmin_->text().toStdString(),
                                                   wmax_->text().toStdString(), message, sums.states);
    if (!pages) {
        platform::ask(message, platform::PromptKind::ok, platform::PromptSeverity::warning);
        // Still true: the table has already been sent, only the pages are missing.
        return true;
    }
    wbshared::SendImportPage(*pages);
    return true;
}

}  // namespace kestiva
