// The Mail window's state and the named operations on it. Each window makes
// its own store over its own source; the views observe the slices they draw,
// and the effects in useMailSync call the operations when what they watch moves.
import { createStore, type StoreApi } from 'zustand/vanilla';
import { HANDOVER, postHandover } from '../../shell/apps/handover';
import { getRuntimeContext } from '../../shell/bridge';
import { isBackendNotConnected } from '../../shell/server/serverClient';
import { sessionAddress } from '../../shell/session/sessionUser';
import { readJson, STORAGE_KEYS } from '../../shell/storage';
import { cacheKey, readCachedHeaders, writeCachedHeaders } from './headerCache';
import { imipFromIcs, type Imip } from './invitation';
import { markListingStep } from './listingMarks';
import type { MailSource } from './localSource';
import { dropFolderColors, readFolderColors, renameFolderColors, type FolderColors } from './folderColors';
import {
  childPath,
  defaultMailbox,
  encodeModifiedUtf7,
  forwardPrefill,
  isCalendarPart,
  isFlagged,
  isUnread,
  longDate,
  partFileName,
  renamedPath,
  replyPrefill,
  treeDelimiter,
  untitledFolderName,
  type Address,
  type ComposePrefill,
  type Mailbox,
  type MailboxRole,
  type MessageDetail,
  type MessagePart,
  type MessageSummary,
} from './mailModel';
import { mailErrorText } from './mailErrors';
import { MAIL_PREFS, type PreferenceStore } from './mailPrefs';
import type { createMailServerApi, MailTag, Vacation } from './mailServerApi';
import { defaultVacation } from './mailServerApi';
import { isEmptyCriteria, parseSearch, readSavedSearches, withTag, type SavedSearch, type SearchCriteria } from './mailSearch';
import { readRules, ruleFromMessage, type MailRule } from './rules';
import { NO_INBOX, type RulesRunner, type RunResult } from './rulesRunner';
import { BACKEND_NOT_CONNECTED_TEXT, type ServerMessageDetail } from './serverSource';
import { emptySignatureSettings, normaliseSignatureSettings, type SignatureSettings } from './signatures';

export const LIST_LIMIT = 200;

export type MailPane = 'folders' | 'list' | 'message';
export type MailDialogName = 'signatures' | 'rules' | 'tags' | 'away';

export interface MailState {
  tags: MailTag[];
  vacation: Vacation | null;
  mailboxes: Mailbox[];
  loadedBoxes: boolean;
  selectedId: string | null;
  messages: MessageSummary[];
  listLoading: boolean;
  /** The latest listing failed: an empty list then says nothing of the mailbox's contents. */
  listFailed: boolean;
  selectedUid: string | null;
  open: MessageDetail | null;
  readerLoading: boolean;
  error: string | null;
  notice: string | null;
  /** Bumped to read the mailboxes, the list and the tags again. */
  refresh: number;
  compose: ComposePrefill | null;
  identity: Address | null;
  /** The folder whose name is being edited in place. */
  editing: { id: string; name: string } | null;
  confirmDeleteFolder: Mailbox | null;
  confirmPurge: boolean;
  sourceView: { text: string | null; error?: string } | null;
  pane: MailPane;
  signatures: SignatureSettings;
  savedSearches: SavedSearch[];
  folderColors: FolderColors;
  rules: MailRule[];
  prefsLoaded: boolean;
  /** The mailbox whose rows are in `messages`. */
  listedId: string | null;
  /** The mailbox whose latest listing has answered, rows or failure. */
  settledId: string | null;
  /** What is typed in the search box, and the query applied a moment later. */
  searchText: string;
  query: string;
  tagFilter: string | null;
  dialog: MailDialogName | null;
  ruleDraft: MailRule | null;
  /** The open message's invitation, with the file name it goes to the Calendar under. */
  invite: { key: string; imip: Imip; filename: string } | null;
}

export interface MailOperations {
  readonly local: boolean;
  readonly source: MailSource;
  readonly api: ReturnType<typeof createMailServerApi>;
  readonly prefs: PreferenceStore;

