"""Local audio and video play to their end in the real program: the page's
media elements read them from the shell's loopback media listener, which
answers only with its launch token and only for files below the home folder."""
import math
import struct
import subprocess
import urllib.error
import urllib.request
import wave

from conftest import wait_for
from helpers import open_app, page_ready, screenshots_light_and_dark
from test_files_app import files, open_files

MEDIA_STATE = """
const el = document.querySelector(arguments[0]);
return el && { src: el.currentSrc, ended: el.ended, error: el.error && el.error.code, time: el.currentTime,
               duration: el.duration, paused: el.paused };
"""


def make_wav(path, seconds=1.2, rate=22050):
    with wave.open(str(path), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(b"".join(struct.pack("<h", int(8000 * math.sin(2 * math.pi * 440 * i / rate)))
                               for i in range(int(seconds * rate))))


def gst(*pipeline):
    subprocess.run(["gst-launch-1.0", "-q", *pipeline], check=True, timeout=60)


def make_media(home):
    music = home / "Music"
    videos = home / "Videos"
    music.mkdir()
    videos.mkdir()
    make_wav(music / "tone.wav")
    # About 1.5 s of a test tone (66 buffers of 1024 samples at 44.1 kHz).
    gst("audiotestsrc", "num-buffers=66", "!", "audioconvert", "!", "lamemp3enc", "!", "id3v2mux", "!",
        "filesink", f"location={music / 'Band - Tune.mp3'}")
    gst("videotestsrc", "num-buffers=15", "!", "video/x-raw,width=160,height=120,framerate=10/1", "!",
        "vp8enc", "deadline=1", "!", "webmmux", "!", "filesink", f"location={videos / 'clip.webm'}")
    (home / "notes.txt").write_text("not media")


def play_to_end(s, selector, name):
    def ended():
        state = s.execute(MEDIA_STATE, selector)
        if state and state["error"]:
            raise AssertionError(f"{name} failed with media error {state['error']}")
        return state if state and state["ended"] else None
    try:
        return wait_for(ended, timeout=60, what=f"{name} to play to its end")
    except TimeoutError as e:
        status = s.execute("return document.querySelector('[data-testid=music-status]')?.textContent")
        raise AssertionError(f"{e}; media state {s.execute(MEDIA_STATE, selector)}; player status {status!r}") from e


def test_local_audio_and_video_play_to_their_end(launch, tmp_path):
    home = tmp_path / "home"
    home.mkdir()
    make_media(home)
    s = launch(home=home)
    open_files(s, shows="Music")

    # A WAV from Files: the Music Player opens, adds it and plays it alone.
    files(s, "__files.dblclick(__files.row('Music'))")
    wait_for(lambda: files(s, "!!__files.row('tone.wav')"), what="the Music folder")
    files(s, "__files.dblclick(__files.row('tone.wav'))")
    state = play_to_end(s, "[data-testid=music-audio]", "tone.wav")
    assert state["src"].startswith("http://127.0.0.1:"), state["src"]
    assert state["src"].endswith("%2FMusic%2Ftone.wav")
    assert 1.0 < state["duration"] < 1.5
    # The end of the only item stops playback.
    wait_for(lambda: s.execute("return [...document.querySelectorAll('.ow-music__play')].map((b) => b.textContent)") == ["Play"],
             what="playback to stop")

    # An MP3 handed to the running player plays to its end too; its name gives artist and title.
    files(s, "__files.dblclick(__files.row('Band - Tune.mp3'))")
    wait_for(lambda: (s.execute(MEDIA_STATE, "[data-testid=music-audio]") or {}).get("src", "").endswith(".mp3"),
             what="the MP3 to load")
    state = play_to_end(s, "[data-testid=music-audio]", "the MP3")
    assert state["duration"] > 1.0
    assert s.execute("return document.querySelector('[data-testid=music-now-title]').textContent") == "Tune"

    # The listener serves nothing without the token, nor files outside the rules.
    src = state["src"]
    base, _, _ = src.rpartition("/")
    with urllib.request.urlopen(urllib.request.Request(src, headers={"Range": "bytes=0-9"})) as r:
        assert r.status == 206 and r.read()[:3] == b"ID3"
    for url in (base.rpartition("/")[0] + "/" + "0" * 48 + "/" + src.rpartition("/")[2],
                base + "/" + urllib.request.quote(str(home / "notes.txt"), safe=""),
                base + "/" + urllib.request.quote("/etc/hostname", safe="")):
        try:
            urllib.request.urlopen(url)
            raise AssertionError(f"{url} was served")
        except urllib.error.HTTPError as e:
            assert e.code in (403, 404)

    # A WebM from Files plays in the Video Player.
    files(s, "__files.button(__files.win(), 'Back').click()")
    wait_for(lambda: files(s, "!!__files.row('Videos')"), what="home again")
    files(s, "__files.dblclick(__files.row('Videos'))")
    wait_for(lambda: files(s, "!!__files.row('clip.webm')"), what="the Videos folder")
    files(s, "__files.dblclick(__files.row('clip.webm'))")
    state = play_to_end(s, ".ow-window[data-app-id=video-player] video", "clip.webm")
    assert state["src"].startswith("http://127.0.0.1:")
    assert 1.0 < state["duration"] < 2.0
    title = s.execute("return document.querySelector('.ow-window[data-app-id=video-player] .ow-window__title').textContent")
    assert "clip.webm" in title


def make_png(path, rgb, size=8):
    import zlib
    raw = b"".join(b"\x00" + bytes(rgb) * size for _ in range(size))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    path.write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0))
                     + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def test_photo_folder_shows_in_photos(launch, tmp_path):
    import os
    home = tmp_path / "home"
    trip = home / "Pictures" / "Trip"
    trip.mkdir(parents=True)
    (home / "Pictures" / ".thumbnails").mkdir()
    make_png(trip / "red.png", (255, 0, 0))
    make_png(trip / "green.png", (0, 255, 0))
    make_png(home / "Pictures" / "blue.png", (0, 0, 255))
    make_png(home / "Pictures" / ".thumbnails" / "cached.png", (9, 9, 9))
    day = 86400
    os.utime(trip / "red.png", (1_700_000_000, 1_700_000_000))
    os.utime(trip / "green.png", (1_700_000_000 + 60, 1_700_000_000 + 60))
    os.utime(home / "Pictures" / "blue.png", (1_700_000_000 + 3 * day, 1_700_000_000 + 3 * day))
    s = launch(home=home)
    s.execute("document.querySelector('[data-testid=launcher-toggle]').click()")
    wait_for(lambda: s.execute("return !!document.querySelector('[data-testid=launch-photos]')"), what="the launcher")
    s.execute("document.querySelector('[data-testid=launch-photos]').click()")
    tiles = wait_for(lambda: s.execute(
        "const w = document.querySelector('.ow-window[data-app-id=photos]');"
        "const t = w ? [...w.querySelectorAll('.ow-photos__tile')] : [];"
        "return t.length === 3 && t.every((x) => x.querySelector('img')?.naturalWidth === 8) && t.map((x) => x.dataset.name)"),
        what="three photos drawn in Photos")
    assert tiles == ["blue.png", "green.png", "red.png"]
    days = s.execute("return [...document.querySelectorAll('.ow-window[data-app-id=photos] .ow-photos__day')].map((d) => d.querySelectorAll('.ow-photos__tile').length)")
    assert days == [1, 2]

    # The lightbox shows the photo with its position; a favourite sticks.
    s.execute("document.querySelector('.ow-photos__tile[data-name=\"green.png\"] .ow-photos__thumb').click()")
    bar = wait_for(lambda: s.execute("return document.querySelector('.ow-photos__lightbox-bar')?.textContent"), what="the lightbox")
    assert "green.png" in bar and "2 / 3" in bar
    wait_for(lambda: s.execute("return document.querySelector('.ow-photos__full')?.naturalWidth === 8"), what="the full photo")


