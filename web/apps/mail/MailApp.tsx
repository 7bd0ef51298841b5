// The Mail app: mailbox tree, message list and reader, with compose over them.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { accountsGeneration, getAccountSecret, listAccounts } from '../../shell/accounts';
import type { AppViewProps } from '../../shell/apps/appRecord';
import { HANDOVER, postHandover } from '../../shell/apps/handover';
import { isLocalMode } from '../../shell/bridge';
import { mailInvoke } from '../../shell/services/mail';
import { isBackendNotConnected, storedSessionToken } from '../../shell/server/serverClient';
import { readJson, STORAGE_KEYS } from '../../shell/storage';
import { Dialog } from '../../shell/ui/Dialog';
import { openContextMenu, useContextMenu, type MenuItem } from '../../shell/ui/ContextMenu';
import { AwayDialog } from './AwayDialog';
import { AttachmentButton } from './AttachmentButton';
import { Compose } from './Compose';
import { InvitationCard } from './InvitationCard';
import { imipFromIcs, type Imip } from './invitation';
import { createLocalMailSource, type MailSource } from './localSource';
import {
  childPath,
  decodeModifiedUtf7,
  defaultMailbox,
  emptyPrefill,
  encodeModifiedUtf7,
  forwardPrefill,
  isCalendarPart,
  isFlagged,
  isUnread,
  longDate,
  mailboxTree,
  partFileName,
  recipientCount,
  renamedPath,
  replyPrefill,
  ROLE_LABELS,
  treeDelimiter,
  untitledFolderName,
  formatAddressList,
  type Address,
  type ComposePrefill,
  type Mailbox,
  type MailboxRole,
  type MessageDetail,
  type MessageSummary,
} from './mailModel';
import { MessageBody } from './MessageBody';
import { MessageList } from './MessageList';
import { useAiAvailable } from '../../shell/ui/useAiAvailable';
import { AiSummary } from './MailAi';
import { cacheKey, readCachedHeaders, writeCachedHeaders } from './headerCache';
import { openMailEvents, type EventStream, type MailEvent } from './mailEvents';
import { dropFolderColors, FOLDER_PALETTE, NO_COLOUR, readFolderColors, renameFolderColors, setFolderColor, type FolderColors } from './folderColors';
import { localPreferenceStore, MAIL_PREFS, serverPreferenceStore } from './mailPrefs';
import { createMailServerApi, defaultVacation, vacationActive, type MailTag, type Vacation } from './mailServerApi';
import { BACKEND_NOT_CONNECTED_TEXT, createServerMailSource, type ServerMessageDetail } from './serverSource';
import {
  filterMessages,
  isEmptyCriteria,
  newSavedSearch,
  parseSearch,
  presetSearches,
  readSavedSearches,
  SEARCH_DELAY_MS,
  SEARCH_HELP,
  afterServerSearch,
  emptyListText,
  listTitle,
  tagChoices,
  withTag,
  type SavedSearch,
} from './mailSearch';
import { browserRegexEngine } from './regexEngine';
import { readRules, ruleFromMessage, type MailRule } from './rules';
import { RulesEditor } from './RulesEditor';
import { createRulesRunner, NO_INBOX, type RunResult } from './rulesRunner';
import { emptySignatureSettings, normaliseSignatureSettings, type SignatureSettings } from './signatures';
import { SignaturesDialog } from './SignaturesDialog';
import { safeTagColor, TagChips, TagManager } from './TagManager';
import { markListingStep } from './listingMarks';
import './mail.css';

const LIST_LIMIT = 200;
const POLL_MS = 60_000;

function message(e: unknown, fallback = ''): string {
  if (isBackendNotConnected(e)) return BACKEND_NOT_CONNECTED_TEXT;
  return e instanceof Error && e.message ? e.message : fallback || String(e);
}

function useSource(local: boolean): MailSource {
  return useMemo(
    () =>
      local
        ? createLocalMailSource({
            invoke: mailInvoke,
            isLocalMode,
            listAccounts,
            getSecret: (id) => getAccountSecret(id),
            accountsGeneration,
          })
        : createServerMailSource({ token: storedSessionToken }),
    [local],
  );
}

function sessionUserId(): string | null {
  const stored = readJson<unknown>(STORAGE_KEYS.authSession, null);
  const user = typeof stored === 'object' && stored !== null ? (stored as { user?: { id?: unknown } }).user : null;
  return user && typeof user.id === 'string' && user.id ? user.id : null;
}

/** The signed-in user as the sender: the display name, and the session's e-mail (else a user name that is one). */
function sessionIdentity(): Address | null {
  const stored = readJson<unknown>(STORAGE_KEYS.authSession, null);
  const raw = typeof stored === 'object' && stored !== null ? (stored as { user?: unknown }).user : null;
  const user = typeof raw === 'object' && raw !== null ? (raw as Record<string, unknown>) : {};
  const text = (v: unknown) => (typeof v === 'string' ? v.trim() : '');
  const email = [text(user.email), text(user.username)].find((v) => v.includes('@'));
  return email ? { name: text(user.displayName), email } : null;
}

function FolderRow({
  mailbox,
  label,
  depth,
  selected,
  color,
  onSelect,
  onMenu,
}: {
  mailbox: Mailbox;
  label: string;
  depth: number;
  selected: boolean;
  color: string | undefined;
  onSelect: () => void;
  onMenu: (e: React.MouseEvent) => void;
}) {
  return (
    <li>
      <button
        type="button"
        className={`ow-mail__folder${selected ? ' is-selected' : ''}`}
        style={{ paddingInlineStart: 12 + depth * 14 }}
        aria-current={selected ? 'true' : undefined}
        disabled={!mailbox.selectable}
        onClick={onSelect}
        onContextMenu={onMenu}
      >
        <span className="ow-mail__folder-dot" style={color ? { background: color } : undefined} aria-hidden="true" />
        <span className="ow-mail__folder-name">{label}</span>
        {(mailbox.unread ?? 0) > 0 && <span className="ow-mail__count">{mailbox.unread}</span>}
      </button>
    </li>
  );
}

