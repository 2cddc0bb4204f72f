// Small builders of messages and entries for the store's tests.
import type { Entry, Extra } from "../backend/types";
import type { ConversationMessage } from "../stores/conversation/types";

let counter = 0;

export function message(fields: Partial<ConversationMessage> = {}): ConversationMessage {
  counter += 1;
  return {
    id: `m${counter}`,
    role: "ai",
    original: "",
    translation: "",
    date: "2026-12-14T10:00:00.000Z",
    working: false,
    error: null,
    ...fields,
  };
}

export function entry(key: string, fields: Partial<Entry> = {}): Entry {
  return { key, role: "ai", text: `text of ${key}`, translate: true, ...fields };
}

export const step = (detail = "ls"): Extra => ({ kind: "step", action: "command", detail, described: true });
export const thought = (): Extra => ({ kind: "thought" });
