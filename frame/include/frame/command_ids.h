#pragma once
// Command ids of the frame's menus, tool bar and application commands.

inline constexpr int ID_FILE_NEW_PROJECT = 35003;
inline constexpr int ID_FILE_OPEN_PROJECT = 35004;
inline constexpr int ID_FILE_SAVE_PROJECT = 35005;
inline constexpr int ID_FILE_SAVE_PROJECT_AS = 35006;
inline constexpr int ID_FILE_CLOSE_PROJECT = 35007;
inline constexpr int ID_FILE_EXIT = 35008;
inline constexpr int ID_VIEW_MAINBAR = 35009;
inline constexpr int ID_VIEW_STATUSBAR = 35010;
inline constexpr int ID_VIEW_EXPLORER = 35011;
inline constexpr int ID_PROJECT_CONFIGURATION = 35012;
inline constexpr int ID_PROJECT_VARIABLES = 35013;
inline constexpr int ID_PROJECT_ZORBELS = 35014;
inline constexpr int ID_HELP_SORVANE_WWW = 35015;
inline constexpr int ID_FILE_TUTORIALS = 35016;

inline constexpr int ID_FILE_NEW = 57600;
inline constexpr int ID_FILE_OPEN = 57601;
inline constexpr int ID_FILE_SAVE = 57603;
inline constexpr int ID_FILE_PRINT_SETUP = 57606;
inline constexpr int ID_FILE_PRINT = 57607;
inline constexpr int ID_FILE_PRINT_PREVIEW = 57609;
inline constexpr int ID_FILE_MRU_FIRST = 57616;
inline constexpr int ID_FILE_MRU_LAST = 57631;
inline constexpr int ID_WINDOW_ARRANGE = 57649;
inline constexpr int ID_WINDOW_CASCADE = 57650;
inline constexpr int ID_WINDOW_TILE_HORZ = 57651;
inline constexpr int ID_APP_ABOUT = 57664;
inline constexpr int ID_HELP_INDEX = 57666;
inline constexpr int ID_HELP_FINDER = 57667;
inline constexpr int ID_HELP_USING = 57668;
inline constexpr int ID_CONTEXT_HELP = 57669;
inline constexpr int ID_HELP = 57670;
inline constexpr int ID_DEFAULT_HELP = 57671;
