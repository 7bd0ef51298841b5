// The Mail app: mailbox tree, message list and reader, with compose over them.
import { useRef, useState } from 'react';
import { useStore } from 'zustand';
import { accountsGeneration, getAccountSecret, listAccounts } from '../../shell/accounts';
import type { AppViewProps } from '../../shell/apps/appRecord';
import { isLocalMode } from '../../shell/bridge';
import { mailInvoke } from '../../shell/services/mail';
import { storedSessionToken } from '../../shell/server/serverClient';
import { useAiAvailable } from '../../shell/ui/useAiAvailable';
import { FolderPane } from './FolderPane';
import { ListPane, visibleRows } from './ListPane';
import { createLocalMailSource } from './localSource';
import { MailDialogs } from './MailDialogs';
import { localPreferenceStore, serverPreferenceStore } from './mailPrefs';
import { createMailServerApi } from './mailServerApi';
import { createMailStore, type MailStore } from './mailStore';
import { openTagMenu, ReaderPane } from './ReaderPane';
import { browserRegexEngine } from './regexEngine';
import { createRulesRunner, type RulesRunner } from './rulesRunner';
import { createServerMailSource } from './serverSource';
import { useMailSync } from './useMailSync';
import './mail.css';

/** A window's store over the source of the desktop's mode: the user's own IMAP account, or the workspace server. */
function createWindowStore() {
  const local = isLocalMode();
  const source = local
    ? createLocalMailSource({ invoke: mailInvoke, isLocalMode, listAccounts, getSecret: (id) => getAccountSecret(id), accountsGeneration })
    : createServerMailSource({ token: storedSessionToken });
  const api = createMailServerApi({ baseUrl: () => '', token: storedSessionToken });
  const prefs = local ? localPreferenceStore(window.localStorage) : serverPreferenceStore({ baseUrl: () => '', token: storedSessionToken });
  const runner = createRulesRunner(source, browserRegexEngine());
  return { store: createMailStore({ local, source, api, prefs, runner }), runner };
}

/** The one-key shortcuts of the list and reader, outside text fields and dialogs. */
function keyHandler(store: MailStore, searchRef: React.RefObject<HTMLInputElement | null>, tagButton: React.RefObject<HTMLButtonElement | null>) {
  return (e: React.KeyboardEvent) => {
    const s = store.getState();
    const dialogOpen = s.compose !== null || s.sourceView !== null || s.dialog !== null;
    if (dialogOpen || e.ctrlKey || e.metaKey || e.altKey) return;
    if ((e.target as HTMLElement).closest('input, textarea, select, [contenteditable="true"]')) return;
    // Worked out at the key rather than observed, so that a change of rows redraws the list alone.
    const visible = visibleRows(s);
    const index = visible.findIndex((m) => m.uid === s.selectedUid);
    const row = index >= 0 ? visible[index] : undefined;
    const go = (step: number) => {
      const next = index < 0 ? visible[0] : visible[Math.min(visible.length - 1, Math.max(0, index + step))];
      if (next) void s.openMessage(next);
    };
    const actions: Record<string, () => void> = {
      j: () => go(1),
      k: () => go(-1),
      e: () => row && void s.moveTo(row, 'archive'),
      '#': () => row && void s.moveTo(row, 'trash'),
      r: () => s.reply(e.shiftKey),
      R: () => s.reply(true),
      f: () => s.forward(),
      '/': () => searchRef.current?.focus(),
      t: () => openTagMenu(store, tagButton.current),
    };
    const action = actions[e.key];
    if (action) {
      e.preventDefault();
      action();
    }
  };
}

/** A component of its own: what the loads and streams watch changes often, and redraws none of the panes. */
function MailSync({ store, runner }: { store: MailStore; runner: RulesRunner }) {
  useMailSync(store, runner);
  return null;
}

export default function MailApp(_props: AppViewProps) {
  const [{ store, runner }] = useState(createWindowStore);
  const aiAvailable = useAiAvailable('mail');
  const pane = useStore(store, (s) => s.pane);
  const searchRef = useRef<HTMLInputElement>(null);
  const tagButton = useRef<HTMLButtonElement>(null);
  return (
    <div className="ow-mail-host">
      <div className={`ow-mail ow-mail--pane-${pane}`} onKeyDown={keyHandler(store, searchRef, tagButton)} tabIndex={-1} data-testid="mail-app">
        <MailSync store={store} runner={runner} />
        <FolderPane store={store} />
        <ListPane store={store} searchRef={searchRef} />
        <ReaderPane store={store} aiAvailable={aiAvailable} tagButton={tagButton} />
        <MailDialogs store={store} aiAvailable={aiAvailable} />
      </div>
    </div>
  );
}
