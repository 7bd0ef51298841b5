"""Files dragged from another program onto the main window reach the page as
events with their paths, and the page stays where it is."""
import subprocess
import time

from conftest import FIXTURES, wait_for
from helpers import main_window_id, x


def test_dropped_files_become_page_events(launch, desktop, tmp_path):
    files = [tmp_path / "a b.txt", tmp_path / "c.png"]
    for f in files:
        f.write_text("x")
    s = launch()
    s.execute("""
      window.__drops = [];
      return Promise.all(['orlinde://drag-enter', 'orlinde://drag-over', 'orlinde://drag-drop',
                          'orlinde://drag-leave'].map(name =>
        window.__ORLINDE__.listen(name, e => window.__drops.push([e.event, e.payload]))));""")
    source = subprocess.Popen(["/usr/bin/python3", str(FIXTURES / "dragsource" / "drag_source.py"),
                               *map(str, files)], env=desktop.env)
    try:
        src = wait_for(lambda: x(desktop.env, "xdotool", "search", "--onlyvisible", "--name", "^drag-source$").split(),
                       what="the drag source")[0]
        main = main_window_id(desktop.env)
        x(desktop.env, "xdotool", "windowmove", src, "0", "0")
        x(desktop.env, "xdotool", "windowmove", main, "300", "100")
        time.sleep(0.5)
        x(desktop.env, "xdotool", "mousemove", "--sync", "60", "60", "mousedown", "1")
        for step in range(10):
            x(desktop.env, "xdotool", "mousemove", "--sync", str(80 + step * 60), str(80 + step * 40))
            time.sleep(0.05)
        time.sleep(0.3)
        x(desktop.env, "xdotool", "mouseup", "1")
        events = wait_for(lambda: [e for e in s.execute("return window.__drops") if e[0] == "orlinde://drag-drop"],
                          timeout=10, what="the drop event")
        kinds = [e[0] for e in s.execute("return window.__drops")]
        assert kinds[0] == "orlinde://drag-enter"
        assert "orlinde://drag-leave" not in kinds
        payload = events[-1][1]
        assert payload["paths"] == [str(f) for f in files]
        assert set(payload["position"]) == {"x", "y"}
        # The engine did not navigate to the dropped file.
        assert s.execute("return location.href").startswith("orlinde://localhost/")
    finally:
        source.terminate()
