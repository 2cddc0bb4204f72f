// Pure queries the views ask of a message list or a list of conversations.
import type { AgentId, ConversationSummary, ListedSession, TaskChange, TaskState } from "../../backend/types";
import type { ConversationMessage } from "./types";

export function groupPassages(messages: ConversationMessage[]): ConversationMessage[][] {
  const groups: ConversationMessage[][] = [];
  const isSessionAi = (m: ConversationMessage) => m.role === "ai" && m.source != null;
  for (const m of messages) {
    const last = groups[groups.length - 1];
    if (last && isSessionAi(m) && isSessionAi(last[0])) last.push(m);
    else groups.push([m]);
  }
  return groups;
}

export interface FoldedTasks {
  list: ConversationMessage;
  states: TaskState[];
}

function applyChange(states: TaskState[], change: TaskChange): void {
  switch (change.to) {
    case "finish":
      states.fill("completed");
      return;
    case "advance": {
      const current = states.indexOf("in_progress");
      if (current >= 0) states[current] = "completed";
      const next = states.indexOf("pending", current + 1);
      if (next >= 0) states[next] = "in_progress";
      return;
    }
    case "mark": {
      for (const n of change.done) if (n >= 1 && n <= states.length) states[n - 1] = "completed";
      if (change.start != null) {
        for (let i = 0; i < states.length; i++) if (states[i] === "in_progress") states[i] = "pending";
        if (change.start >= 1 && change.start <= states.length) states[change.start - 1] = "in_progress";
      }
      return;
    }
    case "list":
      return;
  }
}

// Replays the task-list changes in order: the map goes from the id of each
// list's last changer to the list message and its states.
export function foldTasks(messages: ConversationMessage[]): Map<string, FoldedTasks> {
  const lists: { folded: FoldedTasks; changer: string }[] = [];
  let current: { folded: FoldedTasks; changer: string } | null = null;
  for (const m of messages) {
    const extra = m.extra;
    if (extra?.kind !== "tasks") continue;
    const change = extra.change;
    if (change.to === "list") {
      if (current && current.folded.list.original === m.original && current.folded.states.length === change.states.length) {
        current.folded.states = [...change.states];
      } else {
        current = { folded: { list: m, states: [...change.states] }, changer: m.id };
        lists.push(current);
      }
      current.changer = m.id;
    } else if (current) {
      applyChange(current.folded.states, change);
      current.changer = m.id;
    }
  }
  return new Map(lists.map((l) => [l.changer, l.folded]));
}

// A task-list message whose list was changed again later; the views hide it.
export function isSupersededTasks(message: ConversationMessage, folded: Map<string, FoldedTasks>): boolean {
  return message.extra?.kind === "tasks" && !folded.has(message.id);
}

export function currentTaskList(messages: ConversationMessage[], folded: Map<string, FoldedTasks> = foldTasks(messages)): string | null {
  for (let i = messages.length - 1; i >= 0; i--) {
    const m = messages[i];
    if (m.role === "me" && m.extra == null && m.source != null) return null;
    if (folded.has(m.id)) return m.id;
  }
  return null;
}

export interface PickedReading {
  chosen: boolean[];
  typed: string;
}

// Which options an answer picked; what matches no option was typed by the user.
export function readPicked(options: string[], picked: string[]): PickedReading {
  const labels = new Set(options);
  const items = picked.flatMap((p) => (labels.has(p) ? [p] : p.split(/,\s*/)));
  const chosen = options.map((o) => items.includes(o));
  return { chosen, typed: chosen.some(Boolean) ? "" : picked.join(", ") };
}

export interface ProjectGroup {
  project: string | null;
  items: ConversationSummary[];
}

export function groupByProject(items: ConversationSummary[]): ProjectGroup[] {
  const groups = new Map<string, ProjectGroup>();
  for (const item of items) {
    const project = item.project ? item.project : null;
    const key = project ?? "";
    let group = groups.get(key);
    if (!group) {
      group = { project, items: [] };
      groups.set(key, group);
    }
    group.items.push(item);
  }
  return [...groups.values()];
}

export function filterConversations(items: ConversationSummary[], query: string): ConversationSummary[] {
  const q = query.trim().toLowerCase();
  if (q === "") return items;
  return items.filter((item) => `${item.title}\n${item.project ?? ""}`.toLowerCase().includes(q));
}

// The sidebar's list for one agent: its listed sessions, then its saved
// conversations that are not among them, newest first.
export function agentConversations(listed: ListedSession[], recents: ConversationSummary[], agent: AgentId): ConversationSummary[] {
  const sessions: ConversationSummary[] = listed
    .filter((l) => l.session.agent === agent)
    .map((l) => ({
      id: l.conversationId,
      title: l.session.title,
      updated: new Date(l.active).toISOString(),
      agent,
      project: l.session.project ?? null,
    }));
  const ids = new Set(sessions.map((s) => s.id));
  const saved = recents.filter((r) => r.agent === agent && !ids.has(r.id));
  return [...sessions, ...saved].sort((a, b) => (a.updated < b.updated ? 1 : a.updated > b.updated ? -1 : 0));
}
