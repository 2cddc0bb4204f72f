// The translations under way: which way the first one goes, for how long,
// and how many wait behind it.
import { useEffect, useState } from "react";
import { Languages } from "lucide-react";
import { useShallow } from "zustand/react/shallow";
import { useAppStore } from "../stores/app";
import type { ConversationMessage } from "../stores/conversation/types";
import { translationState } from "../stores/conversation/working";
import { languageInText, useTexts } from "../texts/useTexts";
import { WorkingMark, WorkingWords } from "./motion";

const TICK = 500;

// Whole seconds since work began; it starts again only after a pause.
function useWorkingSeconds(working: boolean): number {
  const [started, setStarted] = useState<number | null>(null);
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!working) {
      setStarted(null);
      return;
    }
    const start = Date.now();
    setStarted(start);
    setNow(start);
    const timer = setInterval(() => setNow(Date.now()), TICK);
    return () => clearInterval(timer);
  }, [working]);
  return started === null ? 0 : Math.max(0, Math.floor((now - started) / 1000));
}

export function TranslationStatusLine({ messages }: { messages: ConversationMessage[] }) {
  const texts = useTexts();
  const { native, ai } = useAppStore(useShallow((s) => ({ native: s.settings.nativeLanguage, ai: s.settings.aiLanguage })));
  const working = translationState(messages).working ? messages.filter((m) => m.working) : [];
  const seconds = useWorkingSeconds(working.length > 0);
  if (working.length === 0) return null;
  const first = working.find((m) => !m.backlog) ?? working[0];
  const words =
    first.role === "me" && first.source == null
      ? texts.statusToAi(languageInText(ai))
      : first.backlog
        ? texts.statusHistory(languageInText(native))
        : texts.statusToNative(languageInText(native));
  const others = working.length - 1;
  return (
    <div role="status" className="flex items-center gap-2 text-[13px]">
      <WorkingMark className="text-accent">
        <Languages className="size-4" />
      </WorkingMark>
      <WorkingWords className="min-w-0 truncate">{words}</WorkingWords>
      <span className="shrink-0 text-fg-muted tabular-nums">
        {seconds >= 2 && texts.seconds(seconds)}
        {others > 0 && `${seconds >= 2 ? " · " : "· "}${texts.statusWaiting(others)}`}
      </span>
    </div>
  );
}
