// Commands by number. A command is a QAction carrying its id; the frames route a triggered
// command to the first target that handles it (active view, its document, the child frame,
// the main frame, the application), and ask the same chain whether it is enabled. A
// command that no target handles is disabled, so a menu entry whose work does not exist
// yet is greyed out rather than silently doing nothing.
#pragma once

#include <QString>

#include <functional>
#include <map>

class QAction;
class QObject;

namespace fw {

inline constexpr char kCommandIdProperty[] = "commandId";

// An action for command `id`: its objectName is the id in decimal and it carries the id
// in the property "commandId".
QAction* MakeCommandAction(int id, const QString& text, QObject* parent);
// The command id an action carries; 0 when it carries none.
int CommandIdOf(const QObject* action);

// The state an update handler sets for one command.
class CCmdUI {
 public:
  explicit CCmdUI(int id) : id_(id) {}
  int Id() const { return id_; }
  void Enable(bool on = true) { enabled_ = on; }
  void SetCheck(bool on = true) { checked_ = on; checkable_ = true; }
  bool IsEnabled() const { return enabled_; }
  bool IsChecked() const { return checked_; }
  bool IsCheckable() const { return checkable_; }

 private:
  int id_;
  bool enabled_ = false;
  bool checked_ = false;
  bool checkable_ = false;
};

class CCmdTarget {
 public:
  virtual ~CCmdTarget() = default;

  // Runs the command when this target has a handler for it; true when it did.
  virtual bool OnCmdMsg(int id);
  // Sets the command's state when this target handles it; true when it did. A handler
  // without an update handler leaves the command enabled.
  virtual bool OnUpdateCmdMsg(CCmdUI& ui);

 protected:
  // Whether this target has a handler for the command (an update handler alone is none).
  bool HasCommandHandler(int id) const;
  void OnCommand(int id, std::function<void()> handler);
  void OnCommandRange(int first, int last, std::function<void(int)> handler);
  void OnUpdateCommand(int id, std::function<void(CCmdUI&)> update);
  void OnUpdateCommandRange(int first, int last, std::function<void(CCmdUI&)> update);

 private:
  struct Range {
    int last;
    std::function<void(int)> handler;
  };
  struct UpdateRange {
    int last;
    std::function<void(CCmdUI&)> update;
  };
  std::map<int, std::function<void()>> handlers_;
  std::map<int, Range> ranges_;  // by first id
  std::map<int, std::function<void(CCmdUI&)>> updates_;
  std::map<int, UpdateRange> updateRanges_;
};

}  // namespace fw
