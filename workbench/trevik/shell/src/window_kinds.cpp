/*
 * Keeps one creator per window kind in a table indexed by the enum value; registering a kind again
 * replaces its creator, and finding an unregistered one, data_table included, returns an empty
 * function.
 */
#include "window_kinds.h"

#include <array>

namespace trevik {

namespace {

std::array<WindowKindCreator, kWindowKindCount>& creators() {
    // Made on first call, so registrations during static initialisation find it built.
    static std::array<WindowKindCreator, kWindowKindCount> table;
    return table;
}

}  // namespace

void RegisterWindowKind(WindowKind kind, WindowKindCreator creator) {
    if (kind == WindowKind::data_table) return;
    creators()[static_cast<std::size_t>(kind)] = std::move(creator);
}

WindowKindCreator FindWindowKind(WindowKind kind) { return creators()[static_cast<std::size_t>(kind)]; }

std::string KindNotAvailable(WindowKind kind) {
    switch (kind) {
        case WindowKind::data_table: return {};
        case WindowKind::scene: return "internal error: FindWindowKind: no creator of scenes is registered.";
        case WindowKind::plot_page: return "internal error: FindWindowKind: no creator of plot pages is registered.";
        case WindowKind::form: return "internal error: FindWindowKind: no creator of form windows is registered.";
        case WindowKind::fits: return "internal error: FindWindowKind: no creator of fits windows is registered.";
    }
    // Reached by a value no case names.
    return {};
}

}  // namespace trevik
