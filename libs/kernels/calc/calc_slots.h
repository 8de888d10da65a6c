// The slot list of the calculator and the steps that work on it.
//
// A slot is a text of at most 30 characters; an empty string is a blank slot.
// Operators and brackets are recognised by their first character, so number
// texts always begin with a blank (see calc_write_real) or, for pi, a digit.
// Indices are 0-based here; a range is given by its first and last slot.
#pragma once

#include "kernels/calculator.h"

#include <cstddef>
#include <string>
#include <vector>

namespace kernels::calc_detail {

using Slot = std::string;
using SlotList = std::vector<Slot>;

inline bool is_blank(const Slot& slot) { return slot.find_first_not_of(' ') == Slot::npos; }
inline bool begins_with(const Slot& slot, char c) { return !slot.empty() && slot.front() == c; }

// Moves the non-blank slots to the front in order, blanks the rest and
// returns their number.
std::size_t CALC_PACK(SlotList& slots);

// Slot `open` must begin with "("; returns the slot of its partner ")", or
// slots.size() (one past the last) when the list ends first.
CalcFault CALC_MATCH(const SlotList& slots, std::size_t open, std::size_t& close);

// Evaluates slots first..last (brackets allowed) into slot first.  A range
// that reaches past the list's end holds an unpaired "(" and fails.
CalcFault CALC_GROUP(SlotList& slots, std::size_t first, std::size_t last);

// Evaluates the bracket-free slots first..last into slot first.  first > last
// is an empty range (wrong computation).
CalcFault CALCEXP(SlotList& slots, std::size_t first, std::size_t last);

// Reads slot `index` as a number (a missing slot reads as blank).
CalcFault read_slot(const SlotList& slots, std::size_t index, double& value);

}  // namespace kernels::calc_detail
