/*
 * Converts Qt keyboard, mouse and wheel events into the framework's own values: modifier flags,
 * key codes, pointer buttons and logical positions. translate_key builds on to_modifiers and
 * to_key before working out the key's character and its typed text, and translate_wheel divides
 * positions and pixel deltas by the zoom the same way to_logical does. No state is kept between
 * calls.
 */
#include "event_translate.h"

#include "font_text_renderer.h"

namespace vorn_ui {

Modifiers to_modifiers(Qt::KeyboardModifiers m) {
  Modifiers out;
  out.control = m.testFlag(Qt::ControlModifier);
  out.shift = m.testFlag(Qt::ShiftModifier);
  out.alt = m.testFlag(Qt::AltModifier);
  out.super = m.testFlag(Qt::MetaModifier);
  return out;
}

Key to_key(int k) {
  switch (k) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return Key::Enter;
    case Qt::Key_Escape:
      return Key::Escape;
    case Qt::Key_Tab:
      return Key::Tab;
    case Qt::Key_Backtab:
      return Key::Backtab;
    case Qt::Key_Backspace:
      return Key::Backspace;
    case Qt::Key_Delete:
      return Key::Delete;
    case Qt::Key_Insert:
      return Key::Insert;
    case Qt::Key_Left:
      return Key::Left;
    case Qt::Key_Right:
      return Key::Right;
    case Qt::Key_Up:
      return Key::Up;
    case Qt::Key_Down:
      return Key::Down;
    case Qt::Key_Home:
      return Key::Home;
    case Qt::Key_End:
      return Key::End;
    case Qt::Key_PageUp:
      return Key::PageUp;
    case Qt::Key_PageDown:
      return Key::PageDown;
    case Qt::Key_Space:
      return Key::Space;
    case Qt::Key_Menu:
      return Key::Menu;
    case Qt::Key_Shift:
      return Key::Shift;
    case Qt::Key_Control:
      return Key::Control;
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
      return Key::Alt;
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
      return Key::Super;
    default:
      break;
  }
  // F1 to F12 map by offset from Key::F1, so Qt::Key_F5, four past Key_F1, gives Key::F1 + 4; the
  // framework's F keys must be declared in order.
  if (k >= Qt::Key_F1 && k <= Qt::Key_F12)
    return static_cast<Key>(static_cast<int>(Key::F1) + (k - Qt::Key_F1));
  return Key::Unknown;
}

std::optional<PointerButton> to_button(Qt::MouseButton b) {
  switch (b) {
    case Qt::LeftButton:
      return PointerButton::Primary;
    case Qt::RightButton:
      return PointerButton::Secondary;
    case Qt::MiddleButton:
      return PointerButton::Middle;
    default:
      return std::nullopt;
  }
}

Point to_logical(QPointF p, double zoom) {
  // A zero or negative zoom counts as 1, so positions pass through unscaled instead of dividing by
  // zero.
  double z = zoom > 0 ? zoom : 1.0;
  return {p.x() / z, p.y() / z};
}

namespace {
bool printable(const QString& s) {
  if (s.isEmpty()) return false;
  for (QChar c : s)
    if (c.unicode() < 0x20 || c.unicode() == 0x7f) return false;
  return true;
}
}  // namespace

KeyEvent translate_key(const QKeyEvent& e) {
  KeyEvent out;
  out.modifiers = to_modifiers(e.modifiers());
  out.repeat = e.isAutoRepeat();
  int k = e.key();
  out.key = to_key(k);
  QString text = e.text();
  if (out.key == Key::Space) {
    out.character.push_back(' ');
  } else if (out.key == Key::Unknown) {
    // The key's own character: from the key code for Latin keys (Ctrl+N reports "\x0e" as its
    // text), else from the text it typed.
    if (k >= 0x20 && k <= 0x7e) {
      // Qt's letter key codes are the upper-case ASCII values, so lowering makes N and Shift+N
      // give the same character "n".
      out.character.push_back(static_cast<char>(QChar(k).toLower().unicode()));
    } else if (printable(text)) {
      out.character = to_utf8(text.toLower());
    }
    if (!out.character.empty()) out.key = Key::Character;
  }
  // Text is dropped while Control or Super is held, so shortcuts insert nothing; Alt alone still
  // lets text through.
  if (printable(text) && !out.modifiers.control && !out.modifiers.super) out.text = to_utf8(text);
  return out;
}

Wheel translate_wheel(const QWheelEvent& e, double zoom, int lines_per_notch) {
  Wheel w;
  w.pos = to_logical(e.position(), zoom);
  w.modifiers = to_modifiers(e.modifiers());
  QPoint pixels = e.pixelDelta();
  if (!pixels.isNull()) {
    w.kind = WheelKind::Pixels;
    double z = zoom > 0 ? zoom : 1.0;
    w.dx = pixels.x() / z;
    w.dy = pixels.y() / z;
  } else {
    w.kind = WheelKind::Lines;
    QPoint angle = e.angleDelta();
    // A notch of 120 with 3 lines per notch gives dy = 3; a half notch of 60 gives 1.5.
    w.dx = angle.x() / 120.0 * lines_per_notch;
    w.dy = angle.y() / 120.0 * lines_per_notch;
  }
  return w;
}

}  // namespace vorn_ui
