/*
 * Lets the user choose a curve or surface and a routine, fits the chosen data on an output grid,
 * writes the result to a data table and can bind the connection to it. Choosing an owner analyses
 * its argument column and presets the grid bar; Make Fit then reads its grid from that bar. The
 * connection is looked up again by name before each fit or undo, because it may have gone in the
 * meantime. A rebinding record, filled by the fit and used by the rebind and the undo, holds names
 * and stored bytes instead of pointers, so it survives the replacement of a table.
 */
#include "fits_bar.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>

#include <algorithm>

#include "data_view.h"
#include "fits_window.h"
#include "glemmar/import_objects.h"
#include "glemmar/tree_handles.h"
#include "lorvex/conversions.h"
#include "page_tree.h"
#include "platform/archive.h"
#include "platform/prompt.h"
#include "trevik/column_catalogue.h"
#include "trevik/data_table.h"
#include "trevik_frame.h"
#include "workbench_host.h"

namespace trevik {

namespace {

using platform::PromptAnswer;
using platform::PromptKind;
using platform::PromptSeverity;

// Indexed by the role number, so the order must follow the roles: argument, function, error bar.
constexpr const char* kRoleNames[3] = {"argument", "function", "error bar"};

// The grid of the owner's kind: a 2D curve's argument is a line, a
// surface's a 2D grid, a cross-section's a 3D grid; a 3D curve has none.
int OwnerDimensions(const DataConnection& owner) {
    switch (owner.owner_kind()) {
        case kOwnerCurve2D: return 1;
        case kOwnerSurface3D: return 2;
        case kOwnerCross3D: return 3;
        default: return 0;
    }
}

// Gives "table::column" for messages. The role must be bound, since its column is dereferenced. A
// table the directory does not know leaves the first part empty, as in "::column".
std::string Full(const TableDirectory& tables, const DataConnection& owner, int role) {
    const int index = tables.IndexOf(owner.table(role));
    return (index > 0 ? tables.TableName(index) : std::string()) + "::" + owner.column(role)->name();
}

// The numbers of a bound role's column, or why they cannot be had.
std::string ReadColumn(const TableDirectory& tables, const DataConnection& owner, int role, ColumnNumbers& out) {
    const DataColumn& column = *owner.column(role);
    // One cell that cannot be read as a number fails the whole column. Callers take an empty
    // return as success and any other text as the reason to show.
    if (!GetNumbers(column.cells(), GetDataShape(column.cells()), out))
        return "The " + std::string(kRoleNames[role]) + " column " + Full(tables, owner, role) +
               " holds a cell that is not a number.";
    return {};
}

// Puts commas between values only: three values give two commas, and an empty vector gives an
// empty cell.
std::string Joined(const std::vector<double>& values) {
    std::string text;
    for (std::size_t k = 0; k < values.size(); ++k) {
        if (k > 0) text += ',';
        text += NumberText(values[k]);
    }
    return text;
}

// Values of data that were not fitted stay the no-value marker; trailing
// ones are left out of the cell.
std::string JoinedFits(std::vector<double> values) {
    while (!values.empty() && IsMissing(values.back())) values.pop_back();
    // Markers between values are kept so that each later value stays at its datum position. For
    // example {a, missing, b, missing} becomes three entries, and a row with nothing but markers
    // becomes an empty cell.
    return Joined(values);
}

}  // namespace

// ---- the routine list ------------------------------------------------------------

CFitsGNList::CFitsGNList(CTrevikFrame& workbench, QWidget* parent) : QComboBox(parent), workbench_(workbench) {}

// Refills the entries and kinds_ in step, so that entry n has its code at kinds_[n] even when some
// routines are left out. With codes for three routines of which only the second computes, the list
// has one entry, and index 0 gives the second routine's code.
void CFitsGNList::FillRoutines(const std::string& select) {
    const CFitsGNCustom& custom = workbench_.GetFitsCustom();
    // Clearing and adding entries move the current index. Without the block the owner would be
    // told of a choice while kinds_ is still incomplete.
    blockSignals(true);
    clear();
    kinds_.clear();
    for (std::size_t k = 0; k < custom.routine_names.size() && k < custom.routine_codes.size(); ++k) {
        // A routine that computes nothing is not offered.
        if (!FitKindComputes(custom.routine_codes[k])) continue;
        addItem(QString::fromStdString(custom.routine_names[k]));
        kinds_.push_back(custom.routine_codes[k]);
    }
    blockSignals(false);
    const int found = findText(QString::fromStdString(select), Qt::MatchStartsWith);
    // Passing through -1 makes a selection of entry 0 announce itself even if that entry is
    // already current. If nothing is found, the explicit signal below covers the empty list, where
    // the index never changes.
    setCurrentIndex(-1);
    setCurrentIndex(found);
    if (found < 0) emit currentIndexChanged(-1);
}

// Returns 0 when nothing is selected, which OnRoutine takes as the order to remove the routine's
// bar.
int CFitsGNList::SelectedKind() const {
    const int index = currentIndex();
    return index >= 0 && index < static_cast<int>(kinds_.size()) ? kinds_[static_cast<std::size_t>(index)] : 0;
}

// ---- the bar ---------------------------------------------------------------------

CFitsGNBar::CFitsGNBar(CFitsGNFrm& frame, QWidget* parent) : QWidget(parent), frame_(frame) {
    setObjectName(QStringLiteral("FitsBar"));
    CTrevikFrame& workbench = frame.workbench();
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 4, 4, 2);
    fit_ = new glemmar::CBarButton(QStringLiteral("&Make Fit"), this);
    fit_->setObjectName(QStringLiteral("MakeFit"));
    fit_->setToolTip(QStringLiteral("Make fit now"));
    fit_->setStatusTip(QStringLiteral("Make curve/surface fit and draw it."));
    undo_ = new glemmar::CBarButton(QStringLiteral("&Undo"), this);
    undo_->setObjectName(QStringLiteral("UndoFit"));
    all_data_ = new QCheckBox(QStringLiteral("Fit all data in function column;"), this);
    grid->addWidget(fit_, 0, 0);
    grid->addWidget(undo_, 1, 0);
    grid->addWidget(all_data_, 0, 1, 1, 2);
    const char* const datum_texts[2] = {"from iDat = ", "to iDat = "};
    // Label and field take two grid columns for each k: columns 1 and 2 for the first datum, 3 and
    // 4 for the last.
    for (std::size_t k = 0; k < 2; ++k) {
        data_[k] = new CSpinEdit(this);
        data_[k]->setObjectName(QStringLiteral("FitsDatum%1").arg(k));
        grid->addWidget(new QLabel(QString::fromUtf8(datum_texts[k]), this), 1, 1 + 2 * static_cast<int>(k));
        grid->addWidget(data_[k], 1, 2 + 2 * static_cast<int>(k));
        connect(data_[k], &CSpinEdit::textEdited, this, [this] { frame_.workbench().SetModified(1); });
    }
    owner_list_ = new CDataConnectionList(workbench, this);
    owner_list_->setObjectName(QStringLiteral("FitsOwner"));
    routine_list_ = new CFitsGNList(workbench, this);
    routine_list_->setObjectName(QStringLiteral("FitsRoutine"));
    table_ = new QLineEdit(this);
    table_->setObjectName(QStringLiteral("FitsTable"));
    auto* owner_label = new QLabel(QStringLiteral("&Select Curve/Surface to fit:"), this);
    owner_label->setBuddy(owner_list_);
    grid->addWidget(owner_label, 2, 0, 1, 2);
    grid->addWidget(owner_list_, 3, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Fitting routine:"), this), 2, 3);
    grid->addWidget(routine_list_, 3, 3, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Save fit data in:"), this), 2, 5);
    grid->addWidget(table_, 3, 5);

    const char* const kind_texts[3] = {"1D Grid", "2D Grid", "3D Grid"};
    const char* const group_texts[3] = {"1st Dimension Data", "2nd Dimension Data", "3rd Dimension Data"};
    for (std::size_t d = 0; d < 3; ++d) {
        auto* group = new QGroupBox(QString::fromUtf8(group_texts[d]), this);
        auto* g = new QGridLayout(group);
        g->setContentsMargins(4, 2, 4, 2);
        found_kinds_[d] = new QCheckBox(QString::fromUtf8(kind_texts[d]), group);
        found_points_[d] = new QLineEdit(group);
        found_min_[d] = new QLineEdit(group);
        found_max_[d] = new QLineEdit(group);
        g->addWidget(found_kinds_[d], 0, 0, 1, 2);
        g->addWidget(new QLabel(QStringLiteral("# of points:"), group), 0, 2);
        g->addWidget(found_points_[d], 0, 3);
        g->addWidget(new QLabel(QStringLiteral("Min"), group), 1, 0);
        g->addWidget(found_min_[d], 1, 1);
        g->addWidget(new QLabel(QStringLiteral("Max"), group), 1, 2);
        g->addWidget(found_max_[d], 1, 3);
        // These fields only report what was found in the chosen data. ShowGrid fills them, and the
        // grid used for the fit is set in the separate grid bar.
        for (QWidget* w : {static_cast<QWidget*>(found_kinds_[d]), static_cast<QWidget*>(found_points_[d]),
                           static_cast<QWidget*>(found_min_[d]), static_cast<QWidget*>(found_max_[d])})
            w->setEnabled(false);
        grid->addWidget(group, 4, 2 * static_cast<int>(d), 1, 2);
    }
    grid->setColumnStretch(5, 1);

    connect(fit_, &QPushButton::clicked, this, [this] { Guarded("a fit", [this] { MakeFit(); }); });
    connect(undo_, &QPushButton::clicked, this, [this] { Guarded("undoing a fit", [this] { Undo(); }); });
    // A fit of all data ignores the datum range, so the two range fields are disabled while the
    // box is checked.
    connect(all_data_, &QCheckBox::toggled, this, [this](bool on) {
        if (initialising_) return;
        all_data_flag_ = on ? 1 : 0;
        for (CSpinEdit* edit : data_) edit->setEnabled(!on);
        frame_.workbench().SetModified(1);
    });
    // A choice is part of the window's record: the project is modified.
    connect(owner_list_, &QComboBox::currentIndexChanged, this, [this] {
        Guarded("choosing a curve", [this] { OnOwner(); });
        if (!initialising_) frame_.workbench().SetModified(1);
    });
    connect(routine_list_, &QComboBox::currentIndexChanged, this, [this] {
        Guarded("choosing a routine", [this] { OnRoutine(); });
        if (!initialising_) frame_.workbench().SetModified(1);
    });
    // textEdited is sent for the user's typing but not for setText, so the default name set in
    // InitializeBar does not mark the project as modified.
    connect(table_, &QLineEdit::textEdited, this, [this] { frame_.workbench().SetModified(1); });
}

CFitsGNBar::~CFitsGNBar() {
    // The rows belong to the workbench's tree and are not Qt children of this bar, so they have to
    // be removed by hand.
    for (HTREEITEM item : items_) DeleteTreeItem(item);
}

CTrevikFrame& CFitsGNBar::workbench() const { return frame_.workbench(); }

// Gives the bar its starting state once the frame and its view exist. The order matters: the tree
// rows must be there before the lists are filled, because filling them triggers the choice
// handlers, and those set the icons of the rows.
void CFitsGNBar::InitializeBar(const std::string& owner, const std::string& routine) {
    // Cleared first, because OnOwner and OnRoutine return at once while it is set. The fills below
    // would then select entries without finding a connection or making a routine bar.
    initialising_ = false;
    owner_name_ = owner;
    routine_name_ = routine;
    table_->setText(QString::fromStdString("Data " + frame_.view()->name()));
    const HTREEITEM window = frame_.view()->tree_item();
    items_[0] = InsertTreeItem("Performs Curve Interpolations, etc.", "TRV_ICON_Info", window, glemmar::TVI_LAST);
    items_[1] = InsertTreeItem("Make Fit", "TRV_ICON_Apply_Hidden", window, glemmar::TVI_LAST);
    items_[2] = InsertTreeItem("Undo Fit", "TRV_ICON_Undo_Hidden", window, glemmar::TVI_LAST);
    all_data_->setChecked(all_data_flag_ != 0);
    // The enabled state is set here as well as in the toggle handler, since setChecked sends no
    // signal when the box already has that state.
    for (CSpinEdit* edit : data_) {
        edit->SetRange(0, 1000);
        edit->SetPosition(0);
        edit->setEnabled(all_data_flag_ == 0);
    }
    owner_list_->FillConnections(owner_name_);
    routine_list_->FillRoutines(routine_name_);
    // A name that matches no routine falls back to the first one offered, so a new window can fit
    // as soon as a curve is chosen.
    if (routine_list_->currentIndex() < 0 && routine_list_->count() > 0) routine_list_->setCurrentIndex(0);
    UpdateButtons();
}

// Brings the buttons and their tree rows in line with the state. A fit needs both a connection and
// a routine bar. Call this after any change to owner_, routine_bar_ or undo_available_, because
// MakeFit and Undo also consult the enabled state of the buttons.
void CFitsGNBar::UpdateButtons() {
    const bool can_fit = owner_ != nullptr && routine_bar_ != nullptr;
    fit_->EnableWindow(can_fit);
    SetTreeIcon(items_[1], can_fit ? "TRV_ICON_Apply" : "TRV_ICON_Apply_Hidden");
    undo_->EnableWindow(undo_available_);
    SetTreeIcon(items_[2], undo_available_ ? "TRV_ICON_Undo" : "TRV_ICON_Undo_Hidden");
}

// Shows the extent of each axis and hands the same numbers to the grid bar as its preset. An axis
// beyond the dimensions, or one without coordinates, gets blank fields here and zeros in the
// preset.
void CFitsGNBar::ShowGrid(int dimensions, const ArgumentGrid& grid) {
    std::array<int, 3> last{};
    std::array<double, 3> low{}, high{};
    for (std::size_t d = 0; d < 3; ++d) {
        const std::vector<double>& axis = grid.coordinates[d];
        const bool used = static_cast<int>(d) < dimensions && !axis.empty();
        // One box at most is checked, the one for the dimension count: 2 checks the second box,
        // and 0 checks none.
        found_kinds_[d]->setChecked(static_cast<int>(d) == dimensions - 1);
        if (used) {
            // This is the highest index of the axis, so 11 coordinates give 10.
            last[d] = static_cast<int>(axis.size()) - 1;
            low[d] = *std::min_element(axis.begin(), axis.end());
            high[d] = *std::max_element(axis.begin(), axis.end());
        }
        std::string text;
        if (used) lorvex::IntVal_to_CString(text, last[d]);
        found_points_[d]->setText(QString::fromStdString(text));
        if (used) lorvex::DblVal_to_CString(text, low[d]);
        found_min_[d]->setText(QString::fromStdString(used ? text : std::string()));
        if (used) lorvex::DblVal_to_CString(text, high[d]);
        found_max_[d]->setText(QString::fromStdString(used ? text : std::string()));
    }
    frame_.grid_bar()->Preset(dimensions, last, low, high);
}

// Follows the selected entry to its connection and shows the grid found in its argument column. An
// owner without a grid, or with no argument bound, still reaches ShowGrid with an empty grid,
// which clears the numbers of the previous choice.
void CFitsGNBar::OnOwner() {
    if (initialising_) return;
    if (owner_list_->currentIndex() < 0) {
        // owner_name_ is left as it was, so the stored choice is not lost when its curve is
        // missing from the list.
        owner_ = nullptr;
        UpdateButtons();
        return;
    }
    owner_name_ = owner_list_->currentText().toStdString();
    owner_ = owner_list_->FindConnection(owner_name_);
    UpdateButtons();
    if (owner_ == nullptr) return;
    const int dimensions = OwnerDimensions(*owner_);
    ArgumentGrid grid;
    if (dimensions > 0 && owner_->bound(kArgumentRole)) {
        ColumnNumbers argument, function;
        ReadColumn(workbench(), *owner_, kArgumentRole, argument);
        int last = argument.last_row;
        // Only rows that both columns have count: last rows 20 and 15 give 15. A function column
        // that is unbound or cannot be read leaves the argument's own last row in force.
        if (owner_->bound(kFunctionRole) && ReadColumn(workbench(), *owner_, kFunctionRole, function).empty())
            last = std::min(last, function.last_row);
        grid = AnalyseArgumentGrid(argument, last, dimensions);
    }
    ShowGrid(dimensions, grid);
}

// Makes the routine bar follow the list. A bar of the same kind is kept, because this also runs
// when the list is refilled and a new bar would lose the settings entered in the old one.
void CFitsGNBar::OnRoutine() {
    if (initialising_) return;
    const int kind = routine_list_->SelectedKind();
    if (routine_list_->currentIndex() >= 0) routine_name_ = routine_list_->currentText().toStdString();
    if (kind == 0) {
        SetRoutine(0);
    } else if (kind != routine_kind_ || routine_bar_ == nullptr) {
        SetRoutine(kind);
    }
    UpdateButtons();
}

// Replaces the routine bar, or only removes it for kind 0. routine_kind_ becomes nonzero only
// after a bar was really made, and StoreBar relies on this when it writes the kind followed by the
// bar's block.
void CFitsGNBar::SetRoutine(int kind) {
    routine_bar_.reset();
    routine_kind_ = 0;
    if (kind == 0) return;
    routine_bar_ = MakeCurveFitBar(kind, frame_.view(), this, frame_.routine_place());
    if (routine_bar_ == nullptr) return;
    routine_kind_ = kind;
    frame_.routine_place()->layout()->addWidget(routine_bar_.get());
    // Defaults go in before any stored block is read, so LoadBar can overwrite them.
    routine_bar_->InitializeBar(0);
    routine_bar_->show();
}

void CFitsGNBar::OnVariableChanged(const std::string& name) {
    if (routine_bar_ != nullptr) routine_bar_->OnVariableChanged(name);
}

// Returns true when the row belongs to this bar. The first row is only a caption: it is claimed,
// but nothing is done for it.
bool CFitsGNBar::OnTreeSelect(HTREEITEM item) {
    if (item == nullptr) return false;
    if (item == items_[1]) MakeFit();
    else if (item == items_[2]) Undo();
    else return item == items_[0];
    return true;
}

// ---- Make Fit --------------------------------------------------------------------

void CFitsGNBar::MakeFit() {
    // A tree row can start a fit without the button, so the button's enabled state is checked here
    // too.
    if (initialising_ || !fit_->isEnabled()) return;
    if (owner_list_->currentIndex() < 0) {
        owner_ = nullptr;
        UpdateButtons();
        return;
    }
    // The curve may have gone since it was chosen.
    owner_ = owner_list_->FindConnection(owner_name_);
    if (owner_ == nullptr || routine_bar_ == nullptr) {
        UpdateButtons();
        return;
    }
    // The fit overwrites the record that an undo would use, so the earlier undo ends here. Only a
    // completed Rebind makes one available again.
    undo_available_ = false;
    CFitsLog* log = frame_.view()->log();
    log->AddLine("Fit started...");
    std::vector<std::string> notes;
    // An empty problem means the result table already exists. Answering no to the question leaves
    // that table in place and the curve bound to its old columns, with no undo offered.
    const std::string problem = Fit(notes);
    if (problem.empty() &&
        platform::ask("Fits Data created. Update curve/surface with the interpolated values?", PromptKind::yes_no,
                      PromptSeverity::question) == PromptAnswer::yes)
        Rebind();
    log->AddLine("Stopped.");
    UpdateButtons();
    workbench().SetModified(1);
    if (!problem.empty()) platform::ask(problem, PromptKind::ok, PromptSeverity::error);
    // Notes name the data that were left out. They are collected apart from the problem because a
    // fit can succeed for the other data.
    if (!notes.empty()) {
        std::string text;
        for (const std::string& note : notes) text += (text.empty() ? "" : "\n") + note;
        platform::ask(text, PromptKind::ok, PromptSeverity::warning);
    }
}

// Computes every datum first and touches the workbench's tables only at the end, so a return with
// a problem leaves them as they were. An empty return means the table was written and rebinding_
// describes it. The caller must have set owner_ and routine_bar_, which are used without a test.
std::string CFitsGNBar::Fit(std::vector<std::string>& notes) {
    CTrevikFrame& tables = workbench();
    DataConnection& owner = *owner_;
    if (!owner.bound(kArgumentRole)) return "Argument for the selected curve/surface not set!";
    if (!owner.bound(kFunctionRole)) return "Function values for the selected curve/surface not set!";
    const bool with_errors = owner.bound(kErrorBarRole);
    ColumnNumbers argument, function, errors;
    for (const auto& [role, numbers] : {std::pair{kArgumentRole, &argument}, std::pair{kFunctionRole, &function},
                                        std::pair{kErrorBarRole, &errors}}) {
        if (role == kErrorBarRole && !with_errors) continue;
        if (std::string problem = ReadColumn(tables, owner, role, *numbers); !problem.empty()) return problem;
    }
    // Error bars are read at the same rows and datum numbers as the function values, so both
    // columns need equal width and length.
    if (with_errors && (errors.width != function.width || errors.last_row != function.last_row))
        return "The error-bar column " + Full(tables, owner, kErrorBarRole) + " does not have the shape of the function column " +
               Full(tables, owner, kFunctionRole) + ".";
    const int last_input = std::min(argument.last_row, function.last_row);
    // Datum numbers start at 0, so a width of 3 gives 2 as the last. A range from 1 to 9 is then
    // cut to 1 to 2, and one from 5 to 9 becomes datum 2 alone.
    const int last_datum = function.width - 1;
    int first = 0, last = last_datum;
    if (all_data_flag_ == 0) {
        const int from = data_[0]->Value(), to = data_[1]->Value();
        if (from < 0 || to < from)
            return "The datum range from " + std::to_string(from) + " to " + std::to_string(to) + " is not valid.";
        first = std::min(last_datum, from);
        last = std::min(last_datum, to);
    }

    // The output grid and the number of dimensions come from the grid bar, where the user may have
    // changed the preset. The input rows are analysed again for that number.
    const GridSettings settings = frame_.grid_bar()->Settings();
    const int dimensions = GridDimensions(settings.kinds);
    if (dimensions == 0) return "No fit function available for this data type.";
    const ArgumentGrid grid = AnalyseArgumentGrid(argument, last_input, dimensions);
    if (!grid.problem.empty()) return grid.problem;
    if (std::string problem = CheckGridDimensions(dimensions, settings.divisions, settings.minimum, settings.maximum);
        !problem.empty())
        return problem;
    std::array<std::vector<double>, 3> outputs;
    // Unused axes keep a count of 1, so the three nested loops below run once over them and the
    // index formula holds for every dimension.
    std::array<int, 3> counts{1, 1, 1};
    std::size_t points = 1;
    const int level = workbench().BeginProgress("Setting 1D grid", 0, settings.divisions[0]);
    for (std::size_t d = 0; d < static_cast<std::size_t>(dimensions); ++d) {
        outputs[d] = GridCoordinates(settings.divisions[d], settings.minimum[d], settings.maximum[d]);
        counts[d] = static_cast<int>(outputs[d].size());
        points *= outputs[d].size();
    }
    workbench().EndProgress(level);
    // The product of the axis counts becomes the number of table rows, so 11 by 21 points need
    // 231. It is checked before the result vectors are allocated.
    if (points > static_cast<std::size_t>(kMaxTableRows)) return "The output grid has more points than a data table can hold.";

    // Each datum of the range: its values on the input grid, fitted.
    const auto data = static_cast<std::size_t>(last - first + 1);
    // Indexed by output point and then by slot. Starting from the no-value marker means that a
    // datum which is skipped below stays marked as missing and does not read as zero.
    std::vector<std::vector<double>> fitted(points, std::vector<double>(data, kNoValue));
    std::vector<std::vector<double>> fitted_errors(with_errors ? points : 0, std::vector<double>(data, kNoValue));
    for (int datum = first; datum <= last; ++datum) {
        // Slots count from the first fitted datum: with first = 2, datum 4 goes to slot 2.
        const auto slot = static_cast<std::size_t>(datum - first);
        // Each datum is fitted once for the function and, if bound, once more for its error bars
        // on the same grid.
        for (const ColumnNumbers* source : {&function, with_errors ? &errors : nullptr}) {
            if (source == nullptr) continue;
            FitCall call;
            // The call takes the dimensions counted from 0, so a line passes 0 and a 2D grid
            // passes 1.
            call.dimensions = dimensions - 1;
            call.outputs = outputs;
            call.result.assign(points, 0.0);
            int missing_row = -1;
            for (std::size_t p = 0; p < grid.rows.size(); ++p) {
                // grid.rows gives the table row of each grid point, so the values are gathered in
                // grid order whatever the order of the rows in the table.
                const int row = grid.rows[p];
                const double value = source->at(row, datum);
                if (IsMissing(value)) {
                    if (missing_row < 0) missing_row = row;
                    continue;
                }
                call.values.push_back(value);
                // On a line the argument is added together with its value, so skipping a row drops
                // both and the two lists stay parallel.
                if (dimensions == 1) call.arguments[0].push_back(grid.coordinates[0][p]);
            }
            // A line may skip rows without a value; a grid needs them all.
            if (dimensions > 1) {
                for (std::size_t d = 0; d < static_cast<std::size_t>(dimensions); ++d) call.arguments[d] = grid.coordinates[d];
                // Emptying the values sends an incomplete grid into the note below, which names
                // the first row without a value.
                if (missing_row >= 0) call.values.clear();
            }
            if (call.values.empty()) {
                const std::string what = source == &errors ? "error bar " : "datum ";
                notes.push_back("No fit of " + what + std::to_string(datum) + ": " +
                                (missing_row >= 0 ? "row " + std::to_string(missing_row) + " has no value."
                                                  : "it has no values."));
                continue;
            }
            // The first fit that fails ends the whole run, and the data already fitted are
            // discarded with it.
            if (routine_bar_->Fit(call) == 0) return call.message.empty() ? "The fit was not made." : call.message;
            auto& target = source == &errors ? fitted_errors : fitted;
            for (std::size_t p = 0; p < points; ++p) target[p][slot] = call.result[p];
        }
    }

    // The result table: one row per output point in the owner's order.
    glemmar::CImportData record;
    record.Name = table_->text().toStdString();
    const int columns = with_errors ? 3 : 2;
    // The row argument is the highest row counted from 0, so 231 points pass 230. Columns count
    // from 1: argument, function and, when bound, error bar.
    record.AllocateImportData(static_cast<int>(points) - 1, columns);
    for (int c = 1; c <= columns; ++c) {
        record.ColumnKinds->SetVal(c, c);
        record.ColumnFlags->SetVal(c, c == 1 ? dimensions - 1 : 0);
        // The titles repeat the owner's column names. Rebind finds the new columns by these names,
        // so they must stay equal to result_columns.
        record.ColumnTitles->SetVal(c, owner.column(c - 1)->name());
    }
    for (int k = 0; k < counts[2]; ++k)
        for (int j = 0; j < counts[1]; ++j)
            for (int i = 0; i < counts[0]; ++i) {
                const std::array<int, 3> at{i, j, k};
                // The first axis runs fastest. With counts 3, 4, 1 the point i = 1, j = 2, k = 0
                // is 1 + 3 * 2 = 7. The table row is worked out separately from the code found for
                // the input grid.
                const auto p = static_cast<std::size_t>(i + counts[0] * (j + counts[1] * k));
                const int row = PointRow(at, counts, grid.code, dimensions);
                std::vector<double> coordinates;
                for (std::size_t d = 0; d < static_cast<std::size_t>(dimensions); ++d)
                    coordinates.push_back(outputs[d][static_cast<std::size_t>(at[d])]);
                record.Cells->SetVal(row, 1, Joined(coordinates));
                record.Cells->SetVal(row, 2, JoinedFits(fitted[p]));
                if (with_errors) record.Cells->SetVal(row, 3, JoinedFits(fitted_errors[p]));
            }

    // A table of that name is replaced only after the workbench's question;
    // what it held is kept for the undo, and so is the owner's binding,
    // which the replacement may take away.
    rebinding_ = Rebinding();
    // Records the old binding by name, since the columns themselves may not survive the import. A
    // role that is not bound stays empty, which makes Rebind skip it and Undo unbind it.
    for (int role = 0; role < 3; ++role) {
        if (!owner.bound(role)) continue;
        const int index = tables.IndexOf(owner.table(role));
        rebinding_.tables[static_cast<std::size_t>(role)] = index > 0 ? tables.TableName(index) : std::string();
        rebinding_.columns[static_cast<std::size_t>(role)] = owner.column(role)->name();
        rebinding_.result_columns[static_cast<std::size_t>(role)] = owner.column(role)->name();
    }
    const int before = tables.Count(WindowKind::data_table);
    int existing = 0;
    for (int t = 1; t <= before && existing == 0; ++t)
        if (tables.TableName(t) == record.Name) existing = t;
    std::vector<std::uint8_t> replaced;
    // The old table has to be stored before the import, because its contents may be replaced by
    // it.
    if (existing > 0) {
        platform::Archive out = platform::Archive::storing();
        tables.TableAt(existing)->Store(out);
        replaced = out.bytes();
    }
    tables.OnImportData(record);
    // A higher table count is the sign that a new table was made. Its name is then read back from
    // the last table, so the record holds the name it really has.
    rebinding_.created = tables.Count(WindowKind::data_table) > before;
    rebinding_.result_table = rebinding_.created ? tables.TableName(tables.Count(WindowKind::data_table)) : record.Name;
    // The stored bytes are kept only for a replaced table. Undo uses their absence to tell that
    // there is nothing to restore.
    if (!rebinding_.created) rebinding_.replaced = std::move(replaced);
    return {};
}

// Binds the owner's roles to the result columns, found through the catalogue as "table::column".
// Undo becomes available only after each recorded role has been bound.
void CFitsGNBar::Rebind() {
    CTrevikFrame& tables = workbench();
    DataConnection& owner = *owner_;
    ColumnCatalogue catalogue;
    catalogue.FillColumns(tables, -1);
    for (int role = 0; role < 3; ++role) {
        const std::string& column = rebinding_.result_columns[static_cast<std::size_t>(role)];
        if (column.empty()) continue;
        const CatalogueMatch match = catalogue.Find(rebinding_.result_table + "::" + column);
        if (match.column == nullptr) return;
        owner.Bind(role, match.table, match.column);
    }
    RefreshConnection(tables, owner);
    // Refilling the list selects the owner again, and the choice handler then analyses the new
    // argument column and updates the grid shown.
    owner_list_->FillConnections(owner_name_);
    undo_available_ = true;
}

// Takes back the last fit whose result was bound to the curve: first the table, then the bindings.
// There is one level only, since the record is cleared at the end.
void CFitsGNBar::Undo() {
    if (!undo_available_ || !undo_->isEnabled()) return;
    owner_ = owner_list_->currentIndex() < 0 ? nullptr : owner_list_->FindConnection(owner_name_);
    // Without the connection there is nothing to bind back, so the undo is given up and its button
    // disabled.
    if (owner_ == nullptr) {
        undo_available_ = false;
        UpdateButtons();
        return;
    }
    if (routine_bar_ == nullptr) return;
    CTrevikFrame& tables = workbench();
    DataConnection& owner = *owner_;
    // The data first: the table the fit made goes again, the one it replaced
    // gets back what it held, unless the user has worked on it since.
    int index = 0;
    for (int t = 1; t <= tables.Count(WindowKind::data_table) && index == 0; ++t)
        if (tables.TableName(t) == rebinding_.result_table) index = t;
    if (CDataView* view = index > 0 ? tables.DataView(index) : nullptr; view != nullptr && view->received()) {
        // A table the fit created is deleted only if no other connection uses one of its columns.
        // Otherwise it stays, and only this owner is moved back.
        bool others = false;
        for (int c = 1; c <= view->table().column_count(); ++c)
            for (DataConnection* bound : view->table().column(c).connections()) others = others || bound != &owner;
        if (rebinding_.created && !others) {
            CDataFrm* data_frame = tables.DataFrame(index);
            // Switched off so that deleting the frame does not ask the user about closing the
            // table.
            data_frame->ask_before_closing = false;
            delete data_frame;
        } else if (!rebinding_.replaced.empty()) {
            platform::Archive in = platform::Archive::loading(rebinding_.replaced);
            view->AdoptTable(DataTable::Load(in, "the table replaced by the fit"));
        }
    }
    for (int role = 0; role < 3; ++role) {
        const std::string& table = rebinding_.tables[static_cast<std::size_t>(role)];
        const std::string& column = rebinding_.columns[static_cast<std::size_t>(role)];
        // An empty name means the role was not bound before the fit, so it becomes unbound again.
        if (table.empty() || column.empty()) {
            owner.Unbind(role);
            continue;
        }
        ColumnCatalogue catalogue;
        // The catalogue is filled after the table was deleted or restored, so the matches refer to
        // columns that exist now.
        catalogue.FillColumns(tables, -1);
        const CatalogueMatch match = catalogue.Find(table + "::" + column);
        if (match.column == nullptr) break;
        owner.Bind(role, match.table, match.column);
    }
    RefreshConnection(tables, owner);
    owner_list_->FillConnections(owner_name_);
    // Clearing the record also frees the stored bytes of the replaced table.
    rebinding_ = Rebinding();
    undo_available_ = false;
    UpdateButtons();
    tables.SetModified(1);
}

// ---- the project -----------------------------------------------------------------

void CFitsGNBar::StoreBar(platform::Archive& archive) const {
    // Writes the flag, the two datum numbers, the owner, the routine and its kind, in the order
    // LoadBar reads them. The casts fix each number at 32 bits in the archive.
    archive << static_cast<std::int32_t>(all_data_flag_) << static_cast<std::int32_t>(data_[0]->Value())
            << static_cast<std::int32_t>(data_[1]->Value()) << owner_name_ << routine_name_
            << static_cast<std::int32_t>(routine_kind_);
    // The bar's own block follows only for a nonzero kind, which is how LoadBar knows whether
    // there is one to read.
    if (routine_kind_ != 0 && routine_bar_ != nullptr) routine_bar_->StoreBar(archive);
}

// Restores the choices and then the routine's own block. The fixed part is read in full before the
// lists are filled, because filling them runs the choice handlers.
void CFitsGNBar::LoadBar(platform::Archive& archive, const std::string& what) {
    const std::int32_t all = archive.read_int32();
    const std::int32_t from = archive.read_int32();
    const std::int32_t to = archive.read_int32();
    owner_name_ = archive.read_string();
    routine_name_ = archive.read_string();
    const std::int32_t kind = archive.read_int32();
    // Kinds 0 to 7 pass: 0 means no routine, 1 computes, and 2 to 7 only keep their block. A kind
    // of 8 throws before any field of the bar is changed, since the length of its block could not
    // be known.
    if (kind != 0 && !FitKindComputes(kind) && (kind < 2 || kind > 7))
        throw platform::ArchiveError(what + ": the fitting routine kind " + std::to_string(kind) + " is not known");
    all_data_flag_ = all;
    {
        // The toggle handler would mark the project as modified during loading. With its signal
        // blocked, the range fields have to be enabled by hand below.
        const QSignalBlocker quiet(all_data_);
        all_data_->setChecked(all != 0);
    }
    data_[0]->SetText(std::to_string(from));
    data_[1]->SetText(std::to_string(to));
    for (CSpinEdit* edit : data_) edit->setEnabled(all == 0);
    // Filling the list can run OnRoutine, which writes the selected entry's text into
    // routine_name_. The copy puts the stored name back afterwards, so saving writes the same name
    // again.
    const std::string routine = routine_name_;
    owner_list_->FillConnections(owner_name_);
    routine_list_->FillRoutines(routine);
    routine_name_ = routine;
    // A routine the list no longer offers keeps its bar, so its block is
    // read and written again.
    if (kind != routine_kind_ || routine_bar_ == nullptr) SetRoutine(kind);
    // Read last, when a bar of the stored kind exists. Kind 0 has no bar and no block, so nothing
    // is read for it.
    if (routine_bar_ != nullptr) routine_bar_->LoadBar(archive);
    UpdateButtons();
}

}  // namespace trevik
