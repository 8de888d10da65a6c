/*
 * Finds the path a scene command writes to; the dialog's own overwrite question is off because the
 * extension may be added after it closes, so MayReplaceFile is to be asked about the finished
 * path.
 */
#include "save_file.h"

#include <QFileDialog>

#include <filesystem>

#include "lorvex/paths.h"
#include "platform/prompt.h"
#include "trevik/scenes/time_file.h"

namespace trevik {

std::string ChooseSaveFile(QWidget* parent, const QString& title, const std::string& start, const QString& filter,
                           const std::string& extension) {
    const QString chosen = QFileDialog::getSaveFileName(parent, title, QString::fromStdString(start), filter, nullptr,
                                                        QFileDialog::DontConfirmOverwrite);
    if (chosen.isEmpty()) return {};
    std::string path = chosen.toStdString();
    std::string folder, name;
    lorvex::GetPathAndName(path, folder, name);
    // A dot anywhere in the name counts as an extension: "plot" with "avi" becomes "plot.avi",
    // while "plot.v2" stays unchanged.
    if (name.find('.') == std::string::npos) path += "." + extension;
    return path;
}

std::string ProposedTitle(const std::string& name) {
    return CheckPlainFileName(name).empty() ? name : std::string("Untitled");
}

bool MayReplaceFile(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::exists(path, error)) return true;
    return platform::ask(path + " already exists.\nDo you want to replace it?", platform::PromptKind::yes_no,
                         platform::PromptSeverity::warning) == platform::PromptAnswer::yes;
}

}  // namespace trevik
