// Enter sends; Shift+Enter and every key of an input-method composition do not.
// WebKit reports some composition keys only through key code 229.
export type KeyFacts = Pick<KeyboardEvent, "key" | "shiftKey" | "isComposing" | "keyCode">;

export function sendsOnKey(event: KeyFacts): boolean {
  return event.key === "Enter" && !event.shiftKey && !event.isComposing && event.keyCode !== 229;
}
