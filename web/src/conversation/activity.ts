// How a run of the agent's tool steps is summed up.
import type { AgentId, StepAction, StepOutcome } from "../backend/types";
import type { ConversationMessage } from "../stores/conversation/types";
import type { Texts } from "../texts/tables";
import { shellScript } from "./permission";

// "ran" also for a step saved before outcomes were told; "running" for one
// whose result has not come yet, unless the agent waits for the user to
// approve it.
export type StepState = "ran" | StepOutcome | "waiting";

function isDescribed(m: ConversationMessage): boolean {
  return m.extra?.kind === "step" && m.extra.described;
}

function actionOf(m: ConversationMessage): StepAction {
  return m.extra?.kind === "step" ? m.extra.action : "tool";
}

// `waiting` is the entry key of the call the agent waits to have approved.
export function stepState(m: ConversationMessage, waiting?: string): StepState {
  const outcome = m.extra?.kind === "step" ? m.extra.outcome : undefined;
  if (outcome && outcome !== "running") return outcome;
  if (waiting !== undefined && m.source === waiting) return "waiting";
  return outcome ?? "ran";
}

// The steps as they read once their turn is known to have ended: one still
// under way never got its result.
export function asEnded(steps: ConversationMessage[]): ConversationMessage[] {
  if (!steps.some((s) => s.extra?.kind === "step" && s.extra.outcome === "running")) return steps;
  return steps.map((s) =>
    s.extra?.kind === "step" && s.extra.outcome === "running" ? { ...s, extra: { ...s.extra, outcome: "interrupted" } } : s,
  );
}

// A command that exited with a code of its own ran all the same.
function hasRun(state: StepState): boolean {
  return state === "ran" || state === "exited";
}

// A described step stands alone; undescribed steps in a row go together.
export function subRuns(steps: ConversationMessage[]): ConversationMessage[][] {
  const runs: ConversationMessage[][] = [];
  for (const step of steps) {
    const current = runs[runs.length - 1];
    if (current && !isDescribed(step) && !isDescribed(current[0])) current.push(step);
    else runs.push([step]);
  }
  return runs;
}

export function stepText(m: ConversationMessage): string {
  return m.translation !== "" ? m.translation : m.original;
}

// A step's text as the page shows it: a Codex command without the shell
// wrapper Codex runs every command in, as its approval dialog and the
// permission card show it.
export function shownStepText(m: ConversationMessage, agent?: AgentId): string {
  const text = stepText(m);
  if (agent !== "codex" || m.extra?.kind !== "step" || m.extra.action !== "command" || m.extra.described) return text;
  const script = shellScript(m.extra.detail ?? text);
  return script === null ? text : script.split("\n", 1)[0];
}

type Phrases = Pick<Texts["activity"], "edit" | "command" | "read" | "search" | "web" | "tool">;

// What the steps did (or do), by action, in the sentence's order.
function actionPhrases(phrases: Phrases, steps: ConversationMessage[]): string[] {
  const parts: string[] = [];
  const edits = [...new Set(steps.filter((s) => actionOf(s) === "edit").map((s) => s.original))];
  if (edits.length > 0) parts.push(phrases.edit(edits));
  const counted: [StepAction, (n: number) => string][] = [
    ["command", phrases.command],
    ["read", phrases.read],
    ["search", phrases.search],
    ["web", phrases.web],
    ["tool", phrases.tool],
  ];
  for (const [action, phrase] of counted) {
    const n = steps.filter((s) => actionOf(s) === action).length;
    if (n > 0) parts.push(phrase(n));
  }
  return parts;
}

function runningPhrases(a: Texts["activity"]): Phrases {
  return {
    edit: a.editRunning,
    command: a.commandRunning,
    read: a.readRunning,
    search: a.searchRunning,
    web: a.webRunning,
    tool: a.toolRunning,
  };
}

// What the steps that ran did, what those under way do, then how many did
// not run, by how they ended.
export function summarySentence(texts: Texts, steps: ConversationMessage[], waiting?: string): string {
  const a = texts.activity;
  const states = steps.map((s) => stepState(s, waiting));
  const parts = [
    ...actionPhrases(a, steps.filter((_s, i) => hasRun(states[i]))),
    ...actionPhrases(runningPhrases(a), steps.filter((_s, i) => states[i] === "running")),
  ];
  const ended: [StepState, (n: number) => string][] = [
    ["refused", a.refused],
    ["failed", a.failed],
    ["interrupted", a.interrupted],
    ["waiting", a.waiting],
  ];
  for (const [state, phrase] of ended) {
    const n = states.filter((s) => s === state).length;
    if (n > 0) parts.push(phrase(n));
  }
  return a.join(parts);
}

// Whether a lone step's line is its own text, with its state beside it: a
// described one, and one that did not simply run (or is under way, which
// its sentence says).
function linesOwnText(step: ConversationMessage, waiting?: string): boolean {
  const state = stepState(step, waiting);
  return isDescribed(step) || (state !== "ran" && state !== "running");
}

export function summaryLine(texts: Texts, run: ConversationMessage[], waiting?: string, agent?: AgentId): string {
  if (run.length === 1) {
    const [step] = run;
    if (linesOwnText(step, waiting)) return shownStepText(step, agent);
    if (actionOf(step) === "read") {
      const a = texts.activity;
      const phrase = stepState(step, waiting) === "running" ? a.readOneRunning : a.readOne;
      return a.join([phrase(step.original)]);
    }
  }
  return summarySentence(texts, run, waiting);
}

// The state a summary line shows beside its text: a lone step's own where
// the line is its own text; null for none.
export function lineState(run: ConversationMessage[], waiting?: string): StepState | null {
  if (run.length !== 1 || !linesOwnText(run[0], waiting)) return null;
  const state = stepState(run[0], waiting);
  return state === "ran" ? null : state;
}

// What a step's line says that its list would say again: its own text, or a
// sentence that names the step's file. A lone step with nothing else to show
// opens onto nothing.
export function lineNamesStep(run: ConversationMessage[], waiting?: string): boolean {
  if (run.length !== 1) return false;
  const [step] = run;
  return linesOwnText(step, waiting) || actionOf(step) === "edit" || actionOf(step) === "read";
}

// The words of a state shown beside a step; none for a step that ran.
export function stepMark(texts: Texts, step: ConversationMessage, waiting?: string): string | null {
  const a = texts.activity;
  switch (stepState(step, waiting)) {
    case "refused":
      return a.refusedMark;
    case "failed":
      return a.failedMark;
    case "interrupted":
      return a.interruptedMark;
    case "waiting":
      return a.waitingMark;
    case "running":
      return a.runningMark;
    case "exited":
      return a.exitedMark(step.extra?.kind === "step" ? (step.extra.exitCode ?? 0) : 0);
    default:
      return null;
  }
}
