#pragma once
// FATFILE: the fat-band task file rewritten with its control echo and the
// band energies (and orbital characters) inside the window around E_F.

#include "bands/task_output.h"

namespace bands {

struct FatFileInputs : TaskFileInputs {
    const FatRecords* fat = nullptr;       // needed when FATDATA is 1 or 2
    // The bands written: by default those of the window around efermi; a
    // caller that stores only some bands sets the range itself (last below
    // first writes no band).
    bool own_range = false;
    int first_band = 1, last_band = 0;
};

// BND_WRIFAT.  Nothing happens when the FAT task switch is below 1.  The
// file is replaced in one step, so a stop on the way leaves the task file
// as it was.
void BND_WRIFAT(const FatFileInputs& in);

// The fat data of one k-point (shared with the DOS writer's reader): the
// orbital blocks of (atom, l, spin pair, band, spin) from a record, zero
// for l above kFatLmax.
class FatBlocks {
public:
    FatBlocks(const WriterStructure& s, int nband);
    void load(const FatRecords& fat, int ik);
    // Element e (0-based within the (2l+1)^2 block) of the block.
    cplx value(int atom, int l, int e, int pair, int band, int spin) const;

private:
    const WriterStructure& s_;
    int nband_;
    int nfat_;
    std::vector<cplx> record_;
};

}  // namespace bands
