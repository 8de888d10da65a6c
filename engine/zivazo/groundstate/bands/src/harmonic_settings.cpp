/*
 * Maps a word to a kind from 1 to 5, or -1 when no known name occurs in it.
 */
#include "bands/harmonic_settings.h"

namespace supercond {

int harmonic_kind(std::string_view word) {
    if (word.substr(0, 4) == "auto") return 1;
    int kind = -1;
    // If several names occur, the last listed wins.
    static constexpr std::string_view names[] = {"tbcub", "tbhex", "cubic", "fscub", "fsvel"};
    for (int i = 0; i < 5; ++i)
        if (word.find(names[i]) != std::string_view::npos) kind = i + 1;
    return kind;
}

}  // namespace supercond
