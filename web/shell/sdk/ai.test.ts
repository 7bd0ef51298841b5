import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
// Loaded once up front, so that each test's fresh copy after resetModules is
// quick to load even on a busy machine.
import './ai';
import { installFakePage } from '../testing/memoryStorage';
import type { StreamChunk } from './ai';

type Ai = (typeof import('./ai'))['ai'];

interface Call {
  url: string;
  method: string;
  headers: Record<string, string>;
  body: unknown;
}

let calls: Call[];
let reply: (call: Call, signal: AbortSignal | undefined) => Response | Promise<Response>;
let ai: Ai;

const json = (body: unknown, status = 200) => new Response(JSON.stringify(body), { status, headers: { 'content-type': 'application/json' } });

beforeEach(async () => {
  vi.resetModules();
  installFakePage();
  calls = [];
  reply = () => json({});
  vi.stubGlobal('fetch', (url: string, init: RequestInit = {}) => {
    const call: Call = {
      url,
      method: init.method ?? 'GET',
      headers: (init.headers ?? {}) as Record<string, string>,
      body: typeof init.body === 'string' ? JSON.parse(init.body) : undefined,
    };
    calls.push(call);
    return Promise.resolve(reply(call, init.signal ?? undefined));
  });
  ({ ai } = await import('./ai'));
  const { useSession } = await import('../session/sessionUser');
  useSession.setState({ token: 'tok' });
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const bytes = new Uint8Array([104, 105]);

describe('capability checks come before any request', () => {
  it.each<[string, string, (ai: Ai) => Promise<unknown>]>([
    ['chat', 'photos lacks ai.chat', (a) => a.chat({ messages: [] }, 'photos')],
    ['chatStream', 'photos lacks ai.chat', (a) => a.chatStream({ messages: [] }, () => {}, undefined, 'photos')],
    ['listModels', 'photos lacks ai.chat', (a) => a.listModels('photos')],
    ['extractOfficeText', 'photos lacks ai.chat', (a) => a.extractOfficeText('a.docx', bytes, 'photos')],
    ['summarize', 'letters lacks ai.summarize', (a) => a.summarize('text', 'letters')],
    ['draft', 'chat lacks ai.draft', (a) => a.draft('text', 'chat')],
    ['translate', 'chat lacks ai.translate', (a) => a.translate('text', 'French', 'chat')],
    ['summarize by an installed web app', 'wiki lacks ai.summarize', (a) => a.summarize('text', 'wiki')],
  ])('%s: %s', async (_, denial, run) => {
    const [appId, , capability] = denial.split(' ');
    await expect(run(ai)).rejects.toThrow(`Permission denied: "${appId}" lacks capability "${capability}"`);
    expect(calls).toEqual([]);
  });

  it('an app with the prompt capability but without ai.chat is refused too', async () => {
    const { setGrant } = await import('./permissions');
    await setGrant('mail', 'ai.chat', false);
    await expect(ai.summarize('text', 'mail')).rejects.toThrow('Permission denied: "mail" lacks capability "ai.chat"');
    expect(calls).toEqual([]);
  });
});

describe('requests', () => {
  it.each<[string, (ai: Ai) => Promise<unknown>, string, string]>([
    ['summarize', (a) => a.summarize('long text', 'mail'), 'summarize', 'You are a helpful assistant. Summarize the following text concisely, preserving key points.'],
    ['draft', (a) => a.draft('long text', 'letters'), 'draft', "You are a helpful writing assistant. Draft content based on the user's prompt."],
    [
      'translate',
      (a) => a.translate('long text', 'German', 'mail'),
      'translate',
      'You are a translator. Translate the following text to German. Output only the translated text, nothing else.',
    ],
  ])('%s posts one chat with its system prompt and use case', async (_, run, useCase, system) => {
    reply = () => json({ content: 'answer', model: 'm' });
    await expect(run(ai)).resolves.toBe('answer');
    expect(calls).toHaveLength(1);
    expect(calls[0]!.url).toBe('http://127.0.0.1:5173/api/ai/chat');
    expect(calls[0]!.headers.authorization).toBe('Bearer tok');
    expect(calls[0]!.body).toEqual({
      messages: [
        { role: 'system', content: system },
        { role: 'user', content: 'long text' },
      ],
      useCase,
      appId: (calls[0]!.body as { appId: string }).appId,
    });
  });

  it('extraction sends the bytes as Base64, keys and preferences go where they belong', async () => {
    reply = (c) => (c.url.endsWith('/extract') ? json({ text: 'page text' }) : c.url.endsWith('/prefs') ? json({ personalMonthlyUsdCap: 5, defaultSource: 'local' }) : json({}));
    await expect(ai.extractOfficeText('a b.docx', bytes, 'letters')).resolves.toBe('page text');
    expect(calls[0]!.body).toEqual({ filename: 'a b.docx', contentBase64: 'aGk=' });
    await expect(ai.getPrefs()).resolves.toEqual({ personalMonthlyUsdCap: 5, defaultSource: 'local' });
    await ai.setPrefs({ personalMonthlyUsdCap: null, defaultSource: 'company' });
    await ai.setUserKey({ provider: 'openai', apiKey: 'sk-1' });
    await expect(ai.removeUserKey('my/provider')).resolves.toBe(true);
    expect(calls.slice(2).map((c) => [c.method, c.url.replace('http://127.0.0.1:5173', ''), c.body])).toEqual([
      ['PUT', '/api/ai/prefs', { personalMonthlyUsdCap: null, defaultSource: 'company' }],
      ['POST', '/api/ai/keys', { provider: 'openai', apiKey: 'sk-1' }],
      ['DELETE', '/api/ai/keys/my%2Fprovider', undefined],
    ]);
  });
});

describe('failures', () => {
  const denied = (body: unknown, status: number) => () => (typeof body === 'string' ? new Response(body, { status }) : json(body, status));

  it.each<[string, (ai: Ai) => Promise<unknown>, () => Response, string]>([
    ['chat with a message', (a) => a.chat({ messages: [] }, 'mail'), denied({ message: 'Quota reached', error: 'x' }, 429), 'Quota reached'],
    ['chat with an error', (a) => a.chat({ messages: [] }, 'mail'), denied({ error: 'No provider' }, 503), 'No provider'],
    ['chat without JSON', (a) => a.chat({ messages: [] }, 'mail'), denied('<html>', 502), 'AI chat failed: 502'],
    ['summarize', (a) => a.summarize('t', 'mail'), denied({}, 500), 'AI chat failed: 500'],
    ['chatStream', (a) => a.chatStream({ messages: [] }, () => {}, undefined, 'mail'), denied('', 500), 'AI stream failed: 500'],
    ['chatStream with a message', (a) => a.chatStream({ messages: [] }, () => {}, undefined, 'mail'), denied({ message: 'Busy' }, 503), 'Busy'],
    ['chatStream without a body', (a) => a.chatStream({ messages: [] }, () => {}, undefined, 'mail'), () => new Response(null, { status: 200 }), 'Response has no body for streaming'],
    ['extractOfficeText', (a) => a.extractOfficeText('a.pptx', bytes, 'mail'), denied('', 413), 'Extract failed: 413'],
    ['extractOfficeText with an error', (a) => a.extractOfficeText('a.pptx', bytes, 'mail'), denied({ error: 'Unsupported' }, 415), 'Unsupported'],
    ['setUserKey with a message', (a) => a.setUserKey({ provider: 'p', apiKey: 'k' }), denied({ message: 'Bad key', errors: ['x'] }, 400), 'Bad key'],
    ['setUserKey with errors', (a) => a.setUserKey({ provider: 'p', apiKey: 'k' }), denied({ errors: ['provider unknown', 'key too short'], error: 'x' }, 400), 'provider unknown, key too short'],
    ['setUserKey with an error', (a) => a.setUserKey({ provider: 'p', apiKey: 'k' }), denied({ error: 'Forbidden' }, 403), 'Forbidden'],
    ['setUserKey bare', (a) => a.setUserKey({ provider: 'p', apiKey: 'k' }), denied('', 500), 'Failed to save key: 500'],
    ['setPrefs', (a) => a.setPrefs({ personalMonthlyUsdCap: 1, defaultSource: null }), denied({ message: 'ignored' }, 422), 'Failed to save preferences: 422'],
  ])('%s', async (_, run, answer, message) => {
    reply = answer;
    await expect(run(ai)).rejects.toThrow(message);
  });

  it.each<['status' | 'network', number]>([
    ['status', 500],
    ['network', 0],
  ])('the soft reads fall back on a %s failure', async (kind, status) => {
    reply = () => (kind === 'network' ? Promise.reject(new TypeError('Failed to fetch')) : json({ error: 'x' }, status));
    expect(await ai.listModels('mail')).toEqual([]);
    expect(await ai.getUsage()).toBeNull();
    expect(await ai.listUserKeys()).toEqual({ enabled: false, keys: [] });
    expect(await ai.getPrefs()).toEqual({ personalMonthlyUsdCap: null, defaultSource: null });
    expect(await ai.removeUserKey('p')).toBe(false);
    expect(await ai.isAvailable()).toBe(false);
    expect(await ai.availability('mail')).toEqual({ ready: false, models: [] });
  });

  it('gives up on a silent health probe after 3000 ms', async () => {
    vi.useFakeTimers();
    reply = (_, signal) =>
      new Promise((_, reject) => signal!.addEventListener('abort', () => reject(new DOMException('The operation was aborted.', 'AbortError'))));
    let answer: boolean | undefined;
    void ai.isAvailable().then((ok) => (answer = ok));
    await vi.advanceTimersByTimeAsync(2999);
    expect(answer).toBeUndefined();
    await vi.advanceTimersByTimeAsync(1);
    expect(answer).toBe(false);
  });

  it('is ready only with a healthy gateway offering a model', async () => {
    const model = { modelId: 'm1', displayName: 'M1', source: 'company' };
    reply = (c) => (c.url.endsWith('/health') ? json({ ok: true }) : json({ models: [model] }));
    expect(await ai.availability('mail')).toEqual({ ready: true, models: [model] });
    reply = (c) => (c.url.endsWith('/health') ? json({ ok: true }) : json({ models: [] }));
    expect(await ai.availability('mail')).toEqual({ ready: false, models: [] });
    expect(await ai.availability('photos')).toEqual({ ready: false, models: [] });
  });
});

/** A streamed body delivered in the given pieces; it errors like fetch's when the signal aborts. */
function streamed(pieces: Array<string | Uint8Array>, signal?: AbortSignal, hangAfter = false): Response {
  const encoder = new TextEncoder();
  const body = new ReadableStream<Uint8Array>({
    start(controller) {
      for (const p of pieces) controller.enqueue(typeof p === 'string' ? encoder.encode(p) : p);
      if (!hangAfter) controller.close();
      signal?.addEventListener('abort', () => controller.error(new DOMException('The operation was aborted.', 'AbortError')));
    },
  });
  return new Response(body, { status: 200 });
}

describe('streaming', () => {
  it('reads data lines split anywhere, skipping what is not a chunk, and stops at [DONE]', async () => {
    const euro = new TextEncoder().encode('data: {"delta":"€"}\n');
    const lines = [
      'data: {"id":"c1","model":"m-a","delta":"Hel',
      'lo"}\n: keep-alive\n\ndata: not json\n',
      '  data: {"delta":", "}  \r\n',
      euro.slice(0, 14),
      euro.slice(14),
      'event: x\ndata: {"id":"c9","model":"m-b","delta":"!","usage":{"promptTokens":3,"completionTokens":4}}\n',
      'data: [DONE]\ndata: {"delta":"after"}\n',
    ];
    reply = () => streamed(lines);
    const seen: StreamChunk[] = [];
    const result = await ai.chatStream({ messages: [{ role: 'user', content: 'hi' }], model: 'asked' }, (c) => seen.push(c), undefined, 'mail');
    expect(seen.map((c) => c.delta)).toEqual(['Hello', ', ', '€', '!']);
    expect(result).toEqual({
      id: 'c9',
      model: 'm-b',
      provider: 'unknown',
      content: 'Hello, €!',
      usage: { promptTokens: 3, completionTokens: 4 },
      auditId: 'c9',
      finishReason: 'stop',
    });
    expect(calls[0]!.url).toBe('http://127.0.0.1:5173/api/ai/chat/stream');
    expect(calls[0]!.body).toEqual({ messages: [{ role: 'user', content: 'hi' }], model: 'asked', appId: 'mail', stream: true });
  });

  it.each<[string, string | undefined, string]>([
    ['the requested model', 'asked', 'asked'],
    ['"unknown"', undefined, 'unknown'],
  ])('without ids or models in the chunks the result names %s', async (_, model, expected) => {
    reply = () => streamed(['data: {"delta":"a"}\n', 'data: {"delta":"b"}']);
    const result = await ai.chatStream({ messages: [], ...(model ? { model } : {}) }, () => {}, undefined, 'mail');
    expect(result.content).toBe('ab');
    expect(result.model).toBe(expected);
    expect(result.id).toMatch(/^stream-\d+$/);
    expect(result.auditId).toBe('');
    expect(result.usage).toEqual({ promptTokens: 0, completionTokens: 0 });
  });

  it('an abort ends the stream quietly with what arrived', async () => {
    const abort = new AbortController();
    reply = (_, signal) => streamed(['data: {"id":"x","delta":"part"}\n'], signal, true);
    const result = await ai.chatStream({ messages: [] }, () => abort.abort(), abort.signal, 'mail');
    expect(result.content).toBe('part');
  });

  it('an abort before the answer ends quietly too; other read errors reach the caller', async () => {
    const abort = new AbortController();
    abort.abort();
    reply = () => Promise.reject(new DOMException('The operation was aborted.', 'AbortError'));
    expect((await ai.chatStream({ messages: [] }, () => {}, abort.signal, 'mail')).content).toBe('');

    reply = () =>
      new Response(
        new ReadableStream({
          start(c) {
            c.enqueue(new TextEncoder().encode('data: {"delta":"a"}\n'));
            c.error(new TypeError('network error'));
          },
        }),
      );
    await expect(ai.chatStream({ messages: [] }, () => {}, undefined, 'mail')).rejects.toThrow('network error');
  });
});
