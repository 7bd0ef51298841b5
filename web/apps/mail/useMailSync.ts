// What keeps a Mail window's store current: the loads on open and on refresh,
// the debounced search, the live event streams and the polling that stands in
// for them. Each effect names what it watches and calls the store's operations.
import { useEffect } from 'react';
import { useStore } from 'zustand';
import { storedSessionToken } from '../../shell/server/serverClient';
import { isCalendarPart } from './mailModel';
import { openMailEvents, type EventStream, type MailEvent } from './mailEvents';
import { SEARCH_DELAY_MS } from './mailSearch';
import { criteriaOf, searchesOnServer, selectedMailbox, type MailStore } from './mailStore';
import type { RulesRunner } from './rulesRunner';

const POLL_MS = 60_000;

export function useMailSync(store: MailStore, runner: RulesRunner) {
  const { local } = store.getState();
  const refresh = useStore(store, (s) => s.refresh);
  const rules = useStore(store, (s) => s.rules);

  useEffect(() => () => runner.dispose(), [runner]);
  // The rules' pattern worker starts while the page is idle, not inside the first run's frames.
  useEffect(() => {
    if (!local || !rules.some((r) => r.enabled)) return;
    const timer = window.setTimeout(() => runner.warm(rules), 0);
    return () => window.clearTimeout(timer);
  }, [local, rules, runner]);

  useEffect(() => {
    void store.getState().loadPrefs();
    store.getState().loadIdentity();
  }, [store]);

  // The typed search applies a moment after the last key.
  const searchText = useStore(store, (s) => s.searchText);
  const query = useStore(store, (s) => s.query);
  useEffect(() => {
    if (searchText === query) return;
    const timer = window.setTimeout(() => store.getState().applySearch(), SEARCH_DELAY_MS);
    return () => window.clearTimeout(timer);
  }, [store, searchText, query]);

  // The server's tags and the mailboxes, on open and on every refresh.
  useEffect(() => store.getState().loadTags(), [store, refresh]);
  useEffect(() => store.getState().loadMailboxes(), [store, refresh]);
  // Whether an away reply is on, for the sidebar; a server without one shows it off.
  useEffect(() => store.getState().loadVacation(), [store]);

  // The list of the selected mailbox. A local search filters the listing it
  // has; a server search asks again.
  const selectedId = useStore(store, (s) => s.selectedId);
  const validity = useStore(store, (s) => selectedMailbox(s)?.uidValidity);
  const tagFilter = useStore(store, (s) => s.tagFilter);
  const criteria = criteriaOf(query, tagFilter);
  const searchKey = searchesOnServer(local, criteria) ? JSON.stringify(criteria) : '';
  useEffect(() => store.getState().listSelected(), [store, selectedId, refresh, searchKey, validity]);

  // A calendar part of the open message is read for its invitation card, once
  // per opened message, not on each change of its flags.
  const openKey = useStore(store, (s) => (s.open ? `${s.open.mailboxId}\n${s.open.uid}` : null));
  const calendarPartId = useStore(
    store,
    (s) => s.open?.parts.find((p) => p.disposition === 'attachment' && isCalendarPart(p))?.partId ?? null,
  );
  useEffect(() => (openKey ? store.getState().loadInvite() : undefined), [store, openKey, calendarPartId]);

  // Runs on the list's arrival, not on every change of the rules.
  const prefsLoaded = useStore(store, (s) => s.prefsLoaded);
  const listLoading = useStore(store, (s) => s.listLoading);
  const listedId = useStore(store, (s) => s.listedId);
  const messages = useStore(store, (s) => s.messages);
  const mailboxes = useStore(store, (s) => s.mailboxes);
  useEffect(() => store.getState().runInboxRules(), [store, prefsLoaded, listLoading, selectedId, listedId, messages, mailboxes]);

  // Live changes of the selected mailbox; without them the list is refreshed
  // every minute. Local mode has no event service: it only polls. The stream
  // opens once the mailbox's listing has answered, so no change lands before
  // the rows it changes and is then overwritten by them.
  const rowsIn = useStore(store, (s) => s.settledId !== null && s.settledId === s.selectedId);
  useEffect(() => {
    if (!selectedId || (!local && !rowsIn)) return;
    const { reload, patchRow } = store.getState();
    let live = true;
    let timer: number | undefined;
    let stream: EventStream | null = null;
    const poll = () => {
      if (live && timer === undefined) timer = window.setInterval(reload, POLL_MS);
    };
    if (local) {
      poll();
    } else {
      const path = `/api/mail/mailboxes/${encodeURIComponent(selectedId)}/events`;
      const onEvent = (event: MailEvent) => {
        const uid = typeof event.uid === 'string' || typeof event.uid === 'number' ? String(event.uid) : '?';
        if (event.type === 'flags-changed' && uid !== '?') {
          const list = (v: unknown) => (Array.isArray(v) ? v.filter((x): x is string => typeof x === 'string') : []);
          patchRow(uid, (m) => ({ ...m, flags: list(event.flags), keywords: list(event.keywords) }));
        } else {
          reload();
        }
      };
      void openMailEvents(path, storedSessionToken(), onEvent, poll).then((opened) => {
        if (!live) return opened.close();
        stream = opened;
        if (opened.status === 'no-push' || opened.status === 'transport') poll();
      });
    }
    return () => {
      live = false;
      stream?.close();
      window.clearInterval(timer);
    };
  }, [store, selectedId, local, rowsIn]);

  // The counts of every mailbox, once the mailboxes are in; a failed stream
  // is simply not there.
  const mailboxesIn = mailboxes.length > 0;
  useEffect(() => {
    if (local || !mailboxesIn) return;
    let live = true;
    let stream: EventStream | null = null;
    const onEvent = (event: MailEvent) => {
      if (event.type !== 'mailbox-counts-changed') return;
      const count = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : undefined);
      store.getState().applyCounts(String(event.mailboxId ?? ''), { total: count(event.total), unread: count(event.unread) });
    };
    void openMailEvents('/api/mail/events', storedSessionToken(), onEvent, () => {}).then((opened) => {
      if (!live) return opened.close();
      stream = opened;
    });
    return () => {
      live = false;
      stream?.close();
    };
  }, [store, local, mailboxesIn]);
}
