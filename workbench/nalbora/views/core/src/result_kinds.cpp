/*
 * Turns a result kind number into the fixed texts a view needs, such as image key, page name,
 * first graphs and properties to choose from, and sorts kinds into projection and transition
 * groups by plain comparison.
 */
#include "views/result_kinds.h"

namespace nalbora::views {

// A kind that matches no case comes back with kind filled in and the other fields as KindTexts
// initialises them, so a caller gets no error for it.
KindTexts kind_texts(int kind, int spin_count, int spin_coupling) {
    KindTexts t;
    t.kind = kind;
    const auto set = [&](const char* image, const char* data, const char* page, std::vector<std::string> graphs,
                         std::vector<std::string> properties) {
        t.image = image;
        t.data_prefix = data;
        t.page_name = page;
        t.first_graphs = std::move(graphs);
        t.properties = std::move(properties);
    };
    switch (kind) {
        case kFatBands: set("FAT", "E(k) Data of ", "E(k) Page", {"E(k)"}, {"E(k)"}); break;
        case kDensityOfStates: set("DOS", "DOS Data of ", "DOS Page", {"DOS"}, {"DOS"}); break;
        case kOptics:
            set("OPT", "Optics Data of ", "Optics Page", {"Im[eps(w)]", "Re[eps(w)]", "L(w)"},
                {"Im[eps(w)]", "Re[eps(w)]", "Sigma(w)", "R(w)", "L(w)"});
            break;
        case kSusceptibility: set("CHI", "Chi(qw) Data of ", "Chi(qw) Page", {}, {"Chi(qw)"}); break;
        case kChargeDensity:
        case kFullPotential: {
            const bool density = kind == kChargeDensity;
            std::vector<std::string> properties{density ? "Rho(r)" : "Pot(r)"};
            // Coupling counts only inside the two-spin case. For a density, spin_count 2 with
            // spin_coupling 2 gives Rho(r), M_z(r), M_x(r), M_y(r), |M|(r), while spin_count 1
            // gives Rho(r) alone whatever the coupling.
            if (spin_count == 2) {
                properties.push_back(density ? "M_z(r)" : "B_z(r)");
                if (spin_coupling == 2)
                    for (const char* p : density ? std::vector<const char*>{"M_x(r)", "M_y(r)", "|M|(r)"}
                                                 : std::vector<const char*>{"B_x(r)", "B_y(r)", "|B|(r)"})
                        properties.push_back(p);
            }
            if (density) set("SCF", "Density Data of ", "Density Page", {"Rho(r)"}, properties);
            else set("POT", "Potential Data of ", "Potential Page", {"Pot(r)"}, properties);
            break;
        }
        case kFermiSurface: set("FRS", "Sfermi Data of ", "Sfermi Page", {"Sfermi"}, {"Sfermi"}); break;
        case kGreenFunction: set("GRF", "G(w) Data of ", "G(w) Page", {"G(w)"}, {"G(w)"}); break;
        case kHybridization: set("HYB", "Delta(w) Data of ", "Delta(w) Page", {"Delta(w)"}, {"Delta(w)"}); break;
        case kAtoms: set("ATM", "Atoms Data of ", "Atoms Page", {"Atoms"}, {"Atoms"}); break;
        default: break;
    }
    return t;
}

bool is_projection_kind(int kind) {
    return kind == kFatBands || kind == kDensityOfStates || kind == kGreenFunction || kind == kHybridization ||
           kind == kAtoms;
}

// This is a range test, so it depends on the numeric order of the kind constants: a new constant
// placed between kOptics and kFermiSurface would count as a transition kind too.
bool is_transition_kind(int kind) { return kind >= kOptics && kind <= kFermiSurface; }

}  // namespace nalbora::views
