// The empty draft: what to ask the agent, and how the three steps go.
import { useShallow } from "zustand/react/shallow";
import type { AgentId } from "../backend/types";
import { useAppStore } from "../stores/app";
import { Words } from "../texts/Words";
import { languageInText, useTexts } from "../texts/useTexts";
import { Composer } from "../composer/Composer";
import { agentName, returnKeyName } from "./agents";
import { TurnOnFollowing } from "./TurnOnFollowing";

export function NewSessionPage({ agent }: { agent: AgentId }) {
  const texts = useTexts();
  const { native, ai, follows, platform } = useAppStore(
    useShallow((s) => ({
      native: s.settings.nativeLanguage,
      ai: s.settings.aiLanguage,
      follows: s.settings.followsSessions,
      platform: s.platform,
    })),
  );
  const name = agentName(agent);
  const nativeName = languageInText(native);
  const steps = [
    [texts.stepWriteTitle, texts.stepWrite(nativeName, returnKeyName(platform))],
    [texts.stepSendTitle, texts.stepSend(languageInText(ai), name)],
    [texts.stepReadTitle, follows ? texts.stepRead(nativeName) : texts.stepReadPaste(nativeName)],
  ];
  return (
    <div className="@container min-h-0 flex-1 overflow-y-auto">
      <div className="mx-auto flex max-w-[46rem] flex-col items-center gap-6 px-8 py-12">
        <img src="/kavo-icon.svg" alt="" width={44} height={44} className="size-11" />
        <h1 className="text-center text-xl font-semibold">
          <Words text={texts.newTitle(name)} />
        </h1>
        <Composer centred />
        <ol className="grid w-full grid-cols-1 gap-3 @[42rem]:grid-cols-3">
          {steps.map(([title, text], i) => (
            <li key={i} className="rounded-lg border border-line bg-surface px-3 py-2.5">
              <p className="flex items-center gap-2 text-[13px] font-medium">
                <span className="inline-flex size-5 items-center justify-center rounded-full bg-accent-soft text-xs text-accent">
                  {i + 1}
                </span>
                <Words text={title} />
              </p>
              <p className="mt-1 text-[13px] text-fg-muted">
                <Words text={text} />
              </p>
            </li>
          ))}
        </ol>
        {!follows && (
          <p className="text-center text-[13px] text-fg-muted">
            <Words text={texts.followOff(name)} /> <TurnOnFollowing />
          </p>
        )}
      </div>
    </div>
  );
}
