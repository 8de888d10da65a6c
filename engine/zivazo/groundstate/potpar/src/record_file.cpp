/*
 * Keeps fixed-length records, numbered from 1, in a scratch file, or in memory when their declared
 * total fits kMemoryBytes. Reads and writes pass through offset(), which checks the record number
 * and length, and then copy from memory or move the pieces by vectored system calls. Two marks
 * bound what may be read: written_bytes_ counts whole records and data_end_ the bytes really
 * stored. A restarted disk file keeps its old bytes, so record_lengths_ tells which of them belong
 * to the present contents. A copy of the last record read can serve repeated reads until that
 * record is written again.
 */
#include "potpar/record_file.h"

#include "engine/run_stop.h"
#include "engine/system_reason.h"
#include "platform/atomic_file.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <ostream>
#include <sys/uio.h>
#include <system_error>
#include <unistd.h>

namespace potpar {

namespace {

[[noreturn]] void refuse(const std::string& path, const std::string& why) {
    engine::stop_in("RecordFile", {"Scratch file " + path + ":", why});
}

// The system's reason for the failed call just made (a full disk, a folder
// made read-only); a transfer that stopped short has none.
std::string reason(int code) { return engine::system_reason(code); }

template <class Piece>
std::int64_t bytes_of(std::span<const Piece> pieces) {
    std::int64_t bytes = 0;
    for (const auto& p : pieces) bytes += static_cast<std::int64_t>(p.size_bytes());
    return bytes;
}

// The first `limit` bytes of the pieces as the system's list of buffers.
template <class Piece>
void list_bytes(std::span<const Piece> pieces, std::int64_t limit, std::vector<iovec>& iov) {
    iov.clear();
    for (const auto& p : pieces) {
        if (limit <= 0) break;
        const std::int64_t n = std::min(limit, static_cast<std::int64_t>(p.size_bytes()));
        // Empty pieces are left out: a call with nothing but empty buffers returns 0, which
        // transfer_all takes for the end of the file. The const_cast is needed because iovec
        // serves both directions; pwritev does not write through it.
        if (n > 0) iov.push_back({const_cast<void*>(static_cast<const void*>(p.data())), static_cast<std::size_t>(n)});
        limit -= n;
    }
}

// One list per thread, reused to spare an allocation per transfer. transfer_all advances its
// entries in place, so it must be filled anew before each transfer.
std::vector<iovec>& io_vectors() {
    thread_local std::vector<iovec> iov;
    return iov;
}

// Moves every byte of the buffers from or to the file at `at`, at most
// IOV_MAX buffers a call, resuming after a short transfer; false when the
// system fails or the file ends first.
template <class Call>
bool transfer_all(std::vector<iovec>& iov, std::int64_t at, Call call) {
    std::size_t first = 0;
    while (first < iov.size()) {
        const int count = static_cast<int>(std::min<std::size_t>(iov.size() - first, IOV_MAX));
        const ssize_t n = call(iov.data() + first, count, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        // After a short transfer the finished buffers are skipped and the partly moved one is
        // shortened. With buffers of 100 and 50 bytes and n = 120, the first is passed, the second
        // starts 20 bytes further on with 30 left, and `at` moves by 120.
        at += n;
        auto left = static_cast<std::size_t>(n);
        while (first < iov.size() && left >= iov[first].iov_len) left -= iov[first++].iov_len;
        if (left > 0) {
            iov[first].iov_base = static_cast<unsigned char*>(iov[first].iov_base) + left;
            iov[first].iov_len -= left;
        }
    }
    return true;
}

void scatter(const unsigned char* from, std::span<const std::span<cplx>> pieces) {
    for (const auto& p : pieces) {
        if (!p.empty()) std::memcpy(p.data(), from, p.size_bytes());
        from += p.size_bytes();
    }
}

}  // namespace

RecordFile::RecordFile(std::string path, std::int64_t record_bytes, std::int64_t records)
    : path_(std::move(path)), record_bytes_(record_bytes), records_(records) {
    check_layout();
    open_fresh();
    // The product cannot overflow, since check_layout has passed. A negative count means an
    // unbounded file, which stays on disk.
    in_memory_ = records_ > 0 && records_ * record_bytes_ <= kMemoryBytes;
}

void RecordFile::check_layout() const {
    // Direct-access record lengths count 4-byte units in a 32-bit integer.
    constexpr std::int64_t max_units = std::numeric_limits<std::int32_t>::max();
    if (record_bytes_ <= 0 || record_bytes_ % 4 != 0 || record_bytes_ / 4 > max_units)
        refuse(path_, "record length of " + std::to_string(record_bytes_) + " bytes cannot be addressed.");
    // Divides instead of multiplying, so the test itself cannot overflow.
    if (records_ > 0 && record_bytes_ > std::numeric_limits<std::int64_t>::max() / records_)
        refuse(path_, std::to_string(records_) + " records of " + std::to_string(record_bytes_) +
                          " bytes exceed what the file can address.");
}

void RecordFile::open_fresh() {
    close();
    std::error_code ec;
    // A failed removal is ignored through ec; O_TRUNC still empties a file that remains, and a
    // real obstacle shows when open fails.
    std::filesystem::remove(path_, ec);
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) refuse(path_, "cannot be created" + reason(errno));
}

// Gives the file a new layout and forgets its contents. A bounded disk file keeps its descriptor
// and its old bytes, with each record length set to 0 so that read() returns zeros instead of
// those bytes.
void RecordFile::restart(std::int64_t record_bytes, std::int64_t records) {
    record_bytes_ = record_bytes;
    records_ = records;
    check_layout();
    written_bytes_ = 0;
    data_end_ = 0;
    // Record numbers start at 1, so 0 matches no record and disables the kept copy, which belongs
    // to the former contents.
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

// Closes the descriptor but leaves the file on disk; remove() is what deletes it.
RecordFile::~RecordFile() { close(); }

void RecordFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

std::int64_t RecordFile::offset(std::int64_t record, std::int64_t bytes, const char* what) const {
    // For an unbounded file the end of the record, not just its start, must fit in 64 bits. Record
    // 3 of 1600-byte records starts at byte 3200.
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
    const std::span<const cplx> one[1] = {values};
    write(record, std::span<const std::span<const cplx>>(one));
}

void RecordFile::read(std::int64_t record, std::span<cplx> values) {
    const std::span<cplx> one[1] = {values};
    read(record, std::span<const std::span<cplx>>(one), true);
}

void RecordFile::write(std::int64_t record, std::span<const std::span<const cplx>> pieces) {
    const std::int64_t bytes = bytes_of(pieces);
    const std::int64_t at = offset(record, bytes, "write");
    if (fd_ < 0) refuse(path_, "write of record " + std::to_string(record) + " failed.");
    if (in_memory_) {
        // Bytes between records read as zeros, as the holes of a file do.
        if (memory_.size() < static_cast<std::size_t>(at + bytes)) memory_.resize(static_cast<std::size_t>(at + bytes));
        unsigned char* to = memory_.data() + at;
        for (const auto& p : pieces) {
            if (!p.empty()) std::memcpy(to, p.data(), p.size_bytes());
            to += p.size_bytes();
        }
    } else {
        // The kept copy would be stale after this write. It is dropped before the transfer, so a
        // failed write cannot leave it in use either.
        if (record == last_read_) last_read_ = 0;
        if (restarted_) {
            std::int64_t& length = record_lengths_[static_cast<std::size_t>(record - 1)];
            // A shorter rewrite does not cut the record: after 800 bytes and then 160, the length
            // stays 800 and the last 640 bytes of the first write remain readable.
            length = std::max(length, bytes);
        }
        std::vector<iovec>& iov = io_vectors();
        list_bytes(pieces, bytes, iov);
        // A transfer that stops with a count of 0 sets no errno; clearing it keeps an older error
        // out of the message.
        errno = 0;
        if (!transfer_all(iov, at, [this](const iovec* v, int n, off_t from) { return ::pwritev(fd_, v, n, from); }))
            refuse(path_, "write of record " + std::to_string(record) + " failed" + reason(errno));
    }
    // Writing 800 bytes into record 3 of 1600-byte records sets written_bytes_ to 4800 and
    // data_end_ to 4000. Record 2 then reads as zeros if it was not written, while a read of 960
    // bytes from record 3 is refused, as 4160 lies past 4000.
    if (at + record_bytes_ > written_bytes_) written_bytes_ = at + record_bytes_;
    if (at + bytes > data_end_) data_end_ = at + bytes;
}

void RecordFile::read(std::int64_t record, std::span<const std::span<cplx>> pieces, bool keep) {
    const std::int64_t bytes = bytes_of(pieces);
    const std::int64_t at = offset(record, bytes, "read");
    if (at >= written_bytes_) refuse(path_, "record " + std::to_string(record) + " was never written.");
    // A read running past the last byte written fails, as it does on the file.
    if (fd_ < 0 || at + bytes > data_end_) refuse(path_, "read of record " + std::to_string(record) + " failed.");
    if (in_memory_) {
        scatter(memory_.data() + at, pieces);
        return;
    }
    // A copy at least as long as the request is enough, because a read takes the record from its
    // first byte.
    if (record == last_read_ && bytes <= static_cast<std::int64_t>(last_read_bytes_.size())) {
        scatter(last_read_bytes_.data(), pieces);
        return;
    }
    // Bytes of the record never written since a restart read as zeros.
    const std::int64_t stored =
        restarted_ ? std::min(bytes, record_lengths_[static_cast<std::size_t>(record - 1)]) : bytes;
    std::int64_t before = 0;  // bytes of the pieces before p
    for (const auto& p : pieces) {
        const auto size = static_cast<std::int64_t>(p.size_bytes());
        // Zeroes the part of each piece beyond the stored bytes. With two pieces of 160 bytes and
        // stored = 240, the first is left alone and the second cleared from byte 80; the transfer
        // then fills the 240 bytes in front.
        const std::int64_t from = std::clamp<std::int64_t>(stored - before, 0, size);
        if (from < size) std::memset(reinterpret_cast<unsigned char*>(p.data()) + from, 0, static_cast<std::size_t>(size - from));
        before += size;
    }
    std::vector<iovec>& iov = io_vectors();
    list_bytes(pieces, stored, iov);
    errno = 0;
    if (!transfer_all(iov, at, [this](const iovec* v, int n, off_t from) { return ::preadv(fd_, v, n, from); }))
        refuse(path_, "read of record " + std::to_string(record) + " failed" + reason(errno));
    // Copied from the filled pieces after the transfer has succeeded, so the zero padding is
    // included. With keep false an earlier copy stays valid for its own record.
    if (keep && bytes > 0 && bytes <= kLastReadBytes) {
        last_read_bytes_.resize(static_cast<std::size_t>(bytes));
        unsigned char* to = last_read_bytes_.data();
        for (const auto& p : pieces) {
            if (!p.empty()) std::memcpy(to, p.data(), p.size_bytes());
            to += p.size_bytes();
        }
        last_read_ = record;
    }
}

void RecordFile::save_as(const std::string& target) {
    const std::int64_t records = written_bytes_ / record_bytes_;
    std::vector<unsigned char> record(static_cast<std::size_t>(record_bytes_));
    platform::replace_file_atomically(target, [&](std::ostream& out) {
        for (std::int64_t r = 1; r <= records; ++r) {
            const std::int64_t at = (r - 1) * record_bytes_;
            // Each record goes out at full length, padded with zeros. In the case of 4000 data
            // bytes and 1600-byte records, record 3 has 800 stored bytes and 800 of padding.
            std::int64_t stored = std::clamp<std::int64_t>(data_end_ - at, 0, record_bytes_);
            if (restarted_) stored = std::min(stored, record_lengths_[static_cast<std::size_t>(r - 1)]);
            // The buffer is shared by all records; without the clearing, a short one would carry
            // the tail of its predecessor.
            std::fill(record.begin(), record.end(), 0);
            if (in_memory_) {
                stored = std::clamp<std::int64_t>(static_cast<std::int64_t>(memory_.size()) - at, 0, stored);
                if (stored > 0) std::memcpy(record.data(), memory_.data() + at, static_cast<std::size_t>(stored));
            } else if (stored > 0) {
                std::vector<iovec>& iov = io_vectors();
                iov.assign(1, iovec{record.data(), static_cast<std::size_t>(stored)});
                if (fd_ < 0 || !transfer_all(iov, at, [this](const iovec* v, int n, off_t from) { return ::preadv(fd_, v, n, from); }))
                    refuse(path_, "read of record " + std::to_string(r) + " for " + target + " failed.");
            }
            out.write(reinterpret_cast<const char*>(record.data()), static_cast<std::streamsize>(record.size()));
        }
    });
}

// Afterwards fd_ is -1, so read and write refuse until restart() creates the file again.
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
