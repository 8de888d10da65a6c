/*
 * Saves and restores energies, eigenvectors and sparse moment operators as binary files made of
 * length-framed records. The writers assemble the whole file in memory and hand it to write_file;
 * the readers load it whole into a Reader and then go through record(), the getters and
 * close_record() for each record in turn. Eigenvector matrices travel as lists of entries above a
 * threshold, with rows and columns counted from 1. Sizes and indices are checked against what the
 * caller expects, and a mismatch ends the run.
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

// Shifting the bytes out low byte first fixes the file layout whatever the host's byte order: 20
// is stored as 20, 0, 0, 0.
void put32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
void put64(Bytes& b, double x) {
    const auto v = std::bit_cast<std::uint64_t>(x);
    for (int i = 0; i < 8; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
void put_int(Bytes& b, int v) { put32(b, static_cast<std::uint32_t>(static_cast<std::int32_t>(v))); }

// Length, payload, length again, as Fortran compilers commonly frame sequential unformatted
// records; a 12-byte payload takes 20 bytes in the file.
void put_record(Bytes& out, const Bytes& rec) {
    put32(out, static_cast<std::uint32_t>(rec.size()));
    out.insert(out.end(), rec.begin(), rec.end());
    put32(out, static_cast<std::uint32_t>(rec.size()));
}

// Sequential reading of the framed records of one file.
struct Reader {
    std::string path;
    std::string who = "<RAT_SHLFILES_READ>:: SHLFILE";  // routine and file kind in its messages
    Bytes data;
    // Between records both are equal and point at the next leading marker, or at the end of the
    // data. Inside a record pos runs up to end.
    std::size_t pos = 0, end = 0;  // the current record's payload

    [[noreturn]] void damaged(const std::string& what) const { engine::TERMINATE(who + " " + path + " is damaged: " + what); }
    // The whole file; a missing one stops the run naming it.
    void load() {
        if (!fs::is_regular_file(path)) engine::TERMINATE(who + " NOT FOUND: " + path);
        std::ifstream f(path, std::ios::binary);
        data.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
        if (f.bad()) engine::TERMINATE(who + " " + path + " cannot be read");
    }
    std::uint32_t raw32(std::size_t at) const {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(data[at + static_cast<std::size_t>(i)]) << (8 * i);
        return v;
    }
    // Opens the next record and leaves pos at its payload. The getters have no range checks of
    // their own: they rely on the length being exactly want and on the caller reading no more than
    // that.
    void record(std::size_t want, const char* which) {
        if (pos != end) damaged(std::string("record ") + which + " follows unread data");
        if (data.size() - pos < 4) damaged(std::string("record ") + which + " is missing");
        const std::size_t len = raw32(pos);
        // The room is tested before the trailing marker is read, so a cut file cannot lead raw32
        // past the data. A 12-byte record needs 16 bytes after its first marker.
        if (data.size() - pos - 4 < len + 4 || raw32(pos + 4 + len) != len)
            damaged(std::string("the length markers of record ") + which + " do not match");
        if (len != want)
            damaged(std::string("record ") + which + " holds " + std::to_string(len) + " bytes, " +
                    std::to_string(want) + " expected");
        pos += 4;
        end = pos + len;
    }
    // Needed after each record(): it steps over the trailing marker, which the next record() would
    // otherwise take for a leading one.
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

// The entries of the n x m matrix z (columns of n) with modulus above
// epszip, column by column; a modulus that is not a number is kept.
void sparse_entries(const SectorMatrix& z, int n, int m, double epszip, std::vector<int>& rows, std::vector<int>& cols,
                    std::vector<cplx>& values) {
    for (int j = 0; j < m; ++j)
        for (int i = 0; i < n; ++i) {
            const cplx v = z[static_cast<std::size_t>(i) + static_cast<std::size_t>(n) * static_cast<std::size_t>(j)];
            if (!(std::abs(v) <= epszip)) {
                rows.push_back(i + 1);
                cols.push_back(j + 1);
                values.push_back(v);
            }
        }
}

// All index pairs come first, then all values, 24 bytes an entry in total. get_entries and the
// record lengths the readers ask for depend on this order and size.
void put_entries(Bytes& r, const std::vector<int>& rows, const std::vector<int>& cols, const std::vector<cplx>& values) {
    for (std::size_t k = 0; k < values.size(); ++k) {
        put_int(r, rows[k]);
        put_int(r, cols[k]);
    }
    for (const cplx& v : values) {
        put64(r, v.real());
        put64(r, v.imag());
    }
}

// The nnz pairs and values of a record into the full n x m matrix z, every
// index checked.
void get_entries(Reader& r, std::size_t nnz, int n, int m, SectorMatrix& z) {
    std::vector<int> rows(nnz), cols(nnz);
    for (std::size_t k = 0; k < nnz; ++k) {
        rows[k] = r.get_int();
        cols[k] = r.get_int();
        if (rows[k] < 1 || rows[k] > n || cols[k] < 1 || cols[k] > m)
            r.damaged("entry " + std::to_string(k + 1) + " lies at (" + std::to_string(rows[k]) + ", " +
                      std::to_string(cols[k]) + ") outside the " + std::to_string(n) + " states");
    }
    // Entries the writer left out come back as exact zeros.
    z.assign(static_cast<std::size_t>(n) * static_cast<std::size_t>(m), cplx{});
    for (std::size_t k = 0; k < nnz; ++k) {
        // Declarators are evaluated in order. Two get_real() calls as arguments of cplx(...) would
        // leave the order open and could swap the real and imaginary parts.
        const double re = r.get_real(), im = r.get_real();
        z[static_cast<std::size_t>(rows[k] - 1) + static_cast<std::size_t>(n) * static_cast<std::size_t>(cols[k] - 1)] =
            cplx(re, im);
    }
}

// The framed records into `path` through a temporary and a rename.
void write_file(const std::string& path, const Bytes& out, const std::string& who) {
    // The file at path is replaced only by the rename, so a failed write leaves an earlier one in
    // place.
    const std::string tmp = path + ".tmp";
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
        // Closing flushes the buffer, so the test after it also catches bytes that fail to reach
        // the file at the very end.
        f.close();
        if (!f) engine::TERMINATE(who + " " + path + " cannot be written");
    }
    std::error_code ec;
    fs::rename(tmp, path, ec);
    if (ec) engine::TERMINATE(who + " " + path + " cannot be written: " + ec.message());
}

}  // namespace

// The moment files use this name too, so they need a base different from that of the eigenvector
// files.
std::string shell_state_file(const std::string& base, int n) { return base + "_" + std::to_string(n); }

// Record 1 holds n, nfoc and the entry count, record 2 the energies and the entries. For nfoc = 2
// with two entries kept, record 2 has 16 + 16 + 32 = 64 bytes and the file 20 + 72 = 92.
void RAT_SHLFILES_WRITE(const std::string& base, int n, int nfoc, const std::vector<double>& e, const SectorMatrix& z,
                        double epszip) {
    std::vector<int> rows, cols;
    std::vector<cplx> values;
    sparse_entries(z, nfoc, nfoc, epszip, rows, cols, values);
    Bytes r1, r2, out;
    put_int(r1, n);
    put_int(r1, nfoc);
    put_int(r1, static_cast<int>(values.size()));
    for (int i = 0; i < nfoc; ++i) put64(r2, e[static_cast<std::size_t>(i)]);
    put_entries(r2, rows, cols, values);
    put_record(out, r1);
    put_record(out, r2);
    write_file(shell_state_file(base, n), out, "<RAT_SHLFILES_WRITE>:: SHLFILE");
}

void RAT_SHLFILES_READ(const std::string& base, int n, int nfoc, std::vector<double>& e, SectorMatrix& z) {
    Reader r;
    r.path = shell_state_file(base, n);
    r.load();
    r.record(12, "1");
    const int n0 = r.get_int(), nfoc0 = r.get_int(), nnz = r.get_int();
    r.close_record();
    if (n0 != n) engine::TERMINATE("<RAT_SHLFILES_READ>:: NOCC0.NE.NOCC");
    if (nfoc0 != nfoc) engine::TERMINATE("<RAT_SHLFILES_READ>:: NFOC0.NE.NFOC");
    const auto size = static_cast<std::size_t>(nfoc);
    // The count is bounded before it sizes anything: a negative one would become a huge
    // std::size_t in the record length.
    if (nnz < 0 || static_cast<std::size_t>(nnz) > size * size)
        r.damaged("its entry count " + std::to_string(nnz) + " lies outside 0 .. " + std::to_string(size * size));
    const auto count = static_cast<std::size_t>(nnz);
    r.record(8 * size + 8 * count + 16 * count, "2");
    e.assign(size, 0.0);
    for (double& x : e) x = r.get_real();
    get_entries(r, count, nfoc, nfoc, z);
    r.close_record();
    if (r.pos != r.data.size()) r.damaged("data follow its second record");
}

std::string cluster_state_file(const std::string& base, int n, int j) {
    return base + "_" + std::to_string(n) + "_" + std::to_string(j);
}

// Row q of z refers to states[q], so the state list is stored with the vectors, counted from 1.
// dim is written just for the reader to compare.
void RAT_CLSFILES_WRITE(const std::string& base, int n, int j, int dim, const std::vector<int>& states,
                        const std::vector<double>& e, const SectorMatrix& z, double epszip) {
    const int nb = static_cast<int>(states.size());
    std::vector<int> rows, cols;
    std::vector<cplx> values;
    sparse_entries(z, nb, nb, epszip, rows, cols, values);
    Bytes r1, r2, out;
    for (int v : {n, j, dim, nb, static_cast<int>(values.size())}) put_int(r1, v);
    for (int i : states) put_int(r2, i + 1);
    for (int q = 0; q < nb; ++q) put64(r2, e[static_cast<std::size_t>(q)]);
    put_entries(r2, rows, cols, values);
    put_record(out, r1);
    put_record(out, r2);
    write_file(cluster_state_file(base, n, j), out, "<RAT_CLSFILES_WRITE>:: CLSFILE");
}

void RAT_CLSFILES_READ(const std::string& base, int n, int j, int dim, const std::vector<int>& states,
                       std::vector<double>& e, SectorMatrix& z) {
    Reader r;
    r.path = cluster_state_file(base, n, j);
    r.who = "<RAT_CLSFILES_READ>:: CLSFILE";
    r.load();
    r.record(20, "1");
    const int n0 = r.get_int(), j0 = r.get_int(), dim0 = r.get_int(), nb0 = r.get_int(), nnz = r.get_int();
    r.close_record();
    const int nb = static_cast<int>(states.size());
    if (n0 != n || j0 != j || dim0 != dim || nb0 != nb)
        engine::TERMINATE("<RAT_CLSFILES_READ>:: CLSFILE " + r.path + " holds filling " + std::to_string(n0) +
                          ", block " + std::to_string(j0) + " of " + std::to_string(nb0) + " states in " +
                          std::to_string(dim0) + "; this run has filling " + std::to_string(n) + ", block " +
                          std::to_string(j) + " of " + std::to_string(nb) + " states in " + std::to_string(dim));
    const auto size = static_cast<std::size_t>(nb);
    if (nnz < 0 || static_cast<std::size_t>(nnz) > size * size)
        r.damaged("its entry count " + std::to_string(nnz) + " lies outside 0 .. " + std::to_string(size * size));
    const auto count = static_cast<std::size_t>(nnz);
    r.record(4 * size + 8 * size + 8 * count + 16 * count, "2");
    // Order counts as well as membership: coefficients are matched to states by position, so the
    // same states in another order are refused.
    for (int q = 0; q < nb; ++q)
        if (r.get_int() != states[static_cast<std::size_t>(q)] + 1)
            engine::TERMINATE("<RAT_CLSFILES_READ>:: CLSFILE " + r.path + ": the states of block " + std::to_string(j) +
                              " differ from this run's (another Hamiltonian or epsmat)");
    e.assign(size, 0.0);
    for (double& x : e) x = r.get_real();
    get_entries(r, count, nb, nb, z);
    r.close_record();
    if (r.pos != r.data.size()) r.damaged("data follow its second record");
}

// Two records an operator: the element count, then the values followed by the index pairs, the
// reverse of put_entries. row and col are written as they stand, so they must already count from
// 1. The number of operators is not stored.
void RAT_SHLMOMFILE_WRITE(const std::string& base, int n, const std::vector<SparseOperator>& ops) {
    Bytes out;
    for (const SparseOperator& op : ops) {
        Bytes r1, r2;
        put_int(r1, static_cast<int>(op.value.size()));
        for (const cplx& v : op.value) {
            put64(r2, v.real());
            put64(r2, v.imag());
        }
        for (std::size_t e = 0; e < op.value.size(); ++e) {
            put_int(r2, op.row[e]);
            put_int(r2, op.col[e]);
        }
        put_record(out, r1);
        put_record(out, r2);
    }
    write_file(shell_state_file(base, n), out, "<RAT_SHLMOMFILE>:: shell moment file");
}

// nops must equal the number of operators written: if it is larger a record is missing, if smaller
// the data left over end the run. The file is meant for one reading, as it is removed at the end.
std::vector<SparseOperator> RAT_SHLMOMFILE_READ(const std::string& base, int n, int nops, int nfoc) {
    Reader r;
    r.path = shell_state_file(base, n);
    r.who = "<RAT_CLSDIAG_ORBM>:: shell moment file";
    r.load();
    std::vector<SparseOperator> ops(static_cast<std::size_t>(nops));
    const auto size = static_cast<std::size_t>(nfoc);
    for (int q = 0; q < nops; ++q) {
        const std::string first = std::to_string(2 * q + 1), second = std::to_string(2 * q + 2);
        r.record(4, first.c_str());
        const int m = r.get_int();
        r.close_record();
        if (m < 0 || static_cast<std::size_t>(m) > size * size)
            r.damaged("its element count " + std::to_string(m) + " lies outside 0 .. " + std::to_string(size * size));
        const auto count = static_cast<std::size_t>(m);
        // An operator without elements still has this record, with length 0; it opens and closes
        // like the others.
        r.record(24 * count, second.c_str());
        SparseOperator& op = ops[static_cast<std::size_t>(q)];
        for (std::size_t e = 0; e < count; ++e) {
            const double re = r.get_real(), im = r.get_real();
            op.value.emplace_back(re, im);
        }
        for (std::size_t e = 0; e < count; ++e) {
            op.row.push_back(r.get_int());
            op.col.push_back(r.get_int());
            if (op.row.back() < 1 || op.row.back() > nfoc || op.col.back() < 1 || op.col.back() > nfoc)
                r.damaged("element " + std::to_string(e + 1) + " of matrix " + std::to_string(q + 1) +
                          " lies outside the " + std::to_string(nfoc) + " levels");
        }
        r.close_record();
    }
    if (r.pos != r.data.size()) r.damaged("data follow its last record");
    std::error_code ec;
    // Removal waits until the checks have passed, so a damaged file stays on disk. The error code
    // is not looked at: a file that cannot be removed does not stop the run.
    fs::remove(r.path, ec);
    return ops;
}

}  // namespace clustersolver
