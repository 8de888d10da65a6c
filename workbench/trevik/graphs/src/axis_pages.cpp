/*
 * Builds the property sheet of one axis and edits the axis's data through it. RunAxisSheet picks
 * five pages by the kind of axis and runs them; each page fills its controls from its own copy of
 * the axis data, and the signal handlers change that copy, not the axis. Nothing reaches the axis
 * until OnApply, where a page writes back just the fields it edits, so pages applied one after
 * another do not undo each other's changes. Opening and applying a page are both reported to the
 * axis with the page's index.
 */
#include "axis_pages.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

#include <cmath>

#include "axis_wnd.h"
#include "fenwic/numeric.h"
#include "font_combos.h"
#include "glemmar/property_help_sheet.h"
#include "page_controls.h"
#include "page_fonts.h"
#include "sheet_runner.h"
#include "style_combos.h"
#include "style_lists.h"

namespace trevik {

using platform::ui::PropertyPage;

namespace {

// What every axis page shares: the axis, its place in the sheet, and the
// copy of the axis's fields it works on.
class AxisPage : public PropertyPage {
public:
    // The copy is made here already because the page constructors build controls from it and bind
    // handlers to its fields. The index must equal the page's place in the sheet, 0 to 4. The
    // title also gives the object name, "Scale" becoming "ScalePage".
    AxisPage(const QString& title, CAxisWnd& axis, int index) : PropertyPage(title), axis_(axis), index_(index), copy_(axis.data) {
        setObjectName(title + QStringLiteral("Page"));
    }

protected:
    // Filling the controls sets off many of the same signals as the user does. While initializing_
    // is true those do not mark the page as modified.
    void Changed() {
        if (!initializing_) SetModified(true);
    }
    // Takes the axis data again, since other pages may have applied changes after this page was
    // constructed. A page calls it before it fills any control, or the controls would show the
    // older copy.
    void Opened() {
        copy_ = axis_.data;
        axis_.SyncPages(index_, 0);
    }
    // The last step of every OnApply. The fields must be in axis_.data by then, because SyncPages
    // is given just the page index and a 1, no values.
    bool Applied() {
        SetModified(false);
        axis_.SyncPages(index_, 1);
        return PropertyPage::OnApply();
    }
    // Takes up two grid cells, the label in the given column and the edit in the next one, so a
    // second pair in the same row starts at column + 2. The page is the parent of both and deletes
    // them.
    QLineEdit* Edit(QGridLayout* grid, int row, int column, const QString& label) {
        grid->addWidget(new QLabel(label, this), row, column);
        auto* edit = new QLineEdit(this);
        grid->addWidget(edit, row, column + 1);
        return edit;
    }
    // Held by reference and written to on apply, so the axis has to outlive the page.
    CAxisWnd& axis_;
    int index_;
    // Handlers keep references to single fields of this copy. It may be assigned to as a whole, as
    // Opened() does, but it must stay the same object for the life of the page.
    AxisData copy_;
    // True from construction until OnInitDialog clears it. The two coordinate type pages and the
    // radial one clear it first and reset the modified mark at the end; the other pages clear it
    // after the controls are filled.
    bool initializing_ = true;
};

// Any role other than 1 and 2 gets the auxiliary text, while the type pages test for role 3
// itself.
QString RoleLine(int role) {
    if (role == 1) return QStringLiteral("Argument axis [X].");
    if (role == 2) return QStringLiteral("Function value axis [Y].");
    return QStringLiteral("Auxilary axis.");
}

// ---- type pages ------------------------------------------------------------------

class CCAxisPropertiesType : public AxisPage {
public:
    explicit CCAxisPropertiesType(CAxisWnd& axis) : AxisPage(QStringLiteral("Type"), axis, 0) {
        auto* grid = new QGridLayout(this);
        role_ = new QLabel(this);
        orientation_ = new CAxisOrientation(this);
        grid->addWidget(role_, 0, 0, 1, 4);
        grid->addWidget(orientation_, 1, 0, 1, 4);
        grid->addWidget(new QLabel(QStringLiteral("&Start Point:"), this), 2, 0, 1, 4);
        sx_ = Edit(grid, 3, 0, QStringLiteral("X="));
        sy_ = Edit(grid, 3, 2, QStringLiteral(", Y="));
        grid->addWidget(new QLabel(QStringLiteral("&End Point:"), this), 4, 0, 1, 4);
        ex_ = Edit(grid, 5, 0, QStringLiteral("X="));
        ey_ = Edit(grid, 5, 2, QStringLiteral(", Y="));
        grid->addWidget(new QLabel(QStringLiteral("&Units:"), this), 6, 0);
        units_ = new QComboBox(this);
        // The position in the list is the value stored in pos_units: 0 for percent, 1 for the
        // current scale. Reordering the entries would change what stored axes mean.
        units_->addItems({QStringLiteral("% of Graph"), QStringLiteral("Current Scale")});
        grid->addWidget(units_, 6, 1, 1, 3);
        grid->setRowStretch(7, 1);
        // activated comes from a choice by the user and not from setCurrentIndex, so a selection
        // made by the code does not run this handler.
        connect(orientation_, &QComboBox::activated, this, [this] {
            copy_.orientation = orientation_->GetSelectedOrientation();
            Preset();
        });
        connect(units_, &QComboBox::activated, this, [this](int index) {
            copy_.pos_units = index;
            // The numbers are not converted to the new unit: a horizontal axis at 50 percent
            // becomes one at 50 on the current scale. Preset then shows the line again for the
            // unit chosen.
            if (copy_.orientation == kHorizontal || copy_.orientation == kVertical) Preset();
            Changed();
        });
        // The shared coordinate of a vertical or horizontal axis goes into
        // both of its edits.
        const auto edit = [this](QLineEdit* e, QLineEdit* mirror, int mirror_when) {
            // textEdited is emitted for typing and not for setText, so filling the mirror does not
            // start the partner's handler and the two cannot call each other in turn. The mirror
            // has to be filled before Sync, which reads all four edits.
            connect(e, &QLineEdit::textEdited, this, [this, e, mirror, mirror_when] {
                if (copy_.orientation == mirror_when && mirror->text() != e->text()) mirror->setText(e->text());
                Sync();
                Changed();
            });
        };
        // On a vertical axis from (0, 0) to (0, 100), typing 25 in either X edit puts 25 in the
        // other as well, and Sync then reads (25, 0) and (25, 100).
        edit(sx_, ex_, kVertical);
        edit(ex_, sx_, kVertical);
        edit(sy_, ey_, kHorizontal);
        edit(ey_, sy_, kHorizontal);
    }
    void OnInitDialog() override {
        // Cleared before the filling, so Preset marks the page as modified through Changed; the
        // SetModified(false) at the end takes that back and has to stay last.
        initializing_ = false;
        Opened();
        role_->setText(RoleLine(copy_.role));
        units_->setCurrentIndex(copy_.pos_units == 1 ? 1 : 0);
        orientation_->FillOrientations(1, copy_.role != 3);
        orientation_->SelectOrientation(copy_.orientation);
        Preset();
        SetModified(false);
    }
    bool OnApply() override {
        // Reads the edits once more, so the positions applied are the ones on display, disabled
        // edits included.
        Sync();
        axis_.data.role = copy_.role;
        axis_.data.orientation = copy_.orientation;
        axis_.data.start = copy_.start;
        axis_.data.end = copy_.end;
        axis_.data.pos_units = copy_.pos_units;
        return Applied();
    }
    CAxisOrientation* orientation() const { return orientation_; }

private:
    // The edits hold the positions; read them all back.
    void Sync() {
        // A cleared position edit counts as 0.
        const auto read = [](const QLineEdit* e) {
            // The zero stays when ReadNumber finds no number, which is what makes an empty edit
            // count as 0.
            double v = 0;
            ReadNumber(e, v);
            return v;
        };
        copy_.start = {read(sx_), read(sy_)};
        copy_.end = {read(ex_), read(ey_)};
    }
    // Brings positions, units and controls into line with copy_.orientation. The side orientations
    // have fixed ends, horizontal and vertical ones keep a single free coordinate, and any other
    // value leaves all four numbers to the user.
    void Preset() {
        DPoint s = copy_.start, e = copy_.end;
        bool edit_sx = false, edit_sy = false, edit_ex = false, edit_ey = false, units = false;
        switch (copy_.orientation) {
            // The four sides are given in percent of the graph with y growing upwards, so the top
            // runs from (0, 100) to (100, 100). The unit is forced to percent, since 100 on the
            // current scale would be some other place.
            case kLeft: s = {0, 0}, e = {0, 100}; copy_.pos_units = 0; break;
            case kBottom: s = {0, 0}, e = {100, 0}; copy_.pos_units = 0; break;
            case kRight: s = {100, 0}, e = {100, 100}; copy_.pos_units = 0; break;
            case kTop: s = {0, 100}, e = {100, 100}; copy_.pos_units = 0; break;
            case kHorizontal:
                // The start point supplies the shared coordinate and the end point's is dropped:
                // an axis from (10, 20) to (80, 60) that is made horizontal runs from (0, 20) to
                // (100, 20).
                s = {0, copy_.start.y}, e = {100, copy_.start.y};
                edit_sy = edit_ey = units = true;
                break;
            case kVertical:
                s = {copy_.start.x, 0}, e = {copy_.start.x, 100};
                edit_sx = edit_ex = units = true;
                break;
            default:
                edit_sx = edit_sy = edit_ex = edit_ey = true;
                // With free end points the current scale is open to an auxiliary axis (role 3)
                // alone; argument and function axes go back to percent.
                if (copy_.role != 3) copy_.pos_units = 0;
                units = copy_.role == 3;
                break;
        }
        // The preset goes into the copy too, so switching from a side to free end points starts
        // from that side's position.
        copy_.start = s;
        copy_.end = e;
        sx_->setText(ShowPreset(s.x));
        sy_->setText(ShowPreset(s.y));
        ex_->setText(ShowPreset(e.x));
        ey_->setText(ShowPreset(e.y));
        sx_->setEnabled(edit_sx);
        sy_->setEnabled(edit_sy);
        ex_->setEnabled(edit_ex);
        ey_->setEnabled(edit_ey);
        units_->setCurrentIndex(copy_.pos_units == 1 ? 1 : 0);
        units_->setEnabled(units);
        Changed();
    }
    QLabel* role_;
    CAxisOrientation* orientation_;
    QLineEdit *sx_, *sy_, *ex_, *ey_;
    QComboBox* units_;
};

// Type page of a polar axis: a centre in percent of the graph and a radius with its own unit.
// Orientations 1 to 5 stand for fixed centres; any other value lets the user type one.
class CPAxisPropertiesType : public AxisPage {
public:
    explicit CPAxisPropertiesType(CAxisWnd& axis) : AxisPage(QStringLiteral("Type"), axis, 0) {
        auto* grid = new QGridLayout(this);
        role_ = new QLabel(this);
        orientation_ = new CAxisOrientation(this);
        grid->addWidget(role_, 0, 0, 1, 4);
        grid->addWidget(orientation_, 1, 0, 1, 4);
        grid->addWidget(new QLabel(QStringLiteral("&Center Point (% of Graph):"), this), 2, 0, 1, 4);
        cx_ = Edit(grid, 3, 0, QStringLiteral("X="));
        cy_ = Edit(grid, 3, 2, QStringLiteral(", Y="));
        r_ = Edit(grid, 4, 0, QStringLiteral("&Radius: R="));
        grid->addWidget(new QLabel(QStringLiteral("Radius &Units:"), this), 5, 0);
        units_ = new QComboBox(this);
        grid->addWidget(units_, 5, 1, 1, 3);
        grid->setRowStretch(6, 1);
        connect(orientation_, &QComboBox::activated, this, [this] {
            copy_.orientation = orientation_->GetSelectedOrientation();
            Preset();
        });
        connect(units_, &QComboBox::activated, this, [this](int index) {
            copy_.pos_units = index;
            Changed();
        });
        // Typing just marks the page. The centre is read from the edits in OnApply, the radius
        // there and in Preset.
        for (QLineEdit* e : {cx_, cy_, r_}) connect(e, &QLineEdit::textEdited, this, [this] { Changed(); });
    }
    void OnInitDialog() override {
        initializing_ = false;
        Opened();
        role_->setText(RoleLine(copy_.role));
        units_->addItem(QStringLiteral("% of Graph"));
        // The second entry exists for an auxiliary axis alone, so index 1 is not always valid;
        // Preset checks the count before selecting it.
        if (copy_.role == 3) units_->addItem(QStringLiteral("Current Scale"));
        orientation_->FillOrientations(2, copy_.role != 3);
        orientation_->SelectOrientation(copy_.orientation);
        Preset();
        SetModified(false);
    }
    bool OnApply() override {
        double v = 0;
        // An edit that holds no number gives 0, not the value it had before. The variable can be
        // shared by the three reads because it is used only after a successful one.
        copy_.center.x = ReadNumber(cx_, v) ? v : 0;
        copy_.center.y = ReadNumber(cy_, v) ? v : 0;
        copy_.radius = ReadNumber(r_, v) ? v : 0;
        axis_.data.orientation = copy_.orientation;
        axis_.data.center = copy_.center;
        axis_.data.radius = copy_.radius;
        axis_.data.pos_units = copy_.pos_units;
        return Applied();
    }

private:
    // Shows the centre that belongs to the orientation. Orientation 3, for example, takes
    // centres[2], which is (100, 0), and locks both centre edits.
    void Preset() {
        static const DPoint centres[6] = {{50, 50}, {0, 0}, {100, 0}, {0, 100}, {100, 100}, {}};
        const bool custom = copy_.orientation < 1 || copy_.orientation > 5;
        if (!custom) {
            double v = 0;
            // A radius typed since the last Preset is still in the edit alone. It is picked up
            // here, or the setText further down would replace it with the older one.
            if (ReadNumber(r_, v)) copy_.radius = v;
            copy_.center = centres[copy_.orientation - 1];
        }
        cx_->setText(ShowPreset(copy_.center.x));
        cy_->setText(ShowPreset(copy_.center.y));
        cx_->setEnabled(custom);
        cy_->setEnabled(custom);
        r_->setText(ShowPreset(copy_.radius));
        // pos_units may be 1 on an axis whose list has just the percent entry; the first entry is
        // shown then.
        units_->setCurrentIndex(copy_.pos_units == 1 && units_->count() > 1 ? 1 : 0);
        Changed();
    }
    QLabel* role_;
    CAxisOrientation* orientation_;
    QLineEdit *cx_, *cy_, *r_;
    QComboBox* units_;
};

// Type page of a radial axis, which needs just an angle. Orientations 1 to 4 fix it to a quarter
// turn in degrees; any other value frees both the angle and its unit.
class CRAxisPropertiesType : public AxisPage {
public:
    explicit CRAxisPropertiesType(CAxisWnd& axis) : AxisPage(QStringLiteral("Type"), axis, 0) {
        auto* grid = new QGridLayout(this);
        role_ = new QLabel(this);
        orientation_ = new CAxisOrientation(this);
        grid->addWidget(role_, 0, 0, 1, 2);
        grid->addWidget(orientation_, 1, 0, 1, 2);
        angle_ = Edit(grid, 2, 0, QStringLiteral("&Angle:"));
        grid->addWidget(new QLabel(QStringLiteral("&Units:"), this), 3, 0);
        units_ = new QComboBox(this);
        units_->addItems({QStringLiteral("Degrees"), QStringLiteral("Current Scale")});
        grid->addWidget(units_, 3, 1);
        grid->setRowStretch(4, 1);
        connect(orientation_, &QComboBox::activated, this, [this] {
            copy_.orientation = orientation_->GetSelectedOrientation();
            Preset();
        });
        connect(units_, &QComboBox::activated, this, [this](int index) {
            copy_.pos_units = index;
            Changed();
        });
        connect(angle_, &QLineEdit::textEdited, this, [this] {
            // Set to 0 before the read, so that an emptied edit means 0 and not the last angle
            // typed.
            copy_.angle = 0;
            ReadNumber(angle_, copy_.angle);
            Changed();
        });
    }
    void OnInitDialog() override {
        initializing_ = false;
        Opened();
        role_->setText(RoleLine(copy_.role));
        orientation_->FillOrientations(3, copy_.role != 3);
        orientation_->SelectOrientation(copy_.orientation);
        Preset();
        SetModified(false);
    }
    bool OnApply() override {
        axis_.data.orientation = copy_.orientation;
        axis_.data.angle = copy_.angle;
        axis_.data.pos_units = copy_.pos_units;
        return Applied();
    }

private:
    void Preset() {
        static const double angles[4] = {0, 90, 180, 270};
        const bool custom = copy_.orientation < 1 || copy_.orientation > 4;
        if (!custom) {
            // Orientation 2 takes angles[1], which is 90. The presets are degrees, so the unit has
            // to be reset along with the angle. The angle stays in the copy and is the starting
            // value if the user then frees it.
            copy_.angle = angles[copy_.orientation - 1];
            copy_.pos_units = 0;
        }
        angle_->setText(ShowPreset(copy_.angle));
        angle_->setEnabled(custom);
        units_->setCurrentIndex(copy_.pos_units == 1 ? 1 : 0);
        units_->setEnabled(custom);
        Changed();
    }
    QLabel* role_;
    CAxisOrientation* orientation_;
    QLineEdit* angle_;
    QComboBox* units_;
};

// ---- scale pages -----------------------------------------------------------------

class CCAxisPropertiesScale : public AxisPage {
public:
    explicit CCAxisPropertiesScale(CAxisWnd& axis) : AxisPage(QStringLiteral("Scale"), axis, 1) {
        auto* grid = new QGridLayout(this);
        from_ = Edit(grid, 0, 0, QStringLiteral("&From:"));
        to_ = Edit(grid, 0, 2, QStringLiteral("T&o:"));
        from_->setObjectName(QStringLiteral("From"));
        to_->setObjectName(QStringLiteral("To"));
        use_step_ = new QCheckBox(QStringLiteral("Use Step:"), this);
        use_step_->setObjectName(QStringLiteral("UseStep"));
        grid->addWidget(use_step_, 1, 0);
        step_ = Edit(grid, 1, 2, QStringLiteral("&Step Value:"));
        step_->setObjectName(QStringLiteral("Step"));
        grid->addWidget(new QLabel(QStringLiteral("&Major Ticks:"), this), 2, 0);
        major_ = new QSpinBox(this);
        major_->setObjectName(QStringLiteral("MajorTicks"));
        // At least one interval, as the count divides the range. The polar scale page allows 0.
        major_->setRange(1, 1000);
        grid->addWidget(major_, 2, 1);
        grid->addWidget(new QLabel(QStringLiteral("M&inor Ticks:"), this), 2, 2);
        minor_ = new QSpinBox(this);
        minor_->setRange(1, 1000);
        grid->addWidget(minor_, 2, 3);
        first_ = Edit(grid, 3, 0, QStringLiteral("Fi&rst Tick:"));
        last_ = Edit(grid, 3, 2, QStringLiteral("&Last Tick:"));
        grid->addWidget(new QLabel(QStringLiteral("&Type:"), this), 4, 0);
        type_ = new QComboBox(this);
        type_->addItem(QStringLiteral("Linear"));
        grid->addWidget(type_, 4, 1);
        grid->setRowStretch(5, 1);
        for (QLineEdit* e : {from_, to_})
            connect(e, &QLineEdit::textEdited, this, [this] {
                // Both ends are read whichever was typed in, then step and ticks follow from the
                // pair. From may be greater than To for a reversed axis; the count formula below
                // takes the absolute value of the range.
                ReadNumber(from_, copy_.from);
                ReadNumber(to_, copy_.to);
                Recompute();
            });
        connect(use_step_, &QCheckBox::clicked, this, [this](bool on) {
            // Step and count determine each other, so exactly one of the two is open for input.
            // Switching keeps the current values; they are worked out again at the next input.
            step_->setEnabled(on);
            major_->setEnabled(!on);
            Changed();
        });
        connect(step_, &QLineEdit::textEdited, this, [this] {
            double step = 0;
            // While "0.05" is being typed the edit passes through "0" and "0.0". Such a step would
            // make the tick count meaningless, so the copy keeps its last step until a usable one
            // is there.
            if (!ReadNumber(step_, step) || std::fabs(step) < 1e-10) return;
            copy_.step = step;
            // The step is kept as typed, and the count and both end ticks are derived from it.
            // This is the opposite direction to the count handler below.
            fenwic::FindOptimalTicks(copy_.from, copy_.to, copy_.step, &copy_.major_count, &copy_.first_tick, &copy_.last_tick);
            ShowTicks();
            Changed();
        });
        connect(major_, &QSpinBox::valueChanged, this, [this](int count) {
            // valueChanged also comes from setValue. Without this test, showing a count in the box
            // would compute a new step and replace the one just typed or read.
            if (initializing_ || !major_->isEnabled()) return;
            // The step must be found first, because the count is then taken back from it. With
            // From 0, To 10 and a resulting step of 2 the count becomes 5, whatever number was
            // typed, and ShowTicks puts that 5 in the box.
            fenwic::FindOptimalStep(copy_.from, copy_.to, count, &copy_.step, &copy_.first_tick, &copy_.last_tick);
            // From = To leaves no step to count with: the count typed stays.
            copy_.major_count = std::fabs(copy_.step) > 1e-10
                                    ? std::max(fenwic::NINT(std::fabs((copy_.from - copy_.to) / copy_.step)), 1)
                                    : count;
            ShowTicks();
            Changed();
        });
        connect(minor_, &QSpinBox::valueChanged, this, [this](int count) {
            copy_.minor_count = count;
            Changed();
        });
        for (QLineEdit* e : {first_, last_})
            connect(e, &QLineEdit::textChanged, this, [this] {
                // This runs on textChanged, so it follows setText as well as typing. Each call
                // reads both edits and overwrites both fields, an emptied edit giving 0; code that
                // sets one edit therefore has to expect the other field to change.
                copy_.first_tick = 0;
                copy_.last_tick = 0;
                ReadNumber(first_, copy_.first_tick);
                ReadNumber(last_, copy_.last_tick);
                Changed();
            });
    }
    // Fills the controls with initializing_ still true, and decides from the stored numbers
    // whether the step was chosen by hand, as no field records that.
    void OnInitDialog() override {
        Opened();
        from_->setText(ShowNumber(copy_.from));
        to_->setText(ShowNumber(copy_.to));
        // Just the display is limited to 1..1000. The handler returns early during initialization,
        // so a stored count outside that range stays in the copy and is what the step comparison
        // below uses.
        major_->setValue(std::clamp(copy_.major_count, 1, 1000));
        minor_->setValue(std::clamp(copy_.minor_count, 1, 1000));
        // The stored step is the automatic one when the range and count give
        // it: the 1-2-5 step, or the count's own step of a count typed here
        // (or of a page stored before 1-2-5 steps).  Compared relative to
        // the step, as scales of 1e-7 have steps far below 1e-10.
        double step = 0, first = 0, last = 0, counted = 0;
        AutomaticTicks(copy_, &step, &first, &last);
        // First and last serve as scratch space here and are overwritten by the second call; the
        // comparison needs the two steps alone.
        fenwic::FindOptimalStep(copy_.from, copy_.to, copy_.major_count, &counted, &first, &last);
        // A stored step of 1e-8 allows a difference of 1e-17, so 2e-8 counts as different. For a
        // stored step of 0 the tolerance is 0 and just an exact 0 matches.
        const auto same = [&](double s) { return std::fabs(s - copy_.step) <= 1e-9 * std::fabs(copy_.step); };
        const bool optimal = same(step) || same(counted);
        use_step_->setChecked(!optimal);
        step_->setEnabled(!optimal);
        major_->setEnabled(optimal);
        // Filling first_ runs its handler while last_ is still empty, which sets copy_.last_tick
        // to 0. The values are saved before that, and put back afterwards so that the copy holds
        // the stored numbers and not those read from the displayed text.
        const AxisData kept = copy_;
        step_->setText(ShowNumber(copy_.step));
        first_->setText(ShowNumber(kept.first_tick));
        last_->setText(ShowNumber(kept.last_tick));
        copy_.first_tick = kept.first_tick;
        copy_.last_tick = kept.last_tick;
        initializing_ = false;
        SetModified(false);
    }
    bool OnApply() override {
        AxisData& a = axis_.data;
        a.from = copy_.from;
        a.to = copy_.to;
        a.step = copy_.step;
        a.first_tick = copy_.first_tick;
        a.last_tick = copy_.last_tick;
        a.major_count = copy_.major_count;
        a.minor_count = copy_.minor_count;
        a.scale_type = copy_.scale_type;
        return Applied();
    }

private:
    // The step a typed range gets: 1, 2 or 5 times a power of ten, at most
    // the major count's intervals, the first and last tick its multiples
    // inside the range (zero among them where the range spans it), as an
    // autoscaled axis has.  A range of no width has no step.
    static void AutomaticTicks(const AxisData& a, double* step, double* first, double* last) {
        // The count is an upper limit and is not changed. A range of -10 to 30 with 10 intervals
        // needs a step of at least 4, so it gets 5 and 8 intervals, while the count stays 10 for
        // the next range.
        fenwic::FindRoundStep(a.from, a.to, a.major_count, step, first, last);
    }
    // Called when an end of the range changes. A step set by hand is kept and the count adapts to
    // it; otherwise the count is kept and the step adapts.
    void Recompute() {
        if (use_step_->isChecked())
            fenwic::FindOptimalTicks(copy_.from, copy_.to, copy_.step, &copy_.major_count, &copy_.first_tick, &copy_.last_tick);
        else
            AutomaticTicks(copy_, &copy_.step, &copy_.first_tick, &copy_.last_tick);
        ShowTicks();
        Changed();
    }
    void ShowTicks() {
        // Local copies, because setting first_ makes its handler read both edits into copy_. Going
        // from ticks 0 and 100 to 20 and 80, the copy holds 20 and the old 100 after the first
        // setText, and the 80 survives just here.
        const double first = copy_.first_tick, last = copy_.last_tick;
        const bool was = initializing_;
        // Keeps the count handler from computing a step of its own when the box is set. The
        // earlier state is restored before the tick edits are filled, so their handler marks the
        // page in the usual way.
        initializing_ = true;
        step_->setText(ShowNumber(copy_.step));
        major_->setValue(std::clamp(copy_.major_count, 1, 1000));
        initializing_ = was;
        first_->setText(ShowNumber(first));
        last_->setText(ShowNumber(last));
    }
    QLineEdit *from_, *to_, *step_, *first_, *last_;
    QCheckBox* use_step_;
    QSpinBox *major_, *minor_;
    QComboBox* type_;
};

// Scale page of a polar axis. The scale is a period, the angle where it starts and a direction of
// turning; the range is shown but cannot be edited.
class CPAxisPropertiesScale : public AxisPage {
public:
    explicit CPAxisPropertiesScale(CAxisWnd& axis) : AxisPage(QStringLiteral("Scale"), axis, 1) {
        auto* grid = new QGridLayout(this);
        grid->addWidget(new QLabel(QStringLiteral("&Period:"), this), 0, 0);
        period_ = new QComboBox(this);
        period_->setEditable(true);
        period_->addItems({QStringLiteral("360"), QStringLiteral("60"), QStringLiteral("12")});
        grid->addWidget(period_, 0, 1);
        grid->addWidget(new QLabel(QStringLiteral("&Start At (deg):"), this), 0, 2);
        start_ = new QComboBox(this);
        start_->setEditable(true);
        start_->addItems({QStringLiteral("0"), QStringLiteral("90"), QStringLiteral("180"), QStringLiteral("270")});
        grid->addWidget(start_, 0, 3);
        clockwise_ = new QRadioButton(QStringLiteral("Clockwise:"), this);
        counter_ = new QRadioButton(QStringLiteral("Counterwise:"), this);
        grid->addWidget(clockwise_, 1, 0, 1, 2);
        grid->addWidget(counter_, 1, 2, 1, 2);
        from_ = Edit(grid, 2, 0, QStringLiteral("&From:"));
        to_ = Edit(grid, 2, 2, QStringLiteral("T&o:"));
        // The two edits are for display, and OnApply does not write from and to back.
        from_->setEnabled(false);
        to_->setEnabled(false);
        grid->addWidget(new QLabel(QStringLiteral("&Major Ticks:"), this), 3, 0);
        major_ = new QSpinBox(this);
        // Zero is allowed here and stands for no intervals.
        major_->setRange(0, 1000);
        grid->addWidget(major_, 3, 1);
        grid->addWidget(new QLabel(QStringLiteral("M&inor Ticks:"), this), 3, 2);
        minor_ = new QSpinBox(this);
        minor_->setRange(0, 1000);
        grid->addWidget(minor_, 3, 3);
        grid->addWidget(new QLabel(QStringLiteral("Type:"), this), 4, 0);
        type_ = new QComboBox(this);
        type_->addItem(QStringLiteral("Linear"));
        grid->addWidget(type_, 4, 1);
        grid->setRowStretch(5, 1);
        // Ties an editable list to one number of the copy. The number is captured by reference and
        // so has to be a field of copy_; the entries are captured by value, since the vector
        // passed in is gone once the constructor returns.
        const auto number_box = [this](QComboBox* box, double& field, std::vector<double> entries) {
            connect(box, &QComboBox::activated, this, [this, &field, entries](int index) {
                // An editable combo box adds a typed text to its list when Enter is pressed, which
                // gives an index past the fixed entries. The number has then already been taken
                // from the text, so it is left alone.
                if (index >= 0 && index < static_cast<int>(entries.size())) field = entries[static_cast<std::size_t>(index)];
                Changed();
            });
            connect(box, &QComboBox::editTextChanged, this, [this, box, &field] {
                // An emptied box keeps the last number, as the user is probably about to type a
                // new one, and a period of 0 would mean no turn at all. Texts set during
                // initialization are passed over so that the copy keeps its stored value.
                if (box->currentText().isEmpty() || initializing_) return;
                double v = field;
                lorvex_read(box->currentText(), v);
                field = v;
                Changed();
            });
        };
        // The numbers must stand in the same order as the texts added to the lists above, because
        // a choice is looked up by its index.
        number_box(period_, copy_.period, {360, 60, 12});
        number_box(start_, copy_.start_angle, {0, 90, 180, 270});
        connect(clockwise_, &QRadioButton::clicked, this, [this] {
            copy_.direction = 0;
            Changed();
        });
        connect(counter_, &QRadioButton::clicked, this, [this] {
            copy_.direction = 1;
            Changed();
        });
        connect(major_, &QSpinBox::valueChanged, this, [this](int v) {
            copy_.major_count = v;
            Changed();
        });
        connect(minor_, &QSpinBox::valueChanged, this, [this](int v) {
            copy_.minor_count = v;
            Changed();
        });
    }
    void OnInitDialog() override {
        Opened();
        // setEditText emits editTextChanged, so initializing_ must still be true at this point.
        period_->setEditText(ShowNumber(copy_.period));
        start_->setEditText(ShowNumber(copy_.start_angle));
        (copy_.direction == 1 ? counter_ : clockwise_)->setChecked(true);
        from_->setText(ShowNumber(copy_.from));
        to_->setText(ShowNumber(copy_.to));
        major_->setValue(std::clamp(copy_.major_count, 0, 1000));
        minor_->setValue(std::clamp(copy_.minor_count, 0, 1000));
        initializing_ = false;
        SetModified(false);
    }
    bool OnApply() override {
        AxisData& a = axis_.data;
        a.period = copy_.period;
        a.start_angle = copy_.start_angle;
        a.major_count = copy_.major_count;
        a.minor_count = copy_.minor_count;
        a.direction = copy_.direction;
        a.scale_type = copy_.scale_type;
        return Applied();
    }

private:
    // ReadNumber takes a line edit, so the text of the combo box is put in a temporary one that is
    // never shown. The caller's value serves as the default for text that is not a number.
    static void lorvex_read(const QString& text, double& value) {
        QLineEdit scratch(text);
        ReadNumber(&scratch, value);
    }
    QComboBox *period_, *start_, *type_;
    QRadioButton *clockwise_, *counter_;
    QLineEdit *from_, *to_;
    QSpinBox *major_, *minor_;
};

// ---- the shared pages --------------------------------------------------------------

class CCAxisPropertiesTicks : public AxisPage {
public:
    // Ticks page, the same for all kinds of axis: the sides, lengths, line and colour of the major
    // and minor ticks. The minor length is stored as a percentage of the major one and so follows
    // it.
    explicit CCAxisPropertiesTicks(CAxisWnd& axis) : AxisPage(QStringLiteral("Ticks"), axis, 2) {
        auto* grid = new QGridLayout(this);
        auto* major = new QGroupBox(QStringLiteral("Major"), this);
        auto* mg = new QHBoxLayout(major);
        major_out_ = new QCheckBox(QStringLiteral("Out"), major);
        major_in_ = new QCheckBox(QStringLiteral("In"), major);
        mg->addWidget(major_out_);
        mg->addWidget(major_in_);
        auto* minor = new QGroupBox(QStringLiteral("Minor"), this);
        auto* ng = new QHBoxLayout(minor);
        minor_out_ = new QCheckBox(QStringLiteral("Out"), minor);
        minor_in_ = new QCheckBox(QStringLiteral("In"), minor);
        ng->addWidget(minor_out_);
        ng->addWidget(minor_in_);
        grid->addWidget(major, 0, 0, 1, 2);
        grid->addWidget(minor, 0, 2, 1, 2);
        grid->addWidget(new QLabel(QStringLiteral("&Length: - Major (points)"), this), 1, 0);
        length_ = new CFontSize(this);
        grid->addWidget(length_, 1, 1);
        grid->addWidget(new QLabel(QStringLiteral("- Minor (% of major)"), this), 1, 2);
        percent_ = new QSpinBox(this);
        percent_->setRange(0, 100);
        grid->addWidget(percent_, 1, 3);
        grid->addWidget(new QLabel(QStringLiteral("&Line style and thickness (pts)"), this), 2, 0, 1, 4);
        // Set before Create and left on until the user picks a thickness; the width callback turns
        // it off before its Refresh and it stays off for the rest of the page's life.
        pair_.truncate = true;
        pair_.Create(this, copy_.line_style, copy_.line_width, [this](int s) {
            copy_.line_style = s;
            Changed();
        }, [this](double w) {
            copy_.line_width = w;
            pair_.truncate = false;
            pair_.Refresh(copy_.line_style, w);
            Changed();
        });
        grid->addWidget(pair_.styles, 3, 0, 1, 2);
        grid->addWidget(pair_.thickness, 3, 2);
        grid->addWidget(new QLabel(QStringLiteral("&Color (RGB):"), this), 4, 0);
        colour_.Create(this, copy_.line_color, [this](std::uint32_t c) {
            copy_.line_color = c;
            Changed();
        });
        grid->addWidget(colour_.list, 4, 1, 1, 2);
        grid->addWidget(colour_.more, 4, 3);
        grid->setRowStretch(5, 1);
        // The field is captured by reference and receives 1 or 0. clicked is not emitted by
        // setChecked, so filling the boxes in OnInitDialog does not come back here.
        const auto flag = [this](QCheckBox* box, std::int32_t& field) {
            connect(box, &QCheckBox::clicked, this, [this, &field](bool on) {
                field = on ? 1 : 0;
                Changed();
            });
        };
        flag(major_out_, copy_.major_out);
        flag(major_in_, copy_.major_in);
        flag(minor_out_, copy_.minor_out);
        flag(minor_in_, copy_.minor_in);
        connect(length_, &QComboBox::editTextChanged, this, [this] {
            // Skips the text set while the list is filled, and an edit that has just been emptied,
            // so the length keeps its last value until there is something to read.
            if (initializing_ || length_->currentText().isEmpty()) return;
            copy_.major_length = length_->GetSize("EditControl");
            Changed();
        });
        connect(length_, &QComboBox::activated, this, [this] {
            copy_.major_length = length_->GetSize("ListControl");
            Changed();
        });
        connect(percent_, &QSpinBox::valueChanged, this, [this](int v) {
            copy_.minor_percent = v;
            Changed();
        });
    }
    void OnInitDialog() override {
        Opened();
        major_out_->setChecked(copy_.major_out != 0);
        major_in_->setChecked(copy_.major_in != 0);
        minor_out_->setChecked(copy_.minor_out != 0);
        minor_in_->setChecked(copy_.minor_in != 0);
        // The size goes in through the member and has to be there before FillSizes is called,
        // which is not given it as an argument.
        length_->m_dCurSize = copy_.major_length;
        length_->FillSizes(0);
        // The spin box limits the value to 0..100 and reports the change: a stored 150 becomes 100
        // in the copy as well, though the page does not count as modified.
        percent_->setValue(copy_.minor_percent);
        pair_.thickness->m_dThickness = copy_.line_width;
        pair_.thickness->FillThicknesses(0);
        pair_.Refresh(copy_.line_style, copy_.line_width);
        colour_.Show(copy_.line_color);
        initializing_ = false;
        SetModified(false);
    }
    bool OnApply() override {
        AxisData& a = axis_.data;
        a.major_out = copy_.major_out;
        a.major_in = copy_.major_in;
        a.minor_out = copy_.minor_out;
        a.minor_in = copy_.minor_in;
        a.major_length = copy_.major_length;
        a.minor_percent = copy_.minor_percent;
        a.line_style = copy_.line_style;
        a.line_width = copy_.line_width;
        a.line_color = copy_.line_color;
        return Applied();
    }

private:
    QCheckBox *major_out_, *major_in_, *minor_out_, *minor_in_;
    CFontSize* length_;
    QSpinBox* percent_;
    StylePair pair_;
    ColourPicker colour_;
};

// Labels page, the same for all kinds of axis: font, size, distance from the axis, colour, side
// and angle of the tick labels.
class CCAxisPropertiesLabels : public AxisPage {
public:
    explicit CCAxisPropertiesLabels(CAxisWnd& axis) : AxisPage(QStringLiteral("Labels"), axis, 3) {
        auto* grid = new QGridLayout(this);
        grid->addWidget(new QLabel(QStringLiteral("Font:"), this), 0, 0);
        fonts_ = new CFontList(this);
        grid->addWidget(fonts_, 0, 1, 1, 3);
        grid->addWidget(new QLabel(QStringLiteral("Size (pts):"), this), 1, 0);
        size_ = new CFontSize(this);
        size_->setObjectName(QStringLiteral("LabelSize"));
        grid->addWidget(size_, 1, 1);
        grid->addWidget(new QLabel(QStringLiteral("Offset (pts):"), this), 1, 2);
        offset_ = new CFontSize(this);
        grid->addWidget(offset_, 1, 3);
        grid->addWidget(new QLabel(QStringLiteral("Font &Color (RGB):"), this), 2, 0);
        colour_.Create(this, copy_.label_color, [this](std::uint32_t c) {
            copy_.label_color = c;
            Changed();
        });
        grid->addWidget(colour_.list, 2, 1, 1, 2);
        grid->addWidget(colour_.more, 2, 3);
        grid->addWidget(new QLabel(QStringLiteral("Position:"), this), 3, 0);
        out_ = new QCheckBox(QStringLiteral("Out"), this);
        in_ = new QCheckBox(QStringLiteral("In"), this);
        grid->addWidget(out_, 3, 1);
        grid->addWidget(in_, 3, 2);
        grid->addWidget(new QLabel(QStringLiteral("Orientation: - Angle (degrees)"), this), 4, 0);
        angle_ = new QComboBox(this);
        angle_->setEditable(true);
        angle_->addItems({QStringLiteral("0"), QStringLiteral("90"), QStringLiteral("180"), QStringLiteral("270")});
        grid->addWidget(angle_, 4, 1);
        relative_ = new QCheckBox(QStringLiteral("- Relative tick"), this);
        grid->addWidget(relative_, 4, 2, 1, 2);
        grid->setRowStretch(5, 1);
        connect(fonts_, &QComboBox::activated, this, [this](int number) {
            const std::string face = fonts_->FaceAt(number);
            // An entry without a face name changes nothing, so the font in use stays.
            if (face.empty()) return;
            // The face is stored twice, as a name and inside the font description, and OnApply
            // writes both. They have to be changed together, as the list is preselected from
            // font_name.
            copy_.font_name = face;
            copy_.label_font.set_face_name(face);
            Changed();
        });
        // Serves the size and the offset alike. A typed value and a picked one come from different
        // parts of the control, and the text given to GetSize says which to read.
        const auto size_box = [this](CFontSize* box, double& field) {
            connect(box, &QComboBox::editTextChanged, this, [this, box, &field] {
                if (!initializing_) field = box->GetSize("EditControl");
                Changed();
            });
            connect(box, &QComboBox::activated, this, [this, box, &field] {
                field = box->GetSize("ListControl");
                Changed();
            });
        };
        size_box(size_, copy_.label_size);
        size_box(offset_, copy_.label_offset);
        // Out and In exclude each other; both may be off.
        connect(out_, &QCheckBox::clicked, this, [this](bool on) {
            copy_.labels_out = on ? 1 : 0;
            if (on) {
                // setChecked does not emit clicked, so the other box's handler does not run; its
                // field has to be cleared by hand along with the box.
                copy_.labels_in = 0;
                in_->setChecked(false);
            }
            Changed();
        });
        connect(in_, &QCheckBox::clicked, this, [this](bool on) {
            copy_.labels_in = on ? 1 : 0;
            if (on) {
                copy_.labels_out = 0;
                out_->setChecked(false);
            }
            Changed();
        });
        connect(angle_, &QComboBox::activated, this, [this](int index) {
            // The entries are quarter turns in order, so index 2 gives 180. An entry added by
            // typing has a higher index, and its angle has already been read from the text.
            if (index >= 0 && index < 4) copy_.label_angle = 90.0 * index;
            Changed();
        });
        connect(angle_, &QComboBox::editTextChanged, this, [this] {
            if (initializing_ || angle_->currentText().isEmpty()) return;
            QLineEdit scratch(angle_->currentText());
            ReadNumber(&scratch, copy_.label_angle);
            Changed();
        });
        connect(relative_, &QCheckBox::clicked, this, [this](bool on) {
            copy_.label_angle_relative = on ? 1 : 0;
            Changed();
        });
    }
    void OnInitDialog() override {
        Opened();
        // A negative number, for a face that is not found, is raised to the first entry. The copy
        // still holds the stored face, which is applied unchanged unless the user picks another.
        fonts_->m_nSelectedFont = std::max(FaceNumber(copy_.font_name), 0);
        fonts_->m_strSample = QStringLiteral("0123456789");
        fonts_->FillFonts(0);
        size_->m_dCurSize = copy_.label_size;
        size_->FillSizes(0);
        offset_->m_dCurSize = copy_.label_offset;
        offset_->FillSizes(0);
        colour_.Show(copy_.label_color);
        out_->setChecked(copy_.labels_out != 0);
        in_->setChecked(copy_.labels_in != 0);
        angle_->setEditText(ShowNumber(copy_.label_angle));
        relative_->setChecked(copy_.label_angle_relative != 0);
        initializing_ = false;
        SetModified(false);
    }
    bool OnApply() override {
        AxisData& a = axis_.data;
        a.label_font = copy_.label_font;
        a.font_name = copy_.font_name;
        a.label_size = copy_.label_size;
        a.label_offset = copy_.label_offset;
        a.label_color = copy_.label_color;
        a.labels_out = copy_.labels_out;
        a.labels_in = copy_.labels_in;
        a.label_angle = copy_.label_angle;
        a.label_angle_relative = copy_.label_angle_relative;
        return Applied();
    }

private:
    CFontList* fonts_;
    CFontSize *size_, *offset_;
    ColourPicker colour_;
    QCheckBox *out_, *in_, *relative_;
    QComboBox* angle_;
};

// Grid page, the same for all kinds of axis. Major and minor lines have identical controls, built
// by one function that is handed the controls and fields of each set.
class CCAxisPropertiesGrid : public AxisPage {
public:
    explicit CCAxisPropertiesGrid(CAxisWnd& axis) : AxisPage(QStringLiteral("Grid"), axis, 4) {
        auto* top = new QVBoxLayout(this);
        // Every field passed is a member of copy_ and every control a member of the page. Group's
        // callbacks keep references to them after it returns, so a local variable must not be
        // passed here.
        Group(top, QStringLiteral("Major"), QStringLiteral("Draw at major ticks"), major_, copy_.major_grid, major_pair_,
              copy_.major_grid_style, copy_.major_grid_width, major_colour_, copy_.major_grid_color);
        Group(top, QStringLiteral("Minor"), QStringLiteral("Draw at minor ticks"), minor_, copy_.minor_grid, minor_pair_,
              copy_.minor_grid_style, copy_.minor_grid_width, minor_colour_, copy_.minor_grid_color);
        top->addStretch(1);
    }
    void OnInitDialog() override {
        Opened();
        major_->setChecked(copy_.major_grid != 0);
        minor_->setChecked(copy_.minor_grid != 0);
        // The tuples hold copies of style and width. The values shown are thus fixed before the
        // controls are filled, even if a callback should write to the copy meanwhile.
        for (auto [pair, style, width] : {std::tuple{&major_pair_, copy_.major_grid_style, copy_.major_grid_width},
                                          std::tuple{&minor_pair_, copy_.minor_grid_style, copy_.minor_grid_width}}) {
            pair->thickness->m_dThickness = width;
            pair->thickness->FillThicknesses(0);
            pair->Refresh(style, width);
        }
        major_colour_.Show(copy_.major_grid_color);
        minor_colour_.Show(copy_.minor_grid_color);
        initializing_ = false;
        SetModified(false);
    }
    bool OnApply() override {
        AxisData& a = axis_.data;
        a.major_grid = copy_.major_grid;
        a.minor_grid = copy_.minor_grid;
        a.major_grid_style = copy_.major_grid_style;
        a.minor_grid_style = copy_.minor_grid_style;
        a.major_grid_width = copy_.major_grid_width;
        a.minor_grid_width = copy_.minor_grid_width;
        a.major_grid_color = copy_.major_grid_color;
        a.minor_grid_color = copy_.minor_grid_color;
        return Applied();
    }
    QCheckBox* major_box() const { return major_; }

private:
    // Builds one box of controls and connects it to the fields given. The check box comes back
    // through the pointer reference, so major_ and minor_ are null until this has run for them.
    void Group(QVBoxLayout* top, const QString& title, const QString& text, QCheckBox*& box, std::int32_t& flag,
               StylePair& pair, std::int32_t& style, double& width, ColourPicker& colour, std::uint32_t& colour_field) {
        auto* group = new QGroupBox(title, this);
        auto* grid = new QGridLayout(group);
        box = new QCheckBox(text, group);
        // The object names become "MajorGrid" and "MinorGrid", which tells the two otherwise equal
        // boxes apart.
        box->setObjectName(title + QStringLiteral("Grid"));
        grid->addWidget(box, 0, 0, 1, 3);
        grid->addWidget(new QLabel(QStringLiteral("&Style and Thickness (points)"), group), 1, 0, 1, 3);
        pair.Create(group, style, width, [this, &style](int s) {
            style = s;
            Changed();
        }, [this, &pair, &style, &width](double w) {
            width = w;
            // A new thickness needs the pair refreshed with the current style; choosing a style
            // needs no such step.
            pair.Refresh(style, w);
            Changed();
        });
        grid->addWidget(pair.styles, 2, 0, 1, 2);
        grid->addWidget(pair.thickness, 2, 2);
        grid->addWidget(new QLabel(QStringLiteral("Grid &Color (RGB):"), group), 3, 0);
        colour.Create(group, colour_field, [this, &colour_field](std::uint32_t c) {
            colour_field = c;
            Changed();
        });
        grid->addWidget(colour.list, 3, 1);
        grid->addWidget(colour.more, 3, 2);
        connect(box, &QCheckBox::clicked, this, [this, &flag](bool on) {
            flag = on ? 1 : 0;
            Changed();
        });
        top->addWidget(group);
    }
    QCheckBox *major_ = nullptr, *minor_ = nullptr;
    StylePair major_pair_, minor_pair_;
    ColourPicker major_colour_, minor_colour_;
};

}  // namespace

// Runs the sheet for an axis. The pages refer to the axis directly and write to it whenever they
// are applied, so it must exist until RunSheet returns, and changes already applied are in its
// data by then.
void RunAxisSheet(CAxisWnd& axis) {
    const int kind = axis.data.kind;
    const QString caption = kind == kPolarAxis    ? QStringLiteral("Polar Axis Properties")
                            : kind == kRadialAxis ? QStringLiteral("Radial Axis Properties")
                                                  : QStringLiteral("Axis Properties");
    glemmar::CPropertyHelpSheet sheet(caption);
    sheet.setObjectName(QStringLiteral("AxisSheet"));
    if (kind == kPolarAxis) sheet.AddPage(new CPAxisPropertiesType(axis));
    else if (kind == kRadialAxis) sheet.AddPage(new CRAxisPropertiesType(axis));
    else sheet.AddPage(new CCAxisPropertiesType(axis));
    // A radial axis has a linear range with ends and a step, so it shares the scale page of a
    // Cartesian axis; just the polar one needs a period.
    if (kind == kPolarAxis) sheet.AddPage(new CPAxisPropertiesScale(axis));
    else sheet.AddPage(new CCAxisPropertiesScale(axis));
    // The order of the AddPage calls has to match the indices the page constructors pass on: type
    // 0, scale 1, ticks 2, labels 3, grid 4.
    sheet.AddPage(new CCAxisPropertiesTicks(axis));
    sheet.AddPage(new CCAxisPropertiesLabels(axis));
    sheet.AddPage(new CCAxisPropertiesGrid(axis));
    // One entry for each of the five pages, cleared before the sheet runs so that nothing is left
    // from an earlier sheet of the same axis. page_opened must have at least five elements, and a
    // sixth page would need the count raised.
    std::fill(axis.page_opened.begin(), axis.page_opened.begin() + 5, 0);
    RunSheet(sheet);
}

}  // namespace trevik
