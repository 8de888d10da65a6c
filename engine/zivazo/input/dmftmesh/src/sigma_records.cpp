/*
 * Keeps the self-energy matrices of each point in a binary direct-access file of fixed-length
 * records. Record 1 holds the point's three coordinates and record n + 2 the matrix of frequency
 * n, so a frequency is found by its offset alone. Every call opens the file anew and no stream is
 * kept, which lets reads and writes alternate freely. A point has to be written before it can be
 * read, and failures to open, read or write end the run.
 */
#include "dmftmesh/sigma_records.h"

#include "engine/run_stop.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace dmftmesh {

namespace {

[[noreturn]] void io_failure(const std::string& file, const std::string& what) {
    engine::stop_in("CHI_SIGFILES", {"Self-energy scratch file " + file + ":", what},
                    "<CHI_SIGFILES>:: I/O ERROR ON " + file);
}

// Opens an existing file for update, or a new one.
std::fstream open_records(const std::string& file) {
    // Opening for both input and output does not create a file, so a missing one is first made
    // empty; an existing one keeps its records.
    if (!std::filesystem::exists(file)) std::ofstream(file, std::ios::binary);
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    if (!f) io_failure(file, "it cannot be opened.");
    return f;
}

}  // namespace

// `first` is the point number that belongs to names[0].
SigmaRecords::SigmaRecords(std::vector<std::string> names, int first, int ncorb, int nspin, int norbs)
    : names_(std::move(names)), first_(first), ncorb_(ncorb), nspin_(nspin), norbs_(norbs) {}

std::size_t SigmaRecords::matrix_size() const {
    return static_cast<std::size_t>(ncorb_) * static_cast<std::size_t>(ncorb_) * static_cast<std::size_t>(nspin_ * norbs_);
}

// The header must fit even beside a tiny matrix. With a 16-byte cplx and a single element the
// record is 24 bytes long, not 16.
std::size_t SigmaRecords::record_bytes() const { return std::max(matrix_size() * sizeof(cplx), 3 * sizeof(double)); }

const std::string& SigmaRecords::name(int point) const {
    // For first_ = 3 and two names, points 3 and 4 pass this test.
    if (point < first_ || point - first_ >= points())
        engine::stop_in("CHI_SIGFILES", {"Self-energy point " + std::to_string(point) + " has no scratch file name."},
                        "<CHI_SIGFILES>:: WRONG POINT NUMBER");
    return names_[static_cast<std::size_t>(point - first_)];
}

// Row runs fastest, then column, s and p, all counted from 1 and not checked. With ncorb_ = 5 and
// nspin_ = 2, row 2, column 3, s = 2, p = 1 gives 1 + 5 * (2 + 5 * 1) = 36.
std::size_t SigmaRecords::index(int row, int column, int s, int p) const {
    const auto n = static_cast<std::size_t>(ncorb_);
    return static_cast<std::size_t>(row - 1) +
           n * (static_cast<std::size_t>(column - 1) + n * static_cast<std::size_t>((s - 1) + nspin_ * (p - 1)));
}

void SigmaRecords::write(int point, int n, const Vec3& header, std::span<const cplx> sigk) const {
    const std::string& file = name(point);
    if (n < 0 || sigk.size() < matrix_size()) io_failure(file, "frequency " + std::to_string(n) + " cannot be written.");
    std::fstream f = open_records(file);
    // Both records go out at full length, padded with zero bytes, because read and read_header
    // compare the file size with whole records.
    std::vector<char> record(record_bytes(), '\0');
    std::copy_n(reinterpret_cast<const char*>(header.data()), sizeof(header), record.data());
    f.seekp(0);
    f.write(record.data(), static_cast<std::streamsize>(record.size()));
    std::fill(record.begin(), record.end(), '\0');
    std::copy_n(reinterpret_cast<const char*>(sigk.data()), matrix_size() * sizeof(cplx), record.data());
    // Frequency 0 starts one record in, behind the header.
    f.seekp(static_cast<std::streamoff>(record_bytes() * static_cast<std::size_t>(n + 1)));
    f.write(record.data(), static_cast<std::streamsize>(record.size()));
    if (!f) io_failure(file, "record " + std::to_string(n + 2) + " cannot be written.");
}

Vec3 SigmaRecords::read(int point, int n, std::span<cplx> sigk) const {
    const std::string& file = name(point);
    // Reading the header first also proves that the file exists before its size is asked for
    // below.
    const Vec3 header = read_header(point);
    const std::size_t offset = record_bytes() * static_cast<std::size_t>(n + 1);
    // The test sees the length of the file alone, so frequencies are best written from 0 upward,
    // without gaps.
    if (n < 0 || std::filesystem::file_size(file) < offset + record_bytes())
        io_failure(file, "record " + std::to_string(n + 2) + " (frequency " + std::to_string(n) + ") was never written.");
    if (sigk.size() < matrix_size()) io_failure(file, "the matrix to read into is too small.");
    std::ifstream f(file, std::ios::binary);
    f.seekg(static_cast<std::streamoff>(offset));
    f.read(reinterpret_cast<char*>(sigk.data()), static_cast<std::streamsize>(matrix_size() * sizeof(cplx)));
    if (!f) io_failure(file, "record " + std::to_string(n + 2) + " cannot be read.");
    return header;
}

Vec3 SigmaRecords::read_header(int point) const {
    const std::string& file = name(point);
    if (!std::filesystem::exists(file) || std::filesystem::file_size(file) < record_bytes())
        io_failure(file, "record 1 (the point's coordinates) was never written.");
    std::ifstream f(file, std::ios::binary);
    Vec3 header{};
    f.read(reinterpret_cast<char*>(header.data()), sizeof(header));
    if (!f) io_failure(file, "record 1 cannot be read.");
    return header;
}

// A file that is missing or cannot be deleted is passed over through the error code; a wrong point
// number still stops the run.
void SigmaRecords::remove(int point) const {
    std::error_code ec;
    std::filesystem::remove(name(point), ec);
}

}  // namespace dmftmesh
