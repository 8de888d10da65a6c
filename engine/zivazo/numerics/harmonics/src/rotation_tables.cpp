/*
 * Supplies the text tables of symmetry elements, either built in for the cubic and hexagonal
 * groups or read from a file named by the caller. Cell (0,1) holds the element count, and each
 * later row holds a kind letter, an element number, and then an angle with an axis or a pair of
 * factors. Angles and axis components stay as text formulas here; they are evaluated only when the
 * matrices are built. For file input a small reader checks numbers as they arrive and reports the
 * line at fault.
 */
#include "harmonics/rotation_data.h"

#include "keyinput/records.h"

#include "engine/run_stop.h"
#include "kernels/list_directed.h"

#include <filesystem>
#include <fstream>

namespace harmonics {

void RotationTextTable::set(int row, int col, std::string_view text) {
    cell(row, col) = zivazo::padded(text, ROTTXT_CELL);
}

namespace {

struct Row {
    const char* kind;
    const char* number;
    const char* angle;
    const char* axis;
};

// Rows start at 1 because row 0 carries the element count. List order becomes row order, which
// matters since products may use only elements defined above them.
void put_rows(RotationTextTable& t, std::initializer_list<Row> rows) {
    int r = 1;
    for (const Row& row : rows) {
        t.set(r, 1, row.kind);
        t.set(r, 2, row.number);
        t.set(r, 3, row.angle);
        t.set(r, 4, row.axis);
        ++r;
    }
}

// Rows first..last are the inversion (element `inv`) times element r - inv + 1.
void put_products(RotationTextTable& t, int first, int last, int inv) {
    for (int r = first; r <= last; ++r) {
        t.set(r, 1, "C");
        t.set(r, 2, std::to_string(r));
        // With inv=25, row 30 reads "25 6": the inversion times element 6. Row and element number
        // coincide here, unlike in the rows for the proper rotations.
        t.set(r, 3, std::to_string(inv) + " " + std::to_string(r - inv + 1));
        t.set(r, 4, "");
    }
}

}  // namespace

// Rows 1 to 24 define the proper rotations 1 to 24 in mixed order, row 25 the inversion, and rows
// 26 to 48 its products with elements 2 to 24. All factors are therefore defined before the first
// product.
void LIB_ROTTAB_CUB(RotationTextTable& t) {
    t.set(0, 1, "48");
    put_rows(t, {
                    {"U", "1", "", ""},
                    {"A", "20", "pi/2", "+1, 0, 0"},
                    {"A", "2", "pi", "+1, 0, 0"},
                    {"A", "19", "3*pi/2", "+1, 0, 0"},
                    {"A", "22", "pi/2", "0,+1, 0"},
                    {"A", "3", "pi", "0,+1, 0"},
                    {"A", "24", "3*pi/2", "0,+1, 0"},
                    {"Z", "15", "pi/2", "0, 0,+1"},
                    {"Z", "4", "pi", "0, 0,+1"},
                    {"Z", "14", "3*pi/2", "0, 0,+1"},
                    {"A", "5", "2*pi/3", "+1,+1,+1"},
                    {"A", "9", "4*pi/3", "+1,+1,+1"},
                    {"A", "10", "2*pi/3", "+1,-1,+1"},
                    {"A", "8", "4*pi/3", "+1,-1,+1"},
                    {"A", "6", "2*pi/3", "-1,-1,+1"},
                    {"A", "11", "4*pi/3", "-1,-1,+1"},
                    {"A", "12", "2*pi/3", "-1,+1,+1"},
                    {"A", "7", "4*pi/3", "-1,+1,+1"},
                    {"A", "16", "pi", "+1,+1, 0"},
                    {"A", "13", "pi", "+1,-1, 0"},
                    {"A", "18", "pi", " 0,+1,+1"},
                    {"A", "17", "pi", " 0,-1,+1"},
                    {"A", "23", "pi", "+1, 0,+1"},
                    {"A", "21", "pi", "-1, 0,+1"},
                    {"I", "25", "", ""},
                });
    put_products(t, 26, 48, 25);
}

// The same layout with 12 proper rotations: the identity, five turns about z in steps of pi/3, and
// six half turns about axes in the xy plane 30 degrees apart. Element 13 is the inversion, and 14
// to 24 are its products with 2 to 12.
void LIB_ROTTAB_HEX(RotationTextTable& t) {
    t.set(0, 1, "24");
    put_rows(t, {
                    {"U", "1", "", ""},
                    {"Z", "2", "pi/3", "0,0,+1"},
                    {"Z", "3", "2*pi/3", "0,0,+1"},
                    {"Z", "4", "pi", "0,0,+1"},
                    {"Z", "5", "4*pi/3", "0,0,+1"},
                    {"Z", "6", "5*pi/3", "0,0,+1"},
                    {"A", "10", "pi", "+1,0,0"},
                    {"A", "9", "pi", "+sqrt(3)/2,+1/2,0"},
                    {"A", "8", "pi", "+1/2,+sqrt(3)/2,0"},
                    {"A", "7", "pi", "0,+1,0"},
                    {"A", "12", "pi", "-1/2,+sqrt(3)/2,0"},
                    {"A", "11", "pi", "-sqrt(3)/2,+1/2,0"},
                    {"I", "13", "", ""},
                });
    put_products(t, 14, 24, 13);
}

namespace {

// Reads the file strictly forward, one cell per line, and counts lines so that messages can point
// to the place. A file that cannot be opened shows up at the first next() as one that ends too
// early.
class KovReader {
public:
    explicit KovReader(const std::string& path) : path_(path), in_(path) {}