function FolderEditor({ initial, onCommit, onCancel }: { initial: string; onCommit: (name: string) => void; onCancel: () => void }) {
  const [value, setValue] = useState(initial);
  const done = useRef(false);
  const finish = (commit: boolean) => {
    if (done.current) return;
    done.current = true;
    if (commit) onCommit(value.trim());
    else onCancel();
  };
  return (
    <li>
      <input
        className="ow-mail__folder-edit"
        aria-label="Folder name"
        autoFocus
        value={value}
        onFocus={(e) => e.target.select()}
        onChange={(e) => setValue(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter') finish(true);
          if (e.key === 'Escape') {
            e.stopPropagation();
            finish(false);
          }
        }}
        onBlur={() => finish(true)}
      />
    </li>
  );
}

export default function MailApp(_props: AppViewProps) {
  const local = isLocalMode();
  const source = useSource(local);
  const aiAvailable = useAiAvailable('mail');
  const api = useMemo(() => createMailServerApi({ baseUrl: () => '', token: storedSessionToken }), []);
  const [tags, setTags] = useState<MailTag[]>([]);
  const [vacation, setVacation] = useState<Vacation | null>(null);
  const [mailboxes, setMailboxes] = useState<Mailbox[]>([]);
  const [loadedBoxes, setLoadedBoxes] = useState(false);
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [messages, setMessages] = useState<MessageSummary[]>([]);
  const [listLoading, setListLoading] = useState(false);
  const [selectedUid, setSelectedUid] = useState<string | null>(null);
  const [open, setOpen] = useState<MessageDetail | null>(null);
  const [readerLoading, setReaderLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [refresh, setRefresh] = useState(0);
  const [compose, setCompose] = useState<ComposePrefill | null>(null);
  const [identity, setIdentity] = useState<Address | null>(null);
  const [editing, setEditing] = useState<{ id: string; name: string } | null>(null);
  const [confirmDeleteFolder, setConfirmDeleteFolder] = useState<Mailbox | null>(null);
  const [confirmPurge, setConfirmPurge] = useState(false);
  const [sourceView, setSourceView] = useState<{ text: string | null; error?: string } | null>(null);
  const [copied, setCopied] = useState(false);
  const [pane, setPane] = useState<'folders' | 'list' | 'message'>('list');
  const openSeq = useRef(0);
  const markedRead = useRef(new Set<string>());
  const prefs = useMemo(
    () => (local ? localPreferenceStore(window.localStorage) : serverPreferenceStore({ baseUrl: () => '', token: storedSessionToken })),
    [local],
  );
  const [signatures, setSignatures] = useState<SignatureSettings>(emptySignatureSettings);
  const [savedSearches, setSavedSearches] = useState<SavedSearch[]>([]);
  const [folderColors, setFolderColors] = useState<FolderColors>({});
  const [rules, setRules] = useState<MailRule[]>([]);
  const [prefsLoaded, setPrefsLoaded] = useState(false);
  const [listedId, setListedId] = useState<string | null>(null);
  /** The mailbox whose latest listing has answered, rows or failure. */
  const [settledId, setSettledId] = useState<string | null>(null);
  const [searchText, setSearchText] = useState('');
  const [query, setQuery] = useState('');
  const [showHelp, setShowHelp] = useState(false);
  const [tagFilter, setTagFilter] = useState<string | null>(null);
  const [naming, setNaming] = useState<string | null>(null);
  const [confirmSaved, setConfirmSaved] = useState<SavedSearch | null>(null);
  const [dialog, setDialog] = useState<'signatures' | 'rules' | 'tags' | 'away' | null>(null);
  const [ruleDraft, setRuleDraft] = useState<MailRule | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const [invite, setInvite] = useState<{ key: string; imip: Imip } | null>(null);
  const selection = useRef(0);
  const ranFor = useRef(-1);
  const runner = useMemo(() => createRulesRunner(source, browserRegexEngine()), [source]);
  useEffect(() => () => runner.dispose(), [runner]);
  // The rules' pattern worker starts while the page is idle, not inside the first run's frames.
  useEffect(() => {
    if (!local || !rules.some((r) => r.enabled)) return;
    const timer = window.setTimeout(() => runner.warm(rules), 0);
    return () => window.clearTimeout(timer);
  }, [local, rules, runner]);

  const selected = mailboxes.find((m) => m.id === selectedId) ?? null;
  const tree = useMemo(() => mailboxTree(mailboxes), [mailboxes]);
  const dialogOpen = compose !== null || sourceView !== null || dialog !== null;
  const criteria = useMemo(() => withTag(parseSearch(query), tagFilter), [query, tagFilter]);
  const criteriaKey = JSON.stringify(criteria);
  const tagList = useMemo(() => tagChoices(tags, messages, tagFilter), [tags, messages, tagFilter]);
  const tagName = tagFilter === null ? null : (tagList.find((t) => t.keyword === tagFilter)?.displayName ?? tagFilter);
  const mailboxLabel = selected ? (selected.role === 'user' ? selected.name : ROLE_LABELS[selected.role]) : null;
  // With criteria, the workspace server searches itself; the rest is checked here.
  const serverSearch = !local && !isEmptyCriteria(criteria);
  const visible = useMemo(
    () => filterMessages(messages, serverSearch ? afterServerSearch(criteria) : criteria),
    [messages, criteria, serverSearch],
  );
  const presets = useMemo(() => presetSearches(new Date()), []);

  // The preferences under signatures, saved searches, folder colours and rules.
  useEffect(() => {
    void Promise.all([
      prefs.read<unknown>(MAIL_PREFS.signatures, null),
      prefs.read<unknown>(MAIL_PREFS.legacySignature, null),
      prefs.read<unknown>(MAIL_PREFS.savedSearches, []),
      prefs.read<unknown>(MAIL_PREFS.folderColors, {}),
      prefs.read<unknown>(MAIL_PREFS.rules, []),
    ]).then(([sig, legacy, saved, colors, storedRules]) => {
      setSignatures(normaliseSignatureSettings(sig, legacy));
      setSavedSearches(readSavedSearches(saved));
      setFolderColors(readFolderColors(colors));
      setRules(readRules(storedRules));
      setPrefsLoaded(true);
    });
  }, [prefs]);

  // The typed search applies a moment after the last key.
  useEffect(() => {
    if (searchText === query) return;
    const timer = window.setTimeout(() => setQuery(searchText), SEARCH_DELAY_MS);
    return () => window.clearTimeout(timer);
  }, [searchText, query]);

  const clearSearch = () => {
    setSearchText('');
    setQuery('');
  };
  const clearFilter = () => {
    clearSearch();
    setTagFilter(null);
  };

  async function saveFolderColors(next: FolderColors) {
    setFolderColors(next);
    try {
      await prefs.write(MAIL_PREFS.folderColors, next);
    } catch (e) {
      setError(message(e));
      setFolderColors(readFolderColors(await prefs.read<unknown>(MAIL_PREFS.folderColors, {})));
    }
  }

  async function saveSearches(next: SavedSearch[]) {
    setSavedSearches(next);
    try {
      await prefs.write(MAIL_PREFS.savedSearches, next);
    } catch (e) {
      setError(message(e));
    }
  }

  function inboxTarget() {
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
    if (lines.length > 0) setNotice(lines.join(' '));
    if (result.moved > 0 || result.flagged > 0) setRefresh((n) => n + 1);
  }

  const loadRules = useCallback(async () => readRules(await prefs.read<unknown>(MAIL_PREFS.rules, [])), [prefs]);
  const saveRules = useCallback(
    async (next: MailRule[]) => {
      await prefs.write(MAIL_PREFS.rules, next);
      setRules(next);
      return next;
    },
    [prefs],
  );

  async function runRulesNow(): Promise<string> {
    const target = inboxTarget();
    if (!target) throw new Error(NO_INBOX);
    const result = await runner.run(rules, target);
    showRun(result, true);
    return [result.summary, ...result.problems].join(' ');
  }

  useEffect(() => {
    if (!local) {
      setIdentity(sessionIdentity());
      return;
    }
    void source.identityEmail().then((email) => setIdentity(email ? { name: '', email } : null));
  }, [source, local]);

  // The server's tags, on open and on every refresh.
  useEffect(() => {
    if (local) return;
    let live = true;
    api
      .listTags()
      .then((list) => live && setTags(list))
      .catch((e: unknown) => console.warn('mail: listing tags failed', e));
    return () => {
      live = false;
    };
  }, [api, local, refresh]);

  // Whether an away reply is on, for the sidebar; a server without one shows it off.
  useEffect(() => {
    if (local) return;
    let live = true;
    api
      .getVacation()
      .then((v) => live && setVacation(v))
      .catch(() => live && setVacation(defaultVacation()));
    return () => {
      live = false;
    };
  }, [api, local]);

  // Mailboxes, on open and on every refresh.
  useEffect(() => {
    let live = true;
    source
      .listMailboxes()
      .then((boxes) => {
        if (!live) return;
        setMailboxes(boxes);
        setLoadedBoxes(true);
        setSelectedId((current) => (current && boxes.some((b) => b.id === current) ? current : (defaultMailbox(boxes)?.id ?? null)));
      })
      .catch((e: unknown) => {
        if (!live) return;
        setLoadedBoxes(true);
        setError(message(e));
      });
    return () => {
      live = false;
    };
  }, [source, local, refresh]);

  // The list of the selected mailbox.
  const validity = selected?.uidValidity;
  useEffect(() => {
    if (!selectedId) {
      setMessages([]);
      return;
    }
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
        setMessages(rows);
        setListedId(selectedId);
      });
    }
    setListLoading(true);
    (source.searchHeaders && serverSearch ? source.searchHeaders(selectedId, criteria) : source.listMessages(selectedId, LIST_LIMIT))
      .then((rows) => {
        if (!live) return;
        markListingStep('ow-mail:listing-answered');
        listed = true;
        setMessages(rows);
        setListedId(selectedId);
        setError(null);
        if (cache && validity !== undefined) void writeCachedHeaders(cache, validity, rows);
      })
      .catch((e: unknown) => {
        if (!live) return;
        if (!cachedShown) setMessages([]);
        setError(message(e));
      })
      .finally(() => {
        if (!live) return;
        setListLoading(false);
        setSettledId(selectedId);
      });
    return () => {
      live = false;
    };
    // A local search filters the listing it has; a server search asks again.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [source, selectedId, refresh, serverSearch ? criteriaKey : '', validity]);

  // A calendar part of the open message is read for its invitation card.
  const openKey = open ? `${open.mailboxId}\n${open.uid}` : null;
  const calendarPartId = open?.parts.find((p) => p.disposition === 'attachment' && isCalendarPart(p))?.partId ?? null;
  useEffect(() => {
    if (!open || !openKey) return;
    const served = (open as ServerMessageDetail).imip;
    if (served) {
      setInvite({ key: openKey, imip: served });
      return;
    }
    if (calendarPartId === null) return;
    let live = true;
    source
      .getAttachment(open.mailboxId, open.uid, calendarPartId)
      .then((bytes) => {
        const imip = imipFromIcs(new TextDecoder().decode(bytes));
        if (live && imip) setInvite({ key: openKey, imip });
      })
      .catch((e: unknown) => console.warn('mail: reading the invitation failed', e));
    return () => {
      live = false;
    };
    // Once per opened message, not on each change of its flags.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [openKey, calendarPartId, source]);

  // The rules run once each time the Inbox becomes the selected mailbox, when its list is in.
  useEffect(() => {
    if (!local || !prefsLoaded || listLoading || ranFor.current === selection.current) return;
    const target = inboxTarget();
    if (!target || target.inboxId !== selectedId || listedId !== selectedId) return;
    ranFor.current = selection.current;
    if (!rules.some((r) => r.enabled)) return;
    void runner.run(rules, target, { rows: messages, onlyNew: true }).then((result) => showRun(result, false));
    // Runs on the list's arrival, not on every change of the rules.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [local, prefsLoaded, listLoading, selectedId, listedId, messages, mailboxes]);

  const patchRow = useCallback((uid: string, patch: (m: MessageSummary) => MessageSummary) => {
    setMessages((rows) => rows.map((r) => (r.uid === uid ? patch(r) : r)));
    setOpen((m) => (m && m.uid === uid ? { ...m, ...patch(m) } : m));
  }, []);

  const adjustUnread = useCallback((id: string, delta: number) => {
    // Only sources that report counts have any to adjust.
    setMailboxes((boxes) =>
      boxes.map((b) => (b.id === id && b.unread !== undefined ? { ...b, unread: Math.max(0, b.unread + delta) } : b)),
    );
  }, []);

  // Live changes of the selected mailbox; without them the list is refreshed
  // every minute. Local mode has no event service: it only polls. The stream
  // opens once the mailbox's listing has answered, so no change lands before
  // the rows it changes and is then overwritten by them.
  const rowsIn = settledId !== null && settledId === selectedId;
  useEffect(() => {
    if (!selectedId || (!local && !rowsIn)) return;
    let live = true;
    let timer: number | undefined;
    let stream: EventStream | null = null;
    const poll = () => {
      if (live && timer === undefined) timer = window.setInterval(() => setRefresh((n) => n + 1), POLL_MS);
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
          setRefresh((n) => n + 1);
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
  }, [selectedId, local, patchRow, rowsIn]);

  // The counts of every mailbox, once the mailboxes are in; a failed stream
  // is simply not there.
  const mailboxesIn = mailboxes.length > 0;
  useEffect(() => {
    if (local || !mailboxesIn) return;
    let live = true;
    let stream: EventStream | null = null;
    const onEvent = (event: MailEvent) => {
      if (event.type !== 'mailbox-counts-changed') return;
      const id = String(event.mailboxId ?? '');
      const count = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : undefined);
      const total = count(event.total);
      const unread = count(event.unread);
      setMailboxes((boxes) =>
        boxes.map((b) =>
          b.id === id ? { ...b, ...(total !== undefined ? { total } : {}), ...(unread !== undefined ? { unread } : {}) } : b,
        ),
      );
    };
    void openMailEvents('/api/mail/events', storedSessionToken(), onEvent, () => {}).then((opened) => {
      if (!live) return opened.close();
      stream = opened;
    });
    return () => {
      live = false;
      stream?.close();
    };
  }, [local, mailboxesIn]);

  const openMessage = useCallback(
    async (row: MessageSummary) => {
      setSelectedUid(row.uid);
      setConfirmPurge(false);
      setPane('message');
      const seq = ++openSeq.current;
      setReaderLoading(true);
      try {
        const detail = await source.getMessage(row.mailboxId, row.uid);
        if (seq !== openSeq.current) return;
        setOpen(detail);
        // A reopen before the server's flags caught up must not mark it again.
        const key = `${row.mailboxId}\n${row.uid}`;
        if (!detail.flags.includes('\\Seen') && !markedRead.current.has(key)) {
          markedRead.current.add(key);
          patchRow(row.uid, (m) => ({ ...m, flags: [...m.flags, '\\Seen'] }));
          adjustUnread(row.mailboxId, -1);
          source.setFlags(row.mailboxId, [row.uid], ['\\Seen'], []).catch((e: unknown) => {
            console.warn('mail: marking as read failed', e);
          });
        }
      } catch (e) {
        if (seq === openSeq.current) setError(message(e));
      } finally {
        if (seq === openSeq.current) setReaderLoading(false);
      }
    },
    [source, patchRow, adjustUnread],
  );

  const closeMessage = useCallback((uid: string) => {
    setMessages((rows) => rows.filter((r) => r.uid !== uid));
    setSelectedUid(null);
    setOpen(null);
  }, []);

  const moveTo = useCallback(
    async (row: MessageSummary, role: MailboxRole) => {
      const dest = mailboxes.find((m) => m.role === role);
      if (!dest) {
        setError(`No ${role} mailbox configured on the server.`);
        return;
      }
      try {
        await source.moveMessages(row.mailboxId, [row.uid], dest.id);
        if (isUnread(row)) adjustUnread(row.mailboxId, -1);
        closeMessage(row.uid);
      } catch (e) {
        setError(message(e, `Failed to move to ${role}.`));
      }
    },
    [mailboxes, source, closeMessage, adjustUnread],
  );

  const purge = useCallback(
    async (row: MessageSummary) => {
      try {
        await source.setFlags(row.mailboxId, [row.uid], ['\\Deleted'], []);
        await source.expungeMailbox(row.mailboxId);
        closeMessage(row.uid);
      } catch (e) {
        setError(message(e, 'Failed to permanently delete.'));
      }
    },
    [source, closeMessage],
  );

  const setRead = useCallback(
    async (row: MessageSummary, read: boolean) => {
      if (isUnread(row) !== read) return;
      try {
        await source.setFlags(row.mailboxId, [row.uid], read ? ['\\Seen'] : [], read ? [] : ['\\Seen']);
        if (!read) markedRead.current.delete(`${row.mailboxId}\n${row.uid}`);
        patchRow(row.uid, (m) => ({ ...m, flags: read ? [...m.flags, '\\Seen'] : m.flags.filter((f) => f !== '\\Seen') }));
        adjustUnread(row.mailboxId, read ? -1 : 1);
      } catch {
        setError('Failed to update read state.');
      }
    },
    [source, patchRow, adjustUnread],
  );

  const setFlagged = useCallback(
    async (row: MessageSummary, flagged: boolean) => {
      if (isFlagged(row) === flagged) return;
      try {
        await source.setFlags(row.mailboxId, [row.uid], flagged ? ['\\Flagged'] : [], flagged ? [] : ['\\Flagged']);
        patchRow(row.uid, (m) => ({
          ...m,
          flags: flagged ? [...m.flags, '\\Flagged'] : m.flags.filter((f) => f !== '\\Flagged'),
        }));
      } catch {
        setError('Failed to update flag.');
      }
    },
    [source, patchRow],
  );

  const ownEmail = identity?.email ?? null;
  const reply = useCallback(
    (all: boolean) => {
      if (open) setCompose(replyPrefill(open, all, ownEmail, (d) => longDate(d)));
    },
    [open, ownEmail],
  );
  const forward = useCallback(() => {
    if (open) setCompose(forwardPrefill(open, (d) => longDate(d)));
  }, [open]);

  async function toggleTag(row: MessageSummary, keyword: string) {
    const has = row.keywords.includes(keyword);
    try {
      await source.setKeywords(row.mailboxId, [row.uid], has ? [] : [keyword], has ? [keyword] : []);
      patchRow(row.uid, (m) => ({ ...m, keywords: has ? m.keywords.filter((k) => k !== keyword) : [...m.keywords, keyword] }));
    } catch (e) {
      setError(message(e));
    }
  }

  const tagButton = useRef<HTMLButtonElement>(null);
  function tagMenu() {
    if (!open || local) return;
    const target = open;
    const items: MenuItem[] =
      tags.length === 0
        ? [{ label: 'No tags yet — open Manage to create one.', disabled: true }]
        : tags.map((t) => ({
            label: t.displayName || t.keyword,
            active: target.keywords.includes(t.keyword),
            action: () => void toggleTag(target, t.keyword),
          }));
    items.push('divider', { label: 'Manage tags…', action: () => setDialog('tags') });
    const at = tagButton.current?.getBoundingClientRect();
    useContextMenu.getState().open(at?.left ?? 0, at?.bottom ?? 0, items);
  }

  // Stable handlers for the memoised rows, calling the latest of each.
  const latest = useRef({ openMessage, rowMenu });
  latest.current = { openMessage, rowMenu };
  const onRowOpen = useCallback((row: MessageSummary) => void latest.current.openMessage(row), []);
  const onRowMenu = useCallback((e: React.MouseEvent, row: MessageSummary) => latest.current.rowMenu(e, row), []);

  function rowMenu(e: React.MouseEvent, row: MessageSummary) {
    const items: MenuItem[] = [
      isUnread(row)
        ? { label: 'Mark as read', action: () => void setRead(row, true) }
        : { label: 'Mark as unread', action: () => void setRead(row, false) },
      isFlagged(row)
        ? { label: 'Unflag', action: () => void setFlagged(row, false) }
        : { label: 'Flag', action: () => void setFlagged(row, true) },
      'divider',
    ];
    items.push({
      label: 'Create rule from this message…',
      action: () => {
        setRuleDraft(ruleFromMessage(row));
        setDialog('rules');
      },
    });
    items.push('divider');
    if (selected?.role === 'trash') {
      items.push({ label: 'Move to Inbox', action: () => void moveTo(row, 'inbox') });
      items.push({ label: 'Delete permanently', danger: true, action: () => void purge(row) });
    } else {
      items.push({ label: 'Delete', danger: true, action: () => void moveTo(row, 'trash') });
    }
    openContextMenu(e, items);
  }

  // ---- folders -------------------------------------------------------------

  async function newFolder(parent: Mailbox | null) {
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
    const accountOf = (m: Mailbox | null | undefined) => (m ? (m.id.split(':')[1] ?? null) : null);
    const account = local ? (accountOf(parent) ?? accountOf(selected) ?? accountOf(mailboxes[0])) : null;
    if (local && !account) {
      setError('No mail account to create the folder in.');
      return;
    }
    try {
      await source.createMailbox(path, account);
      const boxes = await source.listMailboxes();
      setMailboxes(boxes);
      const created = boxes.find((b) => b.path === path);
      if (created) setEditing({ id: created.id, name });
    } catch (e) {
      setError(message(e));
    }
  }

  async function renameFolder(box: Mailbox, name: string) {
    setEditing(null);
    if (!name || name === box.name) return;
    const path = renamedPath(box.path, box.delimiter, local ? encodeModifiedUtf7(name) : name);
    try {
      await source.renameMailbox(box.id, path);
      if (Object.keys(folderColors).length > 0) {
        void saveFolderColors(renameFolderColors(folderColors, box.path, path, box.delimiter ?? treeDelimiter(mailboxes)));
      }
      const boxes = await source.listMailboxes();
      setMailboxes(boxes);
      if (selectedId === box.id) setSelectedId(boxes.find((b) => b.path === path)?.id ?? null);
    } catch (e) {
      setError(message(e));
    }
  }

  async function deleteFolder(box: Mailbox) {
    setConfirmDeleteFolder(null);
    try {
      await source.deleteMailbox(box.id);
      if (Object.keys(folderColors).length > 0) {
        void saveFolderColors(dropFolderColors(folderColors, box.path, box.delimiter ?? treeDelimiter(mailboxes)));
      }
      setMailboxes((boxes) => boxes.filter((b) => b.id !== box.id));
      if (selectedId === box.id) setSelectedId(null);
    } catch (e) {
      setError(message(e));
    }
  }

  function folderMenu(e: React.MouseEvent, box: Mailbox) {
    const current = folderColors[box.path];
    const items: MenuItem[] = [
      { label: `New subfolder in “${box.name}”…`, action: () => void newFolder(box) },
      {
        label: 'Colour',
        submenu: [
          ...FOLDER_PALETTE.map((c) => ({
            label: c.name,
            active: current === c.color,
            action: () => void saveFolderColors(setFolderColor(folderColors, box.path, c.color)),
          })),
          'divider' as const,
          { label: NO_COLOUR, active: !current, action: () => void saveFolderColors(setFolderColor(folderColors, box.path, null)) },
        ],
      },
    ];
    if (box.role === 'user') {
      items.push({ label: 'Rename…', action: () => setEditing({ id: box.id, name: box.name }) });
      items.push({ label: 'Delete folder…', danger: true, action: () => setConfirmDeleteFolder(box) });
    }
    openContextMenu(e, items);
  }

  function selectMailbox(id: string) {
    if (id !== selectedId) {
      selection.current += 1;
      // Shown with the selection itself, not in a frame of its own while the listing is on its way.
      setListLoading(true);
    }
    setSelectedId(id);
    setSelectedUid(null);
    setOpen(null);
    setPane('list');
  }

  // ---- keyboard ------------------------------------------------------------

  const rootRef = useRef<HTMLDivElement>(null);
  const searchRef = useRef<HTMLInputElement>(null);
  function onKeyDown(e: React.KeyboardEvent) {
    const target = e.target as HTMLElement;
    if (dialogOpen || e.ctrlKey || e.metaKey || e.altKey) return;
    if (target.closest('input, textarea, select, [contenteditable="true"]')) return;
    const index = visible.findIndex((m) => m.uid === selectedUid);
    const row = index >= 0 ? visible[index] : undefined;
    const go = (step: number) => {
      const next = index < 0 ? visible[0] : visible[Math.min(visible.length - 1, Math.max(0, index + step))];
      if (next) void openMessage(next);
    };
    const actions: Record<string, () => void> = {
      j: () => go(1),
      k: () => go(-1),
      e: () => row && void moveTo(row, 'archive'),
      '#': () => row && void moveTo(row, 'trash'),
      r: () => reply(e.shiftKey),
      R: () => reply(true),
      f: () => forward(),
      '/': () => searchRef.current?.focus(),
      t: () => tagMenu(),
    };
    const action = actions[e.key];
    if (action) {
      e.preventDefault();
      action();
    }
  }

  // ---- rendering -------------------------------------------------------------

  const renderFolder = (box: Mailbox, label: string, depth: number) =>
    editing?.id === box.id ? (
      <FolderEditor key={box.id} initial={editing.name} onCommit={(n) => void renameFolder(box, n)} onCancel={() => setEditing(null)} />
    ) : (
      <FolderRow
        key={box.id}
        mailbox={box}
        label={label}
        depth={depth}
        selected={box.id === selectedId}
        color={folderColors[box.path]}
        onSelect={() => selectMailbox(box.id)}
        onMenu={(e) => folderMenu(e, box)}
      />
    );

  const inTrash = selected?.role === 'trash';
  const attachments = open?.parts.filter((p) => p.disposition === 'attachment') ?? [];

  return (
    <div className="ow-mail-host">
      <div className={`ow-mail ow-mail--pane-${pane}`} ref={rootRef} onKeyDown={onKeyDown} tabIndex={-1} data-testid="mail-app">
        <nav className="ow-mail__folders" aria-label="Mailboxes">
          <div className="ow-mail__pane-head">
            <button type="button" className="ow-mail__primary" onClick={() => setCompose(emptyPrefill())}>
              New Message
            </button>
            <button type="button" aria-label="New folder" title="New folder" onClick={() => void newFolder(null)}>
              +
            </button>
          </div>
          {loadedBoxes && mailboxes.length === 0 ? (
            <p className="ow-mail__empty">No mailboxes</p>
          ) : (
            <ul className="ow-mail__tree">
              {tree.system.map((box) => renderFolder(box, ROLE_LABELS[box.role], 0))}
              {tree.user.length > 0 && tree.system.length > 0 && <li className="ow-mail__divider" role="separator" />}
              {tree.user.map(({ mailbox, depth }) => renderFolder(mailbox, mailbox.name, depth))}
            </ul>
          )}
          <div className="ow-mail__section-head">
            <span>Smart Mailboxes</span>
            <button
              type="button"
              aria-label="Save search"
              title="Save search"
              disabled={searchText.trim() === ''}
              onClick={() => setNaming('')}
            >
              +
            </button>
          </div>
          {naming !== null && (
            <input
              className="ow-mail__folder-edit"
              aria-label="Search name"
              placeholder="Search name…"
              autoFocus
              value={naming}
              onChange={(e) => setNaming(e.target.value)}
              onKeyDown={(e) => {
                if (e.key === 'Escape') {
                  e.stopPropagation();
                  setNaming(null);
                }
                if (e.key !== 'Enter') return;
                try {
                  const entry = newSavedSearch(naming, searchText);
                  setNaming(null);
                  void saveSearches([...savedSearches, entry]);
                } catch (err) {
                  setError(message(err));
                }
              }}
              onBlur={() => setNaming(null)}
            />
          )}
          <ul className="ow-mail__tree ow-mail__smart" aria-label="Smart Mailboxes">
            {[...presets, ...savedSearches].map((saved) => {
              const preset = saved.id.startsWith('preset-');
              const active = query === saved.query && searchText === saved.query;
              return (
                <li key={saved.id} className="ow-mail__smart-row">
                  <button
                    type="button"
                    className={`ow-mail__folder${active ? ' is-selected' : ''}`}
                    title={saved.query}
                    onClick={() => {
                      setTagFilter(null);
                      setSearchText(saved.query);
                      setQuery(saved.query);
                    }}
                    onContextMenu={(e) => {
                      if (!preset) openContextMenu(e, [{ label: 'Delete', danger: true, action: () => setConfirmSaved(saved) }]);
                    }}
                  >
                    <span className="ow-mail__smart-name">{saved.name}</span>
                  </button>
                  {!preset && (
                    <button type="button" className="ow-mail__smart-x" aria-label={`Delete ${saved.name}`} onClick={() => setConfirmSaved(saved)}>
                      ×
                    </button>
                  )}
                </li>
              );
            })}
          </ul>
          {confirmSaved && (
            <div className="ow-mail__confirm" role="alertdialog" aria-label="Delete saved search">
              <p>{`Delete saved search "${confirmSaved.name}"?`}</p>
              <button
                type="button"
                className="ow-mail__danger"
                onClick={() => {
                  const gone = confirmSaved;
                  setConfirmSaved(null);
                  void saveSearches(savedSearches.filter((x) => x.id !== gone.id));
                }}
              >
                Delete
              </button>
              <button type="button" onClick={() => setConfirmSaved(null)}>
                Cancel
              </button>
            </div>
          )}
          {tagList.length > 0 && (
            <>
              <div className="ow-mail__section-head">
                <span>Tags</span>
              </div>
              <ul className="ow-mail__tree ow-mail__smart" aria-label="Tags">
                {tagList.map((tag) => (
                  <li key={tag.keyword}>
                    <button
                      type="button"
                      className={`ow-mail__folder${tag.keyword === tagFilter ? ' is-selected' : ''}`}
                      aria-pressed={tag.keyword === tagFilter}
                      title={tag.keyword}
                      onClick={() => setTagFilter((current) => (current === tag.keyword ? null : tag.keyword))}
                    >
                      <span
                        className="ow-mail__folder-dot"
                        style={{ background: (tag.color !== null ? safeTagColor(tag.color) : undefined) ?? 'var(--text-secondary)' }}
                        aria-hidden="true"
                      />
                      <span className="ow-mail__tag-name">{tag.displayName}</span>
                    </button>
                  </li>
                ))}
              </ul>
            </>
          )}
          <div className="ow-mail__settings">
            <button type="button" onClick={() => setDialog('signatures')}>
              Signatures…
            </button>
            <button
              type="button"
              onClick={() => {
                setRuleDraft(null);
                setDialog('rules');
              }}
            >
              Rules…
            </button>
          </div>
          {!local && (
            <div className="ow-mail__away" data-testid="mail-away">
              <span>
                Away{vacation && vacationActive(vacation) ? ' · On' : ''}
              </span>
              <button type="button" onClick={() => setDialog('away')}>
                {vacation && vacationActive(vacation) ? 'Edit…' : 'Set up…'}
              </button>
            </div>
          )}
          {confirmDeleteFolder && (
            <div className="ow-mail__confirm" role="alertdialog" aria-label="Delete folder">
              <p>Delete “{confirmDeleteFolder.name}” and everything in it</p>
              <button type="button" className="ow-mail__danger" onClick={() => void deleteFolder(confirmDeleteFolder)}>
                Delete
              </button>
              <button type="button" onClick={() => setConfirmDeleteFolder(null)}>
                Cancel
              </button>
            </div>
          )}
        </nav>

        <section className="ow-mail__list" aria-label="Messages">
          <div className="ow-mail__pane-head">
            <button type="button" className="ow-mail__back" onClick={() => setPane('folders')} aria-label="Back to mailboxes">
              ‹
            </button>
            <h2 className="ow-mail__title">{listTitle(mailboxLabel, tagName)}</h2>
            <button type="button" aria-label="Refresh" title="Refresh" onClick={() => setRefresh((n) => n + 1)}>
              ↻
            </button>
          </div>
          <div className="ow-mail__search" role="search">
            <input
              ref={searchRef}
              className="ow-mail__input"
              type="search"
              aria-label="Search mail"
              placeholder="Search"
              value={searchText}
              onChange={(e) => setSearchText(e.target.value)}
              onKeyDown={(e) => {
                if (e.key === 'Escape') {
                  e.stopPropagation();
                  clearSearch();
                }
              }}
            />
            {searchText !== '' && (
              <button type="button" aria-label="Clear search" onClick={clearSearch}>
                ×
              </button>
            )}
            <button type="button" aria-label="Search help" aria-expanded={showHelp} onClick={() => setShowHelp((v) => !v)}>
              ?
            </button>
          </div>
          {showHelp && (
            <dl className="ow-mail__search-help" aria-label="Search operators">
              {SEARCH_HELP.map(([op, what]) => (
                <div key={op}>
                  <dt>{op}</dt>
                  <dd>{what}</dd>
                </div>
              ))}
            </dl>
          )}
          {!isEmptyCriteria(criteria) ? (
            <p className="ow-mail__list-head">
              <button type="button" className="ow-mail__link" onClick={clearFilter}>
                Clear filter
              </button>
            </p>
          ) : (
            selected?.total !== undefined && <p className="ow-mail__list-head">{`${selected.total} messages`}</p>
          )}
          {error && (
            <p className="ow-mail__error" role="alert">
              {error}
            </p>
          )}
          {notice && (
            <p className="ow-mail__status" role="status" data-testid="mail-rules-notice">
              {notice}
              <button type="button" aria-label="Dismiss" onClick={() => setNotice(null)}>
                ×
              </button>
            </p>
          )}
          {listLoading && messages.length === 0 ? (
            <p className="ow-mail__empty">Loading…</p>
          ) : !selected || visible.length === 0 ? (
            <p className="ow-mail__empty">{emptyListText(mailboxLabel, query, tagName)}</p>
          ) : (
            <MessageList rows={visible} selectedUid={selectedUid} tags={tags} onOpen={onRowOpen} onMenu={onRowMenu} />
          )}
        </section>

        <article className="ow-mail__reader" aria-label="Message">
          {open ? (
            <>
              <div className="ow-mail__pane-head">
                <button type="button" className="ow-mail__back" onClick={() => setPane('list')} aria-label="Back to messages">
                  ‹
                </button>
                <div className="ow-mail__actions">
                  <button type="button" onClick={() => reply(false)}>
                    Reply
                  </button>
                  {recipientCount(open) > 1 && (
                    <button type="button" onClick={() => reply(true)}>
                      Reply All
                    </button>
                  )}
                  <button type="button" onClick={forward}>
                    Forward
                  </button>
                  {!local && (
                    <button type="button" ref={tagButton} aria-haspopup="menu" onClick={tagMenu}>
                      Tag
                    </button>
                  )}
                  <button type="button" onClick={() => void setFlagged(open, !isFlagged(open))}>
                    {isFlagged(open) ? 'Unflag' : 'Flag'}
                  </button>
                  {inTrash ? (
                    <>
                      <button type="button" onClick={() => void moveTo(open, 'inbox')}>
                        Restore
                      </button>
                      {confirmPurge ? (
                        <button type="button" className="ow-mail__danger" onClick={() => void purge(open)}>
                          Permanently delete (cannot be undone)
                        </button>
                      ) : (
                        <button type="button" onClick={() => setConfirmPurge(true)}>
                          Confirm delete
                        </button>
                      )}
                    </>
                  ) : (
                    <button type="button" onClick={() => void moveTo(open, 'trash')}>
                      Delete
                    </button>
                  )}
                  <button
                    type="button"
                    onClick={() => {
                      setSourceView({ text: null });
                      source
                        .getSource(open.mailboxId, open.uid)
                        .then((text) => setSourceView({ text }))
                        .catch((e: unknown) => setSourceView({ text: null, error: `Failed to load source: ${message(e)}` }));
                    }}
                  >
                    Message source
                  </button>
                </div>
              </div>
              <div className="ow-mail__reader-body">
                <div className="ow-mail__reader-meta">
                  <h1 className="ow-mail__reader-subject">{open.subject || '(no subject)'}</h1>
                  <dl className="ow-mail__headers">
                    <dt>From</dt>
                    <dd>{formatAddressList([open.from])}</dd>
                    {open.to.length > 0 && (
                      <>
                        <dt>To</dt>
                        <dd>{formatAddressList(open.to)}</dd>
                      </>
                    )}
                    {open.cc && open.cc.length > 0 && (
                      <>
                        <dt>Cc</dt>
                        <dd>{formatAddressList(open.cc)}</dd>
                      </>
                    )}
                    <dt>Date</dt>
                    <dd>{longDate(open.date)}</dd>
                  </dl>
                  <TagChips keywords={open.keywords} tags={tags} />
                  {invite && invite.key === `${open.mailboxId}\n${open.uid}` && (
                    <InvitationCard key={invite.key} imip={invite.imip} ownEmail={ownEmail} />
                  )}
                  {attachments.length > 0 && (
                    <ul className="ow-mail__chips" aria-label="Attachments">
                      {attachments.map((part) =>
                        isCalendarPart(part) ? (
                          <li key={part.partId}>
                            <button
                              type="button"
                              onClick={() => {
                                source
                                  .getAttachment(open.mailboxId, open.uid, part.partId)
                                  .then((bytes) => {
                                    postHandover(HANDOVER.calendarIcsImport, {
                                      ics: new TextDecoder().decode(bytes),
                                      filename: partFileName(part),
                                    });
                                  })
                                  .catch((e: unknown) => setError(message(e, 'Failed to load .ics attachment.')));
                              }}
                            >
                              📅 Add to Calendar
                            </button>
                          </li>
                        ) : (
                          <li key={part.partId}>
                            <AttachmentButton
                              key={`${open.mailboxId}\n${open.uid}\n${part.partId}`}
                              name={partFileName(part)}
                              load={() => source.getAttachment(open.mailboxId, open.uid, part.partId)}
                            />
                          </li>
                        ),
                      )}
                    </ul>
                  )}
                  {aiAvailable && <AiSummary key={`${open.mailboxId}\n${open.uid}`} message={open} />}
                </div>
                <MessageBody key={`${open.mailboxId}\n${open.uid}`} message={open} />
              </div>
            </>
          ) : (
            <p className="ow-mail__empty">{readerLoading ? 'Loading…' : 'No message selected'}</p>
          )}
        </article>

        {sourceView && (
          <Dialog
            title="Message source"
            onClose={() => setSourceView(null)}
            closeButton
            className="ow-mail__source"
            initialFocus=".ow-dialog__close"
            headerExtra={
              <button
                type="button"
                disabled={sourceView.text === null}
                onClick={() => {
                  void navigator.clipboard?.writeText(sourceView.text ?? '').then(() => {
                    setCopied(true);
                    window.setTimeout(() => setCopied(false), 1500);
                  });
                }}
              >
                {copied ? 'Copied' : 'Copy'}
              </button>
            }
          >
            {sourceView.error ? (
              <p className="ow-mail__error">{sourceView.error}</p>
            ) : (
              <pre className="ow-mail__source-text">{sourceView.text ?? 'Loading…'}</pre>
            )}
          </Dialog>
        )}

        {compose && (
          <Compose
            source={source}
            identity={identity}
            prefill={compose}
            onClose={() => setCompose(null)}
            onSent={() => setRefresh((n) => n + 1)}
            signatures={signatures}
            aiAvailable={aiAvailable}
          />
        )}

        {dialog === 'signatures' && (
          <SignaturesDialog
            initial={signatures}
            onSave={async (next) => {
              await prefs.write(MAIL_PREFS.signatures, next);
              setSignatures(next);
            }}
            onClose={() => setDialog(null)}
          />
        )}

        {dialog === 'tags' && (
          <TagManager
            tags={tags}
            onCreate={async (tag) => {
              const created = await api.createTag(tag);
              setTags((list) => [...list, created]);
            }}
            onUpdate={async (id, patch) => {
              const updated = await api.updateTag(id, patch);
              setTags((list) => list.map((t) => (t.id === id ? { ...t, ...patch, ...updated } : t)));
            }}
            onDelete={async (tag) => {
              await api.deleteTag(tag.id);
              setTags((list) => list.filter((t) => t.id !== tag.id));
            }}
            onClose={() => setDialog(null)}
          />
        )}

        {dialog === 'away' && (
          <AwayDialog load={api.getVacation} save={api.saveVacation} onSaved={setVacation} onClose={() => setDialog(null)} />
        )}

        {dialog === 'rules' && (
          <RulesEditor
            local={local}
            load={local ? loadRules : api.getRules}
            save={local ? saveRules : api.saveRules}
            draft={ruleDraft}
            folders={mailboxes.filter((m) => m.selectable).map((m) => ({ path: m.path, label: m.role === 'user' ? (local ? decodeModifiedUtf7(m.path) : m.path) : ROLE_LABELS[m.role] }))}
            tags={tags}
            {...(local ? { runNow: runRulesNow } : {})}
            onClose={() => {
              setDialog(null);
              setRuleDraft(null);
            }}
          />
        )}
      </div>
    </div>
  );
}
