#pragma once
// The binary layout shared by the structure-constant cache files (CONFILE,
// the Madelung file, FTRFILE).  Each file is
//   magic (8 bytes) | fingerprint length (uint64) | fingerprint bytes |
//   header (int32 fields, then complex values) | fixed-length records, each
//   followed by the CRC-32C of its bytes (uint32) |
//   trailer magic (8 bytes) with the record count (uint64)
// in the machine's byte order.  The fingerprint holds, verbatim, every input
// the contents depend on; a file whose fingerprint differs in any byte, or
// whose size is not exactly what its header announces, is stale; a record
// whose checksum does not match, or that holds a value that is not a finite
// number, is damaged.  Either is rebuilt, or reported naming the file.  Files are
// written under a temporary name and renamed, so a killed run leaves either
// the old file or none.

#include <complex>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lattice {

using cplx = std::complex<double>;

// Record lengths of the structure-constant files are given in 4-byte units
// (a complex value takes 4, an 8-byte real 2, an integer 1); this is the one
// place where they become bytes.
constexpr std::int64_t record_bytes(std::int64_t units_of_four) { return 4 * units_of_four; }
// The bytes a record of `payload` bytes takes in the file with its checksum.
constexpr std::int64_t sealed_bytes(std::int64_t payload) { return payload + 4; }

// Everything a cache depends on, appended field by field.
class Fingerprint {
public:
    void add(int v);
    void add(double v);
    void add(cplx v);
    void add(std::span<const double> v);
    void add(std::span<const int> v);
    // The program that keeps the file: nothing for this one, its name
    // (length first) for another.
    void add_owner(std::string_view name);
    const std::string& bytes() const { return bytes_; }
    bool operator==(const Fingerprint& other) const { return bytes_ == other.bytes_; }

private:
    std::string bytes_;
};

// Appends to an in-memory record.
class RecordWriter {
public:
    void i32(int v);
    void c16(cplx v);
    void pad_to(std::size_t size);
    // Appends the checksum of everything appended since clear().
    void seal();
    const std::string& data() const { return buf_; }
    void clear() { buf_.clear(); }

private:
    std::string buf_;
};

// Reads a cache file.  Every read is bounds-checked against the file; a
// short or malformed file throws CacheFileError (a stale cache, which the
// caller rebuilds or reports naming the file).
struct CacheFileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Reads go through a buffer of its own: a seek inside the buffered bytes
// costs nothing, so records read in file order (the k-points of a pass) take
// one system read per buffer, not one per record.
class CacheReader {
public:
    // Opens `path`, checks the magic and reads the fingerprint.
    CacheReader(const std::filesystem::path& path, const char magic[8]);
    CacheReader(const CacheReader&) = delete;
    CacheReader& operator=(const CacheReader&) = delete;
    const std::string& fingerprint() const { return fingerprint_; }
    int i32();
    cplx c16();
    // out.size() complex numbers in one read.  A value that is not a finite
    // number throws.
    void c16(std::span<cplx> out);
    // Reads the record of `payload` bytes at `pos` and its checksum, throws
    // when they do not match, and leaves the position at the record's first
    // byte: the reads of its fields that follow take the checked bytes.
    void open_record(std::int64_t pos, std::int64_t payload);
    // The same for a record that lies in a run of records read together
    // (run_bytes at run_start): a record whose bytes the last read brought
    // is checked without another read, and a record outside them reads its
    // whole run.  Every record's checksum is checked as it is opened.
    void open_record(std::int64_t pos, std::int64_t payload, std::int64_t run_start, std::int64_t run_bytes);
    std::int64_t position() const { return pos_; }
    // The bytes the reader's buffer holds (a run of records read together
    // keeps the whole run).
    std::size_t buffer_bytes() const { return buffer_.capacity(); }
    std::int64_t size() const { return size_; }
    void seek(std::int64_t pos);
    // The trailer must sit exactly at `records_end` and hold `records`.
    void check_trailer(std::int64_t records_end, std::uint64_t records, const char magic[8]);

private:
    void read(void* out, std::int64_t n);
    // Fills `out` with n bytes at `at` straight from the file.
    void read_at(char* out, std::int64_t n, std::int64_t at);
    // The buffer becomes the n bytes at `at`.
    void fill_buffer(std::int64_t at, std::int64_t n);
    // Checks the checksum of the record of `payload` bytes at `pos`, which
    // the buffer holds, and moves there.
    void check_record(std::int64_t pos, std::int64_t payload);
    static constexpr std::int64_t kBufferBytes = 16 * 1024;
    std::filesystem::path path_;
    // Closed with the reader, also when its constructor throws.
    struct Descriptor {
        int fd = -1;
        Descriptor() = default;
        Descriptor(const Descriptor&) = delete;
        Descriptor& operator=(const Descriptor&) = delete;
        ~Descriptor();
    };
    Descriptor file_;
    std::int64_t size_ = 0, pos_ = 0;
    std::vector<char> buffer_;
    std::int64_t buffer_start_ = 0;  // file offset of buffer_[0]
    std::string fingerprint_;
};

// The file head: magic, fingerprint length and bytes.
std::string cache_head(const char magic[8], const Fingerprint& fp);
// The trailer: magic and record count.
std::string cache_trailer(const char magic[8], std::uint64_t records);

}  // namespace lattice
