/*
 * Keeps three mutually exclusive kind boxes and three groups of fields in step. A user's tick goes
 * through OnKind, which clears the other boxes, enables the fields in use and announces the mode
 * and the edit. Changes made by code block the boxes' signals, so they do not count as edits. The
 * widgets are the only store of the settings: Settings reads them afresh each time, and grid mode
 * is worked out from them.
 */
#include "grid_bar.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>

#include "lorvex/conversions.h"
#include "platform/archive.h"

namespace trevik {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

CGridGNBar::CGridGNBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("GridBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    auto* kinds = new QVBoxLayout;
    const char* const kind_texts[3] = {"1D Grid", "2D Grid", "3D Grid"};
    const char* const group_texts[3] = {"Set 1st Dimension Data", "Set 2nd Dimension Data", "Set 3rd Dimension Data"};
    for (std::size_t d = 0; d < 3; ++d) {
        QCheckBox* box = kinds_[d] = new QCheckBox(QString::fromUtf8(kind_texts[d]), this);
        box->setObjectName(QStringLiteral("GridKind%1").arg(d + 1));
        box->setToolTip(QStringLiteral("Set %1D Grid").arg(d + 1));
        box->setStatusTip(QStringLiteral("Check to set up %1D Grid").arg(d + 1));
        kinds->addWidget(box);
        connect(box, &QCheckBox::toggled, this, [this, d](bool checked) { OnKind(static_cast<int>(d), checked); });
    }
    row->addLayout(kinds);
    for (std::size_t d = 0; d < 3; ++d) {
        auto* group = new QGroupBox(QString::fromUtf8(group_texts[d]), this);
        auto* grid = new QGridLayout(group);
        grid->setContentsMargins(4, 2, 4, 2);
        points_[d] = new CSpinEdit(group);
        points_[d]->setObjectName(QStringLiteral("GridPoints%1").arg(d + 1));
        minimum_[d] = new QLineEdit(group);
        minimum_[d]->setObjectName(QStringLiteral("GridMin%1").arg(d + 1));
        maximum_[d] = new QLineEdit(group);
        maximum_[d]->setObjectName(QStringLiteral("GridMax%1").arg(d + 1));
        grid->addWidget(new QLabel(QStringLiteral("# of points:"), group), 0, 0);
        grid->addWidget(points_[d], 0, 1, 1, 3);
        grid->addWidget(new QLabel(QStringLiteral("Min"), group), 1, 0);
        grid->addWidget(minimum_[d], 1, 1);
        grid->addWidget(new QLabel(QStringLiteral("Max"), group), 1, 2);
        grid->addWidget(maximum_[d], 1, 3);
        row->addWidget(group, 1);
        // These signals come from the user's typing or the spin arrows and not from setText, so
        // filling the fields in Preset or Load does not report an edit.
        connect(points_[d], &CSpinEdit::textEdited, this, &CGridGNBar::edited);
        connect(minimum_[d], &QLineEdit::textEdited, this, &CGridGNBar::edited);
        connect(maximum_[d], &QLineEdit::textEdited, this, &CGridGNBar::edited);
    }
}

void CGridGNBar::Initialize() {
    initialising_ = false;
    for (std::size_t d = 0; d < 3; ++d) {
        points_[d]->SetRange(0, 10000);
        points_[d]->SetPosition(10);
        // The guard in OnKind is already lifted here, so without the blocker clearing a ticked box
        // would emit modeChanged and edited.
        const QSignalBlocker quiet(kinds_[d]);
        kinds_[d]->setChecked(false);
        kinds_[d]->setEnabled(false);
    }
    UpdateFields();
}

// Unticking the current box leaves none ticked, which ends grid mode. Ticks are ignored until
// Initialize has run.
void CGridGNBar::OnKind(int d, bool checked) {
    if (initialising_) return;
    if (checked)
        for (int other = 0; other < 3; ++other)
            if (other != d) {
                // Without the blocker, unticking the other box would enter OnKind again and
                // announce the change twice.
                const QSignalBlocker quiet(kinds_[static_cast<std::size_t>(other)]);
                kinds_[static_cast<std::size_t>(other)]->setChecked(false);
            }
    UpdateFields();
    emit modeChanged(grid_mode());
    emit edited();
}

// The ticks are kept, so disabling suspends grid mode and enabling resumes it with the same kind.
// modeChanged is emitted even if the mode is the same as before, so its receivers must accept
// repeats; edited is not emitted.
void CGridGNBar::EnableKinds(bool enable) {
    for (QCheckBox* box : kinds_) box->setEnabled(enable);
    UpdateFields();
    emit modeChanged(grid_mode());
}

// The first box stands for all three, since they are enabled and disabled together. A ticked but
// disabled kind, as Preset leaves it, is not grid mode.
bool CGridGNBar::grid_mode() const { return kinds_[0]->isEnabled() && GridDimensions(Settings().kinds) > 0; }

void CGridGNBar::UpdateFields() {
    const int used = kinds_[0]->isEnabled() ? GridDimensions(Settings().kinds) : 0;
    for (std::size_t d = 0; d < 3; ++d) {
        const bool on = static_cast<int>(d) < used;
        points_[d]->setEnabled(on);
        minimum_[d]->setEnabled(on);
        maximum_[d]->setEnabled(on);
    }
}

// With 2 dimensions the second box is ticked, groups one and two are filled and enabled, and the
// third is emptied. With 0 no index equals -1, so no box is ticked. No signal is emitted.
void CGridGNBar::Preset(int dimensions, const std::array<int, 3>& divisions, const std::array<double, 3>& minimum,
                        const std::array<double, 3>& maximum) {
    for (std::size_t d = 0; d < 3; ++d) {
        const bool used = static_cast<int>(d) < dimensions;
        {
            const QSignalBlocker quiet(kinds_[d]);
            kinds_[d]->setChecked(static_cast<int>(d) == dimensions - 1);
            kinds_[d]->setEnabled(false);
        }
        std::string text;
        if (used) lorvex::IntVal_to_CString(text, divisions[d]);
        points_[d]->SetText(text);
        lorvex::DblVal_to_CString(text, minimum[d]);
        minimum_[d]->setText(used ? Q(text) : QString());
        lorvex::DblVal_to_CString(text, maximum[d]);
        maximum_[d]->setText(used ? Q(text) : QString());
        // Enabled directly, because UpdateFields would find the kind boxes disabled and switch the
        // fields off.
        points_[d]->setEnabled(used);
        minimum_[d]->setEnabled(used);
        maximum_[d]->setEnabled(used);
    }
}

// Ticks are read whether or not the boxes are enabled, so a preset grid is reported too; grid_mode
// adds the enabled test.
GridSettings CGridGNBar::Settings() const {
    GridSettings grid;
    for (std::size_t d = 0; d < 3; ++d) {
        grid.kinds[d] = kinds_[d]->isChecked() ? 1 : 0;
        lorvex::CString_to_IntVal(points_[d]->Text(), grid.divisions[d]);
        lorvex::CString_to_DblVal(minimum_[d]->text().toStdString(), grid.minimum[d]);
        lorvex::CString_to_DblVal(maximum_[d]->text().toStdString(), grid.maximum[d]);
    }
    return grid;
}

// Written field by field, not dimension by dimension: three integers, then nine strings. Load
// depends on this order.
void CGridGNBar::Store(platform::Archive& archive) const {
    for (QCheckBox* box : kinds_) archive << static_cast<std::int32_t>(box->isChecked() ? 1 : 0);
    for (CSpinEdit* edit : points_) archive << edit->Text();
    for (QLineEdit* edit : minimum_) archive << edit->text().toStdString();
    for (QLineEdit* edit : maximum_) archive << edit->text().toStdString();
}

void CGridGNBar::Load(platform::Archive& archive) {
    std::array<std::int32_t, 3> states{};
    for (std::int32_t& state : states) state = archive.read_int32();
    std::array<std::string, 9> texts;
    for (std::string& text : texts) text = archive.read_string();
    for (std::size_t d = 0; d < 3; ++d) {
        {
            const QSignalBlocker quiet(kinds_[d]);
            kinds_[d]->setChecked(states[d] != 0);
        }
        points_[d]->SetText(texts[d]);
        // For the second dimension, d = 1, the divisions are texts[1], the minimum texts[4] and
        // the maximum texts[7].
        minimum_[d]->setText(Q(texts[3 + d]));
        maximum_[d]->setText(Q(texts[6 + d]));
    }
    // The enabled state of the boxes is not in the block, so the fields follow whatever it is now.
    // The caller must pass on the mode itself, as no modeChanged is emitted.
    UpdateFields();
}

}  // namespace trevik
