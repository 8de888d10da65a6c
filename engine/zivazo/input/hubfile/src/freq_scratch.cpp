/*
 * Keeps the sigma_w, delta_w and third_w blocks of the correlated atoms in a direct-access file,
 * one fixed-size record per pair of frequency k and correlated atom j. create fixes the atom list,
 * the spin and orbit counts and the record size; write and read both compute byte positions from
 * these, so create has to run first. A stream failure or a record out of range stops the run
 * through scratch_failure. close_and_delete closes the file and removes it from disk.
 */
#include "hubfile/hub_state.h"

#include "engine/run_stop.h"
#include "engine/system_reason.h"
#include "harmonics/lblock.h"

#include <cerrno>
#include <filesystem>

namespace zivazo::hub {

namespace {

[[noreturn]] void scratch_failure(const std::string& path, std::string_view what) {
    engine::stop_in("HUB_SCRATCH", {"The frequency scratch file " + path, std::string(what)},
                    "Frequency scratch file cannot be used");
}

}  // namespace

// j counts correlated atoms from 1. The length follows that atom's own lmaxb, so it can be shorter
// than the room a record provides.
std::size_t FrequencyScratch::elements(int j) const {
    return static_cast<std::size_t>(harmonics::lblock_length(lmaxb_[static_cast<std::size_t>(j - 1)]));
}

void FrequencyScratch::create(const HubRunInputs& in, const CorrTables& corr) {
    // Has to come while path_ still names the old file, as the removal uses it.
    close_and_delete();
    path_ = in.scratch_file;
    atoms_ = correlated_atoms(in, corr);
    lmaxb_.clear();
    std::size_t largest = 0;
    for (int a : atoms_) {
        lmaxb_.push_back(in.lmaxb_of_atom(a));
        largest = std::max(largest, static_cast<std::size_t>(harmonics::lblock_length(lmaxb_.back())));
    }
    nspin_ = in.nspin;
    norbs_ = in.norbs;
    // Three sets of 16-byte complex numbers, sized for the largest atom so that every record has
    // one length. With lmaxb 1 (blocks of 1 and 9, largest = 10), two spins and one orbit part,
    // this is 3 * 16 * 10 * 2 = 960 bytes.
    record_bytes_ = 3 * 16 * largest * static_cast<std::size_t>(nspin_ * norbs_);
    records_ = 0;
    // A file left behind by a run that did not end in order is replaced.
    std::error_code ec;
    std::filesystem::remove(path_, ec);
    // Cleared so that the reason printed below cannot come from an earlier call.
    errno = 0;
    auto file = std::make_shared<std::fstream>(path_, std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
    if (!*file) scratch_failure(path_, "cannot be created" + engine::system_reason(errno));
    file_ = file;
    if (in.scratch_names) in.scratch_names->add(1, path_);
}

void FrequencyScratch::write(int k, int j, const HubMatrices& m) {
    if (!file_) scratch_failure(path_, "is written before it was created.");
    if (j < 1 || j > atoms()) scratch_failure(path_, "has no correlated atom " + std::to_string(j) + ".");
    const int atom = atoms_[static_cast<std::size_t>(j - 1)];
    const std::size_t n = elements(j);
    std::vector<cplx> buffer;
    buffer.reserve(record_bytes_ / 16);
    for (const LocalSet* set : {&m.sigma_w, &m.delta_w, &m.third_w})
        for (int c = 1; c <= norbs_; ++c)
            for (int s = 1; s <= nspin_; ++s)
                for (std::size_t e = 0; e < n; ++e) buffer.push_back((*set)(static_cast<int>(e), atom, s, c));
    // Pads a smaller atom's data with zeros, since the write takes record_bytes_ bytes from the
    // buffer whatever the atom.
    buffer.resize(record_bytes_ / 16);
    // Frequencies count from 0 and the atom runs fastest: with 3 correlated atoms, k = 2 and j = 1
    // give record 7, which starts at byte 6 * record_bytes_.
    const int record = k * atoms() + j;
    errno = 0;
    file_->seekp(static_cast<std::streamoff>(record - 1) * static_cast<std::streamoff>(record_bytes_));
    file_->write(reinterpret_cast<const char*>(buffer.data()), static_cast<std::streamsize>(record_bytes_));
    if (!*file_) scratch_failure(path_, "cannot be written" + engine::system_reason(errno));
    // Highest record number written so far, the bound that read checks against; rewriting an
    // earlier record leaves it unchanged.
    records_ = std::max(records_, record);
}

void FrequencyScratch::read(int k, int j, HubMatrices& m) {
    if (!file_) scratch_failure(path_, "is read before it was created.");
    const int record = k * atoms() + j;
    if (j < 1 || j > atoms() || k < 0 || record > records_)
        scratch_failure(path_, "has no record " + std::to_string(record) + " (frequency " + std::to_string(k) +
                                   ", correlated atom " + std::to_string(j) + ").");
    std::vector<cplx> buffer(record_bytes_ / 16);
    errno = 0;
    file_->seekg(static_cast<std::streamoff>(record - 1) * static_cast<std::streamoff>(record_bytes_));
    file_->read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(record_bytes_));
    if (!*file_) scratch_failure(path_, "cannot be read" + engine::system_reason(errno));
    const int atom = atoms_[static_cast<std::size_t>(j - 1)];
    const std::size_t n = elements(j);
    // Walks the sets in the order write filled them; the zero padding at the end is ignored.
    std::size_t i = 0;
    for (LocalSet* set : {&m.sigma_w, &m.delta_w, &m.third_w})
        for (int c = 1; c <= norbs_; ++c)
            for (int s = 1; s <= nspin_; ++s)
                for (std::size_t e = 0; e < n; ++e) (*set)(static_cast<int>(e), atom, s, c) = buffer[i++];
}

void FrequencyScratch::close_and_delete() {
    if (file_) {
        file_->close();
        file_.reset();
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }
    records_ = 0;
}

}  // namespace zivazo::hub
