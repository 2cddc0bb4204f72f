import { describe, expect, it } from "vitest";
import { message, step } from "../../test/messages";
import type { ConversationMessage } from "./types";
import { enqueueIds, takeBatch } from "./queueOrder";

function table(messages: ConversationMessage[]) {
  const byId = new Map(messages.map((m) => [m.id, m]));
  return (id: string) => byId.get(id);
}

const waiting = (fields: Partial<ConversationMessage> = {}) =>
  message({ source: "k", role: "ai", original: "text", working: true, ...fields });

describe("enqueueIds", () => {
  const reply1 = waiting({ id: "reply1" });
  const reply2 = waiting({ id: "reply2" });
  const tasks = waiting({ id: "tasks", extra: { kind: "tasks", change: { to: "finish" } } });
  const step1 = waiting({ id: "step1", extra: step() });
  const step2 = waiting({ id: "step2", extra: step() });
  const old1 = waiting({ id: "old1", backlog: true });
  const oldStep = waiting({ id: "oldStep", backlog: true, extra: step() });
  const find = table([reply1, reply2, tasks, step1, step2, old1, oldStep]);

  it.each([
    ["priorities 0, 1, 2 in arrival order", [], ["old1", "step1", "reply1"], ["reply1", "step1", "old1"]],
    ["equal priorities keep arrival order", ["step1"], ["reply1", "step2", "reply2"], ["reply1", "reply2", "step1", "step2"]],
    ["a tasks entry counts as an ordinary entry", ["reply1", "step1"], ["tasks"], ["reply1", "tasks", "step1"]],
    ["a backlog step waits behind every step", ["oldStep"], ["step1"], ["step1", "oldStep"]],
    ["a queued id is not queued twice", ["reply1", "step1"], ["step1", "reply1", "reply2"], ["reply1", "reply2", "step1"]],
  ])("%s", (_name, queue, ids, expected) => {
    expect(enqueueIds(queue, ids, find)).toEqual(expected);
  });
});

describe("takeBatch", () => {
  const steps = Array.from({ length: 23 }, (_, i) => waiting({ id: `s${i}`, extra: step(`cmd ${i}`) }));
  const reply = waiting({ id: "reply" });
  const done = waiting({ id: "done", working: false, translation: "x" });
  const failed = waiting({ id: "failed", extra: step(), error: { code: "x", detail: null } });
  const find = table([...steps, reply, done, failed]);

  it.each([
    ["an ordinary entry goes alone", ["reply", "s0"], ["reply"], ["s0"]],
    ["consecutive steps, at most 20", steps.map((s) => s.id), steps.slice(0, 20).map((s) => s.id), ["s20", "s21", "s22"]],
    ["a step batch stops at an ordinary entry", ["s0", "s1", "reply", "s2"], ["s0", "s1"], ["reply", "s2"]],
    ["a step batch stops at a step that no longer waits", ["s0", "failed", "s1"], ["s0"], ["failed", "s1"]],
    ["a lone step goes alone", ["s0"], ["s0"], []],
    ["a message no longer waiting is skipped", ["done", "reply"], [], ["reply"]],
    ["a message that is gone is skipped", ["gone"], [], []],
    ["a message being translated is skipped", ["busy", "reply"], [], ["reply"]],
    ["a step batch stops at a step being translated", ["s0", "s1", "busy", "s2"], ["s0", "s1"], ["busy", "s2"]],
  ])("%s", (_name, queue, batch, rest) => {
    const busy = waiting({ id: "busy", extra: step() });
    const withBusy = (id: string) => (id === "busy" ? busy : find(id));
    expect(takeBatch(queue, withBusy, (id) => id === "busy")).toEqual({ batch, rest });
  });
});
