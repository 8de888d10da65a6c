/*
 * Runs the transformation of a form window on a chosen target column, either from the editor's
 * expression or from the grid bar's settings. Buttons and tree items lead to Apply and Undo, a
 * changed variable to ApplyForVariable; both ways of applying meet in Run, where an empty trigger_
 * marks the user's own request. initialising_ keeps the widgets' slots quiet while Initialize and
 * Load set the boxes, and armed_ holds back re-applying until the user has pressed Apply once. The
 * enabled state of the buttons is part of the logic, since the commands check it before they act.
 */
#include "form_bar.h"

#include <QGridLayout>
#include <QLabel>

#include "form_window.h"
#include "glemmar/tree_handles.h"
#include "lorvex/conversions.h"
#include "page_tree.h"
#include "platform/archive.h"
#include "platform/prompt.h"
#include "transform_edit.h"
#include "trevik/data_table.h"
#include "trevik_frame.h"

namespace trevik {

namespace {

using platform::PromptAnswer;
using platform::PromptKind;
using platform::PromptSeverity;

void Tell(const std::string& text, PromptSeverity severity) { platform::ask(text, PromptKind::ok, severity); }

bool Confirm(const std::string& text) {
    return platform::ask(text, PromptKind::yes_no, PromptSeverity::question) == PromptAnswer::yes;
}

}  // namespace

CFormGNBar::CFormGNBar(CFormGNFrm& frame, QWidget* parent) : QWidget(parent), frame_(frame) {
    setObjectName(QStringLiteral("FormBar"));
    CTrevikFrame& workbench = frame.workbench();
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 4, 4, 2);
    target_list_ = new CColumnList(workbench, this);
    target_list_->setObjectName(QStringLiteral("FormTarget"));
    table_list_ = new CColumnList(workbench, this);
    table_list_->setObjectName(QStringLiteral("FormTable"));
    grid->addWidget(new QLabel(QStringLiteral(" COL["), this), 0, 0);
    grid->addWidget(target_list_, 0, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("] ="), this), 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("Default data table:"), this), 0, 4);
    grid->addWidget(table_list_, 0, 5, 1, 2);

    apply_ = new glemmar::CBarButton(QStringLiteral("&Apply"), this);
    apply_->setObjectName(QStringLiteral("FormApply"));
    apply_->setToolTip(QStringLiteral("Apply transformation"));
    apply_->setStatusTip(QStringLiteral("Apply transformation now."));
    undo_ = new glemmar::CBarButton(QStringLiteral("&Undo"), this);
    undo_->setObjectName(QStringLiteral("FormUndo"));
    undo_->setToolTip(QStringLiteral("Undo transformation"));
    undo_->setStatusTip(QStringLiteral("Undo just applied transformation"));
    grid->addWidget(apply_, 1, 0, 1, 2);
    grid->addWidget(undo_, 2, 0, 1, 2);

    all_rows_ = new QCheckBox(QStringLiteral("Do for all rows in every column;"), this);
    all_data_ = new QCheckBox(QStringLiteral("Do for all data in every column;"), this);
    const char* const range_texts[4] = {"from iRow = ", "to iRow = ", "from iDat = ", "to iDat = "};
    for (std::size_t k = 0; k < 4; ++k) {
        ranges_[k] = new CSpinEdit(this);
        ranges_[k]->setObjectName(QStringLiteral("FormRange%1").arg(k));
        const int row = k < 2 ? 1 : 2;
        // Rows take layout row 1 and data row 2. Within each, k = 0 and 2 put the label in column
        // 3 and the edit in 4; k = 1 and 3 use columns 5 and 6.
        grid->addWidget(new QLabel(QString::fromUtf8(range_texts[k]), this), row, 3 + 2 * static_cast<int>(k % 2));
        grid->addWidget(ranges_[k], row, 4 + 2 * static_cast<int>(k % 2));
        connect(ranges_[k], &CSpinEdit::textEdited, this, [this] { frame_.workbench().SetModified(1); });
    }
    grid->addWidget(all_rows_, 1, 2);
    grid->addWidget(all_data_, 2, 2);
    redraw_ = new QCheckBox(QStringLiteral("Send REDRAW command to Plot windows."), this);
    confirm_box_ = new QCheckBox(QStringLiteral("Confirm Apply/Undo operations."), this);
    grid->addWidget(redraw_, 3, 0, 1, 3);
    grid->addWidget(confirm_box_, 3, 3, 1, 4);
    grid->setColumnStretch(2, 1);
    grid->setColumnStretch(6, 1);

    connect(apply_, &QPushButton::clicked, this, [this] { Guarded("applying a form", [this] { Apply(); }); });
    connect(undo_, &QPushButton::clicked, this, [this] { Guarded("undoing a form", [this] { Undo(); }); });
    for (QCheckBox* box : {all_rows_, all_data_})
        connect(box, &QCheckBox::toggled, this, [this] {
            // Boxes set by the program must not mark the workbench as modified. Initialize and
            // Load call UpdateRanges themselves to make up for this early return.
            if (initialising_) return;
            UpdateRanges();
            frame_.workbench().SetModified(1);
        });
    connect(redraw_, &QCheckBox::toggled, this, [this](bool on) {
        // Taken over even while initialising, so the flag follows the box; only the modified mark
        // is held back.
        send_redraw_ = on ? 1 : 0;
        if (!initialising_) frame_.workbench().SetModified(1);
    });
    connect(confirm_box_, &QCheckBox::toggled, this, [this](bool on) {
        confirm_ = on ? 1 : 0;
        if (!initialising_) frame_.workbench().SetModified(1);
    });
    connect(target_list_, &QComboBox::currentIndexChanged, this, [this] {
        if (initialising_) return;
        OnTarget();
        frame_.workbench().SetModified(1);
    });
    connect(table_list_, &QComboBox::currentIndexChanged, this, [this] {
        if (initialising_) return;
        default_table_ = table_list_->currentText().toStdString();
        frame_.workbench().SetModified(1);
    });
}

