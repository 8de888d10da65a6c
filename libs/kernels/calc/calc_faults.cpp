// Error codes and messages of the calculator.
#include "kernels/calculator.h"

namespace kernels {

namespace {

// Codes are not unique: 3 covers both power faults and division by zero, so callers must compare
// the CalcFault itself to tell them apart.
struct FaultText {
    int code;
    // Views a string literal, so it stays valid after the FaultText is gone.
    std::string_view message;
};

FaultText fault_text(CalcFault fault)
{
    switch (fault) {
    case CalcFault::none: return {0, ""};
    case CalcFault::comma_count: return {1, "# of commas mismatch."};
    case CalcFault::empty_expression: return {1, "Syntax is wrong."};
    case CalcFault::parenthesis_count: return {1, "Paranthesises mismatch."};
    case CalcFault::number_too_long: return {1, "Too many numbers in the expression."};
    case CalcFault::not_a_number: return {1, "Syntax Error."};
    case CalcFault::power_first: return {3, "Syntax error in power definition."};
    case CalcFault::power_without_exponent: return {3, "Syntax error in power definition."};
    case CalcFault::function_argument: return {1, "Wrong function argument."};
    case CalcFault::group_brackets: return {1, "Error in syntax."};
    case CalcFault::division_first: return {1, "Error in division 1."};
    case CalcFault::division_last: return {2, "Error in division 2."};
    case CalcFault::division_by_zero: return {3, "Division to zero."};
    case CalcFault::multiplication_first: return {4, "Error in multiplication 1."};
    case CalcFault::multiplication_last: return {5, "Error in multiplication 2."};
    case CalcFault::subtraction_last: return {6, "Error in subtraction."};
    case CalcFault::summation_last: return {7, "Error in summation."};
    case CalcFault::wrong_computation: return {8, "Wrong computation."};
    case CalcFault::nesting_too_deep: return {1, "Brackets nested deeper than 256 levels."};
    }
    // Reached only when no case matches, such as an integer cast to CalcFault; it gives the same
    // result as wrong_computation.
    return {8, "Wrong computation."};
}

}  // namespace

int calc_fault_code(CalcFault fault) { return fault_text(fault).code; }

std::string_view calc_fault_message(CalcFault fault) { return fault_text(fault).message; }

// Starts from a default status and takes code and message from the same fault_text entry, so the
// two agree with the fault.
CalcStatus CalcStatus::failure(CalcFault fault)
{
    CalcStatus status;
    status.fault = fault;
    status.code = calc_fault_code(fault);
    const std::string_view text = calc_fault_message(fault);
    // Overwrites only the leading characters and keeps whatever follows: "Division to zero."
    // replaces the first 17. A message at least as long as the text keeps its length, which plain
    // assignment would not preserve.
    status.message.replace(0, text.size(), text);
    return status;
}

}  // namespace kernels
