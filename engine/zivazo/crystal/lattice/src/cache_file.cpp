/*
 * Builds the byte strings of the cache files and reads such files back with checks. A file is an
 * 8-byte magic, the fingerprint's length, the fingerprint, records that each end in a CRC32C, and
 * a 16-byte trailer with a magic and the record count. The reader works at absolute positions
 * through one buffer: opening a record loads and checks it, and the typed reads then take values
 * from there. Failed checks and failed reads are raised as CacheFileError.
 */
#include "lattice/cache_file.h"

#include "engine/checksum.h"
#include "platform/read_at.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lattice {

namespace {
// Copies the object's bytes as they lie in memory, so files carry the byte order of the machine
// that wrote them.
template <class T>
void append(std::string& s, const T& v) {
    char raw[sizeof(T)];
    std::memcpy(raw, &v, sizeof(T));
    s.append(raw, sizeof(T));
}
}  // namespace

void Fingerprint::add(int v) { append(bytes_, static_cast<std::int32_t>(v)); }
void Fingerprint::add(double v) { append(bytes_, v); }
void Fingerprint::add(cplx v) {
    append(bytes_, v.real());
    append(bytes_, v.imag());
}
// The leading count keeps neighbouring lists apart: {1}, {2, 3} and {1, 2}, {3} would otherwise
// give the same values in a row.
void Fingerprint::add(std::span<const double> v) {
    add(static_cast<int>(v.size()));
    for (double x : v) add(x);
}
void Fingerprint::add(std::span<const int> v) {
    add(static_cast<int>(v.size()));
    for (int x : v) add(x);
}

// An empty name adds nothing, not even a zero length, so the fingerprint stays the one made
// without an owner.
void Fingerprint::add_owner(std::string_view name) {
    if (name.empty()) return;
    add(static_cast<int>(name.size()));
    for (char c : name) add(static_cast<int>(static_cast<unsigned char>(c)));
}

void RecordWriter::i32(int v) { append(buf_, static_cast<std::int32_t>(v)); }
void RecordWriter::c16(cplx v) {
    append(buf_, v.real());
    append(buf_, v.imag());
}
// Only lengthens: a buffer already past size is left as it is. Padding belongs before seal(),
// which covers the bytes present when it is called.
void RecordWriter::pad_to(std::size_t size) {
    if (buf_.size() < size) buf_.append(size - buf_.size(), '\0');
}

// The checksum is computed before it is appended and so does not include itself.
void RecordWriter::seal() { append(buf_, engine::crc32c(buf_.data(), buf_.size())); }

std::string cache_head(const char magic[8], const Fingerprint& fp) {
    std::string s(magic, 8);
    append(s, static_cast<std::uint64_t>(fp.bytes().size()));
    s += fp.bytes();
    return s;
}

std::string cache_trailer(const char magic[8], std::uint64_t records) {
    std::string s(magic, 8);
    append(s, records);
    return s;
}

CacheReader::CacheReader(const std::filesystem::path& path, const char magic[8]) : path_(path) {
    // The descriptor sits in a member with its own destructor, so it is closed even when a later
    // check makes this constructor throw.
    file_.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file_.fd < 0) throw CacheFileError("cannot be opened");
    struct stat st {};
    // Opening a directory for reading succeeds on POSIX systems, so the file type is tested as
    // well.
    if (::fstat(file_.fd, &st) != 0 || !S_ISREG(st.st_mode)) throw CacheFileError("cannot be opened");
    size_ = static_cast<std::int64_t>(st.st_size);
    char head[8];
    read(head, 8);
    if (std::memcmp(head, magic, 8) != 0) throw CacheFileError("is not a file of this kind");
    std::uint64_t n = 0;
    read(&n, sizeof n);
    // Tested before the resize, so a damaged length cannot ask for more memory than the file has
    // bytes.
    if (n > static_cast<std::uint64_t>(size_ - pos_)) throw CacheFileError("has a fingerprint longer than the file");
    fingerprint_.resize(static_cast<std::size_t>(n));
    read(fingerprint_.data(), static_cast<std::int64_t>(n));
}

CacheReader::Descriptor::~Descriptor() {
    if (fd >= 0) ::close(fd);
}

void CacheReader::read_at(char* out, std::int64_t n, std::int64_t at) {
    if (!platform::read_fully_at(file_.fd, out, n, at)) throw CacheFileError("cannot be read");
}

void CacheReader::fill_buffer(std::int64_t at, std::int64_t n) {
    buffer_.resize(static_cast<std::size_t>(n));
    buffer_start_ = at;
    try {
        read_at(buffer_.data(), n, at);
    } catch (const CacheFileError&) {
        // buffer_start_ has already moved; emptying the buffer keeps a later read from taking old
        // or partial bytes for the new range.
        buffer_.clear();
        throw;
    }
}

