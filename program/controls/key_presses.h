// CKeyPresses: the keys a control received the press of and that are not yet let go. A
// control that acts when a key is let go acts only on such a key: a prompt that closes on
// the press of Enter leaves the key's release to the control beneath it, which must not
// take it for a key of its own.
#pragma once

#include <vector>

class QKeyEvent;

class CKeyPresses {
 public:
  // A key pressed while the control has the focus; a repeat changes nothing.
  void Press(const QKeyEvent& event);
  // Whether the key let go was pressed here (a repeat is not let go); the press is then
  // forgotten.
  bool Release(const QKeyEvent& event);
  // The focus went elsewhere: a key held now is let go there.
  void Forget() { keys_.clear(); }

 private:
  std::vector<int> keys_;
};
