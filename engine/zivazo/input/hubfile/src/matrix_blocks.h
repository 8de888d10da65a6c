#pragma once
// The local-matrix blocks of HUBFILE: reading one block in the input
// representation and frame, turning it into the internal form, storing it
// into a module array, and the way back for the writers.

#include "hub_internal.h"

#include <array>
#include <ostream>
#include <span>
#include <vector>

namespace zivazo::hub {

// The l-blocked length of every module array: blocks 0..L.
int module_nlm(const HubRunInputs& in);

// Rotation of one shell's coordinate system.
struct ShellRotation {
    std::vector<cplx> rotl;          // l-blocked, only the shell's block set
    std::array<cplx, 4> usp{};       // 2 x 2 by columns
};
ShellRotation frame_rotation(const Frame& frame, int l, int nlm);

// A work set (nlm, spin 2, orbit 2), zero.
std::vector<cplx> work_set(int nlm);

// Reads the matrix block that starts at record `first` (0-based) of the
// section records `text` into `w`, converted into complex spherical
// harmonics.  The sub-block title lines are free text.  A block that runs
// past the section's last record stops the run naming the section; a bad
// number stops it naming the file, the section and the file line
// (`header_line` is the line of text[0], the section's header).
void read_matrix_block(std::span<const Record> text, int first, int l, const CtrlSettings& ctrl, int nlm,
                       std::vector<cplx>& w, std::string_view section, int header_line);

// Rotates the block from the shell's input frame into the global one
// (occupation type conj(R) X R^T, else R X R^+) and turns its spin axis from
// axold to axmag.
std::vector<cplx> block_to_global(const std::vector<cplx>& w, int l, const ShellRotation& rot, const Axis& axmag,
                                  const Axis& axold, const CtrlSettings& ctrl, int nlm, bool occupation);

// Stores the (spin, orbit) parts of the block into the shell's l-block of
// the target, zeroed first.  Two spins read for an unpolarised run are
// averaged (`average`) or summed; a spin-flip part read for a run without
// spin-orbit coupling has no place there and is left out.
void store_block(LocalSet& target, int atom, int l, const std::vector<cplx>& x, const CtrlSettings& ctrl,
                 const HubRunInputs& in, bool average);

// One spin read for a polarised run: spin 1's spin-diagonal block copied to spin 2.
void complete_spin(LocalSet& target, int atom, int l, const CtrlSettings& ctrl, const HubRunInputs& in);

// The shell's l-block of a module array, rotated into the shell's output
// frame (occupation type R^T X conj(R), else R^+ X R), as a work set.
std::vector<cplx> block_for_output(const LocalSet& source, int atom, int l, const ShellRotation& rot,
                                   const HubRunInputs& in, bool occupation);

// Prints a work set as HUB_WRITEREP does for the shell.
void print_block(const std::vector<cplx>& w, int l, const HubRunInputs& in, int yharm, int format, std::ostream& out);

// The spinor matrix of order 2(2l+1), spin-major and by columns, of one
// shell's l-block of a module array; without spin-orbit coupling only the
// spin-diagonal blocks are filled.
std::vector<cplx> spinor_matrix(const LocalSet& set, int atom, int l, const HubRunInputs& in);

// Adds a spinor matrix of that form into the shell's l-block, each spinor
// block times NSPIN/2.
void add_spinor(LocalSet& set, int atom, int l, const std::vector<cplx>& mat, const HubRunInputs& in);

// The element (m1, m2), m = -l..l, of the l-block in an l-blocked set.
inline std::size_t lblock_element(int l, int m1, int m2) {
    return static_cast<std::size_t>(l * (2 * l - 1) * (2 * l + 1) / 3 + (m1 + l) + (m2 + l) * (2 * l + 1));
}

}  // namespace zivazo::hub