  /** Signatures, saved searches, folder colours and rules. */
  loadPrefs(): Promise<void>;
  loadIdentity(): void;
  /** Each loader returns a cancel: an answer after it is dropped. */
  loadTags(): () => void;
  loadVacation(): () => void;
  loadMailboxes(): () => void;
  /** The selected mailbox's rows: cached ones at once where there are, then the listing. */
  listSelected(): () => void;
  /** The invitation card's event, from the server's reading or the message's calendar part. */
  loadInvite(): () => void;
  /** The Inbox rules, once each time the Inbox becomes the selected mailbox and its list is in. */
  runInboxRules(): void;
  runRulesNow(): Promise<string>;
  loadRules(): Promise<MailRule[]>;
  saveRules(next: MailRule[]): Promise<MailRule[]>;
  saveSignatures(next: SignatureSettings): Promise<void>;
  saveFolderColors(next: FolderColors): Promise<void>;
  saveSearches(next: SavedSearch[]): Promise<void>;

  reload(): void;
  setError(error: string | null): void;
  setNotice(notice: string | null): void;
  setPane(pane: MailPane): void;
  setDialog(dialog: MailDialogName | null): void;
  editRule(draft: MailRule | null): void;
  ruleFrom(row: MessageSummary): void;
  closeRules(): void;
  setCompose(prefill: ComposePrefill | null): void;
  reply(all: boolean): void;
  forward(): void;

  typeSearch(text: string): void;
  /** The typed search becomes the applied one. */
  applySearch(): void;
  clearSearch(): void;
  clearFilter(): void;
  chooseSearch(query: string): void;
  toggleTagFilter(keyword: string): void;

  patchRow(uid: string, patch: (m: MessageSummary) => MessageSummary): void;
  adjustUnread(mailboxId: string, delta: number): void;
  applyCounts(mailboxId: string, counts: { total: number | undefined; unread: number | undefined }): void;
  selectMailbox(id: string): void;
  openMessage(row: MessageSummary): Promise<void>;
  moveTo(row: MessageSummary, role: MailboxRole): Promise<void>;
  /** Into a folder by id: the row menu's Move and a row dropped on a folder. */
  moveToMailbox(row: MessageSummary, destId: string): Promise<void>;
  /** A dragged row, by its ids, if it is still in the list. */
  moveDropped(dragged: { mailboxId: string; uid: string }, destId: string): Promise<void>;
  purge(row: MessageSummary): Promise<void>;
  confirmPurgeAsk(on: boolean): void;
  setRead(row: MessageSummary, read: boolean): Promise<void>;
  setFlagged(row: MessageSummary, flagged: boolean): Promise<void>;
  toggleTag(row: MessageSummary, keyword: string): Promise<void>;
  showSource(): void;
  closeSource(): void;
  addToCalendar(open: MessageDetail, part: MessagePart): void;

  newFolder(parent: Mailbox | null): Promise<void>;
  startRename(box: Mailbox | null): void;
  renameFolder(box: Mailbox, name: string): Promise<void>;
  askDeleteFolder(box: Mailbox | null): void;
  deleteFolder(box: Mailbox): Promise<void>;

  createTag(tag: Omit<MailTag, 'id'>): Promise<void>;
  updateTag(id: string, patch: Pick<MailTag, 'displayName' | 'color'>): Promise<void>;
  deleteTag(tag: MailTag): Promise<void>;
  setVacation(vacation: Vacation): void;
}

export type MailStoreState = MailState & MailOperations;
export type MailStore = StoreApi<MailStoreState>;

export interface MailStoreDeps {
  local: boolean;
  source: MailSource;
  api: ReturnType<typeof createMailServerApi>;
  prefs: PreferenceStore;
  runner: RulesRunner;
}

export function errorText(e: unknown, fallback = ''): string {
  if (isBackendNotConnected(e)) return BACKEND_NOT_CONNECTED_TEXT;
  return mailErrorText(e instanceof Error && e.message ? e.message : fallback || String(e));
}

