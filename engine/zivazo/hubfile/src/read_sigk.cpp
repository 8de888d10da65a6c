// The sigk section: the settings of a k-dependent self-energy read from
// self-energy files.  The interpolation over the self-energy k-mesh belongs
// to the DMFT subsystems, which this build does not have yet.

#include "hub_internal.h"
#include "hubfile/read_hub.h"

#include "engine/run_stop.h"
#include "numtext/numtext.h"

#include <filesystem>

namespace zivazo::hub {

void HUB_READHUB_SIGK(std::vector<Record>& records, const HubRunInputs& in, HubState& st) {
    if (in.run_mode == 8) return;  // the flex mode writes these files itself
    Section s = open_hub_section(records, "sigk", "! SELF-ENERGY FILES");
    std::string w;
    read_word(s, "sigmak", w, "auto", "! Sigma(k,w) scheme");
    const std::string word = word_of(w);
    const std::string sigmak_text = trimmed(w);
    st.sigmak = word == "none" || word == "auto" ? 0 : word == "read" ? 1 : -1;
    if (st.sigmak == 0) return;

    read_word(s, "k-grid", w, "auto", "! Gbas/Klst grid of k-points");
    const std::string grid = prefix_of(w, 4);
    int kgrid = grid == "gbas" || grid == "auto" ? 0 : grid == "cube" ? 1 : grid == "dirs" ? 2 : grid == "klst" ? 3 : -1;
    if (kgrid < 0) engine::TERMINATE("Keyword KGRID is not recognized in <HUBFILE>");
    if (kgrid == 1 || kgrid == 2) engine::TERMINATE("KGRID=CUBE/DIRS is not available");
    std::array<int, 3> ndiv{0, 0, 0};
    READ_CHAR(s, "ndivsig(:)", std::span<int>(ndiv), label40("! divisions for self-energy grid"), REWRITE);
    if (kgrid == 0 && ndiv[0] + ndiv[1] + ndiv[2] == 0) engine::TERMINATE("NDIVSIG must be specified in <HUBFILE>");
    int npnt = 0;
    READ_CHAR(s, "npntsig", npnt, label40("! # of self-energy k-points"), REWRITE);
    if (kgrid == 3 && npnt == 0) engine::TERMINATE("NPNTSIG must be specified in <HUBFILE>");
    engine::stop_in("HUB_READHUB_SIGK", {"HUBFILE, <SECTION=SIGK>: sigmak = " + sigmak_text + " asks for a",
                                         "k-dependent self-energy read from SIGFILE."},
                    "The k-dependent self-energy (sigmak=read) is not available in this build.");
}

}  // namespace zivazo::hub
