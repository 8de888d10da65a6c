/*
 * Keeps a fixed number of equally long complex records either in memory or, above a size limit, in
 * a scratch file. The constructor makes the choice once, and file_ being null or not steers every
 * later call. Both forms start out as zeros, so sums can be built with add without a first write.
 * Record numbers count from 1, and each access passes through check before it touches the storage.
 */
#include "responsesums/scratch_records.h"

#include "engine/run_stop.h"
#include "potpar/record_file.h"

#include <cblas.h>

#include <algorithm>
#include <system_error>

namespace responsesums {

ScratchRecords::ScratchRecords(std::filesystem::path path, std::int64_t record_values, std::int64_t records,
                               engine::MemoryBook* book, std::string routine, std::size_t resident_limit)
    : path_(std::move(path)), record_values_(std::max<std::int64_t>(record_values, 0)),
      records_(std::max<std::int64_t>(records, 0)), held_(book) {
    // The size is formed in double, so a huge product cannot overflow an integer before the
    // comparison. 1000 records of 1000 values make 16e6 bytes.
    const double bytes = 16.0 * static_cast<double>(record_values_) * static_cast<double>(records_);
    if (bytes <= static_cast<double>(resident_limit)) {
        std::error_code ec;
        // The error code keeps a failed removal from throwing.
        std::filesystem::remove(path_, ec);
        resident_.assign(static_cast<std::size_t>(record_values_ * records_), cplx(0.0, 0.0));
        held_.hold(engine::MemoryBook::megabytes(bytes), routine);
        return;
    }
    file_ = std::make_unique<potpar::RecordFile>(path_.string(), 16 * std::max<std::int64_t>(record_values_, 1),
                                                 records_);
    // Zeroed records let the first add read defined values, as the resident vector does.
    const std::vector<cplx> zero(static_cast<std::size_t>(record_values_), cplx(0.0, 0.0));
    for (std::int64_t r = 1; r <= records_; ++r) file_->write(r, zero);
}

ScratchRecords::~ScratchRecords() {
    if (file_) file_->remove();
}

// count may be smaller than the record, so a caller can handle just its leading values.
void ScratchRecords::check(std::int64_t record, std::size_t count, const char* what) const {
    if (record < 1 || record > records_ || static_cast<std::int64_t>(count) > record_values_)
        engine::stop_in("SCRATCH RECORDS",
                        {std::string("A ") + what + " of record " + std::to_string(record) + " (" +
                             std::to_string(count) + " values) does not fit " + path_.string() + ", which holds " +
                             std::to_string(records_) + " records of " + std::to_string(record_values_) +
                             " values."});
}

void ScratchRecords::read(std::int64_t record, std::span<cplx> values) {
    check(record, values.size(), "read");
    if (file_) {
        file_->read(record, values);
        return;
    }
    const auto* from = resident_.data() + (record - 1) * record_values_;
    std::copy(from, from + values.size(), values.begin());
}

void ScratchRecords::write(std::int64_t record, std::span<const cplx> values) {
    check(record, values.size(), "write");
    if (file_) {
        file_->write(record, values);
        return;
    }
    std::copy(values.begin(), values.end(), resident_.begin() + (record - 1) * record_values_);
}

// Offsets count from 0 while records count from 1: with 100 values per record, record 3 at offset
// 10 begins at element 210.
void ScratchRecords::add(std::int64_t record, std::size_t offset, cplx factor, std::span<const cplx> values) {
    check(record, offset + values.size(), "sum");
    cplx* to = nullptr;
    if (file_) {
        // The whole record is staged so that values outside the summed range survive the write
        // back. staged_ is shared by all calls on the object, so file-backed adds must not run at
        // the same time.
        staged_.assign(static_cast<std::size_t>(record_values_), cplx());
        file_->read(record, staged_);
        to = staged_.data() + offset;
    } else {
        to = resident_.data() + (record - 1) * record_values_ + static_cast<std::int64_t>(offset);
    }
    // to += factor values through BLAS: the records of the Taylor sums take
    // some thousand values per band sum, which the library's vector kernel
    // adds several times faster than a loop of complex products.
    if (!values.empty())
        cblas_zaxpy(static_cast<int>(values.size()), &factor, values.data(), 1, to, 1);
    if (file_) file_->write(record, staged_);
}

}  // namespace responsesums
