// The conversation store's state and actions, apart from how they are built.
import type { CommandError } from "../../backend/errors";
import type { AgentId, ConversationSummary, ListedSession, Role, Session, SessionUpdate, Standing } from "../../backend/types";
import { NEW_SESSION_ID } from "./constants";
import type { ConversationMessage } from "./types";

export interface ConversationState {
  id: string;
  session: Session | null;
  messages: ConversationMessage[];
  standing: Standing | null;
  active: number;
  agent: AgentId;
  listed: ListedSession[];
  recents: ConversationSummary[];
  // Why the last opening of a conversation failed, for the window to show
  // until the user opens another or dismisses it.
  openFailure: CommandError | null;
}

export interface ConversationActions {
  hydrate(summaries: ConversationSummary[]): Promise<void>;
  send(text: string, role: Role): Promise<void>;
  receive(text: string): Promise<void>;
  retry(id: string): Promise<void>;
  // Translations that failed signed out or with the service out of reach,
  // again: the account answers once more. The shown conversation's go at
  // once; every other conversation's when it is shown.
  retryWaitingForAccount(): void;
  // The user chose another language: the shown conversation's newest
  // messages are translated into it.
  languageChanged(): void;
  remove(id: string): void;
  open(id: string): Promise<void>;
  dismissOpenFailure(): void;
  startNew(): Promise<void>;
  showAgent(agent: AgentId): Promise<void>;
  refreshSessions(): Promise<void>;
  discard(id: string): Promise<void>;
  // The window has drawn the conversation whole.
  drawnWhole(id: string): void;
  stop(): void;
  translateHistory(ids: string[]): void;
  answerInOwnWords(id: string, text: string): Promise<void>;
  copy(text: string): Promise<void>;
  attach(): Promise<void>;
  follow(update: SessionUpdate): Promise<void>;
}

export type ConversationStore = ConversationState & ConversationActions;

export const initialConversationState: ConversationState = {
  id: NEW_SESSION_ID,
  session: null,
  messages: [],
  standing: null,
  active: 0,
  agent: "claude-code",
  listed: [],
  recents: [],
  openFailure: null,
};
