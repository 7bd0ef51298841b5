// Pages are drawn one at a time, those of the document before thumbnails:
// drawing several at once only makes each of them late and the scrolling
// stutter. A job whose page has left the view before its turn is skipped.

export interface RenderJob {
  priority: number;
  run(): Promise<void>;
  cancelled: boolean;
}

const waiting: RenderJob[] = [];
let running = false;

async function pump(): Promise<void> {
  if (running) return;
  running = true;
  try {
    for (;;) {
      let next = -1;
      for (let i = 0; i < waiting.length; i += 1) if (next < 0 || waiting[i]!.priority < waiting[next]!.priority) next = i;
      if (next < 0) break;
      const [job] = waiting.splice(next, 1);
      if (job!.cancelled) continue;
      try {
        await job!.run();
      } catch {
        // the job's owner reports its own failures
      }
    }
  } finally {
    running = false;
  }
}

/** Queues a job; the answer cancels it. */
export function scheduleRender(priority: number, run: () => Promise<void>): () => void {
  const job: RenderJob = { priority, run, cancelled: false };
  waiting.push(job);
  void pump();
  return () => {
    job.cancelled = true;
  };
}
