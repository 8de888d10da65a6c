// What the result views' builders share beyond the workbenches' page-record
// writers (wbshared/page_records.h, whose names are used here): the energy
// units and, from the options tree, the rotations of the atoms and the
// counts of the plot pages.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "views/view_tree.h"
#include "wbshared/page_records.h"

namespace nalbora::views {

using fenwic::COLORREF;
using wbshared::AxisSpec;
using wbshared::Built;
using wbshared::build_guarded;
using wbshared::check_sample_count;
using wbshared::check_table_size;
using wbshared::column_reference;
using wbshared::CurveSpec;
using wbshared::integer_text;
using wbshared::joined_numbers;
using wbshared::kMaxTableCells;
using wbshared::new_table;
using wbshared::number_text;
using wbshared::read_integer;
using wbshared::read_number;
using wbshared::Refusal;
using wbshared::rgb_of;
using wbshared::RgbFraction;
using wbshared::set_column;
using wbshared::TextSpec;
using wbshared::ViewPalette;
using wbshared::widen_empty_range;
using wbshared::write_axis;
using wbshared::write_curve;
using wbshared::write_text;

// Electron volts per rydberg and back; the views' own constants.
inline constexpr double kEvPerRy = 13.6058;
inline constexpr double kRyPerEv = 0.07349806700083787;


// The rotation of every atom's orbitals from its "Rotate" items: an axis of
// three comma-separated expressions, an angle expression and "y" or "n".
struct AtomRotations {
    std::vector<double> axes;  // 3 per atom
    std::vector<double> angles;
    std::vector<int> inversions;
};
// Evaluates one text of comma-separated expressions into `count` numbers;
// false when it does not evaluate.  The dialogs give the project's
// variables; the default knows only the calculator's own names.
using Evaluator = std::function<bool(const std::string& text, std::vector<double>& values, std::size_t count)>;
Evaluator plain_evaluator();
// "Rotational Axis: syntax error." for an axis without three fields or one
// that does not evaluate; a silent stop for an angle that does not.
AtomRotations read_rotations(const ResultViewTree& tree, const Evaluator& evaluate);

// The walk of "Plot Pages": pages, the graphs of each page, and the largest
// counts a record must be allocated for.
struct PageCounts {
    int pages = 0;
    int largest_graphs = 0;    // at least 1
    int largest_children = 0;  // children of one graph
};
PageCounts count_pages(const ResultViewTree& tree);

}  // namespace nalbora::views
