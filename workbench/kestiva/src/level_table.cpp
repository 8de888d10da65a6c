/*
 * Edits the correlated levels of a set-up in a shared item table, seen as a grid, as explorer
 * items and through a property sheet per level. Level records enter through SetLevelTable as rows
 * and leave through GetLevelTable from the row editors. The grid and the property page test the
 * degeneracy with one common rule. The order of the five values is written out in several places
 * here, and these must change together.
 */
#include "level_table.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QVBoxLayout>

#include "control_edits.h"
#include "glemmar/property_help_sheet.h"
#include "platform/ui/context_help.h"
#include "platform/prompt.h"
#include "setup/number_fields.h"
#include "wbshared/item_table_view.h"

namespace kestiva {

namespace {

// An editor's fields 2..6 are the level's five values.
constexpr int kFields = 7;

// The icons and captions follow the order of editor fields 2 to 6; the energy's caption is
// "Level".
const wbshared::TreeLook kLevelLook = {
    "KST_ICON_LEVEL",
    {"KST_ICON_LEVEL_ENER", "KST_ICON_LEVEL_LREP", "KST_ICON_LEVEL_TPAR", "KST_ICON_LEVEL_ECON",
     "KST_ICON_LEVEL_HYBR"},
    {"Level", "Degeneracy", "Quarter of Bandwidth", "Conduction band position", "Hybridization"}};

// A level's degeneracy counts its states: a whole number of at least one
// (a level of none would drop out of the engine's sums) and, as the model
// file's reader takes it, at most a thousand.
const nalbora::setup::NumberRule kDegeneracy{"Degeneracy", nalbora::setup::NumberKind::integer, 1, 1000, true};
// Counted with the empty cell that starts a row: "", title, energy, degeneracy gives 3, although
// the degeneracy is the third heading of the view.
constexpr int kDegeneracyColumn = 3;

// Cell 0 stays empty, cell 1 is the title and cells 2 to 6 are the values, in the order in which
// GetLevelTable reads them back.
wbshared::GridRow row_of(const Level& level) {
    return {"", level.title, level.energy, level.degeneracy, level.quarter_bandwidth, level.conduction_centre,
            level.hybridization};
}

}  // namespace

CSetLevelGeneralPage::CSetLevelGeneralPage(wbshared::ItemTable& table, int level)
    : platform::ui::PropertyPage(tr("General"), 9851), table_(table), level_(level) {
    auto* layout = new QVBoxLayout(this);
    auto* correlated = new QGroupBox(tr("Correlated Level"), this);
    auto* form = new QFormLayout(correlated);
    title = new_edit(correlated, "level_title", 9852);
    energy = new_edit(correlated, "level_energy", 9853);
    degeneracy = new_edit(correlated, "level_degeneracy", 9854);
    form->addRow(tr("Title"), title);
    form->addRow(tr("Energy"), energy);
    form->addRow(tr("Degeneracy"), degeneracy);
    layout->addWidget(correlated);
    auto* band = new QGroupBox(tr("Conduction Band"), this);
    form = new QFormLayout(band);
    centre = new_edit(band, "level_centre", 9855);
    hybridization = new_edit(band, "level_hybridization", 9856);
    form->addRow(tr("Center"), centre);
    form->addRow(tr("Hybridization"), hybridization);
    layout->addWidget(band);
    auto* quarter = new QGroupBox(tr("t=Bandwidth/4"), this);
    form = new QFormLayout(quarter);
    width = new_edit(quarter, "level_width", 9857);
    form->addRow(width);
    layout->addWidget(quarter);
    layout->addStretch(1);
    // textEdited reports typing but not setText, so filling the page in OnInitDialog does not mark
    // it as modified.
    for (QLineEdit* edit : {title, energy, degeneracy, width, centre, hybridization})
        connect(edit, &QLineEdit::textEdited, this, [this] { SetModified(); });
}

void CSetLevelGeneralPage::OnInitDialog() {
    if (level_ < 0 || level_ >= table_.count()) return;
    const wbshared::ItemEditor& e = table_.editor(level_);
    title->setText(QString::fromStdString(e.label));
    // This order is that of the fields, not of the form, which shows the width last: energy goes
    // to field 2, width to 4 and hybridization to 6. OnApply must use the same order. A level
    // outside the table leaves the page blank.
    QLineEdit* const values[] = {energy, degeneracy, width, centre, hybridization};
    for (int k = 0; k < 5; ++k) values[k]->setText(QString::fromStdString(e.fields[static_cast<std::size_t>(k + 2)]));
}

// The degeneracy is tested before anything is written, so a refused text such as "0" or "1001"
// leaves the level unchanged and the sheet open, with the text selected for correction.
bool CSetLevelGeneralPage::OnApply() {
    if (const std::string problem = nalbora::setup::NumberProblem(kDegeneracy, degeneracy->text().toStdString());
        !problem.empty()) {
        platform::ask(problem, platform::PromptKind::ok, platform::PromptSeverity::warning);
        degeneracy->setFocus();
        degeneracy->selectAll();
        return false;
    }
    if (IsModified() && level_ >= 0 && level_ < table_.count()) {
        wbshared::ItemEditor& e = table_.editor(level_);
        e.label = title->text().toStdString();
        const QLineEdit* const values[] = {energy, degeneracy, width, centre, hybridization};
        for (int k = 0; k < 5; ++k) e.fields[static_cast<std::size_t>(k + 2)] = values[k]->text().toStdString();
        // The row (and with it the explorer's labels) follows the editor.
        table_.update_row(level_);
    }
    return PropertyPage::OnApply();
}

// The sheet is modal, so the call returns after it has closed. That is why the properties handler
// below can use a temporary CLevelWnd.
int CLevelWnd::ShowProperties(QWidget* parent) {
    glemmar::CPropertyHelpSheet sheet(QObject::tr("Level Properties"), parent);
    sheet.setObjectName(QStringLiteral("LevelProperties"));
    sheet.AddPage(new CSetLevelGeneralPage(table_, level_));
    return sheet.DoModal() == platform::ui::PropertySheet::IDOK ? 1 : 0;
}

// The row given here has the layout of row_of: title "Lev", energy 0.0, degeneracy 2, quarter
// width 0.5, centre 0.0 and hybridization 0.0.
CSetupWnd::CSetupWnd(QWidget* parent)
    : table_(kFields, wbshared::GridRow{"", "Lev", "0.0", "2", "0.5", "0.0", "0.0"}, false, " levels(s) defined.") {
    view_ = new wbshared::ItemTableView(
        table_, {"Level", "Energy", "Degeneracy", "Width/4", "Cond.Band", "Hybridization"}, 1, QObject::tr("&Add Level"),
        parent);
    view_->setObjectName(QStringLiteral("CSetupWnd"));
    view_->setTreeLook(kLevelLook);
    // "P&roperties..." of a level: the sheet of the level in that row.
    view_->setPropertiesHandler([this](int level) { CLevelWnd(table_, level).ShowProperties(view_); });
    // An empty answer accepts the text, so columns other than the degeneracy take what is typed.
    view_->setCellCheck([](int column, const std::string& text) {
        return column == kDegeneracyColumn ? nalbora::setup::NumberProblem(kDegeneracy, text) : std::string();
    });
}

// If the parent widget has already deleted the view, the QPointer is null and the delete does
// nothing.
CSetupWnd::~CSetupWnd() { delete view_.data(); }

std::vector<Level> CSetupWnd::GetLevelTable() const {
    std::vector<Level> levels;
    for (int i = 0; i < table_.count(); ++i) {
        const wbshared::ItemEditor& e = table_.editor(i);
        levels.push_back(Level{e.label, e.fields[2], e.fields[3], e.fields[4], e.fields[5], e.fields[6]});
    }
    return levels;
}

// A short list is filled up with blank rows to kInitialRows; a longer one is not cut. Blank rows
// have no title and so do not count as levels, but a blank title in the middle of the list would
// also hide the levels after it.
void CSetupWnd::SetLevelTable(const std::vector<Level>& levels) {
    std::vector<wbshared::GridRow> rows;
    for (const Level& level : levels) rows.push_back(row_of(level));
    while (rows.size() < static_cast<std::size_t>(wbshared::kInitialRows)) rows.emplace_back();
    table_.set_rows(std::move(rows));
}

}  // namespace kestiva
