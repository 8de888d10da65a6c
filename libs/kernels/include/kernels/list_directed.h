// Free-form (list-directed) reading of numbers out of a text, and the
// list-directed form of numbers written.
//
// The rules are those of Fortran list-directed input, restricted to numbers:
//  - items are separated by blanks (tabs count as blanks), or by a comma with
//    optional blanks around it; a line end (CR or LF) acts as a blank;
//  - a "/" ends the list: items not yet read are left unchanged;
//  - an empty item between two commas is a null value: its target is left
//    unchanged;
//  - "r*value" repeats a value r times, "r*" gives r null values;
//  - an integer is an optional sign and decimal digits ("-5" is -5);
//  - a real is any decimal or exponent form; the exponent letter may be
//    E, e, D or d ("1.5D-3"); "Inf"/"Infinity"/"NaN" are accepted;
//  - a complex value is "(re,im)" with two reals; blanks may surround the
//    parts.  An integer item may be read as a real; a real item cannot be read
//    as an integer, nor a bare real as a complex value.
// Reading is independent of the locale.
#pragma once

#include <complex>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace kernels {

enum class ListStatus {
    ok,         // a value was read and stored
    null_value, // a null item (",," or "r*"): target unchanged
    slash,      // the list was ended by "/": target unchanged
    end,        // the text ended before the item: nothing stored
    error       // the item is not a number of the wanted kind
};

// Walks a text item by item.  Each next_* call consumes one item (or one
// repetition of a repeated item).  After "/" every further call returns
// slash; after an error every further call returns error.
class ListDirectedReader {
public:
    explicit ListDirectedReader(std::string_view text);

    ListStatus next_int(int& value);
    ListStatus next_long(long long& value);
    ListStatus next_double(double& value);
    ListStatus next_complex(std::complex<double>& value);

    // 0-based position in the text of the next unread character.
    std::size_t position() const { return pos_; }

private:
    ListStatus take_item(std::string_view& item);
    // One item through `parse` (bool parse(std::string_view, T&)).
    template <typename T, typename Parse>
    ListStatus next_parsed(T& value, Parse parse);

    std::string_view text_;
    std::size_t pos_ = 0;
    long long repeat_left_ = 0;     // repetitions still to deliver
    std::string_view repeat_item_;  // the repeated value ("" for nulls)
    bool slash_seen_ = false;
    bool failed_ = false;
    bool after_value_ = false;      // a value item precedes: a comma ends it
};

// First value of a text.  Return true when a number was read, or when the
// first item is a null value or "/" (the value is then left unchanged, as a
// Fortran read leaves it); false on a read error or a text holding no item
// (the value is then left unchanged too).
bool read_first_int(std::string_view text, int& value);
bool read_first_double(std::string_view text, double& value);
bool read_first_complex(std::string_view text, std::complex<double>& value);

// The first values.size() values of a text, in order; null items leave their
// element unchanged.  Returns ok when every element had its item, slash when
// "/" ended the list early (the remaining elements unchanged, no error), end
// when the text ran out, error on an unreadable item (values before it are
// stored, the rest unchanged).
ListStatus read_values(std::string_view text, std::span<int> values);
ListStatus read_values(std::string_view text, std::span<double> values);
ListStatus read_values(std::string_view text, std::span<std::complex<double>> values);

// Items as a list-directed write ("WRITE(*,*)") shows them in the engines'
// logs and free-form records: an integer right-justified in 12 columns
// (I12), a real with 17 significant digits (G25.17), a complex value as
// "(re,im)" with both parts in that real form.  No separating blank is
// added; the caller writes it where its record has one.
std::string list_directed_int(long long value);
std::string list_directed_real(double value);
// The same text appended to `out`: no temporary string per value.
void append_list_directed_real(std::string& out, double value);
std::string list_directed_complex(std::complex<double> value);
void append_list_directed_complex(std::string& out, std::complex<double> value);

}  // namespace kernels
