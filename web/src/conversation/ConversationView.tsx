// The middle of the window: the conversation the store holds, drawn with
// the store's actions and the session's pictures.
import { useMemo } from "react";
import { useShallow } from "zustand/react/shallow";
import { backend } from "../backend";
import { useConversationStore } from "../stores/conversation/store";
import { ConversationList } from "./ConversationList";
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
  const scope = useMemo<ConversationScope>(() => ({ session, app, actions, pictures }), [session, app]);
  return (
    <ConversationScopeProvider value={scope}>
      <ConversationList id={id} messages={messages} session={session} standing={standing} active={active} agent={agent} />
    </ConversationScopeProvider>
  );
}
