// How a run of the agent's tool steps is summed up.
import type { StepAction } from "../backend/types";
import type { ConversationMessage } from "../stores/conversation/types";
import type { Texts } from "../texts/tables";

function isDescribed(m: ConversationMessage): boolean {
  return m.extra?.kind === "step" && m.extra.described;
}

function actionOf(m: ConversationMessage): StepAction {
  return m.extra?.kind === "step" ? m.extra.action : "tool";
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

export function summarySentence(texts: Texts, steps: ConversationMessage[]): string {
  const a = texts.activity;
  const count = (action: StepAction) => steps.filter((s) => actionOf(s) === action).length;
  const parts: string[] = [];
  const edits = [...new Set(steps.filter((s) => actionOf(s) === "edit").map((s) => s.original))];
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
  return a.join(parts);
}

export function summaryLine(texts: Texts, run: ConversationMessage[]): string {
  if (run.length === 1) {
    const [step] = run;
    if (isDescribed(step)) return stepText(step);
    if (actionOf(step) === "read") return texts.activity.readOne(step.original);
  }
  return summarySentence(texts, run);
}
