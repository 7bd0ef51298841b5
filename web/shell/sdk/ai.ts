// The AI gateway client. Every call that uses a model first checks the calling
// app's capability, before anything leaves the page; the health probe, usage,
// personal keys and preferences belong to the signed-in user, not to an app.
import { resolvePageRelativeBase } from '../server/serverClient';
import { toBase64 } from '../server/files';
import { useSession } from '../session/sessionUser';
import { check } from './permissions';

export interface ChatMessage {
  role: 'system' | 'user' | 'assistant';
  content: string;
  /** Base64 images. */
  images?: string[];
}

export interface ChatRequest {
  messages: ChatMessage[];
  model?: string;
  useCase?: string;
}

export interface ChatAnswer {
  content: string;
  [field: string]: unknown;
}

export interface TokenUsage {
  promptTokens: number;
  completionTokens: number;
  [field: string]: unknown;
}

/** One server-sent piece of a streamed answer. */
export interface StreamChunk {
  id?: string;
  model?: string;
  delta?: string;
  usage?: TokenUsage;
  done?: boolean;
  [field: string]: unknown;
}

export interface StreamResult {
  id: string;
  model: string;
  provider: string;
  content: string;
  usage: TokenUsage;
  auditId: string;
  finishReason: 'stop';
}

export type ModelSource = 'personal' | 'company' | 'local';

export interface ModelEntry {
  modelId: string;
  displayName: string;
  source: ModelSource;
}

export interface SourceUsage {
  requests: number;
  costUsd: number;
}

export interface AiUsage {
  period: string;
  costUsd: number;
  bySource: Record<ModelSource, SourceUsage>;
  capsEnabled: boolean;
  capUsd: number;
  [field: string]: unknown;
}

export interface UserKey {
  provider: string;
  label: string;
  last4: string;
  baseUrl: string;
}

export interface UserKeys {
  enabled: boolean;
  keys: UserKey[];
}

export interface NewUserKey {
  provider: string;
  apiKey: string;
  baseUrl?: string;
  label?: string;
}

export interface AiPrefs {
  personalMonthlyUsdCap: number | null;
  defaultSource: ModelSource | null;
}

export type AiAvailability = { ready: boolean; models: ModelEntry[] };

export const HEALTH_TIMEOUT_MS = 3000;

function url(path: string): string {
  return `${resolvePageRelativeBase()}${path}`;
}

function headers(json: boolean): Record<string, string> {
  const token = useSession.getState().token;
  return { ...(json ? { 'content-type': 'application/json' } : {}), ...(token ? { authorization: `Bearer ${token}` } : {}) };
}

function post(path: string, body: unknown, signal?: AbortSignal): Promise<Response> {
  return fetch(url(path), { method: 'POST', headers: headers(true), body: JSON.stringify(body), ...(signal ? { signal } : {}) });
}

