#pragma once
// Choosing the file a scene command writes: the save dialog, the extension
// appended to a name without one, and the question before a file is
// replaced, asked about the name that is really written.

#include <QString>

#include <string>

class QWidget;

namespace trevik {

// The chosen path with "." + extension appended when the name has none;
// empty when the user cancelled.  The dialog itself asks nothing.
std::string ChooseSaveFile(QWidget* parent, const QString& title, const std::string& start, const QString& filter,
                           const std::string& extension);
// A scene's name as the proposed title of a file: the name itself when it
// is a plain file name, else "Untitled" (a name never picks the folder).
std::string ProposedTitle(const std::string& name);
// True when no file of that name exists or the user agrees to replace it.
bool MayReplaceFile(const std::string& path);

}  // namespace trevik
