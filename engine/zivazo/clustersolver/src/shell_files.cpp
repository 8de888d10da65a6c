/*
 * Saves a sector's levels and thresholded eigenvector matrix to a small binary file and restores
 * them with strict checks. Writing builds both records in memory, frames them with their lengths
 * and replaces the target by renaming a finished temporary. Reading loads the whole file into a
 * Reader, whose pos and end advance record by record: record() validates the framing, the get
 * calls consume the payload and close_record() steps over the trailing marker. Failed checks end
 * in TERMINATE.
 */
#include "clustersolver/shell_files.h"

#include "engine/run_stop.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace clustersolver {

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

// Shifting the value out byte by byte fixes the order on disk whatever the host's own: 12 becomes
// 0C 00 00 00.
void put32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
void put64(Bytes& b, double x) {
    const auto v = std::bit_cast<std::uint64_t>(x);
    for (int i = 0; i < 8; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
void put_int(Bytes& b, int v) { put32(b, static_cast<std::uint32_t>(static_cast<std::int32_t>(v))); }

void put_record(Bytes& out, const Bytes& rec) {
    put32(out, static_cast<std::uint32_t>(rec.size()));
    out.insert(out.end(), rec.begin(), rec.end());
    put32(out, static_cast<std::uint32_t>(rec.size()));
}

// Sequential reading of the framed records of one file.
struct Reader {
    std::string path;
    Bytes data;
    // Between records pos equals end and points at the next leading marker; record() relies on
    // this to detect unread payload.
    std::size_t pos = 0, end = 0;  // the current record's payload

    [[noreturn]] void damaged(const std::string& what) const {
        engine::TERMINATE("<RAT_SHLFILES_READ>:: SHLFILE " + path + " is damaged: " + what);
    }
    // Does no bounds check: the caller must have established that four bytes exist at this offset.
    std::uint32_t raw32(std::size_t at) const {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(data[at + static_cast<std::size_t>(i)]) << (8 * i);
        return v;
    }
    void record(std::size_t want, const char* which) {
        if (pos != end) damaged(std::string("record ") + which + " follows unread data");
        if (data.size() - pos < 4) damaged(std::string("record ") + which + " is missing");
        const std::size_t len = raw32(pos);
        // The size test comes first so that the trailing marker is read only if it is present. A
        // 12-byte payload at pos 0 needs 20 bytes in all: 20 - 0 - 4 = 16 just meets 12 + 4.
        if (data.size() - pos - 4 < len + 4 || raw32(pos + 4 + len) != len)
            damaged(std::string("the length markers of record ") + which + " do not match");
        if (len != want)
            damaged(std::string("record ") + which + " holds " + std::to_string(len) + " bytes, " +
                    std::to_string(want) + " expected");
        pos += 4;
        end = pos + len;
    }
    void close_record() {
        pos = end + 4;
        end = pos;
    }
    int get_int() {
        const auto v = static_cast<std::int32_t>(raw32(pos));
        pos += 4;
        return v;
    }
    double get_real() {
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(data[pos + static_cast<std::size_t>(i)]) << (8 * i);
        pos += 8;
        return std::bit_cast<double>(v);
    }
};

}  // namespace

std::string shell_state_file(const std::string& base, int n) { return base + "_" + std::to_string(n); }

void RAT_SHLFILES_WRITE(const std::string& base, int n, int nfoc, const std::vector<double>& e, const SectorMatrix& z,
                        double epszip) {
    const std::string path = shell_state_file(base, n);
    std::vector<int> rows, cols;
    std::vector<cplx> values;
    for (int j = 0; j < nfoc; ++j)
        for (int i = 0; i < nfoc; ++i) {
            const cplx v = z[static_cast<std::size_t>(i + nfoc * j)];
            const double m = std::abs(v);
            // A modulus equal to epszip is dropped, so even epszip = 0 leaves out exact zeros.
            if (!(m <= epszip)) {  // a modulus that is not a number is kept
                // Positions are stored one-based: i = 0, j = 2 is written as (1, 3).
                rows.push_back(i + 1);
                cols.push_back(j + 1);
                values.push_back(v);
            }
        }
    Bytes r1, r2, out;
    put_int(r1, n);
    put_int(r1, nfoc);
    put_int(r1, static_cast<int>(values.size()));
    for (int i = 0; i < nfoc; ++i) put64(r2, e[static_cast<std::size_t>(i)]);
    for (std::size_t k = 0; k < values.size(); ++k) {
        put_int(r2, rows[k]);
        put_int(r2, cols[k]);
    }
    for (const cplx& v : values) {
        put64(r2, v.real());
        put64(r2, v.imag());
    }
    put_record(out, r1);
    put_record(out, r2);

    const std::string tmp = path + ".tmp";
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
        // Closing flushes the buffer, so the test below also catches a write that fails only at
        // that point.
        f.close();
        if (!f) engine::TERMINATE("<RAT_SHLFILES_WRITE>:: SHLFILE " + path + " cannot be written");
    }
    std::error_code ec;
    // Until this rename an earlier file of the same count stays untouched.
    fs::rename(tmp, path, ec);
    if (ec) engine::TERMINATE("<RAT_SHLFILES_WRITE>:: SHLFILE " + path + " cannot be written: " + ec.message());
}

