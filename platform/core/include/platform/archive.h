#pragma once
// Binary archive in place of the framework's CArchive: little-endian int32,
// uint32, double and length-prefixed UTF-8 strings, on a file or on an
// in-memory byte buffer.  An archive either stores or loads, never both.
//
// String record: the byte length as one byte when it is below 255; otherwise
// 0xFF followed by a uint16 when below 0xFFFE; otherwise 0xFF, 0xFFFF and a
// uint32 (below 0xFFFFFFFF).  Then the bytes, without terminator.  Loading
// also accepts a longer form than needed for a length; a uint32 length of
// 0xFFFFFFFF is a bad prefix.  Loading also accepts the wide form, which is
// never written: 0xFF, 0xFFFE, then a prefix as above counting 16-bit units,
// then UTF-16LE characters; they are converted to UTF-8 (an unpaired
// surrogate is bad data).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Raised on a short read, a bad string prefix, a failed write, a file that
// cannot be opened, or a call in the wrong direction.
class ArchiveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Archive {
public:
    enum class Mode { store, load };

    // On a file: storing truncates or creates it, loading reads it from the
    // start.  Throws ArchiveError naming the file when it cannot be opened.
    // A file archive writes straight into its target; for a file that must
    // survive a failed save, store into memory and hand bytes() to
    // replace_file_atomically (platform/atomic_file.h).
    Archive(const std::filesystem::path& file, Mode mode);

    // In memory, storing: the bytes collect in bytes().
    static Archive storing();
    // In memory, loading: reads the given bytes from the start.
    static Archive loading(std::vector<std::uint8_t> bytes);

    Archive(Archive&&) noexcept;
    Archive& operator=(Archive&&) noexcept;
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;
    ~Archive();

    bool IsStoring() const noexcept { return mode_ == Mode::store; }
    bool IsLoading() const noexcept { return mode_ == Mode::load; }

    // Insertion (storing archives only).
    Archive& operator<<(std::int32_t value);
    Archive& operator<<(std::uint32_t value);
    Archive& operator<<(double value);
    Archive& operator<<(std::string_view text);
    Archive& operator<<(const std::string& text) { return *this << std::string_view(text); }
    Archive& operator<<(const char* text) { return *this << std::string_view(text); }
    Archive& operator<<(bool) = delete;  // say which width is meant
    void write_bytes(std::span<const std::uint8_t> bytes);  // raw, for fixed-layout records

    // Extraction (loading archives only).
    Archive& operator>>(std::int32_t& value);
    Archive& operator>>(std::uint32_t& value);
    Archive& operator>>(double& value);
    Archive& operator>>(std::string& text);
    std::int32_t read_int32();
    std::uint32_t read_uint32();
    double read_double();
    std::string read_string();
    void read_bytes(std::span<std::uint8_t> bytes);

    // Memory archives: everything stored so far (empty for file archives).
    const std::vector<std::uint8_t>& bytes() const noexcept { return buffer_; }
    // Loading: true when every byte has been read.
    bool at_end();
    // Loading: when the string record of `expected` comes next (its short
    // form), reads it and gives true; otherwise reads nothing and gives
    // false.  A block that may be absent starts with such a mark.
    bool read_mark(std::string_view expected);
    // Loading: the number of bytes not read yet, so that a reader can check
    // a count it read against the data that can still follow.
    std::uint64_t remaining();
    // Storing on a file: flush and check that everything reached the file.
    void flush();

    // The name used in error messages: the file, or "memory archive".
    const std::string& name() const noexcept { return name_; }

private:
    Archive(Mode mode, std::string name);
    void require_storing(const char* what) const;
    void require_loading(const char* what) const;
    void put(const void* data, std::size_t size);
    void get(void* data, std::size_t size);
    std::size_t read_long_length(bool& wide);
    std::string read_raw(std::size_t length);
    std::string utf8_from_utf16(std::string_view units) const;

    Mode mode_;
    std::string name_;
    bool on_file_ = false;
    std::fstream file_;
    std::vector<std::uint8_t> buffer_;
    std::size_t read_pos_ = 0;
};

}  // namespace platform
