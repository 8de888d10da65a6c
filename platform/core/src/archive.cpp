/*
 * Converts numbers, strings and raw bytes to little-endian records and back, on a file stream or
 * on a byte vector. Insertions check the direction, encode the value and hand it to put();
 * extractions check it too, fetch bytes through get() or read_raw() and decode them. Loading from
 * memory advances one read position, which must not pass the end of the buffer. The records carry
 * no type tags, so a reader must extract the same types in the same order as they were stored.
 */
#include "platform/archive.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace platform {
namespace {

// A length equal to an escape value takes the next longer form: 254 is stored in one byte, 255 as
// FF FF 00.
constexpr std::uint8_t kLongPrefix8 = 0xFF;
constexpr std::uint16_t kLongPrefix16 = 0xFFFF;
// 0xFFFE after 0xFF tags the wide form: a length prefix of its own counting
// 16-bit units, then UTF-16 (little-endian) characters.  We never write it
// but read it into UTF-8; so a 16-bit length stops below it.
constexpr std::uint16_t kWideMarker16 = 0xFFFE;
// A uint32 length of 0xFFFFFFFF is never written: it is kept free as the
// mark of a longer length form, which this format does not have.
constexpr std::uint32_t kHugeMarker = 0xFFFFFFFF;

// Strings longer than this are read from a file in pieces, so a corrupt
// length fails at the end of the file instead of allocating gigabytes first.
constexpr std::size_t kReadPiece = 1 << 16;

// T alone fixes how many bytes are written, hence the explicit casts at the calls. memcpy allows
// any alignment, such as the odd offset 1 behind a prefix byte.
template <class T>
void to_little_endian(T value, std::uint8_t* out) {
    std::memcpy(out, &value, sizeof value);
    if constexpr (std::endian::native == std::endian::big) std::reverse(out, out + sizeof value);
}

template <class T>
T from_little_endian(const std::uint8_t* in) {
    std::uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, in, sizeof bytes);
    if constexpr (std::endian::native == std::endian::big) std::reverse(bytes, bytes + sizeof bytes);
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

}  // namespace

Archive::Archive(Mode mode, std::string name) : mode_(mode), name_(std::move(name)) {}

Archive::Archive(const std::filesystem::path& file, Mode mode) : mode_(mode), name_(file.string()) {
    on_file_ = true;
    const auto flags = mode == Mode::store ? std::ios::out | std::ios::trunc | std::ios::binary
                                           : std::ios::in | std::ios::binary;
    file_.open(file, flags);
    if (!file_.is_open()) {
        throw ArchiveError("Cannot open archive file " + name_ +
                           (mode == Mode::store ? " for writing" : " for reading"));
    }
}

Archive Archive::storing() { return Archive(Mode::store, "memory archive"); }

Archive Archive::loading(std::vector<std::uint8_t> bytes) {
    Archive archive(Mode::load, "memory archive");
    archive.buffer_ = std::move(bytes);
    return archive;
}

Archive::Archive(Archive&&) noexcept = default;
Archive& Archive::operator=(Archive&&) noexcept = default;

Archive::~Archive() = default;

void Archive::require_storing(const char* what) const {
    if (mode_ != Mode::store)
        throw ArchiveError(name_ + ": cannot " + what + ", the archive is read-only (loading)");
}

void Archive::require_loading(const char* what) const {
    if (mode_ != Mode::load)
        throw ArchiveError(name_ + ": cannot " + what + ", the archive is write-only (storing)");
}

void Archive::put(const void* data, std::size_t size) {
    // An empty text may have a null data pointer, which must not reach the stream or the insert.
    if (size == 0) return;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (on_file_) {
        file_.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
        if (!file_) throw ArchiveError(name_ + ": write failed");
    } else {
        buffer_.insert(buffer_.end(), bytes, bytes + size);
    }
}

void Archive::get(void* data, std::size_t size) {
    if (size == 0) return;
    auto* bytes = static_cast<std::uint8_t*>(data);
    if (on_file_) {
        file_.read(reinterpret_cast<char*>(bytes), static_cast<std::streamsize>(size));
        if (static_cast<std::size_t>(file_.gcount()) != size)
            throw ArchiveError(name_ + ": unexpected end of archive");
    } else {
        // read_pos_ is at most the buffer size, so the subtraction cannot wrap, whereas read_pos_
        // + size could for a huge size.
        if (buffer_.size() - read_pos_ < size) {
            // After a failed read the archive counts as read to the end, so at_end() gives true,
            // as it does for a file that ran short.
            read_pos_ = buffer_.size();
            throw ArchiveError(name_ + ": unexpected end of archive");
        }
        std::memcpy(bytes, buffer_.data() + read_pos_, size);
        read_pos_ += size;
    }
}

// A signed integer has the bytes of its two's-complement pattern.
Archive& Archive::operator<<(std::int32_t value) { return *this << static_cast<std::uint32_t>(value); }

