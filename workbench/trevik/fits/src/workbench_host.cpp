/*
 * Connects the engine to the workbench: tables, progress rows and expression translation are
 * passed through, and a changed column is carried on to the curves and surfaces bound to it. The
 * translator keeps state between two calls: PrepareFunctions fills the lists of functions for an
 * expression and TranslateFunctions reads them, so the first must run before the second. A refresh
 * reads the data into the connections first and repaints the windows last.
 */
#include "workbench_host.h"

#include <QMdiArea>
#include <QMdiSubWindow>

#include <algorithm>

#include "data_view.h"
#include "trevik/data_table.h"
#include "trevik_frame.h"

namespace trevik {

namespace {

// Plot pages and scenes draw their curves and surfaces from the arrays
// just read.
void RepaintWindows(CTrevikFrame& workbench) {
    QMdiArea* area = workbench.GetMdiArea();
    if (area == nullptr) return;
    for (QMdiSubWindow* window : area->subWindowList()) {
        window->update();
        for (QWidget* child : window->findChildren<QWidget*>()) child->update();
    }
}

}  // namespace

WorkbenchTranslator::WorkbenchTranslator(CTrevikFrame& workbench)
    : translate_(workbench.GetVarContainer(), workbench.GetFunContainer()) {}

bool WorkbenchTranslator::TranslateVariables(std::string& expression, std::string& message) {
    return translate_.TranslateVariables(expression, message) != 0;
}

bool WorkbenchTranslator::PrepareFunctions(const std::string& expression, const std::vector<std::string>& reserved,
                                           std::string& message) {
    int total = 0;
    if (glemmar::CFunContainer* functions = translate_.GetFunContainer()) functions->GetZorbelsInfo(&total);
    // One element more than there are functions, so the lists are not empty even with none: one
    // function gives size 2, a count of zero or below gives 1.
    const auto size = static_cast<std::size_t>(std::max(total, 0)) + 1;
    titles_.assign(size, {});
    indices_.assign(size, 0);
    argument_counts_.assign(size, 0);
    count_ = static_cast<int>(size);
    const int ok = translate_.TranslateZorbels(expression, reserved.data(), static_cast<int>(reserved.size()),
                                               titles_.data(), indices_.data(), argument_counts_.data(), count_, message);
    if (ok == 0) count_ = 0;
    return ok != 0;
}

bool WorkbenchTranslator::TranslateFunctions(std::string& expression, std::string& message) {
    // Nothing prepared, or a failed PrepareFunctions, leaves the expression as it is and counts as
    // success.
    if (count_ == 0) return true;
    return translate_.TranslateZorbels(expression, titles_.data(), indices_.data(), argument_counts_.data(), count_,
                                       message) != 0;
}

WorkbenchTransformHost::WorkbenchTransformHost(CTrevikFrame& workbench) : workbench_(workbench), translator_(workbench) {}

const TableDirectory& WorkbenchTransformHost::Tables() const { return workbench_; }

int WorkbenchTransformHost::BeginProgress(const std::string& text, int lower, int upper) {
    return workbench_.BeginProgress(text, lower, upper);
}

void WorkbenchTransformHost::StepProgress(int level, int position) { workbench_.StepProgress(level, position); }

void WorkbenchTransformHost::EndProgress(int level) { workbench_.EndProgress(level); }

void WorkbenchTransformHost::TableChanged(DataTable& table) {
    // With index 0 there is no view to tell; the project is marked modified all the same.
    if (const int index = workbench_.IndexOf(&table))
        if (CDataView* view = workbench_.DataView(index)) view->TableChanged();
    workbench_.SetModified(1);
}

void NotifyConnections(CTrevikFrame& workbench, DataColumn& column) {
    // A copy, so the loop does not depend on changes to the column's own list while the
    // connections read again.
    const std::vector<DataConnection*> bound = column.connections();
    for (DataConnection* connection : bound) {
        // One connection may use the column in more than one role; each match reads that role
        // alone, so role 1 gives GetData(false, true, false).
        for (int role = 0; role < 3; ++role) {
            if (connection->column(role) != &column) continue;
            connection->GetData(role == 0, role == 1, role == 2);
            connection->UpdateTreeItems(role == 0, role == 1, role == 2);
        }
        connection->UpdateOwner(0, 1);
    }
    column.mark_changed(false);
    RepaintWindows(workbench);
}

void RefreshConnection(CTrevikFrame& workbench, DataConnection& connection) {
    connection.GetData(true, true, true);
    connection.UpdateTreeItems(true, true, true);
    connection.UpdateOwner(0, 1);
    RepaintWindows(workbench);
}

}  // namespace trevik
