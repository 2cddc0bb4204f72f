// How the user answered the agent's questions and plans.
import type { Extra } from "../../backend/types";
import { collapseSpace } from "./messageKinds";
import type { ConversationMessage, ExtraAnswer, MessageExtra } from "./types";

type AnswerExtra = Extract<Extra, { kind: "answer" }>;

function withAnswer(m: ConversationMessage, answer: ExtraAnswer): ConversationMessage {
  const current = m.extra?.answer;
  if (current && current.dismissed === answer.dismissed && JSON.stringify(current.picked) === JSON.stringify(answer.picked)) return m;
  return { ...m, extra: { ...(m.extra as MessageExtra), answer } };
}

// Gives each question or plan the answer the session recorded for its call.
export function attachAnswers(messages: ConversationMessage[], answers: AnswerExtra[]): ConversationMessage[] {
  if (answers.length === 0) return messages;
  const byCall = new Map(answers.map((a) => [a.call, a]));
  return messages.map((m) => {
    const extra = m.extra;
    if (extra?.kind === "question") {
      const a = byCall.get(extra.call);
      if (!a) return m;
      const picked = a.chosen.find((c) => c.ask === extra.ask)?.picked ?? [];
      return withAnswer(m, { picked: [...picked], dismissed: a.dismissed });
    }
    if (extra?.kind === "plan" && extra.call != null) {
      const a = byCall.get(extra.call);
      return a ? withAnswer(m, { picked: [], dismissed: a.dismissed }) : m;
    }
    return m;
  });
}

// An unanswered question whose next prompt begins with one of its replies
// shows that option as picked; the longest matching reply wins.
export function matchReplies(messages: ConversationMessage[]): ConversationMessage[] {
  let result = messages;
  messages.forEach((m, i) => {
    const extra = m.extra;
    if (extra?.kind !== "question" || !extra.replies?.length || extra.answer) return;
    const next = messages.slice(i + 1).find((n) => n.source != null && n.role === "me" && n.extra == null);
    if (!next) return;
    const texts = [collapseSpace(next.original), collapseSpace(next.translation)];
    let best = -1;
    let bestLength = 0;
    extra.replies.forEach((reply, k) => {
      const r = collapseSpace(reply);
      if (r === "" || k >= extra.options.length) return;
      if (!texts.some((t) => t.startsWith(r))) return;
      if (r.length > bestLength) {
        best = k;
        bestLength = r.length;
      }
    });
    if (best < 0) return;
    if (result === messages) result = [...messages];
    result[i] = withAnswer(m, { picked: [extra.options[best]], dismissed: false });
  });
  return result;
}

function isAwaited(m: ConversationMessage): boolean {
  const kind = m.extra?.kind;
  return (kind === "question" || kind === "plan") && m.extra?.answer == null;
}

// The questions and plans at the very end of the session still waiting for
// the user. Read from the end: asked at every change of a long conversation.
export function awaitedMessages(messages: ConversationMessage[]): ConversationMessage[] {
  const awaited: ConversationMessage[] = [];
  for (let i = messages.length - 1; i >= 0; i--) {
    const m = messages[i];
    if (m.source == null) continue;
    if (!isAwaited(m)) break;
    awaited.push(m);
  }
  return awaited.reverse();
}
