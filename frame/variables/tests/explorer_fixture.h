#pragma once
// An explorer tree offscreen, with the frame's "Variables" and "Functions"
// root nodes, for the tables to mirror their entries in.
#include "glemmar/explorer_frame.h"
#include "glemmar/explorer_tree.h"

#include <QString>

#include <string>
#include <vector>

struct ExplorerFixture {
    glemmar::CExplorerFrame frame;
    glemmar::CExplorerTree tree{&frame};
    glemmar::HTREEITEM variables = tree.InsertItem("Variables", -1, -1);
    glemmar::HTREEITEM functions = tree.InsertItem("Functions", -1, -1);

    std::vector<std::string> child_labels(glemmar::HTREEITEM item) const {
        std::vector<std::string> labels;
        for (auto child = tree.GetChildItem(item); child; child = tree.GetNextSiblingItem(child))
            labels.push_back(tree.GetItemText(child).toStdString());
        return labels;
    }
    glemmar::HTREEITEM child_named(glemmar::HTREEITEM item, const std::string& label) const {
        for (auto child = tree.GetChildItem(item); child; child = tree.GetNextSiblingItem(child))
            if (tree.GetItemText(child).toStdString() == label) return child;
        return nullptr;
    }
};
