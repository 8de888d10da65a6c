#pragma once
// Helpers shared by the HUBFILE readers and writers: the section frame, word
// matching, the run-output notes and the stops that name section, key and
// value.

#include "hubfile/hub_state.h"
#include "keyinput/read_char.h"
#include "keyinput/section.h"

#include <string>
#include <string_view>
#include <vector>

namespace zivazo::hub {

inline constexpr ItemMode REWRITE = ItemMode::update;  // read the item and rebuild its line

// Section frame steps 1 to 3: the section whose header holds "<section=" +
// name, its header normalised with the label when present.
Section open_hub_section(std::vector<Record>& records, std::string_view name, std::string_view label);

// The folded, blank-free value of a 10-character word buffer; empty when the
// value fills all ten characters (such a value has no word).
std::string word_of(const std::string& buffer);
// The first n characters of the folded, blank-free value.
std::string prefix_of(const std::string& buffer, std::size_t n);

// Reads a word item into a 10-character buffer preset to `preset`.
ItemFlags read_word(Section& s, std::string_view key, std::string& buffer, std::string_view preset,
                    std::string_view label);

// "Message from <READHUB>::" / "Warning from <READHUB>::" and the text.
void readhub_message(std::string_view text);
void readhub_warning(std::string_view text);

// "HUBFILE <name>": the file the readers are taking, for their messages.
std::string hubfile_name();

// A value read from HUBFILE that does not fit the run: the lines name the
// file, the section, the key and the value; the run stops with `text`.
[[noreturn]] void bad_value(std::string_view section, std::string_view key, std::string_view value,
                            std::string_view why, std::string_view text);

// A positional read past the section's last record.
[[noreturn]] void section_too_short(std::string_view section, std::string_view what, int need, int have);

// The number of records of a matrix block of moment l in the reader's layout.
int matrix_block_lines(int l, const CtrlSettings& ctrl);

// The state label of a shell ("Fe@2::3d") as the writers print it.
std::string shell_label(const HubRunInputs& in, const Shell& shell, int yharm);

// A section of one record (the block lines of the positional sections).
struct OneLine {
    explicit OneLine(const Record& line);
    std::vector<Record> records;
    Section section;
};

}  // namespace zivazo::hub

namespace zivazo::hub {
// SIGMA_0 of one shell from SIGMA_W: its Hermitian part, the spin-flip block
// paired with the opposite spin.
void set_static_self_energy(HubState& st, const HubRunInputs& in, int atom, int l);
// The frequency records of the current grid made anew from the pole tables
// of every correlated shell: SIGMA_INF and DELTA_INF plus the pole sums at
// each point, SIGMA_0 at the point nearest zero.
void write_pole_records(const HubRunInputs& in, HubState& st);
// Adds the megabytes of arrays a reader allocated to the run's book.
void book_memory(const HubRunInputs& in, HubState& st, double mb, std::string_view routine);
}  // namespace zivazo::hub
