#pragma once
// Helpers the section readers and writers of the older HUBFILE share.

#include <string>
#include <string_view>
#include <vector>

#include "hubinput/older_hubfile.h"
#include "keyinput/read_char.h"
#include "keyinput/section.h"

namespace devuzu6::hub {

// "Terminated in <READHUB>:", the lines, and the orderly stop.
[[noreturn]] void readhub_stop(std::initializer_list<std::string_view> lines);

// A word item: `width` characters after "=" read into a buffer preset to
// `preset`; the result folded to lower case with every blank removed.  The
// item's record is rebuilt with the value as read and the label.
std::string read_word(zivazo::Section& s, std::string_view key, std::string_view preset, int width,
                      std::string_view label, zivazo::ItemFlags* flags = nullptr);

// The section whose header holds "<section=" + name; its header relabelled.
zivazo::Section open_labelled(std::vector<Record>& records, std::string_view name, std::string_view label);

// A shell's Wigner block (l-blocked, block l written) and spin rotation of a frame.
struct FrameMatrices {
    std::vector<cplx> wigner;
    std::array<cplx, 4> spin{};
};
FrameMatrices frame_matrices(const ShellFrame& f, int l, int n1);
// True when the frame's spin rotation mixes up and down.
bool mixes_spins(const ShellFrame& f);

// The set of (n1, 2 slots, 2 sets) work blocks and the index of (e, s, k).
inline std::size_t work_index(int n1, int e, int s, int k) {
    return static_cast<std::size_t>(e + n1 * ((s - 1) + 2 * (k - 1)));
}

// Reads the positional matrix block of shell l from the section's records
// starting at record `next` (0-based in s.sect, moved past it): for orbit
// set 1..rorbs, slot 1..rspin, part 1..format one skipped title and 2l+1
// rows; converts cubic input to spherical harmonics.  The section must hold
// every record: checked by the caller with block_records.
void read_block(const zivazo::Section& s, std::size_t& next, int l, const Representation& rep, int format,
                std::vector<cplx>& work, int n1, std::string_view section, bool state_record = true);
// The records of a shell's block: 1 state record + sets * slots * parts * (2l+2).
int block_records(int l, const Representation& rep, int format);
// Stops naming the section when it holds fewer records than its blocks need.
void require_records(const zivazo::Section& s, int need, std::string_view section);

// The lines of one shell block as the writers write it: title and rows per
// orbit set, slot and part; `work` holds the block in the output
// representation already.
void write_block(std::vector<std::string>& out, const std::vector<cplx>& work, int n1, int l, int yharm, int format,
                 int nspin, int norbs);
// The state record of a shell.
std::string state_record(const OlderHubInputs& in, const OlderHubState& st, const Shell& sh);

// Converts block l of every slot of the work set from spherical to the
// output harmonics (cubic: conj(U) B U^T).
void to_output_harmonics(std::vector<cplx>& work, int n1, int l, int yharm, int nspin, int norbs);

// The readers' rotation into the global frame (LIB_LBLKTRA) and the writers'
// rotation into the output frame (LIB_LBLKTRB) of block l of a work set.
std::vector<cplx> rotate_to_global(const std::vector<cplx>& work, int n1, int l, const ShellFrame& f, int ns, int no);
std::vector<cplx> rotate_to_output(const std::vector<cplx>& work, int n1, int l, const ShellFrame& f, int ns, int no);

// Adds a shell's rotated file block into the run's set: orbit set 2 of a
// file goes into set 1 only when norbs is 1 (refused earlier); two file
// spins for an unpolarised run are averaged (summed when `sum_spins`).
void store_block(LocalSet& target, const std::vector<cplx>& rotated, int n1, int atom, int l, const Representation& rep,
                 const OlderHubInputs& in, bool sum_spins);

// U(p, m) of the spherical-to-cubic table: the coefficient of Y(l, m) in the
// p-th cubic harmonic of l (p from 1, m = -l..l).
cplx sph2cub_coefficient(int p, int m, int l);

std::string harmonic_name(int l, int r, int yharm);  // 10 characters

// The number of an item "key = value" on one record (key matched without
// regard to case); false when the item is not there.
bool real_item(const Record& rec, std::string_view key, double& value);
bool int_item(const Record& rec, std::string_view key, int& value);

}  // namespace devuzu6::hub
