/*
 * Reads the floquet drive from the ctrl section of "<project>.<code>" into FloquetSettings,
 * starting from the defaults. Words, phases and vectors are fetched as text by the helpers, and
 * the last two go through CALC, so they may be written as expressions. Bad input ends the run on
 * the way, and the file is rewritten only after the whole section has been read.
 */
#include "structure/floquet_settings.h"

#include "calc/engine_calc.h"
#include "engine/run_stop.h"
#include "engine/size_check.h"
#include "kernels/charconv.h"
#include "keyinput/read_char.h"
#include "structure_text.h"
#include "keyinput/input_file.h"
#include "keyinput/settings_rewrites.h"

#include <cmath>
#include <filesystem>
#include <system_error>

namespace zivazo {

namespace {

using namespace structure_text;

constexpr ItemMode REWRITE = ItemMode::update;

// A word item: the 10-character buffer preset with the default.
std::string read_word(Section& s, std::string_view key, std::string_view preset, std::string_view label) {
    // The result is padded to 10 characters before folding, since the caller's test for "true "
    // relies on a blank after the word.
    std::string word = padded(preset, 10);
    READ_CHAR(s, key, word, 10, label40(label), REWRITE);
    return folded_squeezed(padded(word, 10));
}

double read_phase(Section& s, std::string_view key, std::string_view label) {
    // The expression has to fit the 10-character word buffer, as "pi*0.3333" does; the preset
    // "pi*0" gives phase 0.
    const std::string word = read_word(s, key, "pi*0", label);
    double value = 0.0;
    CALC(padded(word, 80), std::span<double>(&value, 1));
    return value;
}

Vec3 read_vector(Section& s, std::string_view key, std::string_view preset, std::string_view label) {
    // All three components share one 80-character text, separated by commas as in the presets.
    std::string text = padded(preset, 80);
    READ_CHAR(s, key, text, 80, label40(label), REWRITE);
    text = folded_squeezed(padded(text, 80));
    Vec3 v{};
    CALC(text, v);
    return v;
}

}  // namespace

void FLO_READFLO(const FloquetFiles& files, FloquetSettings& flo) {
    // The reset drops values of an earlier read, so the numeric items below start from their
    // defaults.
    flo = FloquetSettings{};
    // CUT_CHAR removes the code from the text it searches, so it works on a copy and leaves
    // INPINFO whole.
    std::string copy = files.INPINFO;
    const std::string code = trimmed(files.flo_code);
    int found = 0;
    kernels::CUT_CHAR(found, copy, static_cast<int>(copy.size()), code, static_cast<int>(code.size()));
    if (found == 0 || code.empty()) engine::TERMINATE("<FLOFILE> identifier not found!");

    const std::string name = trimmed(files.project) + "." + code;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(name, ec)) engine::TERMINATE("<FLOFILE> not found!");
    const InputFileScope scope(name);
    std::vector<Record> records = read_records(name);
    // The test for an empty file must come first, because records[0] does not exist then.
    if (records.empty() || !header_flag(records[0], "input=modern", true))
        engine::TERMINATE("<FLOFILE> format not recognized!");
    const bool write_back = !header_flag(records[0], "overwrite=false", true);

    Section s = open_section(records, "ctrl");
    put_header_label(s, "! CONTROL PARAMETERS:");
    READ_CHAR(s, "nfzone", flo.nfzone, label40("! # of Floquet Zones to Diagonalize"), REWRITE);
    // The run couples the zones -nfzone..nfzone: the Floquet matrix of one
    // k-point has (2 nfzone + 1)^2 complex blocks of at least one band each.
    if (flo.nfzone < 0)
        engine::stop_in("FLO_READFLO", {"nfzone = " + std::to_string(flo.nfzone) + " in FLOFILE " + name +
                                            " cannot be negative:",
                                        "the run couples the Floquet zones -nfzone to nfzone."});
    {
        // Computed in double because 2 nfzone + 1 and its square can exceed the range of int. At
        // 16 bytes per complex number, nfzone = 10000 gives 20001 zones and about 6.4e9 bytes, a
        // lower bound since each block is counted with a single band.
        const double zones = 2.0 * flo.nfzone + 1.0;
        engine::require_memory("FLO_READFLO", "FLOFILE " + name, "nfzone", std::to_string(flo.nfzone),
                               16.0 * zones * zones);
    }
    READ_CHAR(s, "omgflo", flo.omgflo, label40("! Frequency of External Field (Ry)"), REWRITE);

    const std::string rfa = read_word(s, "rfakey", "none", "! Rotating Field Approximation");
    // -1 marks a word not recognised so far. Four characters decide for "none", but "true" must be
    // followed by a blank, so "truely" ends the run.
    flo.rfa = rfa.compare(0, 4, "none") == 0 ? 0 : -1;
    if (rfa.compare(0, 5, "true ") == 0) flo.rfa = 1;
    if (flo.rfa == -1) engine::TERMINATE("<FLO_READFLO> :: RFA KEYWORD NOT RECOGNIZED");

    flo.phivec = read_phase(s, "phivec", "! Polarization of Vector Potential");
    flo.phimag = read_phase(s, "phimag", "! Polarization of Magnetic Field");
    flo.vp1 = read_vector(s, "vp1(:)", "1.0,0.0,0.0", "! Vector Potential 1 * sin(wt)");
    flo.vp2 = read_vector(s, "vp2(:)", "0.0,1.0,0.0", "! Vector Potential 2 * sin(wt+phi)");
    flo.mf1 = read_vector(s, "mf1(:)", "1.0,0.0,0.0", "! Magnetic Field   1 * sin(wt)");
    flo.mf2 = read_vector(s, "mf2(:)", "0.0,1.0,0.0", "! Magnetic Field   2 * sin(wt+phi)");
    READ_CHAR(s, "bndlow", flo.bndlow, label40("! Lower threshold for bands"), REWRITE);
    // The sign in the file does not matter: 2.0 and -2.0 both give -2.0. With bndtop made
    // non-negative below, the window always encloses zero.
    flo.bndlow = -std::abs(flo.bndlow);
    READ_CHAR(s, "bndtop", flo.bndtop, label40("! Upper threshold for bands"), REWRITE);
    flo.bndtop = std::abs(flo.bndtop);
    READ_CHAR(s, "numlow", flo.numlow, label40("! Lower band number"), REWRITE);
    READ_CHAR(s, "numtop", flo.numtop, label40("! Upper band number"), REWRITE);
    READ_ERRR(s, "CTRL");

    // Stays behind the last check, so that a run stopped by a bad item leaves FLOFILE as it was.
    if (write_back) REWRITE_SETTINGS(name, records);
}

}  // namespace zivazo
