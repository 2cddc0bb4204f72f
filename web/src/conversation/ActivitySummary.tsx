// The agent's tool steps, summed up one line per sub-run; each line opens
// the list of its steps.
import { useState } from "react";
import { ChevronDown, ChevronRight, FilePen, FileText, Globe, Search, Terminal, Wrench } from "lucide-react";
import type { StepAction } from "../backend/types";
import type { ConversationMessage } from "../stores/conversation/types";
import { useAppStore } from "../stores/app";
import type { Texts } from "../texts/tables";
import { useTexts } from "../texts/useTexts";
import { cx } from "../ui";
import { lineState, stepState, stepText, subRuns, summaryLine, type StepState } from "./activity";
import { PlainPieces } from "./PlainPieces";

const ICONS: Record<StepAction, typeof Terminal> = {
  command: Terminal,
  edit: FilePen,
  read: FileText,
  search: Search,
  web: Globe,
  tool: Wrench,
};

// How a step that did not run ended, beside its text; nothing for one that ran.
function StateMark({ state, texts }: { state: StepState; texts: Texts }) {
  if (state === "ran") return null;
  const a = texts.activity;
  const words = { refused: a.refusedMark, failed: a.failedMark, interrupted: a.interruptedMark, waiting: a.waitingMark };
  const colours = {
    refused: "bg-surface-muted text-fg-muted",
    failed: "bg-danger-soft text-danger",
    interrupted: "bg-surface-muted text-fg-muted",
    waiting: "bg-accent-soft text-accent",
  };
  return <span className={cx("shrink-0 rounded px-1.5 text-[11px] leading-[18px]", colours[state])}>{words[state]}</span>;
}

function languageOf(m: ConversationMessage, native: string, ai: string): string {
  return m.translation !== "" && m.translation !== m.original ? native : ai;
}

interface StepItemProps {
  step: ConversationMessage;
  waiting: string | undefined;
  native: string;
  ai: string;
}

function StepIcon({ step, className }: { step: ConversationMessage; className?: string }) {
  const Icon = ICONS[step.extra?.kind === "step" ? step.extra.action : "tool"];
  return <Icon className={cx("size-3.5 shrink-0 text-fg-faint", className)} aria-hidden />;
}

function StepItem({ step, waiting, native, ai }: StepItemProps) {
  const texts = useTexts();
  const detail = step.extra?.kind === "step" ? step.extra.detail : undefined;
  return (
    <li className="flex gap-2">
      <StepIcon step={step} className="mt-0.5" />
      <div className="min-w-0">
        <p className="flex flex-wrap items-baseline gap-x-2">
          <span lang={languageOf(step, native, ai)} className="[overflow-wrap:anywhere]">
            {stepText(step)}
          </span>
          <StateMark state={stepState(step, waiting)} texts={texts} />
        </p>
        {detail != null && detail !== step.original && (
          <pre lang={ai} className="mt-0.5 font-mono text-[11px] whitespace-pre-wrap text-fg-faint [word-break:break-all]">
            <PlainPieces text={detail} />
          </pre>
        )}
      </div>
    </li>
  );
}

function SubRun({ run, waiting }: { run: ConversationMessage[]; waiting: string | undefined }) {
  const texts = useTexts();
  const { nativeLanguage: native, aiLanguage: ai } = useAppStore((s) => s.settings);
  const [open, setOpen] = useState(false);
  const single = run.length === 1 ? run[0] : null;
  const singleDescribed = single?.extra?.kind === "step" && single.extra.described;
  const state = lineState(run, waiting);
  // A described step's line is its own text, and so is a lone step's that did
  // not run; every other line is in the interface language the page carries.
  const lang = single && (singleDescribed || state !== "ran") ? languageOf(single, native, ai) : undefined;
  const Chevron = open ? ChevronDown : ChevronRight;
  return (
    <div>
      <button
        type="button"
        aria-expanded={open}
        onClick={() => setOpen(!open)}
        className="flex max-w-full items-center gap-1 rounded-md text-left text-[13px] text-fg-muted hover:text-fg"
      >
        {single && state !== "ran" && <StepIcon step={single} />}
        <span lang={lang} className={cx("truncate", single?.working && "opacity-60")}>
          {summaryLine(texts, run, waiting)}
        </span>
        <StateMark state={state} texts={texts} />
        <Chevron className="size-3.5 shrink-0" aria-hidden />
      </button>
      {open && (
        <ul className="mt-1.5 ml-1 flex flex-col gap-1.5 border-l border-line pl-3 text-[12.5px] text-fg-muted">
          {run.map((step) => (
            <StepItem key={step.id} step={step} waiting={waiting} native={native} ai={ai} />
          ))}
        </ul>
      )}
    </div>
  );
}

// `waiting` is the entry key of the step the agent waits to have approved.
export function ActivitySummary({ steps, waiting }: { steps: ConversationMessage[]; waiting?: string }) {
  return (
    <div className="flex flex-col gap-1">
      {subRuns(steps).map((run) => (
        <SubRun key={run[0].id} run={run} waiting={waiting} />
      ))}
    </div>
  );
}
