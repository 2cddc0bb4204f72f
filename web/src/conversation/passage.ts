// What a passage group shows and offers, derived from its messages.
import type { FoldedTasks } from "../stores/conversation/queries";
import { isSupersededTasks } from "../stores/conversation/queries";
import { isDraft, needsTranslation } from "../stores/conversation/messageKinds";
import type { ConversationMessage } from "../stores/conversation/types";

// A session entry that needed no translation: both sides hold the same text.
export function isSameText(m: ConversationMessage): boolean {
  return m.source != null && !m.working && m.translation !== "" && m.translation === m.original;
}

export function isPlain(m: ConversationMessage): boolean {
  return m.extra == null;
}

export function joinTexts(texts: string[]): string {
  return texts.filter((t) => t !== "").join("\n\n");
}

export interface PassageValues {
  visible: ConversationMessage[];
  user: boolean;
  working: boolean;
  plain: ConversationMessage[];
  allSame: boolean;
  translated: ConversationMessage[];
  originalsText: string;
  copyText: string;
  // The other language's text, for the context menu's second copy item:
  // the originals only, so that it never copies the first item's language;
  // a reply written in the user's language has no other side.
  otherText: string;
  // An agent group holds text in the user's language: some reply is translated.
  translatedBack: boolean;
  toTranslate: string[];
  draft: boolean;
  anySource: boolean;
}

// `nativeLanguage`: the user's; a translation made in another is offered again.
export function passageValues(
  group: ConversationMessage[],
  tasks: Map<string, FoldedTasks>,
  nativeLanguage?: string,
): PassageValues | null {
  const visible = group.filter((m) => !isSupersededTasks(m, tasks));
  if (visible.length === 0) return null;
  const first = visible[0];
  const user = first.role === "me";
  const plain = visible.filter(isPlain);
  const translated = plain.filter((m) => !isSameText(m) && m.original !== "" && m.translation !== "");
  const shownLists = visible.flatMap((m) => {
    const folded = tasks.get(m.id);
    return folded ? [folded.list] : [];
  });
  const candidates = [...visible.filter((m) => m.extra?.kind !== "tasks"), ...shownLists];
  const toTranslate = [...new Set(candidates)].filter((m) => needsTranslation(m, nativeLanguage) && !m.working).map((m) => m.id);
  return {
    visible,
    user,
    working: visible.some((m) => m.working),
    plain,
    allSame: plain.every(isSameText),
    translated,
    originalsText: joinTexts(translated.map((m) => m.original)),
    copyText: user ? first.translation : joinTexts(plain.map((m) => (m.translation !== "" ? m.translation : m.original))),
    otherText: joinTexts(plain.filter((m) => !isSameText(m)).map((m) => m.original)),
    translatedBack: plain.some((m) => m.translation !== ""),
    toTranslate,
    draft: isDraft(first),
    anySource: visible.some((m) => m.source != null),
  };
}
