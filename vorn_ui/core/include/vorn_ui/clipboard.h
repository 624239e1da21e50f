#pragma once
// The system clipboard as widgets see it. The window supplies the desktop's clipboard (and the X11
// primary selection where there is one); tests use MemoryClipboard.
#include <cstdint>
#include <string>

namespace vorn_ui {

enum class ClipboardMode : uint8_t {
  Clipboard,  // Ctrl+C / Ctrl+V
  Selection,  // X11 primary selection: set on select, pasted with the middle
              // button
};

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual std::string text(ClipboardMode mode = ClipboardMode::Clipboard) const = 0;
  virtual void set_text(const std::string &text, ClipboardMode mode = ClipboardMode::Clipboard) = 0;
  // False where the desktop has no primary selection (Wayland without the protocol, others).
  virtual bool supports_selection() const = 0;
};

class MemoryClipboard final : public Clipboard {
 public:
  std::string text(ClipboardMode mode = ClipboardMode::Clipboard) const override {
    return mode == ClipboardMode::Clipboard ? m_clipboard : m_selection;
  }
  void set_text(const std::string &text, ClipboardMode mode = ClipboardMode::Clipboard) override {
    (mode == ClipboardMode::Clipboard ? m_clipboard : m_selection) = text;
  }
  bool supports_selection() const override { return true; }

 private:
  std::string m_clipboard;
  std::string m_selection;
};

}  // namespace vorn_ui
