/*
 * Holds the menu text, status-bar prompt and tooltip of the frame's commands in one constant table
 * and finds an entry by command id. The table is fixed at compile time and nothing changes it, so
 * a lookup needs no set-up call.
 */
#include "shell/commands.h"

#include <array>

namespace {
// Each entry gives id, menu text, prompt and tooltip in that order; the last three share a type,
// so a swap would compile unnoticed. A missing prompt or tooltip is "" and not null. An "&" in a
// menu text marks the mnemonic letter that follows it. The array's size is deduced, so a new
// command needs only a new entry.
constexpr std::array kCommands{
    CommandText{ID_OPEN_PROJECT, "打开工程", "打开工程现有工程", "打开工程"},
    CommandText{ID_NEW_PROJECT, "新建工程", "新建调试工程", "新建工程"},
    CommandText{ID_SAVE_PROJECT, "保存工程", "", ""},
    CommandText{ID_SET_DEFAULT, "设置为默认", "", ""},
    CommandText{ID_ADD_PAGE, "添加调试", "新建一个调试窗口", "新建调试"},
    CommandText{ID_DELETE_PAGE, "删除调试", "删除一个调试窗口", "删除调试"},
    CommandText{ID_DELETE_ALL, "删除所有", "", ""},
    CommandText{ID_OPEN_ALL, "打开所有", "打开工程中所有页面", "打开所有"},
    CommandText{ID_CLOSE_ALL, "关闭所有", "关闭所有已经打开的调试窗口", "关闭所有"},
    CommandText{ID_CONNECT_ALL, "连接所有", "连接所有测试", "连接所有"},
    CommandText{ID_DISCONNECT_ALL, "断开所有", "断开所有测试", "断开所有"},
    CommandText{ID_START_ALL, "所有窗口开始", "所有测试窗口开始自动发送", "开始所有"},
    CommandText{ID_STOP_ALL, "所有窗口停止", "所有测试停止自动发送", "停止所有"},
    CommandText{ID_ODD_SEND, "奇数窗口发送", "所有奇数窗口开始自动发送", "奇数窗口发送"},
    CommandText{ID_EVEN_SEND, "偶数窗口发送", "所有偶数窗口开始自动发送", "偶数窗口发送"},
    CommandText{ID_CLEAR_CURRENT_CMD, "当前清零", "发送、接收字节归零", "计数清零"},
    CommandText{ID_CLEAR_ALL, "全部清零", "所有页面收发都清零", "全部清零"},
    CommandText{ID_LOG_ALL, "所有窗口开始记录", "所有测试窗口开始记录到文件", "开始记录"},
    CommandText{ID_UNLOG_ALL, "所有窗口停止记录", "所有测试窗口停止记录到文件", "停止记录"},
    CommandText{ID_SETTINGS, "设置", "", ""},
    CommandText{ID_HELP_FINDER, "使用说明", "打开本程序的使用说明", "使用说明"},
    CommandText{ID_APP_ABOUT, "关于本程序", "显示程序信息、版本号和版权", "关于"},
    CommandText{ID_VIEW_STATUS_BAR, "状态栏(&S)", "显示或隐藏状态栏", "切换状态栏"},
    CommandText{ID_VIEW_TOOLBARS_PLACEHOLDER, "<占位符>", "显示或隐藏工具栏和停靠窗口", ""},
    CommandText{ID_WINDOW_MANAGER, "窗口(&W)...", "管理当前打开的窗口", "窗口"},
    CommandText{ID_VIEW_CUSTOMIZE, "自定义...", "自定义工具栏", "自定义"},
    CommandText{210, "Windows 2000(&2)", "Windows 2000", ""},
    CommandText{211, "Office XP(&X)", "Office XP", ""},
    CommandText{212, "Windows XP(&W)", "Windows XP", ""},
    CommandText{213, "Office 2003(&3)", "Office 2003", ""},
    CommandText{214, "Visual Studio.NET 2005(&5)", "Visual Studio.NET 2005", ""},
    CommandText{215, "蓝色样式(&B)", "蓝色样式", ""},
    CommandText{216, "黑色样式(&L)", "黑色样式", ""},
    CommandText{217, "银色样式(&S)", "银色样式", ""},
    CommandText{218, "水绿色样式(&A)", "水绿色样式", ""},
    CommandText{ID_FILE_NEW, "新建(&N)", "创建新文档", "新建"},
    CommandText{ID_FILE_OPEN, "打开(&O)...", "打开现有文档", "打开"},
    CommandText{ID_APP_EXIT, "退出(&X)", "退出应用程序；提示保存文档", "退出"},
    CommandText{ID_FILE_SAVE, "保存(&S)", "保存活动文档", "保存"},
    CommandText{ID_EDIT_UNDO, "撤消(&U)", "撤消上一操作", "撤消"},
    CommandText{ID_EDIT_CUT, "剪切(&T)", "剪切所选内容，将其放入剪贴板", "剪切"},
    CommandText{ID_EDIT_COPY, "复制(&C)", "复制所选内容，将其放入剪贴板", "复制"},
    CommandText{ID_EDIT_PASTE, "粘贴(&P)", "插入剪贴板内容", "粘贴"},
    CommandText{ID_NEXT_PANE, "下一窗格", "切换到下一个窗口窗格", "下一窗格"},
    CommandText{ID_PREV_PANE, "上一窗格", "切换回上一个窗口窗格", "上一窗格"},
};
}  // namespace

// A linear scan in which the first match wins, so a second entry with the same id would never be
// found. The returned pointer refers to the static table and stays valid for the whole run;
// callers must handle null for an id without an entry.
const CommandText* FindCommandText(UINT id) {
  for (const auto& c : kCommands)
    if (c.id == id) return &c;
  return nullptr;
}
