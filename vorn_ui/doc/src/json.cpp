// The document as JSON, for the inspector and for tests.
#include <cmath>
#include <cstdio>

#include "vorn_ui/doc.h"
#include "wire.h"

namespace vorn_ui::doc {
namespace {

// Objects cannot form cycles, but a hostile log can nest deeply; past this depth the
// inspector prints null rather than exhausting the stack.
constexpr int MAX_DEPTH = 256;

// Every output is a JSON string: text that is not valid UTF-8 is shown byte by byte, each byte
// taken as the code point of the same value and re-encoded, and control characters are escaped.
void quote(std::string& out, std::string_view s) {
  out.push_back('"');
  auto cps = wire::decode_utf8(s);
  std::vector<char32_t> fallback;
  if (!cps) {
    // Not UTF-8: show each byte as its Latin-1 character so nothing is hidden.
    for (unsigned char c : s) fallback.push_back(c);
  }
  for (char32_t c : cps ? *cps : fallback) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(c));
          out += buf;
        } else {
          wire::append_utf8(out, c);
        }
    }
  }
  out.push_back('"');
}

// Renders one object at a time, recursing through value and object with the nesting depth; an
// indent of zero or less writes everything on one line.
struct Writer {
  const Document& doc;
  int indent;
  std::string out;

  void newline(int depth) {
    if (indent <= 0) return;
    out.push_back('\n');
    out.append(std::size_t(depth * indent), ' ');
  }

  void value(const Value& v, int depth) {
    if (std::holds_alternative<Null>(v)) {
      out += "null";
    } else if (auto* s = std::get_if<std::string>(&v)) {
      quote(out, *s);
    } else if (auto* i = std::get_if<std::int64_t>(&v)) {
      out += std::to_string(*i);
    } else if (auto* u = std::get_if<std::uint64_t>(&v)) {
      out += std::to_string(*u);
    } else if (auto* d = std::get_if<double>(&v)) {
      // NaN and the infinities have no JSON form, so they print as null.
      if (!std::isfinite(*d)) {
        out += "null";
      } else {
        char buf[32];
        // Seventeen significant digits let a double read back exactly; 0.1 prints as
        // 0.10000000000000001.
        std::snprintf(buf, sizeof buf, "%.17g", *d);
        out += buf;
      }
    } else if (auto* b = std::get_if<bool>(&v)) {
      out += *b ? "true" : "false";
    } else {
      object(std::get<Object>(v), depth);
    }
  }

  void object(const Object& o, int depth) {
    if (depth >= MAX_DEPTH) {
      out += "null";
      return;
    }
    switch (o.kind) {
      // A text object prints as one string, not as a list of characters.
      case ObjKind::Text:
        quote(out, doc.text(o.id));
        return;
      case ObjKind::List: {
        auto n = doc.length(o.id);
        out.push_back('[');
        for (std::size_t i = 0; i < n; ++i) {
          if (i) out.push_back(',');
          newline(depth + 1);
          // An index that yields no value prints as null.
          value(doc.get(o.id, i).value_or(Null{}), depth + 1);
        }
        // An empty list stays [] with no line break inside.
        if (n) newline(depth);
        out.push_back(']');
        return;
      }
      case ObjKind::Map:
      case ObjKind::Table: {
        auto keys = doc.keys(o.id);
        out.push_back('{');
        bool first = true;
        for (const auto& k : keys) {
          if (!first) out.push_back(',');
          first = false;
          newline(depth + 1);
          quote(out, k);
          out += indent > 0 ? ": " : ":";
          value(doc.get(o.id, std::string_view(k)).value_or(Null{}), depth + 1);
        }
        if (!keys.empty()) newline(depth);
        out.push_back('}');
        return;
      }
    }
  }
};

}  // namespace

std::string to_json(const Document& doc, int indent) {
  Writer w{doc, indent, {}};
  // The root is walked as a map at depth zero.
  w.object(Object{ROOT, ObjKind::Map}, 0);
  return std::move(w.out);
}

}  // namespace vorn_ui::doc
