/*
 * Fills a combo box with a custom colour followed by a fixed table of named colours, each with a
 * painted swatch, and looks colours up by name in the same table. The colour sits in each item's
 * user data as an unsigned integer, so a selection is read back without regard to the text shown.
 */
#include "glemmar/color_list.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <array>
#include <cctype>

namespace glemmar {

namespace {

struct NamedColor {
    const char* name;
    COLORREF color;
};

constexpr std::array<NamedColor, 19> NAMED_COLORS{{
    {"Black", RGB(0, 0, 0)},        {"White", RGB(255, 255, 255)}, {"Gray", RGB(128, 128, 128)},
    {"Silver", RGB(192, 192, 192)}, {"Red", RGB(255, 0, 0)},       {"Green", RGB(0, 255, 0)},
    {"Blue", RGB(0, 0, 255)},       {"Magenta", RGB(255, 0, 255)}, {"Cyan", RGB(0, 255, 255)},
    {"Yellow", RGB(255, 255, 0)},   {"Orange", RGB(255, 128, 0)},  {"Pink", RGB(255, 128, 192)},
    {"Violet", RGB(128, 0, 255)},   {"Wine", RGB(128, 0, 64)},     {"Brown", RGB(128, 64, 0)},
    {"Navy", RGB(0, 0, 128)},       {"Olive", RGB(128, 128, 0)},   {"Teal", RGB(0, 128, 128)},
    {"Maroon", RGB(128, 0, 0)},
}};

constexpr int COLOR_ROLE = Qt::UserRole;

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The swatch is twice as wide as high and at least 8 pixels high: a height of 20 gives 32 by 16.
// CreateColorList sets its icon size by the same formula, so the two must change together.
QIcon Swatch(COLORREF color, int height) {
    const int side = std::max(8, height - 4);
    QPixmap pixmap(side * 2, side);
    pixmap.fill(QColor(GetRValue(color), GetGValue(color), GetBValue(color)));
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    // The outline reaches one pixel past the given width and height, hence the - 1 that keeps the
    // right and bottom edges inside the pixmap.
    painter.drawRect(0, 0, pixmap.width() - 1, pixmap.height() - 1);
    return QIcon(pixmap);
}

}  // namespace

CColorList::CColorList(QWidget* parent) : QComboBox(parent) {}

CColorList::~CColorList() = default;

void CColorList::CreateColorList(int item_height) {
    const int height = std::max(item_height, QFontMetrics(font()).height());
    const QSignalBlocker blocker(this);
    clear();
    setIconSize(QSize(std::max(8, height - 4) * 2, std::max(8, height - 4)));
    auto add = [&](const QString& text, COLORREF color) {
        addItem(Swatch(color, height), text, QVariant::fromValue(static_cast<uint>(color)));
        setItemData(count() - 1, QSize(0, height), Qt::SizeHintRole);
    };
    add(tr("Custom"), custom_color_);
    // Index 0 is the custom entry, so 0 also means that no table colour has matched yet. The first
    // match wins: a custom colour of RGB(255, 0, 0) selects Red at index 5.
    int selected = 0;
    for (const NamedColor& named : NAMED_COLORS) {
        add(QString::fromLatin1(named.name), named.color);
        if (selected == 0 && named.color == custom_color_) selected = count() - 1;
    }
    setCurrentIndex(selected);
}

COLORREF CColorList::GetSelectedColor() const {
    const QVariant value = currentData(COLOR_ROLE);
    // Without a current item, as before the list is filled, the custom colour is the answer.
    return value.isValid() ? static_cast<COLORREF>(value.toUInt()) : custom_color_;
}

// An unknown name returns 0 and leaves *color untouched; a null color only tests whether the name
// exists.
int CColorList::ColorReferencer(std::string_view name, COLORREF* color) {
    for (const NamedColor& named : NAMED_COLORS) {
        if (SameNameIgnoringCase(name, named.name)) {
            if (color != nullptr) *color = named.color;
            return 1;
        }
    }
    return 0;
}

}  // namespace glemmar
