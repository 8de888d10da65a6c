/*
 * Keeps data as a row of records in one byte buffer, each an eight-byte length followed by that
 * many bytes. The writer gathers all records in memory and replaces the target file in one go when
 * saved. The reader loads the whole file at construction and moves the cursor at_ forward through
 * it, record by record. Records carry no names, so they must be asked for in the order they were
 * written; a name passed in serves the failure message alone.
 */
#include "lrt_chi/record_stream.h"

#include "engine/run_stop.h"
#include "platform/atomic_file.h"

#include <cstring>
#include <fstream>

namespace lrt_chi {

void RecordWriter::append(const void* p, std::size_t n) { bytes_.append(static_cast<const char*>(p), n); }

// Fills in the length of the open record once its content is known. The eight bytes at open_ must
// already be in the buffer and do not count themselves: with open_ = 0 and 24 bytes held, n is 16.
void RecordWriter::end() {
    const std::uint64_t n = bytes_.size() - open_ - sizeof(std::uint64_t);
    std::memcpy(bytes_.data() + open_, &n, sizeof n);
}

void RecordWriter::save(const std::filesystem::path& path) const { platform::replace_file_atomically(path, bytes_); }

void RecordWriter::save_flushed_later(const std::filesystem::path& path) const {
    platform::replace_file_atomically(path, bytes_, platform::Flush::deferred);
}

RecordReader::RecordReader(const std::filesystem::path& path, std::string routine)
    : path_(path), routine_(std::move(routine)) {
    const auto cannot_read = [&] { engine::stop_in(routine_, {"Cannot read the file " + path.string() + "."}); };
    std::error_code ec;
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    // A directory can open as a stream on some platforms, hence the second test; passing ec keeps
    // it from throwing.
    if (!in || !std::filesystem::is_regular_file(path, ec)) cannot_read();
    // Straight into the record buffer at the file's size: a string stream
    // would hold the file twice, and more while it grows.
    const std::streamoff size = in.tellg();
    if (size < 0) cannot_read();
    bytes_.resize(static_cast<std::size_t>(size));
    // Opening at the end gave the size through tellg, so the position must go back before the
    // read.
    in.seekg(0);
    if (!in.read(bytes_.data(), size)) cannot_read();
}

void RecordReader::fail(const std::string& what) const {
    engine::stop_in(routine_, {"The file " + path_.string() + " does not fit the run: its record \"" + what +
                                   "\" is missing or of another size."});
}

// Gives the next record's length without moving the cursor. The answer is 0 both for an empty
// record and at the end of the data, so callers test the remaining bytes themselves.
std::uint64_t RecordReader::peek() const {
    if (at_ + sizeof(std::uint64_t) > bytes_.size()) return 0;
    std::uint64_t n = 0;
    std::memcpy(&n, bytes_.data() + at_, sizeof n);
    return n;
}

void RecordReader::take(void* p, std::size_t n, const std::string& what) {
    if (at_ + sizeof(std::uint64_t) > bytes_.size() || peek() != n || at_ + sizeof(std::uint64_t) + n > bytes_.size())
        fail(what);
    at_ += sizeof(std::uint64_t);
    if (n > 0) std::memcpy(p, bytes_.data() + at_, n);  // an empty record may come with no buffer
    at_ += n;
}

void RecordReader::skip(const std::string& what) {
    const std::uint64_t n = peek();
    if (at_ + sizeof(std::uint64_t) > bytes_.size() || at_ + sizeof(std::uint64_t) + n > bytes_.size()) fail(what);
    at_ += sizeof(std::uint64_t) + n;
}

// Opens a record to be read in pieces. The name is kept because get_raw and end report their
// failures with it.
void RecordReader::begin(const std::string& what) {
    what_ = what;
    const std::uint64_t n = peek();
    if (at_ + sizeof(std::uint64_t) > bytes_.size() || at_ + sizeof(std::uint64_t) + n > bytes_.size()) fail(what);
    at_ += sizeof(std::uint64_t);
    record_end_ = at_ + n;
}

void RecordReader::get_raw(void* p, std::size_t n) {
    if (at_ + n > record_end_) fail(what_);
    if (n > 0) std::memcpy(p, bytes_.data() + at_, n);  // an empty field may come with no buffer
    at_ += n;
}

void RecordReader::end() {
    // Bytes left unread mean the record is longer than the caller expects, which is as much a
    // mismatch as a short one.
    if (at_ != record_end_) fail(what_);
}

}  // namespace lrt_chi
