// Chat against the workspace stand-in: a conversation end to end with a second
// person on the other side (plain HTTP as "admin"), members, the upload limit,
// and a call's meeting frame.
import { describe, expect, it } from 'vitest';
import { openDesktop, openFromLauncher, withHarnessAndWorkspace, windowOf, type Harness } from './harness';
import type { Workspace } from './workspace';

let h: Harness;
let ws: Workspace;
withHarnessAndWorkspace((harness, workspace) => {
  h = harness;
  ws = workspace;
});

/** The other side of the conversation, speaking to the stand-in directly. */
async function as(username: string) {
  const { token } = await ws.token(username);
  return async <T = Record<string, unknown>>(method: string, path: string, body?: unknown): Promise<T> => {
    const r = await fetch(ws.origin + path, {
      method,
      headers: { authorization: `Bearer ${token}`, 'content-type': 'application/json' },
      body: body === undefined ? null : JSON.stringify(body),
    });
    if (!r.ok) throw new Error(`${method} ${path}: ${r.status} ${await r.text()}`);
    return (r.status === 204 ? {} : await r.json()) as T;
  };
}

async function chatDesktop() {
  const { token } = await ws.token('ada');
  const session = { token, user: { id: 'u-ada', username: 'ada', displayName: 'Ada Lovelace', roles: ['user'] } };
  const d = await openDesktop(h, { browser: true, storage: { 'orlinde-workspace-auth-session': JSON.stringify(session) } });
  await openFromLauncher(d.page, 'chat');
  return { d, win: windowOf(d.page, 'chat') };
}

const C = '/api/auth/chat/conversations';

