#include "window_kinds.h"

#include <array>

namespace trevik {

namespace {

std::array<WindowKindCreator, kWindowKindCount>& creators() {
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
        case WindowKind::scene: return "Scenes are not available in this build.";
        case WindowKind::plot_page: return "Plot pages are not available in this build.";
        case WindowKind::form: return "Form windows are not available in this build.";
        case WindowKind::fits: return "Fits windows are not available in this build.";
    }
    return {};
}

}  // namespace trevik