CFormGNBar::~CFormGNBar() {
    // The items were inserted by this bar under the window's item, and it removes them itself.
    for (HTREEITEM item : items_) DeleteTreeItem(item);
}

CTransformEdit* CFormGNBar::editor() const { return frame_.view()->editor(); }

void CFormGNBar::Initialize(const std::string& target, const std::string& table) {
    target_column_ = target;
    default_table_ = table;
    const HTREEITEM window = frame_.view()->tree_item();
    // The positions matter: EnableApply sets the icon of items_[1], EnableUndo that of items_[2],
    // and OnTreeSelect picks the command by them.
    items_[0] = InsertTreeItem("Resets Single Column", "TRV_ICON_Info", window, glemmar::TVI_LAST);
    items_[1] = InsertTreeItem("Apply General Transformation", "TRV_ICON_Apply", window, glemmar::TVI_LAST);
    items_[2] = InsertTreeItem("Undo General Transformation", "TRV_ICON_Undo", window, glemmar::TVI_LAST);
    all_rows_->setChecked(true);
    all_data_->setChecked(true);
    for (CSpinEdit* edit : ranges_) {
        edit->SetRange(0, 1000);
        edit->SetPosition(0);
    }
    redraw_->setChecked(send_redraw_ != 0);
    confirm_box_->setChecked(confirm_ != 0);
    // From here on the lists' slots are live while the lists are filled. OnTarget is still called
    // below, because a fill that leaves the index unchanged sends no signal.
    initialising_ = false;
    target_list_->FillColumns(-1, true, target_column_);
    table_list_->FillTables(true, default_table_);
    // Takes the name of the entry really selected, which may differ from the one asked for; with
    // no selection the requested name is kept.
    if (table_list_->currentIndex() >= 0) default_table_ = table_list_->currentText().toStdString();
    OnTarget();
    UpdateRanges();
    EnableUndo(0);
}

void CFormGNBar::EnableApply(int flag) {
    // A negative flag leaves the button and its tree icon as they are.
    if (flag < 0) return;
    apply_->EnableWindow(flag != 0);
    SetTreeIcon(items_[1], flag != 0 ? "TRV_ICON_Apply" : "TRV_ICON_Apply_Hidden");
}

void CFormGNBar::EnableUndo(int flag) {
    if (flag < 0) return;
    undo_->EnableWindow(flag != 0);
    SetTreeIcon(items_[2], flag != 0 ? "TRV_ICON_Undo" : "TRV_ICON_Undo_Hidden");
}

void CFormGNBar::OnTarget() {
    if (target_list_->currentIndex() < 0) {
        // A refill of the list passes through no selection on its way back
        // to the same entry: that is no change of the target.
        if (!target_column_.empty() && target_list_->findText(QString::fromStdString(target_column_)) >= 0) return;
        // The target is no longer listed. Its name stays in target_column_, but with both buttons
        // off neither Apply, Undo nor a variable change does anything. Selecting a target turns
        // Apply on again; Undo waits for a successful Run.
        EnableApply(0);
        EnableUndo(0);
        frame_.grid_bar()->EnableKinds(false);
        return;
    }
    target_column_ = target_list_->currentText().toStdString();
    EnableApply(1);
    const CatalogueMatch match = target_list_->Find(target_column_);
    // Grid points only go into argument columns.
    frame_.grid_bar()->EnableKinds(match.column != nullptr && match.column->role() == kRoleArgument);
}

void CFormGNBar::OnGridMode(bool grid_mode) {
    // The editor's enabled state doubles as the mode switch: Run applies the expression when it is
    // enabled and the grid when it is not.
    editor()->setEnabled(!grid_mode);
    all_rows_->setEnabled(!grid_mode);
    all_data_->setEnabled(!grid_mode);
    // Must follow the lines above, as it reads the enabled state of the two boxes. In grid mode
    // all four range edits go grey.
    UpdateRanges();
}

void CFormGNBar::UpdateRanges() {
    const bool rows = all_rows_->isEnabled() && !all_rows_->isChecked();
    const bool data = all_data_->isEnabled() && !all_data_->isChecked();
    ranges_[0]->setEnabled(rows);
    ranges_[1]->setEnabled(rows);
    ranges_[2]->setEnabled(data);
    ranges_[3]->setEnabled(data);
}

