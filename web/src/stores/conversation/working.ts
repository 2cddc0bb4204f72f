// Whether a message list holds translations under way, worked out once per
// list: a list is replaced at every change, never changed in place, and
// several views ask at each change of a long conversation.
import type { ConversationMessage } from "./types";

export interface TranslationState {
  // A message being translated.
  working: boolean;
  // That, or an own-words answer being translated.
  translating: boolean;
}

const known = new WeakMap<ConversationMessage[], TranslationState>();

export function translationState(messages: ConversationMessage[]): TranslationState {
  let state = known.get(messages);
  if (state) return state;
  let working = false;
  let answering = false;
  for (const m of messages) {
    if (m.working) {
      working = true;
      break;
    }
    if (m.answering === true) answering = true;
  }
  state = { working, translating: working || answering };
  known.set(messages, state);
  return state;
}
