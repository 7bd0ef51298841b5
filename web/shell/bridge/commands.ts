// Every native command by name: the keys of its argument object and the shape
// of its result, as the shell's command tables bind and write them. `invoke`
// takes its types from here, so a wrong name or argument shape fails to
// compile; commands.test.ts holds the names and keys against the native tables.
//
// Results are what the shell promises to write. Callers that keep defensive
// reads (a field checked before use) may still treat them as `unknown`.

/** No arguments: call with nothing or with `{}`. */
type NoArgs = Record<string, never>;

export interface NativeFileEntry {
  name: string;
  type: 'folder' | 'file';
  modifiedEpochMs: number;
  /** Bytes, in decimal: 64-bit sizes do not fit a JSON number. */
  size: string;
}

/** A filter of the save dialog: its name and its extensions. */
export type NativeSaveFilter = readonly [name: string, extensions: readonly string[]];

export interface NativeRuntimeContext {
  homeDirectory: string | null;
  platform: string;
  hostname: string | null;
  userName: string | null;
  shellMode: 'local' | 'server';
}

export interface NativeDeviceIdentity {
  deviceId: string;
  platform: string;
  hostname: string | null;
}

export interface NativeRecoveryTelemetry {
  lastBackupAt: string | null;
  backupStatus: string;
  restoreReadiness: string;
  airgapExportAt: string | null;
  airgapImportAt: string | null;
}

export interface NativeWifiNetwork {
  ssid: string;
  signal: number;
  security: string;
  active: boolean;
  saved: boolean;
}

export interface NativeWifiStatus {
  available: boolean;
  enabled: boolean;
  connected: boolean;
  ssid: string | null;
}

export interface NativeDisplayOutput {
  name: string;
  modes: { width: number; height: number; refresh: number | null; current: boolean; preferred: boolean }[];
}

export interface NativeBatteryInfo {
  present: boolean;
  percentage: number | null;
  charging: boolean;
}

export interface NativeAutostartState {
  supported: boolean;
  enabled: boolean;
  source: string;
}

export interface NativeTerminalInfo {
  sessionId: string;
  shell: string;
}

/** One mail server login, as the IMAP and SMTP commands take it. */
export interface NativeMailLogin {
  host: string;
  port: number;
  username: string;
  password: string;
}

export interface NativeMailbox {
  name: string;
  path: string;
  attributes: string[];
  delimiter: string | null;
}

export interface NativeAddress {
  name: string | null;
  email: string;
}

export interface NativeMessageHeader {
  uid: string;
  subject: string;
  from: NativeAddress;
  to: NativeAddress[];
  cc: NativeAddress[];
  date: string;
  messageId: string | null;
  inReplyTo: string | null;
  flags: string[];
  size: number;
}

export interface NativeAttachmentPart {
  partId: string;
  contentType: string;
  filename: string | null;
  size: number;
  disposition: string;
}

export interface NativeMessageFull {
  header: NativeMessageHeader;
  text: string | null;
  html: string | null;
  raw: string;
  attachments: NativeAttachmentPart[];
}

export interface NativeOutgoingMessage {
  fromName?: string | null;
  fromEmail: string;
  to: { name?: string | null; email: string }[];
  cc?: { name?: string | null; email: string }[] | null;
  bcc?: { name?: string | null; email: string }[] | null;
  subject: string;
  text?: string | null;
  html?: string | null;
  inReplyTo?: string | null;
}

export interface NativeHttpResponse {
  status: number;
  /** Lower-case names, grouped. */
  headers: Array<[string, string]>;
  body: string;
}

/** A piece of a text file: `text` ends on a whole character; `next` is the byte offset after it, `size` the file's. */
export interface NativeTextFilePart {
  text: string;
  next: number;
  size: number;
}

