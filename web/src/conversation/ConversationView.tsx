// The middle of the window: the conversation the store holds, drawn with
// the store's actions and the session's pictures.
import { useMemo, useRef } from "react";
import { useShallow } from "zustand/react/shallow";
import { backend, type Session } from "../backend";
import { useConversationStore } from "../stores/conversation/store";
import { MessageList } from "./MessageList";
import { createPictureCache } from "./pictureCache";
import { ConversationScopeProvider, type ConversationActions, type ConversationScope } from "./scope";

// Lives as long as the page.
const pictures = createPictureCache((agent, id, picture) => backend.sessionPicture(agent, id, picture));

const actions: ConversationActions = {
  copy: (text) => void useConversationStore.getState().copy(text),
  retry: (id) => void useConversationStore.getState().retry(id),
  remove: (id) => useConversationStore.getState().remove(id),
  translateHistory: (ids) => useConversationStore.getState().translateHistory(ids),
  answerInOwnWords: (id, text) => void useConversationStore.getState().answerInOwnWords(id, text),
};
const drawnWhole = (id: string) => useConversationStore.getState().drawnWhole(id);

function sameSession(a: Session | null, b: Session | null): boolean {
  if (a === b) return true;
  if (!a || !b) return false;
  return a.agent === b.agent && a.id === b.id && a.title === b.title && (a.project ?? null) === (b.project ?? null);
}

// Every update of the followed session brings a new session object; the
// passages get the one they had while it says the same, or a new scope would
// draw every shown passage again at each appended line.
function useSameSession(session: Session | null): Session | null {
  const kept = useRef(session);
  if (!sameSession(kept.current, session)) kept.current = session;
  return kept.current;
}

export function ConversationView() {
  const { id, messages, session, standing, active, agent } = useConversationStore(
    useShallow((s) => ({
      id: s.id,
      messages: s.messages,
      session: s.session,
      standing: s.standing,
      active: s.active,
      agent: s.agent,
    })),
  );
  const app = standing?.app;
  const scopeSession = useSameSession(session);
  const scope = useMemo<ConversationScope>(() => ({ session: scopeSession, app, actions, pictures }), [scopeSession, app]);
  return (
    <ConversationScopeProvider value={scope}>
      <MessageList
        id={id}
        messages={messages}
        session={session}
        standing={standing}
        active={active}
        agent={agent}
        onDrawnWhole={drawnWhole}
      />
    </ConversationScopeProvider>
  );
}
