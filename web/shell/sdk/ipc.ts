// The in-page message bus between apps: the sender needs ipc.send, the
// recipient ipc.receive, and neither may have declared that it refuses the
// other.
import { check, checkLocal } from './permissions';

export interface IpcMessage {
  sender: string;
  recipient: string;
  data: unknown;
  sentAt: string;
}

export type IpcHandler = (message: IpcMessage) => void | Promise<void>;

export interface IpcConsent {
  send: readonly string[];
  receive: boolean;
  accepts: readonly string[];
}

export class IpcConsentError extends Error {
  override name = 'IpcConsentError';
  constructor(sender: string, recipient: string) {
    super(`IPC denied: "${sender}" and "${recipient}" have not both consented to this peer`);
  }
}

const consents = new Map<string, IpcConsent>();
const subscriptions = new Map<string, Set<IpcHandler>>();

// Code from the open web only talks on the bus once its consent is known: an
// installed web app that the catalog does not describe, or any web app while
// the catalog cannot be read, is refused. Built-in apps that declared nothing
// keep passing.
let isWebApp: (appId: string) => boolean = () => false;
let catalogReadable = true;

/** The app catalog registers what each of its apps declared; a later one replaces it. */
export function registerIpcConsent(appId: string, consent: IpcConsent): void {
  consents.set(appId, { send: [...consent.send], receive: consent.receive, accepts: [...consent.accepts] });
}

/** Tells the bus which app ids are installed web apps. */
export function setIpcWebAppPredicate(predicate: (appId: string) => boolean): void {
  isWebApp = predicate;
}

/** Whether the last attempt to read the app catalog succeeded. */
export function setIpcCatalogReadable(readable: boolean): void {
  catalogReadable = readable;
}

function consentUnknown(appId: string): boolean {
  return isWebApp(appId) && (!catalogReadable || !consents.has(appId));
}

/** Built-in apps that declared nothing pass; web apps whose consent is unknown do not. */
export function consentAllows(sender: string, recipient: string): boolean {
  if (consentUnknown(sender) || consentUnknown(recipient)) return false;
  const s = consents.get(sender);
  if (s && !s.send.includes(recipient)) return false;
  const r = consents.get(recipient);
  if (r && (!r.receive || !r.accepts.includes(sender))) return false;
  return true;
}

async function send(recipient: string, data: unknown, sender: string): Promise<void> {
  await check(sender, 'ipc.send');
  await check(recipient, 'ipc.receive', sender);
  if (!consentAllows(sender, recipient)) throw new IpcConsentError(sender, recipient);
  const message: IpcMessage = { sender, recipient, data, sentAt: new Date().toISOString() };
  for (const handler of [...(subscriptions.get(recipient) ?? [])]) await handler(message);
}

function on(appId: string, handler: IpcHandler, subscriber: string): () => void {
  if (appId !== subscriber) throw new Error(`IPC subscription mismatch: app "${subscriber}" cannot subscribe as "${appId}"`);
  checkLocal(appId, 'ipc.receive');
  let set = subscriptions.get(appId);
  if (!set) subscriptions.set(appId, (set = new Set()));
  set.add(handler);
  return () => {
    const current = subscriptions.get(appId);
    if (!current) return;
    current.delete(handler);
    if (current.size === 0) subscriptions.delete(appId);
  };
}

export const ipc = { send, on };
