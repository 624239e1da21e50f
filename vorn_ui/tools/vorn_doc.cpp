// vorn-doc: looks inside a document folder.
//   vorn-doc dump DIR   prints the document as JSON (heads, change counts, contents)
#include <cstdio>
#include <cstring>
#include <string>

#include "vorn_ui/doc.h"
#include "vorn_ui/persist.h"

namespace {

// Exit code 2 marks bad usage, as distinct from 1 for a load failure.
int usage() {
  std::fprintf(stderr, "usage: vorn-doc dump DIR\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vorn_ui;
  // Exactly one subcommand, "dump", taking one directory.
  if (argc != 3 || std::strcmp(argv[1], "dump") != 0) return usage();
  std::vector<std::string> warnings;
  auto loaded = persist::load_dir(argv[2], &warnings);
  // Warnings are printed even when loading succeeds.
  for (const auto& w : warnings) std::fprintf(stderr, "vorn-doc: %s\n", w.c_str());
  if (!loaded) {
    std::fprintf(stderr, "vorn-doc: %s\n", loaded.error().c_str());
    return 1;
  }
  const auto& d = *loaded;
  std::string out = "{\n  \"heads\": [";
  auto heads = d.heads();
  for (std::size_t i = 0; i < heads.size(); ++i)
    out += (i ? ", \"" : "\"") + doc::to_hex(heads[i]) + "\"";
  out += "],\n  \"changes\": " + std::to_string(d.change_count());
  out += ",\n  \"waiting\": " + std::to_string(d.waiting_count());
  out += ",\n  \"document\": ";
  auto body = doc::to_json(d, 2);
  // Each line of the nested JSON gets two extra spaces after its line feed, so the body lines up
  // under the "document" key.
  for (char c : body) {
    out.push_back(c);
    if (c == '\n') out += "  ";
  }
  out += "\n}\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
