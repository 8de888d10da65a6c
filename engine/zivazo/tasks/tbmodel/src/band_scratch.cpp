/*
 * Stores eigenvectors in files with one record per k-point and sets up the files a band run needs.
 * Beside each file stands a tag per record naming the mesh that last wrote it, and a read for
 * another mesh stops the run instead of returning the wrong vectors. FTB_BNDPAR must run before
 * the k-point loops, since these write only to the files it has made.
 */
#include "tbmodel/band_scratch.h"

#include "bands/band_characters.h"
#include "engine/run_stop.h"
#include "potpar/record_file.h"

namespace tbmodel {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

constexpr std::int64_t kComplexBytes = 16;

}  // namespace

// The parameter path has been moved from by the time the file is opened, so the member path_ is
// used, which needs path_ to be declared before file_. A tag of -1 means that the record holds
// nothing readable.
EigenvectorRecords::EigenvectorRecords(std::string path, int values, int records)
    : path_(std::move(path)),
      values_(values),
      file_(std::make_unique<potpar::RecordFile>(path_, kComplexBytes * std::max(values, 1), records)),
      written_by_(at(std::max(records, 0)), -1) {}

// Defaulted here, where RecordFile is a complete type, as the deletion through unique_ptr
// requires.
EigenvectorRecords::~EigenvectorRecords() = default;

void EigenvectorRecords::write(int p, int list, std::span<const cplx> record) {
    if (p < 1 || p > static_cast<int>(written_by_.size()))
        engine::stop_in("FTB_FTBBND", {"Record " + std::to_string(p) + " lies outside the file " + path_ + "."});
    file_->write(p, record);
    // The tag is set after the write, so a write that throws leaves the old tag in place.
    written_by_[at(p - 1)] = list;
}

void EigenvectorRecords::read(int p, int list, std::span<cplx> record) const {
    if (p < 1 || p > static_cast<int>(written_by_.size()) || written_by_[at(p - 1)] != list)
        engine::stop_in("EIGENVECTOR_RECORDS",
                        {"Record " + std::to_string(p) + " of " + path_,
                         std::string("holds no eigenvectors of the ") + (list == LIST_BAND ? "band mesh." : "weight mesh.")});
    file_->read(p, record);
}

void EigenvectorRecords::save_as(const std::string& target) const { file_->save_as(target); }

// Records of other meshes become unreadable, though their bytes stay in the file; tags of the
// given mesh are kept.
void EigenvectorRecords::begin_list(int list) {
    for (int& w : written_by_)
        if (w != list) w = -1;
}

void FTB_BNDPAR(FtbRun& run, const std::string& fat_path) {
    run.window_vectors.reset();
    run.dmft_vectors.reset();
    run.fat.reset();
    // Both meshes number their points from 1 and share the records, so the file is sized for the
    // longer mesh.
    const int nk = std::max(run.nk(LIST_BAND), run.nk(LIST_WEIGHT));
    if (run.s.window_first >= 1 && run.s.window_last >= run.s.window_first) {
        const int bands = run.s.window_last - run.s.window_first + 1;
        // A window from band 3 to band 6 holds 4 bands. The length must match what FTB_FTBBND
        // packs: ntbs values per state without spin-orbit coupling, twice that when norbs is 2.
        run.window_vectors = std::make_unique<EigenvectorRecords>(run.s.window_file,
                                                                  bands * run.basis.ntbs * run.s.nspin * run.s.norbs, nk);
    }
    if (run.s.hub_scheme > 2) {
        const int n = run.nroot();
        run.dmft_vectors = std::make_unique<EigenvectorRecords>(run.s.dmft_file, n * n, nk);
        if (run.s.ncorr == 0) engine::TERMINATE("<BND_BNDPAR> :: Correlated subset not defined");
    }
    if (run.s.characters && run.s.fatdata != 0)
        run.fat = std::make_unique<bands::FatRecordFile>(fat_path, run.nfat, run.s.norbs, run.nbnd(), run.s.nspin,
                                                         run.s.natom, run.nk(LIST_BAND));
}

}  // namespace tbmodel
