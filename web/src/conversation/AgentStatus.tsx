// The agent at work: a turning mark, what it does, and for how long.
import { useEffect, useState } from "react";
import type { AgentId } from "../backend/types";
import { useTexts } from "../texts/useTexts";
import { elapsedSeconds, elapsedText } from "./elapsed";
import { useReducedMotion, WorkingMark, WorkingWords } from "./motion";

export const SPINNER_FRAMES = ["·", "✢", "✳", "✶", "✻", "✽", "✻", "✶", "✳", "✢"];
export const SPINNER_STEP = 120;

function useNow(every: number): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), every);
    return () => clearInterval(timer);
  }, [every]);
  return now;
}

function Spinner() {
  const reduced = useReducedMotion();
  const [frame, setFrame] = useState(0);
  useEffect(() => {
    if (reduced) return;
    const timer = setInterval(() => setFrame((f) => (f + 1) % SPINNER_FRAMES.length), SPINNER_STEP);
    return () => clearInterval(timer);
  }, [reduced]);
  return (
    <span aria-hidden className="inline-block w-4 text-center text-accent">
      {SPINNER_FRAMES[reduced ? 3 : frame]}
    </span>
  );
}

export interface AgentStatusProps {
  agent: AgentId;
  since: string | undefined;
  currentTask: string | null;
  // The language of the task's name.
  taskLang?: string;
}

export function AgentStatus({ agent, since, currentTask, taskLang }: AgentStatusProps) {
  const texts = useTexts();
  const [appeared] = useState(() => Date.now());
  const now = useNow(1000);
  const withTask = agent === "claude-code" && currentTask;
  return (
    <div role="status" className="flex items-center gap-2 text-[13px]">
      {agent === "claude-code" ? <Spinner /> : <WorkingMark className="w-4 text-center text-accent">•</WorkingMark>}
      <WorkingWords lang={withTask ? taskLang : undefined} className="min-w-0 truncate">
        {withTask ? `${currentTask}…` : texts.agentStatus.working}
      </WorkingWords>
      <span className="shrink-0 text-fg-muted tabular-nums">{texts.elapsed(elapsedText(texts, elapsedSeconds(since, appeared, now)))}</span>
    </div>
  );
}