function sessionUserId(): string | null {
  const stored = readJson<unknown>(STORAGE_KEYS.authSession, null);
  const user = typeof stored === 'object' && stored !== null ? (stored as { user?: { id?: unknown } }).user : null;
  return user && typeof user.id === 'string' && user.id ? user.id : null;
}

/** The signed-in user as the sender: the display name, and the session's e-mail (else a user name that is one). */
function sessionIdentity(): Address | null {
  const own = sessionAddress();
  return own ? { name: own.displayName, email: own.email } : null;
}

export const selectedMailbox = (s: Pick<MailState, 'mailboxes' | 'selectedId'>): Mailbox | null =>
  s.mailboxes.find((m) => m.id === s.selectedId) ?? null;

export const criteriaOf = (query: string, tagFilter: string | null): SearchCriteria => withTag(parseSearch(query), tagFilter);

/** With criteria, the workspace server searches itself; the rest is checked here. */
export const searchesOnServer = (local: boolean, criteria: SearchCriteria) => !local && !isEmptyCriteria(criteria);

export function createMailStore({ local, source, api, prefs, runner }: MailStoreDeps): MailStore {
  // Stale answers are told apart by these counters rather than by state.
  let openSeq = 0;
  let selection = 0;
  let ranFor = -1;
  // A reopen before the server's flags caught up must not mark it again.
  const markedRead = new Set<string>();

  return createStore<MailStoreState>((set, get) => {
    const fail = (e: unknown, fallback?: string) => set({ error: errorText(e, fallback) });

    function inboxTarget() {
      const { mailboxes } = get();
      const inbox = mailboxes.find((m) => m.role === 'inbox' && m.selectable);
      if (!inbox) return null;
      return {
        inboxId: inbox.id,
        inboxPath: inbox.path,
        trashPath: mailboxes.find((m) => m.role === 'trash')?.path ?? null,
        mailboxIdOf: (path: string) => mailboxes.find((m) => m.path === path)?.id ?? null,
      };
    }

    function showRun(result: RunResult, always: boolean) {
      const lines = [...result.problems];
      if (always || result.matched > 0 || result.errors > 0) lines.unshift(result.summary);
      if (lines.length > 0) set({ notice: lines.join(' ') });
      if (result.moved > 0 || result.flagged > 0) get().reload();
    }

    function closeMessage(uid: string) {
      set((s) => ({ messages: s.messages.filter((r) => r.uid !== uid), selectedUid: null, open: null }));
    }

    async function move(row: MessageSummary, destId: string, failure: string) {
      try {
        await source.moveMessages(row.mailboxId, [row.uid], destId);
        if (isUnread(row)) get().adjustUnread(row.mailboxId, -1);
        closeMessage(row.uid);
      } catch (e) {
        fail(e, failure);
      }
    }

    const accountOf = (m: Mailbox | null | undefined) => (m ? (m.id.split(':')[1] ?? null) : null);

    return {
      local,
      source,
      api,
      prefs,
      tags: [],
      vacation: null,
      mailboxes: [],
      loadedBoxes: false,
      selectedId: null,
      messages: [],
      listLoading: false,
      listFailed: false,
      selectedUid: null,
      open: null,
      readerLoading: false,
      error: null,
      notice: null,
      refresh: 0,
      compose: null,
      identity: null,
      editing: null,
      confirmDeleteFolder: null,
      confirmPurge: false,
      sourceView: null,
      pane: 'list',
      signatures: emptySignatureSettings(),
      savedSearches: [],
      folderColors: {},
      rules: [],
      prefsLoaded: false,
      listedId: null,
      settledId: null,
      searchText: '',
      query: '',
      tagFilter: null,
      dialog: null,
      ruleDraft: null,
      invite: null,

      async loadPrefs() {
        const [sig, legacy, saved, colors, storedRules] = await Promise.all([
          prefs.read<unknown>(MAIL_PREFS.signatures, null),
          prefs.read<unknown>(MAIL_PREFS.legacySignature, null),
          prefs.read<unknown>(MAIL_PREFS.savedSearches, []),
          prefs.read<unknown>(MAIL_PREFS.folderColors, {}),
          prefs.read<unknown>(MAIL_PREFS.rules, []),
        ]);
        set({
          signatures: normaliseSignatureSettings(sig, legacy),
          savedSearches: readSavedSearches(saved),
          folderColors: readFolderColors(colors),
          rules: readRules(storedRules),
          prefsLoaded: true,
        });
      },

      loadIdentity() {
        if (!local) {
          set({ identity: sessionIdentity() });
          return;
        }
        // The desktop's own user is the sender's name, as the desktop shows it.
        const name = getRuntimeContext().then(
          (c) => c.userName?.trim() ?? '',
          () => '',
        );
        void Promise.all([source.identityEmail(), name]).then(([email, userName]) =>
          set({ identity: email ? { name: userName, email } : null }),
        );
      },

      loadTags() {
        let live = true;
        if (!local) {
          api
            .listTags()
            .then((list) => live && set({ tags: list }))
            .catch((e: unknown) => console.warn('mail: listing tags failed', e));
        }
        return () => {
          live = false;
        };
      },

      loadVacation() {
        let live = true;
        if (!local) {
          api
            .getVacation()
            .then((v) => live && set({ vacation: v }))
            .catch(() => live && set({ vacation: defaultVacation() }));
        }
        return () => {
          live = false;
        };
      },

      loadMailboxes() {
        let live = true;
        source
          .listMailboxes()
          .then((boxes) => {
            if (!live) return;
            set((s) => ({
              mailboxes: boxes,
              loadedBoxes: true,
              selectedId: s.selectedId && boxes.some((b) => b.id === s.selectedId) ? s.selectedId : (defaultMailbox(boxes)?.id ?? null),
            }));
          })
          .catch((e: unknown) => {
            if (!live) return;
            set({ loadedBoxes: true });
            fail(e);
          });
        return () => {
          live = false;
        };
      },

      listSelected() {
        const state = get();
        const selectedId = state.selectedId;
        if (!selectedId) {
          set({ messages: [] });
          return () => {};
        }
        const criteria = criteriaOf(state.query, state.tagFilter);
        const serverSearch = searchesOnServer(local, criteria);
        const validity = selectedMailbox(state)?.uidValidity;
        let live = true;
        // Cached rows give way to a listing, not to a failed one: the cache may
        // answer after the failure and is then what there is to show.
        let listed = false;
        let cachedShown = false;
        // An unfiltered server listing is cached per user and mailbox; the cache shows at once.
        const userId = sessionUserId();
        const cache = !local && !serverSearch && validity !== undefined && userId ? cacheKey(userId, selectedId) : null;
        if (cache && validity !== undefined) {
          void readCachedHeaders(cache, validity).then((rows) => {
            if (!live || listed || !rows) return;
            cachedShown = true;
            set({ messages: rows, listedId: selectedId });
          });
        }
        set({ listLoading: true });
        (source.searchHeaders && serverSearch ? source.searchHeaders(selectedId, criteria) : source.listMessages(selectedId, LIST_LIMIT))
          .then((rows) => {
            if (!live) return;
            markListingStep('ow-mail:listing-answered');
            listed = true;
            set({ messages: rows, listedId: selectedId, error: null, listFailed: false });
            if (cache && validity !== undefined) void writeCachedHeaders(cache, validity, rows);
          })
          .catch((e: unknown) => {
            if (!live) return;
            if (!cachedShown) set({ messages: [] });
            set({ listFailed: true });
            fail(e);
          })
          .finally(() => {
            if (!live) return;
            set({ listLoading: false, settledId: selectedId });
          });
        return () => {
          live = false;
        };
      },

      loadInvite() {
        const { open } = get();
        if (!open) return () => {};
        const key = `${open.mailboxId}\n${open.uid}`;
        const part = open.parts.find((p) => p.disposition === 'attachment' && isCalendarPart(p));
        const filename = part?.filename || 'invite.ics';
        const served = (open as ServerMessageDetail).imip;
        if (served) {
          set({ invite: { key, imip: served, filename } });
          return () => {};
        }
        if (!part) return () => {};
        let live = true;
        source
          .getAttachment(open.mailboxId, open.uid, part.partId)
          .then((bytes) => {
            const imip = imipFromIcs(new TextDecoder().decode(bytes));
            if (live && imip) set({ invite: { key, imip, filename } });
          })
          .catch((e: unknown) => console.warn('mail: reading the invitation failed', e));
        return () => {
          live = false;
        };
      },

      runInboxRules() {
        const { prefsLoaded, listLoading, selectedId, listedId, rules, messages } = get();
        if (!local || !prefsLoaded || listLoading || ranFor === selection) return;
        const target = inboxTarget();
        if (!target || target.inboxId !== selectedId || listedId !== selectedId) return;
        ranFor = selection;
        if (!rules.some((r) => r.enabled)) return;
        void runner.run(rules, target, { rows: messages, onlyNew: true }).then((result) => showRun(result, false));
      },

      async runRulesNow() {
        const target = inboxTarget();
        if (!target) throw new Error(NO_INBOX);
        const result = await runner.run(get().rules, target);
        showRun(result, true);
        return [result.summary, ...result.problems].join(' ');
      },

      async loadRules() {
        return readRules(await prefs.read<unknown>(MAIL_PREFS.rules, []));
      },

      async saveRules(next) {
        await prefs.write(MAIL_PREFS.rules, next);
        set({ rules: next });
        return next;
      },

      async saveSignatures(next) {
        await prefs.write(MAIL_PREFS.signatures, next);
        set({ signatures: next });
      },

      async saveFolderColors(next) {
        set({ folderColors: next });
        try {
          await prefs.write(MAIL_PREFS.folderColors, next);
        } catch (e) {
          fail(e);
          set({ folderColors: readFolderColors(await prefs.read<unknown>(MAIL_PREFS.folderColors, {})) });
        }
      },

      async saveSearches(next) {
        set({ savedSearches: next });
        try {
          await prefs.write(MAIL_PREFS.savedSearches, next);
        } catch (e) {
          fail(e);
        }
      },

      reload: () => set((s) => ({ refresh: s.refresh + 1 })),
      setError: (error) => set({ error }),
      setNotice: (notice) => set({ notice }),
      setPane: (pane) => set({ pane }),
      setDialog: (dialog) => set({ dialog }),
      editRule: (draft) => set({ ruleDraft: draft, dialog: 'rules' }),
      ruleFrom: (row) => set({ ruleDraft: ruleFromMessage(row), dialog: 'rules' }),
      closeRules: () => set({ dialog: null, ruleDraft: null }),
      setCompose: (compose) => set({ compose }),

      reply(all) {
        const { open, identity } = get();
        if (open) set({ compose: replyPrefill(open, all, identity?.email ?? null, (d) => longDate(d)) });
      },

      forward() {
        const { open } = get();
        if (open) set({ compose: forwardPrefill(open, (d) => longDate(d)) });
      },

      typeSearch: (searchText) => set({ searchText }),
      applySearch: () => set((s) => ({ query: s.searchText })),
      clearSearch: () => set({ searchText: '', query: '' }),
      clearFilter: () => set({ searchText: '', query: '', tagFilter: null }),
      chooseSearch: (query) => set({ tagFilter: null, searchText: query, query }),
      toggleTagFilter: (keyword) => set((s) => ({ tagFilter: s.tagFilter === keyword ? null : keyword })),

      patchRow(uid, patch) {
        set((s) => ({
          messages: s.messages.map((r) => (r.uid === uid ? patch(r) : r)),
          open: s.open && s.open.uid === uid ? { ...s.open, ...patch(s.open) } : s.open,
        }));
      },

      adjustUnread(id, delta) {
        // Only sources that report counts have any to adjust.
        set((s) => ({
          mailboxes: s.mailboxes.map((b) => (b.id === id && b.unread !== undefined ? { ...b, unread: Math.max(0, b.unread + delta) } : b)),
        }));
      },

      applyCounts(id, { total, unread }) {
        set((s) => ({
          mailboxes: s.mailboxes.map((b) =>
            b.id === id ? { ...b, ...(total !== undefined ? { total } : {}), ...(unread !== undefined ? { unread } : {}) } : b,
          ),
        }));
      },

      selectMailbox(id) {
        if (id !== get().selectedId) {
          selection += 1;
          // Shown with the selection itself, not in a frame of its own while the listing is on its way.
          set({ listLoading: true });
        }
        set({ selectedId: id, selectedUid: null, open: null, pane: 'list' });
      },

      async openMessage(row) {
        set({ selectedUid: row.uid, confirmPurge: false, pane: 'message', readerLoading: true });
        const seq = ++openSeq;
        try {
          const detail = await source.getMessage(row.mailboxId, row.uid);
          if (seq !== openSeq) return;
          set({ open: detail });
          const key = `${row.mailboxId}\n${row.uid}`;
          if (!detail.flags.includes('\\Seen') && !markedRead.has(key)) {
            markedRead.add(key);
            get().patchRow(row.uid, (m) => ({ ...m, flags: [...m.flags, '\\Seen'] }));
            get().adjustUnread(row.mailboxId, -1);
            source.setFlags(row.mailboxId, [row.uid], ['\\Seen'], []).catch((e: unknown) => {
              console.warn('mail: marking as read failed', e);
            });
          }
        } catch (e) {
          if (seq === openSeq) fail(e);
        } finally {
          if (seq === openSeq) set({ readerLoading: false });
        }
      },

      async moveTo(row, role) {
        const dest = get().mailboxes.find((m) => m.role === role);
        if (!dest) {
          set({ error: `No ${role} mailbox configured on the server.` });
          return;
        }
        await move(row, dest.id, `Failed to move to ${role}.`);
      },

      async moveToMailbox(row, destId) {
        const dest = get().mailboxes.find((m) => m.id === destId);
        if (!dest || destId === row.mailboxId) return;
        await move(row, destId, `Failed to move to ${dest.name}.`);
      },

      async moveDropped({ mailboxId, uid }, destId) {
        const row = get().messages.find((m) => m.mailboxId === mailboxId && m.uid === uid);
        if (row) await get().moveToMailbox(row, destId);
      },

      async purge(row) {
        try {
          await source.setFlags(row.mailboxId, [row.uid], ['\\Deleted'], []);
          await source.expungeMailbox(row.mailboxId);
          closeMessage(row.uid);
        } catch (e) {
          fail(e, 'Failed to permanently delete.');
        }
      },

      confirmPurgeAsk: (confirmPurge) => set({ confirmPurge }),

      async setRead(row, read) {
        if (isUnread(row) !== read) return;
        try {
          await source.setFlags(row.mailboxId, [row.uid], read ? ['\\Seen'] : [], read ? [] : ['\\Seen']);
          if (!read) markedRead.delete(`${row.mailboxId}\n${row.uid}`);
          get().patchRow(row.uid, (m) => ({ ...m, flags: read ? [...m.flags, '\\Seen'] : m.flags.filter((f) => f !== '\\Seen') }));
          get().adjustUnread(row.mailboxId, read ? -1 : 1);
        } catch {
          set({ error: 'Failed to update read state.' });
        }
      },

      async setFlagged(row, flagged) {
        if (isFlagged(row) === flagged) return;
        try {
          await source.setFlags(row.mailboxId, [row.uid], flagged ? ['\\Flagged'] : [], flagged ? [] : ['\\Flagged']);
          get().patchRow(row.uid, (m) => ({
            ...m,
            flags: flagged ? [...m.flags, '\\Flagged'] : m.flags.filter((f) => f !== '\\Flagged'),
          }));
        } catch {
          set({ error: 'Failed to update flag.' });
        }
      },

      async toggleTag(row, keyword) {
        const has = row.keywords.includes(keyword);
        try {
          await source.setKeywords(row.mailboxId, [row.uid], has ? [] : [keyword], has ? [keyword] : []);
          get().patchRow(row.uid, (m) => ({ ...m, keywords: has ? m.keywords.filter((k) => k !== keyword) : [...m.keywords, keyword] }));
        } catch (e) {
          fail(e);
        }
      },

      showSource() {
        const { open } = get();
        if (!open) return;
        set({ sourceView: { text: null } });
        source
          .getSource(open.mailboxId, open.uid)
          .then((text) => set({ sourceView: { text } }))
          .catch((e: unknown) => set({ sourceView: { text: null, error: `Failed to load source: ${errorText(e)}` } }));
      },

      closeSource: () => set({ sourceView: null }),

      addToCalendar(open, part) {
        source
          .getAttachment(open.mailboxId, open.uid, part.partId)
          .then((bytes) => {
            postHandover(HANDOVER.calendarIcsImport, { ics: new TextDecoder().decode(bytes), filename: partFileName(part) });
          })
          .catch((e: unknown) => fail(e, 'Failed to load .ics attachment.'));
      },

      async newFolder(parent) {
        const { mailboxes, selectedId } = get();
        const delimiter = treeDelimiter(mailboxes);
        const siblings = mailboxes
          .filter((m) => {
            const at = m.path.lastIndexOf(delimiter);
            const parentPath = at < 0 ? null : m.path.slice(0, at);
            return parentPath === (parent?.path ?? null);
          })
          .map((m) => m.name);
        const name = untitledFolderName(siblings, Date.now());
        // IMAP wants modified UTF-7; the workspace server takes names as they are.
        const wireName = local ? encodeModifiedUtf7(name) : name;
        const path = childPath(parent?.path ?? null, parent?.delimiter ?? delimiter, wireName);
        const selected = mailboxes.find((m) => m.id === selectedId);
        const account = local ? (accountOf(parent) ?? accountOf(selected) ?? accountOf(mailboxes[0])) : null;
        if (local && !account) {
          set({ error: 'No mail account to create the folder in.' });
          return;
        }
        try {
          await source.createMailbox(path, account);
          const boxes = await source.listMailboxes();
          set({ mailboxes: boxes });
          const created = boxes.find((b) => b.path === path);
          if (created) set({ editing: { id: created.id, name } });
        } catch (e) {
          fail(e);
        }
      },

      startRename: (box) => set({ editing: box ? { id: box.id, name: box.name } : null }),

      async renameFolder(box, name) {
        set({ editing: null });
        if (!name || name === box.name) return;
        const path = renamedPath(box.path, box.delimiter, local ? encodeModifiedUtf7(name) : name);
        try {
          await source.renameMailbox(box.id, path);
          const { folderColors, mailboxes } = get();
          if (Object.keys(folderColors).length > 0) {
            void get().saveFolderColors(renameFolderColors(folderColors, box.path, path, box.delimiter ?? treeDelimiter(mailboxes)));
          }
          const boxes = await source.listMailboxes();
          set({ mailboxes: boxes });
          if (get().selectedId === box.id) set({ selectedId: boxes.find((b) => b.path === path)?.id ?? null });
        } catch (e) {
          fail(e);
        }
      },

      askDeleteFolder: (confirmDeleteFolder) => set({ confirmDeleteFolder }),

      async deleteFolder(box) {
        set({ confirmDeleteFolder: null });
        try {
          await source.deleteMailbox(box.id);
          const { folderColors, mailboxes } = get();
          if (Object.keys(folderColors).length > 0) {
            void get().saveFolderColors(dropFolderColors(folderColors, box.path, box.delimiter ?? treeDelimiter(mailboxes)));
          }
          set((s) => ({ mailboxes: s.mailboxes.filter((b) => b.id !== box.id) }));
          if (get().selectedId === box.id) set({ selectedId: null });
        } catch (e) {
          fail(e);
        }
      },

      async createTag(tag) {
        const created = await api.createTag(tag);
        set((s) => ({ tags: [...s.tags, created] }));
      },

      async updateTag(id, patch) {
        const updated = await api.updateTag(id, patch);
        set((s) => ({ tags: s.tags.map((t) => (t.id === id ? { ...t, ...patch, ...updated } : t)) }));
      },

      async deleteTag(tag) {
        await api.deleteTag(tag.id);
        set((s) => ({ tags: s.tags.filter((t) => t.id !== tag.id) }));
      },

      setVacation: (vacation) => set({ vacation }),
    };
  });
}

