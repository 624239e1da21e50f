#pragma once
// The text an editor is bound to. The editor keeps its own copy for layout and
// pushes every local edit here as a splice; it reads the whole contents back
// only when version() says someone else may have changed them.
//
// MemoryTextObject serves editors that belong to nobody else (and tests that
// play "another replica"); DocTextObject binds to a text object of the
// persistent document.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "vorn_ui/doc.h"

namespace vorn_ui {

class TextObject {
 public:
  virtual ~TextObject() = default;
  // The whole contents (UTF-8).
  virtual std::string read() const = 0;
  // Grows whenever the contents may have changed (local splices included).
  virtual std::uint64_t version() const = 0;
  // Replaces `del` bytes at byte offset `pos` by `insert`. `before` is the
  // caller's copy of the contents right before this splice (what read() would
  // return); offsets lie on character boundaries of it. False when refused.
  virtual bool splice(std::string_view before, std::size_t pos, std::size_t del,
                      std::string_view insert) = 0;
  // True when this object is `other` (rebinding to the same object keeps the
  // editor's undo history and caret).
  virtual bool same_as(const TextObject& other) const = 0;
};

class MemoryTextObject final : public TextObject {
 public:
  explicit MemoryTextObject(std::string text = {}) : m_text(std::move(text)) {}
  std::string read() const override { return m_text; }
  std::uint64_t version() const override { return m_version; }
  bool splice(std::string_view before, std::size_t pos, std::size_t del,
              std::string_view insert) override;
  bool same_as(const TextObject& other) const override { return &other == this; }

  // An outside change (another writer): replaces the contents.
  void replace(std::string text);
  const std::string& text() const { return m_text; }
  // Splices received so far, for tests that check what an editor sent.
  std::size_t splice_count() const { return m_splices; }

 private:
  std::string m_text;
  std::uint64_t m_version = 1;
  std::size_t m_splices = 0;
};

// A text object of a doc::Document. The document must outlive the binding.
class DocTextObject final : public TextObject {
 public:
  DocTextObject(doc::Document& document, doc::ObjId text) : m_doc(&document), m_obj(text) {}
  std::string read() const override { return m_doc->text(m_obj); }
  std::uint64_t version() const override { return m_doc->version(); }
  bool splice(std::string_view before, std::size_t pos, std::size_t del,
              std::string_view insert) override;
  bool same_as(const TextObject& other) const override;
  bool is(const doc::Document& document, doc::ObjId text) const {
    return m_doc == &document && m_obj == text;
  }

 private:
  doc::Document* m_doc;
  doc::ObjId m_obj;
};

// Number of code points in UTF-8 text (continuation bytes are not counted).
std::size_t count_code_points(std::string_view text);

}  // namespace vorn_ui
