import { describe, expect, it, vi } from 'vitest';
import { openMailEvents, parseMailEvent } from './mailEvents';

class FakeSource {
  onmessage: ((e: MessageEvent<string>) => void) | null = null;
  onerror: (() => void) | null = null;
  closed = false;
  constructor(readonly url: string) {}
  close() {
    this.closed = true;
  }
}

function open(reply: () => Promise<Response>) {
  const sources: FakeSource[] = [];
  const events: unknown[] = [];
  const lost = vi.fn();
  const fetch = vi.fn(reply);
  const work = openMailEvents('/api/mail/events', 'a b', (e) => events.push(e), lost, {
    fetch: fetch as unknown as typeof globalThis.fetch,
    createEventSource: (url) => {
      const s = new FakeSource(url);
      sources.push(s);
      return s as unknown as EventSource;
    },
  });
  return { work, sources, events, lost, fetch };
}

describe('mail event streams', () => {
  it.each([
    [501, 'no-push'],
    [401, 'unauthorized'],
    [404, 'transport'],
    [500, 'transport'],
  ])('a %i answer means %s and opens no event source', async (status, expected) => {
    const { work, sources } = open(async () => new Response('x', { status }));
    expect((await work).status).toBe(expected);
    expect(sources).toHaveLength(0);
  });

  it('a network error is a transport failure', async () => {
    const { work } = open(async () => {
      throw new TypeError('Failed to fetch');
    });
    expect((await work).status).toBe('transport');
  });

  it('opens the event source on the asked address, passes events and reports a later loss once', async () => {
    const { work, sources, events, lost, fetch } = open(async () => new Response('', { status: 200 }));
    const stream = await work;
    expect(stream.status).toBe('open');
    expect(fetch).toHaveBeenCalledWith('/api/mail/events?access_token=a%20b', { headers: { accept: 'text/event-stream' } });
    expect(sources.map((s) => s.url)).toEqual(['/api/mail/events?access_token=a%20b']);
    const source = sources[0]!;
    for (const data of ['{"type":"mailbox-counts-changed","unread":2}', 'not json', '{"no":"type"}']) {
      source.onmessage?.({ data } as MessageEvent<string>);
    }
    expect(events).toEqual([{ type: 'mailbox-counts-changed', unread: 2 }]);
    source.onerror?.();
    source.onerror?.();
    expect([lost.mock.calls.length, source.closed]).toEqual([1, true]);
  });

  it('reads only JSON objects with a type', () => {
    expect(['{"type":"x"}', '[]', '"x"', '{'].map(parseMailEvent)).toEqual([{ type: 'x' }, null, null, null]);
  });
});
