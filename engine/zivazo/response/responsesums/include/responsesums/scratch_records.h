#pragma once
// The read-add-write accumulators of the response band sums: fixed-length
// records of complex values, numbered from 1, that every k-point pair reads,
// adds to and writes back.  While the whole set fits under the resident
// limit it stays in memory, held on the run's memory book; beyond that it
// lives in a scratch file of the engine's own record layout.  Either way a
// set starts as zero records, and making one removes any file an earlier
// (killed) run left under its name, so stale records are never taken over.

#include "engine/memory_book.h"

#include <complex>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace potpar {
class RecordFile;
}

namespace responsesums {

using cplx = std::complex<double>;

class ScratchRecords {
public:
    static constexpr std::size_t kResidentLimit = 64u << 20;

    // `record_values` complex values per record, `records` records, all
    // zero.  `routine` names the holder on the memory book.
    ScratchRecords(std::filesystem::path path, std::int64_t record_values, std::int64_t records,
                   engine::MemoryBook* book, std::string routine, std::size_t resident_limit = kResidentLimit);
    ~ScratchRecords();
    ScratchRecords(const ScratchRecords&) = delete;
    ScratchRecords& operator=(const ScratchRecords&) = delete;

    // Record numbers outside 1..records(), or a transfer longer than a
    // record, stop the run naming the file and the record.
    void read(std::int64_t record, std::span<cplx> values);
    void write(std::int64_t record, std::span<const cplx> values);
    // values[i] * factor added to the record's values from `offset` on: in
    // place while the set is in memory, read, added and written back from
    // the file otherwise.  The same checks as a transfer of offset + size.
    void add(std::int64_t record, std::size_t offset, cplx factor, std::span<const cplx> values);

    std::int64_t record_values() const { return record_values_; }
    std::int64_t records() const { return records_; }
    bool in_memory() const { return !file_; }
    const std::filesystem::path& path() const { return path_; }

private:
    void check(std::int64_t record, std::size_t count, const char* what) const;

    std::filesystem::path path_;
    std::int64_t record_values_ = 0, records_ = 0;
    std::vector<cplx> resident_;
    std::vector<cplx> staged_;  // a file record being added to
    std::unique_ptr<potpar::RecordFile> file_;
    engine::MemoryHold held_;
};

}  // namespace responsesums
