// The root's message box: none while the empty draft is shown, where the new
// session page brings its own.
import { useConversationStore } from "../stores/conversation/store";
import { Composer } from "./Composer";

export function RootComposer() {
  const emptyDraft = useConversationStore((s) => s.session === null && s.messages.length === 0);
  return emptyDraft ? null : <Composer />;
}
