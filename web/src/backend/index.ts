// Placeholder until the backend layer lands on main; main's file replaces it.
import { bridge } from "../bridge";
import type { AgentId, ContextTurn, Conversation, ConversationSummary, ListedSession, Role, SessionUpdate } from "./types";

export * from "./errors";
export type * from "./types";

function call<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  return bridge().invoke<T>(command, args);
}

export const backend = {
  listConversations: () => call<ConversationSummary[]>("list_conversations"),
  loadConversation: (id: string) => call<Conversation>("load_conversation", { id }),
  saveConversation: (conversation: Conversation) => call<null>("save_conversation", { conversation }),
  removeConversation: (id: string) => call<null>("remove_conversation", { id }),
  translate: (id: string, text: string, role: Role, context: ContextTurn[], onSnapshot: (text: string) => void) => {
    const { Channel } = bridge();
    const channel = new Channel<string>();
    channel.onmessage = onSnapshot;
    return call<string>("translate", { id, text, role, context, onSnapshot: channel });
  },
  cancelTranslation: (id: string) => call<null>("cancel_translation", { id }),
  copyText: (text: string) => call<null>("copy_text", { text }),
  followSessions: () => call<SessionUpdate | null>("follow_sessions"),
  openSession: (agent: AgentId, id: string) => call<SessionUpdate | null>("open_session", { agent, id }),
  listSessions: (agent: AgentId) => call<ListedSession[]>("list_sessions", { agent }),
};

export type Backend = typeof backend;
