// Runs a user's regular expression over a batch of texts, away from the
// desktop's thread: the page stops this worker when it takes too long.
interface Job {
  id: number;
  pattern: string;
  texts: string[];
}

self.onmessage = (event: MessageEvent<Job>) => {
  const { id, pattern, texts } = event.data;
  try {
    const re = new RegExp(pattern, 'i');
    self.postMessage({ id, results: texts.map((t) => re.test(t)) });
  } catch {
    self.postMessage({ id, error: 'invalid' });
  }
};
