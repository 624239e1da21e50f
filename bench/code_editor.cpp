// The SQL editor on a 10,000-line (about 1 MB) text with the DejaVu fonts:
//  - typing one character at the end, then laying out and drawing the visible lines, into the
//    recording scene and through the painter back end into a 1280×800 surface (target < 4 ms);
//  - the same bound to a text object of the persistent document (each key becomes a splice);
//  - typing in the middle (the highlight cache re-lexes only what the edit touched);
//  - opening the text: binding a fresh editor, first layout and draw (target < 50 ms).
#include "vorn_ui/code_editor.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <string>

#include "painting.h"
#include "vorn_ui/doc.h"
#include "vorn_ui/theme.h"

namespace {

using namespace vorn_ui;

// About 100 bytes a line, every token kind, a block comment now and then.
const std::string& big_sql() {
  static const std::string text = [] {
    std::string s;
    for (int i = 0; i < 10000; ++i) {
      switch (i % 5) {
        case 0:
          s += "SELECT t.track_id, t.name, a.title AS \"Album\", t.unit_price * 1.2, t.composer "
               "FROM tracks t";
          break;
        case 1:
          s += "  JOIN albums a ON a.album_id = t.album_id WHERE t.name <> 'it''s' AND a.rating > "
               "4.5 -- note";
          break;
        case 2:
          s += "  AND t.duration_ms BETWEEN 180000 AND 240000 /* between three and four minutes "
               "long */ ";
          break;
        case 3:
          s += "  AND `composer` IS NOT NULL AND t.genre_id IN (1, 2, 3, 5, 8, 13, 21, 34, 55, 89, "
               "144)";
          break;
        default:
          s += "ORDER BY t.unit_price DESC, t.name, a.title, t.track_id LIMIT " +
               std::to_string(i) + " OFFSET 20";
      }
      s += i % 5 == 4 ? ";\n" : "\n";
    }
    s.pop_back();
    return s;
  }();
  return text;
}

struct Frame {
  Theme theme = Theme::default_theme();
  MemoryClipboard clipboard;
  Instant now = Clock::now();
  UiContext ui(TextRenderer& text) {
    return UiContext{text, theme, now, {0, 0, 1280, 800}, 1.0, &clipboard};
  }
};

KeyPress typed(const char* s) {
  KeyPress k;
  k.key = Key::Character;
  k.character = s;
  k.text = s;
  return k;
}

void focus_at_end(CodeEditor& e, Frame& f, TextRenderer& text) {
  EventContext ctx{f.ui(text)};
  e.handle_event(ctx, PointerPress{{400, 100}, PointerButton::Primary, {}, 1});
  KeyPress end;
  end.key = Key::End;
  end.modifiers.control = true;
  e.handle_event(ctx, end);
}

// Key, layout (rectangle and measured height), draw.
template <class Draw>
void type_and_draw(benchmark::State& state, CodeEditor& e, Frame& f, TextRenderer& text,
                   Draw&& draw) {
  focus_at_end(e, f, text);
  const char* keys[] = {"x", "y"};
  int i = 0;
  for (auto _ : state) {
    EventContext ctx{f.ui(text)};
    e.handle_event(ctx, typed(keys[i++ & 1]));
    e.set_rect({276, 126, 1272, 600});
    UiContext ui = f.ui(text);
    benchmark::DoNotOptimize(e.measure(ui, {996, 2000}));
    draw();
  }
  state.counters["bytes"] = static_cast<double>(e.text().size());
}

void TypeAtEndRecorded(benchmark::State& state) {
  TextRenderer* text = bench_paint::fonts(state);
  if (!text) return;
  Frame f;
  CodeEditor e = CodeEditor::local(big_sql()).with_language(Language::Sql);
  e.set_rect({276, 126, 1272, 600});
  RecordingScene scene;
  type_and_draw(state, e, f, *text, [&] {
    scene.clear();
    DrawContext ctx(f.ui(*text), scene);
    e.draw_embedded(ctx);
  });
  state.counters["commands"] = static_cast<double>(scene.commands().size());
}
BENCHMARK(TypeAtEndRecorded)->Unit(benchmark::kMillisecond);

void TypeAtEndPainted(benchmark::State& state) {
  TextRenderer* text = bench_paint::fonts(state);
  if (!text) return;
  Frame f;
  CodeEditor e = CodeEditor::local(big_sql()).with_language(Language::Sql);
  e.set_rect({276, 126, 1272, 600});
  auto surface = bench_paint::surface(state, bench_paint::scale_from_env());
  if (!surface) return;
  auto draw = [&](CodeEditor& editor) {
    return [&](Scene& scene) {
      DrawContext ctx(f.ui(*text), scene);
      editor.draw_embedded(ctx);
    };
  };
  type_and_draw(state, e, f, *text, [&] { surface->paint(draw(e)); });
  // The typed text depends on the iteration count; the saved frame is a fresh editor's, drawn a
  // few times so it shows what a steady frame looks like.
  CodeEditor fresh = CodeEditor::local(big_sql()).with_language(Language::Sql);
  fresh.set_rect({276, 126, 1272, 600});
  focus_at_end(fresh, f, *text);
  UiContext ui = f.ui(*text);
  fresh.measure(ui, {996, 2000});
  bench_paint::snapshot_part(*surface, "code_editor", draw(fresh));
}
BENCHMARK(TypeAtEndPainted)->Unit(benchmark::kMillisecond);

// The big text as a text object of `d`, or nothing when the document refuses it.
std::optional<doc::ObjId> put_big_sql(doc::Document& d) {
  doc::ObjId sql = *d.put_object(doc::ROOT, "sql", doc::ObjKind::Text);
  if (!d.splice_text(sql, 0, 0, big_sql())) return std::nullopt;
  return sql;
}

void TypeAtEndBoundToDocument(benchmark::State& state) {
  TextRenderer* text = bench_paint::fonts(state);
  if (!text) return;
  Frame f;
  doc::Document d;
  auto sql = put_big_sql(d);
  if (!sql) {
    state.SkipWithError("document refused the text");
    return;
  }
  d.commit();
  CodeEditor e = CodeEditor().with_language(Language::Sql);
  e.bind_text(d, *sql);
  e.set_rect({276, 126, 1272, 600});
  RecordingScene scene;
  type_and_draw(state, e, f, *text, [&] {
    e.pull();  // what the application does every frame
    scene.clear();
    DrawContext ctx(f.ui(*text), scene);
    e.draw_embedded(ctx);
  });
}
BENCHMARK(TypeAtEndBoundToDocument)->Unit(benchmark::kMillisecond);

void TypeInTheMiddleRecorded(benchmark::State& state) {
  TextRenderer* text = bench_paint::fonts(state);
  if (!text) return;
  Frame f;
  CodeEditor e = CodeEditor::local(big_sql()).with_language(Language::Sql);
  e.set_rect({276, 126, 1272, 600});
  focus_at_end(e, f, *text);
  std::size_t mid = e.core().line_start(5000) + 2;
  e.set_selection(mid, mid);
  RecordingScene scene;
  for (auto _ : state) {
    EventContext ctx{f.ui(*text)};
    e.handle_event(ctx, typed("/"));  // opens and closes a comment-like run on alternate keys
    scene.clear();
    DrawContext dctx(f.ui(*text), scene);
    e.draw_embedded(dctx);
  }
}
BENCHMARK(TypeInTheMiddleRecorded)->Unit(benchmark::kMillisecond);

void OpenText(benchmark::State& state) {
  TextRenderer* text = bench_paint::fonts(state);
  if (!text) return;
  Frame f;
  auto source = std::make_shared<MemoryTextObject>(big_sql());
  RecordingScene scene;
  for (auto _ : state) {
    CodeEditor e = CodeEditor().with_language(Language::Sql).with_id("sql-editor");
    e.bind_text(source);
    e.set_rect({276, 126, 1272, 600});
    UiContext ui = f.ui(*text);
    benchmark::DoNotOptimize(e.measure(ui, {996, 2000}));
    scene.clear();
    DrawContext ctx(f.ui(*text), scene);
    e.draw_embedded(ctx);
  }
}
BENCHMARK(OpenText)->Unit(benchmark::kMillisecond);

void OpenTextFromDocument(benchmark::State& state) {
  TextRenderer* text = bench_paint::fonts(state);
  if (!text) return;
  Frame f;
  doc::Document d;
  auto sql = put_big_sql(d);
  if (!sql) {
    state.SkipWithError("document refused the text");
    return;
  }
  RecordingScene scene;
  for (auto _ : state) {
    CodeEditor e = CodeEditor().with_language(Language::Sql);
    e.bind_text(d, *sql);
    e.set_rect({276, 126, 1272, 600});
    scene.clear();
    DrawContext ctx(f.ui(*text), scene);
    e.draw_embedded(ctx);
  }
}
BENCHMARK(OpenTextFromDocument)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
