/*
 * Compares the set-up with a stored self-consistent charge density and asks the user whether to go
 * on when they do not match. CheckScfConsistency shows the text that finding returns, which is the
 * first mismatch met. The order of the tests matters: later ones index vectors whose sizes the
 * earlier ones have checked.
 */
#include "setup/scf_check.h"

#include "setup/engine_files.h"
#include "setup/text_tools.h"

#include <algorithm>
#include <cmath>

namespace nalbora::setup {
namespace {

const std::string kNewScf = "A new self-consistency is required.";

// The first finding, or empty when the set-up matches.
std::string finding(const SetupModel& setup, const std::filesystem::path& file, const DensityReader& read) {
    if (!file_exists(file)) return "ScsFile not found!";
    const auto stored = read(file);
    if (!stored) return "Self-consistent charge density data not recognized in " + file.string() + ".";
    const int n = setup.atoms.count();
    // Must come before max_element below, which has no element to point at when there are no
    // atoms.
    if (n == 0) return "Atoms not Set!";
    if (n != stored->natom)
        return "# of atoms in current set-up mismatch with self-consistent charge density data stored.\n" + kNewScf;
    std::vector<int> sorts;
    for (int i = 0; i < n; ++i) {
        const auto v = parse_int(setup.atoms.editor(i).fields[atom_field::sort]);
        if (!v) return "Sort pointer array is not recognized.";
        sorts.push_back(*v);
    }
    // The highest sort number, not the number of different sorts: sorts 1 and 3 give S = 3, and
    // the gap at 2 is reported in the charge loop.
    const int S = std::max(0, *std::max_element(sorts.begin(), sorts.end()));
    if (S != stored->nsort)
        return "# of sorts in current set-up mismatch with self-consistent charge density data stored.\n" + kNewScf;
    // The loops below index both stored vectors up to n and S.
    if (static_cast<int>(stored->sort_of_atom.size()) != n || static_cast<int>(stored->charge.size()) != S)
        return "Self-consistent charge density data not recognized in " + file.string() + ".";
    for (int i = 0; i < n; ++i)
        if (sorts[static_cast<std::size_t>(i)] != stored->sort_of_atom[static_cast<std::size_t>(i)])
            return "Sort pointer in current set-up mismatch with self-consistent charge density data stored.\n" +
                   kNewScf;
    for (int s = 1; s <= S; ++s) {
        const auto it = std::find(sorts.begin(), sorts.end(), s);
        // A sort number that no atom carries has no charge to compare.
        if (it == sorts.end()) return "Nuclear charge is not recognized.";
        // The first atom of a sort speaks for all of them: with sorts 1, 2, 2 the charge of the
        // second atom is compared with charge[1].
        const auto z = parse_real(setup.atoms.editor(static_cast<int>(it - sorts.begin())).fields[atom_field::charge]);
        if (!z) return "Nuclear charge is not recognized.";
        // Compared exactly, with no tolerance.
        if (*z != stored->charge[static_cast<std::size_t>(s - 1)])
            return "Nuclear charges in current set-up mismatch with self-consistent charge density data stored.\n" +
                   kNewScf;
    }
    return {};
}

}  // namespace

// Returns 1 to go on and 0 to stop. A matching set-up asks nothing, and any answer but yes stops.
int CheckScfConsistency(const SetupModel& setup, const std::filesystem::path& file, const DensityReader& read,
                        platform::Prompt& prompt) {
    const std::string text = finding(setup, file, read);
    if (text.empty()) return 1;
    const auto answer = prompt.Ask(text + "\nWould you still like to continue?", platform::PromptKind::yes_no,
                                   platform::PromptSeverity::warning);
    return answer == platform::PromptAnswer::yes ? 1 : 0;
}

}  // namespace nalbora::setup
