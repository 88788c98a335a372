#include "vcl/Mask.h"

#include <QFocusEvent>
#include <QLineEdit>
#include <QMouseEvent>

namespace {

// The Qt input-mask character for a platform mask character (none for a literal).
QChar QtMaskChar(QChar ch) {
  switch (ch.unicode()) {
    case '0':
      return QLatin1Char('9');
    case '9':
      return QLatin1Char('0');
    case '#':
      return QLatin1Char('#');
    case 'L':
      return QLatin1Char('A');
    case 'l':
      return QLatin1Char('a');
    case 'A':
      return QLatin1Char('N');
    case 'a':
      return QLatin1Char('n');
    case 'C':
      return QLatin1Char('X');
    case 'c':
      return QLatin1Char('x');
    default:
      return QChar();
  }
}

// A click into an edit whose positions are all blank puts the caret on the first position
// that takes a character, wherever the click landed: typing then fills the edit from the
// left instead of being dropped past its last position. A drag that selects keeps its
// selection. The edit is the focus of its window then, whether or not the window system has
// made that window the active one yet.
class TBlankClickFilter : public QObject {
 public:
  explicit TBlankClickFilter(TMaskEdit* edit, QLineEdit* widget)
      : QObject(widget), edit_(edit), widget_(widget) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonRelease && watched == widget_ &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
        widget_->window()->focusWidget() == widget_ && !widget_->hasSelectedText() &&
        edit_->IsMasked() && edit_->AllBlank())
      widget_->setCursorPosition(edit_->FirstInputPosition());
    return QObject::eventFilter(watched, event);
  }

 private:
  TMaskEdit* edit_;
  QLineEdit* widget_;
};

}  // namespace

TMaskEdit::TMaskEdit(TComponent* owner) : TCustomEdit(owner) {
  LineEdit()->installEventFilter(new TBlankClickFilter(this, LineEdit()));
}

bool TMaskEdit::AllBlank() const {
  const QString shown = EditText();
  for (qsizetype i = 0; i < positions_.size(); ++i)
    if (!positions_.at(i).literal && i < shown.size() && shown.at(i) != blank_) return false;
  return true;
}

int TMaskEdit::FirstInputPosition() const {
  for (qsizetype i = 0; i < positions_.size(); ++i)
    if (!positions_.at(i).literal) return static_cast<int>(i);
  return 0;
}

void TMaskEdit::SetEditMask(const QString& mask) {
  editMask_ = mask;
  positions_.clear();
  saveLiterals_ = true;
  blank_ = QLatin1Char('_');

  // The mask ends at its first unescaped ';'; then come the save flag and the blank.
  qsizetype end = 0;
  while (end < mask.size() && mask.at(end) != QLatin1Char(';')) end += mask.at(end) == '\\' ? 2 : 1;
  const QString body = mask.left(end);
  const QStringList rest = mask.mid(end + 1).split(QLatin1Char(';'));
  if (end < mask.size()) {
    if (!rest.value(0).isEmpty()) saveLiterals_ = rest.at(0) != QLatin1String("0");
    if (rest.size() > 1 && !rest.at(1).isEmpty()) blank_ = rest.at(1).at(0);
  }

  QString qtMask;
  for (qsizetype i = 0; i < body.size(); ++i) {
    const QChar ch = body.at(i);
    if (ch == QLatin1Char('>') || ch == QLatin1Char('<')) {
      qtMask += ch;
    } else if (ch == QLatin1Char('!')) {
      continue;
    } else if (ch == QLatin1Char('\\') && i + 1 < body.size()) {
      const QChar literal = body.at(++i);
      positions_.append({true, literal});
      qtMask += QLatin1Char('\\');
      qtMask += literal;
    } else if (const QChar qt = QtMaskChar(ch); !qt.isNull()) {
      positions_.append({false, ch});
      qtMask += qt;
    } else {
      positions_.append({true, ch});
      qtMask += QLatin1Char('\\');
      qtMask += ch;
    }
  }
  const QString before = Text();
  WriteText(QString());
  LineEdit()->setInputMask(positions_.isEmpty() ? QString() : qtMask + QLatin1Char(';') + blank_);
  if (Text() != before) Change();
}

QString TMaskEdit::EditText() const {
  return LineEdit()->displayText();
}

QString TMaskEdit::Text() const {
  if (!IsMasked()) return TCustomEdit::Text();
  const QString shown = EditText();
  QString value;
  for (qsizetype i = 0; i < positions_.size(); ++i) {
    const Position& position = positions_.at(i);
    if (position.literal) {
      if (saveLiterals_) value += position.ch;
      continue;
    }
    const QChar ch = i < shown.size() ? shown.at(i) : blank_;
    value += ch == blank_ ? QLatin1Char(' ') : ch;
  }
  return value;
}

void TMaskEdit::SetText(const QString& text) {
  if (!IsMasked()) {
    TCustomEdit::SetText(text);
    return;
  }
  const QString before = Text();
  QString shown;
  qsizetype next = 0;
  for (const Position& position : positions_) {
    if (position.literal) {
      shown += position.ch;
      if (saveLiterals_ && next < text.size() && text.at(next) == position.ch) ++next;
      continue;
    }
    const QChar ch = next < text.size() ? text.at(next++) : QLatin1Char(' ');
    shown += ch == QLatin1Char(' ') ? blank_ : ch;
  }
  WriteText(shown);
  if (Text() != before) Change();
}

int TMaskEdit::EffectiveMaxLength() const {
  // The mask bounds what can be typed.
  return IsMasked() ? 0 : TCustomEdit::EffectiveMaxLength();
}

bool TMaskEdit::TakesCharacter(QChar ch) const {
  if (!IsMasked()) return true;
  for (const Position& position : positions_) {
    if (position.literal) continue;
    switch (position.ch.unicode()) {
      case '0':
      case '9':
        if (ch.isDigit()) return true;
        break;
      case '#':
        if (ch.isDigit() || ch == QLatin1Char('+') || ch == QLatin1Char('-')) return true;
        break;
      case 'L':
      case 'l':
        if (ch.isLetter()) return true;
        break;
      case 'A':
      case 'a':
        if (ch.isLetterOrNumber()) return true;
        break;
      default:
        return true;
    }
  }
  return false;
}
