// What the passages need of the conversation around them: the shown
// session, where it runs, the store's actions and the picture cache.
import { createContext, useContext, type ReactNode } from "react";
import type { Session } from "../backend/types";
import type { PictureCache } from "./pictureCache";

export interface ConversationActions {
  copy(text: string): void;
  retry(id: string): void;
  remove(id: string): void;
  translateHistory(ids: string[]): void;
  answerInOwnWords(id: string, text: string): void;
}

export interface ConversationScope {
  session: Session | null;
  app: string | undefined;
  actions: ConversationActions;
  pictures: PictureCache;
}

const Scope = createContext<ConversationScope | null>(null);

export function ConversationScopeProvider({ value, children }: { value: ConversationScope; children: ReactNode }) {
  return <Scope.Provider value={value}>{children}</Scope.Provider>;
}

export function useConversationScope(): ConversationScope {
  const scope = useContext(Scope);
  if (!scope) throw new Error("The passages are drawn outside a conversation");
  return scope;
}