export interface NativeBounds {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface NativeOauthResult {
  token: string | null;
  error: string | null;
  timedOut: boolean;
  /** The `state` the server carried back. */
  state: string | null;
}

interface Command<A, R> {
  args: A;
  result: R;
}

export interface NativeCommands {
  // the main window
  native_get_main_window_insets: Command<NoArgs, { left: number; top: number }>;
  native_take_pending_open_path: Command<NoArgs, string | null>;
  // files
  native_list_directory: Command<{ path: string }, NativeFileEntry[]>;
  native_read_text_file: Command<{ path: string }, string>;
  native_read_text_file_part: Command<{ path: string; offset: number; length: number }, NativeTextFilePart>;
  native_read_binary_file: Command<{ path: string }, number[]>;
  native_write_file: Command<{ path: string; content: string }, null>;
  native_write_binary_file: Command<{ path: string; bytes: number[] }, null>;
  native_make_dir: Command<{ path: string }, null>;
  native_delete_path: Command<{ path: string }, null>;
  native_rename_path: Command<{ path: string; newName: string }, null>;
  native_get_workspace_root: Command<NoArgs, string>;
  native_read_config_file: Command<{ name: string }, string | null>;
  native_write_config_file: Command<{ name: string; content: string }, null>;
  native_save_file_dialog: Command<
    { defaultName: string; content: string; filters?: readonly NativeSaveFilter[] | null },
    string | null
  >;
  native_get_runtime_context: Command<NoArgs, NativeRuntimeContext>;
  native_get_or_create_device_identity: Command<NoArgs, NativeDeviceIdentity>;
  native_get_recovery_telemetry: Command<NoArgs, NativeRecoveryTelemetry>;
  // devices
  native_wifi_scan: Command<NoArgs, NativeWifiNetwork[]>;
  native_wifi_status: Command<NoArgs, NativeWifiStatus>;
  native_wifi_connect: Command<{ ssid: string; password?: string | null; security?: string | null }, null>;
  native_list_display_modes: Command<NoArgs, NativeDisplayOutput[]>;
  native_set_display_mode: Command<{ output: string; width: number; height: number }, null>;
  native_get_battery_info: Command<NoArgs, NativeBatteryInfo>;
  native_show_notification: Command<{ title: string; body: string }, null>;
  /** PNG bytes; an empty list when the user cancelled. */
  native_capture_screen: Command<NoArgs, number[]>;
  native_get_autostart_state: Command<NoArgs, NativeAutostartState>;
  native_set_autostart_enabled: Command<{ enabled: boolean }, NativeAutostartState>;
  // terminal sessions
  native_terminal_start: Command<{ cwd?: string | null; cols?: number | null; rows?: number | null }, NativeTerminalInfo>;
  native_terminal_write: Command<{ sessionId: string; data: string }, null>;
  native_terminal_drain: Command<{ sessionId: string }, { output: string }>;
  native_terminal_resize: Command<{ sessionId: string; cols: number; rows: number }, null>;
  native_terminal_stop: Command<{ sessionId: string }, null>;
  // mail
  native_imap_list_mailboxes: Command<{ account: NativeMailLogin }, NativeMailbox[]>;
  native_imap_create_mailbox: Command<{ account: NativeMailLogin; name: string }, null>;
  native_imap_delete_mailbox: Command<{ account: NativeMailLogin; name: string }, null>;
  native_imap_rename_mailbox: Command<{ account: NativeMailLogin; from: string; to: string }, null>;
  native_imap_list_messages: Command<{ account: NativeMailLogin; mailbox: string; limit: number }, NativeMessageHeader[]>;
  native_imap_fetch_message: Command<{ account: NativeMailLogin; mailbox: string; uid: string }, NativeMessageFull>;
  native_imap_fetch_attachment: Command<
    { account: NativeMailLogin; mailbox: string; uid: string; partId: string },
    number[]
  >;
  native_imap_store_flags: Command<
    { account: NativeMailLogin; mailbox: string; uids: string[]; add: string[]; remove: string[] },
    null
  >;
  native_imap_expunge: Command<{ account: NativeMailLogin; mailbox: string }, null>;
  native_imap_append: Command<{ account: NativeMailLogin; mailbox: string; content: string; flags: string[] }, null>;
  native_imap_move: Command<{ account: NativeMailLogin; mailbox: string; uids: string[]; dest: string }, null>;
  native_smtp_send: Command<{ account: NativeMailLogin; message: NativeOutgoingMessage }, { raw: string }>;
  // calendars and contacts
  native_dav_request: Command<
    { method: string; url: string; headers?: Record<string, string> | null; body?: string | null },
    NativeHttpResponse
  >;
  // the keyring
  native_secret_set: Command<{ account: string; secret: string }, null>;
  native_secret_get: Command<{ account: string }, string | null>;
  native_secret_delete: Command<{ account: string }, null>;
  // embedded web views and the system browser
  native_show_embedded_webview: Command<{ viewId: string; url: string; bounds: NativeBounds }, null>;
  native_update_embedded_webview_bounds: Command<{ viewId: string; bounds: NativeBounds }, null>;
  native_hide_embedded_webview: Command<{ viewId: string }, null>;
  native_close_embedded_webview: Command<{ viewId: string }, null>;
  native_embedded_webview_nav: Command<{ viewId: string; action: 'back' | 'forward' | 'reload' }, null>;
  native_show_embedded_collabora: Command<{ url: string; bounds: NativeBounds }, null>;
  native_update_embedded_collabora_bounds: Command<{ bounds: NativeBounds }, null>;
  native_hide_embedded_collabora: Command<NoArgs, null>;
  native_pwa_bridge_post: Command<{ viewId: string; message: unknown }, null>;
  native_open_collabora_window: Command<{ url: string }, null>;
  native_oauth_loopback_capture: Command<{ startUrl: string; timeoutSecs: number }, NativeOauthResult>;
  native_open_external_url: Command<{ url: string }, null>;
}

export type CommandName = keyof NativeCommands;
export type CommandArgs<N extends CommandName> = NativeCommands[N]['args'];
export type CommandResult<N extends CommandName> = NativeCommands[N]['result'];

/** The argument list of a call: optional when every key is. */
export type InvokeArgs<N extends CommandName> =
  Record<string, never> extends CommandArgs<N> ? [args?: CommandArgs<N>] : [args: CommandArgs<N>];

/** The argument keys of each command, in the order the native table binds them. */
export const COMMAND_KEYS = {
  native_get_main_window_insets: [],
  native_take_pending_open_path: [],
  native_list_directory: ['path'],
  native_read_text_file: ['path'],
  native_read_text_file_part: ['path', 'offset', 'length'],
  native_read_binary_file: ['path'],
  native_write_file: ['path', 'content'],
  native_write_binary_file: ['path', 'bytes'],
  native_make_dir: ['path'],
  native_delete_path: ['path'],
  native_rename_path: ['path', 'newName'],
  native_get_workspace_root: [],
  native_read_config_file: ['name'],
  native_write_config_file: ['name', 'content'],
  native_save_file_dialog: ['defaultName', 'content', 'filters'],
  native_get_runtime_context: [],
  native_get_or_create_device_identity: [],
  native_get_recovery_telemetry: [],
  native_wifi_scan: [],
  native_wifi_status: [],
  native_wifi_connect: ['ssid', 'password', 'security'],
  native_list_display_modes: [],
  native_set_display_mode: ['output', 'width', 'height'],
  native_get_battery_info: [],
  native_show_notification: ['title', 'body'],
  native_capture_screen: [],
  native_get_autostart_state: [],
  native_set_autostart_enabled: ['enabled'],
  native_terminal_start: ['cwd', 'cols', 'rows'],
  native_terminal_write: ['sessionId', 'data'],
  native_terminal_drain: ['sessionId'],
  native_terminal_resize: ['sessionId', 'cols', 'rows'],
  native_terminal_stop: ['sessionId'],
  native_imap_list_mailboxes: ['account'],
  native_imap_create_mailbox: ['account', 'name'],
  native_imap_delete_mailbox: ['account', 'name'],
  native_imap_rename_mailbox: ['account', 'from', 'to'],
  native_imap_list_messages: ['account', 'mailbox', 'limit'],
  native_imap_fetch_message: ['account', 'mailbox', 'uid'],
  native_imap_fetch_attachment: ['account', 'mailbox', 'uid', 'partId'],
  native_imap_store_flags: ['account', 'mailbox', 'uids', 'add', 'remove'],
  native_imap_expunge: ['account', 'mailbox'],
  native_imap_append: ['account', 'mailbox', 'content', 'flags'],
  native_imap_move: ['account', 'mailbox', 'uids', 'dest'],
  native_smtp_send: ['account', 'message'],
  native_dav_request: ['method', 'url', 'headers', 'body'],
  native_secret_set: ['account', 'secret'],
  native_secret_get: ['account'],
  native_secret_delete: ['account'],
  native_show_embedded_webview: ['viewId', 'url', 'bounds'],
  native_update_embedded_webview_bounds: ['viewId', 'bounds'],
  native_hide_embedded_webview: ['viewId'],
  native_close_embedded_webview: ['viewId'],
  native_embedded_webview_nav: ['viewId', 'action'],
  native_show_embedded_collabora: ['url', 'bounds'],
  native_update_embedded_collabora_bounds: ['bounds'],
  native_hide_embedded_collabora: [],
  native_pwa_bridge_post: ['viewId', 'message'],
  native_open_collabora_window: ['url'],
  native_oauth_loopback_capture: ['startUrl', 'timeoutSecs'],
  native_open_external_url: ['url'],
} as const satisfies { [N in CommandName]: readonly (keyof CommandArgs<N>)[] };

// The list above may not leave out a key of the argument types: the compiler
// holds the two together so the test against the native tables covers both.
type UnlistedKeys = {
  [N in CommandName]: string extends keyof CommandArgs<N>
    ? never
    : Exclude<keyof CommandArgs<N>, (typeof COMMAND_KEYS)[N][number]>;
}[CommandName];
const everyKeyListed: [UnlistedKeys] extends [never] ? true : UnlistedKeys = true;
void everyKeyListed;
