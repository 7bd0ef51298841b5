import { describe, expect, it } from 'vitest';
import {
  canJoin,
  fileFacts,
  mentionText,
  meetingFrameUrl,
  meetingRoom,
  membershipText,
  mergeMessages,
  previewOf,
  resolveMentions,
  roomFromText,
  sortConversations,
  type ChatConversation,
  type ChatMessage,
} from './chatModel';

const m = (id: number, message = `m${id}`, over: Partial<ChatMessage> = {}): ChatMessage => ({ id, actorId: 'bo', actorDisplayName: 'Bo', message, timestamp: 1000 + id, ...over });

describe('messages', () => {
  it('merge by id without duplicates, sorted, a message seen again replacing its older copy', () => {
    const page = [m(3), m(1), m(2)];
    const poll = [m(2, 'm2', { reactions: { '👍': 1 } }), m(5), m(4)];
    const merged = mergeMessages(page, poll);
    expect(merged.map((x) => x.id)).toEqual([1, 2, 3, 4, 5]);
    expect(merged[1]!.reactions).toEqual({ '👍': 1 });
    expect(mergeMessages(merged, [])).toEqual(merged);
  });

  it.each([
    ['ada', '@ada'],
    ['ada.l_x-1', '@ada.l_x-1'],
    ['Ada Lovelace', '@"Ada Lovelace"'],
    ['Zoë', '@Zoë'],
    ['o@x', '@"o@x"'],
  ])('a mention of %s is %s', (name, text) => {
    expect(mentionText(name)).toBe(text);
  });

  it('resolves placeholders and previews without markup', () => {
    const mentions = [{ key: 'mention-user1', name: 'Ada' }];
    expect(resolveMentions('hi {mention-user1}, {mention-user1}!', mentions)).toBe('hi @Ada, @Ada!');
    expect(previewOf({ message: 'Hi {mention-ada}, {file}', mentions: [] })).toBe('Hi @ada, {file}');
    expect(previewOf({ message: '## Plan\n**bold** and _it_ with [link](https://x.y)\n- `code`  here', mentions: [] })).toBe('Plan bold and it with link code here');
    expect(previewOf({ message: 'snake_case_name', mentions: [] })).toBe('snake_case_name');
    expect(previewOf({ message: 'x', file: { name: 'a.pdf' } })).toBe('📎 a.pdf');
  });

  it('orders conversations by last activity, then name', () => {
    const c = (displayName: string, lastActivityAt: number): ChatConversation => ({ token: displayName, type: 2, displayName, lastActivityAt, unreadMessages: 0, unreadMention: false });
    expect(sortConversations([c('b', 1), c('a', 1), c('z', 9)]).map((x) => x.displayName)).toEqual(['z', 'a', 'b']);
  });

  it('tells membership notes and offers Join only on the open call of someone else', () => {
    expect(membershipText(m(1, '➕ Added Cy'), 'me')).toBe('Bo added Cy');
    expect(membershipText(m(1, '➖ Removed Cy', { actorId: 'me' }), 'me')).toBe('You removed Cy');
    expect(membershipText(m(1, '➕ Added Cy', { actorDisplayName: '' }), 'me')).toBe('Someone added Cy');
    const started = m(2, '📞 Started a video call');
    expect(canJoin(started, [m(1), started, m(3, 'chat on')], 'me')).toBe(true);
    expect(canJoin(started, [started, m(3, '📞 Call ended')], 'me')).toBe(false);
    expect(canJoin({ ...started, actorId: 'me' }, [started], 'me')).toBe(false);
  });
});

describe('meetings', () => {
  it.each([
    ['abc-123', 'owchat-abc-123'],
    ['a/b?c#d', 'owchat-abcd'],
    ['##', 'meeting'],
  ])('room of %s', (token, room) => {
    expect(meetingRoom(token)).toBe(room);
  });

  it('frame address: no trailing slash, the token, and the settings (audio adds two)', () => {
    expect(meetingFrameUrl('https://meet.example/', 'owchat-a', 'j.w.t', false)).toBe(
      'https://meet.example/owchat-a?jwt=j.w.t#config.prejoinConfig.enabled=false&config.prejoinPageEnabled=false&config.disableDeepLinking=true',
    );
    expect(meetingFrameUrl('https://meet.example', 'owchat-a', 'j', true)).toMatch(/disableDeepLinking=true&config\.startWithVideoMuted=true&config\.startAudioOnly=true$/);
  });

  it.each([
    ['  Weekly sync: Q4 / plans!  ', 'Weekly-sync-Q4-plans'],
    ['***', 'meeting'],
    ['a'.repeat(63) + ' b', 'a'.repeat(63)],
  ])('room from %j', (text, room) => {
    expect(roomFromText(text)).toBe(room);
  });
});

describe('shared files', () => {
  it.each([
    ['a picture by its type', { name: 'x.bin', id: 7, mimetype: 'image/png', path: '/Talk/x.bin' }, { previewId: '7', path: '/Talk/x.bin' }],
    ['a picture by its name when the type is missing', { name: 'Cat.JPG', id: '8', path: '/a/Cat.JPG' }, { previewId: '8', path: '/a/Cat.JPG' }],
    ['a document: no preview', { name: 'plan.pdf', id: 9, mimetype: 'application/pdf', path: '/p.pdf' }, { previewId: null, path: '/p.pdf' }],
    ['a type that says otherwise wins over the name', { name: 'photo.png', id: 10, mimetype: 'text/plain' }, { previewId: null, path: null }],
    ['fields of the wrong type read as absent', { name: 'a.png', id: { x: 1 }, path: 42 }, { previewId: null, path: null }],
    ['an empty id or path', { name: 'a.png', id: '', path: '' }, { previewId: null, path: null }],
  ])('%s', (_, file, expected) => {
    expect(fileFacts(file)).toEqual({ name: file.name, ...expected });
  });
});
