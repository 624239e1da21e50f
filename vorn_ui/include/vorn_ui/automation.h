#pragma once
// Scripted control of a running window. When VORN_UI_AUTOMATION_SOCKET names a
// path, the window listens on a Unix socket there (mode 0600; a path owned by
// someone else, or anything that is not a socket of ours, is refused) and
// answers one JSON object per line:
//
//   {"id":1,"op":"tree"}                                   ->
//   {"id":1,"ok":true,"tree":{...}}
//   {"op":"action","target":"db.tab:data","kind":"activate"}   kinds: activate
//   focus toggle
//        set_value (with "text") increment decrement show_context_menu ->
//        {"ok":true,"handled":b}
//   {"op":"pointer","type":"move|press|release|leave","x":10,"y":20,"button":"primary",
//        "clicks":1,"modifiers":["control"]}
//   {"op":"wheel","x":10,"y":20,"dx":0,"dy":-3,"kind":"lines|pixels"}
//   {"op":"key","key":"Enter"|"a","text":"a","modifiers":["control","shift"],"release":false}
//   {"op":"text","text":"SELECT 1"}                        (input-method
//   commit)
//   {"op":"wait","timeout_ms":5000}   replies once no frame is pending and the
//   root has no work
//                                     in flight, or
//                                     {"ok":false,"error":"timeout"}
//   {"op":"screenshot","path":"/tmp/x.png"}
//   {"op":"invoke","type":"db_client.operation","payload":"{...}","mode":2}
//                                                         ->
//                                                         {"ok":true,"result":"handled"|...}
//   {"op":"size"}                                          ->
//   {"ok":true,"width":..,"height":..}
//
// Every reply carries the request's "id" when it had one. Coordinates are
// logical pixels. A malformed line gets {"ok":false,"error":"..."}; the
// connection stays usable.
namespace vorn_ui::automation {

inline constexpr const char *kSocketEnv = "VORN_UI_AUTOMATION_SOCKET";

} // namespace vorn_ui::automation
