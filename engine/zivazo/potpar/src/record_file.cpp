#include "potpar/record_file.h"

#include "engine/run_stop.h"

#include <filesystem>
#include <limits>
#include <system_error>

namespace potpar {

namespace {

[[noreturn]] void refuse(const std::string& path, const std::string& why) {
    engine::stop_in("RecordFile", {"Scratch file " + path + ":", why});
}

}  // namespace

RecordFile::RecordFile(std::string path, std::int64_t record_bytes, std::int64_t records)
    : path_(std::move(path)), record_bytes_(record_bytes), records_(records) {
    // Direct-access record lengths count 4-byte units in a 32-bit integer.
    constexpr std::int64_t max_units = std::numeric_limits<std::int32_t>::max();
    if (record_bytes_ <= 0 || record_bytes_ % 4 != 0 || record_bytes_ / 4 > max_units)
        refuse(path_, "record length of " + std::to_string(record_bytes_) + " bytes cannot be addressed.");
    if (records_ > 0 && record_bytes_ > std::numeric_limits<std::int64_t>::max() / records_)
        refuse(path_, std::to_string(records_) + " records of " + std::to_string(record_bytes_) +
                          " bytes exceed what the file can address.");
    std::error_code ec;
    std::filesystem::remove(path_, ec);
    file_.open(path_, std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
    if (!file_) refuse(path_, "cannot be created.");
}

RecordFile::~RecordFile() {
    if (file_.is_open()) file_.close();
}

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
    file_.clear();
    file_.seekp(at);
    file_.write(reinterpret_cast<const char*>(values.data()), static_cast<std::streamsize>(bytes));
    if (!file_) refuse(path_, "write of record " + std::to_string(record) + " failed.");
    if (at + record_bytes_ > written_bytes_) written_bytes_ = at + record_bytes_;
}

void RecordFile::read(std::int64_t record, std::span<cplx> values) {
    const auto bytes = static_cast<std::int64_t>(values.size_bytes());
    const std::int64_t at = offset(record, bytes, "read");
    if (at >= written_bytes_) refuse(path_, "record " + std::to_string(record) + " was never written.");
    file_.clear();
    file_.seekg(at);
    file_.read(reinterpret_cast<char*>(values.data()), static_cast<std::streamsize>(bytes));
    if (!file_) refuse(path_, "read of record " + std::to_string(record) + " failed.");
}

void RecordFile::remove() {
    if (file_.is_open()) file_.close();
    std::error_code ec;
    std::filesystem::remove(path_, ec);
}

}  // namespace potpar
