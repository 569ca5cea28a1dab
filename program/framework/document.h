// A document: the data behind one or more views. Its template owns it; it goes when its
// last view's frame closes (or when the application closes every document).
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

#include "program/framework/cmd_target.h"

namespace fw {

class CDocTemplate;
class CView;
class CMDIChildWnd;

class CDocument : public CCmdTarget {
 public:
  CDocument();
  ~CDocument() override;
  CDocument(const CDocument&) = delete;
  CDocument& operator=(const CDocument&) = delete;

  const QString& GetTitle() const { return title_; }
  virtual void SetTitle(const QString& title);
  const QString& GetPathName() const { return pathName_; }
  // Sets the path and, with addToRecent, enters it in the application's recent-file list;
  // the title becomes the path's file name.
  virtual void SetPathName(const QString& path, bool addToRecent = true);

  bool IsModified() const { return modified_; }
  void SetModifiedFlag(bool modified = true) { modified_ = modified; }

  CDocTemplate* GetDocTemplate() const { return template_; }
  // A number that no other document of the run has: it tells a document apart from one
  // made later at the same address.
  uint64_t Serial() const { return serial_; }
  const std::vector<CView*>& Views() const { return views_; }
  // The frames that show the document, each once, in the order of their first views.
  std::vector<CMDIChildWnd*> Frames() const;
  void AddView(CView* view);
  // Removes the view; the captions of the frames that stay are numbered anew.
  void RemoveView(CView* view);
  // The caption of every frame of the document, numbered among them (":n" while it has
  // several): after a frame came or went.
  void UpdateFrameCounts();
  void UpdateAllViews(CView* sender, long hint = 0);

  // Open steps: a new empty document, or one read from a file. False keeps it from opening.
  virtual bool OnNewDocument();
  virtual bool OnOpenDocument(const QString& path);
  // Asks whether the document may close (offering to save it); false keeps it open.
  virtual bool SaveModified();
  // SaveModified, for a caller that goes on after the answer. The question may run an
  // event loop in which the document closes: it then stays in memory until it has
  // answered and is deleted after; `stillOpen` (when given) says whether it is still open.
  bool AskSaveModified(bool* stillOpen = nullptr);
  // May the frame close? The last frame of a document asks SaveModified.
  virtual bool CanCloseFrame(CMDIChildWnd* frame);
  // Closes every view's frame and lets the template delete the document.
  virtual void OnCloseDocument();

 private:
  friend class CDocTemplate;
  CDocTemplate* template_ = nullptr;
  QString title_;
  QString pathName_;
  bool modified_ = false;
  bool closing_ = false;
  uint64_t serial_;
  int questions_ = 0;     // AskSaveModified calls under way
  bool leftOver_ = false;  // closed during a question: deleted when the last one ends
  std::vector<CView*> views_;
};

}  // namespace fw
