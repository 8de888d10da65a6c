// A workbench's look and start option, kept in its own section of the
// user's settings ("CustomizeNalbora", "CustomizeKestiva"): whether a first
// window opens at mounting, and the colours the result views draw with.
// The texts and names that differ between the workbenches are parameters.
#pragma once

#include <array>
#include <string>

#include "glemmar/tree_handles.h"
#include "platform/ui/property_sheet.h"

class QCheckBox;

namespace glemmar {
class CColorList;
}

namespace wbshared {

struct ColorRecord {
    glemmar::COLORREF color = 0;
    double red = 0, green = 0, blue = 0;  // components in [0, 1]
};

// What names a workbench's record and page.
struct CustomTexts {
    const char* section;       // "CustomizeNalbora"
    const char* start_key;     // "CreateNalbora"
    const char* caption;       // "Nalbora Appearance"
    const char* start_text;    // "Create Nalbora window at the beginning"
    const char* page_name;     // the page's object name
    int help_id;               // the page's help topic
};

class CWorkbenchCustom {
public:
    static constexpr int COLOR_COUNT = 13;
    static constexpr int PAGE_COUNT = 20;
    // Record order: 2D base, 3D base, 3D background, supplementary 1..10.
    enum Record { BASE_2D = 0, BASE_3D = 1, BACKGROUND_3D = 2, SUPPLEMENTARY_1 = 3 };

    explicit CWorkbenchCustom(const CustomTexts& texts);
    virtual ~CWorkbenchCustom();
    const CustomTexts& texts() const { return texts_; }

    void LoadFromRegistry();
    void SaveIntoRegistry() const;
    // Shows the sheet (its caption from the texts) with the general page.
    virtual void Customize(QWidget* parent);
    virtual int SetPageModified(int page, int value);
    static void ColorToComponents(glemmar::COLORREF color, double& red, double& green, double& blue);

    int start_flag = 0;
    std::array<ColorRecord, COLOR_COUNT> colors{};
    std::array<int, PAGE_COUNT> page_modified{};

    // The registry key of a record's component ('R', 'G' or 'B').
    static std::string ColorKey(int record, char component);
    void SetColor(int record, glemmar::COLORREF color);

private:
    CustomTexts texts_;
};

// The general page: the start option and twelve colours (all but the 2D base).
class CCustomizeGeneralPage : public platform::ui::PropertyPage {
    Q_OBJECT
public:
    CCustomizeGeneralPage(CWorkbenchCustom& custom, int index);
    void OnInitDialog() override;
    bool OnApply() override;
    QCheckBox* start_box() const { return start_; }
    glemmar::CColorList* color_list(int record) const;

private:
    void MarkModified(bool modified);
    CWorkbenchCustom& custom_;
    int index_;
    bool initialising_ = true;
    bool modified_ = false;
    QCheckBox* start_;
    std::array<glemmar::CColorList*, CWorkbenchCustom::COLOR_COUNT> lists_{};
};

}  // namespace wbshared
