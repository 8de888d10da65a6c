#pragma once
// The workbench's side of the transformation engine and the fits: the data
// tables, the project's variables and special functions, the progress rows,
// the redraw of changed tables, and the refresh of the curves and surfaces
// bound to a changed column.

#include <string>
#include <vector>

#include "glemmar/translate.h"
#include "trevik/fits/transform.h"

namespace trevik {

class CTrevikFrame;
class DataColumn;
class DataConnection;

// The host's variables and special functions through glemmar's CTranslate.
class WorkbenchTranslator : public ExpressionTranslator {
public:
    explicit WorkbenchTranslator(CTrevikFrame& workbench);
    bool TranslateVariables(std::string& expression, std::string& message) override;
    bool PrepareFunctions(const std::string& expression, const std::vector<std::string>& reserved,
                          std::string& message) override;
    bool TranslateFunctions(std::string& expression, std::string& message) override;

private:
    glemmar::CTranslate translate_;
    std::vector<std::string> titles_;
    std::vector<int> indices_, argument_counts_;
    int count_ = 0;
};

class WorkbenchTransformHost : public TransformHost {
public:
    explicit WorkbenchTransformHost(CTrevikFrame& workbench);
    const TableDirectory& Tables() const override;
    ExpressionTranslator* Translator() override { return &translator_; }
    int BeginProgress(const std::string& text, int lower, int upper) override;
    void StepProgress(int level, int position) override;
    void EndProgress(int level) override;
    void TableChanged(DataTable& table) override;

private:
    CTrevikFrame& workbench_;
    WorkbenchTranslator translator_;
};

// Every connection bound to the column reads it again and its owner is
// redrawn.
void NotifyConnections(CTrevikFrame& workbench, DataColumn& column);
// The owner of a connection reads its three columns again, relabels their
// items and is redrawn.
void RefreshConnection(CTrevikFrame& workbench, DataConnection& connection);

}  // namespace trevik
