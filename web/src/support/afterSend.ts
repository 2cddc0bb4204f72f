// What the chat's message box keeps once a message went out: only what was
// sent is cleared, so words typed while it was on its way stay.
export function textAfterSend(sent: string, now: string): string {
  if (now === sent) return "";
  // Typed on after the sent words: keep the new part.
  if (now.startsWith(sent)) return now.slice(sent.length).replace(/^\s+/, "");
  // Changed within the sent words: nothing of it is thrown away.
  return now;
}
