#pragma once
// The small lists of the property dialogs and pages: line styles with a
// sample of each at the current thickness, line thicknesses in points
// (typed or chosen), fill patterns, and font sizes in points.

#include <QComboBox>

#include <string>

namespace trevik {

class CLineStyle : public QComboBox {
    Q_OBJECT
public:
    explicit CLineStyle(QWidget* parent = nullptr);
    int m_nCurStyle = 0;     // selected by FillStyles
    int m_nSampleWidth = 0;  // device pixels of the sample lines
    void FillStyles(int item_height);
    // -1 when nothing is selected.
    int GetSelectedStyle() const;
};

// The sample width of a style list for a thickness in points: the width
// in device pixels, at most two thirds of the item height (rounded, or cut
// when `truncate`), never negative.
int SampleWidth(double points, int item_height, double dots_per_inch, bool truncate);

class CLineThick : public QComboBox {
    Q_OBJECT
public:
    explicit CLineThick(QWidget* parent = nullptr);
    double m_dThickness = 0.5;
    void FillThicknesses(int item_height);
    // "EditControl": the typed text; "ListControl": the chosen entry (0.0
    // when none).
    double GetThickness(const std::string& source) const;
};

class CHatchStyle : public QComboBox {
    Q_OBJECT
public:
    explicit CHatchStyle(QWidget* parent = nullptr);
    int m_nCurHatch = -1;
    void FillHatches(int item_height);
    // The code of the chosen entry; -999 (a solid fill) when none is chosen.
    int GetHatch() const;
};

class CFontSize : public QComboBox {
    Q_OBJECT
public:
    explicit CFontSize(QWidget* parent = nullptr);
    double m_dCurSize = 12.0;
    void FillSizes(int item_height);
    // "EditControl": the typed text; "ListControl": the chosen entry, -1.0
    // when none.
    double GetSize(const std::string& source) const;
};

}  // namespace trevik
