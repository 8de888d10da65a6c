#include "glemmar/import_objects.h"

namespace glemmar {

CImportConnection::~CImportConnection() = default;
CImportData::~CImportData() = default;
CImportPage::~CImportPage() = default;
CImportScene::~CImportScene() = default;

}  // namespace glemmar
