"""Chat and the AI Assistant in the real program joined to the workspace
stand-in: a message sent in Chat shows in the conversation and the other
side's answer arrives through the long-poll; the Assistant streams an answer
whose bytes arrive split, down to a multi-byte character."""
from conftest import wait_for
from helpers import joined, open_app

CONVERSATIONS = "/api/auth/chat/conversations"


def texts(s, css):
    return s.execute("return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent)", css)


def test_chat_sends_a_message_and_sees_the_answer(launch, desktop, workspace, keyring_bus):
    admin = workspace.token("admin")["token"]
    status, body = workspace.call("POST", CONVERSATIONS, {"roomType": 2, "roomName": "Team"}, token=admin)
    assert status == 201 or status == 200, body
    room = body["conversation"]["token"]
    assert workspace.call("POST", f"{CONVERSATIONS}/{room}/participants", {"userId": "ada"}, token=admin)[0] == 200

    s = joined(launch, desktop, workspace, keyring_bus)
    open_app(s, "chat")
    win = ".ow-window[data-app-id='chat']"
    wait_for(lambda: "Team" in texts(s, f"{win} h2"), what="the conversation")
    s.send_keys(s.find(f"{win} textarea[aria-label='Message']"), "hello from the program")
    s.execute("[...document.querySelectorAll(arguments[0] + ' button')].find((b) => b.textContent === 'Send').click()", win)
    wait_for(lambda: any("hello from the program" in t for t in texts(s, f"{win} .ow-chat__msg.is-self")), what="the sent message")
    sent = workspace.requests(method="POST", path=f"{CONVERSATIONS}/{room}/messages")
    assert [r["body"] for r in sent] == [{"message": "hello from the program"}]

    workspace.call("POST", f"{CONVERSATIONS}/{room}/messages", {"message": "and **back**"}, token=admin)
    wait_for(lambda: "back" in texts(s, f"{win} .ow-chat__msg:not(.is-self) strong"), what="the answer through the long-poll")
    assert sum("hello from the program" in t for t in texts(s, f"{win} .ow-chat__msg")) == 1


def ask(s, win, question):
    """Opens the Assistant once its models are listed, and sends `question`."""
    open_app(s, "ai-chat")
    wait_for(lambda: s.execute("return document.querySelectorAll(arguments[0] + ' select option[value]:not([value=\"\"])').length", win),
             what="the models")
    s.send_keys(s.find(f"{win} textarea[aria-label='Message']"), question)
    s.execute("[...document.querySelectorAll(arguments[0] + ' button')].find((b) => b.textContent === 'Send').click()", win)


def test_the_assistant_streams_an_answer(launch, desktop, workspace, keyring_bus):
    workspace.configure({"ai": {"reply": "Grüße — **fett** ✓\n\n- eins\n- zwei", "pieceBytes": 1, "pauseMs": 1}})
    s = joined(launch, desktop, workspace, keyring_bus)
    win = ".ow-window[data-app-id='ai-chat']"
    ask(s, win, "Hallo")
    wait_for(lambda: texts(s, f"{win} .ow-ai__msg--assistant li") == ["eins", "zwei"]
             and not s.execute("return !!document.querySelector('[data-streaming]')"), timeout=30, what="the streamed answer")
    assert texts(s, f"{win} .ow-ai__msg--assistant p") == ["Grüße — fett ✓"]
    assert texts(s, f"{win} .ow-ai__msg--assistant strong") == ["fett"]
    [request] = workspace.requests(method="POST", path="/api/ai/chat/stream")
    assert request["body"]["appId"] == "ai-chat" and request["body"]["messages"][-1] == {"role": "user", "content": "Hallo"}


def test_the_assistant_builds_a_long_answer_where_it_is_seen(launch, desktop, workspace, keyring_bus):
    # Most of the answer comes in one burst; the rest and the stream's end are held until the test has looked.
    parts = [f"Part {i} has **strong {i}** words, " + "more filler words " * 30 for i in range(60)]
    workspace.configure({"ai": {"reply": "\n\n".join(parts), "deltaChars": 4000, "pieceBytes": 24 * 1024, "pauseMs": 1, "holdAfter": 1}})
    s = joined(launch, desktop, workspace, keyring_bus)
    win = ".ow-window[data-app-id='ai-chat']"
    ask(s, win, "Tell me more")
    first = f"{win} .ow-ai__msg--assistant .ow-md__chunk"
    wait_for(lambda: s.execute("const c = document.querySelector(arguments[0]); return !!c && c.matches('.is-parked') && !c.childElementCount", first),
             what="the burst's first block parked")
    assert s.execute("return !!document.querySelector('[data-streaming]')")
    s.execute("const l = document.querySelector(arguments[0] + ' .ow-ai__messages'); l.scrollTop = -l.scrollHeight", win)
    wait_for(lambda: texts(s, f"{first}:first-child strong") == ["strong 0"], what="the first block built in view")
    assert s.execute("return !!document.querySelector('[data-streaming]')")
    workspace.configure({"ai": {"holdAfter": None}})
    wait_for(lambda: not s.execute("return !!document.querySelector('[data-streaming], .is-parked')"), timeout=30, what="the whole answer")
    assert texts(s, f"{win} .ow-ai__msg--assistant strong") == [f"strong {i}" for i in range(60)]
