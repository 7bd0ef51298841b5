"""Files dragged from another program onto the main window reach the page as
events with their paths, and the page stays where it is."""
import time

from conftest import wait_for
from helpers import dragging_onto_main_window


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
    with dragging_onto_main_window(desktop, files, top=80) as release:
        time.sleep(0.3)
        release()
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