async function jsonOf(response: Response): Promise<Record<string, unknown> | null> {
  try {
    const body: unknown = await response.json();
    return typeof body === 'object' && body !== null && !Array.isArray(body) ? (body as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

const text = (value: unknown): string | null => (typeof value === 'string' && value ? value : null);

/** The reply's `message`, else its `error`, else the fallback with the status. */
async function failureText(response: Response, fallback: string): Promise<string> {
  const body = await jsonOf(response);
  return text(body?.message) ?? text(body?.error) ?? `${fallback}: ${response.status}`;
}

async function postChat(request: ChatRequest, appId: string): Promise<ChatAnswer> {
  const response = await post('/api/ai/chat', { ...request, appId });
  if (!response.ok) throw new Error(await failureText(response, 'AI chat failed'));
  const body = (await jsonOf(response)) ?? {};
  return { ...body, content: typeof body.content === 'string' ? body.content : '' };
}

async function chat(request: ChatRequest, appId: string): Promise<ChatAnswer> {
  await check(appId, 'ai.chat');
  return postChat(request, appId);
}

// ---- streaming -------------------------------------------------------------------------

function isAbort(error: unknown): boolean {
  return error instanceof Error && error.name === 'AbortError';
}

/** The payload of one server-sent line: a chunk, "done", or nothing to use. */
export function readStreamLine(line: string): StreamChunk | 'done' | null {
  const trimmed = line.trim();
  if (!trimmed.startsWith('data: ')) return null;
  const rest = trimmed.slice('data: '.length);
  if (rest === '[DONE]') return 'done';
  try {
    const chunk: unknown = JSON.parse(rest);
    return typeof chunk === 'object' && chunk !== null && !Array.isArray(chunk) ? (chunk as StreamChunk) : null;
  } catch {
    return null;
  }
}

/** Collects the chunks of one stream into the client's result. */
export class StreamCollector {
  private content = '';
  private id: string | undefined;
  private model: string | undefined;
  private usage: TokenUsage | undefined;

  constructor(private readonly requestedModel: string | undefined) {}

  add(chunk: StreamChunk): void {
    if (typeof chunk.delta === 'string') this.content += chunk.delta;
    if (typeof chunk.id === 'string') this.id = chunk.id;
    if (typeof chunk.model === 'string') this.model = chunk.model;
    if (typeof chunk.usage === 'object' && chunk.usage !== null) this.usage = chunk.usage;
  }

  result(now: number = Date.now()): StreamResult {
    return {
      id: this.id ?? `stream-${now}`,
      model: this.model ?? this.requestedModel ?? 'unknown',
      provider: 'unknown',
      content: this.content,
      usage: this.usage ?? { promptTokens: 0, completionTokens: 0 },
      auditId: this.id ?? '',
      finishReason: 'stop',
    };
  }
}

async function chatStream(
  request: ChatRequest,
  onChunk: (chunk: StreamChunk) => void,
  signal: AbortSignal | undefined,
  appId: string,
): Promise<StreamResult> {
  await check(appId, 'ai.chat');
  const collected = new StreamCollector(request.model);
  let response: Response;
  try {
    response = await post('/api/ai/chat/stream', { ...request, appId, stream: true }, signal);
  } catch (error) {
    if (isAbort(error)) return collected.result();
    throw error;
  }
  if (!response.ok) throw new Error(await failureText(response, 'AI stream failed'));
  if (!response.body) throw new Error('Response has no body for streaming');

  const reader = response.body.getReader();
  const decoder = new TextDecoder();
  let tail = '';
  // Hands each finished line on; false once the server said it is done.
  const take = (line: string): boolean => {
    const read = readStreamLine(line);
    if (read === 'done') return false;
    if (read) {
      collected.add(read);
      onChunk(read);
    }
    return true;
  };
  try {
    for (;;) {
      const { done, value } = await reader.read();
      tail += done ? decoder.decode() : decoder.decode(value, { stream: true });
      const lines = tail.split('\n');
      tail = done ? '' : lines.pop()!;
      let more = true;
      for (const line of lines) {
        if (!take(line)) {
          more = false;
          break;
        }
      }
      if (!more) {
        void reader.cancel().catch(() => undefined);
        break;
      }
      if (done) break;
    }
  } catch (error) {
    if (!isAbort(error) && !signal?.aborted) throw error;
  }
  return collected.result();
}

// ---- prompts over chat -----------------------------------------------------------------

function withPrompt(capability: 'ai.summarize' | 'ai.draft' | 'ai.translate', useCase: string) {
  return async (system: string, input: string, appId: string): Promise<string> => {
    await check(appId, capability);
    await check(appId, 'ai.chat');
    const answer = await postChat({ messages: [{ role: 'system', content: system }, { role: 'user', content: input }], useCase }, appId);
    return answer.content;
  };
}

const summarizeWith = withPrompt('ai.summarize', 'summarize');
const draftWith = withPrompt('ai.draft', 'draft');
const translateWith = withPrompt('ai.translate', 'translate');

// ---- models, extraction, health --------------------------------------------------------

async function listModels(appId: string): Promise<ModelEntry[]> {
  await check(appId, 'ai.chat');
  try {
    const response = await fetch(url('/api/ai/models'), { headers: headers(false) });
    if (!response.ok) return [];
    const body = await jsonOf(response);
    return Array.isArray(body?.models) ? (body.models as ModelEntry[]) : [];
  } catch {
    return [];
  }
}

async function extractOfficeText(fileName: string, bytes: Uint8Array, appId: string): Promise<string> {
  await check(appId, 'ai.chat');
  const response = await post('/api/ai/extract', { filename: fileName, contentBase64: toBase64(bytes) });
  if (!response.ok) throw new Error(await failureText(response, 'Extract failed'));
  const body = await jsonOf(response);
  return typeof body?.text === 'string' ? body.text : '';
}

async function isAvailable(): Promise<boolean> {
  const timeout = new AbortController();
  const timer = setTimeout(() => timeout.abort(), HEALTH_TIMEOUT_MS);
  try {
    const response = await fetch(url('/api/ai/health'), { headers: headers(false), signal: timeout.signal });
    return response.ok;
  } catch {
    return false;
  } finally {
    clearTimeout(timer);
  }
}

/** Ready when the gateway answers and offers the app at least one model. */
async function availability(appId: string): Promise<AiAvailability> {
  try {
    if (!(await isAvailable())) return { ready: false, models: [] };
    const models = await listModels(appId);
    return models.length ? { ready: true, models } : { ready: false, models: [] };
  } catch {
    return { ready: false, models: [] };
  }
}

// ---- the user's usage, keys and preferences --------------------------------------------

async function getJson(path: string): Promise<Record<string, unknown> | null> {
  try {
    const response = await fetch(url(path), { headers: headers(false) });
    return response.ok ? await jsonOf(response) : null;
  } catch {
    return null;
  }
}

async function getUsage(): Promise<AiUsage | null> {
  return (await getJson('/api/ai/usage')) as AiUsage | null;
}

async function listUserKeys(): Promise<UserKeys> {
  const body = await getJson('/api/ai/keys');
  if (!body || !Array.isArray(body.keys)) return { enabled: false, keys: [] };
  return { enabled: body.enabled === true, keys: body.keys as UserKey[] };
}

async function setUserKey(key: NewUserKey): Promise<Record<string, unknown>> {
  const response = await post('/api/ai/keys', {
    provider: key.provider,
    apiKey: key.apiKey,
    ...(key.baseUrl !== undefined ? { baseUrl: key.baseUrl } : {}),
    ...(key.label !== undefined ? { label: key.label } : {}),
  });
  const body = await jsonOf(response);
  if (!response.ok) {
    const errors = Array.isArray(body?.errors) && body.errors.length ? body.errors.join(', ') : null;
    throw new Error(text(body?.message) ?? errors ?? text(body?.error) ?? `Failed to save key: ${response.status}`);
  }
  return body ?? {};
}

async function removeUserKey(provider: string): Promise<boolean> {
  try {
    const response = await fetch(url(`/api/ai/keys/${encodeURIComponent(provider)}`), { method: 'DELETE', headers: headers(false) });
    return response.ok;
  } catch {
    return false;
  }
}

const SOURCES: readonly string[] = ['personal', 'company', 'local'];

function readPrefs(body: Record<string, unknown> | null): AiPrefs {
  const cap = body?.personalMonthlyUsdCap;
  const source = body?.defaultSource;
  return {
    personalMonthlyUsdCap: typeof cap === 'number' && Number.isFinite(cap) ? cap : null,
    defaultSource: typeof source === 'string' && SOURCES.includes(source) ? (source as ModelSource) : null,
  };
}

async function getPrefs(): Promise<AiPrefs> {
  return readPrefs(await getJson('/api/ai/prefs'));
}

async function setPrefs(prefs: AiPrefs): Promise<void> {
  const response = await fetch(url('/api/ai/prefs'), { method: 'PUT', headers: headers(true), body: JSON.stringify(prefs) });
  if (!response.ok) throw new Error(`Failed to save preferences: ${response.status}`);
}

export const ai = {
  chat,
  chatStream,
  summarize: (input: string, appId: string) =>
    summarizeWith('You are a helpful assistant. Summarize the following text concisely, preserving key points.', input, appId),
  draft: (prompt: string, appId: string) => draftWith("You are a helpful writing assistant. Draft content based on the user's prompt.", prompt, appId),
  translate: (input: string, language: string, appId: string) =>
    translateWith(`You are a translator. Translate the following text to ${language}. Output only the translated text, nothing else.`, input, appId),
  listModels,
  extractOfficeText,
  isAvailable,
  availability,
  getUsage,
  listUserKeys,
  setUserKey,
  removeUserKey,
  getPrefs,
  setPrefs,
};
