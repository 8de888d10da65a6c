#pragma once
// The configuration data of a solver run kept in the shell's impurity
// information ("imp.data"): a block of text records per run, read at the
// start of the run and, with impinf save, written after it.  Two forms
// (crystal-field, SU(N)) and four dialects: Hubbard-I; slave-boson, which
// adds the low-frequency values to the level records and holds amplitudes in
// the configuration records; the older engine's Hubbard-I records, whose
// run record carries the solver's occupation choices kOcc and kAtm after
// kFix ("iRun,kFix,kOcc,kAtm") and whose pair listing is headed " f"; and
// the older engine's rational Hubbard-I records: the older run record, the
// quasiparticle weight written after each level ("lRep,iSpin,Eloc,Zmas",
// read back as the level alone) and amplitudes in the configuration
// records.

#include "impsolvers/configuration_table.h"
#include "impsolvers/kernel_arrays.h"

#include <string>
#include <vector>

namespace impsolvers {

enum class Dialect { hubbard1, slave_boson, older_hubbard1, older_rational };

// The shell's information lines, consumed in order by the runs of one
// driver call (the count carries over from run to run).
class RecordReader {
public:
    RecordReader(const std::vector<std::string>& lines, int count) : lines_(lines), count_(count) {}
    bool empty() const { return count_ == 0; }
    // Reads `ints` integers and then `reals` reals from the front of the next
    // line; a missing line or number stops with "Error reading imp.data: Not
    // enough data.".  `optional` further integers are read when present.
    void next(std::vector<int>& ints, std::vector<double>& reals, int optional = 0);
    void skip();

private:
    const std::vector<std::string>& lines_;
    int count_ = 0;
    int read_ = 0;
};

// What a block gives the run.  The values not present keep what the caller
// set (flags and probabilities 0, Rmas 1, ...); kocc and katm are read and
// written by the older dialect only.
struct CrfBlock {
    int kfix = 0, kmode = 0, kocc = 1, katm = 0;
    RepTable<double> eloc_read, zmas, rmas, sig0;
    PairTable<int> flags;
    PairTable<double> w, psik;
};
struct SunBlock {
    int kfix = 0, kocc = 1, katm = 0;
    double eloc_read = 0.0, zmas = 0.0, rmas = 1.0, sig0 = 0.0;
    std::vector<int> flags;
    std::vector<double> w, psik;
};

// Reads the run's block into `b` (whose arrays the caller has sized and set
// to their start values).  `with_kmode` reads a third integer of the run
// record when it is there.  Every check stops the run through TERMINATE with
// "Error reading imp.data: ..." naming what failed; a level record whose spin
// lies outside the block's spins stops with "Error reading imp.data:ISPINR".
void read_crf_block(RecordReader& in, int irun, const ConfigurationTable& t, Dialect d, bool with_kmode, CrfBlock& b);
void read_sun_block(RecordReader& in, int irun, int ndeg, const std::vector<double>& binom, Dialect d, SunBlock& b);

// The records of a block.  `kmode` >= 0 writes it as the third integer of
// the run record.
std::vector<std::string> crf_block_records(int irun, const ConfigurationTable& t, Dialect d, const CrfBlock& b,
                                           const RepTable<double>& eloc, const PairTable<double>& energies,
                                           int kmode = -1);
std::vector<std::string> sun_block_records(int irun, int ndeg, const std::vector<double>& binom, Dialect d,
                                           const SunBlock& b, double eloc, const std::vector<double>& energies);

}  // namespace impsolvers
