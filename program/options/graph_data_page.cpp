/*
 * Edits a graph's title and comment, each with a flag that says whether the text is the document's
 * own. Typing clears the flag of that text, and the three-state box shows both flags together; a
 * click on it sets or clears both and, when setting, fetches the document's texts. OnApply stores
 * texts and flags in the graph, then passes the texts to the document and tells the view.
 */
#include "program/options/graph_data_page.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "program/document/brenic_doc.h"
#include "program/graph/graph_data.h"
#include "program/graph/graph_view.h"
#include "program/options/options_text_ids.h"
#include "program/binding/resource_module.h"

namespace {

void SetBit(uint16_t& flags, uint16_t bit, bool on) { flags = static_cast<uint16_t>(on ? flags | bit : flags & ~bit); }

QPlainTextEdit* MakeTextEdit(QWidget* parent) {
  auto* edit = new QPlainTextEdit(parent);
  // Tab moves to the next control instead of going into the text.
  edit->setTabChangesFocus(true);
  edit->setLineWrapMode(QPlainTextEdit::NoWrap);
  // A few lines: titles and comments are short, but may have more than one.
  edit->setFixedHeight(edit->fontMetrics().lineSpacing() * 4 + 2 * edit->frameWidth() + 8);
  return edit;
}

}  // namespace

CGraphDataPropPage::CGraphDataPropPage(CGraphData* graph, CGraphView* view)
    : COptionPage(kTemplate, optstr::kGraphDataCaption),
      graph_(graph),
      view_(view),
      titleEdit_(Named(MakeTextEdit(this), kTitleEdit)),
      commentEdit_(Named(MakeTextEdit(this), kCommentEdit)),
      defaultsBox_(Named(new QCheckBox(DisplayText(optstr::kGraphUseDefaults), this), kUseDefaultsBox)) {
  auto* titleLabel = new QLabel(DisplayText(optstr::kGraphTitleText), this);
  titleLabel->setBuddy(titleEdit_);
  auto* commentLabel = new QLabel(DisplayText(optstr::kGraphCommentText), this);
  commentLabel->setBuddy(commentEdit_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(titleLabel);
  layout->addWidget(titleEdit_);
  layout->addSpacing(4);
  layout->addWidget(commentLabel);
  layout->addWidget(commentEdit_);
  layout->addSpacing(4);
  layout->addWidget(defaultsBox_);
  layout->addStretch(1);
  // The third state is for showing one flag set without the other.
  defaultsBox_->setTristate(true);

  connect(titleEdit_, &QPlainTextEdit::textChanged, this, [this] { OnTyped(true); });
  connect(commentEdit_, &QPlainTextEdit::textChanged, this, [this] { OnTyped(false); });
  connect(defaultsBox_, &QCheckBox::clicked, this, [this] { OnUseDefaults(); });
}

bool CGraphDataPropPage::OnInitDialog() {
  if (graph_ != nullptr) {
    title_ = QString::fromStdString(graph_->title);
    comment_ = QString::fromStdString(graph_->comment);
    autoTitle_ = (graph_->flags & CGraphData::kAutoTitle) != 0;
    autoComment_ = (graph_->flags & CGraphData::kAutoComment) != 0;
  }
  // The document's texts are there only for a graph of a document.
  defaultsBox_->setEnabled(view_ != nullptr);
  return COptionPage::OnInitDialog();
}

// Ticked means both flags, half ticked just one: after typing a comment over two automatic texts,
// only the title's flag is left and the box is half ticked.
void CGraphDataPropPage::ShowFlags() {
  const QSignalBlocker block(defaultsBox_);
  defaultsBox_->setCheckState(autoTitle_ && autoComment_   ? Qt::Checked
                              : autoTitle_ || autoComment_ ? Qt::PartiallyChecked
                                                           : Qt::Unchecked);
}

void CGraphDataPropPage::LoadControls() {
  titleEdit_->setPlainText(title_);
  commentEdit_->setPlainText(comment_);
  ShowFlags();
}

bool CGraphDataPropPage::SaveControls() {
  title_ = titleEdit_->toPlainText();
  comment_ = commentEdit_->toPlainText();
  return true;
}

void CGraphDataPropPage::OnTyped(bool title) {
  // setPlainText raises textChanged too, so without this test filling the edits would clear both
  // flags.
  if (Filling()) return;
  // A typed text is the user's own from now on.
  (title ? autoTitle_ : autoComment_) = false;
  ShowFlags();
  MarkModified();
}

void CGraphDataPropPage::OnUseDefaults() {
  // A click turns both on, or both off when both were on; the box never stops half way.
  const bool on = !(autoTitle_ && autoComment_);
  autoTitle_ = autoComment_ = on;
  CBrenicDoc* doc = view_ != nullptr ? view_->Document() : nullptr;
  // Fetching replaces what the edits held. When the flags go off, or there is no document, the
  // texts stay and only the box is redrawn.
  if (on && doc != nullptr) {
    title_ = QString::fromStdString(doc->GetFirstCustomText(0));
    comment_ = QString::fromStdString(doc->GetFirstCustomText(1));
    UpdateData(false);
  } else {
    ShowFlags();
  }
  MarkModified();
}

bool CGraphDataPropPage::OnApply() {
  if (!IsModified() || graph_ == nullptr) return EndApply();
  // Both flags are written each time, so a cleared one is removed from the graph as well.
  SetBit(graph_->flags, CGraphData::kAutoTitle, autoTitle_);
  SetBit(graph_->flags, CGraphData::kAutoComment, autoComment_);
  graph_->title = title_.toStdString();
  graph_->comment = comment_.toStdString();
  graph_->flags |= CGraphData::kModified;
  const bool done = EndApply();
  if (view_ != nullptr) {
    if (CBrenicDoc* doc = view_->Document()) {
      // The document gets both texts whether or not their flags are set, and before the view is
      // told, so the view finds graph and document in agreement.
      doc->SetAllCustomText(0, graph_->title);
      doc->SetAllCustomText(1, graph_->comment);
    }
    view_->OnPageApplied(this);
  }
  return done;
}
