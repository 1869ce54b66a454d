#pragma once
// Which files may be opened as a project. A project is opened only from a
// file that is missing or empty (a new project) or that holds a [dpj]
// section, so nothing is ever written into a file of another kind.

#include <QString>

// "" when `path` may be opened as a project; otherwise the message for the
// user: "不是工程文件 <path>" or "无法读取工程文件 <path>".
QString ProjectFileProblem(const QString& path);
