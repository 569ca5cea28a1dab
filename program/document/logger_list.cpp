/*
 * Keeps loggers in a plain vector, free of duplicates because each append is preceded by a linear
 * search. A change and the watcher's notice of it fall inside one hold of the logger lock, so
 * DropWatcher on another thread waits until a running notice has ended. Only the closing in
 * ReleaseAll happens after that function's own hold has ended.
 */
#include "program/document/logger_list.h"

#include <algorithm>

#include "platform/named_mutex.h"
#include "program/document/logger.h"

int CLoggerList::AddUnique(CLogger* logger) {
  plat::NamedMutexLock lock(LoggerLock());
  auto it = std::find(loggers_.begin(), loggers_.end(), logger);
  if (it != loggers_.end()) return static_cast<int>(it - loggers_.begin());
  loggers_.push_back(logger);
  if (watcher_ != nullptr) watcher_->LoggerAdded(logger);
  return static_cast<int>(loggers_.size()) - 1;
}

void CLoggerList::Remove(CLogger* logger) {
  plat::NamedMutexLock lock(LoggerLock());
  auto it = std::find(loggers_.begin(), loggers_.end(), logger);
  if (it == loggers_.end()) return;
  loggers_.erase(it);
  if (watcher_ != nullptr) watcher_->LoggerRemoved(logger);
}

void CLoggerList::SetWatcher(CLoggerListWatcher* watcher) {
  plat::NamedMutexLock lock(LoggerLock());
  watcher_ = watcher;
}

void CLoggerList::DropWatcher(const CLoggerListWatcher* watcher) {
  plat::NamedMutexLock lock(LoggerLock());
  if (watcher_ == watcher) watcher_ = nullptr;
}

bool CLoggerList::Contains(const CLogger* logger) const {
  plat::NamedMutexLock lock(LoggerLock());
  return std::find(loggers_.begin(), loggers_.end(), logger) != loggers_.end();
}

void CLoggerList::ReleaseAll() {
  // Swapping the members out first means the list is already empty when the watcher is told and
  // when the loggers close, so a Remove arriving during either finds nothing and sends no second
  // notice.
  std::vector<CLogger*> members;
  {
    plat::NamedMutexLock lock(LoggerLock());
    members.swap(loggers_);
    if (watcher_ != nullptr) {
      for (CLogger* logger : members) watcher_->LoggerRemoved(logger);
    }
  }
  for (CLogger* logger : members) logger->CloseWhenUnused();
}

CLoggerList& GetLoggerList() {
  static CLoggerList list;
  return list;
}
