#pragma once
// The fit records of curves and surfaces.  A record is a named table of
// points, each with one argument and m + 1 values; the owner's own smoothed
// drawing is the record of kind 0, the records of the fitting routines
// (kinds 1 to 7) show as explorer items under the owner's node.  The owner's
// data connection keeps them in a FitList and writes them with its record:
// per fit its name, its kind and the record below.
//
// Record: the name, m (int32, last value index), n (int32, last point
// index), then n + 1 groups of the argument and the m + 1 values (doubles);
// no groups when n < 0.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fenwic/handles.h"
#include "trevik/data_connection.h"

namespace platform {
class Archive;
}

namespace trevik {

using fenwic::HTREEITEM;

class DataFit {
public:
    DataFit() = default;
    virtual ~DataFit() = default;

    std::string name;
    HTREEITEM tree_item = nullptr;

    int last_value() const noexcept { return m_; }
    int last_point() const noexcept { return n_; }
    double argument(int point) const { return arguments_.at(static_cast<std::size_t>(point)); }
    double value(int point, int k) const {
        return values_.at(static_cast<std::size_t>(point) * static_cast<std::size_t>(m_ + 1) + static_cast<std::size_t>(k));
    }

    // Arrays for the present shape, filled with 0.
    void Allocate();
    void Free();
    // Takes points 0..n with values 0..m each: arguments[p], values[p (m + 1) + k].
    void SetData(const std::vector<double>& arguments, const std::vector<double>& values, int n, int m);
    // Reads a record; every count is checked against the bytes that follow
    // and a damaged record throws platform::ArchiveError naming `what`.
    void Load(platform::Archive& archive, const std::string& what);
    void Store(platform::Archive& archive) const;
    // The other record takes this one's name and points.
    void CopyTo(DataFit& other) const;

private:
    int m_ = 0;
    int n_ = 0;
    std::vector<double> arguments_;
    std::vector<double> values_;
};

// "Spline fit." and the other kinds' descriptions; "" for kind 0 and
// unknown kinds.
const char* FitKindText(int kind);

// The explorer side of a connection's fits, given by the windows.
class FitTreeHooks {
public:
    virtual ~FitTreeHooks() = default;
    // A fit's item under the owner's node, after `after` (null: after the
    // owner's last child).
    virtual HTREEITEM InsertFitItem(HTREEITEM owner, HTREEITEM after, const std::string& name) = 0;
    virtual void DeleteFitItem(HTREEITEM owner, HTREEITEM item) = 0;
    virtual std::string ItemText(HTREEITEM item) = 0;
    // The record's menu ("&Select", "&Rename", "&Delete", "&Properties...")
    // at the cursor; the list runs the command chosen.
    virtual void ShowFitMenu(class FitList& list, int index) = 0;
    virtual void ShowFitProperties(int kind) = 0;
    // Asks "Remove this fit?"; true on Yes.
    virtual bool ConfirmRemove() = 0;
    virtual void EditLabel(HTREEITEM item) = 0;
};

struct FitEntry {
    std::unique_ptr<DataFit> record;
    int kind = 0;
};

class FitList : public ConnectionFits {
public:
    // `hooks` may be null (no explorer: no items).
    FitList(DataConnection& owner, FitTreeHooks* hooks);
    ~FitList() override;

    int count() const { return static_cast<int>(fits_.size()); }
    const FitEntry& entry(int index) const { return fits_.at(static_cast<std::size_t>(index)); }
    DataFit& fit(int index) const { return *entry(index).record; }
    int active() const { return active_; }
    void SetActiveFit(int index) { active_ = index; }

    // Appends a record of the kind; an empty name becomes "Fit 00", "Fit 01"
    // ... (the connection's count).  Kinds other than 0 get an item under
    // the owner's node after the previous fit's item.  Returns its index.
    int AddFit(const std::string& name, int kind);
    // The index of the last record of the kind, -1 when none.
    int FindFitByKind(int kind) const;
    // Removes that record only, with its item.
    void RemoveFit(int index);
    // Every record of the kind (-1: every kind), from the last one down.
    void RemoveFitsOfKind(int kind);
    // Hands points to the record of the kind, adding one without a name.
    void SetFitData(const std::vector<double>& arguments, const std::vector<double>& values, int n, int m, int kind);

    // The menu commands of record `index`.
    void DeleteCommand(int index);
    void RenameCommand(int index);
    void PropertiesCommand(int index);

    int LastFitIndex() const override { return count() - 1; }
    void Load(platform::Archive& archive, int last_fit, const std::string& what) override;
    void Store(platform::Archive& archive) const override;
    void CopyTo(ConnectionFits& target) const override;
    bool TreeEvent(int code, HTREEITEM item) override;

private:
    DataConnection& owner_;
    FitTreeHooks* hooks_;
    std::vector<FitEntry> fits_;
    int active_ = -1;
};

}  // namespace trevik
