#pragma once
// The direct-access records of the tight-binding bands: one record per
// k-point, each remembering which k-point list wrote it, so that a reader
// of the band mesh never takes a record the weight mesh left behind.

#include "tbmodel/ftb_run.h"

#include <memory>
#include <span>
#include <string>
#include <vector>

namespace tbmodel {

class EigenvectorRecords {
public:
    // `values`: complex numbers per record; `records`: the most records the
    // lists write.
    EigenvectorRecords(std::string path, int values, int records);
    ~EigenvectorRecords();
    EigenvectorRecords(const EigenvectorRecords&) = delete;
    EigenvectorRecords& operator=(const EigenvectorRecords&) = delete;

    void write(int p, int list, std::span<const cplx> record);
    // Record p as `list` wrote it; a record that list did not write (never
    // written, or left by the other list) stops the run naming the file.
    void read(int p, int list, std::span<cplx> record) const;
    // A list starts anew: records of the other list are no longer taken
    // for this one's.
    void begin_list(int list);

    // The records written so far as a file of their own at `target` (the
    // eigenvector files a run keeps under the case's name).
    void save_as(const std::string& target) const;

    int values() const { return values_; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    int values_;
    std::unique_ptr<potpar::RecordFile> file_;
    std::vector<int> written_by_;  // per record: the list, -1 none
};

// FTB_BNDPAR: (re)creates the scratch records of the step: the band-window
// eigenvectors when that file is switched on, and the fat-band characters
// when a fat-band or density-of-states task asks for them.  Every file
// starts empty, so no record of an earlier step is ever read.
void FTB_BNDPAR(FtbRun& run, const std::string& fat_path);

}  // namespace tbmodel
