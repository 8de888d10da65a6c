#pragma once
// The bar above a scene view: the page-view zoom, the printer page the
// scene is laid out for with the page set-up, the switch of the scene
// frame, and the background colour.

#include <QString>
#include <QWidget>

#include "fenwic/handles.h"
#include "trevik/scenes/view_records.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace glemmar {
class CColorList;
}

namespace trevik {

class CPlot3DFrm;

class CSceneBar : public QWidget {
    Q_OBJECT
public:
    explicit CSceneBar(CPlot3DFrm& frame);

    // The swatch follows the background the view paints with.
    void SetBackgroundColor(int red, int green, int blue);
    void SetPageText(const QString& text);
    int zoom_percent() const { return zoom_percent_; }
    // A zoom typed or chosen, in percent (25 to 100).
    void ApplyZoom(int percent, bool move_spin);
    // The field shows the zoom the view draws at: the bar's times the
    // wheel's.
    void ShowViewZoom();

    SceneBarRecord StoreRecord() const;
    void LoadRecord(const SceneBarRecord& record);

    QComboBox* zoom() const { return zoom_; }
    glemmar::CColorList* colours() const { return colours_; }

private:
    void OnColourChosen(fenwic::COLORREF colour);
    void OnZoomFieldLeft();
    // A zoom the user sets in the bar is the view's whole zoom: the wheel's
    // goes back to one.
    void UserZoom(int percent, bool move_spin);

    CPlot3DFrm& frame_;
    QComboBox* zoom_;
    QSpinBox* spin_;
    QLineEdit* page_;
    glemmar::CColorList* colours_;
    int zoom_percent_ = 100;
    int item_height_ = 16;
    bool filling_ = false;
    // The text the wheel last put in the field; leaving the field with it
    // unchanged is no zoom typed.
    QString wheel_text_;
};

}  // namespace trevik
