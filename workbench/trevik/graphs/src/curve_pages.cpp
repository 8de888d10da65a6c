/*
 * Builds the property sheet of a curve and moves values between its controls, a working copy of
 * the style and the curve. The style pages edit a private CurveStyle: Opened refills it from the
 * curve, the control handlers change it, and Applied hands the page's own fields back. The page of
 * column references works on the curve directly, turning a changed choice into a column drop on
 * the curve's tree node. Filling the controls can run the same code as a user's edit, so the order
 * of steps in OnInitDialog matters, and the modified mark is cleared last. RunCurveSheet puts the
 * pages together and runs the sheet.
 */
#include "curve_pages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include "column_list.h"
#include "curve_wnd.h"
#include "data_view.h"
#include "glemmar/property_help_sheet.h"
#include "graph_layer.h"
#include "page_controls.h"
#include "page_tree.h"
#include "sheet_runner.h"
#include "style_combos.h"
#include "style_lists.h"
#include "trevik_frame.h"

namespace trevik {

using platform::ui::PropertyPage;

namespace {

// Common ground of the pages: the curve being edited, a working copy of its style and the modified
// mark. An edit stays in copy_ until Apply, so a page closed without it leaves curve_.style as it
// was. A derived page calls Opened first in OnInitDialog, then fills its controls from copy_, and
// calls Applied from OnApply.
class CurvePage : public PropertyPage {
public:
    // copy_ is filled here already because the derived constructors pass its fields to their
    // pickers as starting values. The object name is the title with "Page" added, so "Lines" gives
    // "LinesPage" and "Error Bars" gives "Error BarsPage", space included; code that finds pages
    // by name depends on the titles.
    CurvePage(const QString& title, CCurveWnd& curve, int index) : PropertyPage(title), curve_(curve), index_(index), copy_(curve.style) {
        setObjectName(title + QStringLiteral("Page"));
    }

protected:
    // Marks the page as modified, except while initializing_ is still true, so signals sent before
    // the page has opened don't count as edits.
    void Changed() {
        if (!initializing_) SetModified(true);
    }
    // Takes the style afresh, since it may have changed between the constructor and the opening of
    // the page. Anything put in copy_ earlier is lost, so this has to come before the controls are
    // filled from it.
    void Opened() {
        copy_ = curve_.style;
        curve_.SyncPages(index_, 0);
    }
    // Each page writes back its own fields only.
    bool Applied(const std::function<void(CurveStyle&, const CurveStyle&)>& write) {
        // The pages hold separate copies taken at different times, so writing a whole copy would
        // undo what another page has applied. With a line width of 2 applied by the Lines page and
        // 1 still in the Symbols page's copy, a full write from Symbols would bring back 1.
        write(curve_.style, copy_);
        SetModified(false);
        curve_.SyncPages(index_, 1);
        return PropertyPage::OnApply();
    }
    // Held by reference: the curve must outlive the page.
    CCurveWnd& curve_;
    // The page number given to SyncPages, with 0 on opening and 1 after the fields are written.
    int index_;
    // Working copy of the whole style, of which a page edits and writes back a part.
    CurveStyle copy_;
    // Starts true and is cleared in OnInitDialog. A page that leaves it set can't use Changed to
    // report edits, as Changed then does nothing.
    bool initializing_ = true;
};

// Chooses the columns behind the curve. Role 0 is the argument, 1 the function and 2 the error
// bar, and the same number indexes lists_, curve_.nodes and curve_.column. Unlike the style pages
// it uses neither Opened nor Applied, because a reference isn't part of CurveStyle.
class CCurvePropertiesGeneral : public CurvePage {
public:
    explicit CCurvePropertiesGeneral(CCurveWnd& curve) : CurvePage(QStringLiteral("General"), curve, 1) {
        auto* grid = new QGridLayout(this);
        grid->addWidget(new QLabel(QStringLiteral("&References to the data columns for this curve:"), this), 0, 0, 1, 2);
        const char* labels[3] = {"Argument:", "Function:", "Error Bar:"};
        for (int role = 0; role < 3; ++role) {
            grid->addWidget(new QLabel(QString::fromUtf8(labels[role]), this), role + 1, 0);
            lists_[static_cast<std::size_t>(role)] = new CColumnList(*GetTrevikFrame(), this);
            grid->addWidget(lists_[static_cast<std::size_t>(role)], role + 1, 1);
            // currentIndexChanged also fires when code fills or selects in the list, not just on a
            // user's choice. That is why Changed has to look at initializing_ here.
            connect(lists_[static_cast<std::size_t>(role)], &QComboBox::currentIndexChanged, this, [this] { Changed(); });
        }
        auto* hint = new QLabel(QStringLiteral("In order to change these references, one can simply drag Data columns in the "
                                               "Explorer Tree and drop them into the Curve folder."),
                                this);
        hint->setWordWrap(true);
        grid->addWidget(hint, 4, 0, 1, 2);
        grid->setRowStretch(5, 1);
    }
    // A role outside 0 to 2 throws std::out_of_range; a negative one becomes a huge index in the
    // cast and throws too.
    CColumnList* list(int role) const { return lists_.at(static_cast<std::size_t>(role)); }
    void OnInitDialog() override {
        // The lists take the role counted from 1, so the argument list is filled with 1 and the
        // error bar list with 3. The text of the curve's node in the tree is passed along as the
        // present reference.
        for (int role = 0; role < 3; ++role)
            lists_[static_cast<std::size_t>(role)]->FillColumns(role + 1, true, TreeText(curve_.nodes[static_cast<std::size_t>(role)]));
        curve_.SyncPages(1, 0);
        // Cleared after the lists are filled, so their index signals don't mark the page as
        // modified.
        initializing_ = false;
        SetModified(false);
    }
    // Goes through the three roles and drops the newly chosen column on the curve's node for that
    // role, the same change the hint offers by dragging in the tree. The change reaches the curve
    // at once, without passing through copy_.
    bool OnApply() override {
        CTrevikFrame* frame = GetTrevikFrame();
        for (int role = 0; role < 3 && frame != nullptr; ++role) {
            CColumnList* list = lists_[static_cast<std::size_t>(role)];
            const CatalogueMatch match = list->Find(list->currentText().toStdString());
            // A text that matches no column leaves the reference as it is, with no message. An
            // unchanged column is passed over too, so Apply with one list altered makes one drop,
            // not three.
            if (match.column == nullptr || match.column == curve_.column(role)) continue;
            const int table = frame->IndexOf(match.table);
            // Only an index above 0 is looked up as a data view; with 0 or less source stays null
            // and the role is skipped.
            CDataView* source = table > 0 ? frame->DataView(table) : nullptr;
            if (source != nullptr) curve_.DropColumn(source, source->ColumnItem(match.column), curve_.nodes[static_cast<std::size_t>(role)]);
        }
        SetModified(false);
        return PropertyPage::OnApply();
    }

private:
    std::array<CColumnList*, 3> lists_{};
};

// Edits the connecting line and the base. The handlers keep copy_ in step with the controls, so
// OnApply reads no control and just copies seven fields.
class CCurvePropertiesLines : public CurvePage {
public:
    explicit CCurvePropertiesLines(CCurveWnd& curve) : CurvePage(QStringLiteral("Lines"), curve, 1) {
        auto* grid = new QGridLayout(this);
        auto* connection = new QGroupBox(QStringLiteral("Connection"), this);
        auto* cg = new QGridLayout(connection);
        cg->addWidget(new QLabel(QStringLiteral("&Type:"), connection), 0, 0);
        type_ = new CLineConnection(connection);
        type_->setObjectName(QStringLiteral("Connection"));
        cg->addWidget(type_, 0, 1, 1, 2);
        cg->addWidget(new QLabel(QStringLiteral("&Style and Thickness (points)"), connection), 1, 0, 1, 3);
        pair_.truncate = true;
        pair_.Create(connection, copy_.line_style, copy_.line_width, [this](int s) {
            copy_.line_style = s;
            Changed();
        }, [this](double w) {
            copy_.line_width = w;
            pair_.Refresh(copy_.line_style, w);
            Changed();
        });
        cg->addWidget(pair_.styles, 2, 0, 1, 2);
        cg->addWidget(pair_.thickness, 2, 2);
        cg->addWidget(new QLabel(QStringLiteral("Line &Color (RGB):"), connection), 3, 0);
        line_colour_.Create(connection, copy_.line_color, [this](std::uint32_t c) {
            copy_.line_color = c;
            Changed();
        });
        cg->addWidget(line_colour_.list, 3, 1);
        cg->addWidget(line_colour_.more, 3, 2);
        auto* base = new QGroupBox(QStringLiteral("Base"), this);
        auto* bg = new QGridLayout(base);
        not_shown_ = new QCheckBox(QStringLiteral("&Not shown:"), base);
        bg->addWidget(not_shown_, 0, 0, 1, 3);
        bg->addWidget(new QLabel(QStringLiteral("&Pattern:"), base), 1, 0);
        pattern_ = new CHatchStyle(base);
        bg->addWidget(pattern_, 1, 1, 1, 2);
        bg->addWidget(new QLabel(QStringLiteral("&Base Color (RGB):"), base), 2, 0);
        base_colour_.Create(base, copy_.base_color, [this](std::uint32_t c) {
            copy_.base_color = c;
            Changed();
        });
        bg->addWidget(base_colour_.list, 2, 1);
        bg->addWidget(base_colour_.more, 2, 2);
        grid->addWidget(connection, 0, 0);
        grid->addWidget(base, 1, 0);
        grid->setRowStretch(2, 1);
        // activated is sent for a user's choice and not when code fills or selects, so opening the
        // page can't overwrite the copy through this handler. Picking the entry already shown
        // still marks the page as modified.
        connect(type_, &QComboBox::activated, this, [this] {
            copy_.connection = type_->GetSelectedConnection();
            Changed();
        });
        connect(pattern_, &QComboBox::activated, this, [this] {
            copy_.base_hatch = pattern_->GetHatch();
            Changed();
        });
        connect(not_shown_, &QCheckBox::clicked, this, [this] { OnNotShown(); });
    }
    CLineConnection* type() const { return type_; }
    QCheckBox* not_shown() const { return not_shown_; }
    CHatchStyle* pattern() const { return pattern_; }
    void OnInitDialog() override {
        Opened();
        initializing_ = false;
        type_->FillConnections(0);
        type_->SelectConnection(copy_.connection);
        // The pickers were created with the colours known to the constructor, so they are set
        // again from the copy Opened has just taken.
        line_colour_.Show(copy_.line_color);
        base_colour_.Show(copy_.base_color);
        pair_.thickness->m_dThickness = copy_.line_width;
        pair_.thickness->FillThicknesses(0);
        // A stored "Hollow" line shows as "Solid"; the copy keeps it.
        pair_.Refresh(copy_.line_style == 5 ? 0 : copy_.line_style, copy_.line_width);
        pattern_->m_nCurHatch = copy_.base_hatch;
        // The pattern list has to be filled before OnNotShown runs: for a visible base that method
        // reads the hatch back from the list into copy_, and a list not yet filled would replace
        // the stored pattern.
        pattern_->FillHatches(0);
        // The box says the opposite of the field: base_shown 0 ticks it. setChecked doesn't send
        // clicked, hence the direct call to OnNotShown to enable or disable the controls.
        not_shown_->setChecked(copy_.base_shown == 0);
        OnNotShown();
        // Must stay last. OnNotShown ends in Changed, and initializing_ is already false, so a
        // freshly opened page would otherwise count as modified.
        SetModified(false);
    }
    bool OnApply() override {
        return Applied([](CurveStyle& s, const CurveStyle& c) {
            s.connection = c.connection;
            s.line_style = c.line_style;
            s.line_width = c.line_width;
            s.line_color = c.line_color;
            s.base_hatch = c.base_hatch;
            s.base_color = c.base_color;
            s.base_shown = c.base_shown;
        });
    }

private:
    // Runs on a click and once on opening. With the box ticked, base_shown becomes 0 and the
    // pattern and colour are disabled, but their values stay in copy_ and are still written by
    // Apply. With it clear, base_shown becomes 1 and the hatch is taken from the list.
    void OnNotShown() {
        const bool hidden = not_shown_->isChecked();
        pattern_->setEnabled(!hidden);
        base_colour_.SetEnabled(!hidden);
        copy_.base_shown = hidden ? 0 : 1;
        if (!hidden) copy_.base_hatch = pattern_->GetHatch();
        Changed();
    }
    CLineConnection* type_;
    StylePair pair_;
    ColourPicker line_colour_, base_colour_;
    QCheckBox* not_shown_;
    CHatchStyle* pattern_;
};

// Edits the symbols drawn at the points. Two boxes govern other controls: one enables the skip
// frequency, the other disables the symbol's own colour. A disabled control keeps its value in
// copy_, so it returns when the box is switched back.
class CCurvePropertiesSymbols : public CurvePage {
public:
    explicit CCurvePropertiesSymbols(CCurveWnd& curve) : CurvePage(QStringLiteral("Symbols"), curve, 2) {
        auto* grid = new QGridLayout(this);
        grid->addWidget(new QLabel(QStringLiteral("S&hape:"), this), 0, 0);
        shape_ = new CSymbolShape(this);
        shape_->setObjectName(QStringLiteral("Shape"));
        grid->addWidget(shape_, 0, 1, 1, 2);
        grid->addWidget(new QLabel(QStringLiteral("Symbol &Size (points):"), this), 1, 0);
        size_ = new CFontSize(this);
        grid->addWidget(size_, 1, 1);
        grid->addWidget(new QLabel(QStringLiteral("&Color:"), this), 2, 0);
        colour_.Create(this, copy_.symbol_color, [this](std::uint32_t c) {
            copy_.symbol_color = c;
            Changed();
        });
        grid->addWidget(colour_.list, 2, 1);
        grid->addWidget(colour_.more, 2, 2);
        as_line_ = new QCheckBox(QStringLiteral("Same as line:"), this);
        grid->addWidget(as_line_, 2, 3);
        grid->addWidget(new QLabel(QStringLiteral("Fill &Area:"), this), 3, 0);
        fill_ = new QComboBox(this);
        // The position in this list is the stored value: Hollow is 0, Filled 1 and Open 2.
        // Reordering the entries would change the meaning of symbol_fill in existing styles.
        fill_->addItems({QStringLiteral("Hollow"), QStringLiteral("Filled"), QStringLiteral("Open")});
        grid->addWidget(fill_, 3, 1);
        skip_ = new QCheckBox(QStringLiteral("Skip &symbols:"), this);
        grid->addWidget(skip_, 4, 0);
        grid->addWidget(new QLabel(QStringLiteral("Frequency:"), this), 4, 1);
        frequency_ = new QComboBox(this);
        frequency_->setEditable(true);
        // Entries 0 to 10 stand at the index equal to their number, which lets the activated
        // handler store the index as the frequency: picking "7" gives index 7 and stores 7. A list
        // starting at 1 would break that.
        for (int k = 0; k <= 10; ++k) frequency_->addItem(QString::number(k));
        grid->addWidget(frequency_, 4, 2);
        drop_ = new QCheckBox(QStringLiteral("Drop &lines:"), this);
        grid->addWidget(drop_, 5, 0);
        grid->setRowStretch(6, 1);
        connect(shape_, &QComboBox::activated, this, [this] {
            copy_.symbol_shape = shape_->GetSelectedShape();
            Changed();
        });
        // editTextChanged also fires when code sets the text. The check keeps a text set before
        // the page opens from replacing the size in copy_.
        connect(size_, &QComboBox::editTextChanged, this, [this] {
            if (!initializing_) copy_.symbol_size = size_->GetSize("EditControl");
            Changed();
        });
        connect(size_, &QComboBox::activated, this, [this] {
            copy_.symbol_size = size_->GetSize("ListControl");
            Changed();
        });
        connect(fill_, &QComboBox::activated, this, [this](int index) {
            copy_.symbol_fill = index;
            Changed();
        });
        connect(skip_, &QCheckBox::clicked, this, [this] { OnSkip(); });
        connect(frequency_, &QComboBox::activated, this, [this](int index) {
            copy_.skip_frequency = index;
            Changed();
        });
        // Typed values needn't be in the list, so "25" is stored as 25. This signal also comes
        // from setEditText, hence the check.
        connect(frequency_, &QComboBox::editTextChanged, this, [this](const QString& text) {
            if (initializing_) return;
            // ReadInteger takes a line edit, so the text is wrapped in a temporary one that is
            // never shown. A cleared box is read as "0", and v starts at 0 in case nothing is
            // written to it.
            QLineEdit scratch(text.isEmpty() ? QStringLiteral("0") : text);
            int v = 0;
            ReadInteger(&scratch, v);
            copy_.skip_frequency = v;
            Changed();
        });
        connect(drop_, &QCheckBox::clicked, this, [this](bool on) {
            copy_.drop_lines = on ? 1 : 0;
            Changed();
        });
        connect(as_line_, &QCheckBox::clicked, this, [this] { OnSameAsLine(); });
    }
    CSymbolShape* shape() const { return shape_; }
    void OnInitDialog() override {
        Opened();
        initializing_ = false;
        shape_->FillShapes(0);
        shape_->SelectShape(copy_.symbol_shape);
        size_->m_dCurSize = copy_.symbol_size;
        size_->FillSizes(0);
        fill_->setCurrentIndex(copy_.symbol_fill);
        // Since initializing_ is already false, this can run the text handler, which reads the
        // number back into copy_: 3 becomes "3" and then 3 again. The mark it leaves is removed at
        // the end.
        frequency_->setEditText(QString::number(copy_.skip_frequency));
        skip_->setChecked(copy_.skip_symbols != 0);
        OnSkip();
        drop_->setChecked(copy_.drop_lines != 0);
        // Show has to come before OnSameAsLine, which reads the picker's colour back into copy_
        // when the symbols have a colour of their own.
        colour_.Show(copy_.symbol_color);
        as_line_->setChecked(copy_.symbol_color_as_line != 0);
        OnSameAsLine();
        SetModified(false);
    }
    bool OnApply() override {
        return Applied([](CurveStyle& s, const CurveStyle& c) {
            s.symbol_shape = c.symbol_shape;
            s.symbol_size = c.symbol_size;
            s.symbol_color = c.symbol_color;
            s.symbol_color_as_line = c.symbol_color_as_line;
            s.symbol_fill = c.symbol_fill;
            s.skip_symbols = c.skip_symbols;
            s.skip_frequency = c.skip_frequency;
            s.drop_lines = c.drop_lines;
        });
    }

private:
    // Turning skipping off disables the frequency but leaves skip_frequency alone. A flag stored
    // as any non-zero value becomes 1 here, already on opening.
    void OnSkip() {
        copy_.skip_symbols = skip_->isChecked() ? 1 : 0;
        frequency_->setEnabled(skip_->isChecked());
        Changed();
    }
    // While the symbols follow the line, their own colour stays in copy_ and the picker is
    // disabled. Clearing the box takes the colour from the list again, so the list must hold a
    // valid choice by then.
    void OnSameAsLine() {
        const bool same = as_line_->isChecked();
        copy_.symbol_color_as_line = same ? 1 : 0;
        colour_.SetEnabled(!same);
        if (!same) copy_.symbol_color = colour_.list->GetSelectedColor();
        Changed();
    }
    CSymbolShape* shape_;
    CFontSize* size_;
    ColourPicker colour_;
    QCheckBox *as_line_, *skip_, *drop_;
    QComboBox *fill_, *frequency_;
};

// Edits the error bars and the filled band. The bars may take the line's colour, and the band may
// be hollow, which disables its pattern and fill colour without losing them.
class CCurvePropertiesErrorBars : public CurvePage {
public:
    explicit CCurvePropertiesErrorBars(CCurveWnd& curve) : CurvePage(QStringLiteral("Error Bars"), curve, 3) {
        auto* grid = new QGridLayout(this);
        grid->addWidget(new QLabel(QStringLiteral("&Type:"), this), 0, 0);
        type_ = new CErrorBarList(this);
        grid->addWidget(type_, 0, 1, 1, 2);
        grid->addWidget(new QLabel(QStringLiteral("&Rescale:"), this), 1, 0);
        scale_ = new QLineEdit(this);
        grid->addWidget(scale_, 1, 1);
        grid->addWidget(new QLabel(QStringLiteral("&Style and Thickness (points)"), this), 2, 0, 1, 3);
        pair_.truncate = true;
        pair_.Create(this, copy_.error_bar_style, copy_.error_bar_width, [this](int s) {
            copy_.error_bar_style = s;
            Changed();
        }, [this](double w) {
            copy_.error_bar_width = w;
            pair_.Refresh(copy_.error_bar_style, w);
            Changed();
        });
        grid->addWidget(pair_.styles, 3, 0, 1, 2);
        grid->addWidget(pair_.thickness, 3, 2);
        grid->addWidget(new QLabel(QStringLiteral("&Color:"), this), 4, 0);
        colour_.Create(this, copy_.error_bar_color, [this](std::uint32_t c) {
            copy_.error_bar_color = c;
            Changed();
        });
        grid->addWidget(colour_.list, 4, 1);
        grid->addWidget(colour_.more, 4, 2);
        as_line_ = new QCheckBox(QStringLiteral("Same as line:"), this);
        grid->addWidget(as_line_, 4, 3);
        hollow_ = new QCheckBox(QStringLiteral("&Hollow:"), this);
        grid->addWidget(hollow_, 5, 0);
        grid->addWidget(new QLabel(QStringLiteral("&Pattern:"), this), 6, 0);
        pattern_ = new CHatchStyle(this);
        grid->addWidget(pattern_, 6, 1, 1, 2);
        grid->addWidget(new QLabel(QStringLiteral("&Fill Color (RGB):"), this), 7, 0);
        fill_.Create(this, copy_.error_band_color, [this](std::uint32_t c) {
            copy_.error_band_color = c;
            Changed();
        });
        grid->addWidget(fill_.list, 7, 1);
        grid->addWidget(fill_.more, 7, 2);
        grid->setRowStretch(8, 1);
        connect(type_, &QComboBox::activated, this, [this] {
            copy_.error_bar_type = type_->GetSelectedErrorBar();
            Changed();
        });
        // textEdited is sent for typing and not for setText, so no check of initializing_ is
        // needed. The scale is set to 0 before reading, so a text from which ReadNumber stores
        // nothing gives 0 and not the scale left from the previous keystroke.
        connect(scale_, &QLineEdit::textEdited, this, [this] {
            copy_.error_bar_scale = 0;
            ReadNumber(scale_, copy_.error_bar_scale);
            Changed();
        });
        connect(pattern_, &QComboBox::activated, this, [this] {
            copy_.error_band_hatch = pattern_->GetHatch();
            Changed();
        });
        connect(as_line_, &QCheckBox::clicked, this, [this] { OnSameAsLine(); });
        connect(hollow_, &QCheckBox::clicked, this, [this] { OnHollow(); });
    }
    void OnInitDialog() override {
        Opened();
        initializing_ = false;
        type_->FillErrorBars(0);
        type_->SelectErrorBar(copy_.error_bar_type);
        scale_->setText(ShowNumber(copy_.error_bar_scale));
        // Both colours are shown before the calls to OnSameAsLine and OnHollow; the first of these
        // may read the bar colour back from its list.
        colour_.Show(copy_.error_bar_color);
        fill_.Show(copy_.error_band_color);
        as_line_->setChecked(copy_.error_bar_color_as_line != 0);
        OnSameAsLine();
        pair_.thickness->m_dThickness = copy_.error_bar_width;
        pair_.thickness->FillThicknesses(0);
        pair_.Refresh(copy_.error_bar_style, copy_.error_bar_width);
        pattern_->m_nCurHatch = copy_.error_band_hatch;
        // Filled ahead of OnHollow, which for a filled band copies the list's hatch into
        // error_band_hatch.
        pattern_->FillHatches(0);
        // Hollow is the reverse of error_band_filled: a stored 0 ticks the box. OnHollow is called
        // by hand because setChecked sends no clicked signal.
        hollow_->setChecked(copy_.error_band_filled == 0);
        OnHollow();
        SetModified(false);
    }
    bool OnApply() override {
        return Applied([](CurveStyle& s, const CurveStyle& c) {
            s.error_bar_type = c.error_bar_type;
            s.error_bar_scale = c.error_bar_scale;
            s.error_bar_style = c.error_bar_style;
            s.error_bar_width = c.error_bar_width;
            s.error_bar_color = c.error_bar_color;
            s.error_bar_color_as_line = c.error_bar_color_as_line;
            s.error_band_filled = c.error_band_filled;
            s.error_band_hatch = c.error_band_hatch;
            s.error_band_color = c.error_band_color;
        });
    }

private:
    // Bars with their own colour take it from the picker's list; bars that follow the line leave
    // error_bar_color untouched, so Apply writes the earlier colour along with the flag.
    void OnSameAsLine() {
        const bool same = as_line_->isChecked();
        copy_.error_bar_color_as_line = same ? 1 : 0;
        colour_.SetEnabled(!same);
        if (!same) copy_.error_bar_color = colour_.list->GetSelectedColor();
        Changed();
    }
    // Stores 0 in error_band_filled for a ticked box and 1 for a clear one. The fill colour isn't
    // read here, as its picker's callback already keeps it in copy_.
    void OnHollow() {
        const bool hollow = hollow_->isChecked();
        pattern_->setEnabled(!hollow);
        fill_.SetEnabled(!hollow);
        copy_.error_band_filled = hollow ? 0 : 1;
        if (!hollow) copy_.error_band_hatch = pattern_->GetHatch();
        Changed();
    }
    CErrorBarList* type_;
    QLineEdit* scale_;
    StylePair pair_;
    ColourPicker colour_, fill_;
    QCheckBox *as_line_, *hollow_;
    CHatchStyle* pattern_;
};

// Four boxes, each tied to one limit flag of the style through a pointer to member, so that one
// loop or handler serves them all. A further limit needs a new row in the table and larger counts
// in the arrays and loops.
class CCurvePropertiesLimits : public CurvePage {
public:
    explicit CCurvePropertiesLimits(CCurveWnd& curve) : CurvePage(QStringLiteral("Limits"), curve, 4) {
        auto* grid = new QVBoxLayout(this);
        grid->addWidget(new QLabel(QStringLiteral("Limit curve appearance by:"), this));
        const struct {
            const char* text;
            std::int32_t CurveStyle::*field;
        } boxes[4] = {{"Begining of the argument axis", &CurveStyle::limit_arg_begin},
                      {"End of the argument axis", &CurveStyle::limit_arg_end},
                      {"Begining of the function axis", &CurveStyle::limit_func_begin},
                      {"End of the function axis", &CurveStyle::limit_func_end}};
        for (std::size_t k = 0; k < 4; ++k) {
            auto* box = new QCheckBox(QString::fromUtf8(boxes[k].text), this);
            boxes_[k] = box;
            // The table is local to the constructor, so the member pointers are kept in fields_
            // for the click handler, OnInitDialog and OnApply, which run later.
            fields_[k] = boxes[k].field;
            grid->addWidget(box);
            connect(box, &QCheckBox::clicked, this, [this, k](bool on) {
                // The subscript binds tighter than .*, so for k = 2 this sets
                // copy_.limit_func_begin.
                copy_.*fields_[k] = on ? 1 : 0;
                // Set directly and not through Changed: this page leaves initializing_ true, and
                // Changed would do nothing. clicked comes from the user alone, so opening the page
                // can't trigger it.
                SetModified(true);
            });
        }
        grid->addStretch(1);
    }
    QCheckBox* box(int k) const { return boxes_.at(static_cast<std::size_t>(k)); }
    void OnInitDialog() override {
        Opened();
        // Any non-zero flag shows as ticked, and copy_ isn't altered: a stored 5 is written back
        // as 5 unless its box is clicked.
        for (std::size_t k = 0; k < 4; ++k) boxes_[k]->setChecked(copy_.*fields_[k] != 0);
        SetModified(false);
    }
    bool OnApply() override {
        return Applied([this](CurveStyle& s, const CurveStyle& c) {
            for (std::size_t k = 0; k < 4; ++k) s.*fields_[k] = c.*fields_[k];
        });
    }

private:
    // Parallel arrays: boxes_[k] shows the flag that fields_[k] points to, in the order of the
    // table in the constructor.
    std::array<QCheckBox*, 4> boxes_{};
    std::array<std::int32_t CurveStyle::*, 4> fields_{};
};

}  // namespace

// The sheet is a local object and is gone when RunSheet returns, and the pages refer to the curve
// directly, so the curve has to stay alive for the whole call. The pages are added in the order in
// which they are to appear.
void RunCurveSheet(CCurveWnd& curve) {
    glemmar::CPropertyHelpSheet sheet(QStringLiteral("Curve Properties"));
    sheet.setObjectName(QStringLiteral("CurveSheet"));
    sheet.AddPage(new CCurvePropertiesGeneral(curve));
    sheet.AddPage(new CCurvePropertiesLines(curve));
    sheet.AddPage(new CCurvePropertiesSymbols(curve));
    sheet.AddPage(new CCurvePropertiesErrorBars(curve));
    sheet.AddPage(new CCurvePropertiesLimits(curve));
    RunSheet(sheet);
}

}  // namespace trevik
