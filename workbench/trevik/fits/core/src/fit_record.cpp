/*
 * Holds the points of fits and manages the list of them that belongs to a data connection. FitList
 * creates the records, pairs them with explorer items through the optional hooks, and passes
 * loading, storing and copying on to each DataFit. Explorer events find their record by its item
 * handle, whereas commands use the index, which shifts when an earlier record is removed. Adding a
 * fit or an event on its item makes it the active one; removal leaves none active.
 */
#include "trevik/fits/fit_record.h"

#include <algorithm>

#include "platform/archive.h"
#include "trevik/data_table.h"

namespace trevik {

namespace {

[[noreturn]] void damaged(const std::string& what, const std::string& problem) {
    throw platform::ArchiveError(what + ": " + problem);
}

constexpr std::int32_t kMaxFitValues = 100000;

}  // namespace

// ---- the record --------------------------------------------------------------

void DataFit::Allocate() {
    // A last index of -1 means no points or no values; the clamp keeps smaller ones from turning
    // into huge unsigned sizes. A new record has both indices 0, hence one point with one value.
    const auto points = static_cast<std::size_t>(std::max(n_ + 1, 0));
    arguments_.assign(points, 0.0);
    values_.assign(points * static_cast<std::size_t>(std::max(m_ + 1, 0)), 0.0);
}

void DataFit::Free() {
    // The shape stays as it was, which is why SetData also tests for empty arrays before it reuses
    // them.
    arguments_.clear();
    values_.clear();
}

void DataFit::SetData(const std::vector<double>& arguments, const std::vector<double>& values, int n, int m) {
    if (n != n_ || m != m_ || arguments_.empty()) {
        n_ = n;
        m_ = m;
        Allocate();
    }
    const auto points = static_cast<std::size_t>(std::max(n + 1, 0)), width = static_cast<std::size_t>(std::max(m + 1, 0));
    // Inputs shorter than the shape leave the remaining numbers alone: 0 after a new allocation,
    // otherwise the earlier data.
    for (std::size_t p = 0; p < points && p < arguments.size(); ++p) arguments_[p] = arguments[p];
    for (std::size_t k = 0; k < points * width && k < values.size(); ++k) values_[k] = values[k];
}

void DataFit::Load(platform::Archive& archive, const std::string& what) {
    std::string stored_name = archive.read_string();
    const std::int32_t m = archive.read_int32();
    const std::int32_t n = archive.read_int32();
    // Shape and size are checked before any member changes, so a record refused here keeps its
    // name and points. -1 is allowed for both and means empty.
    if (m < -1 || m > kMaxFitValues || n < -1 || n > kMaxTableRows)
        damaged(what, "the fit shape " + std::to_string(m) + ", " + std::to_string(n) + " is not one");
    const std::uint64_t points = static_cast<std::uint64_t>(n + 1), width = static_cast<std::uint64_t>(m + 1);
    // Each point takes one argument and width values of 8 bytes: n = 9 and m = 1 need 10 * 3 * 8 =
    // 240 bytes. The 64-bit product cannot overflow within the limits above, and testing it before
    // Allocate keeps a damaged count from reserving memory for data that are not there.
    if (points * (width + 1) * 8 > archive.remaining())
        damaged(what, "the fit of " + std::to_string(points) + " points does not fit the data that follow");
    name = std::move(stored_name);
    m_ = m;
    n_ = n;
    Allocate();
    for (std::size_t p = 0; p < points; ++p) {
        arguments_[p] = archive.read_double();
        for (std::size_t k = 0; k < width; ++k) values_[p * width + k] = archive.read_double();
    }
}

void DataFit::Store(platform::Archive& archive) const {
    archive << name << static_cast<std::int32_t>(m_) << static_cast<std::int32_t>(n_);
    const std::size_t width = static_cast<std::size_t>(std::max(m_ + 1, 0));
    for (std::size_t p = 0; p < arguments_.size(); ++p) {
        archive << arguments_[p];
        for (std::size_t k = 0; k < width; ++k) archive << values_[p * width + k];
    }
}

void DataFit::CopyTo(DataFit& other) const {
    // tree_item is not copied, as it denotes the other record's own explorer item.
    other.name = name;
    other.SetData(arguments_, values_, n_, m_);
}

const char* FitKindText(int kind) {
    switch (kind) {
        case 1: return "Spline fit.";
        case 2: return "Polynomial fit.";
        case 3: return "Fourier fit.";
        case 4: return "Smoothing fit.";
        case 5: return "Differential fit .";
        case 6: return "Integral fit.";
        case 7: return "Custom fit.";
        default: return "";
    }
}

// ---- the list of a connection ------------------------------------------------------

FitList::FitList(DataConnection& owner, FitTreeHooks* hooks) : owner_(owner), hooks_(hooks) {}

// The owner's explorer node goes with its items, so the items are not
// deleted here.
FitList::~FitList() = default;

int FitList::AddFit(const std::string& given, int kind) {
    FitEntry entry;
    entry.record = std::make_unique<DataFit>();
    entry.kind = kind;
    entry.record->name = given.empty() ? owner_.NextFitName() : given;
    const HTREEITEM owner_item = owner_.OwnerTreeItem();
    if (kind != 0 && hooks_ != nullptr && owner_item != nullptr) {
        HTREEITEM after = nullptr;
        // Records of kind 0 have no item, so the last handle found is used rather than that of the
        // last record.
        for (const FitEntry& e : fits_)
            if (e.record->tree_item != nullptr) after = e.record->tree_item;
        entry.record->tree_item = hooks_->InsertFitItem(owner_item, after, entry.record->name);
    }
    entry.record->Allocate();
    fits_.push_back(std::move(entry));
    active_ = count() - 1;
    return active_;
}

int FitList::FindFitByKind(int kind) const {
    // Searching from the end makes the newest of several records of a kind the one that SetFitData
    // overwrites.
    for (int i = count() - 1; i >= 0; --i)
        if (entry(i).kind == kind) return i;
    return -1;
}

void FitList::RemoveFit(int index) {
    if (index < 0 || index >= count()) return;
    FitEntry& e = fits_[static_cast<std::size_t>(index)];
    e.record->Free();
    // The item goes first, because the handle is lost with the record in the erase below.
    if (hooks_ != nullptr && e.record->tree_item != nullptr) hooks_->DeleteFitItem(owner_.OwnerTreeItem(), e.record->tree_item);
    fits_.erase(fits_.begin() + index);
    // Later records have moved down by one, so an old active index could name a different fit.
    active_ = -1;
}

void FitList::RemoveFitsOfKind(int kind) {
    // Going downwards, a removal shifts only records that were already visited; going upwards
    // would skip the one after each removed record.
    for (int i = count() - 1; i >= 0; --i)
        if (kind == -1 || entry(i).kind == kind) RemoveFit(i);
    active_ = -1;
}

void FitList::SetFitData(const std::vector<double>& arguments, const std::vector<double>& values, int n, int m, int kind) {
    int index = FindFitByKind(kind);
    // Only a newly added record becomes active; refilling an existing one leaves the active index
    // alone.
    if (index < 0) index = AddFit("", kind);
    fit(index).SetData(arguments, values, n, m);
}

void FitList::DeleteCommand(int index) {
    if (index < 0 || index >= count()) return;
    // Without hooks there is nobody to ask and the record is removed at once.
    if (hooks_ != nullptr && !hooks_->ConfirmRemove()) return;
    RemoveFit(index);
    // RemoveFit does not notify the owner, so this follows it, when the list no longer holds the
    // record.
    owner_.UpdateOwner(-1, 1);
}

void FitList::RenameCommand(int index) {
    // Only starts the editing of the label; the record takes its new name in TreeEvent, code 4.
    if (hooks_ != nullptr && index >= 0 && index < count() && fit(index).tree_item != nullptr)
        hooks_->EditLabel(fit(index).tree_item);
}

void FitList::PropertiesCommand(int index) {
    if (hooks_ != nullptr && index >= 0 && index < count()) hooks_->ShowFitProperties(entry(index).kind);
}

bool FitList::TreeEvent(int code, HTREEITEM item) {
    // Records without an item hold a null handle, so a null item would match the first of them.
    if (item == nullptr) return false;
    int index = -1;
    for (int i = 0; i < count() && index < 0; ++i)
        if (fit(i).tree_item == item) index = i;
    if (index < 0) return false;
    // Any event on one of the list's items selects the fit and counts as handled, even when the
    // code has no case below.
    active_ = index;
    switch (code) {
        case 2:
            // The menu may run DeleteCommand on this list, so index must not be used after the
            // call.
            if (hooks_ != nullptr) hooks_->ShowFitMenu(*this, index);
            break;
        case 3: PropertiesCommand(index); break;
        case 4:
            if (hooks_ != nullptr) fit(index).name = hooks_->ItemText(item);
            break;
        default: break;
    }
    return true;
}

void FitList::Load(platform::Archive& archive, int last_fit, const std::string& what) {
    for (int i = 0; i <= last_fit; ++i) {
        const std::string at = what + ", fit " + std::to_string(i);
        const std::string name = archive.read_string();
        const std::int32_t kind = archive.read_int32();
        // Entries already present are refilled in place and keep their own kind; the name and kind
        // read here serve only to add missing ones. The record repeats the name, and that copy is
        // the one that stays.
        const int index = i < count() ? i : AddFit(name, kind);
        fit(index).Load(archive, at);
    }
}

void FitList::Store(platform::Archive& archive) const {
    // The number of fits is not written here: Load receives it as last_fit, the value of
    // LastFitIndex. Name, kind and record must keep the order in which Load reads them.
    for (const FitEntry& e : fits_) {
        archive << e.record->name << static_cast<std::int32_t>(e.kind);
        e.record->Store(archive);
    }
}

void FitList::CopyTo(ConnectionFits& target) const {
    // A target of another class is left unchanged.
    auto* list = dynamic_cast<FitList*>(&target);
    if (list == nullptr) return;
    for (int i = 0; i < count(); ++i) {
        // Records are paired by position. Extra ones in the target stay, and those already there
        // keep their kind while name and points are replaced.
        if (i >= list->count()) list->AddFit(fit(i).name, entry(i).kind);
        fit(i).CopyTo(list->fit(i));
    }
}

}  // namespace trevik
