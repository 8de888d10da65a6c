#pragma once
// The user's defaults for new data tables, plot pages and scenes, kept in
// the profile sections "CustomizeData", "CustomizePage" and
// "CustomizeScene": read when the workbench window is built, written when a
// customisation page applies and again when the window goes.  The form
// and fits records hold no settings of their own.

#include <QWidget>

#include <array>
#include <string>
#include <vector>

#include "fenwic/handles.h"

namespace trevik {

using fenwic::COLORREF;

class CTrevikCustom {
public:
    virtual ~CTrevikCustom() = default;
    // Shows the record's property sheet (data, page, scene); the base only
    // clears the page flags.
    virtual void Customize(QWidget* parent);
    int SetPageFlag(int index, int value);
    int PageFlag(int index) const { return page_flags_.at(static_cast<std::size_t>(index)); }
    // Writes the record's section (nothing for records without one).
    virtual void SaveSettings() const {}

protected:
    std::array<int, 20> page_flags_{};
};

// The largest start-up table the profile may ask for.
inline constexpr int kMaxStartRows = 1000000;
inline constexpr int kMaxStartColumns = 1000;

class CDataCustom : public CTrevikCustom {
public:
    CDataCustom();
    ~CDataCustom() override;
    void Customize(QWidget* parent) override;
    void SaveSettings() const override;

    int CreateData = 1;
    int nCols = 2;
    int nRows = 10;
    COLORREF clrCell;
    COLORREF clrCols;
    // Rows are selected in green, as the profile's default says (the table
    // view alone would use the cell colour).
    COLORREF clrRows;
};

// The shared settings of plot pages and scenes.
class CDrawingCustom : public CTrevikCustom {
public:
    int CreateAtStart = 0;
    COLORREF clrTrack;
    COLORREF clrAlign;
    COLORREF clrAligl;
    int RegionOutlines = 1;

protected:
    CDrawingCustom();
    void Read(const char* section, const char* create_key);
    void Write(const char* section, const char* create_key) const;
};

class CPageCustom : public CDrawingCustom {
public:
    CPageCustom();
    ~CPageCustom() override;
    void Customize(QWidget* parent) override;
    void SaveSettings() const override;
};

class CSceneCustom : public CDrawingCustom {
public:
    CSceneCustom();
    ~CSceneCustom() override;
    void Customize(QWidget* parent) override;
    void SaveSettings() const override;

    COLORREF clrBkg;
    COLORREF clrObj;
    COLORREF clrShd;
    int DNSWinDlg = 0;
    int DoubleBuffer = 1;
    int VideoCard = 1;
};

class CFormGNCustom : public CTrevikCustom {};

class CFitsGNCustom : public CTrevikCustom {
public:
    std::vector<std::string> routine_names{"Spline"};
    std::vector<int> routine_codes{1};
};

}  // namespace trevik
