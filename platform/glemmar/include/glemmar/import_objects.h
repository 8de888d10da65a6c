#pragma once
// Records in which a workbench hands data over to the other workbenches:
// a data table (message 35018), a 2D plot page (35019) or a 3D scene
// (35020).  The sender creates the record, the frame relays its address to
// every workbench window, and the sender deletes it afterwards.

namespace glemmar {

inline constexpr int UM_IMPORT_DATA = 35018;
inline constexpr int UM_IMPORT_PAGE = 35019;
inline constexpr int UM_IMPORT_SCENE = 35020;

class CImportConnection {
public:
    CImportConnection() = default;
    virtual ~CImportConnection();
    CImportConnection(const CImportConnection&) = delete;
    CImportConnection& operator=(const CImportConnection&) = delete;
};

class CImportData : public CImportConnection {
public:
    CImportData() = default;
    ~CImportData() override;
};

class CImportPage : public CImportConnection {
public:
    CImportPage() = default;
    ~CImportPage() override;
};

class CImportScene : public CImportConnection {
public:
    CImportScene() = default;
    ~CImportScene() override;
};

}  // namespace glemmar
