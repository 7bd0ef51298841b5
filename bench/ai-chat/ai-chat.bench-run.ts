// A streamed answer of 20,000 tokens in 4,000 server-sent chunks, shown by
// the AI Assistant (markdown, a frame at most per paint), beside the same
// stream read in the same page and appended to a plain element (the floor).
// The built desktop runs in browser mode against the workspace stand-in.
//
//   cd web && npx vite build --logLevel warn && npx vitest run --config ../bench/ai-chat/vitest.config.ts
//
// Figures: time from the click on Send (or the floor's request) to the whole
// answer on screen and painted, the longest gap between animation frames from
// then until the blocks scrolled past are built too, and when they are.
import { expect, it } from 'vitest';
import { openDesktop, openFromLauncher, withHarnessAndWorkspace, windowOf, type Harness } from '../../web/e2e/harness';
import type { Workspace } from '../../web/e2e/workspace';
import { f, installPaintWaits, machineLine, median, type PaintWaits } from '../chromium';

const RUNS = 3;
const TOKENS = 20_000;
const CHUNKS = 4_000;

let h: Harness;
let ws: Workspace;
withHarnessAndWorkspace((harness, workspace) => {
  h = harness;
  ws = workspace;
});

/** 20,000 tokens of prose with some markdown: paragraphs, bold words, a list. */
function answer(): string {
  const words = ['the', 'stream', '**carries**', 'words', 'of', 'a', 'long', 'answer,', 'with', '_some_'];
  let text = '';
  for (let i = 0; i < TOKENS; i++) {
    text += words[i % words.length] + (i % 200 === 199 ? '\n\n' : i % 50 === 49 ? '\n- ' : ' ');
  }
  return text;
}

it('streams 20,000 tokens in 4,000 chunks', async () => {
  const reply = answer();
  const chars = Array.from(reply).length;
  await ws.configure({ ai: { reply, deltaChars: Math.ceil(chars / CHUNKS), pieceBytes: 4096, pauseMs: 1 } });
  const { token } = await ws.token('ada');
  const session = { token, user: { id: 'u-ada', username: 'ada', displayName: 'Ada', roles: ['user'] } };
  const app: Array<{ ms: number; longest: number }> = [];
  const floor: Array<{ ms: number; longest: number }> = [];
  const built: number[] = [];
  for (let run = 0; run < RUNS; run++) {
    const d = await openDesktop(h, { browser: true, storage: { 'orlinde-workspace-auth-session': JSON.stringify(session) } });
    const page = d.page;
    await installPaintWaits(page);
    await openFromLauncher(page, 'ai-chat');
    const win = windowOf(page, 'ai-chat');
    await win.getByLabel('Select AI model').locator('option').first().waitFor({ state: 'attached' });
    await win.getByLabel('Message').fill('Tell me everything');
    // A frame watch: the longest gap between animation frames until stopped.
    const watch = () =>
      page.evaluate(() => {
        const w = window as unknown as { __gaps: { longest: number; stop: boolean } };
        w.__gaps = { longest: 0, stop: false };
        let last = performance.now();
        const tick = (t: number) => {
          w.__gaps.longest = Math.max(w.__gaps.longest, t - last);
          last = t;
          if (!w.__gaps.stop) requestAnimationFrame(tick);
        };
        requestAnimationFrame(tick);
      });
    const stopWatch = () =>
      page.evaluate(() => {
        const w = window as unknown as { __gaps: { longest: number; stop: boolean } };
        w.__gaps.stop = true;
        return w.__gaps.longest;
      });

    await watch();
    // The clock starts when the click reaches the page (the driver's own checks before it are not the app's).
    await page.evaluate(() => addEventListener('click', () => ((window as unknown as { __sent: number }).__sent = performance.now()), { capture: true, once: true }));
    // Done when the stream has ended and the reply's renderer has caught up with it, timed in the page.
    const answered = page.evaluate(async () => {
      const w = window as unknown as PaintWaits & { __sent: number };
      await w.__until(() => !document.querySelector('[data-streaming], .ow-ai__msg [aria-busy]') && document.querySelectorAll('.ow-ai__msg--assistant li').length > 0);
      await w.__painted();
      return performance.now() - w.__sent;
    });
    await win.getByRole('button', { name: 'Send' }).click();
    const ms = await answered;
    // Blocks the view passed by while the answer streamed are built afterwards, a few a frame;
    // the frame watch runs on until they are.
    built.push(
      await page.evaluate(async () => {
        const w = window as unknown as PaintWaits & { __sent: number };
        await w.__until(() => !document.querySelector('.ow-ai__msg--assistant .is-parked'));
        return performance.now() - w.__sent;
      }),
    );
    app.push({ ms, longest: await stopWatch() });
    const shown = await win.locator('.ow-ai__msg--assistant').textContent();
    expect(shown?.length).toBeGreaterThan(chars * 0.8);

    // The floor: the same stream, read by hand and appended to a plain element.
    await watch();
    const floorMs = await page.evaluate(async (t) => {
      const el = document.createElement('pre');
      document.body.append(el);
      const start = performance.now();
      const response = await fetch('/api/ai/chat/stream', {
        method: 'POST',
        headers: { 'content-type': 'application/json', authorization: `Bearer ${t}` },
        body: JSON.stringify({ messages: [{ role: 'user', content: 'Tell me everything' }], appId: 'ai-chat', stream: true }),
      });
      const reader = response.body!.getReader();
      const decoder = new TextDecoder();
      let tail = '';
      for (;;) {
        const { done, value } = await reader.read();
        tail += decoder.decode(value, { stream: !done });
        const lines = tail.split('\n');
        tail = done ? '' : lines.pop()!;
        for (const line of lines) {
          const l = line.trim();
          if (!l.startsWith('data: ') || l === 'data: [DONE]') continue;
          try {
            const chunk = JSON.parse(l.slice(6)) as { delta?: string };
            if (chunk.delta) el.append(chunk.delta);
          } catch {
            // not a chunk
          }
        }
        if (done) break;
      }
      await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
      const ms = performance.now() - start;
      el.remove();
      return ms;
    }, token);
    floor.push({ ms: floorMs, longest: await stopWatch() });
    await d.close();
  }
  const appMs = median(app.map((r) => r.ms));
  const floorMs = median(floor.map((r) => r.ms));
  console.log(
    [
      machineLine(),
      '',
      `| ${TOKENS} tokens in ${CHUNKS} chunks (median of ${RUNS}) | to the whole answer painted (ms) | longest frame gap until every block is built (ms) | every block built (ms) |`,
      '|---|---|---|---|',
      `| the Assistant | ${f(appMs)} | ${f(Math.max(...app.map((r) => r.longest)))} | ${f(median(built))} |`,
      `| appended to a plain element | ${f(floorMs)} | ${f(Math.max(...floor.map((r) => r.longest)))} | |`,
      `| ratio | ${(appMs / floorMs).toFixed(2)}× | | |`,
    ].join('\n'),
  );
});
