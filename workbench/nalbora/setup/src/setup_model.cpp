/*
 * Holds the choice lists of the set-up and the row counting of its point and hopping tables. Both
 * tables count as filled from the top down to the first blank row.
 */
#include "setup/setup_model.h"

#include "setup/text_tools.h"

namespace nalbora::setup {

const std::vector<std::string> kLdaChoices = {"not included", "Barth-Hedin", "Gunnarsson-Lundqv.", "Moruzzi et.al",
                                              "Vosko et.al", "Perdew-Wang", "Gaspar-Kohn-Sham"};
const std::vector<std::string> kGgaChoices = {"not included", "Perdew et.al,1991", "Perdew et.al,1996"};
const std::vector<std::string> kSchemeChoices = {"No Correlations", "Constrained LDA", "LDA+U",
                                                 "LDA+DMFT(ImW)",   "LDA+DMFT(Rat)",   "LDA+DMFT(ReW)"};
const std::vector<std::string> kHarmonicsCaptions = {"Cubic &Ylm", "Spher.&Ylm", "Spinor&Ylm", "RelCub&Ylm"};

// Rows below the first blank title do not count, even when filled: titles "G", "", "X" give 1.
int BZoneTable::count_points() const {
    int n = 0;
    while (n < static_cast<int>(rows.size()) && !blank_free(rows[static_cast<std::size_t>(n)].title).empty()) ++n;
    return n;
}

std::vector<BZonePoint> BZoneTable::points() const {
    return {rows.begin(), rows.begin() + count_points()};
}

void BZoneTable::set_points(const std::vector<BZonePoint>& points) {
    // Clears the old rows first, and the table grows but does not shrink: 3 points put into 10
    // rows leave 7 blank ones.
    for (auto& r : rows) r = BZonePoint{};
    if (rows.size() < points.size()) rows.resize(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) rows[i] = points[i];
}

// Element 1 decides whether a row is blank; element 0 is not looked at.
int HoppingsBar::count_hoppings() const {
    int n = 0;
    while (n < static_cast<int>(hoppings.size()) && !blank_free(hoppings[static_cast<std::size_t>(n)][1]).empty()) ++n;
    return n;
}

}  // namespace nalbora::setup