void RAT_SHLFILES_READ(const std::string& base, int n, int nfoc, std::vector<double>& e, SectorMatrix& z) {
    Reader r;
    r.path = shell_state_file(base, n);
    if (!fs::is_regular_file(r.path)) engine::TERMINATE("<RAT_SHLFILES_READ>:: SHLFILE NOT FOUND: " + r.path);
    {
        std::ifstream f(r.path, std::ios::binary);
        r.data.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
        if (f.bad()) engine::TERMINATE("<RAT_SHLFILES_READ>:: SHLFILE " + r.path + " cannot be read");
    }
    r.record(12, "1");
    // The declarators are initialised left to right, which matches the order in which the writer
    // put the three integers.
    const int n0 = r.get_int(), nfoc0 = r.get_int(), nnz = r.get_int();
    r.close_record();
    if (n0 != n) engine::TERMINATE("<RAT_SHLFILES_READ>:: NOCC0.NE.NOCC");
    if (nfoc0 != nfoc) engine::TERMINATE("<RAT_SHLFILES_READ>:: NFOC0.NE.NFOC");
    const auto size = static_cast<std::size_t>(nfoc);
    // Checked before the conversion to an unsigned count, where a negative number would turn into
    // a huge one.
    if (nnz < 0 || static_cast<std::size_t>(nnz) > size * size)
        r.damaged("its entry count " + std::to_string(nnz) + " lies outside 0 .. " + std::to_string(size * size));
    const auto count = static_cast<std::size_t>(nnz);
    // Each level takes 8 bytes, each entry 8 for its position and 16 for its value: 3 levels and 4
    // entries give 24 + 32 + 64 = 120.
    r.record(8 * size + 8 * count + 16 * count, "2");
    e.assign(size, 0.0);
    for (double& x : e) x = r.get_real();
    std::vector<int> rows(count), cols(count);
    for (std::size_t k = 0; k < count; ++k) {
        rows[k] = r.get_int();
        cols[k] = r.get_int();
        if (rows[k] < 1 || rows[k] > nfoc || cols[k] < 1 || cols[k] > nfoc)
            r.damaged("entry " + std::to_string(k + 1) + " lies at (" + std::to_string(rows[k]) + ", " +
                      std::to_string(cols[k]) + ") outside the " + std::to_string(nfoc) + " states");
    }
    // Entries the writer left out come back as exact zeros.
    z.assign(size * size, cplx{});
    for (std::size_t k = 0; k < count; ++k) {
        const double re = r.get_real(), im = r.get_real();
        // Column-major, back to zero-based: with 3 states, (1, 3) lands at 0 + 3 * 2 = 6.
        z[static_cast<std::size_t>(rows[k] - 1) + size * static_cast<std::size_t>(cols[k] - 1)] = cplx(re, im);
    }
    r.close_record();
    if (r.pos != r.data.size()) r.damaged("data follow its second record");
}

}  // namespace clustersolver
