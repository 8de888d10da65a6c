#pragma once
// Tree-item handles.  An HTREEITEM is the address of the QTreeWidgetItem it
// stands for; the four special values address positions, not items.

#include <cstdint>

#include "fenwic/handles.h"

class QTreeWidgetItem;

namespace glemmar {

using fenwic::COLORREF;
using fenwic::HTREEITEM;

// Parent argument: the top level of the tree.
inline const HTREEITEM TVI_ROOT = reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x10000));
// Insert-after arguments.
inline const HTREEITEM TVI_FIRST = reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x0FFFF));
inline const HTREEITEM TVI_LAST = reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x0FFFE));
inline const HTREEITEM TVI_SORT = reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x0FFFD));

inline HTREEITEM ToHandle(QTreeWidgetItem* item) noexcept { return static_cast<HTREEITEM>(item); }
// The item of a handle; null for null and for the special values.
QTreeWidgetItem* ToItem(HTREEITEM handle) noexcept;

// RGB(r, g, b) as a Windows colour value 0x00BBGGRR.
constexpr COLORREF RGB(int r, int g, int b) noexcept {
    return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int GetRValue(COLORREF c) noexcept { return static_cast<int>(c & 0xFF); }
constexpr int GetGValue(COLORREF c) noexcept { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int GetBValue(COLORREF c) noexcept { return static_cast<int>((c >> 16) & 0xFF); }

}  // namespace glemmar
