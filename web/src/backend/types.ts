// The records the program's commands and events carry, as the page receives them.

export type Role = "me" | "ai";
export type AgentId = "claude-code" | "codex";

export interface Shortcuts {
  toggleWindow: string;
  showSelection: string;
}

export interface Settings {
  nativeLanguage: string;
  aiLanguage: string;
  interfaceLanguage: string;
  provider: string;
  serviceUrl: string;
  serviceModel: string;
  model: string;
  copiesTranslation: boolean;
  showsOriginals: boolean;
  staysOnTop: boolean;
  showsSidebar?: boolean | null;
  sidebarWidth?: number | null;
  followsSessions: boolean;
  opensAtLogin: boolean;
  shortcuts: Shortcuts;
  hasCompletedSetup: boolean;
}

export interface Language {
  code: string;
  englishName: string;
  nativeName: string;
}

export interface SettingsView {
  interfaceLanguage: string;
  hasApiKey: boolean;
  serviceReady: boolean;
  settings: Settings;
}

export interface BootstrapView extends SettingsView {
  languages: Language[];
  models: string[];
  platform: string;
  version: string;
  devBuild: boolean;
  // Whether this build has an update address to check at all.
  checksForUpdates: boolean;
  conversations: ConversationSummary[];
  openSettings: boolean;
  incomingText: string | null;
}

// The agent's session and the conversation model the follower builds.

export interface Session {
  agent: AgentId;
  id: string;
  title: string;
  project?: string | null;
}

export interface Picture {
  at: number;
  block: number;
  file?: number;
}

export type StepAction = "command" | "edit" | "read" | "search" | "web" | "tool";
// How a step that did not run through ended, that its command ran and exited
// with a code other than 0 ("exited", with `exitCode`), or that its result has
// not come yet ("running"); absent when it ran.
export type StepOutcome = "refused" | "failed" | "interrupted" | "exited" | "running";

export type TaskState = "pending" | "in_progress" | "completed";

export type TaskChange =
  | { to: "list"; states: TaskState[] }
  | { to: "advance" }
  | { to: "mark"; done: number[]; start?: number }
  | { to: "finish" };

export interface ChosenAnswer {
  ask: string;
  picked: string[];
}

export type Extra =
  | { kind: "step"; action: StepAction; detail?: string; described: boolean; outcome?: StepOutcome; exitCode?: number }
  | { kind: "picture"; picture: Picture }
  | { kind: "thought" }
  | { kind: "question"; call: string; ask: string; options: string[]; multiple: boolean; replies?: string[] }
  | { kind: "plan"; call?: string }
  | { kind: "tasks"; change: TaskChange }
  | { kind: "answer"; call: string; chosen: ChosenAnswer[]; dismissed: boolean };

export interface Entry {
  key: string;
  role: Role;
  text: string;
  translate: boolean;
  pictures?: Picture[];
  extra?: Extra;
}

export type AskingKind = "command" | "edit" | "create" | "fetch" | "search" | "tool";

export interface Asking {
  key: string;
  kind: AskingKind;
  subject: string;
}

export interface Standing {
  working: boolean;
  since?: string;
  running: number;
  asking?: Asking;
  app?: "terminal" | "desktop" | "editor";
}

export type UpdateReason = "attached" | "opened" | "prompt" | "reply";

export interface SessionUpdate {
  session: Session;
  conversationId: string;
  reason: UpdateReason;
  whole: boolean;
  active: number;
  entries: Entry[];
  standing: Standing;
}

export interface ListedSession {
  session: Session;
  conversationId: string;
  active: number;
}

// Saved conversations.

export interface Message {
  id: string;
  role: Role;
  original: string;
  translation: string;
  date: string;
  source?: string | null;
  language?: string;
  extra?: unknown;
}

export interface Conversation {
  id: string;
  title: string;
  updated: string;
  messages: Message[];
  session?: Session | null;
}

export interface ConversationSummary {
  id: string;
  title: string;
  updated: string;
  agent: AgentId | null;
  project: string | null;
}

export interface ContextTurn {
  speaker: "user" | "assistant";
  text: string;
}

// Usage.

export interface Counts {
  requests: number;
  sent: number;
  received: number;
}

export interface UsageView {
  today: Counts;
  month: Counts;
}

// Account and computers.

export interface AccountView {
  id: string;
  email: string;
  nickname: string;
  hasPassword: boolean;
  banned: boolean;
  bannedReason: string | null;
}

export interface SignInOutcome {
  kind: "signedIn";
  account: AccountView;
}

export interface DeviceView {
  id: string;
  name: string;
  platform: string;
  signedInAt: string;
  lastSeenAt: string;
  current: boolean;
}

export type SignInCodePurpose = "SIGN_IN" | "REGISTER" | "RESET_PASSWORD";

export interface Announcement {
  id: string;
  title: string;
  body: string;
  startsAt: string;
}

// Support.

export interface SupportMessage {
  id: string;
  author: string;
  body: string;
  pictures: string[];
  createdAt: string;
}

export interface SupportThread {
  hours: string;
  status: string;
  messages: SupportMessage[];
}

// Updates.

export interface UpdateInfo {
  version: string;
  notes: string;
  mandatory: boolean;
  // false where the running app cannot replace itself: the website has it.
  installable: boolean;
}

export type UpdateProgress =
  | { kind: "downloading"; received: number; total: number | null }
  | { kind: "installing" };

export type AccessibilityStatus = "granted" | "denied";
export type LogLevel = "error" | "warn" | "info";
