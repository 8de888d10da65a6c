// The DMFT window's level table: one row per correlated level (title,
// energy, degeneracy, a quarter of the band width, the conduction-band
// centre and the hybridization), mirrored into the explorer under the
// window's "Setup" item as a level item with its five values.  Rows and
// level editors are the workbenches' shared item table, which keeps each
// level bound to its own row: two levels with equal texts are still edited
// apart, through the explorer and through their property sheets.
#pragma once

#include <QObject>
#include <QPointer>

#include <string>
#include <vector>

#include "kestiva/model_setup.h"
#include "platform/ui/property_sheet.h"
#include "wbshared/item_table_view.h"

class QLineEdit;
class QWidget;


namespace kestiva {

// The level's page of "Level Properties".
class CSetLevelGeneralPage : public platform::ui::PropertyPage {
    Q_OBJECT
public:
    CSetLevelGeneralPage(wbshared::ItemTable& table, int level);
    void OnInitDialog() override;
    // The six texts become the level's and its row's.
    bool OnApply() override;

    QLineEdit *title, *energy, *degeneracy, *width, *centre, *hybridization;

private:
    wbshared::ItemTable& table_;
    int level_;
};

// The object behind one level: bound to the level's row by its place.
class CLevelWnd {
public:
    CLevelWnd(wbshared::ItemTable& table, int level) : table_(table), level_(level) {}
    // "Level Properties"; 1 after OK.
    int ShowProperties(QWidget* parent);

private:
    wbshared::ItemTable& table_;
    int level_;
};

class CSetupWnd {
public:
    explicit CSetupWnd(QWidget* parent);
    // The view goes first: it listens to the table.
    ~CSetupWnd();
    CSetupWnd(const CSetupWnd&) = delete;
    CSetupWnd& operator=(const CSetupWnd&) = delete;

    wbshared::ItemTableView* view() const { return view_; }
    wbshared::ItemTable& table() { return table_; }
    int GetLevelCount() const { return table_.count(); }
    // The levels as the set-up holds them: the rows above the first row
    // with a blank title.
    std::vector<Level> GetLevelTable() const;
    void SetLevelTable(const std::vector<Level>& levels);

private:
    wbshared::ItemTable table_;
    QPointer<wbshared::ItemTableView> view_;
};

}  // namespace kestiva
