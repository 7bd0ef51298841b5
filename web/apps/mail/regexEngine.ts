// Users' regular expressions (the rules' "matches" test) run with a length
// cap and a time limit, in a worker that is stopped when a pattern takes too
// long, so that a pattern like "(a+)+$" cannot freeze the desktop. A pattern
// that fails or times out matches nothing.
import { PATTERN_LIMIT, REGEX_INPUT_LIMIT } from './rules';

export type RegexFailure = 'invalid' | 'tooLong' | 'timeout';
export type RegexOutcome = { results: boolean[] } | { failure: RegexFailure };

export interface RegexEngine {
  /** Tests one pattern (case-insensitive) against every text. */
  run(pattern: string, texts: readonly string[]): Promise<RegexOutcome>;
  /** Starts the engine and compiles the patterns ahead of a run, so the run does not pay for it. */
  warm(patterns: readonly string[]): void;
  dispose(): void;
}

export const REGEX_TIME_LIMIT_MS = 1000;

/** The failure a pattern has before it runs at all, or null. */
export function patternProblem(pattern: string): RegexFailure | null {
  if (pattern.length > PATTERN_LIMIT) return 'tooLong';
  try {
    new RegExp(pattern, 'i');
    return null;
  } catch {
    return 'invalid';
  }
}

function capped(texts: readonly string[]): string[] {
  return texts.map((t) => (t.length > REGEX_INPUT_LIMIT ? t.slice(0, REGEX_INPUT_LIMIT) : t));
}

/** Runs in the calling thread: for tests and places without workers. */
export function directRegexEngine(): RegexEngine {
  return {
    async run(pattern, texts) {
      const problem = patternProblem(pattern);
      if (problem) return { failure: problem };
      const re = new RegExp(pattern, 'i');
      return { results: capped(texts).map((t) => re.test(t)) };
    },
    warm() {},
    dispose() {},
  };
}

export interface WorkerLike {
  postMessage(message: unknown): void;
  terminate(): void;
  onmessage: ((event: MessageEvent) => void) | null;
}

export function workerRegexEngine(createWorker: () => WorkerLike, timeLimitMs = REGEX_TIME_LIMIT_MS): RegexEngine {
  let worker: WorkerLike | null = null;
  let nextId = 0;
  const waiting = new Map<number, (outcome: RegexOutcome) => void>();

  function live(): WorkerLike {
    if (worker) return worker;
    const w = createWorker();
    w.onmessage = (event: MessageEvent) => {
      const data = event.data as { id: number; results?: boolean[]; error?: string };
      // Warm-ups (id 0) answer nothing anyone waits for.
      const settle = waiting.get(data.id);
      waiting.delete(data.id);
      settle?.(data.results ? { results: data.results } : { failure: 'invalid' });
    };
    worker = w;
    return w;
  }

  return {
    async run(pattern, texts) {
      const problem = patternProblem(pattern);
      if (problem) return { failure: problem };
      const id = (nextId += 1);
      const w = live();
      return new Promise<RegexOutcome>((resolve) => {
        const timer = setTimeout(() => {
          if (!waiting.delete(id)) return;
          // The worker is stuck in this pattern: stop it; the next run starts a fresh one.
          w.terminate();
          if (worker === w) worker = null;
          for (const settle of waiting.values()) settle({ failure: 'timeout' });
          waiting.clear();
          resolve({ failure: 'timeout' });
        }, timeLimitMs);
        waiting.set(id, (outcome) => {
          clearTimeout(timer);
          resolve(outcome);
        });
        w.postMessage({ id, pattern, texts: capped(texts) });
      });
    },
    warm(patterns) {
      const w = live();
      // An empty list of texts only compiles; a pattern that cannot stop never runs.
      for (const pattern of new Set(patterns)) if (!patternProblem(pattern)) w.postMessage({ id: 0, pattern, texts: [] });
    },
    dispose() {
      worker?.terminate();
      worker = null;
      for (const settle of waiting.values()) settle({ failure: 'timeout' });
      waiting.clear();
    },
  };
}

// The worker's whole program: small enough to start from a blob, which also
// works where the page's own scheme cannot serve worker scripts.
const WORKER_SOURCE = `self.onmessage = (event) => {
  const { id, pattern, texts } = event.data;
  let re;
  try { re = new RegExp(pattern, 'i'); } catch { self.postMessage({ id, error: 'invalid' }); return; }
  self.postMessage({ id, results: texts.map((t) => re.test(t)) });
};`;

export function browserRegexEngine(): RegexEngine {
  if (typeof Worker === 'undefined' || typeof Blob === 'undefined') return directRegexEngine();
  let url: string | null = null;
  return workerRegexEngine(() => {
    url ??= URL.createObjectURL(new Blob([WORKER_SOURCE], { type: 'text/javascript' }));
    return new Worker(url) as unknown as WorkerLike;
  });
}
