/*
 * Keeps an expression text, a slider and one channel of a colour list in step: a change in one
 * becomes the function's expression, and the others are redrawn from its value at t = 0. Attach
 * has to come first, since it takes the working copy and sets the range that slider positions are
 * converted with. Slider and list are updated with their signals blocked, so a redraw does not
 * come back as user input.
 */
#include "time_ctrl.h"

#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>

#include "glemmar/color_list.h"
#include "lorvex/conversions.h"
#include "platform/prompt.h"

namespace trevik {

void CTimeCtrl::Attach(QLineEdit* edit, QSlider* slider, glemmar::CColorList* list, int list_mode, int kind, double min,
                       double max, CTimeFun* bound, const CSceneCtrl* scene) {
    edit_ = edit;
    slider_ = slider;
    list_ = list;
    list_mode_ = list_mode;
    kind_ = kind;
    bound_ = bound;
    if (bound == nullptr) return;
    bound->CopyTo(this);
    if (edit_ != nullptr) edit_->setText(QString::fromStdString(Text()));
    range_ = TimeCtrlRange(kind, scene, min, max, range_);
    if (slider_ != nullptr) {
        const QSignalBlocker block(slider_);
        slider_->setRange(0, 100);
    }
    UpdateSlider();
    UpdateColorList();
}

int CTimeCtrl::Commit() {
    if (bound_ != nullptr) CopyTo(bound_);
    return 1;
}

void CTimeCtrl::ApplyEditText() {
    if (edit_ == nullptr) return;
    SetExpression(edit_->text().toStdString());
    // Without a value at t = 0 there is nothing to place, so slider and colour list stay as they
    // were.
    if (Evaluate(0) == kNoValue) {
        platform::ask("Syntax Error.", platform::PromptKind::ok, platform::PromptSeverity::error);
        return;
    }
    UpdateSlider();
    UpdateColorList();
}

void CTimeCtrl::OnSliderMoved() {
    if (slider_ == nullptr) return;
    const double v = SliderValue(slider_->value(), range_, slider_->minimum(), slider_->maximum());
    std::string text;
    lorvex::DblVal_to_CString(text, v);
    if (edit_ != nullptr) {
        const QSignalBlocker block(edit_);
        edit_->setText(QString::fromStdString(text));
    }
    // The slider itself is not repositioned here, so rounding cannot move it under the user's
    // hand.
    SetExpression(text);
    UpdateColorList();
}

void CTimeCtrl::UpdateSlider() {
    if (slider_ == nullptr) return;
    const double a = Evaluate(0);
    if (a == kNoValue) return;
    const QSignalBlocker block(slider_);
    slider_->setValue(SliderPosition(a, range_, slider_->minimum(), slider_->maximum()));
}

void CTimeCtrl::UpdateColorList() {
    if (list_ == nullptr || list_mode_ == 0) return;
    const int channel = ColourChannel(kind_);
    const double v = Evaluate(0);
    if (channel < 0 || v == kNoValue) return;
    fenwic::COLORREF colour = list_->GetSelectedColor();
    const int byte = ColourChannelByte(kind_, v);
    // Replaces one byte and keeps the other two channels: with channel 1 and byte 0x80, 0x112233
    // becomes 0x118033.
    colour = (colour & ~(0xFFu << (8 * channel))) | (static_cast<fenwic::COLORREF>(byte) << (8 * channel));
    const QSignalBlocker block(list_);
    list_->SetCustomColor(colour & 0xFFFFFF);
    list_->CreateColorList(list_mode_);
}

void CTimeCtrl::OnColorSelected() {
    const int channel = ColourChannel(kind_);
    if (list_ == nullptr || channel < 0) return;
    const fenwic::COLORREF colour = list_->GetSelectedColor();
    // The reverse of UpdateColorList: 0x118033 with channel 1 gives 0x80.
    const int byte = static_cast<int>((colour >> (8 * channel)) & 0xFF);
    SetValue(ColourChannelValue(kind_, byte, 0));
    UpdateSlider();
    if (edit_ != nullptr) {
        const QSignalBlocker block(edit_);
        edit_->setText(QString::fromStdString(Text()));
    }
}

}  // namespace trevik
