#pragma once
// The sequential scratch files of the response runs in our own layout:
// each record is its length in bytes (8-byte unsigned) followed by its
// values.  A reader checks every length, so a record of another size (a
// file from a run with other sizes) stops the run naming the file and the
// record instead of being taken apart wrongly.

#include <complex>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace lrt_chi {

using cplx = std::complex<double>;

// The records of one file, built in memory and written through a temporary
// file renamed over the target, so that a file an earlier (killed) run left
// is replaced, never refused, and a failure leaves the old file whole.
class RecordWriter {
public:
    template <class T>
    void record(std::span<const T> values) {
        const std::uint64_t n = values.size_bytes();
        append(&n, sizeof n);
        append(values.data(), static_cast<std::size_t>(n));
    }
    // Appends raw values to the record being built with begin()/end().
    void begin() { open_ = bytes_.size(); std::uint64_t z = 0; append(&z, sizeof z); }
    template <class T>
    void put(const T& v) { append(&v, sizeof v); }
    template <class T>
    void put(std::span<const T> v) { append(v.data(), v.size_bytes()); }
    void end();
    void save(const std::filesystem::path& path) const;
    // The same with the disk flush left to the run's orderly stop, for a
    // file the run rewrites again and again (the rename is atomic all the
    // same).
    void save_flushed_later(const std::filesystem::path& path) const;

private:
    void append(const void* p, std::size_t n);
    std::string bytes_;
    std::size_t open_ = 0;
};

class RecordReader {
public:
    // Stops the run naming `routine` and the file when it cannot be read.
    RecordReader(const std::filesystem::path& path, std::string routine);
    // The next record's length in bytes (0 at the end of the file).
    std::uint64_t peek() const;
    // Reads the next record whole into `values`, which must be its size;
    // `what` names the record in the stop.
    template <class T>
    void record(std::span<T> values, const std::string& what) {
        take(values.data(), values.size_bytes(), what);
    }
    // Skips the next record.
    void skip(const std::string& what);
    // Reads a record of mixed items: begin, get..., end (the lengths must add up).
    void begin(const std::string& what);
    template <class T>
    T get() { T v{}; get_raw(&v, sizeof v); return v; }
    template <class T>
    void get(std::span<T> v) { get_raw(v.data(), v.size_bytes()); }
    void end();
    const std::filesystem::path& path() const { return path_; }

private:
    void take(void* p, std::size_t n, const std::string& what);
    void get_raw(void* p, std::size_t n);
    [[noreturn]] void fail(const std::string& what) const;
    std::filesystem::path path_;
    std::string routine_;
    std::string bytes_;
    std::size_t at_ = 0;
    std::size_t record_end_ = 0;
    std::string what_;
};

}  // namespace lrt_chi
