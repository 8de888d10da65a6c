#pragma once
// The older engine's file table: its 35 file codes, which are both the
// extensions of the run's files and the words of INPINFO and RUNMODE, the
// unit-number table its readers and writers take their channels from, and
// the table of numbered scratch names.

#include "runcontrol/run_state.h"

#include <array>
#include <string>
#include <string_view>

namespace devuzu6 {

inline constexpr std::array<std::string_view, 35> FILE_CODES{
    "ctr", "log", "abr", "inf", "ini", "str", "scs", "hop", "hub", "pnt", "enr", "kov",
    "mdl", "con", "ftr", "atm", "grp", "out", "scf", "hbr", "hpp", "bnd", "frs", "fat",
    "psi", "dos", "grf", "pot", "opt", "odf", "chi", "tmp", "scr", "imw", "rew"};

// Positions (from 1) of the codes the stream choice looks for.
inline constexpr int INI_CODE = 5;
inline constexpr int MDL_CODE = 13;

inline constexpr int UNIT_COUNT = 63;
inline constexpr int SCRATCH_NAME_COUNT = 100;

// What the older engine keeps beside the shared run state.
struct OlderTables {
    std::array<int, UNIT_COUNT> unit_numbers{};                 // 0 until SET_UNIT_NUMBERS
    std::array<std::string, SCRATCH_NAME_COUNT> scratch_names;  // by unit 1..100, blank at start
};

// The older start-up defaults on top of the shared ones that the shell has
// set: the run's file kinds become the older codes (so the abort checks know
// every file of the run), the unit numbers are cleared and the scratch-name
// table is blank.
void ENGINE_DEFAULTS(zivazo::RunState& run, OlderTables& tables);

// Unit numbers in declaration order: 101..103, 1..37, 39..49, 51..62;
// units 38 and 50 are handed to nothing.
void SET_UNIT_NUMBERS(OlderTables& tables);

}  // namespace devuzu6
