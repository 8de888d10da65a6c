#pragma once
// The start document: an empty document type whose only use is its type
// strings (the project file type "Sorvane Document", extension ".qvt").
// Projects are created and opened by the application's own commands; the
// framework's New and Open (Ctrl+N, Ctrl+O) do nothing.

#include <QMdiSubWindow>
#include <QString>
#include <QWidget>

namespace platform {
class Archive;
}

// Window title part, document name, new-file type name, filter name, filter
// extension, file-type identifier, file-type name.
inline constexpr const char* SORVANE_DOC_STRING =
    "\nSorvane\nSorvane\nSorvane Files (*.qvt)\n.qvt\nSorvane\nSorvane Document";

// Field k (0..6) of the document string; empty past its end.
QString StartDocString(int k);

class CStartDoc {
public:
    bool OnNewDocument() { return true; }
    // Nothing is read or written.
    void Serialize(platform::Archive&) {}
};

class CStartFrame : public QMdiSubWindow {
    Q_OBJECT
public:
    explicit CStartFrame(QWidget* parent = nullptr) : QMdiSubWindow(parent) {}
};

// Draws nothing.
class CStartView : public QWidget {
    Q_OBJECT
public:
    explicit CStartView(QWidget* parent = nullptr) : QWidget(parent) {}
};
