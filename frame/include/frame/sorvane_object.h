#pragma once
// CSorvaneObject: the mix-in of the frame's own windows (the variables and
// special-functions windows and their parts).  It hands each of them its
// owner and parent, the main frame's explorer bar (for inserting and
// looking up their explorer nodes) and two ready fonts: the system's
// general user-interface font and its fixed-pitch font.
//
// Construct it only after the main frame has created its explorer bar;
// without a main frame the explorer pointer stays null.
//
// CSorvaneCustom is an empty base class kept for the workbenches'
// customisation objects.

#include <QFont>

class QWidget;
namespace glemmar {
class CExplorerTree;
}

class CSorvaneObject {
public:
    CSorvaneObject();
    CSorvaneObject(QWidget* owner, QWidget* parent);
    virtual ~CSorvaneObject();
    CSorvaneObject(const CSorvaneObject&) = delete;
    CSorvaneObject& operator=(const CSorvaneObject&) = delete;

    QWidget* GetOwner() const noexcept { return m_pOwner; }
    QWidget* GetParentWnd() const noexcept { return m_pParent; }
    glemmar::CExplorerTree* GetExplorerTree() const noexcept { return m_pExplorerTree; }
    const QFont& GetNormalFont() const noexcept { return m_NormalFont; }
    const QFont& GetFixedFont() const noexcept { return m_FixedFont; }

protected:
    QWidget* m_pOwner = nullptr;
    QWidget* m_pParent = nullptr;
    glemmar::CExplorerTree* m_pExplorerTree = nullptr;
    // Copies of the stock fonts: changing them never affects other windows.
    QFont m_NormalFont;
    QFont m_FixedFont;
};

class CSorvaneCustom {
public:
    CSorvaneCustom() = default;
    CSorvaneCustom(const CSorvaneCustom&) = default;
    CSorvaneCustom& operator=(const CSorvaneCustom&) = default;
    virtual ~CSorvaneCustom() = default;
};