// Serves the bytes from the buffer if it holds all of them. With bytes 1000 to 1099 held, 16 bytes
// at 1090 would end at 1106, so the buffer is refilled from 1090.
void CacheReader::read(void* out, std::int64_t n) {
    if (n < 0 || pos_ + n > size_) throw CacheFileError("ends early");
    const auto held = static_cast<std::int64_t>(buffer_.size());
    if (pos_ < buffer_start_ || pos_ + n > buffer_start_ + held) {
        // Large reads go straight to the caller's memory and leave the buffer as it was.
        if (n >= kBufferBytes) {
            read_at(static_cast<char*>(out), n, pos_);
            pos_ += n;
            return;
        }
        fill_buffer(pos_, std::min(kBufferBytes, size_ - pos_));
    }
    // An empty span may come with a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (n > 0) std::memcpy(out, buffer_.data() + (pos_ - buffer_start_), static_cast<std::size_t>(n));
    pos_ += n;
}

int CacheReader::i32() {
    std::int32_t v = 0;
    read(&v, sizeof v);
    return v;
}

namespace {
void require_finite(cplx v) {
    if (!std::isfinite(v.real()) || !std::isfinite(v.imag()))
        throw CacheFileError("holds a value that is not a finite number");
}
}  // namespace

cplx CacheReader::c16() {
    double re = 0.0, im = 0.0;
    read(&re, sizeof re);
    read(&im, sizeof im);
    require_finite({re, im});
    return {re, im};
}

void CacheReader::c16(std::span<cplx> out) {
    // Real and imaginary parts follow each other in the file as in memory.
    static_assert(sizeof(cplx) == 2 * sizeof(double));
    read(out.data(), static_cast<std::int64_t>(out.size_bytes()));
    for (cplx v : out) require_finite(v);
}

// Reads from the file even if the buffer already holds the record.
void CacheReader::open_record(std::int64_t pos, std::int64_t payload) {
    if (pos < 0 || payload < 0 || pos + sealed_bytes(payload) > size_) throw CacheFileError("ends early");
    // The record becomes the buffer, whatever its size.
    fill_buffer(pos, sealed_bytes(payload));
    check_record(pos, payload);
}

// Keeps the buffer when it holds the record. With sealed records of 32 bytes and a run of 96 bytes
// from 100, opening the one at 132 loads 100 to 195, and the one at 164 then needs no further
// read.
void CacheReader::open_record(std::int64_t pos, std::int64_t payload, std::int64_t run_start, std::int64_t run_bytes) {
    if (pos < 0 || payload < 0 || pos + sealed_bytes(payload) > size_) throw CacheFileError("ends early");
    const std::int64_t end = pos + sealed_bytes(payload);
    const auto held = static_cast<std::int64_t>(buffer_.size());
    if (pos < buffer_start_ || end > buffer_start_ + held) {
        // The whole run in one read when it lies in the file and holds the
        // record; the record alone otherwise.
        if (run_start >= 0 && run_start <= pos && end <= run_start + run_bytes && run_start + run_bytes <= size_)
            fill_buffer(run_start, run_bytes);
        else
            fill_buffer(pos, sealed_bytes(payload));
    }
    check_record(pos, payload);
}

// The buffer must already hold the payload and its checksum. The position moves to the payload's
// start only after the checksum agrees.
void CacheReader::check_record(std::int64_t pos, std::int64_t payload) {
    const char* record = buffer_.data() + (pos - buffer_start_);
    std::uint32_t stored = 0;
    std::memcpy(&stored, record + payload, sizeof stored);
    if (engine::crc32c(record, static_cast<std::size_t>(payload)) != stored)
        throw CacheFileError("has a damaged record (its checksum does not match)");
    pos_ = pos;
}

void CacheReader::seek(std::int64_t pos) {
    if (pos < 0 || pos > size_) throw CacheFileError("is addressed beyond its end");
    pos_ = pos;
}

// The exact size is compared first, so a cut or lengthened file is refused before its last bytes
// are interpreted. The position is left at the end of the file.
void CacheReader::check_trailer(std::int64_t records_end, std::uint64_t records, const char magic[8]) {
    if (records_end + 16 != size_) throw CacheFileError("does not have the size its header announces");
    seek(records_end);
    char tail[8];
    read(tail, 8);
    std::uint64_t n = 0;
    read(&n, sizeof n);
    if (std::memcmp(tail, magic, 8) != 0 || n != records) throw CacheFileError("has a damaged trailer");
}

}  // namespace lattice
