// The live logger list: every logger that some document shows, without duplicates, for
// the view manager's Links pane and the orderly close at exit. It holds no references of
// its own; its membership changes only under the logger lock.
#pragma once

#include <cstddef>
#include <vector>

class CLogger;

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

 private:
  std::vector<CLogger*> loggers_;
};

// The program's live logger list.
CLoggerList& GetLoggerList();
