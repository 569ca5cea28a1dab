// The live logger list: every logger that some document shows, without duplicates, for
// the view manager's Links pane and the orderly close at exit. It holds no references of
// its own; its membership changes only under the logger lock.
#pragma once

#include <cstddef>
#include <vector>

class CLogger;

// Who hears of the changes of the live list (the view manager's Links pane). It is told
// under the logger lock, on the thread that made the change, and only of real changes.
class CLoggerListWatcher {
 public:
  virtual ~CLoggerListWatcher() = default;
  virtual void LoggerAdded(CLogger* logger) = 0;
  virtual void LoggerRemoved(CLogger* logger) = 0;
};

class CLoggerList {
 public:
  // The index of the logger, appended when absent.
  int AddUnique(CLogger* logger);
  void Remove(CLogger* logger);
  // Closes every member when unused (see CLogger::CloseWhenUnused) and empties the list.
  void ReleaseAll();
  bool Contains(const CLogger* logger) const;
  int Size() const { return static_cast<int>(loggers_.size()); }
  CLogger* At(int index) const { return loggers_[static_cast<size_t>(index)]; }
  // The one watcher (null: none); it hears nothing of the members it finds already there.
  void SetWatcher(CLoggerListWatcher* watcher);
  // No watcher any more, when `watcher` is still the one.
  void DropWatcher(const CLoggerListWatcher* watcher);

 private:
  std::vector<CLogger*> loggers_;
  CLoggerListWatcher* watcher_ = nullptr;
};

// The program's live logger list.
CLoggerList& GetLoggerList();
