/*
 * Stores fixed-length records, numbered from 1, in memory when a bounded file is small enough and
 * otherwise in a scratch file on disk. Every read and write goes through offset, which checks the
 * record and its length, and failures end in refuse. Both stores behave alike: gaps read as zeros,
 * and reads past the last byte written fail. On disk the last record read is kept for repeats, so
 * even a read changes the object and concurrent calls need guarding from outside.
 */
#include "potpar/record_file.h"

#include "engine/run_stop.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <system_error>
#include <unistd.h>

namespace potpar {

namespace {

[[noreturn]] void refuse(const std::string& path, const std::string& why) {
    engine::stop_in("RecordFile", {"Scratch file " + path + ":", why});
}

}  // namespace

RecordFile::RecordFile(std::string path, std::int64_t record_bytes, std::int64_t records)
    : path_(std::move(path)), record_bytes_(record_bytes), records_(records) {
    // The layout is checked before the file is opened, so a refused one does not destroy what is
    // at the path. It also ensures that the product below cannot overflow.
    check_layout();
    open_fresh();
    in_memory_ = records_ > 0 && records_ * record_bytes_ <= kMemoryBytes;
}

void RecordFile::check_layout() const {
    // Direct-access record lengths count 4-byte units in a 32-bit integer.
    constexpr std::int64_t max_units = std::numeric_limits<std::int32_t>::max();
    if (record_bytes_ <= 0 || record_bytes_ % 4 != 0 || record_bytes_ / 4 > max_units)
        refuse(path_, "record length of " + std::to_string(record_bytes_) + " bytes cannot be addressed.");
    if (records_ > 0 && record_bytes_ > std::numeric_limits<std::int64_t>::max() / records_)
        refuse(path_, std::to_string(records_) + " records of " + std::to_string(record_bytes_) +
                          " bytes exceed what the file can address.");
}

void RecordFile::open_fresh() {
    // Closes the old descriptor first, since the new one takes its place. A failed removal is
    // ignored; open reports what matters.
    close();
    std::error_code ec;
    std::filesystem::remove(path_, ec);
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) refuse(path_, "cannot be created.");
}

// Starts over with a new layout and no readable records. A bounded file on disk is not truncated:
// its old bytes stay, and record_lengths_ tells how much of each record is new.
void RecordFile::restart(std::int64_t record_bytes, std::int64_t records) {
    record_bytes_ = record_bytes;
    records_ = records;
    check_layout();
    written_bytes_ = 0;
    data_end_ = 0;
    last_read_ = 0;
    memory_.clear();
    in_memory_ = records_ > 0 && records_ * record_bytes_ <= kMemoryBytes;
    // Only a bounded file on disk keeps its pages: the others start empty.
    restarted_ = fd_ >= 0 && !in_memory_ && records_ > 0;
    if (restarted_) {
        record_lengths_.assign(static_cast<std::size_t>(records_), 0);
    } else {
        record_lengths_.clear();
        open_fresh();
    }
}

void RecordFile::forget_last_read() {
    last_read_ = 0;
    last_read_bytes_.clear();
    last_read_bytes_.shrink_to_fit();
}

RecordFile::~RecordFile() { close(); }

void RecordFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

// Turns a record number into a byte offset: with 96-byte records, record 3 starts at 192. A
// negative records_ means no upper bound, and then the end of the record must still fit in 64
// bits.
std::int64_t RecordFile::offset(std::int64_t record, std::int64_t bytes, const char* what) const {
    const bool unbounded = records_ < 0;
    if (record < 1 || (!unbounded && record > records_) ||
        (unbounded && record - 1 > std::numeric_limits<std::int64_t>::max() / record_bytes_ - 1))
        refuse(path_, std::string(what) + " of record " + std::to_string(record) + " outside the file (" +
                          (unbounded ? std::string("beyond what it can address") : "1.." + std::to_string(records_)) +
                          ").");
    if (bytes > record_bytes_)
        refuse(path_, std::string(what) + " of " + std::to_string(bytes) + " bytes into record " +
                          std::to_string(record) + " of " + std::to_string(record_bytes_) + " bytes.");
    return (record - 1) * record_bytes_;
}

