#pragma once
// The grid of an embedded table window; every cell edit goes to the model.

#include "setup/table_window.h"

#include <QTableWidget>

#include <functional>

namespace nalbora::setup {

class TableWindowView : public QTableWidget {
public:
    TableWindowView(TableWindow& table, QWidget* parent = nullptr);
    void refresh();
    // Called after the user edited a cell.
    void set_on_edit(std::function<void()> f) { on_edit_ = std::move(f); }
    TableWindow& table() { return table_; }

private:
    TableWindow& table_;
    std::function<void()> on_edit_;
    bool updating_ = false;
};

}  // namespace nalbora::setup
