// Showing a saved conversation, a listed session or the draft conversation.
// A session's saved conversation is drawn together with the session, merged,
// never on its own first.
import { backend, toCommandError, type CommandError } from "../../backend";
import type { Conversation, Session, SessionUpdate } from "../../backend/types";
import type { StoreAccess } from "./access";
import { NEW_SESSION_ID } from "./constants";
import { loadDrafts } from "./drafts";
import type { Following } from "./following";
import type { LeftConversation, LeftConversations } from "./leftConversation";
import type { Saver } from "./saver";
import { loadedMessages } from "./saving";
import type { Switching } from "./switching";
import type { WholeDrawing } from "./wholeDrawing";

export interface Opening {
  openDraft(): Promise<void>;
  // Shows the conversation; answers whether its session was read for it
  // (and so is followed already).
  openConversation(id: string): Promise<boolean>;
}

export function createOpening(
  { get, set, settings, switches }: StoreAccess,
  parts: {
    saver: Saver;
    switching: Switching;
    following: Pick<Following, "followOpened" | "followReturned">;
    left: Pick<LeftConversations, "take">;
    drawing: Pick<WholeDrawing, "wait">;
  },
): Opening {
  const { saver, switching, following, left, drawing } = parts;
  const { stop, switchConversation } = switching;

  async function openDraft(): Promise<void> {
    const drafts = await loadDrafts(get);
    stop();
    saver.saveCurrent();
    if (drafts.length === 0) saver.deleteConversation(NEW_SESSION_ID);
    switchConversation({ id: NEW_SESSION_ID, session: null, messages: drafts });
  }

  async function readSession(session: Session): Promise<SessionUpdate | null> {
    try {
      return await backend.openSession(session.agent, session.id);
    } catch (error) {
      console.error("Could not follow the session", toCommandError(error));
      return null;
    }
  }

  function showAlone(id: string, session: Session | null, saved: Conversation | null): void {
    stop();
    saver.saveCurrent();
    const messages = saved ? loadedMessages(saved.messages) : [];
    switchConversation({ id, session, messages, agent: session?.agent });
    if (saved) saver.saved(id, messages);
  }

  // The conversation just left, drawn as it was; its session is read again
  // once the window has drawn it, and what changed meanwhile merged in as it
  // is followed.
  async function showReturned(returned: LeftConversation, session: Session): Promise<void> {
    const { id, messages, standing, active } = returned;
    const drawn = drawing.wait(id);
    stop();
    saver.saveCurrent();
    switchConversation({ id, session, messages, agent: session.agent, standing, active });
    saver.resume(id, returned.saved);
    const noted = switches.count;
    await drawn;
    if (switches.count !== noted) return;
    const update = await readSession(session);
    if (update && update.conversationId === id) await following.followReturned(update, returned.halted);
  }

  async function openConversation(id: string): Promise<boolean> {
    if (get().id === id) return false;
    const listed = get().listed.find((l) => l.conversationId === id);
    const follows = !!settings().followsSessions;
    const returned = left.take(id);
    if (follows && returned) {
      await showReturned(returned, listed?.session ?? returned.session);
      return true;
    }
    // A listed session is read beside its saved conversation.
    const reading = follows && listed ? readSession(listed.session) : null;
    let saved: Conversation | null = null;
    let unreadable: CommandError | null = null;
    try {
      saved = await backend.loadConversation(id);
    } catch (error) {
      const failure = toCommandError(error);
      // A listed session opens from its records without a saved
      // conversation; one that could not be read is told.
      if (!listed || (failure.code !== "missing" && failure.code !== "storage")) {
        throw error;
      }
      if (failure.code === "storage") unreadable = failure;
    }
    const session = saved?.session ?? listed?.session ?? null;
    const read = follows && session !== null;
    const update = reading ? await reading : read ? await readSession(session) : null;
    if (update && update.conversationId === id) await following.followOpened(update, saved);
    else showAlone(id, session, saved);
    if (unreadable && get().id === id) set({ openFailure: unreadable });
    return read;
  }

  return { openDraft, openConversation };
}
