#pragma once
// A colour drop-down list: the named colours and the owner's custom colour.
// The owner sets the custom colour, then CreateColorList builds the entries
// with that colour selected; it builds the list again after every change of
// the custom colour.  Colours are Windows colour values 0x00BBGGRR.

#include <QComboBox>

#include <string_view>

#include "glemmar/tree_handles.h"

namespace glemmar {

class CColorList : public QComboBox {
    Q_OBJECT
public:
    explicit CColorList(QWidget* parent = nullptr);
    ~CColorList() override;

    void SetCustomColor(COLORREF color) noexcept { custom_color_ = color; }
    COLORREF GetCustomColor() const noexcept { return custom_color_; }

    // Builds the entries (each item_height pixels high, at least the
    // font's height): the custom colour, then the named colours; the entry
    // of the custom colour is selected.
    void CreateColorList(int item_height);
    // The colour of the selected entry; the custom colour when none is.
    COLORREF GetSelectedColor() const;

    // The colour of a named colour ("Black", "White", "Gray", "Red",
    // "Green", "Blue", "Magenta", "Cyan", "Yellow", "Orange", "Pink",
    // "Violet", "Wine", ...; letter case ignored).  Returns 1 and sets
    // *color for a known name, 0 and leaves it unchanged otherwise.
    static int ColorReferencer(std::string_view name, COLORREF* color);

private:
    COLORREF custom_color_ = 0;
};

}  // namespace glemmar
