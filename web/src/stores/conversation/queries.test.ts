import { describe, expect, it } from "vitest";
import type { ConversationSummary, ListedSession, TaskChange, TaskState } from "../../backend/types";
import { message } from "../../test/messages";
import {
  agentConversations,
  currentTaskList,
  filterConversations,
  foldTasks,
  groupByProject,
  groupPassages,
  isSupersededTasks,
  readPicked,
} from "./queries";

const tasks = (id: string, change: TaskChange, original = "plan") =>
  message({ id, source: id, original, extra: { kind: "tasks", change } });
const list = (...states: TaskState[]): TaskChange => ({ to: "list", states });

describe("foldTasks", () => {
  it.each([
    ["finish completes every item", [tasks("a", list("pending", "in_progress")), tasks("b", { to: "finish" })], { b: ["a", ["completed", "completed"]] }],
    [
      "advance completes the item in progress and starts the next pending one",
      [tasks("a", list("completed", "in_progress", "pending", "pending")), tasks("b", { to: "advance" })],
      { b: ["a", ["completed", "completed", "in_progress", "pending"]] },
    ],
    ["advance with none in progress starts the first pending", [tasks("a", list("completed", "pending", "pending")), tasks("b", { to: "advance" })], { b: ["a", ["completed", "in_progress", "pending"]] }],
    [
      "mark with a start puts other items in progress back",
      [tasks("a", list("in_progress", "pending", "in_progress")), tasks("b", { to: "mark", done: [1], start: 2 })],
      { b: ["a", ["completed", "in_progress", "pending"]] },
    ],
    ["mark without a start only completes", [tasks("a", list("in_progress", "in_progress")), tasks("b", { to: "mark", done: [2] })], { b: ["a", ["in_progress", "completed"]] }],
    ["a change before any list is skipped", [tasks("x", { to: "finish" }), tasks("a", list("pending"))], { a: ["a", ["pending"]] }],
    [
      "a list with the same text and length replaces the states of the current list",
      [tasks("a", list("pending", "pending")), tasks("b", list("completed", "pending"))],
      { b: ["a", ["completed", "pending"]] },
    ],
    [
      "a different list starts a new one",
      [tasks("a", list("pending")), tasks("b", list("pending"), "other plan"), tasks("c", { to: "finish" })],
      { a: ["a", ["pending"]], c: ["b", ["completed"]] },
    ],
  ])("%s", (_name, messages, expected) => {
    const folded = foldTasks(messages);
    const got = Object.fromEntries([...folded].map(([id, f]) => [id, [f.list.id, f.states]]));
    expect(got).toEqual(expected);
  });

  it("does not change the extras it reads", () => {
    const first = tasks("a", list("pending"));
    foldTasks([first, tasks("b", { to: "finish" })]);
    expect(first.extra).toEqual({ kind: "tasks", change: list("pending") });
  });

  it("hides superseded lists and finds the current one", () => {
    const messages = [tasks("a", list("pending")), tasks("b", { to: "advance" }), message({ id: "r", source: "r" })];
    const folded = foldTasks(messages);
    expect(messages.map((m) => isSupersededTasks(m, folded))).toEqual([true, false, false]);
    expect(currentTaskList(messages, folded)).toBe("b");
    const prompt = message({ role: "me", source: "p", translation: "go on" });
    expect(currentTaskList([...messages, prompt])).toBeNull();
  });
});

describe("readPicked", () => {
  const options = ["Red", "Blue, dark", "Green"];
  it.each([
    ["option labels", ["Red", "Blue, dark"], [true, true, false], ""],
    ["labels joined by commas", ["Red, Green"], [true, false, true], ""],
    ["typed text", ["something else"], [false, false, false], "something else"],
    ["several typed items", ["one", "two"], [false, false, false], "one, two"],
    ["nothing picked", [], [false, false, false], ""],
  ])("%s", (_name, picked, chosen, typed) => {
    expect(readPicked(options, picked)).toEqual({ chosen, typed });
  });
});

describe("groupPassages", () => {
  it("joins consecutive agent messages of the session", () => {
    const a = message({ source: "1" });
    const b = message({ source: "2" });
    const pasted = message({ role: "ai" });
    const c = message({ source: "3" });
    const me = message({ role: "me", source: "4" });
    const d = message({ source: "5" });
    expect(groupPassages([a, b, pasted, c, me, d])).toEqual([[a, b], [pasted], [c], [me], [d]]);
  });
});

const summary = (id: string, updated: string, fields: Partial<ConversationSummary> = {}): ConversationSummary => ({
  id,
  title: id,
  updated,
  agent: "claude-code",
  project: null,
  ...fields,
});

describe("conversation lists", () => {
  it("groups by project in the order of first appearance", () => {
    const items = [summary("a", "3", { project: "web" }), summary("b", "2"), summary("c", "1", { project: "web" }), summary("d", "0", { project: "" })];
    expect(groupByProject(items).map((g) => [g.project, g.items.map((i) => i.id)])).toEqual([
      ["web", ["a", "c"]],
      [null, ["b", "d"]],
    ]);
  });

  it.each([
    ["  ", ["Fix Build", "notes"]],
    [" build ", ["Fix Build"]],
    ["KAVO", ["notes"]],
    ["build\nkavo", []],
  ])("filters by %j", (query, titles) => {
    const items = [summary("a", "1", { title: "Fix Build" }), summary("b", "1", { title: "notes", project: "kavo" })];
    expect(filterConversations(items, query).map((i) => i.title)).toEqual(titles);
  });

  it("lists an agent's sessions and its other saved conversations, newest first", () => {
    const listed: ListedSession[] = [
      { session: { agent: "claude-code", id: "s1", title: "Live", project: "web" }, conversationId: "claude-code-s1", active: Date.parse("2026-12-14T12:00:00.000Z") },
      { session: { agent: "codex", id: "s2", title: "Other" }, conversationId: "codex-s2", active: 0 },
    ];
    const recents = [summary("claude-code-s1", "2026-12-14T13:00:00.000Z"), summary("old", "2026-12-13T00:00:00.000Z"), summary("new", "2026-12-15T00:00:00.000Z"), summary("x", "2026-12-16T00:00:00.000Z", { agent: "codex" })];
    expect(agentConversations(listed, recents, "claude-code")).toEqual([
      summary("new", "2026-12-15T00:00:00.000Z"),
      { id: "claude-code-s1", title: "Live", updated: "2026-12-14T12:00:00.000Z", agent: "claude-code", project: "web" },
      summary("old", "2026-12-13T00:00:00.000Z"),
    ]);
  });
});
