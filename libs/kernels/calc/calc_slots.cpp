// Packing, bracket matching, bracketed groups and flat arithmetic on the
// calculator's slot list.
#include "calc_slots.h"

#include <cmath>
#include <iterator>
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

// The non-blank slots of a range as a chain, so that an operation takes its
// operands out in constant time instead of repacking the whole range.
struct Chain {
    static constexpr std::size_t end = static_cast<std::size_t>(-1);
    SlotList slots;
    std::vector<std::size_t> prev, next;
    std::size_t head = end;

    explicit Chain(SlotList packed) : slots(std::move(packed)), prev(slots.size()), next(slots.size())
    {
        for (std::size_t i = 0; i < slots.size(); ++i) {
            prev[i] = i == 0 ? end : i - 1;
            next[i] = i + 1 < slots.size() ? i + 1 : end;
        }
        head = slots.empty() ? end : 0;
    }
    void remove(std::size_t i)
    {
        if (prev[i] != end) next[prev[i]] = next[i]; else head = next[i];
        if (next[i] != end) prev[next[i]] = prev[i];
    }
};

// One pass of an operator over the chain.  Each application combines the
// first remaining slot that begins with the operator with its neighbours
// (or, as a leading sign, 0 and its right neighbour); the result is a number,
// so the next application is always further right and one sweep does them
// all, left to right.
CalcFault apply_pass(Chain& chain, Operation op)
{
    const OperationRule rule = rule_of(op);
    std::size_t p = chain.head;
    while (p != Chain::end) {
        if (!begins_with(chain.slots[p], rule.symbol)) {
            p = chain.next[p];
            continue;
        }
        // Division and multiplication test "first" before "last"; subtraction
        // and addition only know "last", so a lone sign is a missing right
        // operand.
        const std::size_t left = chain.prev[p];
        const std::size_t right = chain.next[p];
        if (rule.first != CalcFault::none && left == Chain::end) return rule.first;
        if (right == Chain::end) return rule.last;

        double a = 0.0;
        if (left != Chain::end) {
            if (const CalcFault f = read_slot(chain.slots, left, a); f != CalcFault::none) return f;
        }
        double b = 0.0;
        if (const CalcFault f = read_slot(chain.slots, right, b); f != CalcFault::none) return f;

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

        const std::size_t after = chain.next[right];
        if (left != Chain::end) {
            chain.slots[left] = calc_write_real(value);
            chain.remove(p);
        } else {
            chain.slots[p] = calc_write_real(value);
        }
        chain.remove(right);
        p = after;
    }
    return CalcFault::none;
}

// Evaluates the bracket-free, non-blank slots of `local` into one slot.
CalcFault evaluate_flat(SlotList local, Slot& result)
{
    Chain chain(std::move(local));
    for (const Operation op : {Operation::divide, Operation::multiply, Operation::subtract, Operation::add})
        if (const CalcFault f = apply_pass(chain, op); f != CalcFault::none) return f;
    if (chain.head == Chain::end || chain.next[chain.head] != Chain::end) return CalcFault::wrong_computation;
    result = std::move(chain.slots[chain.head]);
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

    // Innermost groups first: every ")" closes the nearest "(" still open
    // and replaces the group by its value.  The open brackets are kept on a
    // stack and the groups' contents are evaluated once each, so the work
    // grows with the length of the range however deep the nesting.
    SlotList work;
    std::vector<std::size_t> open;  // positions in work of the "(" still open
    for (Slot& slot : local) {
        if (is_blank(slot)) continue;
        if (begins_with(slot, '(')) {
            open.push_back(work.size());
            work.push_back(std::move(slot));
            continue;
        }
        if (begins_with(slot, ')')) {
            // A ")" before any "(" is dropped, as the count check above
            // leaves a "(" without partner to fail in the flat arithmetic.
            if (open.empty()) continue;
            const std::size_t at = open.back();
            open.pop_back();
            SlotList inner(std::make_move_iterator(work.begin() + static_cast<std::ptrdiff_t>(at) + 1),
                           std::make_move_iterator(work.end()));
            work.resize(at);
            Slot value;
            if (const CalcFault f = evaluate_flat(std::move(inner), value); f != CalcFault::none) return f;
            work.push_back(std::move(value));
            continue;
        }
        work.push_back(std::move(slot));
    }

    Slot value;
    if (const CalcFault f = evaluate_flat(std::move(work), value); f != CalcFault::none) return f;
    if (first < slots.size()) slots[first] = std::move(value);
    return CalcFault::none;
}

CalcFault CALCEXP(SlotList& slots, std::size_t first, std::size_t last)
{
    SlotList local = first <= last ? take_range(slots, first, last) : SlotList{};
    local.resize(CALC_PACK(local));
    Slot value;
    if (const CalcFault f = evaluate_flat(std::move(local), value); f != CalcFault::none) return f;
    slots[first] = std::move(value);
    return CalcFault::none;
}

}  // namespace kernels::calc_detail
