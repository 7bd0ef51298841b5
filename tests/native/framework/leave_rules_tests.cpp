// Where an app window's page may go, and what goes to the desktop's handler.
#include "framework/leave_rules.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using fw::Leave;
using fw::LeaveKind;

struct Case {
    std::string uri;
    LeaveKind kind;
    bool gesture;
    Leave expected;
};

TEST(LeaveRules, NavigationsAndNewWindows) {
    const auto nav = LeaveKind::Navigation;
    const auto win = LeaveKind::NewWindow;
    const Case cases[] = {
        // The app's own pages and what frames of the page show.
        {"app://localhost/index.html", nav, false, Leave::Follow},
        {"APP://localhost/", nav, true, Leave::Follow},
        {"files://localhost/%2Fhome%2Fa.pdf", nav, false, Leave::Follow},
        {"https://example.com/", nav, false, Leave::Follow},
        {"http://example.com/", nav, true, Leave::Follow},
        {"about:blank", nav, false, Leave::Follow},
        {"about:srcdoc", nav, false, Leave::Follow},
        {"data:text/html,x", nav, false, Leave::Follow},
        {"blob:app://localhost/0f3c", nav, false, Leave::Follow},
        // Mail and phone links: out when clicked, nowhere otherwise.
        {"mailto:a@example.com", nav, true, Leave::HandOut},
        {"MAILTO:a@example.com", nav, true, Leave::HandOut},
        {"tel:+49301234", nav, true, Leave::HandOut},
        {"mailto:a@example.com", nav, false, Leave::Refuse},
        {"tel:+49301234", nav, false, Leave::Refuse},
        {"mailto:", nav, true, Leave::Refuse},
        // What the engine cannot show, or must not: never followed, never out.
        {"file:///etc/passwd", nav, true, Leave::Refuse},
        {"ftp://example.com/", nav, true, Leave::Refuse},
        {"ow-bridge://send", nav, true, Leave::Refuse},
        {"steam://run/1", nav, true, Leave::Refuse},
        {"javascript:alert(1)", nav, true, Leave::Refuse},
        {"", nav, true, Leave::Refuse},
        {"/relative/path", nav, true, Leave::Refuse},
        {"1http://x/", nav, true, Leave::Refuse},
        // New windows (target=_blank, window.open): out when the user asked and
        // the address is a web, mail or phone one; never a window here.
        {"https://example.com/a?b#c", win, true, Leave::HandOut},
        {"http://127.0.0.1:8080/", win, true, Leave::HandOut},
        {"mailto:a@example.com", win, true, Leave::HandOut},
        {"tel:+49301234", win, true, Leave::HandOut},
        {"https://example.com/", win, false, Leave::Refuse},
        {"http:example.com", win, true, Leave::Refuse},
        {"https://", win, true, Leave::Refuse},
        {"app://localhost/index.html", win, true, Leave::Refuse},
        {"files://localhost/%2Fetc%2Fpasswd", win, true, Leave::Refuse},
        {"file:///etc/passwd", win, true, Leave::Refuse},
        {"javascript:alert(1)", win, true, Leave::Refuse},
        {"about:blank", win, true, Leave::Refuse},
        {"data:text/html,x", win, true, Leave::Refuse},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fw::decide_leave(c.uri, c.kind, c.gesture, "app", "files"), c.expected)
            << c.uri << (c.kind == win ? " (new window)" : "") << (c.gesture ? " (clicked)" : "");
}

}  // namespace
