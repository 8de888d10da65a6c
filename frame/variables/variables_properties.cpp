// The variable properties dialog and the variable list.
#include "frame/variables_properties.h"

#include "fenwic/numeric.h"
#include "frame/variables_table.h"
#include "lorvex/conversions.h"
#include "platform/ui/context_help.h"
#include "platform/ui/window_placement.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Keeps the texts, the slider and the variable list of a dialog in step with the table. A slider
// action goes through OnSlide to SlideStep, which turns the position into a text and has the owner
// write it to the table; the table then refreshes its dialogs, and Refresh reads the texts back
// and moves the slider without signals. The list registers with the table's registry when first
// filled and reports its selection to the dialog by a direct call. The variable name must be set
// before OnInitDialog, and the flags initialising_ and refreshing_ keep these programmed changes
// from being taken for input.
constexpr int id_list = 6541;
constexpr int id_after_slide = 6542;
constexpr int id_during_slide = 6538;
constexpr int id_from = 6535;
constexpr int id_current = 6539;
constexpr int id_to = 6536;
constexpr int id_slider = 6540;

// The parsed number goes to a local, so whatever a failed conversion leaves there is dropped in
// favour of the fallback.
double read_or(const std::string& text, double fallback) {
    double value = 0.0;
    return lorvex::CString_to_DblVal(text, value) ? value : fallback;
}

}  // namespace

int VariableSliderPosition(const std::string& current, const std::string& from, const std::string& to, int min,
                           int max) {
    double c = read_or(current, 0.0);
    const double f = read_or(from, c);
    const double t = read_or(to, c);
    // The value is brought into the range before scaling, with the comparisons swapped for a
    // descending range: 12 between 10 and 0 becomes 10, hence position 0.
    if (t >= f) {
        if (f > c) c = f;
        if (c > t) c = t;
    } else {
        if (c > f) c = f;
        if (t > c) c = t;
    }
    // Equal limits would divide by zero; they give 0, which the clamp below lifts to min if min is
    // larger.
    const double p = t != f ? (c - f) / (t - f) * (max - min) + min : 0.0;
    return std::clamp(fenwic::NINT(p), min, max);
}

// The inverse of VariableSliderPosition, but with other fallbacks, as there is no current value to
// use: the lower limit falls back to 0, the upper one to the lower. Position 25 from 10 to 0 gives
// 0.25 * (0 - 10) + 10 = 7.5. With differing limits, min and max must differ too.
std::string VariableSliderValue(const std::string& from, const std::string& to, int position, int min, int max) {
    const double f = read_or(from, 0.0);
    const double t = read_or(to, f);
    // The cast comes before the division, otherwise 33 / 100 would be an integer 0.
    const double v = t == f ? t : static_cast<double>(position - min) / (max - min) * (t - f) + f;
    std::string text;
    lorvex::DblVal_to_CString(text, v);
    return text;
}

// ---- CVariableList -------------------------------------------------------------------------------

CVariableList::CVariableList(QWidget* parent) : QComboBox(parent) {}

CVariableList::~CVariableList() { Unregister(); }

// Clearing the pointers makes a second call do nothing, so reject and the destructor can both call
// it. notRegistered_ stays false, so a list that has left its registry does not join again.
void CVariableList::Unregister() {
    if (registry_ && !notRegistered_) registry_->RemoveVariableListWnd(this, table_);
    registry_ = nullptr;
    table_ = nullptr;
    notify_ = nullptr;
}

