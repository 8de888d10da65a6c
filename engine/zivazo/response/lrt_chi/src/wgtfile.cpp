/*
 * Defines the weight file and moves its records between memory and disk. The file is a row of
 * records of equal length: record 1 is the header, padded with zeros, and the weights follow from
 * record 2. WeightRecordLayout fixes where each block of weights begins within a record, and the
 * header stores the record length that gives every file offset. The writer sets the file's size at
 * construction, takes records in whatever order they come, and is finished by commit. The reader
 * checks the header first and then fetches single records by position, and first_difference tells
 * whether a kept file belongs to the run.
 */
#include "lrt_chi/wgtfile.h"

#include "engine/run_stop.h"
#include "platform/atomic_file.h"
#include "platform/read_at.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

namespace lrt_chi {

// Values are copied to and from the file as they lie in memory, with no byte swapping.
static_assert(std::endian::native == std::endian::little, "the WGTFILE layout is little-endian");

// Lays the blocks one behind another, each offset being the previous one plus the size of that
// block, so a change of one size moves all that follow. Index 0 lies ahead of the first block and
// holds a single real. With one state and lwave = 0, where q is 1, the offsets are 1, 7, 11, 15,
// 23, 24 and 26, and reals is 53. H4 and H1 have q + 1 planes because their last index starts at
// 0.
WeightRecordLayout::WeightRecordLayout(int states, int lwave) : n(states), q(harmonic_products(lwave)) {
    const std::int64_t n2 = nn();
    P = 1;
    B = P + 6 * n2;
    I = B + 4 * static_cast<std::int64_t>(n);
    H4 = I + 4 * n2;
    S = H4 + 4 * n2 * (q + 1);
    H1 = S + n2;
    V = H1 + n2 * (q + 1);
    reals = V + 27 * n2;
}

// A record must hold the header as well as the weights, since all records have one length. The
// header's size is rounded up to whole reals: 60 bytes would need 8.
std::int64_t wgt_record_bytes(int states, int lwave) {
    const WeightRecordLayout layout(states, lwave);
    const std::int64_t header_reals = (WgtHeader::kBytes + 7) / 8;
    return 8 * std::max({std::int64_t{13}, header_reals, layout.reals});
}

namespace {

// Packs values without padding. The declared type of a header field sets its width in the file, so
// changing a type changes the format.
class Bytes {
public:
    template <class T>
    void put(const T& v) {
        const auto* p = reinterpret_cast<const char*>(&v);
        out_.append(p, sizeof(T));
    }
    std::string& str() { return out_; }

private:
    std::string out_;
};

class Unpack {
public:
    Unpack(const char* data, std::size_t size) : data_(data), size_(size) {}
    template <class T>
    T get() {
        T v{};
        // Past the end of the data a field reads as zero. The position still advances, so after
        // one field fails to fit, all later ones are zero too, and a short header can be parsed
        // without a special case.
        if (at_ + sizeof(T) <= size_) std::memcpy(&v, data_ + at_, sizeof(T));
        at_ += sizeof(T);
        return v;
    }

private:
    const char* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// The order of these calls is the file format and must stay the same as in parse_header. Since
// nothing is aligned, broad follows the eleven four-byte integers at byte 44.
std::string header_bytes(const WgtHeader& h) {
    Bytes b;
    b.put(h.record_units);
    for (auto v : h.ndiv) b.put(v);
    b.put(h.npts);
    b.put(h.filled);
    b.put(h.empty);
    b.put(h.bands);
    b.put(h.h_bands);
    b.put(h.nspin);
    b.put(h.spin_orbit);
    b.put(h.broad);
    b.put(h.w);
    for (auto v : h.q) b.put(v);
    b.put(h.lattice_constant);
    for (const auto& r : h.reciprocal)
        for (auto v : r) b.put(v);
    for (auto v : h.ndiw) b.put(v);
    b.put(h.ef);
    b.put(h.energy_digest);
    return b.str();
}

WgtHeader parse_header(const char* data, std::size_t size, bool& complete) {
    Unpack u(data, size);
    WgtHeader h;
    h.record_units = u.get<std::int32_t>();
    for (auto& v : h.ndiv) v = u.get<std::int32_t>();
    h.npts = u.get<std::int32_t>();
    h.filled = u.get<std::int32_t>();
    h.empty = u.get<std::int32_t>();
    h.bands = u.get<std::int32_t>();
    h.h_bands = u.get<std::int32_t>();
    h.nspin = u.get<std::int32_t>();
    h.spin_orbit = u.get<std::int32_t>();
    h.broad = u.get<double>();
    h.w = u.get<double>();
    for (auto& v : h.q) v = u.get<double>();
    h.lattice_constant = u.get<double>();
    for (auto& r : h.reciprocal)
        for (auto& v : r) v = u.get<double>();
    for (auto& v : h.ndiw) v = u.get<std::int32_t>();
    h.ef = u.get<double>();
    h.energy_digest = u.get<std::uint64_t>();
    // A file of the 13-item layout has nothing (zeros) where the lattice
    // constant and the weight mesh stand.
    complete = size >= static_cast<std::size_t>(WgtHeader::kBytes) && h.lattice_constant > 0.0 && h.ndiw[0] > 0;
    return h;
}

// An absolute tolerance of 1e-10; a NaN on either side counts as a difference.
bool differ(double a, double b) { return !(std::fabs(a - b) <= 1e-10); }

}  // namespace

// Gives the name of the first field that differs, or an empty string when all agree. The order
// decides what is reported: a file with another q and another Fermi level is reported as "q".
// Integers and the energy digest must match exactly.
std::string first_difference(const WgtHeader& f, const WgtHeader& r) {
    if (f.record_units != r.record_units) return "record length";
    if (f.ndiv != r.ndiv) return "ndiv(:)";
    if (f.npts != r.npts) return "number of k-points";
    if (f.filled != r.filled || f.empty != r.empty) return "band window";
    if (f.bands != r.bands) return "number of bands";
    if (f.h_bands != r.h_bands) return "H bands";
    if (f.nspin != r.nspin) return "nspin";
    if (f.spin_orbit != r.spin_orbit) return "norbs";
    if (differ(f.broad, r.broad)) return "broad";
    if (differ(f.w, r.w)) return "frequency";
    for (int x = 0; x < 3; ++x)
        if (differ(f.q[x], r.q[x])) return "q";
    if (differ(f.lattice_constant, r.lattice_constant)) return "lattice constant";
    for (int d = 0; d < 3; ++d)
        for (int x = 0; x < 3; ++x)
            if (differ(f.reciprocal[d][x], r.reciprocal[d][x])) return "lattice vectors";
    if (f.ndiw != r.ndiw) return "ndiw(:)";
    if (differ(f.ef, r.ef)) return "Fermi level";
    if (f.energy_digest != r.energy_digest) return "band energies";
    return "";
}

namespace {

std::int64_t checked_record_bytes(const std::filesystem::path& path, const WgtHeader& header,
                                  const WeightRecordLayout& layout) {
    // The length is stored in units of four bytes, so 106 units are 424 bytes or 53 reals.
    // Widening comes before the multiplication, which could otherwise overflow an int.
    const std::int64_t record_bytes = static_cast<std::int64_t>(header.record_units) * 4;
    if (record_bytes < layout.reals * 8 || record_bytes < WgtHeader::kBytes)
        engine::stop_in("CHITET", {"Inconsistent record layout for the weight file " + path.string() + "."});
    return record_bytes;
}

// A view of the same memory, not a copy, so the values must outlive its use.
std::span<const std::uint8_t> bytes_of(std::span<const double> values) {
    return {reinterpret_cast<const std::uint8_t*>(values.data()), values.size() * sizeof(double)};
}

}  // namespace

// The length check runs while record_bytes_ is initialised, and the size of out_ is computed from
// that member. Members are initialised in the order they are declared in the class, so
// record_bytes_ has to be declared before out_.
WgtFileWriter::WgtFileWriter(const std::filesystem::path& path, const WgtHeader& header,
                             const WeightRecordLayout& layout, std::int64_t data_records)
    : path_(path),
      record_bytes_(checked_record_bytes(path, header, layout)),
      reals_(layout.reals),
      records_(data_records),
      out_(std::make_unique<platform::PositionedFileWriter>(
          path, static_cast<std::uint64_t>(record_bytes_ * (data_records + 1)))) {
    std::string rec = header_bytes(header);
    // Fills the header up to a full record; the length check has already made sure that this does
    // not cut it.
    rec.resize(static_cast<std::size_t>(record_bytes_), '\0');
    out_->write_at(0, {reinterpret_cast<const std::uint8_t*>(rec.data()), rec.size()});
}

// Accepts numbers 2 to records_ + 1, so the header cannot be overwritten. With records of 424
// bytes, number 2 starts at byte 424 and number 3 at 848. A span shorter than the record writes
// its front part only.
void WgtFileWriter::write(std::int64_t number, std::span<const double> values) {
    if (number < 2 || number > records_ + 1 || static_cast<std::int64_t>(values.size()) > reals_)
        engine::stop_in("CHITET", {"Record " + std::to_string(number) + " does not fit the weight file " +
                                       path_.string() + "."});
    out_->write_at(static_cast<std::uint64_t>((number - 1) * record_bytes_), bytes_of(values));
}

WgtFileWriter::~WgtFileWriter() = default;

void WgtFileWriter::commit() { out_->commit(); }

// Takes the records back to back, without the padding they may have in the file. For reals = 53, a
// span of 106 values becomes records 2 and 3; an empty span gives a file with just the header.
void write_wgtfile(const std::filesystem::path& path, const WgtHeader& header, const WeightRecordLayout& layout,
                   std::span<const double> records) {
    const auto reals = static_cast<std::size_t>(layout.reals);
    if (records.size() % reals != 0)
        engine::stop_in("CHITET", {"Inconsistent record layout for the weight file " + path.string() + "."});
    WgtFileWriter out(path, header, layout, static_cast<std::int64_t>(records.size() / reals));
    for (std::size_t at = 0; at < records.size(); at += reals)
        out.write(static_cast<std::int64_t>(at / reals) + 2, records.subspan(at, reals));
    out.commit();
}

// Returns nothing only if the file cannot be opened. A short file still gives a header, with zeros
// for what it lacks, and the caller learns of that through complete, which may be null.
std::optional<WgtHeader> read_wgt_header(const std::filesystem::path& path, bool* complete) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    char buf[WgtHeader::kBytes] = {};
    in.read(buf, sizeof buf);
    bool full = false;
    WgtHeader h = parse_header(buf, static_cast<std::size_t>(in.gcount()), full);
    if (complete) *complete = full;
    return h;
}

WgtFileReader::WgtFileReader(const std::filesystem::path& path) : path_(path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    auto h = ec ? std::nullopt : read_wgt_header(path, &complete_);
    // The integers ahead of broad take 44 bytes; a file without all of them is refused.
    if (!h || size < 44)
        engine::stop_in("WGTFILE", {"Cannot read the header of the weight file " + path.string() + "."});
    header_ = *h;
    size_ = static_cast<std::int64_t>(size);
    // Every offset is a multiple of this length, so zero or a negative value would make the
    // positions in read meaningless.
    if (header_.record_units <= 0)
        engine::stop_in("WGTFILE", {"The weight file " + path.string() + " gives a record length of " +
                                        std::to_string(header_.record_units) + "."});
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) engine::stop_in("WGTFILE", {"Cannot open the weight file " + path.string() + "."});
    // Copies of the reader share one descriptor, which is closed when the last of them goes.
    fd_ = std::shared_ptr<const int>(new int(fd), [](const int* f) {
        ::close(*f);
        delete f;
    });
}

void WgtFileReader::read(std::int64_t number, std::span<double> values) const {
    const std::int64_t record_bytes = static_cast<std::int64_t>(header_.record_units) * 4;
    const std::int64_t bytes = static_cast<std::int64_t>(values.size()) * 8;
    const std::int64_t at = (number - 1) * record_bytes;
    // Record 1 is the header and is never handed out as weights. A span shorter than the record is
    // allowed and receives its first values.
    if (number < 2 || bytes > record_bytes || at + bytes > size_)
        engine::stop_in("WGTFILE", {"Record " + std::to_string(number) + " of the weight file " + path_.string() +
                                        " lies beyond the file or its record length."});
    // By position: readers on several threads share the file.
    if (!fd_ || !platform::read_fully_at(*fd_, reinterpret_cast<char*>(values.data()), bytes, at))
        engine::stop_in("WGTFILE", {"Cannot read record " + std::to_string(number) + " of " + path_.string() + "."});
}

}  // namespace lrt_chi
