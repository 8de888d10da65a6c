#pragma once
// The supra mode's control-string check and storage step: which result
// files the run writes, where its result lines go, the numbered scratch
// files, and how far the run goes (its run level).

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zivazo {
struct RunState;
}

namespace supercond {

// The result kinds in the order the storage step handles them.
enum SupraResult : int { FAT, OMG, PDS, LWD, LAM, ELI, TRA, SPE, RES, FRE, OUT, SUPRA_RESULTS };

inline constexpr std::array<std::string_view, SUPRA_RESULTS> SUPRA_RESULT_CODES{
    "fat", "omg", "pds", "lwd", "lam", "eli", "tra", "spe", "res", "fre", "out"};

struct SupraResultFile {
    std::string path;  // project "." code
    int flag = 0;      // 2 when RUNMODE asks for the file, else 0
    bool requested() const { return flag > 0; }
};

struct SupraFiles {
    std::array<SupraResultFile, SUPRA_RESULTS> result;
    std::vector<std::string> scratch;  // the numbered scratch names 01..99
    const SupraResultFile& operator[](SupraResult r) const { return result[static_cast<std::size_t>(r)]; }
};

// SUP_CTRLINF: INPINFO may hold ini, str, pnt, lrt and sup; RUNMODE the
// result codes and out.  Both are left folded and without blanks.
void SUP_CTRLINF(std::string& INPINFO, std::string& RUNMODE);

// The run level of a set of requested results: 3 for any coupling result
// (lwd, lam, eli, tra, spe, res), else 2 for omg, pds or fre, else 1 for fat,
// else 0.
int supra_run_level(const SupraFiles& files);

// SUP_STORAGE: fills `files`, calls `get_fat` with the FATFILE path when the
// fat-band file is asked for, opens OUTFILE as the print unit when asked for
// (an old one deleted first), deletes the scratch files of an earlier run and
// returns the run level.
int SUP_STORAGE(zivazo::RunState& run, SupraFiles& files, const std::function<void(const std::string&)>& get_fat);

}  // namespace supercond
