import { describe, expect, it } from "vitest";
import { message } from "../../test/messages";
import { attachAnswers, awaitedMessages, matchReplies } from "./answers";
import type { MessageExtra } from "./types";

const question = (fields: Partial<Extract<MessageExtra, { kind: "question" }>> = {}): MessageExtra => ({
  kind: "question",
  call: "c1",
  ask: "Which database?",
  options: ["Postgres", "SQLite", "None"],
  multiple: false,
  ...fields,
});

describe("attachAnswers", () => {
  it("gives questions the picks of their ask and plans an empty list", () => {
    const q = message({ source: "q", extra: question() });
    const plan = message({ source: "p", extra: { kind: "plan", call: "c2" } });
    const other = message({ source: "o", extra: question({ call: "c9" }) });
    const result = attachAnswers([q, plan, other], [
      { kind: "answer", call: "c1", chosen: [{ ask: "Other?", picked: ["x"] }, { ask: "Which database?", picked: ["SQLite"] }], dismissed: false },
      { kind: "answer", call: "c2", chosen: [], dismissed: true },
    ]);
    expect(result.map((m) => m.extra?.answer)).toEqual([{ picked: ["SQLite"], dismissed: false }, { picked: [], dismissed: true }, undefined]);
    expect(result[2]).toBe(other);
  });
});

describe("matchReplies", () => {
  const replies = ["yes", "yes, use SQLite", ""];
  it.each([
    ["the next prompt begins with a reply", "Yes please", "yes please", ["Postgres"]],
    ["the longer matching reply wins", "", "yes,   use SQLite\nnow", ["SQLite"]],
    ["the own-language side counts too", "yes", "はい", ["Postgres"]],
    ["no reply begins the prompt", "no", "no", undefined],
  ])("%s", (_name, original, translation, picked) => {
    const q = message({ source: "q", extra: question({ replies }) });
    const next = message({ role: "me", source: "p", original, translation });
    const [result] = matchReplies([q, message({ source: "r" }), next]);
    expect(result.extra?.answer?.picked).toEqual(picked);
  });

  it("leaves an answered question alone and needs a later prompt", () => {
    const answered = message({ source: "q", extra: { ...question({ replies }), answer: { picked: ["None"], dismissed: false } } });
    const prompt = message({ role: "me", source: "p", translation: "yes" });
    expect(matchReplies([answered, prompt])[0]).toBe(answered);
    const open = message({ source: "q2", extra: question({ replies }) });
    expect(matchReplies([prompt, open])[1]).toBe(open);
  });
});

describe("awaitedMessages", () => {
  it("is the run of unanswered questions and plans at the end of the session", () => {
    const q1 = message({ source: "1", extra: question() });
    const reply = message({ source: "2" });
    const q2 = message({ source: "3", extra: question({ call: "c3" }) });
    const plan = message({ source: "4", extra: { kind: "plan" } });
    const draft = message({ role: "me", original: "typed" });
    expect(awaitedMessages([q1, reply, q2, plan, draft])).toEqual([q2, plan]);
    const answered = message({ source: "5", extra: { kind: "plan", answer: { picked: [], dismissed: false } } });
    expect(awaitedMessages([q1, reply, q2, answered])).toEqual([]);
  });
});