Archive& Archive::operator<<(std::uint32_t value) {
    require_storing("insert an integer");
    std::uint8_t bytes[4];
    to_little_endian(value, bytes);
    put(bytes, sizeof bytes);
    return *this;
}

Archive& Archive::operator<<(double value) {
    // The format promises 8 bytes in IEEE 754 layout; a platform with another double must fail to
    // compile rather than write different files.
    static_assert(std::numeric_limits<double>::is_iec559 && sizeof(double) == 8);
    require_storing("insert a double");
    std::uint8_t bytes[8];
    to_little_endian(value, bytes);
    put(bytes, sizeof bytes);
    return *this;
}

Archive& Archive::operator<<(std::string_view text) {
    require_storing("insert a string");
    const std::size_t length = text.size();
    // Room for the longest prefix: one byte 0xFF, two of 0xFFFF and four of length. A length of
    // 300 gives FF 2C 01, and 65534 gives FF FF FF FE FF 00 00.
    std::uint8_t prefix[7];
    std::size_t prefix_size = 0;
    if (length < kLongPrefix8) {
        prefix[0] = static_cast<std::uint8_t>(length);
        prefix_size = 1;
    } else if (length < kWideMarker16) {
        prefix[0] = kLongPrefix8;
        to_little_endian(static_cast<std::uint16_t>(length), prefix + 1);
        prefix_size = 3;
    } else if (length < kHugeMarker) {
        prefix[0] = kLongPrefix8;
        to_little_endian(kLongPrefix16, prefix + 1);
        to_little_endian(static_cast<std::uint32_t>(length), prefix + 3);
        prefix_size = 7;
    } else {
        // Thrown before the first put(), so no half record is left behind.
        throw ArchiveError(name_ + ": string of " + std::to_string(length) +
                           " bytes is too long for an archive");
    }
    put(prefix, prefix_size);
    put(text.data(), length);
    return *this;
}

void Archive::write_bytes(std::span<const std::uint8_t> bytes) {
    require_storing("insert bytes");
    put(bytes.data(), bytes.size());
}

// A read that throws leaves the caller's value as it was, here and in the three overloads below.
Archive& Archive::operator>>(std::int32_t& value) {
    value = read_int32();
    return *this;
}

Archive& Archive::operator>>(std::uint32_t& value) {
    value = read_uint32();
    return *this;
}

Archive& Archive::operator>>(double& value) {
    value = read_double();
    return *this;
}

Archive& Archive::operator>>(std::string& text) {
    text = read_string();
    return *this;
}

std::int32_t Archive::read_int32() { return static_cast<std::int32_t>(read_uint32()); }

std::uint32_t Archive::read_uint32() {
    require_loading("extract an integer");
    std::uint8_t bytes[4];
    get(bytes, sizeof bytes);
    return from_little_endian<std::uint32_t>(bytes);
}

double Archive::read_double() {
    require_loading("extract a double");
    std::uint8_t bytes[8];
    get(bytes, sizeof bytes);
    return from_little_endian<double>(bytes);
}

// The length after a prefix byte of 0xFF: a uint16, or 0xFFFF and a uint32.
// `wide` is set when the uint16 is the wide marker (no length read then).
std::size_t Archive::read_long_length(bool& wide) {
    std::uint8_t word[2];
    get(word, 2);
    const auto length16 = from_little_endian<std::uint16_t>(word);
    // Assigned in both cases, so the caller can reuse its flag to detect a second marker. When it
    // is true, the returned number is the marker and not a length.
    wide = length16 == kWideMarker16;
    if (length16 != kLongPrefix16) return length16;
    std::uint8_t dword[4];
    get(dword, 4);
    const auto length32 = from_little_endian<std::uint32_t>(dword);
    if (length32 == kHugeMarker) throw ArchiveError(name_ + ": bad string length prefix");
    return length32;
}

std::string Archive::read_raw(std::size_t length) {
    std::string text;
    if (!on_file_) {
        // The length is compared with what is left before any allocation, so a corrupt one fails
        // at once.
        if (buffer_.size() - read_pos_ < length) {
            read_pos_ = buffer_.size();
            throw ArchiveError(name_ + ": unexpected end of archive");
        }
        text.assign(reinterpret_cast<const char*>(buffer_.data() + read_pos_), length);
        read_pos_ += length;
        return text;
    }
    while (text.size() < length) {
        // 150000 bytes come in pieces of 65536, 65536 and 18928; the text grows by one piece
        // before each read.
        const std::size_t piece = std::min(kReadPiece, length - text.size());
        const std::size_t old_size = text.size();
        text.resize(old_size + piece);
        get(text.data() + old_size, piece);
    }
    return text;
}

