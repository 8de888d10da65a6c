// Building and parsing the labels of single orbitals and orbital shells of
// an atom, "Fe@1-up::3d{x2-y2}".
#include "lorvex/notations.h"

#include <array>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "lorvex/conversions.h"

namespace lorvex {
namespace {

constexpr std::string_view kOrbitalLetters = "spdf";

// The table entry (i, l, k), or nothing when the table does not cover it.
std::optional<std::string> Entry(const CCharArr& table, int i, int l, int k)
{
    if (table.GetDimensions() != 3)
        return std::nullopt;
    const std::array<int, 3> index{i, l, k};
    for (int d = 0; d < 3; ++d)
        if (index[d] < table.GetLowerBound(d + 1) || index[d] > table.GetUpperBound(d + 1))
            return std::nullopt;
    return table.GetVal(i, l, k);
}

// Spin code of a moment suffix for orbital moment l: -1 for j = l - 1/2 (and
// for l = 0, whose only moment is j = 1/2), -2 for j = l + 1/2, 0 when the
// moment does not belong to l.
int MomentSpin(int twiceJ, int l)
{
    if (l < 0 || l > 3)
        return 0;
    if ((l == 0 && twiceJ == 1) || (l >= 1 && twiceJ == 2 * l - 1))
        return -1;
    if (l >= 1 && twiceJ == 2 * l + 1)
        return -2;
    return 0;
}

std::string_view MomentSuffix(int spin, int l)
{
    if (l < 0 || l > 3)
        return {};
    static constexpr std::array<std::string_view, 4> lower{"-j1/2", "-j1/2", "-j3/2", "-j5/2"};
    static constexpr std::array<std::string_view, 4> upper{"-j1/2", "-j3/2", "-j5/2", "-j7/2"};
    switch (spin) {
    case 1: return "-up";
    case 2: return "-dn";
    case -1: return lower[l];
    case -2: return upper[l];
    default: return {};
    }
}

}  // namespace

int GetLMBasData(const std::string& label, std::string& name, int& atom, int& spin, int& n,
                 int& l, int& m, const CCharArr* table)
{
    // Each part is blanked in the working copy once it has been read, so
    // that later searches see only what is left.
    std::string copy = label;
    const auto at = copy.find('@');
    if (at == std::string::npos)
        return 0;
    name = label.substr(0, at);
    copy.replace(0, at + 1, at + 1, ' ');

    spin = 0;
    if (CheckSubStringInString("-up", copy) > 0)
        spin = 1;
    if (CheckSubStringInString("-dn", copy) > 0)
        spin = 2;

    int twiceJ = 0;
    for (const int twice : {1, 3, 5, 7})
        if (CheckSubStringInString("-j" + std::to_string(twice) + "/2", copy) > 0)
            twiceJ = twice;

    const auto colons = copy.find("::");
    if (colons == std::string::npos)
        return 0;
    if (CString_to_IntVal(copy.substr(0, colons), atom) == 0)
        return 0;
    const std::size_t nPosition = colons + 2;
    if (CString_to_IntVal(copy.substr(nPosition, 1), n) == 0)
        return 0;
    if (nPosition + 1 < copy.size()) {
        const auto letter = kOrbitalLetters.find(copy[nPosition + 1]);
        if (letter != std::string_view::npos)
            l = static_cast<int>(letter);
    }

    const int momentSpin = twiceJ != 0 ? MomentSpin(twiceJ, l) : 0;
    if (momentSpin != 0)
        spin = momentSpin;

    const auto open = copy.find('{');
    if (open == std::string::npos || table == nullptr) {
        m = kNoOrbitalName;
        return 1;
    }
    const auto close = copy.find('}', open + 1);
    if (close == std::string::npos)
        return 0;
    const std::string orbital = copy.substr(open + 1, close - open - 1);

    if (twiceJ != 0) {
        if (momentSpin == 0)
            return 0;
        const int k = -momentSpin;
        for (int twiceMj = -twiceJ; twiceMj <= twiceJ; ++twiceMj) {
            if (Entry(*table, twiceMj, l, k) == orbital) {
                int s = 0;
                GetRelMap(l, k, twiceMj, m, s);
                spin = -s;
                return 1;
            }
        }
        return 0;
    }
    for (int candidate = -l; candidate <= l; ++candidate) {
        if (Entry(*table, candidate, l, 1) == orbital) {
            m = candidate;
            return 1;
        }
    }
    return 0;
}

std::string SetLMBasData(const std::string& name, int atom, int spin, int spinCount, int n,
                         int l, int m, const CCharArr* table)
{
    std::string label = name + "@" + std::to_string(atom);
    if (spinCount == 2)
        label += MomentSuffix(spin, l);
    label += "::" + std::to_string(n);
    if (l >= 0 && l <= 3)
        label += kOrbitalLetters[static_cast<std::size_t>(l)];
    if (table != nullptr) {
        const int k = spin == 0 ? 1 : std::abs(spin);
        if (const auto entry = Entry(*table, m, l, k))
            label += "{" + *entry + "}";
    }
    return label;
}

}  // namespace lorvex
