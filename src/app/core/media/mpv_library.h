#pragma once
// libmpv, opened when the first player is made rather than linked: a start that plays nothing maps
// neither it nor ffmpeg and the codecs behind it. Every libmpv call of the app goes through the
// table here (libmpv().mpv_create(), ...), which the library's own header types.
//
// Threads: any; the table is filled once and only read afterwards (the video surface's render
// thread calls through it too). Failures: libmpv() throws std::runtime_error("libmpv is not
// available: <reason>") when the library or one of its functions cannot be found, after one log
// line; every later call throws the same.

#include <mpv/client.h>
#include <mpv/render_gl.h>

namespace ravok::media {

struct Libmpv {
  decltype(&::mpv_create) mpv_create = nullptr;
  decltype(&::mpv_initialize) mpv_initialize = nullptr;
  decltype(&::mpv_set_option_string) mpv_set_option_string = nullptr;
  decltype(&::mpv_request_log_messages) mpv_request_log_messages = nullptr;
  decltype(&::mpv_set_wakeup_callback) mpv_set_wakeup_callback = nullptr;
  decltype(&::mpv_observe_property) mpv_observe_property = nullptr;
  decltype(&::mpv_wait_event) mpv_wait_event = nullptr;
  decltype(&::mpv_command_async) mpv_command_async = nullptr;
  decltype(&::mpv_command_node_async) mpv_command_node_async = nullptr;
  decltype(&::mpv_get_property_async) mpv_get_property_async = nullptr;
  decltype(&::mpv_set_property_async) mpv_set_property_async = nullptr;
  decltype(&::mpv_error_string) mpv_error_string = nullptr;
  decltype(&::mpv_terminate_destroy) mpv_terminate_destroy = nullptr;
  decltype(&::mpv_render_context_create) mpv_render_context_create = nullptr;
  decltype(&::mpv_render_context_free) mpv_render_context_free = nullptr;
  decltype(&::mpv_render_context_render) mpv_render_context_render = nullptr;
  decltype(&::mpv_render_context_set_update_callback) mpv_render_context_set_update_callback = nullptr;
};

const Libmpv& libmpv();

}  // namespace ravok::media
