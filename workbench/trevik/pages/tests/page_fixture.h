#pragma once
// Plot pages in the mounted scene workbench: a page made by the
// workbench's command, its editor, and bytes of the project block.

#include <algorithm>
#include <string>
#include <vector>

#include "platform/digest.h"
#include "page_ctrl.h"
#include "page_frame.h"
#include "page_view.h"
#include "trevik_fixture.h"

namespace trevik::test {

class PageTest : public TrevikTest {
protected:
    CPlot2DFrm* NewPage() {
        if (workbench_ == nullptr) workbench_ = Mount();
        workbench_->OnCmdMsg(ID_NEW_PLOT_PAGE, nullptr);
        const int n = workbench_->Count(WindowKind::plot_page);
        return n > 0 ? qobject_cast<CPlot2DFrm*>(workbench_->Entry(WindowKind::plot_page, n).frame.data()) : nullptr;
    }
    CPlot2DFrm* Page(int i) const { return qobject_cast<CPlot2DFrm*>(workbench_->Entry(WindowKind::plot_page, i).frame.data()); }
    CPageCtrl* Editor(int i = 1) const { return Page(i)->view()->editor(); }

    // Stores the block, mounts a fresh workbench and loads it.
    std::vector<std::uint8_t> Reopen() {
        const std::vector<std::uint8_t> bytes = StoreBlock();
        RemoveSorvaneWnd();
        workbench_ = Mount();
        platform::Archive in = platform::Archive::loading(bytes);
        LoadSorvaneWnd(in);
        EXPECT_TRUE(in.at_end());
        return bytes;
    }

    static std::size_t Find(const std::vector<std::uint8_t>& bytes, const std::string& text) {
        const auto at = std::search(bytes.begin(), bytes.end(), text.begin(), text.end());
        return at == bytes.end() ? std::string::npos : static_cast<std::size_t>(at - bytes.begin());
    }
    static void Put(std::vector<std::uint8_t>& bytes, std::size_t at, std::int32_t value) {
        for (int k = 0; k < 4; ++k) bytes.at(at + k) = static_cast<std::uint8_t>((static_cast<std::uint32_t>(value) >> (8 * k)) & 0xFF);
    }
    // Gives the digested record after the item named `name` the digest of
    // its bytes as they now are, so that a test reaches the record's own
    // checks behind the digest.
    static void Reseal(std::vector<std::uint8_t>& bytes, const std::string& name) {
        const std::size_t at = Find(bytes, name) + name.size();
        std::size_t length = bytes[at], data = at + 1;
        if (length == 0xFF) {
            length = static_cast<std::size_t>(bytes[at + 1]) | static_cast<std::size_t>(bytes[at + 2]) << 8;
            data = at + 3;
        }
        const std::string record(bytes.begin() + static_cast<long>(data), bytes.begin() + static_cast<long>(data + length));
        const std::uint64_t digest = platform::StoredBytesDigest(record);
        Put(bytes, data + length, static_cast<std::int32_t>(static_cast<std::uint32_t>(digest & 0xFFFFFFFFu)));
        Put(bytes, data + length + 4, static_cast<std::int32_t>(static_cast<std::uint32_t>(digest >> 32)));
    }
    static std::int32_t Get(const std::vector<std::uint8_t>& bytes, std::size_t at) {
        std::uint32_t v = 0;
        for (int k = 0; k < 4; ++k) v |= static_cast<std::uint32_t>(bytes.at(at + k)) << (8 * k);
        return static_cast<std::int32_t>(v);
    }

    CTrevikFrame* workbench_ = nullptr;
};

}  // namespace trevik::test
