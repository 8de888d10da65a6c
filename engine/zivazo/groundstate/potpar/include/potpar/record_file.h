#pragma once
// A direct-access scratch file of fixed-length records, the engine's own
// binary layout.  Lengths and offsets are 64-bit and checked: a layout whose
// record length does not fit the 4-byte-unit count of a direct-access file,
// or whose last record lies beyond what the file can address, stops the run
// with a message naming the file.  Creating a file removes any file of that
// path first, so a stale file of an earlier run is never reused.
//
// A file whose whole layout is small (a few records the band pass reads,
// adds to and writes back at every k-point) keeps its records in memory: the
// file is still created, and removed with the object, but the records never
// make the round trip through the system.  A larger file keeps a copy of
// the last record it read, for a reader that takes the same record twice
// in a row.  What a read returns, and which reads are refused, is the same
// either way.

#include <complex>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace potpar {

using cplx = std::complex<double>;

class RecordFile {
public:
    // record_bytes: length of one record; records: how many the layout needs,
    // or −1 when the writer decides (every offset is still checked).
    RecordFile(std::string path, std::int64_t record_bytes, std::int64_t records);
    ~RecordFile();
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    // Record numbers from 1.  A write longer than a record, a record number
    // outside the layout, or a read of a record never written stops the run.
    void write(std::int64_t record, std::span<const cplx> values);
    void read(std::int64_t record, std::span<cplx> values);
    // The same with the record's values in pieces, in turn: the system takes
    // them where they lie, with no joined copy.  `keep`: the record becomes
    // the copy of the last record read (a reader that takes each record once
    // leaves it out and saves the copy).
    void write(std::int64_t record, std::span<const std::span<const cplx>> pieces);
    void read(std::int64_t record, std::span<const std::span<cplx>> pieces, bool keep);

    std::int64_t record_bytes() const { return record_bytes_; }
    std::int64_t record_units() const { return record_bytes_ / 4; }  // 4-byte units
    const std::string& path() const { return path_; }
    // Closes and deletes the file (the band pass does this at the end of a panel).
    void remove();
    // Starts over with a new layout, as a file created anew would: no record
    // counts as written and bytes never written read as zeros.  The file's
    // pages are written over rather than freed and taken again, which is
    // what a file rewritten every band pass gains by it.
    void restart(std::int64_t record_bytes, std::int64_t records);
    // Frees the copy of the last record read (a file kept between passes
    // holds no such copy while the rest of the run works).
    void forget_last_read();
    // Every record up to the last one written, as a file of its own at
    // `target` (written to a temporary name and renamed over it): the file
    // a run keeps under its own name.  Bytes never written are zeros.
    void save_as(const std::string& target);

    // Layouts of at most this many bytes in all keep their records in memory.
    static constexpr std::int64_t kMemoryBytes = 128 * 1024;
    // Records up to this length are kept as the last record read.
    static constexpr std::int64_t kLastReadBytes = 256 * 1024;
    bool in_memory() const { return in_memory_; }

private:
    std::int64_t offset(std::int64_t record, std::int64_t bytes, const char* what) const;
    void check_layout() const;
    void open_fresh();
    void close();

    std::string path_;
    std::int64_t record_bytes_;
    std::int64_t records_;
    std::int64_t written_bytes_ = 0;  // end of the last record written to
    std::int64_t data_end_ = 0;       // end of the bytes written: a read past it fails
    int fd_ = -1;
    bool in_memory_ = false;
    std::vector<unsigned char> memory_;
    std::int64_t last_read_ = 0;  // record number of last_read_bytes_ (0: none)
    std::vector<unsigned char> last_read_bytes_;
    // After a restart the file holds older bytes: the bytes written to each
    // record since, beyond which a read gives zeros as a new file would.
    bool restarted_ = false;
    std::vector<std::int64_t> record_lengths_;
};

}  // namespace potpar
