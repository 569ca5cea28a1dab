// Which help topic belongs to a window: every dialog, wizard page, property page and
// child frame carries its help id (a dynamic property); a widget's topic is the help id
// of the nearest window around it that has one, unless a window around it answers for
// everything inside it (a sheet whose one topic covers all its pages). F1 asks for the
// help of the focus widget's topic wherever the focus is (a modal dialog too); Shift+F1
// and the Context Help command turn the pointer into a question mark, and the next click
// asks for the topic of the window clicked on (Escape leaves that mode).
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>

class QWidget;

namespace fw {

inline constexpr char kHelpIdProperty[] = "helpId";
inline constexpr char kHelpIdOfAllProperty[] = "helpIdOfAll";

void SetHelpId(QWidget* widget, uint32_t id);
// `window` answers every help request from inside it with `id` (0: no longer).
void SetHelpIdOfAll(QWidget* window, uint32_t id);
// The help id of the nearest window around `widget` (itself included) that answers for
// all inside it, else of `widget` or of the nearest window around it; 0 when none has one.
uint32_t HelpIdOf(const QWidget* widget);

// The one handler of help requests (the application's), for the keys and the mode.
using HelpHandler = std::function<void(uint32_t id)>;
// Installs the keys on the application; later calls replace the handler.
void InstallHelpKeys(HelpHandler handler);
// The question-mark pointer until the next click (its window's topic) or Escape.
void BeginContextHelp();
bool InContextHelp();

}  // namespace fw
