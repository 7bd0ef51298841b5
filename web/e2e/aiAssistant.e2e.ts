// The AI Assistant against the workspace stand-in: a streamed answer whose
// bytes arrive one at a time (lines and multi-byte characters split), shown
// as markdown, with the turn's request and the stored history checked.
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { openDesktop, openFromLauncher, withHarnessAndWorkspace, windowOf, type Harness } from './harness';
import type { Workspace } from './workspace';

let h: Harness;
let ws: Workspace;
withHarnessAndWorkspace((harness, workspace) => {
  h = harness;
  ws = workspace;
});

async function signedInDesktop() {
  const { token } = await ws.token('ada');
  const session = { token, user: { id: 'u-ada', username: 'ada', displayName: 'Ada', roles: ['user'] } };
  return openDesktop(h, { browser: true, storage: { 'orlinde-workspace-auth-session': JSON.stringify(session) } });
}

/** Opens the Assistant once its models are listed, and sends `question`. */
async function ask(page: Page, question: string) {
  await openFromLauncher(page, 'ai-chat');
  const win = windowOf(page, 'ai-chat');
  await win.getByLabel('Select AI model').locator('option').first().waitFor({ state: 'attached' });
  await win.getByLabel('Message').fill(question);
  await win.getByRole('button', { name: 'Send' }).click();
  return win;
}

