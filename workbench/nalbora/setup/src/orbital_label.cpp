/*
 * Splits an orbital label into its parts and returns nothing unless the parser succeeds and l lies
 * between 0 and 3.
 */
#include "setup/orbital_label.h"

#include "lorvex/notations.h"

namespace nalbora::setup {

std::optional<OrbitalLabel> parse_orbital_label(const std::string& label, int harmonics) {
    lorvex::CCharArr table(-7, 7, 0, 3, 1, 2);
    const bool named = harmonics >= 1 && harmonics <= 4;
    // Outside 1 to 4 the table stays unfilled and the parser gets a null pointer.
    if (named) lorvex::GetHarmonicsNotations(&table, harmonics);
    OrbitalLabel o;
    o.l = -1;
    if (lorvex::GetLMBasData(label, o.name, o.atom, o.spin, o.n, o.l, o.m, named ? &table : nullptr) != 1)
        return std::nullopt;
    if (o.l < 0 || o.l > 3) return std::nullopt;
    return o;
}

}  // namespace nalbora::setup
