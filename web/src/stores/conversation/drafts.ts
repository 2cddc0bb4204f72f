import { backend } from "../../backend";
import type { Get } from "./access";
import { NEW_SESSION_ID } from "./constants";
import { isYoung } from "./messageKinds";
import { loadedMessages } from "./saving";
import type { ConversationMessage } from "./types";

// The draft conversation's messages of the last 12 hours.
export async function loadDrafts(get: Get): Promise<ConversationMessage[]> {
  if (!get().recents.some((r) => r.id === NEW_SESSION_ID)) return [];
  try {
    const saved = await backend.loadConversation(NEW_SESSION_ID);
    const now = Date.now();
    return loadedMessages(saved.messages).filter((m) => isYoung(m, now));
  } catch {
    return [];
  }
}
