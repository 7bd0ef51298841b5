// The AI gateway for apps: each call that uses a model first checks the
// calling app's capability. Streaming, keys, usage and preferences belong to
// the AI client proper.
import { pageOrigin } from '../server/serverClient';
import { useSession } from '../session/sessionUser';
import { check } from './permissions';

export interface ChatMessage {
  role: 'system' | 'user' | 'assistant';
  content: string;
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

export interface ModelEntry {
  modelId: string;
  displayName: string;
  source: 'personal' | 'company' | 'local';
}

function headers(): Record<string, string> {
  const token = useSession.getState().token;
  return { 'content-type': 'application/json', ...(token ? { authorization: `Bearer ${token}` } : {}) };
}

async function failureText(response: Response, fallback: string): Promise<string> {
  try {
    const body = (await response.json()) as { message?: unknown; error?: unknown };
    if (typeof body.message === 'string' && body.message) return body.message;
    if (typeof body.error === 'string' && body.error) return body.error;
  } catch {
    // no JSON
  }
  return `${fallback}: ${response.status}`;
}

async function postChat(request: ChatRequest, appId: string): Promise<ChatAnswer> {
  const response = await fetch(`${pageOrigin()}/api/ai/chat`, { method: 'POST', headers: headers(), body: JSON.stringify({ ...request, appId }) });
  if (!response.ok) throw new Error(await failureText(response, 'AI chat failed'));
  const body = (await response.json()) as ChatAnswer;
  return { ...body, content: typeof body.content === 'string' ? body.content : '' };
}

async function chat(request: ChatRequest, appId: string): Promise<ChatAnswer> {
  await check(appId, 'ai.chat');
  return postChat(request, appId);
}

function withPrompt(capability: 'ai.summarize' | 'ai.draft' | 'ai.translate', useCase: string) {
  return async (system: string, text: string, appId: string): Promise<string> => {
    await check(appId, capability);
    await check(appId, 'ai.chat');
    const answer = await postChat({ messages: [{ role: 'system', content: system }, { role: 'user', content: text }], useCase }, appId);
    return answer.content;
  };
}

const summarizeWith = withPrompt('ai.summarize', 'summarize');
const draftWith = withPrompt('ai.draft', 'draft');
const translateWith = withPrompt('ai.translate', 'translate');

async function listModels(appId: string): Promise<ModelEntry[]> {
  await check(appId, 'ai.chat');
  try {
    const response = await fetch(`${pageOrigin()}/api/ai/models`, { headers: headers() });
    if (!response.ok) return [];
    const body = (await response.json()) as { models?: unknown };
    return Array.isArray(body.models) ? (body.models as ModelEntry[]) : [];
  } catch {
    return [];
  }
}

export const ai = {
  chat,
  summarize: (text: string, appId: string) =>
    summarizeWith('You are a helpful assistant. Summarize the following text concisely, preserving key points.', text, appId),
  draft: (prompt: string, appId: string) => draftWith("You are a helpful writing assistant. Draft content based on the user's prompt.", prompt, appId),
  translate: (text: string, language: string, appId: string) =>
    translateWith(`You are a translator. Translate the following text to ${language}. Output only the translated text, nothing else.`, text, appId),
  listModels,
};
