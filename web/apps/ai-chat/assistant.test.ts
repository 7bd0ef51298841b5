import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ModelEntry } from '../../shell/sdk';
import { MemoryStorage } from '../../shell/testing/memoryStorage';
import { groupModels, turnMessages } from './assistant';
import { cutText, kindOf, promptWithFiles, scaledSize, unsupportedMessage } from './attachments';
import { conversationsKey } from '../../shell/ai/assistantHistory';
import { ConversationStore, MAX_CONVERSATIONS, titleOf, upsert, type AssistantMessage, type Conversation } from './conversations';

const conv = (id: string, updatedAt: number): Conversation => ({ id, title: id, model: 'm', systemPrompt: 's', messages: [], createdAt: 0, updatedAt });
const msg = (role: 'user' | 'assistant', content: string, error = false): AssistantMessage => ({ id: content, role, content, timestamp: 1, ...(error ? { error } : {}) });

describe('conversations', () => {
  beforeEach(() => {
    vi.stubGlobal('localStorage', new MemoryStorage());
  });
  afterEach(() => {
    vi.unstubAllGlobals();
  });

  it('keeps the newest 50 by last change: the 51st drops the oldest', () => {
    let list: Conversation[] = [];
    for (let i = 1; i <= MAX_CONVERSATIONS; i++) list = upsert(list, conv(`c${i}`, 1000 + i));
    // The oldest is changed again, so the second oldest is the one to go.
    list = upsert(list, conv('c1', 5000));
    list = upsert(list, conv('c51', 4000));
    expect(list).toHaveLength(MAX_CONVERSATIONS);
    expect(list.map((c) => c.id).slice(0, 2)).toEqual(['c1', 'c51']);
    expect(list.some((c) => c.id === 'c2')).toBe(false);
  });

  it.each([
    [[], 'New conversation'],
    [[msg('assistant', 'hello')], 'New conversation'],
    [[msg('user', '   short question  ')], 'short question'],
    [[msg('user', 'x'.repeat(40))], 'x'.repeat(40)],
    [[msg('user', 'y'.repeat(41))], `${'y'.repeat(37)}...`],
  ])('titles %#', (messages, title) => {
    expect(titleOf(messages)).toBe(title);
  });

  it('keeps each user to their own keys, drops the old unscoped ones and what does not parse', () => {
    localStorage.setItem('ai-chat:conversations', '[]');
    localStorage.setItem('ai-chat:active-conversation', 'x');
    const ada = new ConversationStore(localStorage, 'u-ada');
    expect(localStorage.getItem('ai-chat:conversations')).toBeNull();
    expect(localStorage.getItem('ai-chat:active-conversation')).toBeNull();
    ada.save([conv('a', 1)]);
    ada.setActive('a');
    const anon = new ConversationStore(localStorage, null);
    expect(anon.load()).toEqual([]);
    expect(localStorage.getItem('ai-chat:conversations:u-ada')).toContain('"a"');
    localStorage.setItem(conversationsKey('u-bob'), '{not json');
    expect(new ConversationStore(localStorage, 'u-bob').load()).toEqual([]);
    localStorage.setItem(conversationsKey('u-bob'), JSON.stringify([conv('ok', 1), { id: 'broken' }]));
    expect(new ConversationStore(localStorage, 'u-bob').load().map((c) => c.id)).toEqual(['ok']);
  });

});

describe('attachments', () => {
  it.each([
    ['photo.JPG', 'image'],
    ['scan.tiff', 'image'],
    ['report.pdf', 'pdf'],
    ['sheet.xlsx', 'office'],
    ['notes.rtf', 'office'],
    ['main.rs', 'text'],
    ['.env', 'text'],
    ['archive.zip', null],
    ['README', null],
  ])('%s is %s', (name, kind) => {
    expect(kindOf(name)).toBe(kind);
  });

  it.each([
    ['archive.zip', 'Unsupported file type: .zip'],
    ['README', 'Unsupported file type: .?'],
    ['trailing.', 'Unsupported file type: .?'],
  ])('refuses %s', (name, message) => {
    expect(unsupportedMessage(name)).toBe(message);
  });

  it('cuts a 61000-character file to 60000 and says so in its header', () => {
    const long = cutText('big.txt', 'a'.repeat(61000));
    const exact = cutText('fits.txt', 'b'.repeat(60000));
    expect(long).toMatchObject({ truncated: true });
    expect(long.text).toHaveLength(60000);
    expect(exact).toMatchObject({ truncated: false });
    expect(promptWithFiles('Compare them', [long, exact])).toBe(
      `The user attached the following file(s) for context:\n\n--- file: big.txt (truncated) ---\n${'a'.repeat(60000)}\n\n--- file: fits.txt ---\n${'b'.repeat(60000)}\n\nCompare them`,
    );
    expect(promptWithFiles('Just text', [])).toBe('Just text');
  });

  it.each([
    [4000, 3000, 1568, 1176],
    [1000, 8000, 196, 1568],
    [800, 600, 800, 600],
    [1568, 10, 1568, 10],
  ])('scales %ix%i down to %ix%i, never up', (w, h, sw, sh) => {
    expect(scaledSize(w, h)).toEqual({ width: sw, height: sh });
  });
});

describe('a turn', () => {
  it('sends the system prompt, earlier turns that did not fail, and the new one with images', () => {
    const history = [msg('user', 'q1'), msg('assistant', 'a1'), msg('user', 'q2'), msg('assistant', 'Network down', true)];
    expect(turnMessages('Be brief', history, 'q3', [], ['aW1n'])).toEqual([
      { role: 'system', content: 'Be brief' },
      { role: 'user', content: 'q1' },
      { role: 'assistant', content: 'a1' },
      { role: 'user', content: 'q2' },
      { role: 'user', content: 'q3', images: ['aW1n'] },
    ]);
  });

  it('groups models by source in menu order, each id under its first source only', () => {
    const models: ModelEntry[] = [
      { modelId: 'big', displayName: 'Big', source: 'company' },
      { modelId: 'tiny', displayName: 'Tiny', source: 'local' },
      { modelId: 'mine', displayName: 'Mine', source: 'personal' },
      { modelId: 'big', displayName: 'Big local', source: 'local' },
      { modelId: 'odd', displayName: 'Odd', source: 'elsewhere' as never },
    ];
    expect(groupModels(models).map((g) => [g.label, g.models.map((m) => m.modelId)])).toEqual([
      ['My key', ['mine']],
      ['Company', ['big', 'odd']],
      ['Local (free)', ['tiny']],
    ]);
    expect(groupModels([])).toEqual([]);
  });
});
