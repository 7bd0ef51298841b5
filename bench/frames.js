// Runs `start` and records every animation frame until `done()` holds:
// elapsed ms and the longest gap between two frames (a frame the page could
// not paint in time). Shared by the Chromium and the WebKit unlock benchmarks.
window.__recordFrames = (start, done) =>
  new Promise((resolve) => {
    const gaps = [];
    const t0 = performance.now();
    let last = t0;
    // The clock, not the frame's own time stamp: after a long task that stamp
    // can lie before the task's end.
    const tick = () => {
      const now = performance.now();
      gaps.push(now - last);
      last = now;
      if (done()) {
        resolve({ ms: now - t0, longestFrame: Math.max(...gaps), over50: gaps.filter((g) => g > 50).length, frames: gaps.length });
        return;
      }
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
    start();
  });
