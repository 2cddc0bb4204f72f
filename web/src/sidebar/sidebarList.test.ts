import { describe, expect, it } from "vitest";
import type { ConversationSummary, ListedSession } from "../backend/types";
import { canDelete, sidebarList } from "./sidebarList";

const listed: ListedSession[] = [
  { session: { agent: "claude-code", id: "s1", title: "Fix the Login page", project: "/home/u/web" }, conversationId: "c1", active: Date.parse("2026-12-14T10:00:00.000Z") },
  { session: { agent: "claude-code", id: "s2", title: "Release notes", project: null }, conversationId: "c2", active: Date.parse("2026-12-14T08:00:00.000Z") },
];
const recents: ConversationSummary[] = [
  // The unsent draft has no agent and is never listed.
  { id: "new-session", title: "draft", updated: "2026-12-14T11:00:00.000Z", agent: null, project: null },
  // Saved copy of a listed session: listed once, with the session's time.
  { id: "c1", title: "old title", updated: "2026-12-14T07:00:00.000Z", agent: "claude-code", project: "/home/u/web" },
  { id: "c3", title: "Database migration", updated: "2026-12-14T09:00:00.000Z", agent: "claude-code", project: "/home/u/web" },
  { id: "c4", title: "Codex work", updated: "2026-12-14T09:30:00.000Z", agent: "codex", project: "/home/u/api" },
];

const shape = (query: string, agent: "claude-code" | "codex" = "claude-code") => {
  const list = sidebarList(listed, recents, agent, query);
  return { groups: list.groups.map((g) => [g.project, ...g.items.map((i) => i.id)]), empty: list.empty };
};

describe("sidebarList", () => {
  it("merges listed sessions with saved conversations of the agent and groups them by project", () => {
    expect(shape("")).toEqual({ groups: [["/home/u/web", "c1", "c3"], [null, "c2"]], empty: null });
    expect(sidebarList(listed, recents, "claude-code", "").groups[0].items[0].title).toBe("Fix the Login page");
  });

  it.each([
    { query: "  LOGIN ", groups: [["/home/u/web", "c1"]] },
    { query: "home/u/web", groups: [["/home/u/web", "c1", "c3"]] },
    { query: "notes", groups: [[null, "c2"]] },
    { query: "   ", groups: [["/home/u/web", "c1", "c3"], [null, "c2"]] },
    { query: "draft", groups: [] },
  ])("search $query", ({ query, groups }) => {
    expect(shape(query).groups).toEqual(groups);
  });

  it("says why nothing is listed", () => {
    expect(shape("nothing like this").empty).toBe("noMatch");
    expect(sidebarList([], [], "codex", "").empty).toBe("none");
    expect(sidebarList([], [], "codex", "x").empty).toBe("none");
  });

  it("offers deletion only for conversations whose session is not listed", () => {
    expect(canDelete("c1", listed)).toBe(false);
    expect(canDelete("c3", listed)).toBe(true);
  });
});
