#pragma once
// Scripted control of a running window. When VORN_UI_AUTOMATION_SOCKET names a path, the window
// listens on a Unix socket there (mode 0600; a path owned by someone else, or anything that is not
// a socket, is refused; a socket another live window answers on is left alone) and answers one JSON
// object per line. Requests, with their replies:
//
//   {"id":1,"op":"tree"}                       {"id":1,"ok":true,"tree":{role,label,id,...}}
//   {"op":"action","target":ID,"kind":K}       {"ok":true,"handled":bool}
//       K: activate (default), focus, toggle, set_value (with "text"), increment, decrement,
//       show_context_menu
//   {"op":"pointer","type":T,"x":10,"y":20,"button":"primary","clicks":1,"modifiers":[...]}
//       T: move, press, release, click (move + press + release), leave
//   {"op":"wheel","x":10,"y":20,"dx":0,"dy":-3,"kind":"lines"|"pixels"}
//   {"op":"key","key":"Enter"|"ArrowDown"|"a",...,"text":"a","modifiers":["control"],
//       "release":false}                      key names as in event.h (key_name)
//   {"op":"text","text":"SELECT 1"}            an input-method commit
//   {"op":"wait","timeout_ms":5000}            {"ok":true} once no frame is pending and the root
//                                              has no work in flight, else
//                                              {"ok":false,"error":"timeout"}; with
//       "animations":false, frames that only run an animation (a fade) are not waited for
//   {"op":"screenshot","path":"/tmp/x.png"}    {"ok":true,"width":..,"height":..}
//   {"op":"invoke","type":T,"payload":"{..}","mode":2}
//                                              {"ok":true,"result":"handled"|"not_handled"}
//   {"op":"size"}                              {"ok":true,"width":..,"height":..,"scale":..}
//   {"op":"stats"}                             {"ok":true,"frames":n,"layouts":n,"idle":bool}
//
// Modifiers: control, shift, alt, super. Every reply carries the request's "id" when it had one.
// Coordinates are logical pixels. A malformed request gets {"ok":false,"error":"..."} and the
// connection stays usable; a line over 1 MiB is refused and skipped.
namespace vorn_ui::automation {

inline constexpr const char* kSocketEnv = "VORN_UI_AUTOMATION_SOCKET";

}  // namespace vorn_ui::automation
