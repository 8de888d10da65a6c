/*
 * Loads and stores the user's defaults for tables, pages and scenes. A record starts from built-in
 * values, its constructor lays the profile's values over them, and its destructor writes the
 * section back, so a first run leaves the defaults in the profile. Customize clears the page flags
 * and runs a sheet whose pages edit the record's fields in place. The built-in values must be set
 * before the profile is read, because they serve as the fallback for a missing entry.
 */
#include "custom_records.h"

#include "customize_pages.h"
#include "glemmar/property_help_sheet.h"
#include "glemmar/tree_handles.h"
#include "platform/ui/profile_settings.h"

namespace trevik {

using glemmar::RGB;

namespace {

// A flag value is taken only when it is 0 or 1.
int read_flag(const platform::ui::ProfileSettings& settings, const char* section, const char* key, int fallback) {
    // A stored 2 with fallback 1 therefore reads as 1, and a missing key reads as the fallback as
    // well.
    const int value = settings.GetProfileInt(section, key, fallback);
    return value == 0 || value == 1 ? value : fallback;
}

// Each component keeps its low byte.
COLORREF read_colour(const platform::ui::ProfileSettings& settings, const char* section, const std::string& key,
                     COLORREF fallback) {
    // A colour takes three entries, the key with R, G and B added. The mask at the end wraps
    // instead of clamping: a stored 300 becomes 44 and -1 becomes 255.
    const int r = settings.GetProfileInt(section, key + "R", glemmar::GetRValue(fallback));
    const int g = settings.GetProfileInt(section, key + "G", glemmar::GetGValue(fallback));
    const int b = settings.GetProfileInt(section, key + "B", glemmar::GetBValue(fallback));
    return RGB(r & 0xFF, g & 0xFF, b & 0xFF);
}

void write_colour(platform::ui::ProfileSettings& settings, const char* section, const std::string& key, COLORREF colour) {
    settings.WriteProfileInt(section, key + "R", glemmar::GetRValue(colour));
    settings.WriteProfileInt(section, key + "G", glemmar::GetGValue(colour));
    settings.WriteProfileInt(section, key + "B", glemmar::GetBValue(colour));
}

constexpr const char* kData = "CustomizeData";
constexpr const char* kPage = "CustomizePage";
constexpr const char* kScene = "CustomizeScene";

}  // namespace

void CTrevikCustom::Customize(QWidget*) { page_flags_.fill(0); }

// The array has 20 slots and at() throws for an index outside 0 to 19; a negative index turns into
// a huge unsigned one and throws too. The index is returned, not the old value.
int CTrevikCustom::SetPageFlag(int index, int value) {
    page_flags_.at(static_cast<std::size_t>(index)) = value;
    return index;
}

CDataCustom::CDataCustom() : clrCell(RGB(0, 0, 128)), clrCols(RGB(128, 0, 0)), clrRows(RGB(0, 128, 0)) {
    const platform::ui::ProfileSettings settings;
    CreateData = read_flag(settings, kData, "CreateData", CreateData);
    // The counts size every new table: a value past what a table can hold
    // leaves the default.
    const int rows = settings.GetProfileInt(kData, "nRows", nRows);
    // Rows may go down to -1, columns down to 0. A stored 1000001 rows is ignored and nRows keeps
    // its 10.
    if (rows >= -1 && rows <= kMaxStartRows) nRows = rows;
    const int columns = settings.GetProfileInt(kData, "nCols", nCols);
    if (columns >= 0 && columns <= kMaxStartColumns) nCols = columns;
    clrCell = read_colour(settings, kData, "clrCell", clrCell);
    clrCols = read_colour(settings, kData, "clrCols", clrCols);
    clrRows = read_colour(settings, kData, "clrRows", clrRows);
}

// A virtual call made in a destructor runs this class's own version, so a class derived from this
// one would have to save its extra fields itself.
CDataCustom::~CDataCustom() { SaveSettings(); }

void CDataCustom::SaveSettings() const {
    platform::ui::ProfileSettings settings;
    settings.WriteProfileInt(kData, "CreateData", CreateData);
    settings.WriteProfileInt(kData, "nRows", nRows);
    settings.WriteProfileInt(kData, "nCols", nCols);
    write_colour(settings, kData, "clrCell", clrCell);
    write_colour(settings, kData, "clrCols", clrCols);
    write_colour(settings, kData, "clrRows", clrRows);
}

// Page number 1 is the slot of page_flags_ that the page uses to report its changes. The flags are
// cleared first, so they describe this run of the sheet alone.
void CDataCustom::Customize(QWidget* parent) {
    CTrevikCustom::Customize(parent);
    glemmar::CPropertyHelpSheet sheet(QStringLiteral("Data Appearance"), parent);
    sheet.AddPage(new CCustomizeDataGeneralPage(*this, 1));
    sheet.DoModal();
}

// Sets the built-in colours only. The section and the name of the creation flag differ between
// pages and scenes, so the derived constructor calls Read with its own.
CDrawingCustom::CDrawingCustom()
    : clrTrack(RGB(0, 0, 255)), clrAlign(RGB(255, 128, 128)), clrAligl(RGB(255, 0, 0)) {}

// The present field values are the fallbacks, so Read belongs after the fields have been
// initialised. RegionOutlines is not part of the section and starts at 1 in a new record.
void CDrawingCustom::Read(const char* section, const char* create_key) {
    const platform::ui::ProfileSettings settings;
    CreateAtStart = read_flag(settings, section, create_key, CreateAtStart);
    clrTrack = read_colour(settings, section, "clrTrack", clrTrack);
    clrAlign = read_colour(settings, section, "clrAlign", clrAlign);
    clrAligl = read_colour(settings, section, "clrAligl", clrAligl);
}

void CDrawingCustom::Write(const char* section, const char* create_key) const {
    platform::ui::ProfileSettings settings;
    settings.WriteProfileInt(section, create_key, CreateAtStart);
    write_colour(settings, section, "clrTrack", clrTrack);
    write_colour(settings, section, "clrAlign", clrAlign);
    write_colour(settings, section, "clrAligl", clrAligl);
}

CPageCustom::CPageCustom() { Read(kPage, "CreatePage"); }
CPageCustom::~CPageCustom() { SaveSettings(); }
void CPageCustom::SaveSettings() const { Write(kPage, "CreatePage"); }

void CPageCustom::Customize(QWidget* parent) {
    CTrevikCustom::Customize(parent);
    glemmar::CPropertyHelpSheet sheet(QStringLiteral("Page Appearance"), parent);
    sheet.AddPage(new CCustomizePageGeneralPage(*this, 1));
    sheet.DoModal();
}

// The base part is built first, so the shared colours hold their defaults when Read runs in the
// body.
CSceneCustom::CSceneCustom() : clrBkg(RGB(128, 0, 64)), clrObj(RGB(0, 255, 255)), clrShd(RGB(0, 0, 0)) {
    Read(kScene, "CreateScene");
    const platform::ui::ProfileSettings settings;
    clrBkg = read_colour(settings, kScene, "clrBkg", clrBkg);
    clrObj = read_colour(settings, kScene, "clrObj", clrObj);
    clrShd = read_colour(settings, kScene, "clrShd", clrShd);
    // Taken as any integer, unlike the two flags below it, which accept just 0 and 1.
    DNSWinDlg = settings.GetProfileInt(kScene, "DNSWinDlg", DNSWinDlg);
    DoubleBuffer = read_flag(settings, kScene, "DoubleBuffer", DoubleBuffer);
    VideoCard = read_flag(settings, kScene, "VideoCard", VideoCard);
}

CSceneCustom::~CSceneCustom() { SaveSettings(); }

void CSceneCustom::SaveSettings() const {
    // The shared fields go first, through the base class; the scene's own fields follow into the
    // same section.
    Write(kScene, "CreateScene");
    platform::ui::ProfileSettings settings;
    write_colour(settings, kScene, "clrBkg", clrBkg);
    write_colour(settings, kScene, "clrObj", clrObj);
    write_colour(settings, kScene, "clrShd", clrShd);
    settings.WriteProfileInt(kScene, "DNSWinDlg", DNSWinDlg);
    settings.WriteProfileInt(kScene, "DoubleBuffer", DoubleBuffer);
    settings.WriteProfileInt(kScene, "VideoCard", VideoCard);
}

void CSceneCustom::Customize(QWidget* parent) {
    CTrevikCustom::Customize(parent);
    glemmar::CPropertyHelpSheet sheet(QStringLiteral("Scene Appearance"), parent);
    // The two pages need different numbers, since each reports its changes in its own slot of the
    // page flags.
    sheet.AddPage(new CCustomizeSceneGeneralPage(*this, 1));
    sheet.AddPage(new CCustomizeSceneOpenGLPage(*this, 2));
    sheet.DoModal();
}

}  // namespace trevik