    // The next line as a 40-character cell; stops when the file has ended.
    std::string next(std::string_view what) {
        std::string line;
        if (!std::getline(in_, line)) fail("the file ends where " + std::string(what) + " was expected");
        ++line_no_;
        // Text beyond the cell width of 40 characters is dropped.
        return zivazo::make_record(line).substr(0, ROTTXT_CELL);
    }

    [[noreturn]] void fail(const std::string& why, const std::string& cell = {}) const {
        const std::string where = "KOVFILE " + path_ + ", line " + std::to_string(line_no_ + (cell.empty() ? 1 : 0)) + ":";
        if (cell.empty())
            engine::stop_in("LIB_DATAARB", {where, why});
        // For an all-blank cell the search returns npos, and adding 1 wraps to 0, so the message
        // shows an empty pair of quotes.
        const std::string shown = "\"" + cell.substr(0, cell.find_last_not_of(' ') + 1) + "\"";
        engine::stop_in("LIB_DATAARB", {where, why, shown});
    }

    // The first integer of a cell, which must lie in lo..hi.
    int number(const std::string& cell, int lo, int hi, std::string_view what) const {
        int v = 0;
        // The second test refuses a blank cell whatever read_first_int reports for it.
        if (!kernels::read_first_int(cell, v) || cell.find_first_not_of(' ') == std::string::npos)
            fail("no " + std::string(what) + " found", cell);
        if (v < lo || v > hi)
            fail(std::string(what) + " " + std::to_string(v) + " outside " + std::to_string(lo) + ".." + std::to_string(hi), cell);
        return v;
    }

    // Checks only that two numbers in range are present; whether the factors are already defined
    // is tested in WIGMAT.
    void product(const std::string& cell) const {
        int f[2] = {0, 0};
        if (kernels::read_values(cell, std::span<int>(f, 2)) != kernels::ListStatus::ok)
            fail("two element numbers expected for a product", cell);
        for (int v : f)
            if (v < 1 || v > MAX_GROUP_ELEMENTS) fail("element number " + std::to_string(v) + " outside 1..48", cell);
    }

private:
    std::string path_;
    std::ifstream in_;
    int line_no_ = 0;
};

}  // namespace

void LIB_DATAARB(RotationTextTable& t, const std::string& kovname) {
    std::error_code ec;
    // The error_code overload does not throw on a file system error, so such a case also ends in
    // the message below.
    if (kovname.empty() || !std::filesystem::is_regular_file(kovname, ec))
        engine::TERMINATE("<LIB_DATAARB> :: KOVFILE SHOULD EXIST!");
    KovReader in(kovname);
    const std::string first = in.next("the number of elements");
    const int n = in.number(first, 1, MAX_GROUP_ELEMENTS, "number of elements");
    t.set(0, 1, first);
    for (int r = 1; r <= n; ++r) {
        const std::string kind_line = in.next("the kind of element " + std::to_string(r));
        t.set(r, 1, kind_line);
        // Number of lines that follow the kind line: 'A' fills columns 2 to 4 with number, angle
        // and axis, while 'C' fills columns 2 and 3 with number and factor pair.
        int lines = 0;
        switch (kind_line[0]) {
        case 'U':
        case 'I': lines = 1; break;
        case 'Z':
        case 'C': lines = 2; break;
        case 'A': lines = 3; break;
        // With nothing consumed, the next line of the file is taken as the kind of the next
        // element.
        default: lines = 0; break;  // no further line: the element stays undefined
        }
        for (int c = 2; c <= lines + 1; ++c) {
            const std::string cell = in.next("column " + std::to_string(c) + " of element " + std::to_string(r));
            if (c == 2) in.number(cell, 1, MAX_GROUP_ELEMENTS, "element number");
            if (c == 3 && kind_line[0] == 'C') in.product(cell);
            t.set(r, c, cell);
        }
    }
}

}  // namespace harmonics
