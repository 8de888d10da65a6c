#pragma once
// Helpers shared by the INIFILE section readers, and the readers themselves
// in the order READINI calls them.

#include "keyinput/read_char.h"
#include "keyinput/section.h"
#include "runcontrol/run_state.h"
#include "settings/ini_settings.h"

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zivazo {

inline constexpr double SMALL = 1.0e-10;

// A word item: the buffer is preset with `preset`, read as 10 characters,
// then folded to lower case with every blank removed.
std::string read_word(Section& s, std::string_view key, std::string_view preset,
                      std::string_view label, ItemFlags* flags = nullptr);

// Leading-characters match against a list; every listed word is tried in
// order and the last match wins.  `none` when nothing matches.
int match_word(std::string_view word, std::initializer_list<std::pair<std::string_view, int>> table,
               int none);

// The nearest integer, halves away from zero (the element of a nuclear
// charge, the divisions of a derived mesh).
int round_half_away(double x);

// "Terminated in <READINI>:" followed by the lines.
[[noreturn]] void readini_stop(std::initializer_list<std::string_view> lines);

// The main quantities needed to locate sort sections one after another.
struct SortBlock {
    std::span<Record> records;  // from the first sort header, block size
    int next = 0;               // 0-based position of the next sort section
};
SortBlock locate_sort_block(std::vector<Record>& image);
// The next sort section of the block (absent when the block is used up);
// advances the position by its number of records.
Section next_sort_section(SortBlock& block);

// A whole default LMTO data file (existence checked by the caller).
std::vector<Record> read_lmto_file(const std::string& path);
// The default LMTO data file of the element nearest to znuc, read whole; a
// missing file stops the run.
std::vector<Record> load_lmto_file(const EngineFileTable& files, double znuc);

// Numbers in messages.
std::string fmt_real(double v);

// The readers, in READINI's order.
void read_head(Section& s, IniSettings& ini);
void read_ctrl(Section& s, IniSettings& ini);
void read_exch(Section& s, IniSettings& ini);
void read_iter(Section& s, IniSettings& ini);
void read_main(Section& s, IniSettings& ini);
void read_sorts(std::vector<Record>& image, const RunState& run, IniSettings& ini);
void INI_READCONF(const RunState& run, IniSettings& ini);
void INI_READPANELS(std::vector<Record>& image, const RunState& run, IniSettings& ini);
void read_semicore(std::vector<Record>& image, const RunState& run, IniSettings& ini);
void read_valence(std::vector<Record>& image, const RunState& run, IniSettings& ini);
void build_panel_orbitals(IniSettings& ini);
void read_ffts(Section& s, IniSettings& ini);

}  // namespace zivazo
