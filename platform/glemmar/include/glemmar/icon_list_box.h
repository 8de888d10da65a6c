#pragma once
// A list box that draws one icon bitmap before each entry.

#include <QColor>
#include <QIcon>
#include <QListWidget>
#include <QPixmap>

#include <optional>

#include "glemmar/tree_handles.h"

namespace glemmar {

class CIconListBox : public QListWidget {
    Q_OBJECT
public:
    explicit CIconListBox(QWidget* parent = nullptr);
    ~CIconListBox() override;

    // The bitmap drawn before every entry; pixels of the transparent colour
    // (when given) are left undrawn.
    void SetIcon(const QPixmap& bitmap, std::optional<COLORREF> transparent = std::nullopt);
    const QIcon& Icon() const noexcept { return icon_; }

private:
    QIcon icon_;
};

}  // namespace glemmar
