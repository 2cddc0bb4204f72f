// The command layer: the only way the interface reaches the program.
import { bridge } from "./bridge";
import type { SaveState } from "./events";
import { toCommandError } from "./errors";
import { createServiceReach, SERVICE_COMMANDS } from "./serviceReach";
import type {
  AccessibilityStatus,
  AccountView,
  AgentId,
  Announcement,
  BootstrapView,
  ContextTurn,
  Conversation,
  ConversationSummary,
  DeviceView,
  ListedSession,
  LogLevel,
  Picture,
  Role,
  SessionUpdate,
  Settings,
  SettingsView,
  SignInCodePurpose,
  SignInOutcome,
  SupportThread,
  UpdateInfo,
  UpdateProgress,
  UsageView,
} from "./types";

export * from "./errors";
export * from "./events";
export type * from "./types";

const reach = createServiceReach();

// `listener` hears each time a call of the service answers after one found
// it out of reach; answers the way to stop listening.
export const onServiceAnswersAgain = (listener: () => void) => reach.onAnswersAgain(listener);

function call<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  const answer = bridge().invoke<T>(command, args);
  if (SERVICE_COMMANDS.has(command)) {
    answer.then(
      () => reach.answered(),
      (error: unknown) => reach.failed(toCommandError(error).code),
    );
  }
  return answer;
}

// Runs a command with a fresh channel whose messages go to the handler.
function withChannel<T, M>(
  command: string,
  key: string,
  args: Record<string, unknown>,
  handler: (message: M) => void,
): Promise<T> {
  const { Channel } = bridge();
  const channel = new Channel<M>();
  channel.onmessage = handler;
  return call<T>(command, { ...args, [key]: channel });
}

export const backend = {
  bootstrap: () => call<BootstrapView>("bootstrap"),
  updateSettings: (settings: Settings) => call<SettingsView>("update_settings", { settings }),
  setApiKey: (key: string) => call<SettingsView>("set_api_key", { key }),

  listConversations: () => call<ConversationSummary[]>("list_conversations"),
  conversationsSaveState: () => call<SaveState>("conversations_save_state"),
  loadConversation: (id: string) => call<Conversation>("load_conversation", { id }),
  saveConversation: (conversation: Conversation) => call<null>("save_conversation", { conversation }),
  // The head after the change, the new or changed messages, the ids taken
  // out, and the whole order when it is not the one those give.
  updateConversation: (conversation: Conversation, removed: string[], order: string[] | null) =>
    call<null>("update_conversation", { conversation, removed, order }),
  removeConversation: (id: string) => call<null>("remove_conversation", { id }),

  detectDirection: (text: string) => call<Role>("detect_direction", { text }),
  translate: (id: string, text: string, role: Role, context: ContextTurn[], onSnapshot: (text: string) => void) =>
    withChannel<string, string>("translate", "onSnapshot", { id, text, role, context }, onSnapshot),
  cancelTranslation: (id: string) => call<null>("cancel_translation", { id }),
  copyText: (text: string) => call<null>("copy_text", { text }),
  openUrl: (url: string) => call<null>("open_url", { url }),

  accessibilityStatus: () => call<AccessibilityStatus>("accessibility_status"),
  requestAccessibility: () => call<null>("request_accessibility"),
  pauseShortcuts: (paused: boolean) => call<null>("pause_shortcuts", { paused }),

  followSessions: () => call<SessionUpdate | null>("follow_sessions"),
  openSession: (agent: AgentId, id: string) => call<SessionUpdate | null>("open_session", { agent, id }),
  listSessions: (agent: AgentId) => call<ListedSession[]>("list_sessions", { agent }),
  sessionPicture: (agent: AgentId, id: string, picture: Picture) =>
    call<string | null>("session_picture", { agent, id, picture }),

  usage: () => call<UsageView>("usage"),

  account: () => call<AccountView | null>("account_status"),
  sendSignInCode: (email: string, language: string, purpose: SignInCodePurpose | null) =>
    call<null>("send_sign_in_code", { email, language, purpose }),
  register: (email: string, code: string, nickname: string, password: string, language: string) =>
    call<SignInOutcome>("register_account", { email, code, nickname, password, language }),
  signInWithPassword: (email: string, password: string) =>
    call<SignInOutcome>("sign_in_with_password", { email, password }),
  verifySignInCode: (email: string, code: string) => call<SignInOutcome>("verify_sign_in_code", { email, code }),
  resetPassword: (email: string, code: string, password: string) =>
    call<SignInOutcome>("reset_password", { email, code, password }),
  rename: (nickname: string) => call<AccountView>("rename_account", { nickname }),
  changePassword: (code: string, password: string) => call<AccountView>("change_password", { code, password }),
  signOut: () => call<null>("sign_out"),
  devices: () => call<DeviceView[]>("list_devices"),
  removeDevice: (id: string) => call<null>("remove_device", { id }),

  // `language` (the interface's) goes as the request's Accept-Language, so that
  // the service answers in it (its opening hours, its replies by e-mail).
  supportThread: (language: string) => call<SupportThread>("support_thread", { language }),
  supportUnread: () => call<number>("support_unread"),
  supportRead: () => call<null>("support_read"),
  supportSend: (body: string, pictures: string[], includeLog: boolean, language: string) =>
    call<SupportThread>("support_send", { body, pictures, includeLog, language }),
  // The picture travels as the raw request body, its media type in a header;
  // the answer is the picture's id.
  supportUpload: (bytes: ArrayBuffer | Uint8Array | Blob, contentType: string) =>
    bridge().invoke<string>("support_upload", bytes, { headers: { "x-content-type": contentType } }),
  supportPicture: (id: string) => call<string>("support_picture", { id }),
  supportSignedOut: (email: string, body: string, includeLog: boolean, language: string) =>
    call<null>("support_signed_out", { email, body, includeLog, language }),

  announcements: (language: string) => call<Announcement[]>("announcements", { language }),
  writeLog: (level: LogLevel, message: string) => call<null>("write_log", { level, message }),

  checkForUpdate: (language: string) => call<UpdateInfo | null>("check_for_update", { language }),
  installUpdate: (onProgress: (progress: UpdateProgress) => void) =>
    withChannel<null, UpdateProgress>("install_update", "onProgress", {}, onProgress),
};

export type Backend = typeof backend;
