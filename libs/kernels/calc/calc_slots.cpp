// Packing, bracket matching, bracketed groups and flat arithmetic on the
// calculator's slot list.
#include "calc_slots.h"

#include <cmath>
#include <utility>

namespace kernels::calc_detail {

namespace {

// Moves slots first..last (clipped to the list) into a list of their own,
// blanking them in the caller's list.
SlotList take_range(SlotList& slots, std::size_t first, std::size_t last)
{
    SlotList taken;
    for (std::size_t i = first; i <= last && i < slots.size(); ++i) {
        taken.push_back(std::move(slots[i]));
        slots[i].clear();
    }
    return taken;
}

std::size_t find_first_beginning_with(const SlotList& slots, std::size_t count, char c)
{
    for (std::size_t p = 0; p < count; ++p)
        if (begins_with(slots[p], c)) return p;
    return count;
}

std::size_t count_beginning_with(const SlotList& slots, std::size_t count, char c)
{
    std::size_t n = 0;
    for (std::size_t p = 0; p < count; ++p)
        if (begins_with(slots[p], c)) ++n;
    return n;
}

enum class Operation { divide, multiply, subtract, add };

struct OperationRule {
    char symbol;
    CalcFault first;  // the operator stands first (none: a unary sign)
    CalcFault last;   // the operator stands last
};

OperationRule rule_of(Operation op)
{
    switch (op) {
    case Operation::divide: return {'/', CalcFault::division_first, CalcFault::division_last};
    case Operation::multiply: return {'*', CalcFault::multiplication_first, CalcFault::multiplication_last};
    case Operation::subtract: return {'-', CalcFault::none, CalcFault::subtraction_last};
    case Operation::add: return {'+', CalcFault::none, CalcFault::summation_last};
    }
    return {'+', CalcFault::none, CalcFault::summation_last};
}

// One application of an operator: the first slot that begins with it combines
// its neighbours (or, as a leading sign, 0 and its right neighbour).
CalcFault apply_first(SlotList& list, std::size_t& count, Operation op)
{
    const OperationRule rule = rule_of(op);
    const std::size_t p = find_first_beginning_with(list, count, rule.symbol);
    if (p == count) return CalcFault::none;  // the pass count was taken before this step

    // Division and multiplication test "first" before "last"; subtraction and
    // addition only know "last", so a lone sign is a missing right operand.
    if (rule.first != CalcFault::none && p == 0) return rule.first;
    if (p + 1 == count) return rule.last;

    double a = 0.0;
    if (p > 0) {
        if (const CalcFault f = read_slot(list, p - 1, a); f != CalcFault::none) return f;
    }
    double b = 0.0;
    if (const CalcFault f = read_slot(list, p + 1, b); f != CalcFault::none) return f;

    double value = 0.0;
    switch (op) {
    case Operation::divide:
        if (std::fabs(b) <= CALC_DIVISION_GUARD) return CalcFault::division_by_zero;
        value = a / b;
        break;
    case Operation::multiply: value = a * b; break;
    case Operation::subtract: value = a - b; break;
    case Operation::add: value = a + b; break;
    }

    const std::size_t target = p > 0 ? p - 1 : p;
    if (target != p) list[p].clear();
    list[target] = calc_write_real(value);
    list[p + 1].clear();
    count = CALC_PACK(list);
    return CalcFault::none;
}

}  // namespace

std::size_t CALC_PACK(SlotList& slots)
{
    std::size_t kept = 0;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (is_blank(slots[i])) continue;
        if (kept != i) slots[kept] = std::move(slots[i]);
        ++kept;
    }
    for (std::size_t i = kept; i < slots.size(); ++i) slots[i].clear();
    return kept;
}

CalcFault read_slot(const SlotList& slots, std::size_t index, double& value)
{
    if (index >= slots.size() || !calc_read_real(slots[index], value)) return CalcFault::not_a_number;
    return CalcFault::none;
}

CalcFault CALC_MATCH(const SlotList& slots, std::size_t open, std::size_t& close)
{
    if (open >= slots.size() || !begins_with(slots[open], '(')) return CalcFault::function_argument;
    int depth = 0;
    for (std::size_t k = open; k < slots.size(); ++k) {
        if (begins_with(slots[k], '(')) ++depth;
        if (begins_with(slots[k], ')')) --depth;
        if (depth == 0) {
            close = k;
            return CalcFault::none;
        }
    }
    close = slots.size();
    return CalcFault::none;
}

CalcFault CALC_GROUP(SlotList& slots, std::size_t first, std::size_t last)
{
    SlotList local = take_range(slots, first, last);
    // A range cut short by the list's end lost its closing bracket.
    const bool clipped = last >= slots.size();
    if (clipped || count_beginning_with(local, local.size(), '(') !=
                       count_beginning_with(local, local.size(), ')'))
        return CalcFault::group_brackets;

    for (std::size_t c = 0; c < local.size(); ++c) {
        if (!begins_with(local[c], ')')) continue;
        local[c].clear();
        for (std::size_t o = c; o-- > 0;) {
            if (!begins_with(local[o], '(')) continue;
            local[o].clear();
            if (const CalcFault f = CALCEXP(local, o + 1, c - 1); f != CalcFault::none) return f;
            break;
        }
    }

    if (local.empty()) local.emplace_back();
    if (const CalcFault f = CALCEXP(local, 0, local.size() - 1); f != CalcFault::none) return f;
    if (first < slots.size()) slots[first] = std::move(local.front());
    return CalcFault::none;
}

CalcFault CALCEXP(SlotList& slots, std::size_t first, std::size_t last)
{
    SlotList local = first <= last ? take_range(slots, first, last) : SlotList{};
    std::size_t count = CALC_PACK(local);

    // Each pass runs as often as its operator was counted at the start.
    for (const Operation op : {Operation::divide, Operation::multiply, Operation::subtract, Operation::add}) {
        const std::size_t runs = count_beginning_with(local, count, rule_of(op).symbol);
        for (std::size_t r = 0; r < runs; ++r)
            if (const CalcFault f = apply_first(local, count, op); f != CalcFault::none) return f;
    }

    if (count != 1) return CalcFault::wrong_computation;
    slots[first] = std::move(local.front());
    return CalcFault::none;
}

}  // namespace kernels::calc_detail
