/*
 * Holds an owner, a parent, two system fonts and, if a main frame exists, its explorer tree; the
 * destructor clears the pointers without deleting what they point to.
 */
#include "frame/sorvane_object.h"

#include <QFontDatabase>

#include "frame/main_frame.h"

CSorvaneObject::CSorvaneObject() : CSorvaneObject(nullptr, nullptr) {}

CSorvaneObject::CSorvaneObject(QWidget* owner, QWidget* parent)
    : m_pOwner(owner),
      m_pParent(parent),
      m_NormalFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont)),
      m_FixedFont(QFontDatabase::systemFont(QFontDatabase::FixedFont)) {
    if (CMainFrame* frame = GetMainFrame()) m_pExplorerTree = frame->GetExplorerBar();
}

CSorvaneObject::~CSorvaneObject() {
    m_pOwner = nullptr;
    m_pParent = nullptr;
    m_pExplorerTree = nullptr;
}
