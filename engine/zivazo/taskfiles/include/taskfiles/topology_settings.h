#pragma once
// The scheme of the topology task file as its reader leaves it for the band
// pass; a run without that task has none.

namespace taskfiles {

inline constexpr int TOPMODE_NONE = 0;
inline constexpr int TOPMODE_CHERN = 1;
inline constexpr int TOPMODE_Z2INV = 2;
inline constexpr int TOPMODE_TRIMS = 3;
inline constexpr int TOPMODE_WEYLS = 4;

struct TopologySettings {
    int topmode = TOPMODE_NONE;
};

}  // namespace taskfiles
