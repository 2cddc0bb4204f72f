// How a run of the agent's tool steps is summed up.
import type { StepAction, StepOutcome } from "../backend/types";
import type { ConversationMessage } from "../stores/conversation/types";
import type { Texts } from "../texts/tables";

// "ran" also for a step still under way, and for one saved before outcomes
// were told.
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
  if (outcome) return outcome;
  return waiting !== undefined && m.source === waiting ? "waiting" : "ran";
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

// What the steps that ran did, then how many did not run, by how they ended.
export function summarySentence(texts: Texts, steps: ConversationMessage[], waiting?: string): string {
  const a = texts.activity;
  const ran = steps.filter((s) => stepState(s, waiting) === "ran");
  const count = (action: StepAction) => ran.filter((s) => actionOf(s) === action).length;
  const parts: string[] = [];
  const edits = [...new Set(ran.filter((s) => actionOf(s) === "edit").map((s) => s.original))];
  if (edits.length > 0) parts.push(a.edit(edits));
  const counted: [StepAction, (n: number) => string][] = [
    ["command", a.command],
    ["read", a.read],
    ["search", a.search],
    ["web", a.web],
    ["tool", a.tool],
  ];
  for (const [action, phrase] of counted) {
    const n = count(action);
    if (n > 0) parts.push(phrase(n));
  }
  const ended: [StepState, (n: number) => string][] = [
    ["refused", a.refused],
    ["failed", a.failed],
    ["interrupted", a.interrupted],
    ["waiting", a.waiting],
  ];
  for (const [state, phrase] of ended) {
    const n = steps.filter((s) => stepState(s, waiting) === state).length;
    if (n > 0) parts.push(phrase(n));
  }
  return a.join(parts);
}

// A lone step that did not run shows its own text, and its state beside it
// (`lineState`).
export function summaryLine(texts: Texts, run: ConversationMessage[], waiting?: string): string {
  if (run.length === 1) {
    const [step] = run;
    if (isDescribed(step) || stepState(step, waiting) !== "ran") return stepText(step);
    if (actionOf(step) === "read") return texts.activity.readOne(step.original);
  }
  return summarySentence(texts, run, waiting);
}

// The state a summary line shows beside its text: a lone step's own.
export function lineState(run: ConversationMessage[], waiting?: string): StepState {
  return run.length === 1 ? stepState(run[0], waiting) : "ran";
}
