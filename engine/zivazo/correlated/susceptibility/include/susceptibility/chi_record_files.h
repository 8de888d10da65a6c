#pragma once
// The direct-access record files of the chi step: per q index one file for
// each of chi0 (CHIFILE), the spin-fluctuation pairing matrices (SPFFILE),
// the interaction (INTFILE) and the interacting susceptibility (HIIFILE),
// one record per frequency j of the chi mesh (record j + 1, no header).
// A record is one image of its matrix set, complex doubles first index
// fastest, behind a 16-byte tag of our own: the record number and the
// element count.  A record that was never written (a hole before the last
// record written, or past the file's end) or that holds another count (a
// file from another channel set) therefore stops the run naming the file
// and the record instead of being taken as zeros or garbage.
//
// These are scratch files of one run, written in place record by record;
// the files the user keeps are the text files made from them.

#include "susceptibility/chi_arrays.h"

#include <filesystem>
#include <functional>
#include <string_view>

namespace susceptibility {

enum class RecordKind { chi0, spfl, wint, chii };

// The routine that moves records of a kind ("CHI_CHIFILES", ...).
std::string_view record_routine(RecordKind kind);
// The flag that asks for a kind of record, and the matrix its images hold.
int record_flag(RecordKind kind, const ChiFlags& f);
std::vector<cplx>& record_array(RecordKind kind, ChiArrays& a);

class ChiRecordFiles {
public:
    // The file of a kind and q index (the set-up's name table).
    using NameTable = std::function<std::filesystem::path(RecordKind, int)>;
    explicit ChiRecordFiles(NameTable names) : names_(std::move(names)) {}

    // Mode 'D' deletes the file, 'R' reads record j + 1 into the array of
    // the kind, 'W' writes the array as record j + 1, any other letter only
    // makes sure the file exists.  With the kind's task flag at 0 nothing is
    // touched.
    void transfer(RecordKind kind, int iq, int j, char mode, ChiArrays& arrays) const;
    void CHI_CHIFILES(int iq, int j, char mode, ChiArrays& a) const { transfer(RecordKind::chi0, iq, j, mode, a); }
    void CHI_SPFFILES(int iq, int j, char mode, ChiArrays& a) const { transfer(RecordKind::spfl, iq, j, mode, a); }
    void CHI_INTFILES(int iq, int j, char mode, ChiArrays& a) const { transfer(RecordKind::wint, iq, j, mode, a); }
    void CHI_HIIFILES(int iq, int j, char mode, ChiArrays& a) const { transfer(RecordKind::chii, iq, j, mode, a); }

    std::filesystem::path path(RecordKind kind, int iq) const { return names_(kind, iq); }

private:
    NameTable names_;
};

}  // namespace susceptibility
