/*
 * Supplies the numbers that tie menu entries, toolbar buttons, shortcuts and status indicators to
 * their commands. The frame files its actions under these ids, so two commands must not share one.
 * None may be 0, which the menu and toolbar lists read as a separator.
 */
#pragma once
// Command ids and other resource numbers, with their numeric values.

#include "platform/winmsg.h"

// Menu "工程"
constexpr UINT ID_OPEN_PROJECT = 32784;
constexpr UINT ID_NEW_PROJECT = 32785;
constexpr UINT ID_SAVE_PROJECT = 32787;
constexpr UINT ID_SET_DEFAULT = 32806;
constexpr UINT ID_ADD_PAGE = 32771;
constexpr UINT ID_DELETE_PAGE = 32786;
constexpr UINT ID_DELETE_ALL = 32804;
// Menu "操作"
constexpr UINT ID_OPEN_ALL = 32788;
constexpr UINT ID_CLOSE_ALL = 32800;
constexpr UINT ID_CONNECT_ALL = 32796;
constexpr UINT ID_DISCONNECT_ALL = 32795;
constexpr UINT ID_START_ALL = 32789;
constexpr UINT ID_STOP_ALL = 32790;
constexpr UINT ID_ODD_SEND = 32809;
constexpr UINT ID_EVEN_SEND = 32810;
constexpr UINT ID_CLEAR_CURRENT_CMD = 32773;
constexpr UINT ID_CLEAR_ALL = 32791;
constexpr UINT ID_LOG_ALL = 32811;
constexpr UINT ID_UNLOG_ALL = 32812;
// Menu "系统"
constexpr UINT ID_SETTINGS = 32802;
// Framework commands
constexpr UINT ID_FILE_NEW = 57600;
constexpr UINT ID_FILE_OPEN = 57601;
constexpr UINT ID_FILE_SAVE = 57603;
constexpr UINT ID_APP_EXIT = 57665;
constexpr UINT ID_APP_ABOUT = 57664;
constexpr UINT ID_HELP_FINDER = 57667;  // 使用说明
constexpr UINT ID_VIEW_TOOLBARS_PLACEHOLDER = 59392;
constexpr UINT ID_VIEW_STATUS_BAR = 59393;
constexpr UINT ID_WINDOW_MANAGER = 131;
constexpr UINT ID_VIEW_CUSTOMIZE = 126;
// Both ends are included, and createActions makes an action for each number between them.
// createMenus writes 210 to 218 as literals, so moving the range means changing those lists too.
constexpr UINT ID_VIEW_APPLOOK_FIRST = 210;  // 210..218
constexpr UINT ID_VIEW_APPLOOK_LAST = 218;
constexpr UINT ID_INDICATOR_CAPS = 59137;
constexpr UINT ID_INDICATOR_NUM = 59138;
constexpr UINT ID_INDICATOR_SCRL = 59139;
// User toolbars
constexpr UINT ID_USER_TOOLBAR_FIRST = 0xE828;
// Inclusive: 0xE828 to 0xE831 makes ten ids.
constexpr UINT ID_USER_TOOLBAR_LAST = 0xE831;