describe('Chat', () => {
  it('sends, mentions, reacts, and sees the other side within one long-poll', async () => {
    const admin = await as('admin');
    const { conversation } = await admin<{ conversation: { token: string } }>('POST', C, { roomType: 2, roomName: 'Team' });
    await admin('POST', `${C}/${conversation.token}/participants`, { userId: 'ada' });
    await admin('POST', `${C}/${conversation.token}/messages`, { message: 'Welcome @ada, see [the plan](https://example.com/plan) and [this](javascript:alert(1))' });

    const { d, win } = await chatDesktop();
    try {
      const first = win.locator('.ow-chat__msg').first();
      await first.getByText('Welcome @Ada Lovelace').waitFor();
      expect(await first.locator('a').evaluateAll((as) => as.map((a) => [a.getAttribute('href'), a.getAttribute('rel')]))).toEqual([
        ['https://example.com/plan', 'noopener noreferrer'],
      ]);

      // A mention from the members' menu, then the message.
      await win.getByLabel('Mention someone').click();
      await win.getByRole('menuitem', { name: 'Morgan Admin' }).click();
      await win.getByLabel('Message').pressSequentially('hello **all**');
      expect(await win.getByLabel('Message').inputValue()).toBe('@"Morgan Admin" hello **all**');
      await win.getByLabel('Message').press('Enter');
      const mine = win.locator('.ow-chat__msg.is-self');
      await mine.locator('strong', { hasText: 'all' }).waitFor();
      expect(await mine.textContent()).toContain('@Morgan Admin hello all');
      const posted = await ws.requests({ method: 'POST', path: `${C}/${conversation.token}/messages` });
      expect(posted.at(-1)?.body).toEqual({ message: '@"Morgan Admin" hello **all**' });

      // The user's reaction, then the other side's, which arrives through the long-poll.
      await first.hover();
      await first.getByLabel('React').click();
      await first.getByRole('menuitem', { name: '👍' }).click();
      await first.getByRole('button', { name: '👍 1' }).waitFor();
      const messages = await admin<{ messages: Array<{ id: number }> }>('GET', `${C}/${conversation.token}/messages?lookIntoFuture=0&limit=50`);
      await admin('POST', `${C}/${conversation.token}/messages/${messages.messages[0]!.id}/reactions`, { reaction: '👍' });
      await first.getByRole('button', { name: '👍 2' }).waitFor();
      expect(await first.getByRole('button', { name: '👍 2' }).getAttribute('aria-pressed')).toBe('true');

      // A message from the other side shows without a reload, once.
      await admin('POST', `${C}/${conversation.token}/messages`, { message: 'second' });
      await win.locator('.ow-chat__msg', { hasText: 'second' }).waitFor();
      expect(await win.locator('.ow-chat__msg', { hasText: 'second' }).count()).toBe(1);
    } finally {
      await d.close();
    }
  });

  it('forwards a message to another conversation chosen in the desktop\'s dialog', async () => {
    const admin = await as('admin');
    const { conversation: team } = await admin<{ conversation: { token: string } }>('POST', C, { roomType: 2, roomName: 'Alpha team' });
    const { conversation: other } = await admin<{ conversation: { token: string } }>('POST', C, { roomType: 2, roomName: 'Zeta room' });
    for (const t of [team.token, other.token]) await admin('POST', `${C}/${t}/participants`, { userId: 'ada' });
    await admin('POST', `${C}/${team.token}/messages`, { message: 'pass this on' });
    const { d, win } = await chatDesktop();
    try {
      await win.getByRole('button', { name: /Alpha team/ }).first().click();
      const message = win.locator('.ow-chat__msg', { hasText: 'pass this on' });
      await message.hover();
      await message.getByLabel('Forward').click();
      const ask = win.getByRole('dialog', { name: 'Forward to' });
      // Escape leaves it unsent.
      await d.page.keyboard.press('Escape');
      await ask.waitFor({ state: 'detached' });
      await message.hover();
      await message.getByLabel('Forward').click();
      await ask.getByRole('button', { name: 'Zeta room' }).click();
      await ask.waitFor({ state: 'detached' });
      await expect.poll(async () => (await ws.requests({ method: 'POST', path: `${C}/${other.token}/messages` })).map((r) => r.body)).toEqual([{ message: 'pass this on' }]);
    } finally {
      await d.close();
    }
  });

  it('adding someone to a one-to-one chat starts a group and leaves the chat as it was', async () => {
    await ws.reset({ users: [
      { id: 'u-admin', username: 'admin', displayName: 'Morgan Admin', roles: ['admin'], groups: [], password: 'admin-password-1' },
      { id: 'u-ada', username: 'ada', displayName: 'Ada Lovelace', roles: ['user'], groups: [], password: 'ada-password-12' },
      { id: 'u-cy', username: 'cy', displayName: 'Cy Young', roles: ['user'], groups: [], password: 'cy-password-123' },
    ] });
    const ada = await as('ada');
    const { conversation: direct } = await ada<{ conversation: { token: string } }>('POST', C, { roomType: 1, userId: 'admin' });
    const { d, win } = await chatDesktop();
    try {
      await win.getByRole('heading', { name: 'Morgan Admin' }).waitFor();
      await win.getByLabel('Members').click();
      await win.getByLabel('Add a person').fill('Cy');
      await win.getByRole('button', { name: '+ Cy Young' }).click();
      await win.getByRole('heading', { name: 'Morgan Admin, Cy Young' }).waitFor();
      await win.getByText('This is a direct chat — adding someone starts a new group.').waitFor();
      const people = await ada<{ participants: Array<{ actorId: string }> }>('GET', `${C}/${direct.token}/participants`);
      expect(people.participants.map((p) => p.actorId).sort()).toEqual(['ada', 'admin']);
      const { conversations } = await ada<{ conversations: Array<{ token: string; displayName: string }> }>('GET', C);
      const group = conversations.find((c) => c.displayName === 'Morgan Admin, Cy Young')!;
      const members = await ada<{ participants: Array<{ actorId: string }> }>('GET', `${C}/${group.token}/participants`);
      expect(members.participants.map((p) => p.actorId).sort()).toEqual(['ada', 'admin', 'cy']);
    } finally {
      await d.close();
    }
  });

  it('refuses a file of 100 MiB and a byte without a request, and opens a call in its meeting frame', async () => {
    const admin = await as('admin');
    const { conversation } = await admin<{ conversation: { token: string } }>('POST', C, { roomType: 2, roomName: 'Calls/ & more' });
    await admin('POST', `${C}/${conversation.token}/participants`, { userId: 'ada' });
    const { d, win } = await chatDesktop();
    try {
      await win.getByRole('heading', { name: 'Calls/ & more' }).waitFor();
      await d.page.evaluate(() => {
        const transfer = new DataTransfer();
        transfer.items.add(new File([new Uint8Array(100 * 1024 * 1024 + 1)], 'big.bin'));
        document.querySelector('.ow-chat__main')!.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
      });
      await win.getByText('“big.bin” is too large (max 100 MB).').waitFor();
      expect(await ws.requests({ method: 'POST', path: `${C}/${conversation.token}/files` })).toEqual([]);

      await win.getByLabel('Start video call').click();
      const frame = win.locator('iframe[title="Meeting"]');
      await frame.waitFor({ state: 'attached' });
      expect(await frame.getAttribute('src')).toBe(
        `https://meet.stand-in.invalid/owchat-${conversation.token}?jwt=stand-in-jwt.ada#config.prejoinConfig.enabled=false&config.prejoinPageEnabled=false&config.disableDeepLinking=true`,
      );
      expect(await frame.getAttribute('allow')).toContain('camera; microphone');
      await win.getByRole('button', { name: 'Leave' }).click();
      await expect.poll(async () => (await admin<{ messages: Array<{ message: string }> }>('GET', `${C}/${conversation.token}/messages?lookIntoFuture=0&limit=50`)).messages.map((m) => m.message)).toEqual([
        '📞 Started a video call',
        '📞 Call ended',
      ]);
      expect((await ws.requests({ method: 'POST', path: '/api/auth/chat/call/notify' })).length).toBe(1);
    } finally {
      await d.close();
    }
  });
  it('shares a drive file from the picker, previews a picture and saves it both ways, and reacts from the categorised picker', async () => {
    const admin = await as('admin');
    const { conversation } = await admin<{ conversation: { token: string } }>('POST', C, { roomType: 2, roomName: 'Files' });
    const t = conversation.token;
    await admin('POST', `${C}/${t}/participants`, { userId: 'ada' });
    const { token: adminToken } = await ws.token('admin');
    const upload = await fetch(`${ws.origin}${C}/${t}/files?filename=cat.png&mimetype=image%2Fpng`, {
      method: 'POST',
      headers: { authorization: `Bearer ${adminToken}`, 'content-type': 'application/octet-stream' },
      body: new Uint8Array([1, 2, 3]),
    });
    expect(upload.status).toBe(201);
    const ada = await as('ada');
    await ada('PUT', `/api/files/${encodeURIComponent('/home/user/report.txt')}`, { content: 'the report' });

    const { d, win } = await chatDesktop();
    try {
      const picture = win.locator('.ow-chat__msg', { hasText: 'cat.png' });
      await picture.getByRole('img', { name: 'cat.png' }).waitFor();
      expect(await picture.getByRole('img', { name: 'cat.png' }).evaluate((img: HTMLImageElement) => img.src.startsWith('blob:'))).toBe(true);

      await picture.getByRole('button', { name: 'Save to Downloads' }).click();
      await picture.getByText('✓ Saved to Downloads').waitFor();
      expect((await ws.requests({ method: 'POST', path: '/api/auth/chat/files/save' })).map((r) => r.body)).toEqual([{ path: '/Talk/cat.png', name: 'cat.png' }]);
      const [download] = await Promise.all([d.page.waitForEvent('download'), picture.getByRole('button', { name: 'Save to device' }).click()]);
      expect(download.suggestedFilename()).toBe('cat.png');

      // A picture's reaction from the fuller set.
      await picture.hover();
      await picture.getByLabel('React').click();
      await picture.getByLabel('More reactions').click();
      await picture.getByRole('tab', { name: 'Food' }).click();
      await picture.getByRole('menuitem', { name: '🍕' }).click();
      await picture.getByRole('button', { name: '🍕 1' }).waitFor();

      await win.getByLabel('Share from the drive').click();
      const chooser = d.page.getByRole('dialog', { name: 'Share from the drive' });
      await chooser.locator('[data-name="report.txt"]').dblclick();
      await chooser.waitFor({ state: 'detached' });
      await win.locator('.ow-chat__msg', { hasText: 'report.txt' }).waitFor();
      expect((await ws.requests({ method: 'POST', path: `${C}/${t}/files` })).at(-1)?.body).toEqual({ path: '/home/user/report.txt' });
      // Not a picture: no preview asked for.
      expect((await ws.requests({ method: 'GET', path: '/api/auth/chat/files/preview' })).map((r) => r.query.fileId)).toHaveLength(1);
    } finally {
      await d.close();
    }
  });
});