namespace {

// Expects a code point up to 0x10FFFF that is not a surrogate. The first byte tells the number of
// bytes, the following ones carry six bits each: 0x20AC becomes E2 82 AC.
void append_utf8(std::uint32_t code, std::string& out) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace

// UTF-16 little-endian to UTF-8.  A surrogate without its partner is bad
// data: converting it would give text that is not UTF-8.
std::string Archive::utf8_from_utf16(std::string_view units) const {
    std::string text;
    text.reserve(units.size());
    // The inner casts matter where char is signed: a byte E9 would otherwise widen to FFFFFFE9 and
    // spoil the other half.
    const auto unit_at = [&](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<std::uint8_t>(units[2 * i])) |
               static_cast<std::uint32_t>(static_cast<std::uint8_t>(units[2 * i + 1])) << 8;
    };
    const std::size_t count = units.size() / 2;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t unit = unit_at(i);
        if (unit < 0xD800 || unit > 0xDFFF) {
            append_utf8(unit, text);
            continue;
        }
        // The value is 0 when the unit is itself a low half or is the last one, and 0 fails the
        // range test below.
        const std::uint32_t low = unit <= 0xDBFF && i + 1 < count ? unit_at(i + 1) : 0;
        if (low < 0xDC00 || low > 0xDFFF)
            throw ArchiveError(name_ + ": wide string holds an unpaired surrogate at character " +
                               std::to_string(i + 1));
        // Each half gives ten bits: D83D DE00 becomes 0x10000 + 0xF400 + 0x200 = 0x1F600. The
        // extra step of i then passes over the low half.
        append_utf8(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00), text);
        ++i;
    }
    return text;
}

std::string Archive::read_string() {
    require_loading("extract a string");
    std::uint8_t byte;
    get(&byte, 1);
    if (byte != kLongPrefix8) return read_raw(byte);
    bool wide = false;
    const std::size_t length = read_long_length(wide);
    if (!wide) return read_raw(length);

    // The wide form: its own prefix, counting 16-bit characters.
    get(&byte, 1);
    std::size_t units = byte;
    if (byte == kLongPrefix8) {
        units = read_long_length(wide);
        if (wide) throw ArchiveError(name_ + ": bad string length prefix (wide marker twice)");
    }
    // The doubling below must not wrap where size_t has 32 bits.
    if (units > std::numeric_limits<std::size_t>::max() / 2)
        throw ArchiveError(name_ + ": bad string length prefix");
    // Two bytes per unit: the record FF FE FF 01 E9 00 holds the one unit 00E9 and gives the UTF-8
    // bytes C3 A9.
    return utf8_from_utf16(read_raw(2 * units));
}

void Archive::read_bytes(std::span<std::uint8_t> bytes) {
    require_loading("extract bytes");
    get(bytes.data(), bytes.size());
}

bool Archive::at_end() {
    require_loading("test for the end");
    if (!on_file_) return read_pos_ >= buffer_.size();
    // peek() leaves the byte in the stream; after a short read it reports the end too.
    return file_.peek() == std::char_traits<char>::eof();
}

bool Archive::read_mark(std::string_view expected) {
    require_loading("look for a mark");
    // A mark must fit the one-byte prefix, the form compared here: "AB" is looked for as 02 41 42.
    if (expected.size() >= kLongPrefix8) throw ArchiveError(name_ + ": a mark is a short string");
    std::vector<std::uint8_t> record(expected.size() + 1);
    record[0] = static_cast<std::uint8_t>(expected.size());
    std::memcpy(record.data() + 1, expected.data(), expected.size());
    if (!on_file_) {
        if (buffer_.size() - read_pos_ < record.size() ||
            std::memcmp(buffer_.data() + read_pos_, record.data(), record.size()) != 0)
            return false;
        read_pos_ += record.size();
        return true;
    }
    const std::streampos start = file_.tellg();
    std::vector<std::uint8_t> next(record.size());
    file_.read(reinterpret_cast<char*>(next.data()), static_cast<std::streamsize>(next.size()));
    const bool found = static_cast<std::size_t>(file_.gcount()) == next.size() && next == record;
    if (!found) {
        // A short read sets failbit, and seekg() cannot go back until it is cleared.
        file_.clear();
        file_.seekg(start);
    }
    return found;
}

std::uint64_t Archive::remaining() {
    require_loading("ask for the remaining bytes");
    if (!on_file_) return buffer_.size() - read_pos_;
    const std::streampos here = file_.tellg();
    // tellg() gives -1 once a read has failed or at_end() has seen the end; nothing is left then.
    if (here < 0) return 0;
    // The size comes from a trip to the end; the second seek restores the place for the next
    // extraction.
    file_.seekg(0, std::ios::end);
    const std::streampos end = file_.tellg();
    file_.seekg(here);
    return end > here ? static_cast<std::uint64_t>(end - here) : 0;
}

void Archive::flush() {
    // Does nothing in memory or when loading. The stream buffers its output, and a failure while
    // the destructor closes the file goes unreported, so a writer has to call this after its last
    // insertion to learn of it.
    if (on_file_ && mode_ == Mode::store) {
        file_.flush();
        if (!file_) throw ArchiveError(name_ + ": write failed");
    }
}

}  // namespace platform
