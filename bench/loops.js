// Page-side timing shared by the program's page (through WebDriver) and the
// floor page. performance.now() moves in 1 ms steps in WebKitGTK, so a sample
// is a batch of calls and the per-call figure is the batch's time divided by
// its size.

// Runs `n` calls of `call` on `lanes` parallel chains, each chain timing
// `batch` consecutive calls at a time. Per-call times are in ms.
async function timeCalls(call, n, lanes = 1, batch = 10) {
  const samples = [];
  let taken = 0;
  const lane = async () => {
    while (taken < n) {
      const size = Math.min(batch, n - taken);
      taken += size;
      const start = performance.now();
      for (let i = 0; i < size; i++) await call();
      samples.push((performance.now() - start) / size);
    }
  };
  const start = performance.now();
  await Promise.all(Array.from({ length: lanes }, lane));
  const wallMs = performance.now() - start;
  samples.sort((a, b) => a - b);
  const at = (p) => samples[Math.min(samples.length - 1, Math.floor(p * samples.length))];
  return { calls: n, lanes, batch, p50: at(0.5), p99: at(0.99), perSecond: (n / wallMs) * 1000, wallMs };
}

// When the desktop became interactive (its performance mark), in epoch ms.
async function desktopInteractive() {
  for (let waited = 0; waited < 60000; waited += 20) {
    const mark = performance.getEntriesByName('ow-desktop-interactive')[0];
    if (mark) return performance.timeOrigin + mark.startTime;
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  throw new Error('the desktop never became interactive');
}

// The page's navigation start and first paint as wall-clock ms since the epoch.
async function firstPaint() {
  for (let waited = 0; waited < 10000; waited += 20) {
    const paints = performance.getEntriesByType('paint');
    const entry = paints.find((e) => e.name === 'first-contentful-paint') || paints.find((e) => e.name === 'first-paint');
    if (entry) {
      // Where the page's own load stood: its HTML received, its scripts run
      // (module scripts run before DOMContentLoaded), in ms from navigation start.
      const nav = performance.getEntriesByType('navigation')[0];
      return { entry: entry.name, navigationEpochMs: performance.timeOrigin, epochMs: performance.timeOrigin + entry.startTime,
               responseEndMs: nav ? nav.responseEnd : null, domContentLoadedMs: nav ? nav.domContentLoadedEventStart : null };
    }
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  throw new Error('no paint timing entry');
}
