// The expression calculator: a text holding one or more comma-separated
// arithmetic expressions becomes real values.
//
// Grammar: numbers (exponent letter e or d), the constant pi, named variables
// (CALC only), + - * /, the power operator ** or ^, brackets, and the
// functions cos sin tan exp log sqrt cbrt of one bracketed argument.  Letters
// may be written in either case.
//
// Evaluation is a text-rewriting design: the expression is cut into 30-character
// text slots, one per character position; every step (a power, a function, a
// bracketed group, one arithmetic operation) reads its operands from slots,
// writes its result back into a slot as the text of a number and blanks the
// slots it consumed.  Every intermediate value therefore passes through its
// free-format text form (calc_write_real / calc_read_real).
//
// Precedence: powers first (base and exponent are each a number or a bracketed
// group), then functions, then bracketed groups innermost first; inside a
// bracket-free range all divisions left to right, then all multiplications,
// then all subtractions, then all additions.  A leading + or - of a range is a
// unary sign; a sign right after another operator is not (2*-3 fails).
//
// Failures never print anything.  Each carries a CalcFault; the library reports
// it as an error code with a 60-character message (CalcStatus), the engine turns
// the same fault into its own stop text.  Only a CALC call with a text shorter
// than 30 characters stops, a guard against a wrong caller: it writes
// "<CALC> MEMLEN.LT.30 WILL NOT WORK!" to kernel_output() and throws
// kernels::KernelStop with an empty message.
//
// The engine's CALC (comma list, no variables) can call CALC below with no
// names and map the fault to its own message; LIB_CALC substitutes its
// parameters itself (calc_whole_name_at helps to match whole names only) and
// calls CALC_COMPILE.  The engine passes CalcOptions{true}.
//
// The calculator keeps no state between calls; it is reentrant.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace kernels {

inline constexpr std::size_t CALC_SLOT_WIDTH = 30;     // characters of a slot
inline constexpr std::size_t CALC_NAME_WIDTH = 30;     // characters of a variable name
inline constexpr std::size_t CALC_MESSAGE_WIDTH = 60;  // characters of the message
inline constexpr std::size_t CALC_MIN_MEMLEN = 30;     // shortest text CALC accepts
inline constexpr double CALC_DIVISION_GUARD = 1e-14;   // smallest divisor magnitude
inline constexpr std::size_t CALC_MAX_NESTING = 256;   // deepest bracket nesting accepted
inline constexpr std::string_view CALC_PI_TEXT = "3.141592653589793d0";
// The characters that may stand next to a variable name: the operators,
// brackets, and the power sign "^" (so that x^2 finds x as well as x**2 does).
inline constexpr std::string_view CALC_NAME_DELIMITERS = "+-*/()^";

// What went wrong.  calc_fault_code / calc_fault_message give the library's
// code and text (in brackets below).
enum class CalcFault {
    none,
    comma_count,           // 1 "# of commas mismatch."  commas != NRES - 1
    empty_expression,      // 1 "Syntax is wrong."  nothing between two commas
    parenthesis_count,     // 1 "Paranthesises mismatch."  "(" and ")" counts differ
    number_too_long,       // 1 "Too many numbers in the expression."  number run > 30
    not_a_number,          // 1 "Syntax Error."  a slot read as a number is none
    power_first,           // 3 "Syntax error in power definition."  ** in slot 1
    power_without_exponent,// 3 "Syntax error in power definition."  ** in the last slot
    function_argument,     // 1 "Wrong function argument."  function not followed by "("
    group_brackets,        // 1 "Error in syntax."  a bracket without its partner
    division_first,        // 1 "Error in division 1."
    division_last,         // 2 "Error in division 2."
    division_by_zero,      // 3 "Division to zero."  |divisor| <= 1e-14
    multiplication_first,  // 4 "Error in multiplication 1."
    multiplication_last,   // 5 "Error in multiplication 2."
    subtraction_last,      // 6 "Error in subtraction."
    summation_last,        // 7 "Error in summation."
    wrong_computation,     // 8 "Wrong computation."  a range does not end as one value
    nesting_too_deep       // 1 "Brackets nested deeper than 256 levels."
};

int calc_fault_code(CalcFault fault);
// The library's message without padding ("" for none).
std::string_view calc_fault_message(CalcFault fault);

// Outcome of a calculator call.  message is 60 characters, blank padded (all
// blanks on success).
struct CalcStatus {
    CalcFault fault = CalcFault::none;
    int code = 0;
    std::string message = std::string(CALC_MESSAGE_WIDTH, ' ');

    bool ok() const { return fault == CalcFault::none; }
    static CalcStatus failure(CalcFault fault);
};

// Rules that differ between the library and the engine.
struct CalcOptions {
    // A power whose base or exponent slot is empty (a power at the end, as in
    // "2**", or the second power of a chain, as in "2**3**2"):
    //  false (library): a missing exponent is power_without_exponent; a missing
    //    base reads as 0, so a chain still ends as wrong_computation because
    //    two values remain;
    //  true (engine): either is not_a_number, like any unreadable operand.
    bool empty_power_operand_is_not_a_number = false;
};

// ---- entries ---------------------------------------------------------------

// Evaluates the comma-separated expressions of TEXT into results (NRES =
// results.size()).  MEMLEN is TEXT.size() and must be at least 30.  Variables:
// names[j] (a 30-character text; shorter names count as blank padded, longer
// ones are cut to 30) has the value values[j]; names.size() must equal
// values.size() (std::invalid_argument otherwise).  A name matches with its
// blanks removed, in any letter case, and only as a whole name (delimited by
// + - * / ( ) ^ or the ends of the text).
// On failure the results of the expressions before the failing one are set
// and the others keep their values.  The only change to TEXT is the blanking
// of a comment (from the first "!" to the end).
CalcStatus CALC(std::string& TEXT, std::span<double> results,
                std::span<const std::string> names = {},
                std::span<const double> values = {},
                const CalcOptions& options = {});

// Evaluates one expression (no commas, no comment, no variables) into result.
// The engine's entries call this after their own comma split and parameter
// substitution.
CalcStatus CALC_COMPILE(std::string_view expression, double& result,
                        const CalcOptions& options = {});

// ---- building blocks, public for the engine's variant and for tests ----------

// Variable substitution in a working text of length TEXT.size() (the text is
// folded to lower case).  Counts the whole-name occurrences of NAME (a
// 30-character name, see CALC); with replace, puts the value text
// (calc_value_text) at each occurrence and leaves the name's characters behind
// it as blanks, so TEXT grows by the value text's length per occurrence.
// Returns the number of occurrences.  Never fails.
int CALC_SUBST(std::string& TEXT, std::string_view NAME, double value, bool replace);

// The text a variable's value is written as inside an expression: the
// magnitude in free format with its blanks removed, lower case; a negative
// value becomes "(-" digits ")".
std::string calc_value_text(double value);

// True when the len characters of text at 0-based pos stand as a whole name:
// the nearest non-blank character before them and the nearest after them are
// absent or one of delimiters.
bool calc_whole_name_at(std::string_view text, std::size_t pos, std::size_t len,
                        std::string_view delimiters = CALC_NAME_DELIMITERS);

// Free-format text of a real: a blank followed by the shortest digits that
// read back to exactly the same double (at most 25 characters); "NaN",
// "Infinity" and "-Infinity" for the values that are not finite.
std::string calc_write_real(double value);

// Reads a slot or number text as one real by free-format rules (exponent
// letter e or d, surrounding blanks ignored).  False for an empty text,
// an operator, a name or anything else that is not one number.
bool calc_read_real(std::string_view text, double& value);

}  // namespace kernels
