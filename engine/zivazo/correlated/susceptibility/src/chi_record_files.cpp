/*
 * Keeps the chi0, spfl, wint and chii matrices in direct-access binary files, one fixed-length
 * record per frequency index. The record kind selects the flag, the array and the routine name for
 * messages, and ChiRecordFiles::transfer uses these to delete, create, write or read. A record
 * begins with a tag of its own number and value count, which a read checks before it fills the
 * array.
 */
#include "susceptibility/chi_record_files.h"
#include "engine/system_reason.h"

#include "engine/run_stop.h"

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <string>
#include <system_error>

namespace susceptibility {

namespace {

namespace fs = std::filesystem;

// Record numbers start at 1, so a zero record field marks a slot that was skipped over and never
// filled.
struct Tag {
    std::uint64_t record = 0;
    std::uint64_t count = 0;
};

// Elements of one record image.
std::size_t image_size(RecordKind kind, const ChiDims& d) {
    const std::size_t nn = std::size_t(d.nchi) * std::size_t(d.nchi);
    return kind == RecordKind::spfl ? nn * std::size_t(d.nlbkw() + 1) : nn;
}

}  // namespace

int record_flag(RecordKind kind, const ChiFlags& f) {
    switch (kind) {
        case RecordKind::chi0: return f.tchi0;
        case RecordKind::spfl: return f.tspfl;
        case RecordKind::wint: return f.twint;
        case RecordKind::chii: return f.tchii;
    }
    return 0;
}

// Returns a reference, so a read in transfer() fills the run's own array in place.
std::vector<cplx>& record_array(RecordKind kind, ChiArrays& a) {
    switch (kind) {
        case RecordKind::chi0: return a.chi0q;
        case RecordKind::spfl: return a.spflq;
        case RecordKind::wint: return a.wintq;
        case RecordKind::chii: return a.chiiq;
    }
    return a.chi0q;
}

std::string_view record_routine(RecordKind kind) {
    switch (kind) {
        case RecordKind::chi0: return "CHI_CHIFILES";
        case RecordKind::spfl: return "CHI_SPFFILES";
        case RecordKind::wint: return "CHI_INTFILES";
        case RecordKind::chii: return "CHI_HIIFILES";
    }
    return "CHI_CHIFILES";
}

void ChiRecordFiles::transfer(RecordKind kind, int iq, int j, char mode, ChiArrays& arrays) const {
    // A kind whose flag is 0 has no file action at all, deletion included.
    if (record_flag(kind, arrays.flags()) == 0) return;
    const std::string_view routine = record_routine(kind);
    const fs::path name = names_(kind, iq);
    std::error_code ec;
    if (mode == 'D') {
        // Removing a file that does not exist is no error for fs::remove, so deleting twice is
        // harmless.
        fs::remove(name, ec);
        if (ec) engine::stop_in(routine, {"The record file " + name.string() + " cannot be deleted: " + ec.message()});
        return;
    }
    const bool exists = fs::exists(name, ec);
    // Modes other than D, R and W only make sure the file exists; one already there keeps its
    // contents.
    if (mode != 'R' && mode != 'W') {
        if (!exists) std::ofstream(name, std::ios::binary);
        if (!fs::exists(name, ec)) engine::stop_in(routine, {"The record file " + name.string() + " cannot be created."});
        return;
    }
    if (j < 0) engine::stop_in(routine, {"Frequency index " + std::to_string(j) + " has no record in " + name.string() + "."});
    std::vector<cplx>& v = record_array(kind, arrays);
    const std::size_t n = image_size(kind, arrays.dims());
    if (v.size() != n)
        engine::stop_in(routine, {"The matrix of the record file " + name.string() + " is not allocated."});
    const std::uint64_t record = static_cast<std::uint64_t>(j) + 1;
    // All records of a file have the same length, which gives the offset directly. With nchi = 2
    // and 16-byte values a plain record takes 16 + 4 * 16 = 80 bytes, so j = 3 is record 4 at
    // offset 240.
    const std::uint64_t length = sizeof(Tag) + n * sizeof(cplx);
    const auto offset = static_cast<std::streamoff>((record - 1) * length);
    const std::string which = "Record " + std::to_string(record) + " (frequency index " + std::to_string(j) + ") of " +
                              name.string();
    if (mode == 'W') {
        // Opening with in and out keeps the other records of an existing file but fails on a
        // missing one, hence trunc to create it.
        std::fstream f(name, std::ios::binary | std::ios::in | std::ios::out | (exists ? std::ios::openmode{} : std::ios::trunc));
        const Tag tag{record, n};
        // Cleared first, so that the reason reported below does not come from an earlier call.
        errno = 0;
        f.seekp(offset);
        f.write(reinterpret_cast<const char*>(&tag), sizeof tag);
        f.write(reinterpret_cast<const char*>(v.data()), static_cast<std::streamsize>(n * sizeof(cplx)));
        f.close();
        const int code = errno;  // a full disk shows at the flush of close()
        if (!f) engine::stop_in(routine, {which + " cannot be written" + engine::system_reason(code)});
        return;
    }
    const std::uintmax_t size = exists ? fs::file_size(name, ec) : 0;
    // The file must reach the end of this record; a shorter one has not got that far yet.
    if (!exists || ec || size < (record - 1) * length + length)
        engine::stop_in(routine, {which + " was never written."});
    std::ifstream f(name, std::ios::binary);
    Tag tag;
    f.seekg(offset);
    f.read(reinterpret_cast<char*>(&tag), sizeof tag);
    if (!f) engine::stop_in(routine, {which + " cannot be read."});
    if (tag.record == 0) engine::stop_in(routine, {which + " was never written."});
    // Another channel count changes the record length too, so the offset may land inside foreign
    // data. Comparing both fields catches this before v is overwritten.
    if (tag.record != record || tag.count != n)
        engine::stop_in(routine, {which + " holds " + std::to_string(tag.count) + " values where the run has " +
                                      std::to_string(n) + ": the file was made for another channel set."});
    f.read(reinterpret_cast<char*>(v.data()), static_cast<std::streamsize>(n * sizeof(cplx)));
    if (!f) engine::stop_in(routine, {which + " cannot be read."});
}

}  // namespace susceptibility