TransformRange CFormGNBar::Range() const {
    TransformRange range;
    range.all_rows = all_rows_->isChecked() ? 1 : 0;
    range.all_data = all_data_->isChecked() ? 1 : 0;
    // The edits are read even when they are grey, so Store keeps their numbers while an "all" box
    // is checked.
    range.from_row = ranges_[0]->Value();
    range.to_row = ranges_[1]->Value();
    range.from_datum = ranges_[2]->Value();
    range.to_datum = ranges_[3]->Value();
    return range;
}

void CFormGNBar::Apply() {
    if (initialising_ || !apply_->isEnabled()) return;
    // Set before the run, so a failed Apply arms the form too, and the next change of a variable
    // tries again.
    armed_ = true;
    Run();
}

void CFormGNBar::Run() {
    std::string message;
    int result = 0;
    if (editor()->isEnabled()) {
        result = editor()->ApplyExpression(Range(), send_redraw_ != 0, trigger_, default_table_, target_column_, message);
    } else {
        GridSettings grid = frame_.grid_bar()->Settings();
        // The grid bar's settings get their target column from this bar.
        grid.target = target_column_;
        result = editor()->ApplyGrid(grid, send_redraw_ != 0, trigger_, message);
    }
    // Non-zero means success. A re-apply for a variable succeeds silently and leaves the Undo
    // button alone, while the user's own Apply enables it.
    if (result != 0) {
        if (trigger_.empty()) {
            EnableUndo(1);
            if (confirm_ != 0) Tell("Applied.", PromptSeverity::information);
        }
        return;
    }
    Tell("Error in transformation. Returned Message is\n" + message, PromptSeverity::warning);
    // A change the user asked for failed: its undo is gone.  A re-apply for
    // a variable leaves the user's own undo in place.
    if (trigger_.empty()) EnableUndo(0);
}

void CFormGNBar::Undo() {
    if (initialising_ || !undo_->isEnabled()) return;
    if (editor()->UndoTransform(send_redraw_ != 0) == 0) Tell("Error during undo operation.", PromptSeverity::warning);
    else if (confirm_ != 0) Tell("Undone.", PromptSeverity::information);
    // Undo goes off whether it worked or not, so a second press needs another successful Apply
    // first.
    EnableUndo(0);
}

void CFormGNBar::ApplyForVariable(const std::string& name) {
    if (!armed_ || initialising_ || !apply_->isEnabled()) return;
    // Run tells a re-apply from the user's Apply by this name alone, so `name` must not be empty.
    // It is cleared afterwards, or the next Apply would neither enable Undo nor report success.
    trigger_ = name;
    Run();
    trigger_.clear();
}

bool CFormGNBar::OnTreeSelect(HTREEITEM item) {
    if (item == nullptr) return false;
    if (item == items_[0]) {
        Tell("Double click on to Apply/Undo buttons to perform the transformation", PromptSeverity::information);
    } else if (item == items_[1]) {
        if (Confirm("Apply Now?")) Apply();
    } else if (item == items_[2]) {
        if (Confirm("Undo Now?")) Undo();
    } else {
        return false;
    }
    // True means the item is one of this bar's, even when the user answered no.
    return true;
}

void CFormGNBar::Store(platform::Archive& archive) const {
    const TransformRange range = Range();
    // Eight int32 values, then two strings. Load addresses them by position: 0 and 1 are the "all"
    // boxes, 2 to 5 the ranges, 6 the redraw flag, 7 the confirm flag. A new value changes both
    // methods.
    for (int value : {range.all_rows, range.all_data, range.from_row, range.to_row, range.from_datum, range.to_datum,
                      send_redraw_, confirm_})
        archive << static_cast<std::int32_t>(value);
    archive << default_table_ << target_column_;
}

void CFormGNBar::Load(platform::Archive& archive) {
    std::array<std::int32_t, 8> values{};
    for (std::int32_t& value : values) value = archive.read_int32();
    default_table_ = archive.read_string();
    target_column_ = archive.read_string();
    // Raised again, since Load may run on a bar already in use; the slots would otherwise mark the
    // workbench as modified.
    initialising_ = true;
    all_rows_->setChecked(values[0] != 0);
    all_data_->setChecked(values[1] != 0);
    for (std::size_t k = 0; k < 4; ++k) ranges_[k]->SetText(std::to_string(values[2 + k]));
    // A stored 2 checks the box, whose slot can set send_redraw_ to 1; the assignment below puts
    // the 2 back, so a later Store writes what was read.
    redraw_->setChecked(values[6] != 0);
    confirm_box_->setChecked(values[7] != 0);
    // As stored, whatever the boxes make of them.
    send_redraw_ = values[6];
    confirm_ = values[7];
    initialising_ = false;
    target_list_->FillColumns(-1, true, target_column_);
    table_list_->FillTables(true, default_table_);
    OnTarget();
    UpdateRanges();
    // A loaded form is applied for a variable only after the user's Apply.
    armed_ = false;
}

}  // namespace trevik