describe('the AI Assistant', () => {
  it('streams an answer split mid-character into a markdown reply and keeps the conversation for its user', async () => {
    await ws.configure({ ai: { reply: 'Grüße — **fett** ✓\n\n- eins\n- zwei [Link](https://example.com/x) [bad](javascript:alert(1))', pieceBytes: 1, pauseMs: 1 } });
    const d = await signedInDesktop();
    try {
      await openFromLauncher(d.page, 'ai-chat');
      const win = windowOf(d.page, 'ai-chat');
      // Models by source, an id listed once; the first is chosen.
      await expect.poll(() => win.getByLabel('Select AI model').locator('optgroup').evaluateAll((gs) => gs.map((g) => g.getAttribute('label')))).toEqual([
        'My key',
        'Company',
        'Local (free)',
      ]);
      expect(await win.getByLabel('Select AI model').locator('option').count()).toBe(4);
      expect(await win.getByLabel('Select AI model').inputValue()).toBe('mine-1');

      await win.getByLabel('Message').fill('Hallo');
      await win.getByLabel('Message').press('Enter');
      const reply = win.locator('.ow-ai__msg--assistant');
      await reply.locator('li', { hasText: 'zwei' }).waitFor();
      await expect.poll(() => win.locator('[data-streaming]').count()).toBe(0);
      expect(await reply.locator('p').first().textContent()).toBe('Grüße — fett ✓');
      expect(await reply.locator('strong').textContent()).toBe('fett');
      const links = await reply.locator('a').evaluateAll((as) => as.map((a) => [a.getAttribute('href'), a.getAttribute('rel'), a.textContent]));
      expect(links).toEqual([['https://example.com/x', 'noopener noreferrer', 'Link']]);
      // A short answer is as wide as its text, not the width kept for long ones.
      const [bubble, thread] = await reply.evaluate((el) => [el.getBoundingClientRect().width, el.parentElement!.getBoundingClientRect().width]);
      expect(bubble).toBeLessThan(thread! * 0.6);

      const [request] = await ws.requests({ method: 'POST', path: '/api/ai/chat/stream' });
      expect(request?.body).toMatchObject({
        appId: 'ai-chat',
        stream: true,
        model: 'mine-1',
        messages: [
          { role: 'system', content: 'You are a helpful AI assistant. Be concise and clear.' },
          { role: 'user', content: 'Hallo' },
        ],
      });

      await expect
        .poll(async () => JSON.parse((await d.storage('ai-chat:conversations:u-ada')) ?? '[]').map((c: { title: string; messages: unknown[] }) => [c.title, c.messages.length]))
        .toEqual([['Hallo', 2]]);
    } finally {
      await d.close();
    }
  });

  it('draws a long answer arriving in large bursts as the same blocks, all formatted once it ends', async () => {
    const paragraphs = Array.from({ length: 40 }, (_, i) => `Block ${i} with **bold ${i}** and _soft_ words, ${'filler text '.repeat(40)}`);
    const reply = `${paragraphs.join('\n\n')}\n\n- last item`;
    await ws.configure({ ai: { reply, deltaChars: 2000, pieceBytes: 64 * 1024, pauseMs: 1 } });
    const d = await signedInDesktop();
    try {
      const win = await ask(d.page, 'Tell me a lot');
      const answer = win.locator('.ow-ai__msg--assistant');
      await answer.locator('li', { hasText: 'last item' }).waitFor();
      await expect.poll(() => answer.locator('[aria-busy], .ow-md__open').count()).toBe(0);
      // Blocks scrolled past while the burst went in come back on their own.
      await expect.poll(() => answer.locator('.is-parked').count()).toBe(0);
      const blocks = await answer.locator('p').evaluateAll((ps) => ps.map((p) => [p.firstChild?.textContent, p.querySelector('strong')?.textContent]));
      expect(blocks).toEqual(paragraphs.map((_, i) => [`Block ${i} with `, `bold ${i}`]));
      expect(await answer.locator('em').count()).toBe(40);
      // The view follows the answer to its end.
      const list = win.locator('.ow-ai__messages');
      expect(await answer.locator('li').evaluate((li, box) => li.getBoundingClientRect().bottom <= box!.getBoundingClientRect().bottom + 1, await list.elementHandle())).toBe(true);
    } finally {
      await d.close();
    }
  });

  it('builds a block the burst parked when the view is scrolled back to it while the answer still streams', async () => {
    const paragraphs = Array.from({ length: 60 }, (_, i) => `Part ${i} has **strong ${i}** words, ${'more filler words '.repeat(30)}`);
    // The first piece carries most of the answer; the rest (and the stream's end) is held until the test has looked.
    await ws.configure({ ai: { reply: paragraphs.join('\n\n'), deltaChars: 4000, pieceBytes: 24 * 1024, pauseMs: 1, holdAfter: 1 } });
    const d = await signedInDesktop();
    try {
      const win = await ask(d.page, 'Tell me more');
      const answer = win.locator('.ow-ai__msg--assistant');
      const first = answer.locator('.ow-md__chunk').first();
      await expect.poll(() => first.evaluate((c) => c.classList.contains('is-parked') && c.childElementCount === 0)).toBe(true);
      expect(await answer.getAttribute('data-streaming')).not.toBeNull();
      await win.locator('.ow-ai__messages').evaluate((list) => (list.scrollTop = -list.scrollHeight));
      await expect.poll(() => first.evaluate((c) => c.querySelector('strong')?.textContent)).toBe('strong 0');
      expect(await answer.getAttribute('data-streaming')).not.toBeNull();
      // The rest arrives and every block ends up built.
      await ws.configure({ ai: { holdAfter: null } });
      await answer.locator('strong', { hasText: 'strong 59' }).waitFor({ state: 'attached', timeout: 30_000 });
      await expect.poll(() => answer.locator('.is-parked').count(), { timeout: 10_000 }).toBe(0);
      expect(await answer.locator('strong').allTextContents()).toEqual(paragraphs.map((_, i) => `strong ${i}`));
    } finally {
      await d.close();
    }
  });

  it('says when the gateway is down, and shows a failed answer as an error', async () => {
    await ws.configure({ ai: { healthy: false } });
    const d = await signedInDesktop();
    try {
      await openFromLauncher(d.page, 'ai-chat');
      const win = windowOf(d.page, 'ai-chat');
      await win.getByText('AI service unavailable').waitFor();
      expect(await win.getByLabel('Select AI model').locator('option').textContent()).toBe('No models available');
      await win.getByLabel('Message').fill('Anyone there?');
      await win.getByRole('button', { name: 'Send' }).click();
      await win.locator('.ow-ai__msg--assistant.is-error', { hasText: 'AI gateway is down' }).waitFor();
    } finally {
      await d.close();
    }
  });
  it('attaches a drive file from the picker as context of the question', async () => {
    await ws.seedFiles({ '/home/user/notes.md': '# Notes\nship on Friday' }, 'ada');
    const d = await signedInDesktop();
    try {
      await openFromLauncher(d.page, 'ai-chat');
      const win = windowOf(d.page, 'ai-chat');
      await win.getByLabel('Attach from the drive').click();
      const chooser = d.page.getByRole('dialog', { name: 'Attach from the drive' });
      await chooser.locator('[data-name="notes.md"]').dblclick();
      await chooser.waitFor({ state: 'detached' });
      await win.getByRole('button', { name: 'Remove notes.md' }).waitFor();
      await win.getByLabel('Message').fill('When do we ship?');
      await win.getByRole('button', { name: 'Send' }).click();
      await expect.poll(async () => (await ws.requests({ method: 'POST', path: '/api/ai/chat/stream' })).length).toBe(1);
      const [request] = await ws.requests({ method: 'POST', path: '/api/ai/chat/stream' });
      const messages = (request!.body as { messages: Array<{ role: string; content: string }> }).messages;
      expect(messages.at(-1)).toEqual({
        role: 'user',
        content: 'The user attached the following file(s) for context:\n\n--- file: notes.md ---\n# Notes\nship on Friday\n\nWhen do we ship?',
      });
    } finally {
      await d.close();
    }
  });
});
