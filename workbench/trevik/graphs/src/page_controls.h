#pragma once
// Helpers of the axis and curve pages: numbers shown and read as the pages
// show and read them, a colour list with its "&..." button, and a line
// style list paired with its thickness box.

#include <QLineEdit>
#include <QPushButton>
#include <QString>

#include "glemmar/color_list.h"

#include <cstdint>
#include <functional>

class QWidget;

namespace trevik {

class CLineStyle;
class CLineThick;

QString ShowNumber(double value);
QString ShowInteger(int value);
// A preset position: an integer when it is one, else a decimal.
QString ShowPreset(double value);
// Reads a number; false (and the value untouched) for an empty text.
bool ReadNumber(const QLineEdit* edit, double& value);
bool ReadInteger(const QLineEdit* edit, int& value);

// A colour list and its button; `changed` gets the colour chosen.
struct ColourPicker {
    glemmar::CColorList* list = nullptr;
    QPushButton* more = nullptr;
    int item_height = 16;
    void Create(QWidget* parent, std::uint32_t colour, std::function<void(std::uint32_t)> changed);
    void Show(std::uint32_t colour);
    void SetEnabled(bool enabled);
};

// A style list with its thickness box: the samples follow the thickness.
struct StylePair {
    CLineStyle* styles = nullptr;
    CLineThick* thickness = nullptr;
    int item_height = 16;
    bool truncate = false;  // the sample width rule cuts two thirds
    void Create(QWidget* parent, int style, double width, std::function<void(int)> style_changed,
                std::function<void(double)> width_changed);
    void Refresh(int style, double width);
};

}  // namespace trevik
