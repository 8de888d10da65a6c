/*
 * Builds the set-up's tables for atoms and for the two kinds of orbital states as ItemTableView
 * widgets. A factory turns its column titles into a QStringList, binds a new view to the caller's
 * ItemTable and gives it the icons and captions for its explorer tree.
 */
#include "setup/widgets/table_views.h"

#include "setup/table_archive.h"

#include <QStringList>

namespace nalbora::setup {
namespace {

QStringList titles(const ColumnTitles& t) {
    QStringList list;
    for (const std::string& title : t) list << QString::fromStdString(title);
    return list;
}

// Used by both state tables, so a change here alters the two trees together. Icon and caption
// lists run in parallel, five entries long, and have to keep the same order.
const TreeLook kStatesLook = {
    "NLB_ICON_TBAS_TORB",
    {"NLB_ICON_TBAS_AXIS", "NLB_ICON_TBAS_ANGL", "NLB_ICON_TBAS_INVS", "NLB_ICON_TBAS_TURN", "NLB_ICON_TBAS_OPTS"},
    {"Current Axis", "Current Angle", "Current Inversion", "Rotate to new coordinates", "Additional Options"}};

}  // namespace

ItemTableView* MakeAtomsTableView(ItemTable& atoms, QWidget* parent) {
    auto* view = new ItemTableView(atoms, titles(kAtomsColumns), 1, "&Add Atom", parent);
    view->setTreeLook({"NLB_ICON_ATOM",
                       {"NLB_ICON_ATOM_ZNUC", "NLB_ICON_ATOM_RTAU", "NLB_ICON_ATOM_SORT", "NLB_ICON_ATOM_SMTS",
                        "NLB_ICON_ATOM_OPTS"},
                       {"Nuclear Charge", "Basis position", "Sort Pointer", "MT sphere", "Options"}});
    return view;
}

ItemTableView* MakeCStatesTableView(ItemTable& states, QWidget* parent) {
    auto* view = new ItemTableView(states, titles(kCStatesColumns), 1, "&Add Orbital", parent);
    view->setTreeLook(kStatesLook);
    return view;
}

ItemTableView* MakeHStatesTableView(ItemTable& states, QWidget* parent) {
    auto* view = new ItemTableView(states, titles(kHStatesColumns), 1, "&Add Orbital", parent);
    view->setTreeLook(kStatesLook);
    return view;
}

}  // namespace nalbora::setup
