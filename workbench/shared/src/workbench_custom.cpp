/*
 * Holds a workbench's start flag and visualization colors, keeps them in the profile settings, and
 * lets the user edit them on a property page. Construction sets the default colors and then
 * overlays the stored values; destruction writes the current ones back. The page works on its own
 * widgets: OnInitDialog fills them from the CWorkbenchCustom object, and OnApply copies them back
 * and saves. The page holds a reference to that object, which must therefore outlive it.
 */
#include "wbshared/workbench_custom.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "glemmar/color_list.h"
#include "glemmar/property_help_sheet.h"
#include "platform/ui/profile_settings.h"

namespace wbshared {

namespace {

// Indexed by record number, one name per color record; a changed COLOR_COUNT needs a matching
// list, since missing entries would be null pointers.
constexpr const char* kDefaults[CWorkbenchCustom::COLOR_COUNT] = {
    "Black", "Cyan", "Wine", "Red", "Green", "Blue", "Magenta", "Cyan", "Yellow", "Orange", "Pink", "Violet", "Gray"};

// A COLORREF has red in its lowest byte, then green, then blue: for 0x336699, shift 0 gives 0x99
// (red), 8 gives 0x66 and 16 gives 0x33 (blue).
int byte_of(glemmar::COLORREF color, int shift) { return static_cast<int>((color >> shift) & 0xFF); }

}  // namespace

// These strings are the keys of stored settings, so changing one loses the values saved under it.
// BASE_2D with 'R' gives "clrBaseR2D"; SUPPLEMENTARY_1 + 2 with 'G' gives "clrSupplG3", as
// numbering starts at 1.
std::string CWorkbenchCustom::ColorKey(int record, char component) {
    const std::string c(1, component);
    if (record == BASE_2D) return "clrBase" + c + "2D";
    if (record == BASE_3D) return "clrBase" + c + "3D";
    if (record == BACKGROUND_3D) return "clrBkgr" + c + "3D";
    return "clrSuppl" + c + std::to_string(record - SUPPLEMENTARY_1 + 1);
}

void CWorkbenchCustom::ColorToComponents(glemmar::COLORREF color, double& red, double& green, double& blue) {
    // Dividing by 256 would leave full intensity at 0.996, so 255 is mapped to exactly 1.0; 128
    // gives 0.5.
    const auto part = [](int c) { return c == 255 ? 1.0 : c / 256.0; };
    red = part(byte_of(color, 0));
    green = part(byte_of(color, 8));
    blue = part(byte_of(color, 16));
}

// Sets the packed color and its three fractions together; writing the color field alone would
// leave the fractions stale. The record is not range-checked.
void CWorkbenchCustom::SetColor(int record, glemmar::COLORREF color) {
    ColorRecord& r = colors[static_cast<std::size_t>(record)];
    r.color = color;
    ColorToComponents(color, r.red, r.green, r.blue);
}

CWorkbenchCustom::CWorkbenchCustom(const CustomTexts& texts) : texts_(texts) {
    for (int k = 0; k < COLOR_COUNT; ++k) {
        glemmar::COLORREF color = 0;
        glemmar::CColorList::ColorReferencer(kDefaults[k], &color);
        SetColor(k, color);
    }
    // Must follow the defaults, because loading passes the current colors as the fallback values.
    LoadFromRegistry();
}

CWorkbenchCustom::~CWorkbenchCustom() { SaveIntoRegistry(); }

void CWorkbenchCustom::LoadFromRegistry() {
    const platform::ui::ProfileSettings settings;
    const int start = settings.GetProfileInt(texts_.section, texts_.start_key, start_flag);
    // A stored value other than 0 or 1 is ignored and the current flag stays.
    if (start == 0 || start == 1) start_flag = start;
    for (int k = 0; k < COLOR_COUNT; ++k) {
        const glemmar::COLORREF old = colors[static_cast<std::size_t>(k)].color;
        // The mask keeps a stored number from spilling into the neighbouring component when
        // packed: 300 becomes 44.
        const int red = settings.GetProfileInt(texts_.section, ColorKey(k, 'R'), byte_of(old, 0)) & 0xFF;
        const int green = settings.GetProfileInt(texts_.section, ColorKey(k, 'G'), byte_of(old, 8)) & 0xFF;
        const int blue = settings.GetProfileInt(texts_.section, ColorKey(k, 'B'), byte_of(old, 16)) & 0xFF;
        SetColor(k, static_cast<glemmar::COLORREF>(red | (green << 8) | (blue << 16)));
    }
}

void CWorkbenchCustom::SaveIntoRegistry() const {
    platform::ui::ProfileSettings settings;
    // Any nonzero flag is written as 1, since loading accepts just 0 and 1.
    settings.WriteProfileInt(texts_.section, texts_.start_key, start_flag != 0 ? 1 : 0);
    for (int k = 0; k < COLOR_COUNT; ++k) {
        const glemmar::COLORREF c = colors[static_cast<std::size_t>(k)].color;
        settings.WriteProfileInt(texts_.section, ColorKey(k, 'R'), byte_of(c, 0));
        settings.WriteProfileInt(texts_.section, ColorKey(k, 'G'), byte_of(c, 8));
        settings.WriteProfileInt(texts_.section, ColorKey(k, 'B'), byte_of(c, 16));
    }
}

int CWorkbenchCustom::SetPageModified(int page, int value) {
    // An index outside 0..PAGE_COUNT-1 changes nothing, yet is still returned.
    if (page >= 0 && page < PAGE_COUNT) page_modified[static_cast<std::size_t>(page)] = value;
    return page;
}

void CWorkbenchCustom::Customize(QWidget* parent) {
    page_modified.fill(0);
    glemmar::CPropertyHelpSheet sheet(QObject::tr(texts_.caption), parent);
    auto* page = new CCustomizeGeneralPage(*this, 1);
    sheet.AddPage(page);
    sheet.exec();
}

CCustomizeGeneralPage::CCustomizeGeneralPage(CWorkbenchCustom& custom, int index)
    : PropertyPage(tr("General"), custom.texts().help_id), custom_(custom), index_(index) {
    setObjectName(QString::fromUtf8(custom.texts().page_name));
    auto* layout = new QVBoxLayout(this);
    auto* creation = new QGroupBox(tr("Creation"), this);
    start_ = new QCheckBox(tr(custom.texts().start_text), creation);
    (new QVBoxLayout(creation))->addWidget(start_);
    layout->addWidget(creation);
    auto* base = new QGroupBox(tr("Base Colors for 3D visualization"), this);
    auto* base_grid = new QGridLayout(base);
    auto* supplementary = new QGroupBox(tr("Supplementary Color Sequence"), this);
    auto* sup_grid = new QGridLayout(supplementary);
    const auto add = [this](QGridLayout* grid, int row, const QString& label, int record) {
        auto* list = new glemmar::CColorList(grid->parentWidget());
        auto* button = new QPushButton(tr("&..."), grid->parentWidget());
        grid->addWidget(new QLabel(label, grid->parentWidget()), row, 0);
        grid->addWidget(list, row, 1);
        grid->addWidget(button, row, 2);
        lists_[static_cast<std::size_t>(record)] = list;
        // Filling the lists in OnInitDialog also changes their index; the flag keeps that from
        // counting as a user's edit.
        connect(list, &QComboBox::currentIndexChanged, this, [this] {
            if (!initialising_) MarkModified(true);
        });
        connect(button, &QPushButton::clicked, this, [this, list] {
            if (initialising_) return;
            const QColor chosen = QColorDialog::getColor(Qt::white, this);
            // Cancelling the color dialog yields an invalid color, and the list stays as it was.
            if (!chosen.isValid()) return;
            list->SetCustomColor(static_cast<glemmar::COLORREF>(chosen.red() | (chosen.green() << 8) | (chosen.blue() << 16)));
            list->CreateColorList(list->sizeHint().height());
            // Marked explicitly because a new custom color can leave the selected index unchanged,
            // and then currentIndexChanged is not emitted.
            MarkModified(true);
        });
    };
    add(base_grid, 0, tr("Objects"), CWorkbenchCustom::BASE_3D);
    add(base_grid, 1, tr("Background"), CWorkbenchCustom::BACKGROUND_3D);
    // BASE_2D gets no list on this page, so loops over lists_ skip null entries and its color is
    // left alone.
    for (int k = 0; k < 10; ++k) add(sup_grid, k, QString::number(k + 1), CWorkbenchCustom::SUPPLEMENTARY_1 + k);
    layout->addWidget(base);
    layout->addWidget(supplementary);
    // clicked, unlike toggled, is not emitted by setChecked, so filling the page does not mark it
    // modified.
    connect(start_, &QCheckBox::clicked, this, [this] { MarkModified(true); });
}

glemmar::CColorList* CCustomizeGeneralPage::color_list(int record) const {
    return lists_[static_cast<std::size_t>(record)];
}

void CCustomizeGeneralPage::OnInitDialog() {
    initialising_ = true;
    custom_.SetPageModified(index_, 0);
    start_->setChecked(custom_.start_flag != 0);
    for (std::size_t k = 0; k < lists_.size(); ++k) {
        if (lists_[k] == nullptr) continue;
        lists_[k]->SetCustomColor(custom_.colors[k].color);
        lists_[k]->CreateColorList(0);
    }
    initialising_ = false;
}

// Keeps three records of the state in step: the page's own flag, the one of the property page
// base, and the slot in page_modified.
void CCustomizeGeneralPage::MarkModified(bool modified) {
    modified_ = modified;
    SetModified(modified);
    custom_.SetPageModified(index_, modified ? 1 : 0);
}

bool CCustomizeGeneralPage::OnApply() {
    if (modified_) {
        custom_.start_flag = start_->isChecked() ? 1 : 0;
        for (std::size_t k = 0; k < lists_.size(); ++k)
            if (lists_[k] != nullptr) custom_.SetColor(static_cast<int>(k), lists_[k]->GetSelectedColor());
        custom_.SaveIntoRegistry();
        // Reading back after the save leaves the object holding what the settings return, so it
        // matches what a later start would load.
        custom_.LoadFromRegistry();
        MarkModified(false);
    }
    return PropertyPage::OnApply();
}

}  // namespace wbshared
