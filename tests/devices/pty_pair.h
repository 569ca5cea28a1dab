// A pseudo-terminal pair for a simulated device: the device works on the master side, the
// code under test opens the slave by its path like any serial port.
#pragma once

#include <string>

namespace simdev {

class PtyPair {
 public:
  // Throws std::system_error when no pseudo-terminal can be had.
  PtyPair();
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  // Non-blocking; -1 once closed.
  int Master() const { return master_; }
  // A descriptor of the slave held by the pair itself, so that the master never sees a
  // hangup while the code under test has the port closed. Nobody reads it.
  int Slave() const { return slave_; }
  const std::string& SlavePath() const { return slavePath_; }

  // The device end goes away: the slave is hung up and its path disappears.
  void CloseMaster();
  // A new pair in place of this one (a new slave path); throws as the constructor does.
  void Reopen();

 private:
  void Open();

  int master_ = -1;
  int slave_ = -1;
  std::string slavePath_;
};

}  // namespace simdev
