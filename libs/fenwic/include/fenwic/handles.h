#pragma once
// Element types of the colour and tree-item arrays.  The tree control lives
// in the graphical layer; here its item handle is only carried around.

#include <cstdint>

namespace fenwic {

using COLORREF = std::uint32_t;  // 0x00BBGGRR
using HTREEITEM = void*;

}  // namespace fenwic
