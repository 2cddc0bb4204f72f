// The agent's tool steps, summed up one line per sub-run; each line opens
// the list of its steps.
import { useContext, useMemo, useState } from "react";
import { ChevronDown, ChevronRight, FilePen, FileText, Globe, Layers, Search, Terminal, Wrench } from "lucide-react";
import type { AgentId, StepAction } from "../backend/types";
import type { ConversationMessage } from "../stores/conversation/types";
import { useAppStore } from "../stores/app";
import type { Texts } from "../texts/tables";
import { useTexts } from "../texts/useTexts";
import { cx } from "../ui";
import { asEnded, lineNamesStep, lineState, shownStepText, stepMark, stepState, subRuns, summaryLine, type StepState } from "./activity";
import { PlainPieces } from "./PlainPieces";
import { useConversationScope } from "./scope";
import { StepsEnded } from "./stepsEnded";

const ICONS: Record<StepAction, typeof Terminal> = {
  command: Terminal,
  edit: FilePen,
  read: FileText,
  search: Search,
  web: Globe,
  tool: Wrench,
};

// How a step that did not simply run stands, beside its text: only a failure
// of the tool is in the alarming colour, not a command's own exit code.
const MARK_COLOURS: Record<Exclude<StepState, "ran">, string> = {
  refused: "bg-surface-muted text-fg-muted",
  failed: "bg-danger-soft text-danger",
  interrupted: "bg-surface-muted text-fg-muted",
  exited: "bg-surface-muted text-fg-muted",
  running: "bg-surface-muted text-fg-muted",
  waiting: "bg-accent-soft text-accent",
};

function StateMark({ step, waiting, texts }: { step: ConversationMessage; waiting: string | undefined; texts: Texts }) {
  const state = stepState(step, waiting);
  const words = stepMark(texts, step, waiting);
  if (state === "ran" || words === null) return null;
  return <span className={cx("shrink-0 rounded px-1.5 text-[11px] leading-[18px]", MARK_COLOURS[state])}>{words}</span>;
}

function languageOf(m: ConversationMessage, native: string, ai: string): string {
  return m.translation !== "" && m.translation !== m.original ? (m.language ?? native) : ai;
}

interface StepItemProps {
  step: ConversationMessage;
  waiting: string | undefined;
  agent: AgentId | undefined;
  native: string;
  ai: string;
}

function StepIcon({ step, className }: { step: ConversationMessage; className?: string }) {
  const Icon = ICONS[step.extra?.kind === "step" ? step.extra.action : "tool"];
  return <Icon className={cx("size-3.5 shrink-0 text-fg-faint", className)} aria-hidden />;
}

// A step's detail when it says more than its text.
function detailOf(step: ConversationMessage): string | null {
  const detail = step.extra?.kind === "step" ? step.extra.detail : undefined;
  return detail != null && detail !== step.original ? detail : null;
}

function Detail({ text, ai, className }: { text: string; ai: string; className?: string }) {
  return (
    <pre lang={ai} className={cx("font-mono text-[11px] whitespace-pre-wrap text-fg-faint [word-break:break-all]", className)}>
      <PlainPieces text={text} />
    </pre>
  );
}

function StepItem({ step, waiting, agent, native, ai }: StepItemProps) {
  const texts = useTexts();
  const detail = detailOf(step);
  return (
    <li className="flex gap-2">
      <StepIcon step={step} className="mt-0.5" />
      <div className="min-w-0">
        <p className="flex flex-wrap items-baseline gap-x-2">
          <span lang={languageOf(step, native, ai)} className="[overflow-wrap:anywhere]">
            {shownStepText(step, agent)}
          </span>
          <StateMark step={step} waiting={waiting} texts={texts} />
        </p>
        {detail !== null && <Detail text={detail} ai={ai} className="mt-0.5" />}
      </div>
    </li>
  );
}

const LINE_CLASS = "flex max-w-full items-center gap-1 rounded-md text-left text-[13px] text-fg-muted";

function SubRun({ run, waiting, agent }: { run: ConversationMessage[]; waiting: string | undefined; agent: AgentId | undefined }) {
  const texts = useTexts();
  const { nativeLanguage: native, aiLanguage: ai } = useAppStore((s) => s.settings);
  const [open, setOpen] = useState(false);
  const single = run.length === 1 ? run[0] : null;
  const singleDescribed = single?.extra?.kind === "step" && single.extra.described;
  const state = lineState(run, waiting);
  // A described step's line is its own text, and so is a lone step's that did
  // not simply run; every other line is in the interface language the page
  // carries.
  const lang = single && (singleDescribed || state !== null) ? languageOf(single, native, ai) : undefined;
  // A lone step whose line already names it opens onto its detail alone,
  // and with none, it is a plain line.
  const named = lineNamesStep(run, waiting);
  const detail = single && named ? detailOf(single) : null;
  // Every line begins with an icon, so that the lines' texts stand one under
  // the other: a lone step's action, or a run's.
  const line = (
    <>
      {single ? <StepIcon step={single} /> : <Layers className="size-3.5 shrink-0 text-fg-faint" aria-hidden />}
      <span lang={lang} className={cx("truncate", single?.working && "opacity-60")}>
        {summaryLine(texts, run, waiting, agent)}
      </span>
      {single && state !== null && <StateMark step={single} waiting={waiting} texts={texts} />}
    </>
  );
  if (named && detail === null) {
    return (
      <div data-step-line className={LINE_CLASS}>
        {line}
      </div>
    );
  }
  const Chevron = open ? ChevronDown : ChevronRight;
  return (
    <div>
      <button
        type="button"
        data-step-line
        aria-expanded={open}
        onClick={() => setOpen(!open)}
        className={cx(LINE_CLASS, "hover:text-fg")}
      >
        {line}
        <Chevron className="size-3.5 shrink-0" aria-hidden />
      </button>
      {open &&
        (detail !== null ? (
          <div className="mt-1.5 ml-1 border-l border-line pl-3">
            <Detail text={detail} ai={ai} />
          </div>
        ) : (
          <ul className="mt-1.5 ml-1 flex flex-col gap-1.5 border-l border-line pl-3 text-[12.5px] text-fg-muted">
            {run.map((step) => (
              <StepItem key={step.id} step={step} waiting={waiting} agent={agent} native={native} ai={ai} />
            ))}
          </ul>
        ))}
    </div>
  );
}

// `waiting` is the entry key of the step the agent waits to have approved.
export function ActivitySummary({ steps: given, waiting }: { steps: ConversationMessage[]; waiting?: string }) {
  const agent = useConversationScope().session?.agent;
  const ended = useContext(StepsEnded);
  const steps = useMemo(() => (ended ? asEnded(given) : given), [ended, given]);
  return (
    <div className="flex flex-col gap-1">
      {subRuns(steps).map((run) => (
        <SubRun key={run[0].id} run={run} waiting={waiting} agent={agent} />
      ))}
    </div>
  );
}