// Rebuilds the whole list and selects an entry by its text. The first call that brings a table
// also enters the list in that table's registry, and the registry later reaches this method
// through Refill.
void CVariableList::Fill(const QString& selection, CVariablesPropertiesDlg* parent, CVariablesWnd* table,
                         int controlId) {
    notify_ = parent;
    table_ = table;
    controlId_ = controlId;
    if (notRegistered_ && table_) {
        registry_ = &table_->VariableLists();
        registry_->AddVariableListWnd(this, table_);
        notRegistered_ = false;
    }
    QStringList names;
    if (table_)
        for (int i = 0; i < table_->EntryCount(); ++i) names << QString::fromStdString(table_->ListedName(i));
    // The list shows its entries sorted, as a sorted combo box does.
    std::stable_sort(names.begin(), names.end(),
                     [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    // Hides the intermediate states, such as the emptied list, from listeners. The dialog is told
    // once at the end by the direct call.
    const QSignalBlocker blocker(this);
    clear();
    addItems(names);
    // The match ignores letter case. If the name is missing, findText returns -1 and the list is
    // left without a selection.
    setCurrentIndex(findText(selection, Qt::MatchFixedString));
    if (notify_) notify_->OnSelChangeVariable();
}

// The selection is carried over as text because a new name can shift the sorted indexes. Once a
// name has vanished the text is empty, so later refills select nothing until an entry is chosen
// again.
void CVariableList::Refill(CVariablesWnd* window) {
    if (window == table_) Fill(currentText(), notify_, table_, controlId_);
}

// ---- CVariablesPropertiesDlg ------------------------------------------------------------------------

CVariablesPropertiesDlg::CVariablesPropertiesDlg(CVariablesWnd* owner, QWidget* parent)
    : QDialog(parent), owner_(owner) {
    setWindowTitle("Variable");
    list_ = new CVariableList(this);
    list_->setObjectName(QString::number(id_list));
    afterSlide_ = new QCheckBox("After &Slide", this);
    duringSlide_ = new QCheckBox("&During Slide", this);
    from_ = new QLineEdit(this);
    current_ = new QLineEdit(this);
    to_ = new QLineEdit(this);
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setTickPosition(QSlider::NoTicks);
    slider_->setRange(VARIABLE_SLIDER_MIN, VARIABLE_SLIDER_MAX);

    auto* top = new QHBoxLayout;
    top->addWidget(list_, 1);
    auto* redraw = new QLabel("&Redraw:", this);
    redraw->setBuddy(afterSlide_);
    top->addWidget(redraw);
    auto* checks = new QVBoxLayout;
    checks->addWidget(afterSlide_);
    checks->addWidget(duringSlide_);
    top->addLayout(checks);
    auto* group = new QGroupBox(this);
    auto* grid = new QGridLayout(group);
    grid->addWidget(new QLabel("From:", group), 0, 0);
    grid->addWidget(new QLabel("Current:", group), 0, 1);
    grid->addWidget(new QLabel("To:", group), 0, 2);
    grid->addWidget(from_, 1, 0);
    grid->addWidget(current_, 1, 1);
    grid->addWidget(to_, 1, 2);
    grid->addWidget(slider_, 2, 0, 1, 3);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(group);

    // The filter on the three edits is what brings their loss of focus to OnKillFocusEdit.
    for (QLineEdit* edit : {from_, current_, to_}) edit->installEventFilter(this);
    // Qt emits actionTriggered after adjusting sliderPosition but before passing it on to value,
    // so the handlers read sliderPosition; value would still be the old one.
    connect(slider_, &QSlider::actionTriggered, this, [this](int action) {
        switch (action) {
        case QAbstractSlider::SliderSingleStepSub: OnSlide(SLIDE_LINE_UP, slider_->sliderPosition()); break;
        case QAbstractSlider::SliderSingleStepAdd: OnSlide(SLIDE_LINE_DOWN, slider_->sliderPosition()); break;
        case QAbstractSlider::SliderPageStepSub: OnSlide(SLIDE_PAGE_UP, slider_->sliderPosition()); break;
        case QAbstractSlider::SliderPageStepAdd: OnSlide(SLIDE_PAGE_DOWN, slider_->sliderPosition()); break;
        case QAbstractSlider::SliderMove: OnSlide(SLIDE_THUMB_TRACK, slider_->sliderPosition()); break;
        default: OnSlide(SLIDE_END_TRACK, slider_->sliderPosition()); break;
        }
    });
    // This signal comes from letting go of the thumb with the mouse, not from keys, so keyboard
    // steps do not lead to SlideEnd.
    connect(slider_, &QSlider::sliderReleased, this,
            [this] { OnSlide(SLIDE_THUMB_POSITION, slider_->sliderPosition()); });
    // clicked follows an action of the user, not setChecked, so OnInitDialog and Restore can set
    // the boxes without running these slots. The same goes for activated and setCurrentIndex
    // below.
    connect(afterSlide_, &QCheckBox::clicked, this, &CVariablesPropertiesDlg::OnAfterSlide);
    connect(duringSlide_, &QCheckBox::clicked, this, &CVariablesPropertiesDlg::OnDuringSlide);
    connect(list_, &QComboBox::activated, this, [this](int) { OnSelChangeVariable(); });
    platform::ui::TrackPlacement(this);
}

CVariablesPropertiesDlg::~CVariablesPropertiesDlg() {
    // The list unregisters itself with the table's registry; the table
    // forgets the dialog.
    delete list_;
    // A null list makes Refresh and OnSelChangeVariable return early from here on.
    list_ = nullptr;
    if (owner_) owner_->RemovePropertiesDlg(this);
}

// Clears initialising_ first, because Fill calls OnSelChangeVariable, which does nothing while the
// flag is set.
void CVariablesPropertiesDlg::OnInitDialog() {
    initialising_ = 0;
    list_->Fill(QString::fromStdString(variableName_), this, owner_, id_list);
    Refresh();
    afterSlide_->setChecked(redrawAfterSlide_ != 0);
    duringSlide_->setChecked(redrawDuringSlide_ != 0);
}

QString CVariablesPropertiesDlg::ListText() const { return list_ ? list_->currentText() : QString(); }
QString CVariablesPropertiesDlg::CurrentText() const { return current_->text(); }
QString CVariablesPropertiesDlg::FromText() const { return from_->text(); }
QString CVariablesPropertiesDlg::ToText() const { return to_->text(); }
int CVariablesPropertiesDlg::SliderPosition() const { return slider_->value(); }

void CVariablesPropertiesDlg::SetEditTexts(const QString& current, const QString& from, const QString& to) {
    current_->setText(current);
    from_->setText(from);
    to_->setText(to);
}

// The range is set before the position, which the slider would otherwise limit to its old range.
// Both position and value are set, so the two agree even in the middle of a drag.
void CVariablesPropertiesDlg::SetSliderSilently(int position) {
    const QSignalBlocker blocker(slider_);
    slider_->setRange(VARIABLE_SLIDER_MIN, VARIABLE_SLIDER_MAX);
    slider_->setSliderPosition(position);
    slider_->setValue(position);
}

void CVariablesPropertiesDlg::OnSelChangeVariable() {
    if (initialising_ || !list_) return;
    // Takes over the spelling of the list, so a dialog opened for "X" goes on as "x". Without a
    // selection the former name is kept.
    if (list_->currentIndex() >= 0) variableName_ = list_->currentText().toStdString();
    Refresh();
}

// Looks the variable up by the text of the list, not by variableName_. If it is not found, the
// edits show question marks and the slider stays where it is.
void CVariablesPropertiesDlg::Refresh() {
    if (!list_) return;
    std::string value;
    std::string from;
    std::string to;
    if (owner_ && owner_->GetVariableTexts(list_->currentText().toStdString(), value, from, to)) {
        // While this is set, an edit losing the focus does not write half-replaced texts into the
        // table.
        refreshing_ = 1;
        SetEditTexts(QString::fromStdString(value), QString::fromStdString(from), QString::fromStdString(to));
        PositionSlider();
        refreshing_ = 0;
    } else {
        SetEditTexts("???", "???", "???");
    }
}

// Reads the edits rather than the table, so it also works for typed texts that have not been
// applied yet.
void CVariablesPropertiesDlg::PositionSlider() {
    SetSliderSilently(VariableSliderPosition(current_->text().toStdString(), from_->text().toStdString(),
                                             to_->text().toStdString()));
}

// A release passes no position on, because the tracking steps before it have already written the
// value.
void CVariablesPropertiesDlg::OnSlide(int code, int position) {
    switch (code) {
    case SLIDE_LINE_UP:
    case SLIDE_LINE_DOWN:
    case SLIDE_PAGE_UP:
    case SLIDE_PAGE_DOWN:
    case SLIDE_THUMB_TRACK: SlideStep(position); break;
    case SLIDE_THUMB_POSITION: SlideEnd(); break;
    default: break;
    }
}

void CVariablesPropertiesDlg::SlideStep(int position) {
    if (initialising_) return;
    // An empty edit leaves no complete range to slide in: for a variable without limits the slider
    // changes nothing.
    if (from_->text().isEmpty() || current_->text().isEmpty() || to_->text().isEmpty()) return;
    const std::string value =
        VariableSliderValue(from_->text().toStdString(), to_->text().toStdString(), position);
    refreshing_ = 1;
    current_->setText(QString::fromStdString(value));
    refreshing_ = 0;
    // Applying refreshes every dialog, this one included, from the table.
    if (owner_) owner_->ApplyPropertiesDlg(this);
    // Comes after the apply, so a listener that reads the table finds the new value.
    if (redrawDuringSlide_ && owner_) owner_->OnChangeVariableValue(variableName_);
}

// If the steps were already told, telling the release as well would report the last value twice.
void CVariablesPropertiesDlg::SlideEnd() {
    if (initialising_) return;
    if (!redrawDuringSlide_ && redrawAfterSlide_ && owner_) owner_->OnChangeVariableValue(variableName_);
}

// Here the typed texts lead: the slider follows them, then all three are written to the table. The
// change handler is not called on this path.
void CVariablesPropertiesDlg::OnKillFocusEdit() {
    if (initialising_ || refreshing_) return;
    PositionSlider();
    if (owner_) owner_->ApplyPropertiesDlg(this);
}

bool CVariablesPropertiesDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut && (watched == from_ || watched == current_ || watched == to_))
        OnKillFocusEdit();
    // The event is passed on, so the edit still handles its own loss of focus.
    return QDialog::eventFilter(watched, event);
}

void CVariablesPropertiesDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1) {
        const QWidget* focused = focusWidget();
        // The slider's topic is the default when none of the other controls has the focus.
        int id = id_slider;
        if (focused == list_) id = id_list;
        if (focused == afterSlide_) id = id_after_slide;
        if (focused == duringSlide_) id = id_during_slide;
        if (focused == from_) id = id_from;
        if (focused == current_) id = id_current;
        if (focused == to_) id = id_to;
        platform::ui::RequestHelp(platform::ui::HELP_CONTEXT_BASE + id, platform::ui::HELP_CONTEXTPOPUP);
        return;
    }
    QDialog::keyPressEvent(event);
}

void CVariablesPropertiesDlg::reject() {
    // Closing destroys the dialog: it leaves the table's list at once, so a
    // project stored before the deletion does not keep it.
    QDialog::reject();
    // deleteLater destroys the dialog only when control returns to the event loop. Until then
    // neither the registry nor the table may hold a pointer to it.
    if (list_) list_->Unregister();
    if (owner_) owner_->RemovePropertiesDlg(this);
    // With a null owner the destructor skips the table, which may be gone by the time the deferred
    // deletion runs.
    owner_ = nullptr;
    deleteLater();
}

// Edit texts are left out, since they can be read from the table again by the variable's name.
StoredPropertiesDialog CVariablesPropertiesDlg::Stored() const {
    return {variableName_, platform::ui::GetWindowPlacement(this), redrawAfterSlide_ != 0, redrawDuringSlide_ != 0};
}

// Runs after OnInitDialog, which has set the boxes from the former flags. The flags are assigned
// directly because setChecked does not trigger the clicked slots.
void CVariablesPropertiesDlg::Restore(const StoredPropertiesDialog& stored) {
    redrawAfterSlide_ = stored.redraw_after_slide ? 1 : 0;
    redrawDuringSlide_ = stored.redraw_during_slide ? 1 : 0;
    platform::ui::SetWindowPlacement(this, stored.placement);
    afterSlide_->setChecked(redrawAfterSlide_ != 0);
    duringSlide_->setChecked(redrawDuringSlide_ != 0);
}