void RecordFile::write(std::int64_t record, std::span<const cplx> values) {
    const auto bytes = static_cast<std::int64_t>(values.size_bytes());
    const std::int64_t at = offset(record, bytes, "write");
    const auto* from = reinterpret_cast<const unsigned char*>(values.data());
    // The descriptor is required even for records in memory, so that writes fail after remove().
    if (fd_ < 0) refuse(path_, "write of record " + std::to_string(record) + " failed.");
    if (in_memory_) {
        // Bytes between records read as zeros, as the holes of a file do.
        if (memory_.size() < static_cast<std::size_t>(at + bytes)) memory_.resize(static_cast<std::size_t>(at + bytes));
        if (bytes > 0) std::memcpy(memory_.data() + at, from, static_cast<std::size_t>(bytes));
    } else {
        // The kept copy would otherwise go on answering reads with the old values.
        if (record == last_read_) last_read_ = 0;
        if (restarted_) {
            std::int64_t& length = record_lengths_[static_cast<std::size_t>(record - 1)];
            // A shorter rewrite leaves the tail of a longer one in place, so the larger length
            // stays valid.
            length = std::max(length, bytes);
        }
        std::int64_t done = 0;
        while (done < bytes) {
            // A write may be cut short or interrupted, so it goes on from the bytes done; a result
            // of 0 counts as failure, which rules out an endless loop.
            const ssize_t n = ::pwrite(fd_, from + done, static_cast<std::size_t>(bytes - done), at + done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) refuse(path_, "write of record " + std::to_string(record) + " failed.");
            done += n;
        }
    }
    // written_bytes_ covers whole records, data_end_ actual bytes. Writing 32 bytes to record 3 of
    // 96 bytes gives 288 and 224: reading 48 bytes of record 3 then fails, while record 2 reads as
    // zeros.
    if (at + record_bytes_ > written_bytes_) written_bytes_ = at + record_bytes_;
    if (at + bytes > data_end_) data_end_ = at + bytes;
}

void RecordFile::read(std::int64_t record, std::span<cplx> values) {
    const auto bytes = static_cast<std::int64_t>(values.size_bytes());
    const std::int64_t at = offset(record, bytes, "read");
    if (at >= written_bytes_) refuse(path_, "record " + std::to_string(record) + " was never written.");
    // A read running past the last byte written fails, as it does on the file.
    if (fd_ < 0 || at + bytes > data_end_) refuse(path_, "read of record " + std::to_string(record) + " failed.");
    auto* to = reinterpret_cast<unsigned char*>(values.data());
    if (in_memory_) {
        if (bytes > 0) std::memcpy(to, memory_.data() + at, static_cast<std::size_t>(bytes));
        return;
    }
    // A shorter read is served from the start of the kept copy. Records begin at 1, so last_read_
    // = 0 matches none.
    if (record == last_read_ && bytes <= static_cast<std::int64_t>(last_read_bytes_.size())) {
        if (bytes > 0) std::memcpy(to, last_read_bytes_.data(), static_cast<std::size_t>(bytes));
        return;
    }
    // Bytes of the record never written since a restart read as zeros.
    const std::int64_t stored =
        restarted_ ? std::min(bytes, record_lengths_[static_cast<std::size_t>(record - 1)]) : bytes;
    // The disk may still hold bytes from before the restart here. With 32 bytes written since and
    // 48 asked for, the last 16 are cleared and never read.
    if (stored < bytes) std::memset(to + stored, 0, static_cast<std::size_t>(bytes - stored));
    std::int64_t done = 0;
    while (done < stored) {
        const ssize_t n = ::pread(fd_, to + done, static_cast<std::size_t>(stored - done), at + done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) refuse(path_, "read of record " + std::to_string(record) + " failed.");
        done += n;
    }
    // A longer record is not kept, and the earlier copy stays valid for its own record.
    if (bytes > 0 && bytes <= kLastReadBytes) {
        last_read_bytes_.assign(to, to + bytes);
        last_read_ = record;
    }
}

// Drops the data and the file; reads and writes are refused until restart opens a new one. The
// destructor, in contrast, leaves the file on disk.
void RecordFile::remove() {
    close();
    memory_.clear();
    memory_.shrink_to_fit();
    forget_last_read();
    restarted_ = false;
    record_lengths_.clear();
    std::error_code ec;
    std::filesystem::remove(path_, ec);
}

}  // namespace potpar
