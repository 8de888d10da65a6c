#pragma once
// A time function bound to the controls of a property page: an edit field
// showing its text, a slider mapping its value into a range, and a colour
// list showing one colour channel.  The page's copy is written into the
// object's function only by Commit, so Cancel leaves the object as it was.

#include "trevik/scenes/time_ctrl_math.h"
#include "trevik/scenes/time_fun.h"

class QLineEdit;
class QSlider;

namespace glemmar {
class CColorList;
}

namespace trevik {

class CSceneCtrl;

class CTimeCtrl : public CTimeFun {
public:
    CTimeCtrl() : CTimeFun(std::string()) {}

    // Binds the controls; copies the bound function's text into this
    // control and shows it.  A null bound function binds nothing.
    void Attach(QLineEdit* edit, QSlider* slider, glemmar::CColorList* list, int list_mode, int kind, double min, double max,
                CTimeFun* bound, const CSceneCtrl* scene);
    bool attached() const { return bound_ != nullptr; }
    // The control's text into the bound function.
    int Commit();
    // The edit's text becomes the expression; "Syntax Error." when it has
    // no value at t = 0 (the text stays set).
    void ApplyEditText();
    void OnSliderMoved();
    void OnColorSelected();
    void UpdateSlider();
    void UpdateColorList();
    QSlider* slider() const { return slider_; }
    QLineEdit* edit() const { return edit_; }

private:
    QLineEdit* edit_ = nullptr;
    QSlider* slider_ = nullptr;
    glemmar::CColorList* list_ = nullptr;
    int list_mode_ = 0;
    int kind_ = 0;
    ValueRange range_;
    CTimeFun* bound_ = nullptr;
};

}  // namespace trevik
