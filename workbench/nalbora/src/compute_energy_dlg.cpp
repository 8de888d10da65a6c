/*
 * Edits the limits, number of points, unit and k-mesh divisions of an EnergyWindowTask, with
 * captions and control ids picked by the task's family. Typed text goes into the task at once,
 * Refresh() carries values the other way, and a flag keeps the two directions apart. Checks wait
 * until the dialog is closed, which is refused while they fail. The susceptibility family also has
 * room for a q-point table, supplied through SetQPointTable() after construction.
 */
#include "compute_energy_dlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <array>
#include <cstring>

#include "nalbora/energy_window_task.h"
#include "platform/prompt.h"
#include "platform/ui/context_help.h"
#include "setup/widgets/number_edit.h"
#include "setup/widgets/setup_bars.h"

namespace nalbora {

namespace {

struct DialogTexts {
    const char* caption;
    const char* lower;
    const char* upper;
    const char* mesh;
    // Control ids of the lower and upper limits, the number of points, "Ry",
    // "eV" and the divisions.
    std::array<int, 6> ids;
};

DialogTexts texts(EnergyFamily family) {
    switch (family) {
        case EnergyFamily::dos:
            return {"DOS Calculation Options", "Emin:", "Emax:", "BZ divisions for k-mesh to compute DOS",
                    {5459, 5460, 5461, 5462, 5463, 5464}};
        case EnergyFamily::green_function:
            return {"Greens Function Calculation Options", "Emin:", "Emax:",
                    "BZ divisions for k-mesh to compute Im[G(w)]", {5466, 5467, 5468, 5469, 5470, 5471}};
        case EnergyFamily::hybridization:
            return {"Hybridization Calculation Options", "Emin:", "Emax:",
                    "BZ divisions for k-mesh to compute Im[G(w)]", {6123, 6124, 6125, 6126, 6127, 6128}};
        case EnergyFamily::optics:
            // The ids are listed one by one because they need not be consecutive: here the number
            // of points has 5294, between 5473 and 5474.
            return {"Optics Calculation Options", "OmgMin:", "OmgMax:",
                    "Divisions for k-mesh to compute optical properties", {5472, 5473, 5294, 5474, 5475, 5476}};
        // Serves susceptibility, and any family without a case of its own.
        default:
            return {"Susceptibility Options", "OmgMin:", "OmgMax:", "BZ divisions for k-mesh to compute susceptibility",
                    {5452, 5453, 5454, 5455, 5456, 5457}};
    }
}

}  // namespace

CComputeEnergyDlg::CComputeEnergyDlg(EnergyWindowTask& task, QWidget* parent) : CHelpDialog(parent), task_(task) {
    const DialogTexts t = texts(task.family());
    setWindowTitle(tr(t.caption));
    setObjectName(QStringLiteral("CComputeEnergyDlg"));
    auto* layout = new QVBoxLayout(this);
    auto* limits = new QGroupBox(tr("Limits"), this);
    auto* form = new QFormLayout(limits);
    lower_ = new QLineEdit(limits);
    upper_ = new QLineEdit(limits);
    points_ = new QLineEdit(limits);
    form->addRow(tr(t.lower), lower_);
    form->addRow(tr(t.upper), upper_);
    form->addRow(tr("# of &Points:"), points_);
    layout->addWidget(limits);
    auto* units = new QGroupBox(tr("Units"), this);
    auto* unit_row = new QHBoxLayout(units);
    ry_ = new QRadioButton(tr("Ry"), units);
    ev_ = new QRadioButton(tr("eV"), units);
    unit_row->addWidget(ry_);
    unit_row->addWidget(ev_);
    layout->addWidget(units);
    auto* mesh = new QGroupBox(tr(t.mesh), this);
    auto* mesh_form = new QFormLayout(mesh);
    divisions_ = new QLineEdit(mesh);
    mesh_form->addRow(tr("m1,m2,m3"), divisions_);
    layout->addWidget(mesh);
    // Only this family creates q_frame_, which SetQPointTable() tests before it places a table.
    if (task.family() == EnergyFamily::susceptibility) {
        layout->addWidget(new QLabel(tr("List q points for calculating chi(q,w) in the Table:"), this));
        auto* table_box = new QGroupBox(this);
        platform::ui::SetControlId(table_box, 5458);
        q_frame_ = new QVBoxLayout(table_box);
        layout->addWidget(table_box, 1);
        layout->addWidget(new QLabel(tr("Note that q-points must commensurate with the k-grid"), this));
        generate_ = new QPushButton(tr("Generate all allowed q-points"), this);
        platform::ui::SetControlId(generate_, 5412);
        layout->addWidget(generate_);
        // The function is looked up at the click, so it can be set after this connection is made;
        // while it is empty a press does nothing.
        connect(generate_, &QPushButton::clicked, this, [this] {
            if (generate_q_points_) generate_q_points_();
        });
    }
    // Same order as DialogTexts::ids, since one index walks both: for DOS, lower_ gets 5459 and
    // divisions_ gets 5464.
    QWidget* const controls[6] = {lower_, upper_, points_, ry_, ev_, divisions_};
    for (std::size_t k = 0; k < 6; ++k) platform::ui::SetControlId(controls[k], t.ids[k]);
    // The labels without their colons name the fields in the messages.
    const auto name = [](const char* label) { return std::string(label, std::strlen(label) - 1); };
    // name() cuts the last character whatever it is, so "Emin:" becomes "Emin"; the label must not
    // be empty.
    setup::SetNumberRule(lower_, setup::number_rules::window_limit(name(t.lower)));
    setup::SetNumberRule(upper_, setup::number_rules::window_limit(name(t.upper)));
    setup::SetNumberRule(points_, setup::number_rules::window_points());
    setup::SetNumberRule(divisions_, setup::number_rules::window_mesh("m1,m2,m3"));
    auto* close = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(close, &QDialogButtonBox::rejected, this, &CComputeEnergyDlg::reject);
    layout->addWidget(close);

    // textChanged fires for setText() too, so refreshing_ keeps Refresh() from writing back into
    // the task. The text is stored as typed, even when it is not yet a fit number.
    const auto bind = [this](QLineEdit* field, std::string EnergyWindowTask::*member) {
        connect(field, &QLineEdit::textChanged, this, [this, member](const QString& text) {
            if (!refreshing_) task_.*member = text.toStdString();
        });
    };
    bind(lower_, &EnergyWindowTask::lower);
    bind(upper_, &EnergyWindowTask::upper);
    bind(points_, &EnergyWindowTask::points);
    bind(divisions_, &EnergyWindowTask::divisions);
    // clicked, unlike toggled, is not emitted by setChecked(), so the Refresh() that follows
    // cannot set off another unit change.
    connect(ry_, &QRadioButton::clicked, this, [this] {
        task_.OnUnitRy();
        Refresh();
    });
    connect(ev_, &QRadioButton::clicked, this, [this] {
        task_.OnUnitEv();
        Refresh();
    });
    Refresh();
}

// The Close button ends up here, as does Escape. Edits are already in the task by now, so this
// path checks them and does not undo them; each early return leaves the dialog open.
void CComputeEnergyDlg::reject() {
    if (!setup::RefuseUnfitNumbers(this)) return;
    // A window whose limits fit one by one may still be no window.
    if (const std::string problem = task_.Problem(); !problem.empty()) {
        platform::ask(problem, platform::PromptKind::ok, platform::PromptSeverity::warning);
        lower_->setFocus();
        return;
    }
    QDialog::reject();
}

// Can be called again: deleting the old view also takes it out of the layout, and on a first call
// the pointer is null. For families without a q-point frame both arguments are ignored.
void CComputeEnergyDlg::SetQPointTable(setup::BZoneTable& points, std::function<void()> generate) {
    if (q_frame_ == nullptr) return;
    delete q_view_;
    q_view_ = new setup::BZoneTableView(points, q_frame_->parentWidget());
    q_frame_->addWidget(q_view_);
    generate_q_points_ = std::move(generate);
}

void CComputeEnergyDlg::Refresh() {
    if (q_view_ != nullptr) q_view_->refresh();
    refreshing_ = true;
    lower_->setText(QString::fromStdString(task_.lower));
    upper_->setText(QString::fromStdString(task_.upper));
    points_->setText(QString::fromStdString(task_.points));
    divisions_->setText(QString::fromStdString(task_.divisions));
    // Unit 0 is Ry and 1 is eV. The checked button of an exclusive pair ignores setChecked(false),
    // so going from Ry to eV takes effect when eV is checked, which clears Ry.
    ry_->setChecked(task_.unit == 0);
    ev_->setChecked(task_.unit == 1);
    refreshing_ = false;
}

}  // namespace nalbora
