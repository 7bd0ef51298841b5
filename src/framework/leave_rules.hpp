#pragma once
// What an app window's page may do when it tries to go somewhere: its
// frames follow their own links, but nothing replaces the page itself, and
// the addresses a user asked to leave for (a web page, a mail address, a
// phone number) are handed to the desktop's own programs instead.
#include <string_view>

namespace fw {

enum class Leave {
    Follow,  // the engine goes on (a frame's page, the app's own pages)
    Refuse,  // nothing happens
    HandOut, // nothing happens here; the address goes to the desktop's handler
};

enum class LeaveKind {
    Navigation,  // a frame (the page itself or one inside it) loads another address
    NewWindow,   // a link with a target of its own, or window.open
};

// Whether the desktop's handler may be given this address at all: web
// pages, mail and phone links. Files, scripts, other programs' schemes and
// the app's own never leave.
bool is_outside_address(std::string_view uri);

// `own_schemes`: the app's own schemes, which never leave. `user_gesture`:
// the user asked for it (a click, a key); a page alone hands nothing out.
Leave decide_leave(std::string_view uri, LeaveKind kind, bool user_gesture, std::string_view app_scheme,
                   std::string_view local_file_scheme);

}  // namespace fw
