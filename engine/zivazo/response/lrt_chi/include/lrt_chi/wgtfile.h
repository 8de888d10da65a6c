#pragma once
// WGTFILE: the tetrahedron weights of the response band sums, one
// direct-access record per pair (star member of q, irreducible k-point).
// Fixed-length records of little-endian values without record markers.
//
// Record 1 is the header.  Its first 13 items (record length in 4-byte
// units, NDIV, npts, last and first window band, band count, "H bands",
// spins, spin-orbit key, broadening, frequency) are followed by what the
// weights also depend on, so that a kept file is taken only for the run it
// was made for: q, the lattice constant and the reciprocal basis of the
// band mesh, NDIW, the Fermi level and a checksum of the window energies.
//
// Data record (iq - 1) npts + ip + 1 holds, all eight-byte reals with the
// first index fastest: w; P(N,N,6); B(N,4); I(N,N,4); H4(N,N,4,0:Q); S(N,N);
// H1(N,N,0:Q); V(N,N,3,3,3); N = window states, Q = harmonic products.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform {
class PositionedFileWriter;
}

namespace lrt_chi {

// Q: the products of two harmonics of equal order l <= L.
constexpr int harmonic_products(int lwave) { return (lwave + 1) * (2 * lwave + 1) * (2 * lwave + 3) / 3; }

// Where each array of a data record starts (reals from 0) and how long the
// record is.
struct WeightRecordLayout {
    int n = 0;  // window states
    int q = 1;  // harmonic products
    std::int64_t P = 0, B = 0, I = 0, H4 = 0, S = 0, H1 = 0, V = 0, reals = 0;

    WeightRecordLayout(int states, int lwave);
    std::int64_t nn() const { return static_cast<std::int64_t>(n) * n; }
    // Offsets of one element, indices from 1 (j, jq states; plane from 1;
    // harmonic product J from 0; a, b from 1).
    std::int64_t p(int j, int jq, int plane) const { return P + pair(j, jq) + nn() * (plane - 1); }
    std::int64_t b(int j, int column) const { return B + (j - 1) + static_cast<std::int64_t>(n) * (column - 1); }
    std::int64_t i(int j, int jq, int plane) const { return I + pair(j, jq) + nn() * (plane - 1); }
    std::int64_t h4(int j, int jq, int plane, int J) const {
        return H4 + pair(j, jq) + nn() * ((plane - 1) + 4 * static_cast<std::int64_t>(J));
    }
    std::int64_t s(int j, int jq) const { return S + pair(j, jq); }
    std::int64_t h1(int j, int jq, int J) const { return H1 + pair(j, jq) + nn() * J; }
    std::int64_t v(int j, int jq, int kind, int a, int b) const {
        return V + pair(j, jq) + nn() * ((kind - 1) + 3 * ((a - 1) + 3 * static_cast<std::int64_t>(b - 1)));
    }
    std::int64_t pair(int j, int jq) const { return (j - 1) + static_cast<std::int64_t>(n) * (jq - 1); }
};

struct WgtHeader {
    // The 13 items every reader of the file knows.
    std::int32_t record_units = 0;  // record length / 4
    std::array<std::int32_t, 3> ndiv{};
    std::int32_t npts = 0;
    std::int32_t filled = 0;  // F, last window band
    std::int32_t empty = 0;   // E, first window band
    std::int32_t bands = 0;
    std::int32_t h_bands = 0;
    std::int32_t nspin = 1;
    std::int32_t spin_orbit = 1;
    double broad = 0.0;
    double w = 0.0;
    // What follows item 13.
    std::array<double, 3> q{};  // units 2 pi / A
    double lattice_constant = 0.0;
    std::array<std::array<double, 3>, 3> reciprocal{};  // band-mesh basis, units 2 pi / A
    std::array<std::int32_t, 3> ndiw{};
    double ef = 0.0;
    std::uint64_t energy_digest = 0;

    // Bytes the header takes in record 1.
    static constexpr std::int64_t kBytes = 11 * 4 + 2 * 8 + 3 * 8 + 8 + 9 * 8 + 3 * 4 + 8 + 8;
};

// Record length in bytes for N window states and l-wave order L.
std::int64_t wgt_record_bytes(int states, int lwave);

// The first field in which two headers differ ("" when none): its name as
// the file's readers know it.
std::string first_difference(const WgtHeader& file, const WgtHeader& run);

// Writes the file record by record, in any order: the header at once, each
// data record (its spin factor applied by the caller) when it is complete,
// through a temporary file of the whole file's size that commit() renames
// over `path`, so an earlier file of that name (one left by a killed run
// among them) is replaced, never taken.  Records never written hold zeros.
// Only the record being written is held in memory.
class WgtFileWriter {
public:
    WgtFileWriter(const std::filesystem::path& path, const WgtHeader& header, const WeightRecordLayout& layout,
                  std::int64_t data_records);
    ~WgtFileWriter();
    WgtFileWriter(const WgtFileWriter&) = delete;
    WgtFileWriter& operator=(const WgtFileWriter&) = delete;
    // Data record `number` (2 .. data_records + 1): the layout's reals.
    void write(std::int64_t number, std::span<const double> values);
    void commit();

private:
    std::filesystem::path path_;
    std::int64_t record_bytes_ = 0;
    std::int64_t reals_ = 0;
    std::int64_t records_ = 0;
    std::unique_ptr<platform::PositionedFileWriter> out_;
};

// Writes the whole file at once: the header, then the data records that
// `records` holds one after the other.
void write_wgtfile(const std::filesystem::path& path, const WgtHeader& header, const WeightRecordLayout& layout,
                   std::span<const double> records);

// Reading: the header, and data records by number.
class WgtFileReader {
public:
    // Stops the run naming the file when it cannot be opened or is shorter
    // than its header.
    explicit WgtFileReader(const std::filesystem::path& path);
    const WgtHeader& header() const { return header_; }
    // The header was written without the items after 13 (or they are
    // blank): an older file whose run cannot be told.
    bool header_complete() const { return complete_; }
    // Record `number` (2, 3, ...) into `values` (the layout's reals); stops
    // naming the file and the record when it lies beyond the file's end.
    void read(std::int64_t number, std::span<double> values) const;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    WgtHeader header_;
    bool complete_ = false;
    std::int64_t size_ = 0;
    // The file stays open for the reads (one for each band pair of a pass);
    // copies of the reader share it.
    std::shared_ptr<const int> fd_;
};

// Reads only the header; nothing when the file does not exist.
std::optional<WgtHeader> read_wgt_header(const std::filesystem::path& path, bool* complete = nullptr);

}  // namespace lrt_chi
