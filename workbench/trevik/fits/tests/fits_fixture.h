#pragma once
// The scene workbench mounted with project variables and special functions
// of the test's own, and helpers to reach form and fits windows.

#include <QCheckBox>
#include <QTest>

#include <map>
#include <string>
#include <vector>

#include "form_bar.h"
#include "form_window.h"
#include "glemmar/containers.h"
#include "page_tree.h"
#include "transform_edit.h"
#include "trevik/cell_numbers.h"
#include "trevik/data_table.h"
#include "trevik_fixture.h"

namespace trevik::test {

// Variables by name, in a fixed order.
class TestVariables : public glemmar::CVarContainer {
public:
    std::vector<std::pair<std::string, std::string>> values;
    void GetVariablesInfo(int* count) override { *count = static_cast<int>(values.size()); }
    int GetVariablesData(std::string* names, std::string* texts, std::string* froms, std::string* tos,
                         std::string* comments) override {
        for (std::size_t k = 0; k < values.size(); ++k) {
            names[k] = values[k].first;
            texts[k] = values[k].second;
            froms[k] = tos[k] = comments[k] = "";
        }
        return 1;
    }
};

// One special function "ext(a)" = 10 a, counting its runs as a program
// would be started.
class TestFunctions : public glemmar::CFunContainer {
public:
    int runs = 0;
    void GetZorbelsInfo(int* count) override { *count = 1; }
    int GetZorbelsData(std::string* titles, std::string* counts, std::string* executes, std::string* comments) override {
        titles[0] = "ext";
        counts[0] = "1";
        executes[0] = "ext-program";
        comments[0] = "";
        return 1;
    }
    int EvaluateSpecialFunction(int, const double* arguments, int, double* result, std::string&) override {
        ++runs;
        *result = 10 * arguments[0];
        return 1;
    }
};

// What a user's hands do: pick an entry, type, click.
inline void Choose(QComboBox* combo, const std::string& text) {
    const int index = combo->findText(QString::fromStdString(text));
    ASSERT_GE(index, 0) << text;
    combo->setCurrentIndex(index);
}
inline void Type(QWidget* widget, const std::string& text) {
    widget->setFocus();
    QTest::keyClicks(widget, QString::fromStdString(text));
}
inline void Click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

class FitsTest : public TrevikTest {
protected:
    CTrevikFrame* MountWithProject() {
        glemmar::CContainer& host = app_->MainFrame()->GetHostInformation();
        glemmar::CVarContainer* variables = host.var_container;
        glemmar::CFunContainer* functions = host.fun_container;
        host.var_container = &variables_;
        host.fun_container = &functions_;
        CTrevikFrame* frame = Mount();
        host.var_container = variables;
        host.fun_container = functions;
        return frame;
    }

    // The start table: X = 0..4, F 01 = x^2, and an empty F 02.
    CDataView* Table(CTrevikFrame* frame) {
        CDataView* view = frame->DataView(1);
        DataTable& t = view->table();
        t.SetLastRow(4);
        t.InsertColumn(3, kRoleFunction, kNewColumnWidth, "F 02");
        for (int r = 0; r <= 4; ++r) {
            t.column(1).set_cell(r, NumberText(r));
            t.column(2).set_cell(r, NumberText(r * r));
        }
        view->TableChanged();
        return view;
    }

    CFormGNFrm* NewForm(CTrevikFrame* frame) {
        frame->OnCmdMsg(ID_NEW_FORM, nullptr);
        return static_cast<CFormGNFrm*>(frame->Entry(WindowKind::form, frame->Count(WindowKind::form)).frame.data());
    }

    TestVariables variables_;
    TestFunctions functions_;
};

}  // namespace trevik::test
