#pragma once
// The line protocol between a road test and the driver preloaded into the program under test.
//
// One request line, one reply line, in turn. A line is fields separated by a tab and ended by a
// newline; a backslash, a tab and a newline inside a field are written "\\", "\t" and "\n".
// A request starts with its verb; a reply starts with "ok" or "error" (then the reason).
//
//   hello     <timeout ms>                        ok <pid>, once a window is on screen
//   wait-text <timeout ms> <text>                 ok, once a shown text contains <text>
//   wait-gone <timeout ms> <text>                 ok, once no shown text contains it
//   click     <timeout ms> <label>                ok, after clicking the one enabled control
//                                                 shown with that label (a button, a check
//                                                 box, a tab, a picker entry)
//   choose    <timeout ms> <picker> <entry>       ok, after opening the one enabled picker
//                                                 named <picker> (its label or accessible
//                                                 name) and clicking its entry <entry>
//   type      <timeout ms> <field> <text>         ok, after clicking the field (found by its
//                                                 placeholder, its label or its accessible
//                                                 name), selecting its text and typing <text>
//   key       <timeout ms> <key>                  ok, after pressing it on the focused widget
//                                                 ("Return", "Tab", "Ctrl+A", ...) once the
//                                                 window has the keyboard
//   close                                         ok, after closing the window as its title
//                                                 bar's close button does
//   screenshot <png path>                         ok <path>: the active window as shown
//   texts                                         ok <text>...: every shown text
//   latency                                       ok <ticks> <median> <p99> <worst> <when>:
//                                                 the event loop's lateness so far, in ms, and
//                                                 when the worst tick came (ms since start)
//   stalls    <timeout ms>                        ok, then five fields for each time the event
//                                                 loop was late by more than 100 ms: when (ms
//                                                 since start), how late, of that the ms the
//                                                 main thread ran and the ms it waited for a
//                                                 CPU, and its stack, one frame a line; once
//                                                 no stall is under way or being written down
//
// Waiting requests are served by the program's own event loop: it runs on while the driver
// waits. A timed-out wait answers "error" with the texts that were shown.

#include <string>
#include <string_view>
#include <vector>

namespace tests::road {

// Environment of the program under test: the descriptor of its end of the driver's socket, and
// the folder that receives a picture of every state of the window as it was shown.
inline constexpr const char* driverSocketVariable = "TAVRIN_ROAD_DRIVER_FD";
inline constexpr const char* pagesFolderVariable = "TAVRIN_ROAD_PAGES_DIR";

namespace verb {
inline constexpr std::string_view hello = "hello";
inline constexpr std::string_view waitText = "wait-text";
inline constexpr std::string_view waitGone = "wait-gone";
inline constexpr std::string_view click = "click";
inline constexpr std::string_view choose = "choose";
inline constexpr std::string_view type = "type";
inline constexpr std::string_view key = "key";
inline constexpr std::string_view close = "close";
inline constexpr std::string_view screenshot = "screenshot";
inline constexpr std::string_view texts = "texts";
inline constexpr std::string_view latency = "latency";
inline constexpr std::string_view stalls = "stalls";
} // namespace verb

inline constexpr std::string_view okReply = "ok";
inline constexpr std::string_view errorReply = "error";

// One line (without its newline) from fields, and back.
std::string encodeLine(const std::vector<std::string>& fields);
std::vector<std::string> decodeLine(std::string_view line);

} // namespace tests::road