#pragma once
// Local matrices as text blocks of the engine's files (HUBFILE sections, the
// self-energy file, frequency-grid outputs), in the harmonics representation
// the user chose: 1 "cubic", 2 "spherical", 3 "spinor", 4 "relcub".
//
// A block is a sequence of groups, one per (kind t, spin or half s, part p)
// with t outermost and p innermost; each group is a header record and one
// record per row:
//   "!" + per column: 10-character label + 2 blanks, then 2 blanks, "REAL" or
//   "IMAG" and, for codes 1 and 2, "," and the spin pair "Up-Up", "Dn-Dn",
//   "Up-Dn" or "Dn-Up";
//   " " + per column: the 10-character value + 2 blanks, then "! " and the
//   row label.
// Codes 3 and 4 mix the spins: the spin-doubled matrix is cut into two halves
// of 2l+1 relativistic functions, whose four quarters take the places of the
// four spin blocks.  Such a block always has both halves, also for a
// single-spin matrix (whose spin-diagonal blocks are then equal), so each
// quarter is written and read under its own labels.

#include "harmonics/lblock.h"

#include <ostream>
#include <span>
#include <string>

namespace harmonics {

// Where the records of a reader come from, for its messages.
struct TextSource {
    std::string file;
    int first_line = 1;  // line of the first record passed
};

// The largest magnitude a stored local matrix element may have (Ry, or a
// plain number for occupations): far beyond any physical self-energy,
// hybridisation or occupation, and far below where a product overflows.
inline constexpr double MAX_STORED_VALUE = 1e10;

// The number of records of one block: nsc x (spin groups) x npart x
// (rows + 1), with two spin groups for codes 3 and 4 whatever nsp is.
int text_block_records(int nsp, int nsc, int lrows, int irep, int npart);

// Writes block l (0..3) of the spin-resolved set a(nlm, 2, nscc): spins
// <= nspc and kinds <= nscc are converted, spins <= nsp and kinds <= nsc are
// written.  l > 3 stops with "<HUB_WRITEREP>: L > 3 not allowed!"; a code
// outside 1..4 writes nothing.
void HUB_WRITEREP(std::span<const cplx> a, int nlm, int nspc, int nscc, int nsp, int nsc, int l, int irep, int npart,
                  std::ostream& out);

// The rectangular block a(-la:la, -lb:lb, 2, nscc) between row moment la and
// column moment lb (both 0..3; "<HUB_WRITEMAT>: L > 3 not ready!").
void HUB_WRITEMAT(std::span<const cplx> a, int nspc, int nscc, int nsp, int nsc, int la, int lb, int irep, int npart,
                  std::ostream& out);

// Read a block back from records starting at text[0], replacing block l of
// spins <= nsp and kinds <= nsc (everything else untouched); they consume
// text_block_records(...) records.  Each header must be the one the writer
// writes for that group (or blank, when the caller has cut the comments), and
// each row must start with one number per column, each finite and within
// MAX_STORED_VALUE; otherwise the run stops with lines naming the file and line.  A column
// moment above 3 stops with "<HUB_WRITEREP>: L > 3 not allowed!".
void HUB_READREP(std::span<cplx> a, int nlm, int nsp, int nsc, int l, int irep, int npart,
                 std::span<const std::string> text, const TextSource& source = {});
void HUB_READMAT(std::span<cplx> a, int nsp, int nsc, int la, int lb, int irep, int npart,
                 std::span<const std::string> text, const TextSource& source = {});

}  // namespace harmonics
