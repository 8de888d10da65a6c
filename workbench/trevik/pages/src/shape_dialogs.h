/*
 * Declares two dialogs that take a style by value semantics, change their own copy and hand it
 * back through style(). Callers run the dialog and read style() only when it was accepted. The
 * accessors expose the live widgets, which belong to the dialog, so their pointers must not
 * outlive it.
 */
#pragma once
// The properties dialogs of the shapes: "Properties" of rectangles,
// ellipses and graph frames (border and area), and of lines (line and
// arrowheads).

#include <QDialog>

#include "trevik/pages/shape_records.h"

class QCheckBox;
class QPushButton;

namespace glemmar {
class CColorList;
}

namespace trevik {

class CFontSize;
class CHatchStyle;
class CLineStyle;
class CLineThick;

class CRectProperties : public QDialog {
    Q_OBJECT
public:
    explicit CRectProperties(const FrameStyle& style, QWidget* parent = nullptr);
    // Refers to the dialog's member, so copy it before the dialog is destroyed.
    const FrameStyle& style() const { return style_; }

    QCheckBox* no_border() const { return no_border_; }
    QCheckBox* hollow() const { return hollow_; }
    CLineStyle* style_list() const { return styles_; }
    CLineThick* thickness() const { return thickness_; }
    CHatchStyle* pattern() const { return pattern_; }
    glemmar::CColorList* border_colors() const { return border_colors_; }
    glemmar::CColorList* fill_colors() const { return fill_colors_; }

private:
    void OnNoBorder();
    void OnHollow();
    void RefreshSamples();
    FrameStyle style_;
    // True from construction until the fields are loaded, and again while RefreshSamples refills
    // the list; handlers that check it then leave style_ alone.
    bool initializing_ = true;
    // Replaced in the constructor by the height of the "&..." button when that is larger.
    int item_height_ = 16;
    QCheckBox* no_border_;
    QCheckBox* hollow_;
    CLineStyle* styles_;
    CLineThick* thickness_;
    CHatchStyle* pattern_;
    glemmar::CColorList* border_colors_;
    glemmar::CColorList* fill_colors_;
    QPushButton* border_more_;
    QPushButton* fill_more_;
};

class CLineProperties : public QDialog {
    Q_OBJECT
public:
    explicit CLineProperties(const LineStyle& style, QWidget* parent = nullptr);
    const LineStyle& style() const { return style_; }
    CLineStyle* style_list() const { return styles_; }
    CLineThick* thickness() const { return thickness_; }
    QCheckBox* at_start() const { return at_start_; }
    QCheckBox* at_end() const { return at_end_; }
    CFontSize* arrow_length() const { return length_; }

private:
    // To be called after line_width changes, so that the style samples show the new thickness.
    void RefreshSamples();
    LineStyle style_;
    bool initializing_ = true;
    int item_height_ = 16;
    CLineStyle* styles_;
    CLineThick* thickness_;
    glemmar::CColorList* colors_;
    QCheckBox* at_start_;
    QCheckBox* at_end_;
    CFontSize* length_;
};

// The colour dialog of the "&..." buttons: the chosen colour, or
// nothing when left.
bool ChooseColour(QWidget* parent, std::uint32_t& colour);

}  // namespace trevik