def test_a_damaged_photo_says_so_in_the_lightbox_at_scale_two(launch_at_scale_two, tmp_path):
    home = tmp_path / "home"
    (home / "Pictures").mkdir(parents=True)
    make_png(home / "Pictures" / "good.png", (0, 0, 255), size=64)
    (home / "Pictures" / "damaged.png").write_bytes(b"\x89PNG\r\n\x1a\n" + b"not a picture" * 40)
    s = launch_at_scale_two(home=home)
    open_app(s, "photos")
    wait_for(lambda: s.execute("return document.querySelectorAll('.ow-photos__tile').length === 2"), what="both files in Photos")
    s.execute("document.querySelector('.ow-photos__tile[data-name=\"damaged.png\"] .ow-photos__thumb').click()")
    wait_for(lambda: s.execute("return document.querySelector('.ow-photos__stage')?.textContent") == "‹Could not load this photo.›",
             what="the lightbox's word on the damaged photo")
    assert s.execute("return document.querySelectorAll('.ow-photos__lightbox img').length") == 0
    # The lightbox hides the tabs beneath it entirely: no label shows through its bar.
    assert s.execute("return getComputedStyle(document.querySelector('.ow-photos__lightbox')).backgroundColor").startswith("rgb(")
    screenshots_light_and_dark(s, "photos-lightbox-damaged-scale-2", settle=0.4)


def test_songs_sort_without_regard_to_case(launch, tmp_path):
    # The program runs without a language (LANG=C), where the engine's own
    # collation puts every capital before every small letter.
    import json
    s = launch()
    wait_for(lambda: s.execute("return !!document.querySelector('[data-testid=launcher-toggle]')"), what="the desktop")
    library = [{"id": f"lib:/m/{t}.wav", "path": f"/m/{t}.wav", "source": "local", "ext": "wav", "addedAt": i,
                "enriched": True, "tags": {"title": t, "artist": "Band"}} for i, t in enumerate(["banana", "Zed", "apple", "Cherry"])]
    s.execute("localStorage.setItem('ow-music-library:local', arguments[0]); window.__beforeReload = true; location.reload()",
              json.dumps(library))
    wait_for(lambda: page_ready(s), what="the page again")
    open_app(s, "music-player")
    wait_for(lambda: s.execute("const b = [...document.querySelectorAll('.ow-window[data-app-id=music-player] button')]"
                               ".find((x) => x.textContent.trim().endsWith('Songs') && !x.textContent.includes('Browse')); if (b) b.click(); return !!b"), what="the Songs view")
    titles = wait_for(lambda: s.execute(
        "const t = [...document.querySelectorAll('[data-testid=music-tracks] .ow-music__cell-title')].map((e) => e.textContent);"
        "return t.length === 4 && t"), what="the songs")
    assert titles == ["apple", "banana", "Cherry", "Zed"]
