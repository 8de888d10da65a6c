// The orbital names of the four harmonics representations and the map from
// relativistic states to orbital-and-spin pairs.
#include "lorvex/notations.h"

#include <array>
#include <string_view>

namespace lorvex {
namespace {

constexpr int kMaxL = 3;

// Real cubic harmonics, in the order of the engine's local matrices:
// entry [l][m + 3].
constexpr std::array<std::array<std::string_view, 7>, 4> kCubicNames{{
    {"", "", "", "0", "", "", ""},
    {"", "", "x", "y", "z", "", ""},
    {"", "yz", "zx", "xy", "x2-y2", "3z2-1", ""},
    {"x(5x2-3)", "y(5y2-3)", "z(5z2-3)", "y(x2-z2)", "z(x2-y2)", "x(y2-z2)", "xyz"},
}};

// Cubic double-group states: entry [l][k - 1][(twice mj + 7) / 2]; empty
// entries are left untouched, "ERR!" marks places no state of that moment has.
constexpr std::array<std::array<std::array<std::string_view, 8>, 2>, 4> kRelCubicNames{{
    {{{"", "", "", "G6-1", "G6+1", "", "", ""},
      {"", "", "", "ERR!", "ERR!", "", "", ""}}},
    {{{"", "", "ERR!", "G6-1", "G6+1", "ERR!", "", ""},
      {"", "", "G8-3", "G8-1", "G8+1", "G8+3", "", ""}}},
    {{{"", "ERR!", "G8-3", "G8-1", "G8+1", "G8+3", "ERR!", ""},
      {"", "G7-1", "G7+1", "G8-3", "G8-1", "G8+1", "G8+3", ""}}},
    {{{"ERR!", "G7-1", "G7+1", "G8-3", "G8-1", "G8+1", "G8+3", "ERR!"},
      {"G6-1", "G6+1", "G7-1", "G7+1", "G8-3", "G8-1", "G8+1", "G8+3"}}},
}};

void SetBothSpins(CCharArr& table, int i, int l, const std::string& text)
{
    table.SetVal(i, l, 1, text);
    table.SetVal(i, l, 2, text);
}

std::string Signed(int value)
{
    return (value < 0 ? "-" : "+") + std::to_string(value < 0 ? -value : value);
}

void FillCubic(CCharArr& table)
{
    for (int l = 0; l <= kMaxL; ++l)
        for (int m = -l; m <= l; ++m)
            SetBothSpins(table, m, l, std::string(kCubicNames[l][m + 3]));
}

void FillSpherical(CCharArr& table)
{
    SetBothSpins(table, 0, 0, "0");
    for (int l = 1; l <= kMaxL; ++l)
        for (int m = -l; m <= l; ++m)
            SetBothSpins(table, m, l, Signed(m));
}

void FillSpinor(CCharArr& table)
{
    for (int l = 0; l <= kMaxL; ++l)
        for (int twiceMj = -(2 * l + 1); twiceMj <= 2 * l + 1; twiceMj += 2)
            SetBothSpins(table, twiceMj, l, Signed(twiceMj) + "/2");
}

void FillRelCubic(CCharArr& table)
{
    for (int l = 0; l <= kMaxL; ++l)
        for (int k = 1; k <= 2; ++k)
            for (int twiceMj = -7; twiceMj <= 7; twiceMj += 2) {
                const std::string_view text = kRelCubicNames[l][k - 1][(twiceMj + 7) / 2];
                if (!text.empty())
                    table.SetVal(twiceMj, l, k, std::string(text));
            }
}

bool IsOddIn(int value, int low, int high)
{
    return value % 2 != 0 && value >= low && value <= high;
}

}  // namespace

void GetHarmonicsNotations(CCharArr* table, int representation)
{
    if (table == nullptr)
        return;
    switch (representation) {
    case 1: FillCubic(*table); break;
    case 2: FillSpherical(*table); break;
    case 3: FillSpinor(*table); break;
    case 4: FillRelCubic(*table); break;
    default: break;
    }
}

int GetRelMap(int l, int k, int twiceMj, int& m, int& s)
{
    m = 0;
    s = 0;
    if (l < 0 || l > kMaxL)
        return 1;
    const bool upperMoment = (k == 2 && l >= 1) || (k == 1 && l == 0);  // j = l + 1/2
    const bool lowerMoment = k == 1 && l >= 1;                          // j = l - 1/2
    if (upperMoment) {
        if (twiceMj == -(2 * l + 1)) {
            m = l;
            s = 1;
        } else if (IsOddIn(twiceMj, -(2 * l - 1), 2 * l + 1)) {
            m = (twiceMj - 1) / 2;
            s = 2;
        }
    } else if (lowerMoment && IsOddIn(twiceMj, -(2 * l - 1), 2 * l - 1)) {
        m = (twiceMj - 1) / 2;
        s = 1;
    }
    return 1;
}

}  // namespace lorvex
