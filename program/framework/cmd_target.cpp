/*
 * Maps command ids to functions, both to run a command and to report its state. Four maps hold the
 * registrations, for single ids and for ranges, each with and without update functions. OnCmdMsg
 * and OnUpdateCmdMsg look for a single id first and then for a range; false tells the caller that
 * this target does not handle the id.
 */
#include "program/framework/cmd_target.h"

#include <QAction>
#include <QVariant>

#include <utility>

namespace fw {

QAction* MakeCommandAction(int id, const QString& text, QObject* parent) {
  auto* action = new QAction(text, parent);
  action->setObjectName(QString::number(id));
  action->setProperty(kCommandIdProperty, id);
  return action;
}

int CommandIdOf(const QObject* action) {
  if (action == nullptr) return 0;
  QVariant id = action->property(kCommandIdProperty);
  return id.isValid() ? id.toInt() : 0;
}

void CCmdTarget::OnCommand(int id, std::function<void()> handler) {
  handlers_[id] = std::move(handler);
}

void CCmdTarget::OnCommandRange(int first, int last, std::function<void(int)> handler) {
  // Both ends belong to the range: 100 to 109 covers ten ids. Registering the same first id again
  // replaces the earlier range.
  ranges_[first] = Range{last, std::move(handler)};
}

void CCmdTarget::OnUpdateCommand(int id, std::function<void(CCmdUI&)> update) {
  updates_[id] = std::move(update);
}

void CCmdTarget::OnUpdateCommandRange(int first, int last, std::function<void(CCmdUI&)> update) {
  updateRanges_[first] = UpdateRange{last, std::move(update)};
}

bool CCmdTarget::HasCommandHandler(int id) const {
  if (handlers_.count(id) != 0) return true;
  for (const auto& [first, range] : ranges_) {
    if (id >= first && id <= range.last) return true;
  }
  return false;
}

bool CCmdTarget::OnCmdMsg(int id) {
  if (auto it = handlers_.find(id); it != handlers_.end()) {
    // A copy: the handler may replace the map's entry while it runs.
    auto handler = it->second;
    handler();
    return true;
  }
  // The map is sorted by first id, so where ranges overlap the one that starts lowest wins.
  for (auto& [first, range] : ranges_) {
    if (id >= first && id <= range.last) {
      auto handler = range.handler;
      handler(id);
      return true;
    }
  }
  return false;
}

bool CCmdTarget::OnUpdateCmdMsg(CCmdUI& ui) {
  int id = ui.Id();
  if (auto it = updates_.find(id); it != updates_.end()) {
    // CCmdUI starts out disabled. Enabling it first lets an update handler that only sets a check
    // mark leave the command usable; to grey it out, the handler must call Enable(false).
    ui.Enable(true);
    it->second(ui);
    return true;
  }
  for (auto& [first, range] : updateRanges_) {
    if (id >= first && id <= range.last) {
      ui.Enable(true);
      range.update(ui);
      return true;
    }
  }
  bool handled = handlers_.count(id) != 0;
  for (auto& [first, range] : ranges_) {
    if (id >= first && id <= range.last) handled = true;
  }
  if (handled) ui.Enable(true);
  return handled;
}

}  // namespace fw
