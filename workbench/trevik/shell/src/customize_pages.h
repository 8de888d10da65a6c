#pragma once
// The property pages of the customisation records: each fills its controls
// from its record when it is first shown, marks itself modified on every
// change, and on apply writes the controls into the record and saves the
// record's section.

#include <QString>

#include <functional>
#include <vector>

#include "custom_records.h"
#include "platform/ui/property_sheet.h"

class QCheckBox;
class QFormLayout;
class QLineEdit;
class QPushButton;

namespace glemmar {
class CColorList;
}

namespace trevik {

class CustomizePage : public platform::ui::PropertyPage {
    Q_OBJECT
public:
    CustomizePage(CTrevikCustom& record, int page_number, const QString& title);

    void OnInitDialog() override;
    bool OnApply() override;
    // Writes the controls into the record and saves it when modified.
    bool ApplyChanges();
    void SetPageModified(bool modified);

    QCheckBox* check(int id) const;
    QLineEdit* edit(int id) const;
    glemmar::CColorList* colours(int id) const;
    QPushButton* colour_button(int list_id) const;

protected:
    QFormLayout* Group(const QString& title);
    void AddCheck(QFormLayout* group, int id, const QString& text, int* field);
    void AddNumber(QFormLayout* group, int id, const QString& text, int* field);
    void AddColour(QFormLayout* group, int id, int button_id, const QString& text, COLORREF* field);
    // The colour chooser of the "&..." buttons; tests replace it.
    static std::function<bool(COLORREF&)>& ColourChooser();

private:
    struct Check {
        int id;
        QCheckBox* box;
        int* field;
    };
    struct Number {
        int id;
        QLineEdit* edit;
        int* field;
    };
    struct Colour {
        int id;
        glemmar::CColorList* list;
        QPushButton* button;
        COLORREF* field;
    };
    CTrevikCustom& record_;
    int page_number_;
    bool initialising_ = true;
    int item_height_ = 16;
    std::vector<Check> checks_;
    std::vector<Number> numbers_;
    std::vector<Colour> colours_;
};

class CCustomizeDataGeneralPage : public CustomizePage {
    Q_OBJECT
public:
    CCustomizeDataGeneralPage(CDataCustom& record, int page_number);
};

class CCustomizePageGeneralPage : public CustomizePage {
    Q_OBJECT
public:
    CCustomizePageGeneralPage(CPageCustom& record, int page_number);
};

class CCustomizeSceneGeneralPage : public CustomizePage {
    Q_OBJECT
public:
    CCustomizeSceneGeneralPage(CSceneCustom& record, int page_number);
};

class CCustomizeSceneOpenGLPage : public CustomizePage {
    Q_OBJECT
public:
    CCustomizeSceneOpenGLPage(CSceneCustom& record, int page_number);
};

}  // namespace trevik
