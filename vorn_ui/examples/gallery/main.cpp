// vorn-gallery: shows every framework widget in one window.
//   vorn-gallery [--window-size=WxH]
// With VORN_UI_AUTOMATION_SOCKET set it can be driven through the automation socket; the
// operation type "gallery.status" (payload {"text": "..."}) sets the status text.
#include <nlohmann/json.hpp>

#include "gallery.h"
#include "vorn_actions/action_spec.h"
#include "vorn_ui/launch.h"

int main() {
  vorn_ui::LaunchDescription d;
  d.app_id = "org.vorn.gallery";
  d.default_size = [] { return vorn_ui::Size{1100, 700}; };
  d.make_root = [] { return std::make_unique<gallery::GalleryRoot>(); };
  d.setup = [](vorn_ui::App& app) { app.set_window_title("Widget gallery"); };
  d.invoke_operation = [](vorn_ui::Widget& root, std::string_view type, std::string_view payload,
                          vorn_actions::ExecutionMode mode) -> vorn_ui::Result<bool> {
    if (type != "gallery.status" || mode == vorn_actions::ExecutionMode::None) return false;
    auto j = nlohmann::json::parse(payload, nullptr, false);
    if (j.is_discarded() || !j.is_object() || !j.contains("text") || !j["text"].is_string())
      return vorn_ui::fail("payload must be {\"text\": string}");
    static_cast<gallery::GalleryRoot&>(root).set_status(j["text"].get<std::string>());
    return true;
  };
  return vorn_ui::launch::run_or_exit(std::move(d));
}
